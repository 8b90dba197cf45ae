; demo.s: the program of our demo disk. The boot ROM loads it from track 0 into $0800 and
; enters $0801. It shows a text screen, lo-res colours and hi-res colours in turn, a key
; apart, using only the Monitor entry points every Apple ROM has.

        .setcpu "6502"
        .org    $0800

HOME    = $FC58
SETKBD  = $FE89
SETVID  = $FE93
COUT    = $FDED
RDKEY   = $FD0C
VTAB    = $FC22
CH      = $24
CV      = $25
WNDTOP  = $22
textPtr = $06           ; free for programs in every Monitor
rowPtr  = $08
row     = $0A
bands   = $0B

TXTCLR  = $C050
TXTSET  = $C051
MIXSET  = $C053
LOWSCR  = $C054
LORES   = $C056
HIRES   = $C057

        .byte   (programEnd - $0800 + 255) / 256   ; sectors for the boot ROM to load

start:  cld
        lda     $C088,x         ; all of it is in memory: stop the drive (X is the slot times 16)
        ldx     #$FF
        txs
        ; Booted by PR#6, IN#6 or the monitor's 6 Ctrl-P, the output or input hook still points
        ; at the disk card: our first character would boot the disk again, for ever.
        jsr     SETVID
        jsr     SETKBD
@again: jsr     textScreen
        jsr     loResScreen
        jsr     hiResScreen
        jmp     @again

textScreen:
        bit     TXTSET
        bit     LOWSCR
        lda     #0
        sta     WNDTOP
        jsr     HOME
        jsr     print
        .byte   "        TANDREL DEMONSTRATION DISK", $0D, $0D
        .byte   "THIS DISK AND THE FIRMWARE THAT BOOTED", $0D
        .byte   "IT ARE OUR OWN: NO APPLE CODE AT ALL.", $0D, $0D
        .byte   "IT SHOWS THE APPLE'S THREE SCREENS:", $0D
        .byte   "  1. THIS TEXT PAGE, 40 BY 24", $0D
        .byte   "  2. LO-RES GRAPHICS, 16 COLOURS", $0D
        .byte   "  3. HI-RES GRAPHICS, 280 BY 192", $0D, $0D
        .byte   "THE LAST TWO KEEP FOUR LINES OF TEXT", $0D
        .byte   "AT THE BOTTOM (MIXED MODE).", $0D, $0D, $0D
        .byte   "PRESS A KEY TO GO ON.", 0
        jmp     RDKEY

; Sixteen vertical bars, colour 0 to 15 from left to right, over rows 0-39.
loResScreen:
        lda     #20
        sta     WNDTOP
        jsr     HOME            ; the four text lines
        lda     #0
        sta     row
@row:   lda     row
        jsr     textRowBase
        ldy     #39
@cell:  tya
        sec
        sbc     #4
        bcc     @black          ; a black margin of four columns each side
        lsr     a               ; two columns a colour
        cmp     #16
        bcs     @black
        sta     bands
        asl     a
        asl     a
        asl     a
        asl     a
        ora     bands           ; both halves of the cell
        jmp     @put
@black: lda     #0
@put:   sta     (rowPtr),y
        dey
        bpl     @cell
        inc     row
        lda     row
        cmp     #20
        bcc     @row
        bit     LORES
        bit     MIXSET
        bit     TXTCLR
        jsr     print
        .byte   "LO-RES: SIXTEEN COLOURS, 40 BY 40 BLOCKS", 0
        jsr     print
        .byte   "ABOVE FOUR LINES OF TEXT.", $0D, $0D, "PRESS A KEY TO GO ON.", 0
        jmp     RDKEY

; Eight bands of the hi-res colours: white, violet, green, black, blue, orange, white
; and a pattern of thin stripes, each 20 lines high.
hiResScreen:
        lda     #20
        sta     WNDTOP
        jsr     HOME
        lda     #0
        sta     row
@line:  lda     row
        jsr     hiResRowBase
        lda     row
        ldx     #0
@band:  cmp     #20
        bcc     @found
        sbc     #20
        inx
        inx
        bne     @band           ; always: X is even and at most 14
@found: ldy     #39
@byte:  tya
        lsr     a               ; even and odd bytes differ for the colours
        lda     bandBytes,x
        bcc     @even
        lda     bandBytes+1,x
@even:  sta     (rowPtr),y
        dey
        bpl     @byte
        inc     row
        lda     row
        cmp     #160
        bcc     @line
        bit     HIRES
        bit     MIXSET
        bit     TXTCLR
        jsr     print
        .byte   "HI-RES: SIX COLOURS AND THIN STRIPES.", $0D
        .byte   "A KEY STARTS AGAIN. RESET (CTRL+F12)", $0D
        .byte   "LEAVES FOR THE MONITOR: TYPE ? THERE.", $0D
        .byte   "OUR FIRMWARE HAS NO BASIC.", 0
        jmp     RDKEY

bandBytes:
        .byte   $7F, $7F        ; white
        .byte   $55, $2A        ; violet
        .byte   $2A, $55        ; green
        .byte   $00, $00        ; black
        .byte   $D5, $AA        ; blue
        .byte   $AA, $D5        ; orange
        .byte   $7F, $7F        ; white
        .byte   $33, $66        ; stripes

; Text row A's address in page 1: $0400 + $80 * (A mod 8) + $28 * (A div 8).
textRowBase:
        pha
        and     #7
        lsr     a
        ora     #$04
        sta     rowPtr+1
        lda     #0
        ror     a               ; $80 for an odd row
        sta     rowPtr
        pla
        lsr     a
        lsr     a
        lsr     a
        tax
        lda     rowPtr
@add:   dex
        bmi     @done
        clc
        adc     #$28
        bcc     @add            ; always: a row starts at most at $D0
@done:  sta     rowPtr
        rts

; Hi-res line A's address in page 1: $2000 + $400 * (A mod 8) + the text row base of A div 8,
; less $0400.
hiResRowBase:
        pha
        lsr     a
        lsr     a
        lsr     a
        jsr     textRowBase     ; text row (A div 8): $0400-$07D0
        pla
        and     #7
        asl     a
        asl     a               ; $400 per line within the group
        clc
        adc     rowPtr+1
        adc     #$1C            ; from $04xx to $20xx
        sta     rowPtr+1
        rts

; Prints the text after the JSR through COUT, bit 7 set, $0D as a return; ends at a zero.
print:  pla
        sta     textPtr
        pla
        sta     textPtr+1
@next:  inc     textPtr
        bne     @read
        inc     textPtr+1
@read:  ldy     #0
        lda     (textPtr),y
        beq     @done
        ora     #$80
        jsr     COUT
        jmp     @next
@done:  lda     textPtr+1
        pha
        lda     textPtr
        pha
        rts

programEnd:
        .assert programEnd <= $1800, error, "the demo must fit in track 0"
