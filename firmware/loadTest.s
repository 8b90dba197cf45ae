; loadTest.s: the program of a disk that loads a long file the way DOS 3.3 does, to measure
; how many turns of the disk each sector costs. The boot ROM loads it from track 0 into $0800.
; It reads tracks 1 to [fileTracks] sector by sector into $1000 on, each track in descending
; logical order, which DOS's sector skew turns into every other physical sector. Each sector
; comes through the boot ROM's own reader (which decodes it as RWTS does) straight into its
; place; then [extraWork] stands for the work DOS does before it asks for the next one. At the
; end it prints "]" on a line of its own, as BASIC's prompt after a LOAD.

        .setcpu "6502"
        .org    $0800

SETKBD  = $FE89
SETVID  = $FE93
HOME    = $FC58
COUT    = $FDED
buffer  = $26           ; the boot ROM's sector buffer pointer
slot16  = $2B
sector  = $3D           ; physical sector wanted
track   = $41           ; track wanted
vector  = $3E           ; $C65C for this slot, as DOS's boot 1 builds it
destPage = $06          ; the page the next sector of the file goes to
logical = $08
atTrack = $09
phase   = $0A
fileStart = $1000
phaseOff = $C080
phaseOn  = $C081

        .byte   (programEnd - $0800 + 255) / 256   ; sectors for the boot ROM to load
        jmp     start
extraWork:                      ; $0804: 10 cycles for each count, after each sector
        .word   0
fileTracks:                     ; $0806
        .byte   3

; The boot ROM enters with $27 just past the program's one sector; the reader comes back with
; it just past the sector it brought, which is further up.
start:  lda     buffer+1
        cmp     #$09
        bne     arrived
        lda     #1              ; from now on the reader brings one sector a call
        sta     $0800
        cld
        ldx     #$FF
        txs
        jsr     SETVID          ; booted by PR#6, the hooks still point at the card
        jsr     SETKBD
        jsr     HOME
        lda     slot16
        lsr     a
        lsr     a
        lsr     a
        lsr     a
        ora     #$C0
        sta     vector+1
        lda     #$5C
        sta     vector
        lda     #>fileStart
        sta     destPage
        lda     #0
        sta     atTrack
        sta     phase           ; the boot ROM leaves phase 0 on over track 0
        jmp     nextTrack

; The next sector of the file: physical sector of the logical one, through the boot ROM.
readNext:
        ldy     logical
        lda     physical,y
        sta     sector
        lda     atTrack
        sta     track
        lda     #0
        sta     buffer
        lda     destPage
        sta     buffer+1
        ldx     slot16
        jmp     (vector)

arrived:
        inc     destPage
        ldx     extraWork
        ldy     extraWork+1
@work:  cpx     #0
        bne     @low
        cpy     #0
        beq     @done
        dey
@low:   dex
        jmp     @work
@done:  dec     logical
        bpl     readNext
        lda     atTrack
        cmp     fileTracks
        beq     finished
nextTrack:
        jsr     stepIn
        jsr     stepIn          ; two half-tracks
        inc     atTrack
        lda     #15
        sta     logical
        bne     readNext        ; always: 15

finished:
        ldx     slot16
        lda     $C088,x         ; motor off
        lda     #$8D
        jsr     COUT
        lda     #']' | $80
        jsr     COUT
@spin:  jmp     @spin

; One half-track inward: the next phase on, a wait while the head moves, the old one off.
stepIn: lda     phase
        asl     a
        ora     slot16
        pha
        lda     phase
        clc
        adc     #1
        and     #3
        sta     phase
        asl     a
        ora     slot16
        tax
        lda     phaseOn,x
        ldy     #0
@move:  nop                     ; about 3 ms
        nop
        nop
        nop
        nop
        nop
        dey
        bne     @move
        pla
        tax
        lda     phaseOff,x
        rts

; Logical sector to physical, as DOS 3.3 places them.
physical:
        .byte   0, 13, 11, 9, 7, 5, 3, 1, 14, 12, 10, 8, 6, 4, 2, 15

programEnd:
        .assert programEnd <= $0900, error, "the program must fit in one sector"
