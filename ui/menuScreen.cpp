// ui/menuScreen.cpp: the shared manners of the text screens: how they are cleared, how keys
// and typed lines are read and how the screen goes back to the emulation. Keys come only
// through shellWaitKey, so typed-ahead keys reach the menus and an ended script ends them.
#include "ui/menuScreen.h"

#include "display/display.h"
#include "platform/files.h"
#include "platform/platform.h"
#include "shell/shell.h"

namespace {
constexpr uint8_t backspaceKey = 0x08;
constexpr uint8_t lineFeedKey = 0x0A;
constexpr uint8_t greyKeyCharacter = 0xE0;
}

void menuBeginScreen() {
    enterTextMode();
    menuClearScreen();
    consoleSetCursor(CursorShape::Normal);
}

void menuClearScreen() {
    // The attribute goes first so that the cleared cells take it, whatever colours the previous
    // screen left set.
    consoleSetAttribute(menuAttribute);
    consoleClear();
}

void menuWriteBanner() {
    consolePrintf("             Tandrel v%s\r\n", programVersion);
    consolePrint("      An Apple ][, ][ Plus and //e emulator\r\n");
    consolePrint("      Written for this machine from the hardware's behaviour\r\n");
}

char menuMark(bool chosen) { return chosen ? '*' : ' '; }

bool menuIsExtendedKey(uint16_t word) {
    const uint8_t character = uint8_t(word & 0xFF);
    // $E0 is also an ordinary character, so the high byte decides: $48E0 is an extended key, $00E0
    // is a typed character.
    return character == 0 || (character == greyKeyCharacter && (word >> 8) != 0);
}

uint8_t menuReadKey() {
    uint16_t word = 0;
    while (shellWaitKey(word)) {
        if (menuIsExtendedKey(word)) continue;
        uint8_t character = uint8_t(word & 0xFF);
        // Only ASCII letters are folded, so callers can compare with capitals alone: 'q' ($71)
        // comes back as 'Q' ($51).
        if (character >= 'a' && character <= 'z') character = uint8_t(character - 'a' + 'A');
        return character;
    }
    return menuEscapeKey;
}

bool menuWaitAnyKey() {
    uint16_t word = 0;
    return shellWaitKey(word);
}

void menuRubOut() {
    const int column = consoleCursorColumn();
    const int row = consoleCursorRow();
    // In column 0 the last echo ended the row above, so its cell is the last one there. Writing
    // the blank moves the cursor on again, hence the second consoleGotoXY. At the top left corner
    // there is nothing to take back.
    if (column > 0) {
        consolePrint("\b \b");
    } else if (row > 0) {
        consoleGotoXY(consoleColumns - 1, row - 1);
        consolePutChar(' ');
        consoleGotoXY(consoleColumns - 1, row - 1);
    }
}

namespace {
// ESC either starts the line again or, with `escapeCancels`, ends the prompt with nothing.
bool readLine(char* line, size_t capacity, bool escapeCancels) {
    // Without room for even the terminator, nothing may be written to `line`.
    if (capacity == 0) return false;
    size_t length = 0;
    line[0] = '\0';
    uint16_t word = 0;
    while (shellWaitKey(word)) {
        if (menuIsExtendedKey(word)) continue;
        const uint8_t character = uint8_t(word & 0xFF);
        if (character == menuEnterKey || character == lineFeedKey) {
            consolePrint("\r\n");
            line[length] = '\0';
            return true;
        }
        if (character == backspaceKey) {
            if (length > 0) {
                --length;
                menuRubOut();
            }
        } else if (character == menuEscapeKey) {
            // Rubbing out one character at a time leaves the prompt in front of the answer
            // standing. `length` matches the characters echoed, so it says how many to take back.
            while (length > 0) {
                --length;
                menuRubOut();
            }
            if (escapeCancels) {
                consolePrint("\r\n");
                line[0] = '\0';
                return false;
            }
        } else if (character >= 0x20 && length + 1 < capacity) {
            line[length++] = char(character);
            consolePutChar(character);
        }
    }
    // the keys ran out before Enter: the line counts as empty
    line[0] = '\0';
    return false;
}
}  // namespace

void menuReadLine(char* line, size_t capacity) {
    readLine(line, capacity, false);
}

bool menuReadLineOrCancel(char* line, size_t capacity) {
    return readLine(line, capacity, true);
}

int menuSafeText(const char* text, char* out, int capacity) {
    if (capacity <= 0) return 0;
    int length = 0;
    // The bytes are read as unsigned, otherwise those from $80 up could compare as negative.
    for (const uint8_t* p = reinterpret_cast<const uint8_t*>(text); *p != 0 && length + 1 < capacity; p++) {
        if (*p >= 0x20 && *p < 0x7F) {
            out[length++] = char(*p);
            continue;
        }
        out[length++] = '?';
        // A lead byte takes its continuation bytes with it, so C3 A9 gives a single '?', while a
        // stray continuation byte gets its own. The terminator does not match the mask, so the
        // skip cannot run past the end.
        if (*p >= 0xC0) {
            while ((p[1] & 0xC0) == 0x80) p++;
        }
    }
    out[length] = '\0';
    return length;
}

void printableText(char* out, size_t capacity, const char* text) {
    size_t from = 0, to = 0;
    while (text[from] != '\0' && to + 1 < capacity) {
        bool control = false;
        const size_t length = nextNameCharacter(text + from, control);
        if (control) {
            out[to++] = '?';   // never longer than what it replaces, so `out` may be `text`
        } else if (to + length < capacity) {
            for (size_t i = 0; i < length; ++i) out[to++] = text[from + i];
        } else {
            break;   // a letter that no longer fits whole is left out, not cut
        }
        from += length;
    }
    if (capacity > 0) out[to] = '\0';
}

void menuShowBottomLines(const char* const lines[], int count, bool ring) {
    const int column = consoleCursorColumn();
    const int row = consoleCursorRow();
    for (int i = 0; i < count; ++i) {
        // The block is aligned to the bottom: on 25 rows, two lines land on rows 23 and 24,
        // counted from 0.
        consoleGotoXY(0, consoleRows - count + i);
        char shown[consoleColumns];
        menuSafeText(lines[i], shown, sizeof shown);
        consolePrint(shown);
    }
    if (ring) consolePutChar('\a');
    consoleGotoXY(column, row);
}

int menuHexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

bool menuConfirm(const char* question) {
    consolePrint(question);
    const uint8_t key = menuReadKey();
    // Any other key means no, and so does the ESC that menuReadKey returns when keys run out, so
    // an ended script cannot confirm a question.
    return key == 'Y';
}

void menuPressAnyKey(const char* message) {
    if (message != nullptr) consolePrint(message);
    consolePrint("Press any key to continue... ");
    menuWaitAnyKey();
}

void menuLeave() {
    consoleSetCursor(CursorShape::Hidden);
    menuClearScreen();
    enterGraphicsMode();
    setFrameDirty();
}
