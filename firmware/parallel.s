; parallel.rom: our firmware for the parallel printer card in slot 1 ($C100-$C1FF).
; PR#1 output goes to the card's data register $C090 and is echoed on the screen; the
; Pascal 1.1 entries write raw bytes. Never touches CSW or KSW; input is not offered.

        .setcpu "6502"
        .org    $C100

printData = $C090       ; the card's one register: a write prints the byte
cout1     = $FDF0       ; the Monitor's screen output

; $C100 is the COUT hook, entered with the character in A; the Pascal ID bytes follow.
        clc
        bcc     output
        .byte   $00, $00
        .byte   $38             ; $C105
        .byte   $00
        .byte   $18             ; $C107
        .byte   $00, $00, $00
        .byte   $01             ; $C10B: Pascal 1.1 firmware
        .byte   $10             ; $C10C: class 1, a printer
        .byte   <pascalInit, <pascalRead, <pascalWrite, <pascalStatus

; A, X and Y come back unchanged: the screen routine keeps them too.
output: pha
        sta     printData
        cmp     #$8D
        bne     @echo
        lda     #$0A            ; PC printers and files want a line feed after CR
        sta     printData
@echo:  pla
        jmp     cout1

pascalInit:
        ldx     #0
        rts
pascalRead:
        ldx     #3              ; no input on this card
        lda     #0
        rts
pascalWrite:
        sta     printData       ; raw, no line feed and no echo, so graphics pass intact
        ldx     #0
        rts
; A = 0 asks "ready for output?" (always), A = 1 "input waiting?" (never): answer in C.
pascalStatus:
        eor     #1
        lsr     a
        ldx     #0
        rts
