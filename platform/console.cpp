// platform/console.cpp: the 80 x 25 text console as a PC colour text screen keeps it: cells of
// character and attribute, one cursor. Both backends show these same cells; nothing here
// draws or waits.
#include <cstdarg>
#include <cstdio>

#include "platform/platformInternal.h"

namespace {

constexpr uint16_t blankCell(uint8_t attribute) { return uint16_t(attribute << 8 | 0x20); }

void changed() {
    hostScreenForWrite().consoleGeneration++;
    // The window redraws on its next event pump; a bulk print costs no drawing per character.
}

void scrollUp(HostScreen& s) {
    for (int row = 1; row < consoleRows; row++) {
        for (int column = 0; column < consoleColumns; column++) {
            s.cells[row - 1][column] = s.cells[row][column];
        }
    }
    for (uint16_t& cell : s.cells[consoleRows - 1]) cell = blankCell(s.attribute);
}

void lineFeed(HostScreen& s) {
    if (s.cursorRow == consoleRows - 1) {
        scrollUp(s);
    } else {
        s.cursorRow++;
    }
}

void putOne(HostScreen& s, uint8_t c) {
    switch (c) {
    case '\r': s.cursorColumn = 0; return;
    case '\n': lineFeed(s); return;
    case '\b': if (s.cursorColumn > 0) s.cursorColumn--; return;
    case '\a': hostRingBell(); return;
    default: break;
    }
    s.cells[s.cursorRow][s.cursorColumn] = uint16_t(s.attribute << 8 | c);
    if (++s.cursorColumn == consoleColumns) {
        s.cursorColumn = 0;
        lineFeed(s);
    }
}

}  // namespace

void consoleClear() {
    HostScreen& s = hostScreenForWrite();
    for (auto& row : s.cells) {
        for (uint16_t& cell : row) cell = blankCell(s.attribute);
    }
    s.cursorColumn = 0;
    s.cursorRow = 0;
    changed();
}

void consoleGotoXY(int column, int row) {
    HostScreen& s = hostScreenForWrite();
    // Out of range is clamped: a menu that counts one row too far must not write outside.
    s.cursorColumn = column < 0 ? 0 : (column >= consoleColumns ? consoleColumns - 1 : column);
    s.cursorRow = row < 0 ? 0 : (row >= consoleRows ? consoleRows - 1 : row);
    changed();
}

void consoleClearToEndOfLine() {
    HostScreen& s = hostScreenForWrite();
    for (int column = s.cursorColumn; column < consoleColumns; column++) {
        s.cells[s.cursorRow][column] = blankCell(s.attribute);
    }
    changed();
}

void consoleSetAttribute(uint8_t attribute) { hostScreenForWrite().attribute = attribute; }

void consolePutChar(uint8_t c) {
    putOne(hostScreenForWrite(), c);
    changed();
}

void consolePrint(const char* text) {
    HostScreen& s = hostScreenForWrite();
    for (const char* p = text; *p != '\0'; p++) putOne(s, uint8_t(*p));
    changed();
}

void consolePrintf(const char* format, ...) {
    char text[4096];   // a whole screen fits twice; longer output is cut, never overrun
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    consolePrint(text);
}

void consoleSetCursor(CursorShape shape) {
    hostScreenForWrite().cursorShape = shape;
    changed();
}

int consoleCursorColumn() { return hostScreen().cursorColumn; }
int consoleCursorRow() { return hostScreen().cursorRow; }

uint16_t consoleCell(int column, int row) {
    if (column < 0 || column >= consoleColumns || row < 0 || row >= consoleRows) return 0;
    return hostScreen().cells[row][column];
}

uint8_t consoleAttribute() { return hostScreen().attribute; }
CursorShape consoleCursorShape() { return hostScreen().cursorShape; }
