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
