; col80.s: the 80-column firmware of our //e image, included by system.s. It lives in the //e's
; internal ROM: the $C300 page (seen while SLOTC3ROM is off) with the entry points programs
; know, and $C800-$CFFF with the rest, which any access to the $C300 page switches in. So every
; way in passes through $C3xx first, and nothing here touches $CFFF.
;
; Column c of a row is in auxiliary memory for even c and in main memory for odd c, at the row's
; 40-column address + c / 2; with 80STORE on, PAGE2 picks the half. The cursor lives in the
; screen holes that programs read (OURCH, OURCV) and is copied to CH and CV on the way out.
; ALTCHARSET is on, so codes $40-$5F show MouseText: output maps letters away from them, and a
; program that prints codes below $80 gets them as they come (MouseText among them).
; Only NMOS 6502 instructions, like the rest of the ROM.

OURCH   = $057B         ; the cursor's column, 0-79
OURCV   = $05FB         ; its row
CHAR    = $067B         ; the character being printed
XCOORD  = $06FB         ; where a clear to the end of a row has got to
TEMP1   = $0478         ; the key just read
OLDCH   = $047B         ; CH as we left it: a program that changed it moved the cursor

SET80STORE = $C001
CLR80COL   = $C00C
SET80COL   = $C00D
CLRALTCHAR = $C00E
SETALTCHAR = $C00F
RD80COL    = $C01F      ; bit 7 set while 80 columns show
PAGE2OFF   = $C054      ; with 80STORE on: main memory at $0400-$07FF
PAGE2ON    = $C055      ; auxiliary memory there

blank80 = $A0           ; a normal space

        at      $C300
; Entered by PR#3, "3" Ctrl-P or JSR $C300, the character to print in A.
C3INIT: jmp     basicInit
        .byte   $00, $00
        .assert * = $C305, error
; The input and output hooks, which also carry the identification: $C305 = $38 (SEC) and
; $C307 = $18 (CLC). From $C305 the BCC is never taken, and its operand is the CLC of $C307:
; both arrive at $C308 with the carry telling which way.
C3KEYIN:
        sec
        .byte   $90             ; BCC over the CLC
C3COUT: clc
        jmp     ioEntry
        .assert * = $C30B, error
        .byte   $01             ; $C30B: a Pascal 1.1 firmware card
        .byte   $88             ; $C30C: class 8, an 80-column card
        .byte   <pascalInit, <pascalRead, <pascalWrite, <pascalStatus
        .assert * = $C311, error
AUXMOVE:
        jmp     auxMove
XFER:   jmp     transfer        ; $C314
        .assert XFER = $C314, error

; The Pascal entries, called with X = $C3 and Y = $30; each returns X = 0, no error.
pascalInit:
        jmp     pInit
pascalRead:
        jmp     pRead
pascalWrite:
        jmp     pWrite
pascalStatus:
        jmp     pStatus
; Where the Monitor's HOME, CLREOL (Y = the first column) and CLREOP come while 80 columns show.
home3:  jmp     home80
clrEol3:
        jmp     clrEol80
clrEop3:
        jmp     clrEop80

; A1 to A2 (inclusive) copied to A4: C set main to auxiliary, C clear auxiliary to main.
auxMove:
        pha
        tya
        pha
        bcc     @toMain
        sta     $C002           ; read main
        sta     $C005           ; write auxiliary
        bcs     @copy
@toMain:
        sta     $C003           ; read auxiliary
        sta     $C004           ; write main
@copy:  jsr     move            ; ROM and the stack are the same whichever bank RAM reads
        sta     $C002
        sta     $C004
        pla
        tay
        pla
        rts

; Jumps to the address in $03ED/$03EE: C set runs it in auxiliary memory, V set with the
; auxiliary zero page and stack. A, X and Y pass through untouched.
transfer:
        bcc     @main
        sta     $C003
        sta     $C005
        bcs     @page
@main:  sta     $C002
        sta     $C004
@page:  bvc     @mainPage
        sta     $C009
        jmp     ($03ED)
@mainPage:
        sta     $C008
        jmp     ($03ED)

; ===================== $C800-$CFFF =====================
        at      $C800

; The first call: 80 columns on a clear screen, the hooks on our own entries, then the character.
basicInit:
        sta     CHAR
        txa
        pha
        tya
        pha
        jsr     on80
        lda     #<C3COUT
        sta     CSWL
        lda     #>C3COUT
        sta     CSWH
        lda     #<C3KEYIN
        sta     KSWL
        lda     #>C3KEYIN
        sta     KSWH
        jmp     output

; C clear: print A. C set: wait for a key and return it in A (the A that RDKEY brings is not
; ours to show: the cursor is drawn here). A, X and Y are kept, but for the key.
ioEntry:
        sta     CHAR
        txa
        pha
        tya
        pha
        bcs     ioInput
output: bit     PAGE2OFF
        jsr     syncCursor
        lda     CHAR
        jsr     put80
        jsr     leaveCursor
        pla
        tay
        pla
        tax
        lda     CHAR
        rts
ioInput: bit     PAGE2OFF
        jsr     syncCursor
        jsr     readKey
        sta     TEMP1
        pla
        tay
        pla
        tax
        lda     TEMP1
        rts

pInit:  bit     PAGE2OFF
        jsr     on80
        jsr     leaveCursor
        ldx     #0
        rts

pRead:  bit     PAGE2OFF
        jsr     syncCursor
        jsr     readKey
        and     #$7F            ; Pascal takes plain ASCII
        ldx     #0
        rts

pWrite: ora     #$80            ; and gives it: control codes and text as COUT has them
        sta     CHAR
        bit     PAGE2OFF
        jsr     syncCursor
        lda     CHAR
        jsr     put80
        jsr     leaveCursor
        ldx     #0
        rts

; A = 0 asks "ready for output?" (always), A = 1 "input waiting?": the answer in C.
pStatus:
        ldx     #0
        cmp     #1
        bne     @ready
        lda     KBD
        asl     a               ; the key's bit 7 into the carry
        rts
@ready: sec
        rts

home80: txa
        pha
        bit     PAGE2OFF
        jsr     clearScreen
        jsr     leaveCursor
        pla
        tax
        rts

clrEol80:
        sty     XCOORD
        txa
        pha
        bit     PAGE2OFF
        jsr     syncCursor
        jsr     clearFromX
        pla
        tax
        rts

clrEop80:
        txa
        pha
        bit     PAGE2OFF
        jsr     syncCursor
        jsr     clearToEnd
        pla
        tax
        rts

; 80 columns and 80STORE on, the alternate set with MouseText, a full 80-column window, the
; screen cleared and the cursor home.
on80:   sta     SET80STORE
        sta     SET80COL
        sta     SETALTCHAR
        bit     TXTSET
        lda     #0
        sta     WNDLFT
        sta     WNDTOP
        lda     #80
        sta     WNDWDTH
        lda     #24
        sta     WNDBTM
        lda     #$FF
        sta     INVFLG
        jsr     clearScreen
        jmp     leaveCursor

; Ctrl-Q: back to 40 columns and the Monitor's own screen and keyboard routines.
off80:  sta     CLR80COL
        sta     CLRALTCHAR
        lda     #40
        sta     WNDWDTH
        jsr     clearScreen     ; both halves, so no 80-column text stays behind in main memory
        sta     $C000           ; 80STORE off
        lda     #<COUT1
        sta     CSWL
        lda     #>COUT1
        sta     CSWH
        lda     #<KEYIN
        sta     KSWL
        lda     #>KEYIN
        sta     KSWH
        jmp     leaveCursor

; OURCH follows CH when a program moved the cursor itself; the row is always CV's. Both are
; held inside the screen, and BASL/BASH point at the row.
syncCursor:
        lda     CH
        cmp     OLDCH
        beq     @row
        cmp     #80
        bcc     @column
        lda     #79
@column:
        sta     OURCH
@row:   lda     CV
        cmp     #24
        bcc     @store
        lda     #23
@store: sta     OURCV
        jmp     rowBase

leaveCursor:
        lda     OURCH
        sta     CH
        sta     OLDCH
        lda     OURCV
        sta     CV
        rts

; BASL/BASH for row OURCV, or for row A. Uses Y.
rowBase:
        lda     OURCV
baseOfA:
        tay
        lda     rowLow80,y
        sta     BASL
        lda     rowHigh80,y
        sta     BASH
        rts

; Stores A in column Y (0-79) of row BASL. Uses Y.
putAt:  pha
        tya
        lsr     a               ; the odd columns are in main memory
        tay
        pla
        bcs     @main
        bit     PAGE2ON
        sta     (BASL),y
        bit     PAGE2OFF
        rts
@main:  sta     (BASL),y
        rts

; A = the byte in column Y (0-79) of row BASL. Uses Y.
getAt:  tya
        lsr     a
        tay
        bcs     @main
        bit     PAGE2ON
        lda     (BASL),y
        bit     PAGE2OFF
        rts
@main:  lda     (BASL),y
        rts

; One character at the cursor. $A0-$FF through INVFLG: inverse capitals and signs become
; $00-$3F and inverse small letters $60-$7F, never MouseText. $00-$7F go on the screen as they
; are. $80-$9F are the control codes.
put80:  cmp     #$A0
        bcs     @shown
        cmp     #$80
        bcs     control
        bcc     @store
@shown: ldx     INVFLG
        cpx     #$FF
        beq     @store
        cmp     #$E0
        bcs     @small
        and     #$3F
        bcc     @store          ; always: the carry is clear below $E0
@small: and     #$7F
@store: ldy     OURCH
        jsr     putAt
cursorRight:
        inc     OURCH
        lda     OURCH
        cmp     #80
        bcs     @wrap
        rts
@wrap:  jmp     carriageReturn

control:
        and     #$1F
        asl     a
        tax
        lda     controlCodes+1,x
        pha
        lda     controlCodes,x
        pha
        rts                     ; into the code's routine

; What each control code does, Ctrl-@ to Ctrl-_ (the address less one, for the RTS above).
controlCodes:
        .word   none-1, none-1, none-1, none-1, none-1, none-1, none-1, bell-1          ; @ A-G
        .word   cursorLeft-1, none-1, lineDown-1, clearToEnd-1                          ; H-K
        .word   clearScreen-1, carriageReturn-1, normal-1, inverse-1                    ; L-O
        .word   none-1, off80-1, on80-1, none-1, none-1, cursorRight-1, none-1          ; P-V
        .word   scrollUp-1, clearLine-1, homeCursor-1, none-1, none-1, none-1           ; W-\
        .word   clearFromCursor-1, none-1, none-1                                       ; ]-_
        .assert * - controlCodes = 64, error

none:   rts

normal: lda     #$FF
        sta     INVFLG
        rts

inverse:
        lda     #$3F
        sta     INVFLG
        rts

; About a tenth of a second at 1 kHz, straight on the speaker.
bell:   ldy     #$C0
@click: ldx     #107
@wait:  dex
        bne     @wait
        lda     SPKR
        dey
        bne     @click
        rts

cursorLeft:
        lda     OURCH
        beq     @wrap
        dec     OURCH
        rts
@wrap:  lda     #79
        sta     OURCH
        lda     OURCV
        cmp     WNDTOP
        beq     @done
        dec     OURCV
        jmp     rowBase
@done:  rts

carriageReturn:
        lda     #0
        sta     OURCH
lineDown:
        inc     OURCV
        lda     OURCV
        cmp     WNDBTM
        bcc     @same
        dec     OURCV
        jmp     scrollUp
@same:  jmp     rowBase

homeCursor:
        lda     WNDTOP
        sta     OURCV
        lda     #0
        sta     OURCH
        jmp     rowBase

clearScreen:
        jsr     homeCursor
; Ctrl-K: from the cursor to the end of the window; the cursor stays.
clearToEnd:
        jsr     clearFromCursor
        ldx     OURCV
@row:   inx
        cpx     WNDBTM
        bcs     @done
        txa
        jsr     baseOfA
        jsr     blankRow
        jmp     @row
@done:  jmp     rowBase

; Ctrl-X: the whole row, the cursor to its start.
clearLine:
        lda     #0
        sta     OURCH
; Ctrl-]: from the cursor to the end of the row.
clearFromCursor:
        lda     OURCH
        sta     XCOORD
clearFromX:
@next:  ldy     XCOORD
        cpy     #80
        bcs     @done
        lda     #blank80
        jsr     putAt
        inc     XCOORD
        bne     @next           ; always: at most 80
@done:  rts

; Both halves of row BASL blank.
blankRow:
        lda     #blank80
        ldy     #39
@main:  sta     (BASL),y
        dey
        bpl     @main
        bit     PAGE2ON
        ldy     #39
@aux:   sta     (BASL),y
        dey
        bpl     @aux
        bit     PAGE2OFF
        rts

; The window's rows up one, both halves, and its last row blank; the cursor stays.
scrollUp:
        ldx     WNDTOP
@row:   txa
        jsr     baseOfA
        lda     BASL
        sta     BAS2L
        lda     BASH
        sta     BAS2H           ; BAS2: the row being filled
        inx
        cpx     WNDBTM
        bcs     @last
        txa
        jsr     baseOfA         ; BASL: the row below it
        ldy     #39
@main:  lda     (BASL),y
        sta     (BAS2L),y
        dey
        bpl     @main
        bit     PAGE2ON
        ldy     #39
@aux:   lda     (BASL),y
        sta     (BAS2L),y
        dey
        bpl     @aux
        bit     PAGE2OFF
        jmp     @row
@last:  lda     BAS2L
        sta     BASL
        lda     BAS2H
        sta     BASH
        jsr     blankRow
        jmp     rowBase

; The cursor is an inverse space over the character, which comes back with the key.
readKey:
        ldy     OURCH
        jsr     getAt
        pha
        lda     #$20
        ldy     OURCH
        jsr     putAt
@wait:  inc     RNDL            ; how long the user took: a seed for random numbers
        bne     @poll
        inc     RNDH
@poll:  bit     KBD
        bpl     @wait
        pla
        ldy     OURCH
        jsr     putAt
        lda     KBD
        bit     KBDSTRB
        rts

; The system ROM's tables again: its $D000-$FFFF may be language-card RAM when we are called.
rowLow80:
rowHigh80 = rowLow80 + 24
        textRowTables
