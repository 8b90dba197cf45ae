// tests/platform/keyWordsTest.cpp: PC keys with modifiers against the words the BIOS would
// report, and the platform's own hot keys.
#include <gtest/gtest.h>

#include "platform/keyWords.h"

namespace {

// Checks how a key and its modifier bits become a BIOS key word, and which combinations the
// platform keeps as hot keys. Two tables of named rows are each walked by a loop that passes a
// row's key and modifiers to biosKeyWord or hostHotKeyFor and compares the answer. A third test
// works out the words for the 26 letters from their scan codes instead of listing them. Nothing is
// set up or reset first, since the tests share only constants.
struct KeyWordCase {
    const char* name;
    HostKey key;
    uint8_t modifiers;
    // Whether the key gives a word at all. This needs its own flag because zero can be a real
    // word: Ctrl with Pause produces 0x0000, while Pause alone produces nothing.
    bool produces;
    // Scan code in the high byte, character in the low one: 0x1E61 is scan code 0x1E with 'a'
    // (0x61). Rows that produce nothing put 0 here, and it is not compared.
    uint16_t word;
};

// Single modifier bits, joined with | in both tables. The joined value is an int, and the braces
// take it into a uint8_t field only because it is a constant that fits.
constexpr uint8_t shift = hostShift, ctrl = hostCtrl, alt = hostAlt, caps = hostCapsLock,
                  num = hostNumLock;

// Rows worth keeping in pairs: Shift undoes Caps Lock on a letter (0x1E41 back to 0x1E61) and Num
// Lock on the keypad (0x4838 would be the digit, 0x4800 is the arrow). A grey arrow differs from
// its keypad twin only in the low byte, 0x4BE0 against 0x4B00. With Alt and Ctrl both held, the
// Alt word is expected.
constexpr KeyWordCase keyWordCases[] = {
    {"plainLetter",              HostKey::A,        0,             true,  0x1E61},
    {"shiftedLetter",            HostKey::A,        shift,         true,  0x1E41},
    {"capsLockLetter",           HostKey::A,        caps,          true,  0x1E41},
    {"capsLockAndShiftLetter",   HostKey::A,        caps | shift,  true,  0x1E61},
    {"ctrlLetterIsControlCode",  HostKey::C,        ctrl,          true,  0x2E03},
    {"ctrlZ",                    HostKey::Z,        ctrl | shift,  true,  0x2C1A},
    {"altLetter",                HostKey::Q,        alt,           true,  0x1000},
    {"capsLockLeavesDigits",     HostKey::Digit1,   caps,          true,  0x0231},
    {"shiftedDigit",             HostKey::Digit2,   shift,         true,  0x0340},
    {"ctrl2IsNul",               HostKey::Digit2,   ctrl,          true,  0x0300},
    {"ctrl1GivesNothing",        HostKey::Digit1,   ctrl,          false, 0},
    {"ctrl6",                    HostKey::Digit6,   ctrl,          true,  0x071E},
    {"alt0",                     HostKey::Digit0,   alt,           true,  0x8100},
    {"altMinus",                 HostKey::Minus,    alt,           true,  0x8200},
    {"escape",                   HostKey::Escape,   0,             true,  0x011B},
    {"altEscape",                HostKey::Escape,   alt,           true,  0x0100},
    {"enter",                    HostKey::Enter,    0,             true,  0x1C0D},
    {"ctrlEnter",                HostKey::Enter,    ctrl,          true,  0x1C0A},
    {"backspace",                HostKey::Backspace, 0,            true,  0x0E08},
    {"ctrlBackspace",            HostKey::Backspace, ctrl,         true,  0x0E7F},
    {"shiftTab",                 HostKey::Tab,      shift,         true,  0x0F00},
    {"altTab",                   HostKey::Tab,      alt,           true,  0xA500},
    {"ctrlLeftBracket",          HostKey::LeftBracket, ctrl,       true,  0x1A1B},
    {"shiftedApostrophe",        HostKey::Apostrophe, shift,       true,  0x2822},
    {"backslash",                HostKey::Backslash, 0,            true,  0x2B5C},
    {"space",                    HostKey::Space,    0,             true,  0x3920},
    {"f1",                       HostKey::F1,       0,             true,  0x3B00},
    {"f4",                       HostKey::F4,       0,             true,  0x3E00},
    {"shiftF1",                  HostKey::F1,       shift,         true,  0x5400},
    {"ctrlF10",                  HostKey::F10,      ctrl,          true,  0x6700},
    {"altF4",                    HostKey::F4,       alt,           true,  0x6B00},
    {"f11",                      HostKey::F11,      0,             true,  0x8500},
    {"f12",                      HostKey::F12,      0,             true,  0x8600},
    {"ctrlF12",                  HostKey::F12,      ctrl,          true,  0x8A00},
    {"altF12",                   HostKey::F12,      alt,           true,  0x8C00},
    {"ctrlBreak",                HostKey::Pause,    ctrl,          true,  0x0000},
    {"pauseAloneGivesNothing",   HostKey::Pause,    0,             false, 0},
    {"greyLeft",                 HostKey::Left,     0,             true,  0x4BE0},
    {"greyRight",                HostKey::Right,    shift,         true,  0x4DE0},
    {"greyUp",                   HostKey::Up,       0,             true,  0x48E0},
    {"greyDown",                 HostKey::Down,     0,             true,  0x50E0},
    {"greyDelete",               HostKey::Delete,   0,             true,  0x53E0},
    {"greyHomeIgnoresNumLock",   HostKey::Home,     num,           true,  0x47E0},
    {"ctrlGreyLeft",             HostKey::Left,     ctrl,          true,  0x73E0},
    {"altGreyUp",                HostKey::Up,       alt,           true,  0x9800},
    {"keypadArrowNumLockOff",    HostKey::Keypad4,  0,             true,  0x4B00},
    {"keypadDigitNumLockOn",     HostKey::Keypad4,  num,           true,  0x4B34},
    {"keypadShiftUndoesNumLock", HostKey::Keypad8,  num | shift,   true,  0x4800},
    {"keypadCentre",             HostKey::Keypad5,  0,             true,  0x4C00},
    {"keypadPeriodNumLockOn",    HostKey::KeypadPeriod, num,       true,  0x532E},
    {"keypadEnter",              HostKey::KeypadEnter, 0,          true,  0xE00D},
    {"altKeypadEnter",           HostKey::KeypadEnter, alt,        true,  0xA600},
    {"keypadDivide",             HostKey::KeypadDivide, 0,         true,  0xE02F},
    {"altKeypadDivide",          HostKey::KeypadDivide, alt,       true,  0xA400},
    {"keypadMultiply",           HostKey::KeypadMultiply, 0,       true,  0x372A},
    {"altKeypadMinus",           HostKey::KeypadMinus, alt,        true,  0x4A00},
    {"altKeypadDigitComposes",   HostKey::Keypad1,  alt,           false, 0},
    {"altBeatsCtrl",             HostKey::F12,      alt | ctrl,    true,  0x8C00},
    {"noKey",                    HostKey::None,     0,             false, 0},
};

TEST(KeyWords, BiosWordsOfEveryKind) {
    for (const KeyWordCase& c : keyWordCases) {
        SCOPED_TRACE(c.name);
        // No row expects 0xBEEF, so a call that returns true without storing a word is caught.
        // Starting from 0 would hide that for Ctrl with Pause.
        uint16_t word = 0xBEEF;
        // An ASSERT ends the whole test at the first row that fails here, so later rows go
        // unchecked until it is mended.
        ASSERT_EQ(biosKeyWord(c.key, c.modifiers, word), c.produces);
        if (c.produces) {
            EXPECT_EQ(word, c.word);
        }
    }
}

TEST(KeyWords, EveryLetterFollowsItsScanCode) {
    // Scan codes of A to Z in alphabet order, as the Alt words of the keyboard poll list them.
    constexpr uint8_t scans[26] = {0x1E, 0x30, 0x2E, 0x20, 0x12, 0x21, 0x22, 0x23, 0x17,
                                   0x24, 0x25, 0x26, 0x32, 0x31, 0x18, 0x19, 0x10, 0x13,
                                   0x1F, 0x14, 0x16, 0x2F, 0x11, 0x2D, 0x15, 0x2C};
    // Must stay in step with scans: index i picks the key, its scan code and the character 'a' +
    // i. Spelling the keys out avoids relying on the order of the HostKey values.
    constexpr HostKey letters[26] = {
        HostKey::A, HostKey::B, HostKey::C, HostKey::D, HostKey::E, HostKey::F, HostKey::G,
        HostKey::H, HostKey::I, HostKey::J, HostKey::K, HostKey::L, HostKey::M, HostKey::N,
        HostKey::O, HostKey::P, HostKey::Q, HostKey::R, HostKey::S, HostKey::T, HostKey::U,
        HostKey::V, HostKey::W, HostKey::X, HostKey::Y, HostKey::Z};
    for (int i = 0; i < 26; i++) {
        // Without the cast the sum is an int, and a failure would be labelled 97 instead of a.
        SCOPED_TRACE(char('a' + i));
        uint16_t word = 0;
        ASSERT_TRUE(biosKeyWord(letters[i], 0, word));
        // The scan code widens to int before the shift, so its bits are kept, and << binds tighter
        // than |. For B this is 0x30 << 8 | 0x62, or 0x3062.
        EXPECT_EQ(word, scans[i] << 8 | ('a' + i));
        ASSERT_TRUE(biosKeyWord(letters[i], hostCtrl, word));
        // Control codes run from 1 for A to 26 for Z. Ctrl+H gives 0x2308, which shares its low
        // byte with Backspace (0x0E08), so only the scan code tells them apart.
        EXPECT_EQ(word, scans[i] << 8 | (i + 1));
        ASSERT_TRUE(biosKeyWord(letters[i], hostAlt, word));
        // Alt leaves the low byte zero, so the letter is known by its scan code alone: Q gives
        // 0x1000.
        EXPECT_EQ(word, scans[i] << 8);
    }
}

struct HotKeyCase {
    const char* name;
    HostKey key;
    uint8_t modifiers;
    HostHotKey expected;
};

// The locks never matter here, but other extra modifiers can: Ctrl added to Alt+Enter stops it
// being a hot key, while Alt added to F11 or Shift+F12 changes nothing.
constexpr HotKeyCase hotKeyCases[] = {
    {"f11TogglesFullSpeed",        HostKey::F11,    0,              HostHotKey::ToggleFullSpeed},
    {"f11IgnoresLocks",            HostKey::F11,    caps | num,     HostHotKey::ToggleFullSpeed},
    {"shiftF11GoesToTheEmulator",  HostKey::F11,    shift,          HostHotKey::None},
    {"shiftF12Screenshot",         HostKey::F12,    shift,          HostHotKey::SaveScreenshot},
    {"ctrlF12IsTheResetKey",       HostKey::F12,    ctrl,           HostHotKey::None},
    {"shiftInsertPastes",          HostKey::Insert, shift,          HostHotKey::Paste},
    {"insertAlone",                HostKey::Insert, 0,              HostHotKey::None},
    {"ctrlShiftVPastes",           HostKey::V,      ctrl | shift,   HostHotKey::Paste},
    {"ctrlVIsTheApplesCtrlV",      HostKey::V,      ctrl,           HostHotKey::None},
    {"altEnterFullScreen",         HostKey::Enter,  alt,            HostHotKey::ToggleFullScreen},
    {"altKeypadEnterFullScreen",   HostKey::KeypadEnter, alt | caps, HostHotKey::ToggleFullScreen},
    {"enterAlone",                 HostKey::Enter,  0,              HostHotKey::None},
    {"ctrlAltEnterGoesOn",         HostKey::Enter,  alt | ctrl,     HostHotKey::None},
    {"altF12IsTheResetKey",        HostKey::F12,    alt,            HostHotKey::None},
    {"altShiftF12StillScreenshot", HostKey::F12,    alt | shift,    HostHotKey::SaveScreenshot},
    {"altF11StillFullSpeed",       HostKey::F11,    alt,            HostHotKey::ToggleFullSpeed},
};

TEST(KeyWords, PlatformHotKeys) {
    for (const HotKeyCase& c : hotKeyCases) {
        SCOPED_TRACE(c.name);
        // An EXPECT lets the loop go on, so one run reports every row that differs.
        EXPECT_EQ(hostHotKeyFor(c.key, c.modifiers), c.expected);
    }
}

}  // namespace
