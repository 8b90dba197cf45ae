// tests/shell/keyboardTest.cpp: PC key words into the Apple's keyboard latch, the hot keys,
// and typing queued text only as fast as the Apple takes it.
#include <gtest/gtest.h>

#include <string>

#include "bus/bus.h"
#include "bus/devices.h"
#include "cpu/cpu.h"
#include "display/display.h"
#include "cards/printer.h"
#include "platform/platform.h"
#include "platform/platformInternal.h"   // hostSetAltHeld: the Alt keys held, as the window reports them
#include "shell/desktop.h"
#include "shell/shell.h"
#include "shell/shellTestDir.h"
#include "support/machineForTest.h"

namespace {

constexpr uint16_t untouched = 0x0042;   // what the latch holds when a key gives nothing

struct KeyCase {
    const char* name;
    uint16_t word;
    uint8_t reverseCaps, swapYZ;
    uint16_t backspaceIsDelete;
    MachineModel model;
    uint16_t latch;
};

constexpr MachineModel II = MachineModel::II;
constexpr MachineModel IIe = MachineModel::IIe;

constexpr KeyCase keyCases[] = {
    {"capsOnUnshiftedAReversedToLower", 0x1E41, 1, 0, 0, II, 0xE1},
    {"capsOffUnshiftedAReversedToUpper", 0x1E61, 1, 0, 0, II, 0xC1},
    {"noReverseKeepsCase", 0x1E61, 0, 0, 0, II, 0xE1},
    {"ctrlC", 0x2E03, 1, 0, 0, II, 0x83},
    {"esc", 0x011B, 1, 0, 0, II, 0x9B},
    {"enter", 0x1C0D, 1, 0, 0, II, 0x8D},
    {"keypadEnter", 0xE00D, 1, 0, 0, II, 0x8D},
    {"digitUntouchedByCaps", 0x0231, 1, 0, 0, II, 0xB1},
    {"backspace", 0x0E08, 1, 0, 0, II, 0x88},
    {"backspaceAsDeleteOnIIe", 0x0E08, 1, 0, 1, IIe, 0xFF},
    {"backspaceAsDeleteNotOnII", 0x0E08, 1, 0, 1, II, 0x88},
    {"greyLeft", 0x4BE0, 1, 0, 0, II, 0x88},
    {"greyRight", 0x4DE0, 1, 0, 0, II, 0x95},
    {"greyUp", 0x48E0, 1, 0, 0, II, 0x8B},
    {"greyDown", 0x50E0, 1, 0, 0, II, 0x8A},
    {"greyDelete", 0x53E0, 1, 0, 0, II, 0xFF},
    {"keypadLeftGivesNothing", 0x4B00, 1, 0, 0, II, untouched},
    {"keypadUpGivesNothing", 0x4800, 1, 0, 0, II, untouched},
    {"greyHomeGivesNothing", 0x47E0, 1, 0, 0, II, untouched},
    {"greyInsertGivesNothing", 0x52E0, 1, 0, 0, II, untouched},
    {"f1GivesNothing", 0x3B00, 1, 0, 0, II, untouched},
    {"f5GivesNothing", 0x3F00, 1, 0, 0, II, untouched},
    {"f11GivesNothing", 0x8500, 1, 0, 0, II, untouched},
    {"f12GivesNothing", 0x8600, 1, 0, 0, II, untouched},
    {"f8WithPrintScreenDisabledGivesNothing", 0x4200, 1, 0, 0, II, untouched},
    {"f4WithoutAltGivesNothing", 0x3E00, 1, 0, 0, II, untouched},
    {"f9GivesNoKeyAfterTheMonitor", 0x4300, 1, 0, 0, II, untouched},
    {"highCharacterGivesNothing", 0x00E9, 1, 0, 0, II, untouched},
    {"unshiftedYSwappedNoReverse", 0x1579, 0, 1, 0, II, 0xFA},
    {"shiftZSwappedNoReverse", 0x2C5A, 0, 1, 0, II, 0xD9},
    {"swapThenReverse", 0x1579, 1, 1, 0, II, 0xDA},
    {"ctrl2IsKeyCodeZero", 0x0300, 1, 0, 0, II, 0x80},
    {"altLetter", 0x1E00, 1, 0, 0, II, 0xC1},
    {"altZ", 0x2C00, 0, 0, 0, II, 0xFA},
    {"altDigitOne", 0x7800, 1, 0, 0, II, 0xB1},
    {"altDigitZero", 0x8100, 1, 0, 0, II, 0xB0},
    {"altMinus", 0x8200, 1, 0, 0, II, 0xAD},
    {"altEquals", 0x8300, 1, 0, 0, II, 0xBD},
    {"altBracket", 0x1A00, 1, 0, 0, II, 0xDB},
    {"altBackslash", 0x2B00, 1, 0, 0, II, 0xDC},
    {"altSemicolon", 0x2700, 1, 0, 0, II, 0xBB},
    {"altBackspaceAsDelete", 0x0E00, 1, 0, 1, IIe, 0xFF},
    {"altEsc", 0x0100, 1, 0, 0, II, 0x9B},
    {"altTab", 0xA500, 1, 0, 0, II, 0x89},
    {"altKeypadEnter", 0xA600, 1, 0, 0, II, 0x8D},
    {"altKeypadStar", 0x3700, 1, 0, 0, II, 0xAA},
    {"altKeypadMinus", 0x4A00, 1, 0, 0, II, 0xAD},
    {"altKeypadPlus", 0x4E00, 1, 0, 0, II, 0xAB},
    {"altKeypadSlash", 0xA400, 1, 0, 0, II, 0xAF},
    {"altSlash", 0x3500, 1, 0, 0, II, 0xAF},
    {"altGreyUp", 0x9800, 1, 0, 0, II, 0x8B},
    {"altGreyDown", 0xA000, 1, 0, 0, II, 0x8A},
    {"altGreyLeft", 0x9B00, 1, 0, 0, II, 0x88},
    {"altGreyRight", 0x9D00, 1, 0, 0, II, 0x95},
};

class Keyboard : public ::testing::Test {
protected:
    void SetUp() override {
        resetMachineForTest(MachineModel::II);
        platformReset();
        resetShell();
    }
    void TearDown() override {
        hostSetAltHeld(false, false);
        resetShell();
    }
};

TEST_F(Keyboard, KeyWordsIntoTheLatch) {
    for (const KeyCase& c : keyCases) {
        SCOPED_TRACE(c.name);
        setMachineModel(c.model);
        setKeyboardOptions(KeyboardOptions{c.reverseCaps, c.swapYZ, c.backspaceIsDelete, 1});
        setKeyboardLatch(untouched);
        platformPushKey(c.word);
        pollKeyboard();
        EXPECT_EQ(keyboardLatch(), c.latch);
        EXPECT_FALSE(quitRequested());
    }
}

TEST_F(Keyboard, DisplayHotKeys) {
    const uint8_t hires = hiresDisplay();
    platformPushKey(0x3C00);
    pollKeyboard();
    EXPECT_EQ(hiresDisplay(), hires == 0 ? 1 : 0);
    platformPushKey(0x3C00);
    pollKeyboard();
    EXPECT_EQ(hiresDisplay(), hires);
    setColorMode(0);
    for (const uint8_t next : {1, 2, 3, 0}) {
        platformPushKey(0x3D00);
        pollKeyboard();
        EXPECT_EQ(colorMode(), next);
    }
    EXPECT_EQ(keyboardLatch(), 0);
}

TEST_F(Keyboard, F8PrintsTheScreenOnlyWhenEnabled) {
    ShellTestDir dir;
    ASSERT_TRUE(dir.ok());
    const std::string printed = dir.file("printed.prn");
    ASSERT_TRUE(setPrinterFileName(printed.c_str()));
    platformPushKey(0x4200);   // disabled by default
    pollKeyboard();
    EXPECT_TRUE(dir.readText("printed.prn").empty());
    setKeyboardOptions(KeyboardOptions{1, 0, 0, 0});
    platformPushKey(0x4200);
    pollKeyboard();
    EXPECT_FALSE(dir.readText("printed.prn").empty());
    EXPECT_EQ(keyboardLatch(), 0);
    setPrinterFileName("PRN");
}

TEST_F(Keyboard, PollTakesAtMostOneKey) {
    platformPushKey(0x1E61);
    platformPushKey(0x3062);
    pollKeyboard();
    EXPECT_EQ(keyboardLatch(), 0xC1);
    pollKeyboard();
    EXPECT_EQ(keyboardLatch(), 0xC2);   // a key not yet read by the Apple is replaced
    pollKeyboard();
    EXPECT_EQ(keyboardLatch(), 0xC2);
}

TEST_F(Keyboard, AltF4QuitsWithTheQuitLatch) {
    for (const bool left : {true, false}) {
        SCOPED_TRACE(left ? "left Alt" : "right Alt");
        SetUp();
        hostSetAltHeld(left, !left);
        platformPushKey(0x3E00);
        pollKeyboard();
        EXPECT_EQ(keyboardLatch(), 0xFFFF);
        EXPECT_TRUE(quitRequested());
    }
}

// The reset keys as key words, and Alt+F12 as the window hands it in (Alt held with F12).
TEST_F(Keyboard, ResetKeysRestartTheAppleWithMemoryKept) {
    struct ResetCase {
        const char* name;
        uint16_t word;
        bool pressedInTheWindow;
    };
    for (const ResetCase& c : {ResetCase{"ctrlBreak", 0x0000, false}, ResetCase{"ctrlF12", 0x8A00, false},
                               ResetCase{"altF12", 0x8C00, false}, ResetCase{"altF12InTheWindow", 0, true}}) {
        SCOPED_TRACE(c.name);
        SetUp();
        // $0300: INC $0310; JMP $0300, started from the reset vector.
        loadProgram(0x0300, {0xEE, 0x10, 0x03, 0x4C, 0x00, 0x03});
        runFrames(1);
        ASSERT_NE(cpuGetPC(), testRomLoopAddress);
        setTestResetVector(testRomLoopAddress);
        const uint8_t counted = memoryImage().mainRam[0x0310];
        busWrite(0xC055, 0);   // PAGE2 on, which a reset turns off
        setKeyboardLatch(0x00C1);
        if (c.pressedInTheWindow) {
            hostSetAltHeld(true, false);
            hostKeyPressed(HostKey::F12, hostAlt | hostCapsLock | hostNumLock);
        } else {
            platformPushKey(c.word);
        }
        pollKeyboard();
        EXPECT_EQ(keyboardLatch(), 0);
        EXPECT_EQ(softSwitches().videoFlags & videoPage2, 0);
        runFrames(1);
        EXPECT_EQ(cpuGetPC(), testRomLoopAddress);   // restarted through the reset vector
        EXPECT_EQ(memoryImage().mainRam[0x0310], counted);
        EXPECT_FALSE(quitRequested());
    }
}

TEST_F(Keyboard, TypedTextWaitsForTheAppleToClearTheStrobe) {
    ASSERT_TRUE(queueTypedText("Ab\n{ESC}"));
    pollKeyboard();
    EXPECT_EQ(keyboardLatch(), 0xC1);   // typed as written, whatever the Caps Lock options say
    pollKeyboard();
    pollKeyboard();
    EXPECT_EQ(keyboardLatch(), 0xC1);   // not read yet: nothing is overwritten or dropped
    clearKeyStrobe();
    pollKeyboard();
    EXPECT_EQ(keyboardLatch(), 0xE2);
    clearKeyStrobe();
    pollKeyboard();
    EXPECT_EQ(keyboardLatch(), 0x8D);   // a line end is Return
    clearKeyStrobe();
    pollKeyboard();
    EXPECT_EQ(keyboardLatch(), 0x9B);
    EXPECT_EQ(typedKeysPending(), 0u);
}

struct TypedCase {
    const char* name;
    const char* text;
    std::vector<uint16_t> latches;   // one per key, the strobe cleared between them
};

const TypedCase typedCases[] = {
    {"crLfIsOneReturn", "A\r\nB\rC", {0xC1, 0x8D, 0xC2, 0x8D, 0xC3}},
    {"namedKeysAnyCase", "{return}{Esc}{TAB}{DELETE}{backspace}", {0x8D, 0x9B, 0x89, 0xFF, 0x88}},
    {"arrows", "{LEFT}{RIGHT}{UP}{DOWN}", {0x88, 0x95, 0x8B, 0x8A}},
    {"controlKeys", "{CTRL-C}{ctrl-@}{CTRL-[}", {0x83, 0x80, 0x9B}},
    {"doubledBraceIsABrace", "{{}", {0xFB, 0xFD}},
    {"nonAsciiSkipped", "A\xC3\xA9" "B", {0xC1, 0xC2}},
};

TEST_F(Keyboard, TypedTextSyntax) {
    for (const TypedCase& c : typedCases) {
        SCOPED_TRACE(c.name);
        SetUp();
        ASSERT_TRUE(queueTypedText(c.text));
        for (const uint16_t expected : c.latches) {
            pollKeyboard();
            EXPECT_EQ(keyboardLatch(), expected);
            clearKeyStrobe();
        }
        EXPECT_EQ(typedKeysPending(), 0u);
    }
}

TEST_F(Keyboard, TypedTextThatDoesNotParseQueuesNothing) {
    for (const char* text : {"AB{NOPE}", "A{RETURN", "{}", "{WAIT}", "{WAIT x}", "{CTRL-AB}", "{F13}", "{ALT-F13}",
                             "{SHIFT-RESET}", "{SHIFT-INSERT}", "{ALT-ENTER}", "{META-F1}", "{AWAIT }", "{SNAP}"}) {
        SCOPED_TRACE(text);
        EXPECT_FALSE(queueTypedText(text));
        EXPECT_EQ(typedKeysPending(), 0u);
    }
}

TEST_F(Keyboard, WaitPausesTypingForEmulatedFrames) {
    ASSERT_TRUE(queueTypedText("{WAIT 3}A"));
    pollKeyboard();   // takes the pause
    for (int frame = 0; frame < 2; ++frame) {
        runFrames(1);
        pollKeyboard();
        EXPECT_EQ(keyboardLatch(), 0) << "frame " << frame;
    }
    // However many polls come in the same emulated moment, the pause holds.
    for (int poll = 0; poll < 10; ++poll) pollKeyboard();
    EXPECT_EQ(keyboardLatch(), 0);
    runFrames(1);
    pollKeyboard();
    EXPECT_EQ(keyboardLatch(), 0xC1);
}

// A pause is whole frames of the timing in use: 17,030 cycles each in exact, 17,355 in classic.
TEST_F(Keyboard, WaitCountsFramesOfTheTimingInUse) {
    for (const CpuTiming timing : {CpuTiming::exact, CpuTiming::classic}) {
        SCOPED_TRACE(timing == CpuTiming::exact ? "exact" : "classic");
        SetUp();
        setMachineTiming(timing);
        ASSERT_TRUE(queueTypedText("{WAIT 1}A"));
        placeClock(0, 0);
        pollKeyboard();   // takes the pause
        placeClock(0, cpuExactCyclesPerFrame);
        pollKeyboard();
        EXPECT_EQ(keyboardLatch(), timing == CpuTiming::exact ? 0xC1 : 0);
        placeClock(0, cpuCyclesPerFrame);
        pollKeyboard();
        EXPECT_EQ(keyboardLatch(), 0xC1);
    }
}

// A typed key is held down until the Apple has taken it, so the //e's $C010 sees a key down
// while it reads it, and none once it is gone.
TEST_F(Keyboard, TypedKeyIsHeldUntilTheAppleTakesIt) {
    resetMachineForTest(MachineModel::IIe);
    setMachineTiming(CpuTiming::exact);
    ASSERT_TRUE(queueTypedText("A"));
    EXPECT_FALSE(platformAnyKeyHeld());
    pollKeyboard();
    EXPECT_TRUE(platformAnyKeyHeld());
    EXPECT_EQ(busRead(0xC010), 0xC1);   // taken: the strobe cleared, the key still down
    EXPECT_TRUE(platformAnyKeyHeld());
    pollKeyboard();
    EXPECT_FALSE(platformAnyKeyHeld());
    EXPECT_EQ(busRead(0xC010), 0x41);
}

TEST_F(Keyboard, TypedFunctionKeyActsWithoutWaitingForTheStrobe) {
    setKeyboardLatch(0xC1);   // the Apple has not read this one
    ASSERT_TRUE(queueTypedText("{RESET}"));
    pollKeyboard();
    EXPECT_EQ(keyboardLatch(), 0);
}

TEST_F(Keyboard, PastedTextIsTypedLikeKeys) {
    platformPasteText("10 PRINT\n");
    const uint16_t expected[] = {0xB1, 0xB0, 0xA0, 0xD0, 0xD2, 0xC9, 0xCE, 0xD4, 0x8D};
    for (const uint16_t latch : expected) {
        pollKeyboard();
        EXPECT_EQ(keyboardLatch(), latch);
        clearKeyStrobe();
    }
    pollKeyboard();
    EXPECT_EQ(keyboardLatch(), 0x0D);   // nothing more came: the strobe stays clear
}

struct MenuWordsCase {
    const char* name;
    const char* text;
    std::vector<uint16_t> words;   // what a menu reads, one key word each
};

const MenuWordsCase menuWordsCases[] = {
    {"greyKeys", "{HOME}{END}{PGUP}{PGDN}{INSERT}", {0x47E0, 0x4FE0, 0x49E0, 0x51E0, 0x52E0}},
    {"modifiedFunctionKeys", "{CTRL-F12}{ALT-F12}{shift-f1}{Alt-F10}", {0x8A00, 0x8C00, 0x5400, 0x7100}},
    {"modifiedOtherKeys", "{SHIFT-TAB}{CTRL-HOME}{ALT-LEFT}{CTRL-RETURN}", {0x0F00, 0x77E0, 0x9B00, 0x1C0A}},
    {"altF4IsF4WithAltHeld", "{ALT-F4}", {0x3E00}},
    {"hostKeysAndFilesAreNotKeys", "{F11}{F11}A", {0x0041}},
};

TEST_F(Keyboard, NamedKeysAndModifiersReachTheMenus) {
    for (const MenuWordsCase& c : menuWordsCases) {
        SCOPED_TRACE(c.name);
        SetUp();
        ASSERT_TRUE(queueTypedText(c.text));
        for (const uint16_t word : c.words) {
            uint16_t got = 0;
            ASSERT_TRUE(shellWaitKey(got));
            EXPECT_EQ(got, word);
        }
        EXPECT_EQ(typedKeysPending(), 0u);
        EXPECT_FALSE(platformFullSpeed());   // {F11} twice: on, then off again
    }
}

TEST_F(Keyboard, ModifiedHotKeysAct) {
    ShellTestDir dir;   // the screenshot goes into the current folder
    ASSERT_TRUE(dir.ok());
    ASSERT_TRUE(queueTypedText("{SHIFT-F12}{F11}{ALT-F12}"));
    setKeyboardLatch(0xC1);
    for (int poll = 0; poll < 3; ++poll) pollKeyboard();
    EXPECT_TRUE(dir.exists("tandrel-0001.png"));
    EXPECT_STREQ(statusMessage(), "Screenshot saved: tandrel-0001.png");
    EXPECT_TRUE(platformFullSpeed());
    EXPECT_EQ(keyboardLatch(), 0);   // reset
    EXPECT_FALSE(platformLeftAltHeld());   // held for the one key only
    ASSERT_TRUE(queueTypedText("{ALT-F4}"));
    pollKeyboard();
    EXPECT_TRUE(quitRequested());
    EXPECT_EQ(keyboardLatch(), 0xFFFF);
}

TEST_F(Keyboard, AwaitHoldsTypingUntilTheScreenShowsTheText) {
    platformEnterGraphicsMode();   // the Apple's screen is the one shown
    ASSERT_TRUE(queueTypedText("{AWAIT OK}X"));
    for (int poll = 0; poll < 5; ++poll) pollKeyboard();
    EXPECT_EQ(keyboardLatch(), 0);
    EXPECT_EQ(typedKeysPending(), 2u);
    loadMainRam(0x0400 + 128 * 1 + 40 * 1 + 3, {0xCF, 0xCB});   // "OK" on row 9
    pollKeyboard();   // the text is there: the wait ends
    pollKeyboard();
    EXPECT_EQ(keyboardLatch(), 0xD8);
}

// A menu's screen waits for a key: the user's own keys (in the window) go to the menu while the
// script waits behind its {AWAIT}, and the script types on once they have brought the text up.
TEST_F(Keyboard, AwaitInAMenuLetsTheUsersKeysThrough) {
    consoleClear();
    ASSERT_TRUE(queueTypedText("{AWAIT Disk select}X"));
    uint16_t word = 0;
    EXPECT_FALSE(shellWaitKey(word));   // nobody pressed anything: nothing for the menu
    platformPushKey(0x2064);            // the user's D
    ASSERT_TRUE(shellWaitKey(word));
    EXPECT_EQ(word, 0x2064);
    EXPECT_EQ(typedKeysPending(), 2u);
    consolePrint("[D] - Disk select");   // what that key brought up
    ASSERT_TRUE(shellWaitKey(word));
    EXPECT_EQ(word, 0x0058);
    EXPECT_EQ(typedKeysPending(), 0u);
}

// A file a script asked for and did not get is said on the status row and in the exit status.
TEST_F(Keyboard, TypedFileThatCannotBeWrittenIsSaid) {
    resetDesktop();
    platformEnterGraphicsMode();
    ASSERT_TRUE(queueTypedText("{TEXT /nonexistent-folder/a.txt}{SNAP /nonexistent-folder/a.png}A"));
    testing::internal::CaptureStderr();
    pollKeyboard();
    EXPECT_STREQ(statusMessage(), "Text screen not written");
    pollKeyboard();
    pollKeyboard();
    const std::string said = testing::internal::GetCapturedStderr();
    EXPECT_STREQ(statusMessage(), "Picture not written");
    EXPECT_EQ(said, "Cannot write the text screen to /nonexistent-folder/a.txt\n"
                    "Cannot write the picture to /nonexistent-folder/a.png\n");
    EXPECT_EQ(keyboardLatch(), 0xC1);   // the keys after them are typed on
    EXPECT_EQ(exitStatus(), exitOutputNotWritten);
    resetDesktop();
}

TEST_F(Keyboard, MenusReadTypedKeysFirstAndThenGiveUp) {
    ASSERT_TRUE(queueTypedText("q{WAIT 5}{RETURN}{F10}{UP}"));
    platformPushKey(0x1E61);
    const uint16_t expected[] = {0x0071, 0x1C0D, 0x4400, 0x48E0, 0x1E61};
    for (const uint16_t word : expected) {
        uint16_t got = 0;
        ASSERT_TRUE(shellWaitKey(got));
        EXPECT_EQ(got, word);
    }
    uint16_t none = 0;
    EXPECT_FALSE(shellWaitKey(none));   // headless, nothing left: the menu acts as for ESC
}

// Start-up turns the Apple's Caps Lock on; the menus, the file selector and the monitor still
// take a typed path as typed, while the Apple's keyboard follows its own Caps Lock rules.
TEST_F(Keyboard, TheConsoleTakesLettersAsTypedWhateverTheApplesCapsLock) {
    // "Disks/game" typed with the emulator's Caps Lock on and the host's off.
    struct Typed {
        HostKey key;
        uint8_t shift;
        char character;
    };
    const Typed typed[] = {{HostKey::D, hostShift, 'D'}, {HostKey::I, 0, 'i'}, {HostKey::S, 0, 's'},
                           {HostKey::K, 0, 'k'},         {HostKey::S, 0, 's'}, {HostKey::Slash, 0, '/'},
                           {HostKey::G, 0, 'g'},         {HostKey::A, 0, 'a'}, {HostKey::M, 0, 'm'},
                           {HostKey::E, 0, 'e'}};
    for (const Typed& t : typed) hostKeyPressed(t.key, t.shift | hostCapsLock);
    std::string console;
    uint16_t word = 0;
    while (shellWaitKey(word)) console += char(word & 0xFF);
    EXPECT_EQ(console, "Disks/game");
    // The Apple gets the same keys by its Caps Lock (on) and reverse Caps Lock (on by default):
    // the unshifted letters come out in lower case, the shifted one in capitals.
    std::string apple;
    for (const Typed& t : typed) {
        hostKeyPressed(t.key, t.shift | hostCapsLock);
        setKeyboardLatch(0);
        pollKeyboard();
        apple += char(keyboardLatch() & 0x7F);
    }
    EXPECT_EQ(apple, "Disks/game");
}

}  // namespace
