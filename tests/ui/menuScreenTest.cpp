// tests/ui/menuScreenTest.cpp: the key and line reading every text screen shares, on the
// headless console: which keys count, how a typed line is edited, and where it stops.
#include <gtest/gtest.h>

#include <string>
#include "ui/menuScreen.h"
#include "menuTestSupport.h"

TEST(MenuScreen, ExtendedKeysAreTheZeroAndGreyCharacters) {
    struct WordCase {
        uint16_t word;
        bool extended;
    };
    const WordCase cases[] = {
        {f10Word, true},  {downWord, true},   {0x4800, true},    // F10, grey Down, keypad Up
        {0x1E61, false},  {escapeWord, false}, {0x0041, false},  // a, ESC, a typed A
        {0x00E0, false},                                         // character $E0 typed as such
    };
    for (const WordCase& c : cases) {
        SCOPED_TRACE(c.word);
        EXPECT_EQ(menuIsExtendedKey(c.word), c.extended);
    }
}

TEST(MenuScreen, ReadKeyUpperCasesAndSkipsExtendedKeys) {
    resetForMenuTest();
    pushKeyWord(f10Word);
    pushKeyWord(pageDownWord);
    pushKeys("q7");
    EXPECT_EQ(menuReadKey(), 'Q');
    EXPECT_EQ(menuReadKey(), '7');
    EXPECT_EQ(menuReadKey(), menuEscapeKey);   // none left: as for ESC, at once
    EXPECT_FALSE(menuWaitAnyKey());
}

TEST(MenuScreen, ReadLineEditing) {
    struct LineCase {
        const char* name;
        const char* typed;
        size_t capacity;
        const char* line;
    };
    const LineCase cases[] = {
        {"plain", "abc\r", 128, "abc"},
        {"empty", "\r", 128, ""},
        {"backspacePastTheStart", "a\b\bb\r", 128, "b"},
        {"escapeClears", "abc\x1b" "d\r", 128, "d"},
        {"controlCharactersDropped", "a\x01\x7f" "b\r", 128, "a\x7f" "b"},
        {"capacityHoldsTheEnd", "abcdef\r", 4, "abc"},
        {"noEnterIsEmpty", "abc", 128, ""},
    };
    for (const LineCase& c : cases) {
        SCOPED_TRACE(c.name);
        resetForMenuTest();
        pushKeys(c.typed);
        char line[128] = "junk";
        menuReadLine(line, c.capacity);
        EXPECT_STREQ(line, c.line);
    }
}

// The echo wraps at the right edge; rubbing out goes back over the wrap.
TEST(MenuScreen, RubOutAcrossTheWrappedEcho) {
    resetForMenuTest();
    consoleGotoXY(78, 3);
    pushKeys("abc\b\b");
    pushKeyWord(0x1C0A);   // Ctrl+Enter, a line feed, also ends the line
    char line[16];
    menuReadLine(line, sizeof line);
    EXPECT_STREQ(line, "a");
    EXPECT_EQ(consoleCell(78, 3) & 0xFF, 'a');
    EXPECT_EQ(consoleCell(79, 3) & 0xFF, ' ');
    EXPECT_EQ(consoleCell(0, 4) & 0xFF, ' ');
}

TEST(MenuScreen, LeavingHandsBackTheGraphicsScreen) {
    resetForMenuTest();
    menuBeginScreen();
    menuWriteBanner();
    EXPECT_FALSE(platformInGraphicsMode());
    EXPECT_EQ(consoleRow(0), "             Tandrel v1.25");
    presentFrame();
    menuLeave();
    EXPECT_TRUE(platformInGraphicsMode());
    EXPECT_TRUE(displayState().frameDirty);
    EXPECT_EQ(consoleCursorShape(), CursorShape::Hidden);
    EXPECT_EQ(consoleRow(0), "");
}

// What the terminal and the window title get of a name from outside: every control character
// (C0, DEL, C1 as a byte and in UTF-8) as one '?', every letter beyond ASCII as it is.
TEST(MenuScreen, PrintableTextReplacesEveryControlCharacter) {
    struct Case {
        const char* name;
        const char* text;
        const char* shown;
    };
    const Case cases[] = {
        {"plain", "disk.dsk", "disk.dsk"},
        {"escapeSequence", "e\x1b[2J.dsk", "e?[2J.dsk"},
        {"newlineAndTab", "a\nb\tc", "a?b?c"},
        {"delete", "d\x7f", "d?"},
        {"c1Byte", "c\x9b" "2J", "c?2J"},
        {"c1InUtf8IsOneMark", "c\xc2\x9b" "2J", "c?2J"},
        {"nextLineInUtf8", "a\xc2\x85" "b", "a?b"},
        {"lettersBeyondAscii", "caf\xc3\xa9 \xe2\x82\xac \xc4\x80", "caf\xc3\xa9 \xe2\x82\xac \xc4\x80"},
        {"noBreakSpaceIsNoControl", "a\xc2\xa0" "b", "a\xc2\xa0" "b"},
        {"loneLeadByteKept", "a\xc3" "b", "a\xc3" "b"},
        {"leadByteAtTheEnd", "a\xe2\x82", "a\xe2?"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        char out[64];
        printableText(out, sizeof out, c.text);
        EXPECT_EQ(std::string(out), c.shown);
        char same[64];
        std::snprintf(same, sizeof same, "%s", c.text);
        printableText(same, sizeof same, same);   // in place, as callers do
        EXPECT_EQ(std::string(same), c.shown);
    }
    char cut[5];
    printableText(cut, sizeof cut, "ab\xe2\x82\xac" "cd");   // a letter that does not fit whole is left out
    EXPECT_EQ(std::string(cut), "ab");
}
