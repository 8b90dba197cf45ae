; massstor.rom: our ProDOS block-device firmware for the mass-storage card (slot 7) and the
; PC floppy card (slot 5). The same bytes serve both slots: every register is reached as
; $C080,X with X = slot*16 and every branch is relative. No Monitor calls inside the driver.

        .setcpu "6502"
        .org    $C700           ; assembled for slot 7; nothing depends on the page

command = $42           ; ProDOS driver call: 0 status, 1 read, 2 write, 3 format
unitNum = $43           ; bit 7 drive 2, bits 6-4 slot
bufPtr  = $44           ; $44/$45 512-byte buffer
blockNo = $46           ; $46/$47 block
scanLo  = $00           ; the boot scan enters us by JMP ($0000)
scanHi  = $01

regCommand = $C080      ; +0 write issues the command
regUnit    = $C081
regBuffer  = $C082      ; +2/+3
regBlock   = $C083 + 1  ; +4/+5; after STATUS, the block count
regStatus  = $C087

iorts   = $FF58         ; an RTS in every Monitor: leaves our page number below the stack
sloop   = $FABA         ; the scan's next slot
basic   = $E000

; Block-device signature ($Cn01 = $20, $Cn03 = $00, $Cn05 = $03) in the operands of loads
; that mean nothing; $Cn07 = $3C lets the older Autostart scan boot us too.
boot:   lda     #$20
        lda     #$00
        lda     #$03
        lda     #$3C
        cld
        jsr     iorts
        tsx
        lda     $0100,x         ; $Cn: the high byte of the return address just used
        pha                     ; kept for the failure path
        asl     a
        asl     a
        asl     a
        asl     a
        sta     unitNum         ; drive 1 of this slot
        lda     #1
        sta     command
        lda     #0
        sta     bufPtr
        sta     blockNo
        sta     blockNo+1
        lda     #>$0800
        sta     bufPtr+1
; Call the driver in our own page without knowing the page: push a return address into it.
        pla
        pha
        pha
        lda     #<(booted - 1)
        pha
        bne     driver          ; always: the low byte is not zero
        .assert <(booted - 1) <> 0, error
booted: pla                     ; $Cn; the carry is the driver's
        bcs     @fail
        ldx     $0801
        beq     @fail           ; an empty block 0 is no boot code
        ldx     unitNum
        jmp     $0801
@fail:  ldx     scanLo          ; came from the scan when $00/$01 = $Cn00
        bne     @alone
        cmp     scanHi
        bne     @alone
        jmp     sloop
@alone: jmp     basic

; The driver: unit, buffer and block to the card, the command, then the status.
driver: cld
        lda     unitNum
        and     #$70
        tax                     ; X = slot*16 indexes the card
        lda     unitNum
        asl     a               ; drive bit into the carry
        lda     #0
        rol     a
        sta     regUnit,x       ; unit 0 or 1; units 2-3 would need SmartPort
        lda     bufPtr
        sta     regBuffer,x
        lda     bufPtr+1
        sta     regBuffer+1,x
        lda     blockNo
        sta     regBlock,x
        lda     blockNo+1
        sta     regBlock+1,x
        lda     command
        cmp     #4
        bcs     @badCommand
        sta     regCommand,x
        lda     regStatus,x     ; every register write resets the status: read it now
        bne     @error
        ldy     regBlock+1,x    ; the block count, for STATUS
        lda     regBlock,x
        tax                     ; X last, as it indexed the card
        lda     #0
        clc
        rts
@badCommand:
        lda     #$27            ; I/O error
@error: sec
        rts

        .res    $C7FC - *, $00
        .word   $0000           ; block count: ask STATUS
        .byte   $1F             ; two volumes, format, write, read, status
        .byte   <driver
