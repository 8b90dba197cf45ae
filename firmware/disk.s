; disk.rom: our Disk II boot firmware for slot 6 ($C600-$C6FF).
; Recalibrates drive 1, reads physical sectors of track 0 into $0800 and enters $0801 with
; X = $60. Never touches $3E/$3F, the screen holes or anything past page 3 but the buffer.

        .setcpu "6502"
        .org    $C600

buffer  = $26           ; $26/$27: where the next sector goes
slot16  = $2B           ; slot * 16, for whoever reads the disk after us
scratch = $3C
sector  = $3D           ; physical sector wanted
trackAt = $40           ; track the last address field named
track   = $41           ; track wanted

decode  = $02D6         ; decode+nibble = six-bit value, for the 64 valid nibbles
auxBits = $0300         ; the 86 values of low bit pairs, stored at $0355-k

phaseOff = $C0E0
phaseOn  = $C0E1
motorOn  = $C0E9
drive1   = $C0EA
dataRead = $C0EC        ; Q6L: the data latch
readMode = $C0EE        ; Q7L

; The boot-card signature sits in the operands of four loads that mean nothing.
boot:   lda     #$20
        lda     #$00
        lda     #$03
        lda     #$3C
        cld

; Nibble table. A disk nibble is valid when bit 7 is set, bits 0-6 hold at least one pair of
; adjacent ones and at most one pair of adjacent zeros; the valid ones, in ascending order,
; decode to 0..63.
        ldy     #0
        ldx     #$96            ; the smallest valid nibble
@next:  txa
        asl     a
        sta     scratch         ; n << 1
        txa
        and     scratch
        and     #$7E            ; adjacent ones within bits 0-6
        beq     @skip
        txa
        ora     scratch
        eor     #$FF
        and     #$7E            ; adjacent zeros within bits 0-6
        sta     scratch
        sbc     #1              ; the carry is still bit 7 of the nibble, set
        and     scratch         ; more than one such pair?
        bne     @skip
        tya
        sta     decode,x
        iny
@skip:  inx
        bne     @next

        stx     buffer          ; X wrapped to 0
        stx     sector
        stx     track
        lda     #>$0800
        sta     buffer+1
        lda     #$60
        sta     slot16
        lda     drive1
        lda     motorOn         ; the head steps only while the motor turns
        lda     readMode

; Recalibrate: 80 phase steps outward (3, 2, 1, 0, 3, ...), more than the 70 half-tracks of
; travel, ending with phase 0 on over half-track 0.
        ldy     #79
@step:  tya
        and     #3
        asl     a
        tax
        lda     phaseOn,x
        lda     #$A0            ; the ASL above cleared the carry: the first pass takes 2
@hold:  sbc     #1              ; let the rotor settle
        bne     @hold
        lda     phaseOff,x
        dey
        bpl     @step

; Sector reader. DOS and ProDOS call back in here with $26/$27, $3D and $41 set.
; The stacked P carries what we look for: C clear an address field, C set a data field.
        .assert * = $C65C, error, "the sector reader must start at $C65C"
reader: clc
seek:   php
waitD5:    lda     dataRead
        bpl     waitD5
; From here to $C6EA ProDOS runs a copy of its own, patching the branches at fixed places:
; relative branches only, X untouched until the merge, the nibble reads absolute.
        .assert * = $C663, error, "prologue test must sit at $C663"
isD5:   eor     #$D5
        bne     waitD5
waitAA:    lda     dataRead
        bpl     waitAA
        cmp     #$AA
        bne     isD5            ; that nibble may itself start a prologue
waitThird: lda     dataRead
        bpl     waitThird
        plp
        bcc     addrMode
        cmp     #$AD
        nop                     ; keeps the branches below where ProDOS patches them
        .assert * = $C67B, error
        bne     reader          ; not a data field: look for an address field again
        beq     dataField
addrMode:
        cmp     #$96
        .assert * = $C681, error
retry:  bne     reader          ; also where a bad data checksum lands
; Address field: volume, track and sector in 4-and-4 code, value = ((x << 1) | 1) AND y.
; Each pass keeps the value before it in $40, so the track stays there and the sector ends
; up in A. The checksum is not read. ROL brings bit 7 of a nibble (always 1) into the carry,
; so every pass after the first finds C set as well.
        ldy     #3
        sec
@pair:  sta     trackAt
@x:     lda     dataRead
        bpl     @x
        rol     a
        sta     scratch
@y:     lda     dataRead
        bpl     @y
        and     scratch
        dey
        bne     @pair
        cmp     sector
        .assert * = $C69C, error
        bne     reader          ; another sector
        lda     trackAt
        cmp     track
        .assert * = $C6A2, error
        bne     reader          ; another track: we never seek, so keep looking
        .assert * = $C6A4, error
        bcs     seek            ; C is set: now the data field

; Data field: 86 values of low bit pairs, 256 values of high six bits, a checksum, each
; nibble XORed with the value before it. Under 32 cycles a nibble on every path.
dataField:
        ldy     #86
        lda     #0
@aux:   ldx     dataRead
        bpl     @aux
        eor     decode,x
        dey
        sta     auxBits,y
        bne     @aux
@high:  ldx     dataRead
        bpl     @high
        eor     decode,x
        sta     (buffer),y
        iny
        bne     @high
        ldx     slot16          ; X = slot*16 again for whoever retries
@sum:   ldy     dataRead
        bpl     @sum
        eor     decode,y
        nop
        nop
        nop
        nop
        .assert * = $C6D3, error
        bne     retry           ; bad checksum: via the $C681 branch, Z still clear
; Merge the low bit pairs: byte j takes pair (j div 86) of $0355 - (j mod 86). The pairs
; were stored swapped, so shifting them out low bit first rebuilds bits 1 and 0 in order.
        ldy     #0
@pass:  ldx     #86
@merge: dex
        bmi     @pass
        lda     (buffer),y
        lsr     auxBits,x
        rol     a
        lsr     auxBits,x
        rol     a
        sta     (buffer),y
        iny
        bne     @merge

        .assert * = $C6EB, error, "all 256 bytes must be in place at $C6EB"
        inc     buffer+1
        inc     sector
        lda     sector
        cmp     $0800           ; [$0800] sectors, counting 0 as 1
        ldx     slot16
        bcs     @go
        jmp     reader
@go:    jmp     $0801

        .res    $C6FF - *, $00
        .byte   $00             ; a 16-sector Disk II, for ProDOS
