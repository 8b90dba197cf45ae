; tests/cpu/cpuSelfCheck.s: a 65C02 program that checks the processor from the inside.
; Each check that fails parks at its own trap (a jump to itself at $0F00 + 3 n); the test
; knows the traps by address. Reaching $0FF0 means every check passed.

        .setcpu "65C02"

        .zeropage
sumLo:      .res 1
sumHi:      .res 1
count:      .res 1
factorA:    .res 1
factorB:    .res 1
productLo:  .res 1
productHi:  .res 1
pointer:    .res 2
scratch:    .res 1
brkSeen:    .res 1
brkStatus:  .res 1
primes:     .res 1

sieve       = $2000         ; 256 bytes of marks
source      = $2100
target      = $22F0         ; copied across a page boundary
brkVector   = $FFFE

        .code
start:  ldx #$FF
        txs
        cld

; 1. Decimal sum of 1 to 99, counted in decimal too: $4950.
        sed
        lda #0
        sta sumLo
        sta sumHi
        sta count
@sum:   clc
        lda count
        adc #1
        sta count
        clc
        adc sumLo
        sta sumLo
        lda sumHi
        adc #0
        sta sumHi
        lda count
        cmp #$99
        bne @sum
        cld
        lda sumLo
        cmp #$50
        bne trapDecimalJump
        lda sumHi
        cmp #$49
        beq decimalSubtract
trapDecimalJump:
        jmp trapDecimal

; 2. Decimal subtraction with borrow across both digits: $1000 - $0001 = $0999.
decimalSubtract:
        sed
        sec
        lda #$00
        sbc #$01
        sta sumLo
        lda #$10
        sbc #$00
        sta sumHi
        cld
        lda sumLo
        cmp #$99
        bne trapSubtractJump
        lda sumHi
        cmp #$09
        beq multiply
trapSubtractJump:
        jmp trapDecimalSubtract

; 3. Shift-and-add multiply through a subroutine: 123 x 45 = 5535 ($159F).
multiply:
        lda #123
        sta factorA
        lda #45
        sta factorB
        jsr multiplyBytes
        lda productLo
        cmp #$9F
        bne trapMultiplyJump
        lda productHi
        cmp #$15
        beq stack
trapMultiplyJump:
        jmp trapMultiply

; 4. The stack: pushes of every register come back in the right order, S where it was.
stack:  tsx
        stx scratch
        lda #$11
        ldx #$22
        ldy #$33
        pha
        phx
        phy
        lda #0
        tax
        tay
        pla
        plx
        ply
        cmp #$33
        bne trapStackJump
        cpx #$22
        bne trapStackJump
        cpy #$11
        bne trapStackJump
        tsx
        cpx scratch
        beq copy
trapStackJump:
        jmp trapStack

; 5. Copy 32 bytes through (zp),Y into a target that crosses a page, read back via abs,X.
copy:   ldx #31
@fill:  txa
        eor #$A5
        sta source,x
        dex
        bpl @fill
        lda #<target
        sta pointer
        lda #>target
        sta pointer+1
        ldy #31
@copy:  lda source,y
        sta (pointer),y
        dey
        bpl @copy
        ldx #31
@check: txa
        eor #$A5
        cmp target,x
        bne trapCopyJump
        dex
        bpl @check
        lda (pointer)            ; the zero-page indirect form reads the first byte
        cmp #$A5
        beq sieveStart
trapCopyJump:
        jmp trapCopy

; 6. Sieve of Eratosthenes below 256: 54 primes.
sieveStart:
        ldx #0
        lda #0
@clear: sta sieve,x
        inx
        bne @clear
        ldx #2
@outer: lda sieve,x
        bne @next
        txa
        tay                     ; y walks the multiples of x
@mark:  tya
        stx scratch
        clc
        adc scratch
        bcs @next
        tay
        lda #1
        sta sieve,y
        bra @mark
@next:  inx
        bne @outer
        lda #0
        sta primes
        ldx #2
@count: lda sieve,x
        bne @skip
        inc primes
@skip:  inx
        bne @count
        lda primes
        cmp #54
        beq brkCheck
        jmp trapSieve

; 7. BRK: the handler sees B set in the pushed status and returns two bytes on.
brkCheck:
        lda #<brkHandler
        sta brkVector
        lda #>brkHandler
        sta brkVector+1
        stz brkSeen
        brk
        .byte $EA               ; the signature byte, stepped over by the return
        lda brkSeen
        cmp #1
        bne trapBrkJump
        lda brkStatus
        and #$10
        bne bitOps
trapBrkJump:
        jmp trapBrk

; 8. TSB, TRB, RMB, SMB and BIT.
bitOps: lda #$F0
        sta scratch
        lda #$0F
        tsb scratch             ; $FF, and Z set since $F0 AND $0F is 0
        bne trapBitsJump
        lda scratch
        cmp #$FF
        bne trapBitsJump
        lda #$81
        trb scratch             ; $7E
        rmb1 scratch            ; $7C
        smb7 scratch            ; $FC
        lda scratch
        cmp #$FC
        bne trapBitsJump
        bit scratch             ; N and V from bits 7 and 6
        bpl trapBitsJump
        bvc trapBitsJump
        lda #$03
        bit #$FC                ; only Z changes
        bne trapBitsJump
        bvs skips
trapBitsJump:
        jmp trapBits

; 9. Opcodes without an instruction step over their operands; BBR and BBS do nothing.
skips:  lda #$42
        .byte $5C, $A9, $00     ; three bytes: the LDA #0 inside is never run
        .byte $02, $A9          ; two bytes
        .byte $0F, $00, $FE     ; BBR0: never branches here
        .byte $8F, $00, $FE     ; BBS0
        .byte $03               ; one byte
        cmp #$42
        beq indirect
        jmp trapSkips

; 10. JMP (abs) with the pointer at the end of a page reads its second byte from the next.
indirect:
        lda #<indirectDone
        sta $30FF
        lda #>indirectDone
        sta $3100
        lda #$EE                ; what a wrapping pointer would find
        sta $3000
        jmp ($30FF)
indirectDone:
        jmp success

multiplyBytes:
        lda #0
        sta productLo
        sta productHi
        ldx #8
@loop:  asl productLo
        rol productHi
        asl factorB
        bcc @noAdd
        clc
        lda productLo
        adc factorA
        sta productLo
        lda productHi
        adc #0
        sta productHi
@noAdd: dex
        bne @loop
        rts

brkHandler:
        pla                     ; the pushed status
        sta brkStatus
        pha
        inc brkSeen
        rti

        .segment "TRAPS"
trapDecimal:            jmp trapDecimal             ; $0F00
trapDecimalSubtract:    jmp trapDecimalSubtract     ; $0F03
trapMultiply:           jmp trapMultiply            ; $0F06
trapStack:              jmp trapStack               ; $0F09
trapCopy:               jmp trapCopy                ; $0F0C
trapSieve:              jmp trapSieve               ; $0F0F
trapBrk:                jmp trapBrk                 ; $0F12
trapBits:               jmp trapBits                ; $0F15
trapSkips:              jmp trapSkips               ; $0F18

        .segment "SUCCESS"
success:                jmp success                 ; $0FF0
