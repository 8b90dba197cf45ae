; system.s: our free system ROM for $D000-$FFFF, with the Monitor entry points at their usual
; addresses so that DOS, ProDOS and programs find screen, keyboard and reset where they look.
; Assembled twice: as a 12K ][ Plus image, and with IIE defined as a 16K enhanced //e image.
; There is no BASIC: whatever asks for it gets a message and the monitor prompt.
; Only NMOS 6502 instructions, so that the same bytes run on every model's processor.

        .setcpu "6502"

; --- Zero page and page 3, as the machine's software expects them.
WNDLFT  = $20
WNDWDTH = $21
WNDTOP  = $22
WNDBTM  = $23
CH      = $24
CV      = $25
GBASL   = $26
GBASH   = $27
BASL    = $28
BASH    = $29
BAS2L   = $2A
BAS2H   = $2B
H2      = $2C
V2      = $2D
MASK    = $2E
pending = $2F           ; the monitor has a lone address still to show
COLOR   = $30
MODE    = $31           ; the monitor's current operator: 0, '.' or ':'
INVFLG  = $32
PROMPT  = $33
YSAV    = $34           ; the monitor's place in the input line
YSAV1   = $35
CSWL    = $36
CSWH    = $37
KSWL    = $38
KSWH    = $39
PCL     = $3A
PCH     = $3B
A1L     = $3C
A1H     = $3D
A2L     = $3E
A2H     = $3F
A3L     = $40
A3H     = $41
textPtr = $42           ; $42/$43 while a message prints; ProDOS drivers use them only in a call
ACC     = $45
XREG    = $46
YREG    = $47
STATUS  = $48
SPNT    = $49
RNDL    = $4E
RNDH    = $4F
lineBuf = $0200
MSLOT   = $07F8

brkVector   = $03F0
resetVector = $03F2
powerUpByte = $03F4
ampersand   = $03F5
ctrlY       = $03F8
nmiJump     = $03FB
irqVector   = $03FE

; --- Soft switches.
KBD     = $C000
KBDSTRB = $C010
SPKR    = $C030
TXTCLR  = $C050
TXTSET  = $C051
MIXSET  = $C053
LOWSCR  = $C054
LORES   = $C056
PTRIG   = $C070
PADDL0  = $C064
BUTN0   = $C061

; Places a routine at the address the machine's software calls.
.macro  at address
        .if * > address
                .error "code overlaps a fixed entry point"
        .endif
        .res    address - *, $00
.endmacro

; A message with bit 7 set on every character, ended by a zero.
.macro  text string
        .repeat .strlen(string), i
                .byte   .strat(string, i) | $80
        .endrepeat
        .byte   0
.endmacro

; Where each of the 24 text rows starts in page 1, $0400 + $80 * (r mod 8) + $28 * (r div 8):
; 24 low bytes, then 24 high bytes.
.macro  textRowTables
        .repeat 24, r
                .byte   <($0400 + $80 * (r .mod 8) + $28 * (r / 8))
        .endrepeat
        .repeat 24, r
                .byte   >($0400 + $80 * (r .mod 8) + $28 * (r / 8))
        .endrepeat
.endmacro

; A line of a longer message: bit 7 set, a return at the end and no zero.
.macro  textLine string
        .repeat .strlen(string), i
                .byte   .strat(string, i) | $80
        .endrepeat
        .byte   $8D
.endmacro

.ifdef IIE
; The //e's internal $C100-$CFFF: the 80-column firmware in the $C300 page and $C800-$CFFF,
; with AUXMOVE and XFER at their fixed places.
        .org    $C100
        .include "col80.s"
        at      $D000
.endif

        .org    $D000
        .res    $E000 - $D000, $00     ; BRK fill: a jump into BASIC's space lands in the monitor

; --- BASIC's entry points: cold and warm start. Nothing to start.
        at      $E000
        jmp     noBasic
        jmp     noBasic

noBasic:
        jsr     SETVID          ; a DOS hook on the output would only call BASIC again
        jsr     SETKBD
        jsr     SETNORM
        jsr     INIT
        jsr     CROUT
        jsr     printText
        text    "APPLESOFT BASIC IS NOT PROVIDED."
        jmp     MONZ

; Prints the message that follows the JSR, then returns past it.
printText:
        pla
        sta     textPtr
        pla
        sta     textPtr+1
        tya
        pha
        ldy     #0
@next:  inc     textPtr
        bne     @read
        inc     textPtr+1
@read:  lda     (textPtr),y
        beq     @done
        jsr     COUT
        jmp     @next
@done:  pla
        tay
        lda     textPtr+1
        pha
        lda     textPtr
        pha
        rts

; --- Text screen.
rowLow:
rowHigh = rowLow + 24
        textRowTables

; BASL/BASH for row A, ignoring the window. Keeps A, X and Y: BASL holds Y meanwhile.
basCalc:
        pha
        sty     BASL
        tay
        lda     rowHigh,y
        sta     BASH
        lda     rowLow,y
        ldy     BASL
        sta     BASL
        pla
        rts

; BASL/BASH for row A inside the window: the row's start plus WNDLFT. Keeps A, X and Y.
winBase:
        jsr     basCalc
        pha
        lda     BASL
        clc
        adc     WNDLFT          ; never carries: a row starts at most at $D0, plus 39
        sta     BASL
        pla
        rts

; The character output of the screen: A at CH on row CV, with the control codes.
; Keeps A, X and Y.
cout1:  pha
        sty     YSAV1
        cmp     #$A0
        bcs     @shown          ; $A0-$FF: normal text through the inverse mask
        cmp     #$80
        bcc     @store          ; $00-$7F: stored as they come (inverse and flashing)
        cmp     #$8D
        beq     @cr
        cmp     #$8A
        beq     @lf
        cmp     #$88
        beq     @bs
        cmp     #$87
        bne     @done           ; other control codes do nothing
        jsr     BELL1
        jmp     @done
@cr:    jsr     newLine
        jmp     @done
@lf:    jsr     lineFeed
        jmp     @done
@bs:    jsr     backSpace
        jmp     @done
@shown: and     INVFLG
@store: ldy     CH
        sta     (BASL),y
        iny
        sty     CH
        cpy     WNDWDTH
        bcc     @done
        jsr     newLine
@done:  ldy     YSAV1
        pla
        rts

newLine:
        lda     #0
        sta     CH
lineFeed:
        inc     CV
        lda     CV
        cmp     WNDBTM
        bcc     vtabImpl
        dec     CV
        jmp     scroll
backSpace:
        dec     CH
        bpl     cursorDone
        lda     WNDWDTH
        sec
        sbc     #1
        sta     CH
cursorUp:
        lda     CV
        cmp     WNDTOP
        beq     cursorDone
        dec     CV
vtabImpl:
        lda     CV
vtabzImpl:
        jmp     winBase
cursorDone:
        rts

; Moves the window's rows up one and blanks the bottom one; BASL ends on row CV.
scroll: txa
        pha
        tya
        pha
        ldx     WNDTOP
@row:   txa
        jsr     winBase
        lda     BASL
        sta     BAS2L
        lda     BASH
        sta     BAS2H           ; BAS2: the row being filled
        inx
        cpx     WNDBTM
        bcs     @last
        txa
        jsr     winBase         ; BASL: the row below it
        ldy     WNDWDTH
@copy:  dey
        bmi     @row
        lda     (BASL),y
        sta     (BAS2L),y
        jmp     @copy
@last:  ldy     WNDWDTH
        lda     #$A0
@blank: dey
        bmi     @done
        sta     (BAS2L),y
        bpl     @blank          ; always: DEY left N clear
@done:  pla
        tay
        pla
        tax
        jmp     vtabImpl

; Blanks row BASL from column Y to the window's right edge. Keeps X.
clearFromY:
.ifdef IIE
        bit     RD80COL
        bpl     @forty
        jmp     clrEol3         ; 80 columns: the row of CV, from column Y
@forty:
.endif
        lda     #$A0
@next:  cpy     WNDWDTH
        bcs     @done
        sta     (BASL),y
        iny
        bne     @next           ; always: Y was below WNDWDTH
@done:  rts

; Blanks from the cursor to the end of the window; the cursor stays.
clrEop:
.ifdef IIE
        bit     RD80COL
        bpl     @forty
        jmp     clrEop3
@forty:
.endif
        lda     CV
        pha
        jsr     vtabImpl
        ldy     CH
@line:  jsr     clearFromY
        ldy     #0
        inc     CV
        lda     CV
        cmp     WNDBTM
        bcs     @done
        jsr     winBase
        jmp     @line
@done:  pla
        sta     CV
        jmp     vtabImpl

home:
.ifdef IIE
        bit     RD80COL
        bpl     @forty
        jmp     home3
@forty:
.endif
        lda     WNDTOP
        sta     CV
        lda     #0
        sta     CH
        beq     clrEop          ; always

; Full window, text or the lo-res mixed screen.
setWindow:
        sta     WNDTOP
        lda     #0
        sta     WNDLFT
        lda     #40
        sta     WNDWDTH
        lda     #24
        sta     WNDBTM
        lda     #23
        sta     CV
        jmp     vtabImpl

initImpl:
        bit     LOWSCR
        bit     LORES
setText:
        bit     TXTSET
        lda     #0
        beq     setWindow       ; always

setGraphics:
        bit     TXTCLR
        bit     MIXSET
        bit     LORES
        jsr     CLRTOP
        lda     #20
        bne     setWindow       ; always

; --- Keyboard.
; The cursor: the character under it flashes while RDKEY waits. KEYIN gets the original
; character in A and puts it back when the key comes.
rdKey:
.ifdef IIE
        lda     KSWH
        cmp     #>C3KEYIN
        bne     @cursor
        jmp     (KSWL)          ; the 80-column firmware draws its own cursor
@cursor:
.endif
        ldy     CH
        lda     (BASL),y
        pha
        and     #$3F
        ora     #$40
        sta     (BASL),y
        pla
        jmp     (KSWL)

keyIn:  inc     RNDL            ; how long the user took: a seed for random numbers
        bne     @poll
        inc     RNDH
@poll:  bit     KBD
        bpl     keyIn
        sty     YSAV1           ; COUT's keeper of Y: free while we wait for a key
        ldy     CH
        sta     (BASL),y
        ldy     YSAV1
        lda     KBD
        bit     KBDSTRB
        rts

; A line into $0200 with bit 7 set and $8D at the end; X = its length. $88 takes back a
; character, $98 cancels the line.
getLn1: ldx     #0
@key:   jsr     RDCHAR
        cmp     #$88
        beq     @back
        cmp     #$98
        beq     @cancel
        sta     lineBuf,x
        cmp     #$8D
        beq     @end
        jsr     COUT
        inx
        cpx     #$F8
        bcc     @key
        jsr     BELL            ; the line is full: only a CR or $88 goes in
        dex
        bne     @key            ; always: X is $F7
@back:  txa
        beq     @key
        dex
        lda     #$88            ; the cursor back over it
        jsr     COUT
        jmp     @key
@cancel:
        lda     #$DC            ; "\"
        jsr     COUT
        jsr     CROUT
        jmp     GETLN
@end:   jsr     CLREOL
        lda     #$A0            ; the cursor stays on the line: answers begin with a return
        jmp     COUT

; The monitor's move: A1 to A2 (inclusive) copied to A4, lowest address first.
move:   ldy     #0
@next:  lda     (A1L),y
        sta     (textPtr),y     ; A4
        lda     A1L
        cmp     A2L
        lda     A1H
        sbc     A2H
        bcs     @done
        inc     A1L
        bne     @dest
        inc     A1H
@dest:  inc     textPtr
        bne     @next
        inc     textPtr+1
        jmp     @next
@done:  rts

; --- Output ports: slot n's hook is $Cn00, slot 0 the screen and keyboard.
inPort: and     #$0F
        beq     @keyboard
        ora     #$C0
        sta     KSWH
        lda     #0
        sta     KSWL
        rts
@keyboard:
        lda     #<KEYIN
        sta     KSWL
        lda     #>KEYIN
        sta     KSWH
        rts

outPort:
        and     #$0F
        beq     @screen
        ora     #$C0
        sta     CSWH
        lda     #0
        sta     CSWL
        rts
@screen:
        lda     #<COUT1
        sta     CSWL
        lda     #>COUT1
        sta     CSWH
        rts

prHex:  and     #$0F
        ora     #$B0
        cmp     #$BA
        bcc     @out
        adc     #6              ; the carry is set: $BA + 7 = "A"
@out:   jmp     COUT

prBlanks:
        lda     #$A0
@next:  jsr     COUT
        dex
        bne     @next
        rts

; --- Lo-res graphics: two blocks a byte, the even row in the low nibble.
; GBASL/GBASH for row A; keeps X and Y (GBASL holds Y meanwhile).
gbasRow:
        sty     GBASL
        tay
        lda     rowHigh,y
        sta     GBASH
        lda     rowLow,y
        ldy     GBASL
        sta     GBASL
        rts

plot:   pha
        lsr     a
        jsr     gbasRow
        pla
        and     #1
        beq     @even
        lda     #$F0
        bne     @mask           ; always
@even:  lda     #$0F
@mask:  sta     MASK
plot1:  lda     (GBASL),y
        eor     COLOR
        and     MASK
        eor     (GBASL),y       ; the colour's bits under MASK, the old ones elsewhere
        sta     (GBASL),y
        rts

hline:  jsr     plot
@next:  cpy     H2
        bcs     @done
        iny
        jsr     plot1
        jmp     @next
@done:  rts

vline:  pha
        jsr     plot
        pla
        cmp     V2
        bcs     @done
        adc     #1              ; the carry is clear
        bcc     vline           ; always: rows stay below 48
@done:  rts

clrScr: ldy     #47
        bne     clearRows       ; always
clrTop: ldy     #39
clearRows:
        sty     V2
        lda     #0
        sta     COLOR
        ldy     #39
@column:
        lda     #0
        jsr     vline
        dey
        bpl     @column
        rts

setCol: and     #$0F
        sta     COLOR
        asl     a
        asl     a
        asl     a
        asl     a
        ora     COLOR
        sta     COLOR
        rts

nextCol:
        lda     COLOR
        clc
        adc     #3
        jmp     setCol

scrn:   lsr     a
        php
        jsr     gbasRow
        lda     (GBASL),y
        plp
        bcc     @even
        lsr     a
        lsr     a
        lsr     a
        lsr     a
@even:  and     #$0F
        rts

; --- Reset, power-up and the boot scan.
resetImpl:
        cld
        jsr     SETNORM
        jsr     INIT
        jsr     SETVID
        jsr     SETKBD
.ifdef IIE
        sta     $C000           ; 80STORE off
        sta     $C002           ; RAMRD off
        sta     $C004           ; RAMWRT off
        sta     $C006           ; slot ROMs at $C100-$CFFF
        sta     $C00A           ; but $C300 internal, where AUXMOVE and XFER live
        sta     $C008           ; main zero page and language card
        sta     $C00C           ; 40 columns
        sta     $C00E           ; primary character set
        bit     BUTN0
        bmi     powerUp         ; Open-Apple held: start cold
.endif
        lda     resetVector+1
        eor     #$A5
        cmp     powerUpByte
        bne     powerUp
        jmp     (resetVector)

powerUp:
        ldx     #$FF
        txs
        ldx     #pageThreeEnd - pageThree - 1
@copy:  lda     pageThree,x
        sta     brkVector,x
        dex
        bpl     @copy
        jsr     SETPWRC
        jsr     HOME
        lda     #12
        sta     CH
        jsr     printText
        text    "TANDREL FREE ROM"
        jsr     CROUT
        lda     #0
        sta     $00
        lda     #$C8            ; the scan starts one above slot 7
        sta     $01
        jmp     SLOOP

; The page-3 vectors a cold start sets; $03F4 is made valid afterwards.
pageThree:
        .word   OLDBRK          ; $03F0 BRK
        .word   warmStart       ; $03F2 reset
        .byte   0               ; $03F4 power-up byte
        jmp     noBasic         ; $03F5 Applesoft "&"
        jmp     MON             ; $03F8 Ctrl-Y
        jmp     MON             ; $03FB NMI
        .word   irqReturn       ; $03FE IRQ
pageThreeEnd:

; Next slot down: $01 holds the slot just tried. A card answers when $Cn01 = $20,
; $Cn03 = $00 and $Cn05 = $03, and is entered by JMP ($0000) with $0000 = $Cn00.
slotLoop:
        dec     $01
        lda     $01
        cmp     #$C0
        beq     @none
        sta     MSLOT
        ldy     #1
        lda     ($00),y
        cmp     #$20
        bne     slotLoop
        ldy     #3
        lda     ($00),y
        bne     slotLoop
        ldy     #5
        lda     ($00),y
        cmp     #$03
        bne     slotLoop
        jmp     ($0000)
@none:  jsr     printText
        text    "NO BOOTABLE CARD."
        jmp     noBasic

warmStart:
        jsr     CROUT
        jmp     MONZ

irqReturn:
        lda     ACC
        rti

; BRK: the registers go to $45-$49 and $3A/$3B (the BRK's own address), then the monitor.
brkHandler:
        stx     XREG
        sty     YREG
        pla
        sta     STATUS
        pla
        sec
        sbc     #2
        sta     PCL
        pla
        sbc     #0
        sta     PCH
        tsx
        stx     SPNT
        cld
        jsr     CROUT
        lda     PCH
        ldx     PCL
        jsr     PRNTAX
        jsr     printText
        text    "- BRK"
        jsr     showRegisters
        jmp     MONZ

showRegisters:
        jsr     CROUT
        ldx     #0
@next:  lda     registerNames,x
        jsr     COUT
        lda     #$BD            ; "="
        jsr     COUT
        lda     ACC,x
        jsr     PRBYTE
        lda     #$A0
        jsr     COUT
        inx
        cpx     #5
        bcc     @next
        rts
registerNames:
        .byte   'A' | $80, 'X' | $80, 'Y' | $80, 'P' | $80, 'S' | $80

; --- The monitor: "addr" shows a byte, "addr.addr" a range, "addr: bytes" stores,
; "addrG" runs a routine, "n" Ctrl-P sends the output to slot n (0: the screen again), "?" or
; "H" lists the commands. Anything else rings the bell under a mark.
monitor:
        cld
        ldx     #$FF
        txs
        lda     #$AA            ; "*"
        sta     PROMPT
        jsr     GETLNZ
        jsr     runLine
        jmp     monitor

runLine:
        lda     #0
        sta     MODE
        sta     pending
        sta     YSAV
@token: ldy     YSAV
        lda     lineBuf,y
        jsr     upperCase
        jsr     hexDigit
        bcs     @number
        inc     YSAV
        cmp     #$0D
        beq     @end
        cmp     #' '
        beq     @token
        cmp     #'.'
        beq     @range
        cmp     #':'
        beq     @store
        cmp     #'G'
        beq     @go
        cmp     #$10            ; Ctrl-P
        beq     @boot
        cmp     #'?'
        beq     @help
        cmp     #'H'
        beq     @help
        jmp     unknownCommand  ; the rest of the line is ignored
@help:  jsr     showHelp
        jmp     @token
@range: lda     #0
        sta     pending
        lda     #'.'
        sta     MODE
        bne     @token          ; always
@store: lda     #0
        sta     pending
        lda     A1L
        sta     A3L
        lda     A1H
        sta     A3H
        lda     #':'
        sta     MODE
        bne     @token          ; always
@go:    lda     #0
        sta     pending
        jsr     @call
        jmp     @token
@call:  jmp     (A1L)
@boot:  lda     #0              ; output to slot n, as PR#n: the next character enters
        sta     pending
        lda     A1L             ; $Cn00, which boots a disk card and turns on a printer
        and     #$07
        jsr     OUTPORT
        jmp     @token
@end:   lda     pending
        beq     @done
        jmp     showLone
@done:  rts

@number:
        ldx     #0              ; A is the digit: X clears, and counts below
        stx     A2L
        stx     A2H
@digit: ldx     #4
@shift: asl     A2L
        rol     A2H
        dex
        bne     @shift
        ora     A2L
        sta     A2L
        inc     YSAV
        ldy     YSAV
        lda     lineBuf,y
        jsr     upperCase
        jsr     hexDigit
        bcs     @digit
        lda     MODE
        cmp     #':'
        beq     @put
        cmp     #'.'
        beq     @dump
        lda     pending
        beq     @keep
        jsr     showLone        ; the address before this one had nothing after it
@keep:  lda     A2L
        sta     A1L
        lda     A2H
        sta     A1H
        lda     #1
        sta     pending
        jmp     @token
@put:   lda     A2L
        ldy     #0              ; @token takes Y back from YSAV
        sta     (A3L),y
        inc     A3L
        bne     @more
        inc     A3H
@more:  jmp     @token
@dump:  lda     #0
        sta     MODE
        jsr     dumpRange
        jmp     @token

; A "^" under the character the monitor does not know, a hint, and the bell. The prompt takes
; the line's first column, so the character's column is YSAV, less the rows it wrapped over.
unknownCommand:
        jsr     CROUT
        ldx     YSAV
@row:   cpx     WNDWDTH
        bcc     @blanks
        txa
        sbc     WNDWDTH         ; the carry is set
        tax
        jmp     @row
@blanks:
        txa
        beq     @mark
        jsr     PRBL2           ; X blanks
@mark:  jsr     printText
        text    "^ ? LISTS THE COMMANDS"
        jmp     BELL

showHelp:
        jsr     printText
        textLine "COMMANDS (ADDRESSES AND BYTES IN HEX):"
        textLine "300          SHOW THE BYTE AT $300"
        textLine "300.31F      SHOW $300 TO $31F"
        textLine "300: A9 C1   STORE BYTES FROM $300 ON"
        textLine "300G         RUN THE ROUTINE AT $300"
        textLine "6 CTRL-P     BOOT THE DISK IN SLOT 6"
        textLine "1 CTRL-P     PRINTER ON, 0 CTRL-P OFF"
.ifdef IIE
        textLine "3 CTRL-P     80 COLUMNS"
.endif
        textLine "? OR H       THIS LIST"
        textLine "RESET COMES BACK TO THIS PROMPT."
        text    "THERE IS NO BASIC IN THIS ROM."
        rts

; "AAAA- XX" for A1.
showLone:
        lda     #0
        sta     pending
        lda     A1L
        sta     A2L
        lda     A1H
        sta     A2H
; A1 to A2, eight bytes a line; A1 ends one past A2.
dumpRange:
        jsr     @address
@byte:  lda     #$A0
        jsr     COUT
        ldy     #0
        lda     (A1L),y
        jsr     PRBYTE
        lda     A1L
        cmp     A2L
        lda     A1H
        sbc     A2H
        inc     A1L
        bne     @check
        inc     A1H
@check: bcs     @done
        lda     A1L
        and     #$07
        bne     @byte
        jsr     @address
        jmp     @byte
@done:  rts
@address:
        jsr     CROUT
        lda     A1H
        ldx     A1L
        jsr     PRNTAX
        lda     #$AD            ; "-"
        jmp     COUT

; A in 7 bits, letters in capitals.
upperCase:
        and     #$7F
        cmp     #'a'
        bcc     @done
        cmp     #'z' + 1
        bcs     @done
        and     #$DF
@done:  rts

; C set and A = 0-15 when A is a hex digit; else C clear and A unchanged.
hexDigit:
        cmp     #'0'
        bcc     @no
        cmp     #'9' + 1
        bcc     @decimal
        cmp     #'A'
        bcc     @no
        cmp     #'F' + 1
        bcs     @no
        sbc     #'A' - 11       ; the carry is clear: 'A' - ('A' - 11) - 1 = 10
        sec
        rts
@decimal:
        and     #$0F
        sec
        rts
@no:    clc
        rts


; ===================== The fixed entry points, $F800-$FFFF =====================
        at      $F800
PLOT:   jmp     plot
        at      $F80E
PLOT1:  jmp     plot1
        at      $F819
HLINE:  jmp     hline
        at      $F828
VLINE:  jmp     vline
        at      $F832
CLRSCR: jmp     clrScr
        at      $F836
CLRTOP: jmp     clrTop
        at      $F847
GBASCALC:
        jmp     gbasRow
        at      $F85F
NEXTCOL:
        jmp     nextCol
        at      $F864
SETCOL: jmp     setCol
        at      $F871
SCRN:   jmp     scrn

        at      $F940
PRNTYX: tya
PRNTAX: jsr     PRBYTE          ; $F941
        txa
        jmp     PRBYTE
        at      $F948
PRBLNK: ldx     #3
PRBL2:  jmp     prBlanks        ; $F94A

        at      $FA40
; IRQ and BRK; ProDOS jumps here directly too.
IRQ:    sta     ACC
        pla
        pha
        asl     a
        asl     a
        asl     a               ; B of the stacked P into bit 7
        bmi     @brk
        jmp     (irqVector)
@brk:   jmp     (brkVector)
        at      $FA59
OLDBRK: jmp     brkHandler      ; where ProDOS points $03F0 back to
        at      $FA62
RESET:  jmp     resetImpl
        at      $FAA6
PWRUP:  jmp     powerUp
        at      $FABA
SLOOP:  jmp     slotLoop

        at      $FB1E
PREAD:  lda     PTRIG           ; its first byte, $AD, is an ID byte too
        ldy     #0
@count: lda     PADDL0,x
        bpl     @done
        iny
        bne     @count
        dey
@done:  rts
        at      $FB2F
INIT:   jmp     initImpl
        at      $FB39
SETTXT: jmp     setText
        at      $FB40
SETGR:  jmp     setGraphics
        at      $FB5B
TABV:   sta     CV
        jmp     VTAB
        at      $FB6F
SETPWRC:
        lda     resetVector+1
        eor     #$A5
        sta     powerUpByte
        rts

        at      $FBB3
.ifdef IIE
        .byte   $06             ; a //e
.else
        .byte   $EA             ; a ][ Plus
.endif
        at      $FBC0
.ifdef IIE
        .byte   $E0             ; an enhanced //e
.else
        .byte   $00
.endif
BASCALC:
        jmp     basCalc         ; $FBC1
        at      $FBDD
BELL1:  tya
        pha
        ldy     #$C0
@click: lda     #$0C
        jsr     WAIT
        lda     SPKR
        dey
        bne     @click
        pla
        tay
        rts

        at      $FC10
BS:     jmp     backSpace
        at      $FC1A
UP:     jmp     cursorUp
        at      $FC22
VTAB:   lda     CV
VTABZ:  jmp     vtabzImpl       ; $FC24
        at      $FC42
CLREOP: jmp     clrEop
        at      $FC58
HOME:   jmp     home
        at      $FC62
CR:     jmp     newLine
        at      $FC66
LF:     jmp     lineFeed
        at      $FC70
SCROLL: jmp     scroll
        at      $FC9C
CLREOL: ldy     CH
CLEOLZ: jmp     clearFromY      ; $FC9E
        at      $FCA8
; (26 + 27A + 5A^2) / 2 cycles; A = 0 counts as 256, less 10 cycles for the borrow of its
; first subtraction. Returns A = 0.
WAIT:   sec
@outer: pha
@inner: sbc     #1
        bne     @inner
        pla
        sbc     #1
        bne     @outer
        rts

        at      $FD0C
RDKEY:  jmp     rdKey
        at      $FD1B
KEYIN:  jmp     keyIn
        at      $FD35
RDCHAR: jmp     RDKEY
        at      $FD67
GETLNZ: jsr     CROUT
GETLN:  lda     PROMPT          ; $FD6A
        jsr     COUT
GETLN1: jmp     getLn1          ; $FD6F
        at      $FD8B
CROUT1: jsr     CLREOL
CROUT:  lda     #$8D            ; $FD8E
        jmp     COUT
        at      $FDDA
PRBYTE: pha
        lsr     a
        lsr     a
        lsr     a
        lsr     a
        jsr     PRHEX
        pla
PRHEX:  jmp     prHex           ; $FDE3
        at      $FDED
COUT:   jmp     (CSWL)
COUT1:  jmp     cout1           ; $FDF0

        at      $FE1F
IDCALL: rts                     ; leaves the carry set: not a IIgs
        at      $FE2C
MOVE:   jmp     move
        at      $FE80
SETINV: ldy     #$3F
        bne     setFlag
SETNORM:
        ldy     #$FF            ; $FE84
setFlag:
        sty     INVFLG
        rts
SETKBD: lda     #0              ; $FE89
INPORT: jmp     inPort          ; $FE8B
        at      $FE93
SETVID: lda     #0
OUTPORT:
        jmp     outPort         ; $FE95

        at      $FF2D
PRERR:  jsr     printText
        text    "ERR"
        jmp     BELL
        at      $FF3A
BELL:   lda     #$87
        jmp     COUT
IOREST: lda     STATUS          ; $FF3F
        pha
        lda     ACC
        ldx     XREG
        ldy     YREG
        plp
        rts
IOSAVE: sta     ACC             ; $FF4A
        stx     XREG
        sty     YREG
        php
        pla
        sta     STATUS
        tsx
        stx     SPNT
        cld
IORTS:  rts                     ; $FF58
OLDRST: jmp     monitor         ; $FF59: programs enter the monitor here too
        at      $FF65
MON:    cld
        jsr     BELL
MONZ:   jmp     monitor         ; $FF69

nmi:    jmp     nmiJump

        at      $FFCB
        rts                     ; ProDOS on the //e calls $FFCB and wants to come straight back

        at      $FFFA
        .word   nmi
        .word   RESET
        .word   IRQ

; Entry points that follow on from the one before them rather than from an "at".
        .assert PRNTAX = $F941, error
        .assert PRBL2 = $F94A, error
        .assert VTABZ = $FC24, error
        .assert CLEOLZ = $FC9E, error
        .assert GETLN = $FD6A, error
        .assert GETLN1 = $FD6F, error
        .assert CROUT = $FD8E, error
        .assert PRHEX = $FDE3, error
        .assert COUT1 = $FDF0, error
        .assert SETNORM = $FE84, error
        .assert SETKBD = $FE89, error
        .assert INPORT = $FE8B, error
        .assert OUTPORT = $FE95, error
        .assert IOREST = $FF3F, error
        .assert IOSAVE = $FF4A, error
        .assert IORTS = $FF58, error
        .assert OLDRST = $FF59, error
        .assert MONZ = $FF69, error
