; mouse.rom: our firmware for the mouse card, one page that works in any slot. The entry
; points are the documented ones, found through the offsets at $Cn12-$Cn19; each is called
; with X = $Cn and Y = $n0 and returns with C clear (C set: an error, or for SERVEMOUSE, an
; interrupt that was not the mouse's). The card does the arithmetic; this code moves bytes
; between its registers ($C0n0-$C0n5) and the slot's screen holes. No JSR or JMP inside the
; page, only branches, so nothing here depends on the slot it sits in.

        .setcpu "6502"
        .org    $C400

command   = $C080       ; + $n0: a command; read: what the last one answered
dataXLow  = $C081
dataXHigh = $C082
dataYLow  = $C083
dataYHigh = $C084
modeReg   = $C085

; The slot's screen holes, + n.
holeXLow   = $0478
holeYLow   = $04F8
holeXHigh  = $0578
holeYHigh  = $05F8
holeStatus = $0778
holeMode   = $07F8
; CLAMPMOUSE's bounds, in the holes of slot 0.
clampMinLow  = $0478
clampMaxLow  = $04F8
clampMinHigh = $0578
clampMaxHigh = $05F8

cmdRead  = 1
cmdClear = 2
cmdPos   = 3
cmdClampX = 4
cmdHome  = 6
cmdInit  = 7
cmdServe = 8

; X = $Cn in, X = n out, for the screen holes; Y stays $n0, for the registers.
.macro  findSlot
        txa
        and     #$0F
        tax
.endmacro

; $Cn00: PR#n and IN#n have nothing to offer; the identification bytes follow.
        sec
        rts
        .byte   $00, $00, $00
        .byte   $38             ; $Cn05
        .byte   $00
        .byte   $18             ; $Cn07
        .byte   $00, $00, $00
        .byte   $01             ; $Cn0B: Pascal 1.1 firmware
        .byte   $20             ; $Cn0C: class 2, a mouse
        .byte   <pascalNone, <pascalNone, <pascalNone, <pascalNone
        .byte   $00             ; $Cn11
        .byte   <setMouse, <serveMouse, <readMouse, <clearMouse     ; $Cn12
        .byte   <posMouse, <clampMouse, <homeMouse, <initMouse      ; $Cn16

pascalNone:
        ldx     #3              ; no Pascal device here
        sec
        rts

; A = the mode, $00-$0F.
setMouse:
        cmp     #$10
        bcs     done            ; C set: no such mode
        pha
        findSlot
        pla
        sta     modeReg,y
        sta     holeMode,x
        clc
done:   rts

; Which of the enabled sources interrupted, into the status hole's bits 1-3; C clear when any.
serveMouse:
        findSlot
        lda     #cmdServe
        sta     command,y
        lda     holeStatus,x
        and     #$F1
        ora     command,y
        sta     holeStatus,x
        lda     command,y
        beq     notOurs
        clc
        rts
notOurs:
        sec
        rts

; The position and the button into the holes; the interrupt bits go.
readMouse:
        findSlot
        lda     #cmdRead
        sta     command,y
        lda     dataXLow,y
        sta     holeXLow,x
        lda     dataXHigh,y
        sta     holeXHigh,x
        lda     dataYLow,y
        sta     holeYLow,x
        lda     dataYHigh,y
        sta     holeYHigh,x
        lda     command,y
        sta     holeStatus,x
        clc
        rts

clearMouse:
        findSlot
        lda     #0
        sta     holeXLow,x
        sta     holeXHigh,x
        sta     holeYLow,x
        sta     holeYHigh,x
        lda     #cmdClear
        bne     issue

; The position from the holes.
posMouse:
        findSlot
        lda     holeXLow,x
        sta     dataXLow,y
        lda     holeXHigh,x
        sta     dataXHigh,y
        lda     holeYLow,x
        sta     dataYLow,y
        lda     holeYHigh,x
        sta     dataYHigh,y
        lda     #cmdPos
        bne     issue

; A = 0 for X, 1 for Y; the bounds from slot 0's holes.
clampMouse:
        and     #$01
        pha
        findSlot
        lda     clampMinLow
        sta     dataXLow,y
        lda     clampMinHigh
        sta     dataXHigh,y
        lda     clampMaxLow
        sta     dataYLow,y
        lda     clampMaxHigh
        sta     dataYHigh,y
        pla
        clc
        adc     #cmdClampX
        bne     issue

homeMouse:
        findSlot
        lda     #cmdHome
        bne     issue

initMouse:
        findSlot
        lda     #0
        sta     holeMode,x
        sta     holeStatus,x
        lda     #cmdInit
issue:  sta     command,y
        clc
        rts

        .res    $C4FB - *, $00
        .byte   $D6             ; $CnFB: the mouse's identification byte
        .res    $C500 - *, $00
