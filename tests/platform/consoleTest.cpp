// tests/platform/consoleTest.cpp: the text console's cells and cursor, driven as the menus
// drive it.
#include <gtest/gtest.h>

#include <string>

#include "platform/platform.h"
#include "support/consoleText.h"

namespace {

// Drives the text console through its public calls and checks the resulting cells, rows, attribute
// and cursor. The console is state shared by the whole process, so each test resets the platform
// before it writes anything. Printing is checked from a table of texts with the cursor and first
// two rows they must leave; clearing, clamping, scrolling and the cursor shape have tests of their
// own.
struct PrintCase {
    const char* name;
    const char* text;
    int column, row;            // cursor afterwards
    const char* row0;
    const char* row1;
};

// Expected rows omit trailing blanks but keep leading ones, hence "  cd". The wrap case prints 82
// characters: 80 fill row 0 and the last two leave the cursor at column 2 of row 1.
constexpr PrintCase printCases[] = {
    {"plainText",                 "Tandrel",            7, 0, "Tandrel", ""},
    {"crlfStartsNextLine",        "ab\r\ncd",           2, 1, "ab", "cd"},
    {"bareLineFeedKeepsColumn",   "ab\ncd",             4, 1, "ab", "  cd"},
    {"carriageReturnOverwrites",  "abc\rX",             1, 0, "Xbc", ""},
    {"backspaceStepsLeft",        "abc\b\bX",           2, 0, "aXc", ""},
    {"backspaceStopsAtColumn0",   "\b\bX",              1, 0, "X", ""},
    {"bellIsSilent",              "a\ab",               2, 0, "ab", ""},
    {"wrapsAtColumn80",
     "0123456789012345678901234567890123456789012345678901234567890123456789012345678901",
     2, 1, "01234567890123456789012345678901234567890123456789012345678901234567890123456789", "01"},
};

TEST(Console, PrintMovesTheCursorAsThePcConsoleDoes) {
    for (const PrintCase& c : printCases) {
        SCOPED_TRACE(c.name);
        platformReset();
        consolePrint(c.text);
        EXPECT_EQ(consoleCursorColumn(), c.column);
        EXPECT_EQ(consoleCursorRow(), c.row);
        EXPECT_EQ(consoleRow(0), c.row0);
        EXPECT_EQ(consoleRow(1), c.row1);
    }
}

TEST(Console, CellsCarryTheAttributeTheyWereWrittenWith) {
    platformReset();
    // A cell holds the attribute in its high byte and the character in its low byte: 0x0720 is a
    // space in attribute 0x07.
    EXPECT_EQ(consoleCell(0, 0), 0x0720);
    consoleSetAttribute(0x70);
    consolePutChar('A');
    consoleSetAttribute(0x07);
    // Prints "B1F" into columns 1 to 3, so column 3 holds 'F', 0x46.
    consolePrintf("%c%02X", 'B', 0x1F);
    EXPECT_EQ(consoleCell(0, 0), 0x7041);
    EXPECT_EQ(consoleCell(1, 0), 0x0742);
    EXPECT_EQ(consoleCell(3, 0), 0x0746);
    // Positions off the screen read as 0, which differs from a blank cell's 0x0720.
    EXPECT_EQ(consoleCell(-1, 0), 0);
    EXPECT_EQ(consoleCell(80, 0), 0);
    EXPECT_EQ(consoleCell(0, 25), 0);
}

TEST(Console, ClearToEndOfLineBlanksFromTheCursorInTheCurrentAttribute) {
    platformReset();
    consolePrint("abcdef\r\nghij");
    consoleGotoXY(2, 0);
    consoleSetAttribute(0x1F);
    consoleClearToEndOfLine();
    EXPECT_EQ(consoleRow(0), "ab");
    // The 'b' left of the cursor keeps its old attribute; only columns 2 to 79 turn 0x1F.
    EXPECT_EQ(consoleCell(1, 0), 0x0762);
    EXPECT_EQ(consoleCell(2, 0), 0x1F20);
    EXPECT_EQ(consoleCell(79, 0), 0x1F20);
    EXPECT_EQ(consoleRow(1), "ghij");
    EXPECT_EQ(consoleCursorColumn(), 2);
    EXPECT_EQ(consoleCursorRow(), 0);
}

TEST(Console, ClearFillsWithTheAttributeAndHomesTheCursor) {
    platformReset();
    consolePrint("xyz");
    consoleSetAttribute(0x4E);
    consoleClear();
    EXPECT_EQ(consoleCursorColumn(), 0);
    EXPECT_EQ(consoleCursorRow(), 0);
    EXPECT_EQ(consoleCell(0, 0), 0x4E20);
    EXPECT_EQ(consoleCell(79, 24), 0x4E20);
    // A mode set blanks in light grey whatever attribute is current, and keeps that attribute.
    platformEnterTextMode();
    EXPECT_EQ(consoleCell(40, 12), 0x0720);
    EXPECT_EQ(consoleAttribute(), 0x4E);
}

TEST(Console, GotoIsClampedToTheScreen) {
    platformReset();
    consoleGotoXY(78, 24);
    consolePutChar('Z');
    EXPECT_EQ(consoleCell(78, 24) & 0xFF, 'Z');
    // The last cell of the screen, like the PC's, scrolls once it is written.
    consolePutChar('!');
    // Written at row 24, the '!' is found on row 23 because the scroll moved it up.
    EXPECT_EQ(consoleCell(79, 23) & 0xFF, '!');
    EXPECT_EQ(consoleCursorRow(), 24);
    EXPECT_EQ(consoleCursorColumn(), 0);
    consoleGotoXY(200, -3);
    EXPECT_EQ(consoleCursorColumn(), 79);
    EXPECT_EQ(consoleCursorRow(), 0);
}

TEST(Console, WritingPastTheLastRowScrolls) {
    platformReset();
    for (int row = 0; row < consoleRows; row++) consolePrintf("line %d\r\n", row);
    EXPECT_EQ(consoleRow(0), "line 1");
    EXPECT_EQ(consoleRow(23), "line 24");
    EXPECT_EQ(consoleRow(24), "");
    EXPECT_EQ(consoleCursorRow(), 24);
    EXPECT_EQ(consoleCursorColumn(), 0);
}

TEST(Console, CursorShape) {
    platformReset();
    EXPECT_EQ(consoleCursorShape(), CursorShape::Normal);
    consoleSetCursor(CursorShape::Hidden);
    EXPECT_EQ(consoleCursorShape(), CursorShape::Hidden);
}

}  // namespace
