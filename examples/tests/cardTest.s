; cardTest.s: an Apple program that tests itself and reports through Tandrel's test card in
; slot 2: it says hello, marks two checkpoints, adds 1 to 10 and ends the run with exit code 0
; when the sum is 55. The build lays it on track 0 of cardTest.dsk, which our boot ROM loads
; into $0800 and enters at $0801.

        .setcpu "65C02"
        .org    $0800

COUT    = $FDED
HOME    = $FC58
SETVID  = $FE93
SETKBD  = $FE89

CARD    = $C0A0         ; slot 2: $C080 + 2 * 16
EXIT    = CARD + 0      ; read: "T" when the card is there; write: the exit code
PRINT   = CARD + 1      ; write: one byte of output
CHECK   = CARD + 2      ; write: a checkpoint number
SHOT    = CARD + 3      ; write: a screenshot number

SUM     = $0300         ; the test's result, where a case can look at it

        .byte   1       ; sectors for the boot ROM to load

start:  cld
        lda     $C088,x ; stop the drive (X is the slot times 16)
        ldx     #$FF
        txs
        jsr     SETVID
        jsr     SETKBD
        jsr     HOME
        lda     EXIT
        cmp     #'T'
        bne     noCard
        ldx     #0
@hello: lda     hello,x
        beq     @said
        sta     PRINT
        ora     #$80
        jsr     COUT
        inx
        bne     @hello
@said:  lda     #1
        sta     CHECK
        ; 1 + 2 + ... + 10
        lda     #0
        ldx     #10
@add:   stx     SUM+1
        clc
        adc     SUM+1
        dex
        bne     @add
        sta     SUM
        stz     SUM+1
        lda     #2
        sta     CHECK
        lda     #1
        sta     SHOT
        lda     SUM
        cmp     #55
        bne     wrong
        lda     #0
        sta     EXIT
        bra     done
wrong:  lda     #1
        sta     EXIT
done:   bra     done

noCard: lda     #'?' | $80
        jsr     COUT
        bra     done

hello:  .byte   "HELLO FROM THE APPLE", $0D, 0
