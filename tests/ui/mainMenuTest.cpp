// tests/ui/mainMenuTest.cpp: the main menu driven by typed keys on the headless console: the
// commands it hands on, the wait-states and quit prompts, and the screen it leaves behind.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <vector>
#include "cpu/cpu.h"
#include "bus/bus.h"
#include "cards/diskII.h"
#include "persist/persist.h"
#include "ui/ui.h"
#include "menuTestSupport.h"

namespace {
struct DelayCase {
    const char* name;
    const char* typed;   // after W, up to and including Enter
    uint16_t delay;      // expected, starting from $0042
};
const DelayCase delayCases[] = {
    {"bareEnterKeeps", "\r", 0x0042},
    {"largestValue", "7fff\r", 0x7FFF},
    {"topBitCleared", "FFFF\r", 0x7FFF},
    {"onlyFourDigitsRead", "12345\r", 0x1234},
    {"noDigitKeeps", "zz\r", 0x0042},
    {"leadingBlanks", "  1a\r", 0x001A},
    {"digitsThenOther", "3g\r", 0x0003},
    {"backspaceEdits", "12\b3\r", 0x0013},
    {"escapeCancels", "99\x1b", 0x0042},
    {"escapeCancelsWhatFollows", "\x1b" "7\r", 0x0042},   // 7 and Enter go to the main menu, which ignores them
    {"keysEndBeforeEnter", "123", 0x0042},
};
}

TEST(MainMenu, WaitStatesPrompt) {
    for (const DelayCase& c : delayCases) {
        SCOPED_TRACE(c.name);
        resetForMenuTest();
        cpuSetDelay(0x0042);
        pushKeys("W");
        pushKeys(c.typed);
        runMainMenu();
        EXPECT_EQ(cpuGetDelay(), c.delay);
        EXPECT_FALSE(quitRequested());
        EXPECT_TRUE(platformInGraphicsMode());
    }
}

namespace {
struct QuitCase {
    const char* name;
    std::vector<uint16_t> keys;
    bool quits;
};
}

// Only Y or y confirms; the function key at the y/n question is passed over as a whole.
TEST(MainMenu, QuitPrompt) {
    const QuitCase cases[] = {
        {"upperY", {'Q', 'Y'}, true},
        {"lowerY", {'q', 'y'}, true},
        {"noRedraws", {'Q', 'n'}, false},
        {"escapeRedraws", {'Q', escapeWord}, false},
        {"functionKeyPassedOver", {'Q', f10Word, 'y'}, true},
        {"keysEnd", {'Q'}, false},
    };
    for (const QuitCase& c : cases) {
        SCOPED_TRACE(c.name);
        resetForMenuTest();
        for (uint16_t word : c.keys) pushKeyWord(word);
        runMainMenu();
        EXPECT_EQ(quitRequested(), c.quits);
        // a confirmed quit leaves the text screen up for shutdown; anything else hands back
        EXPECT_EQ(platformInGraphicsMode(), !c.quits);
    }
}

// The menu as it stands when Quit is confirmed: banner, commands and the question below them.
TEST(MainMenu, ScreenAtTheQuitQuestion) {
    resetForMenuTest();
    pushKeys("QY");
    runMainMenu();
    ASSERT_TRUE(quitRequested());
    EXPECT_EQ(consoleAttribute(), 0x07);
    EXPECT_EQ(consoleCell(0, 5) >> 8, 0x07);
    EXPECT_TRUE(consoleMatchesGolden("mainMenu"));
}

// Function and cursor keys, and letters that are no command, do nothing; ESC hands back a
// complete emulated screen at once, even though the Apple draws nothing new.
TEST(MainMenu, EscapeGivesBackTheWholeFrame) {
    resetForMenuTest();
    for (uint16_t x = 20; x < 300; x += 7) plotPixel(x, 100, 0x0F);
    presentFrame();
    ASSERT_FALSE(displayState().frameDirty);
    for (uint16_t word : {f10Word, downWord, pageDownWord, uint16_t('x'), uint16_t('7'), escapeWord})
        pushKeyWord(word);
    pushKeys("W5\r");   // never read: the menu left at ESC
    runMainMenu();
    EXPECT_FALSE(quitRequested());
    EXPECT_TRUE(platformInGraphicsMode());
    EXPECT_TRUE(displayState().frameDirty);
    EXPECT_EQ(cpuGetDelay(), 0);
    EXPECT_EQ(consoleCursorShape(), CursorShape::Hidden);
    presentFrame();
    EXPECT_EQ(std::memcmp(platformFrame(), displayState().frame, frameSize), 0);
}

// A palette chosen in the video menu reaches the screen's colour registers as the menu hands back.
TEST(MainMenu, LeavingLoadsThePaletteChosen) {
    resetForMenuTest();
    pushKeys("v4\x1b\x1b");
    runMainMenu();
    ASSERT_EQ(currentPalette(), 4);
    for (int index = 0; index < 256; ++index) {
        uint8_t r = 0, g = 0, b = 0, r6 = 0, g6 = 0, b6 = 0;
        paletteEntry(uint8_t(index), r, g, b);
        platformColorRegister(uint8_t(index), r6, g6, b6);
        EXPECT_EQ(r6, r >> 2) << index;
        EXPECT_EQ(g6, g >> 2) << index;
        EXPECT_EQ(b6, b >> 2) << index;
    }
}

// No key can ever come: the menu leaves as for ESC instead of waiting for ever.
TEST(MainMenu, NoKeysLeavesAsForEscape) {
    resetForMenuTest();
    runMainMenu();
    EXPECT_FALSE(quitRequested());
    EXPECT_TRUE(platformInGraphicsMode());
}

namespace {
struct RouteCase {
    const char* name;
    const char* keys;   // from the main menu; the option menu and the main menu end with the keys
    bool (*changed)();
};
const RouteCase routeCases[] = {
    {"biosLanguageCard", "bm", [] { return languageCardDisabled(); }},
    {"charsetFrance", "Cf", [] { return displayState().charset == 1; }},
    {"diskKind", "dc", [] { return driveImageKind(1) == ImageKind::Nibble; }},
    {"keyboardReverseCaps", "kC", [] { return keyboardOptions().reverseCapsLock == 0; }},
    {"soundType", "nq", [] { return speakerType() == 0; }},
    {"portJoystick", "Pj", [] { return !joystickEnabled(); }},
    {"videoGreen", "vg", [] { return colorMode() == 2; }},
    {"typedAhead", nullptr, [] { return speakerType() == 0; }},
};
}

// Each command letter, in either case, opens its menu, whose key then changes its setting.
TEST(MainMenu, CommandsOpenTheirMenus) {
    for (const RouteCase& c : routeCases) {
        SCOPED_TRACE(c.name);
        resetForMenuTest();
        setDriveImageKind(1, 0);
        ASSERT_FALSE(c.changed());
        if (c.keys != nullptr) pushKeys(c.keys);
        else ASSERT_TRUE(queueTypedText("NQ{ESC}{ESC}"));   // keys typed ahead reach menus too
        runMainMenu();
        EXPECT_TRUE(c.changed());
        EXPECT_TRUE(platformInGraphicsMode());
    }
}

// L, then ESC in the file selector: nothing is loaded and the menu takes keys again.
TEST(MainMenu, LoadCancelledInTheSelector) {
    MenuTestDir dir;
    ASSERT_TRUE(dir.ok());
    resetForMenuTest();
    pushKeys("L\x1bW5\r");
    runMainMenu();
    EXPECT_EQ(cpuGetDelay(), 5);
    EXPECT_TRUE(platformInGraphicsMode());
}

// S with a new name typed into the selector saves the machine under that name.
TEST(MainMenu, SaveThroughTheSelector) {
    MenuTestDir dir;
    ASSERT_TRUE(dir.ok());
    resetForMenuTest();
    const std::string path = dir.file("SNAP.PGX");
    pushKeys("S\r");   // Enter on "(New File)", the selector's first entry
    pushKeys((path + "\r").c_str());
    runMainMenu();
    EXPECT_TRUE(std::filesystem::exists(path));
    EXPECT_TRUE(platformInGraphicsMode());
}

// A state saved from the menu and loaded back through the selector (the only file in the
// folder is the last entry): the memory of the moment of saving returns.
TEST(MainMenu, LoadThroughTheSelector) {
    MenuTestDir dir;
    ASSERT_TRUE(dir.ok());
    resetForMenuTest();
    loadMainRam(0x0300, {0x11});
    pushKeys(("S\r" + dir.file("SNAP.PGX") + "\r").c_str());
    runMainMenu();
    ASSERT_TRUE(std::filesystem::exists(dir.file("SNAP.PGX")));
    loadMainRam(0x0300, {0x22});
    pushKeys("l");
    pushKeyWord(endWord);
    pushKeyWord(enterWord);
    runMainMenu();
    EXPECT_EQ(busRead(0x0300), 0x11);
    EXPECT_TRUE(platformInGraphicsMode());
}

// A program loaded and started from the import/export menu: the main menu leaves at once
// and hands the screen back, reading no more keys.
TEST(MainMenu, ProgramStartedFromImportExportLeaves) {
    MenuTestDir dir;
    ASSERT_TRUE(dir.ok());
    dir.write("PROG.PG2", {0x00, 0x03, 0x01, 0x00, 0x60});   // $0300, one byte: RTS
    resetForMenuTest();
    pushKeys("fR");
    pushKeyWord(endWord);
    pushKeyWord(enterWord);
    pushKeys("XW5\r");
    runMainMenu();
    EXPECT_EQ(busRead(0x0300), 0x60);
    EXPECT_EQ(cpuGetPC(), 0x0300);
    EXPECT_EQ(cpuGetDelay(), 0);
    EXPECT_TRUE(platformInGraphicsMode());
    EXPECT_TRUE(displayState().frameDirty);
}

// Save image and Load image never fail in silence: the failure, or what a load reattached,
// stays on the menu's bottom rows (the failure with the bell) and goes to the terminal.
TEST(MainMenu, SaveAndLoadImageSayWhatHappened) {
    MenuTestDir dir;
    ASSERT_TRUE(dir.ok());
    resetForMenuTest();
    const std::string locked = dir.write("LOCKED.PGX", 3, 0x42);
    ASSERT_EQ(chmod(locked.c_str(), 0444), 0);
    const std::string wrong = dir.write("WRONG.PGX", {'T', 'N', 'D', 'R', 0, 0, 0, 0});
    const std::string good = dir.file("GOOD.PGX");
    struct Step {
        const char* name;
        std::string keys;   // after the command letter: Enter on "(New File)" then a name, or a name typed
        std::vector<std::string> lines;
        bool rings;
    };
    const Step steps[] = {
        {"saveOntoAReadOnlyFile", "S\r" + locked + "\r", {locked + ": the file is read-only"}, true},
        {"save", "S\r" + good + "\r", {"Saved " + good + "."}, false},
        {"cancelledLoadSaysNothing", "L\x1b", {}, false},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.name);
        testing::internal::CaptureStderr();
        pushKeys(step.keys.c_str());
        const uint32_t bellsBefore = platformBellCount();
        runMainMenu();
        EXPECT_EQ(platformBellCount() - bellsBefore, step.rings ? 1u : 0u);
        const std::string terminal = testing::internal::GetCapturedStderr();
        for (size_t i = 0; i < step.lines.size(); ++i) {
            EXPECT_EQ(std::string(mainMenuNoticeLine(int(i))), step.lines[i]);
            EXPECT_NE(terminal.find(step.lines[i]), std::string::npos) << terminal;
        }
        EXPECT_EQ(std::string(mainMenuNoticeLine(int(step.lines.size()))), "");
    }
    EXPECT_EQ(readFile(locked), std::vector<uint8_t>(3, 0x42));
    EXPECT_TRUE(platformInGraphicsMode());

    // Loads through the selector, which lists "(Select Path)", ".", "..", then the files sorted:
    // GOOD.PGX, LOCKED.PGX, WRONG.PGX. End picks the last, two up from there GOOD.PGX.
    const auto chooseGoodToLoad = [] {
        pushKeys("L");
        pushKeyWord(endWord);
        pushKeyWord(upWord);
        pushKeyWord(upWord);
        pushKeyWord(enterWord);
    };
    pushKeys("L");
    pushKeyWord(endWord);
    pushKeyWord(enterWord);
    const uint32_t bellsBeforeLoad = platformBellCount();
    runMainMenu();
    EXPECT_EQ(std::string(mainMenuNoticeLine(0)), wrong + ": its length does not fit its model and the language-card setting");
    EXPECT_EQ(platformBellCount() - bellsBeforeLoad, 1u);
    chooseGoodToLoad();
    runMainMenu();
    EXPECT_EQ(std::string(mainMenuNoticeLine(0)), "Loaded " + good + ".");
    EXPECT_EQ(std::string(mainMenuNoticeLine(1)), "Drive 1: no image.");
    EXPECT_EQ(std::string(mainMenuNoticeLine(2)), "Drive 2: no image.");

    // A name the image holds may carry any byte: such a name is refused, and none reaches the
    // screen or the terminal as a control byte.
    dir.write("E\x1b[2J.DSK", 143360);
    ASSERT_TRUE(setDriveFileName(1, "E\x1b[2J.DSK"));
    ASSERT_EQ(openDrive(1), 0);
    ASSERT_EQ(saveStateImage(good.c_str()), stateImageOk);
    closeAllDrives();
    testing::internal::CaptureStderr();
    chooseGoodToLoad();
    runMainMenu();
    const std::string terminal = testing::internal::GetCapturedStderr();
    EXPECT_EQ(std::string(mainMenuNoticeLine(1)), "Drive 1: E?[2J.DSK not reattached: a name with control characters.");
    EXPECT_NE(terminal.find("Drive 1: E?[2J.DSK not reattached: a name with control characters."), std::string::npos) << terminal;
    EXPECT_EQ(terminal.find('\x1b'), std::string::npos);

    // The lines stay on the bottom rows while the menu is open; a question asked afterwards is
    // put below the commands, not after them.
    testing::internal::CaptureStderr();
    chooseGoodToLoad();
    pushKeys("QY");
    runMainMenu();
    testing::internal::GetCapturedStderr();
    const std::string screen = consoleText();
    ASSERT_EQ(consoleRows, 25);
    EXPECT_EQ(consoleRow(19).rfind("Quit Tandrel: Are you sure? (y/n)", 0), 0u) << screen;
    EXPECT_EQ(consoleRow(22).rfind("Loaded " + good + ".", 0), 0u) << screen;
    EXPECT_EQ(consoleRow(23).rfind("Drive 1: E?[2J.DSK not reattached: a name with control characters.", 0), 0u) << screen;
    EXPECT_EQ(consoleRow(24).rfind("Drive 2: no image.", 0), 0u) << screen;
}
