// platform/keyWords.cpp: the BIOS key words of every PC key, one table row per key with its
// plain, Shift, Ctrl and Alt words. The window backend feeds it; the emulator never sees a
// host key code.
#include "platform/keyWords.h"

namespace {

// Turns a host key and its modifiers into the word a PC BIOS would hand a program, or into a
// command for the emulator itself. biosKeyWord finds the key's row in a constant table, picks one
// of its four words by the modifiers and reports failure when that word is `none`. hostHotKeyFor
// is separate and uses no table. Neither function keeps any state. The marker has to be a value no
// key produces, and 0 would not do, because Ctrl+Pause really gives 0x0000.
constexpr uint16_t none = 0xFFFF;   // the BIOS stores nothing for this combination

// The table rows are filled by position, so changing the order of these fields changes the meaning
// of each row without a compile error for the four words.
struct KeyRow {
    HostKey key;
    // The high byte is normally the scan code and the low byte the character: 0x0231 is scan code
    // 2 with '1'. Keys without a character, such as F1 with 0x3B00, have 0 in the low byte.
    uint16_t plain, shifted, ctrl, alt;
    // Set only for letters, so Caps Lock leaves a digit alone: Digit1 still gives 0x0231, not the
    // '!' of 0x0221.
    bool letter;    // Caps Lock swaps plain and shifted
    bool keypad;    // Num Lock swaps plain and shifted
};

// Letters: the character follows Caps Lock and Shift; Ctrl gives codes 1 to 26.
constexpr KeyRow letterRow(HostKey key, uint8_t scan, char lower) {
    // For Q, scan 0x10 and 'q' give plain 0x1071, shifted 0x1051 ('Q'), Ctrl 0x1011 (the 17th
    // letter) and Alt 0x1000. `lower` must be 'a' to 'z', as the arithmetic relies on the ASCII
    // layout.
    const uint16_t high = uint16_t(scan << 8);
    return {key, uint16_t(high | uint8_t(lower)), uint16_t(high | uint8_t(lower - 32)),
            uint16_t(high | uint8_t(lower - 'a' + 1)), high, true, false};
}

// Row order does not matter to the lookup, but a key should have one row only, since the first
// match wins. A key with no row gives no word at all.
constexpr KeyRow keyRows[] = {
    {HostKey::Escape,       0x011B, 0x011B, 0x011B, 0x0100, false, false},
    {HostKey::Digit1,       0x0231, 0x0221, none,   0x7800, false, false},
    {HostKey::Digit2,       0x0332, 0x0340, 0x0300, 0x7900, false, false},   // Ctrl+2 is NUL
    {HostKey::Digit3,       0x0433, 0x0423, none,   0x7A00, false, false},
    {HostKey::Digit4,       0x0534, 0x0524, none,   0x7B00, false, false},
    {HostKey::Digit5,       0x0635, 0x0625, none,   0x7C00, false, false},
    {HostKey::Digit6,       0x0736, 0x075E, 0x071E, 0x7D00, false, false},
    {HostKey::Digit7,       0x0837, 0x0826, none,   0x7E00, false, false},
    {HostKey::Digit8,       0x0938, 0x092A, none,   0x7F00, false, false},
    {HostKey::Digit9,       0x0A39, 0x0A28, none,   0x8000, false, false},
    {HostKey::Digit0,       0x0B30, 0x0B29, none,   0x8100, false, false},
    {HostKey::Minus,        0x0C2D, 0x0C5F, 0x0C1F, 0x8200, false, false},
    {HostKey::Equals,       0x0D3D, 0x0D2B, none,   0x8300, false, false},
    {HostKey::Backspace,    0x0E08, 0x0E08, 0x0E7F, 0x0E00, false, false},
    {HostKey::Tab,          0x0F09, 0x0F00, 0x9400, 0xA500, false, false},
    letterRow(HostKey::Q, 0x10, 'q'), letterRow(HostKey::W, 0x11, 'w'),
    letterRow(HostKey::E, 0x12, 'e'), letterRow(HostKey::R, 0x13, 'r'),
    letterRow(HostKey::T, 0x14, 't'), letterRow(HostKey::Y, 0x15, 'y'),
    letterRow(HostKey::U, 0x16, 'u'), letterRow(HostKey::I, 0x17, 'i'),
    letterRow(HostKey::O, 0x18, 'o'), letterRow(HostKey::P, 0x19, 'p'),
    {HostKey::LeftBracket,  0x1A5B, 0x1A7B, 0x1A1B, 0x1A00, false, false},
    {HostKey::RightBracket, 0x1B5D, 0x1B7D, 0x1B1D, 0x1B00, false, false},
    {HostKey::Enter,        0x1C0D, 0x1C0D, 0x1C0A, 0x1C00, false, false},
    letterRow(HostKey::A, 0x1E, 'a'), letterRow(HostKey::S, 0x1F, 's'),
    letterRow(HostKey::D, 0x20, 'd'), letterRow(HostKey::F, 0x21, 'f'),
    letterRow(HostKey::G, 0x22, 'g'), letterRow(HostKey::H, 0x23, 'h'),
    letterRow(HostKey::J, 0x24, 'j'), letterRow(HostKey::K, 0x25, 'k'),
    letterRow(HostKey::L, 0x26, 'l'),
    {HostKey::Semicolon,    0x273B, 0x273A, none,   0x2700, false, false},
    {HostKey::Apostrophe,   0x2827, 0x2822, none,   0x2800, false, false},
    {HostKey::Grave,        0x2960, 0x297E, none,   0x2900, false, false},
    {HostKey::Backslash,    0x2B5C, 0x2B7C, 0x2B1C, 0x2B00, false, false},
    letterRow(HostKey::Z, 0x2C, 'z'), letterRow(HostKey::X, 0x2D, 'x'),
    letterRow(HostKey::C, 0x2E, 'c'), letterRow(HostKey::V, 0x2F, 'v'),
    letterRow(HostKey::B, 0x30, 'b'), letterRow(HostKey::N, 0x31, 'n'),
    letterRow(HostKey::M, 0x32, 'm'),
    {HostKey::Comma,        0x332C, 0x333C, none,   0x3300, false, false},
    {HostKey::Period,       0x342E, 0x343E, none,   0x3400, false, false},
    {HostKey::Slash,        0x352F, 0x353F, none,   0x3500, false, false},
    {HostKey::Space,        0x3920, 0x3920, 0x3920, 0x3920, false, false},
    {HostKey::F1,           0x3B00, 0x5400, 0x5E00, 0x6800, false, false},
    {HostKey::F2,           0x3C00, 0x5500, 0x5F00, 0x6900, false, false},
    {HostKey::F3,           0x3D00, 0x5600, 0x6000, 0x6A00, false, false},
    {HostKey::F4,           0x3E00, 0x5700, 0x6100, 0x6B00, false, false},
    {HostKey::F5,           0x3F00, 0x5800, 0x6200, 0x6C00, false, false},
    {HostKey::F6,           0x4000, 0x5900, 0x6300, 0x6D00, false, false},
    {HostKey::F7,           0x4100, 0x5A00, 0x6400, 0x6E00, false, false},
    {HostKey::F8,           0x4200, 0x5B00, 0x6500, 0x6F00, false, false},
    {HostKey::F9,           0x4300, 0x5C00, 0x6600, 0x7000, false, false},
    {HostKey::F10,          0x4400, 0x5D00, 0x6700, 0x7100, false, false},
    {HostKey::F11,          0x8500, 0x8700, 0x8900, 0x8B00, false, false},
    {HostKey::F12,          0x8600, 0x8800, 0x8A00, 0x8C00, false, false},
    // Keypad: "plain" is the cursor-pad meaning (Num Lock off), "shifted" the digit. Alt with a
    // keypad digit composes a character code on the PC, which nothing here needs.
    {HostKey::Keypad7,      0x4700, 0x4737, 0x7700, none,   false, true},
    {HostKey::Keypad8,      0x4800, 0x4838, 0x8D00, none,   false, true},
    {HostKey::Keypad9,      0x4900, 0x4939, 0x8400, none,   false, true},
    {HostKey::Keypad4,      0x4B00, 0x4B34, 0x7300, none,   false, true},
    {HostKey::Keypad5,      0x4C00, 0x4C35, 0x8F00, none,   false, true},
    {HostKey::Keypad6,      0x4D00, 0x4D36, 0x7400, none,   false, true},
    {HostKey::Keypad1,      0x4F00, 0x4F31, 0x7500, none,   false, true},
    {HostKey::Keypad2,      0x5000, 0x5032, 0x9100, none,   false, true},
    {HostKey::Keypad3,      0x5100, 0x5133, 0x7600, none,   false, true},
    {HostKey::Keypad0,      0x5200, 0x5230, 0x9200, none,   false, true},
    {HostKey::KeypadPeriod, 0x5300, 0x532E, 0x9300, none,   false, true},
    {HostKey::KeypadMinus,  0x4A2D, 0x4A2D, 0x8E00, 0x4A00, false, false},
    {HostKey::KeypadPlus,   0x4E2B, 0x4E2B, 0x9000, 0x4E00, false, false},
    {HostKey::KeypadMultiply, 0x372A, 0x372A, 0x9600, 0x3700, false, false},
    {HostKey::KeypadDivide, 0xE02F, 0xE02F, 0x9500, 0xA400, false, false},
    {HostKey::KeypadEnter,  0xE00D, 0xE00D, 0xE00A, 0xA600, false, false},
    // Grey keys carry $E0 as their character, which tells them from the keypad.
    {HostKey::Insert,       0x52E0, 0x52E0, 0x92E0, 0xA200, false, false},
    {HostKey::Delete,       0x53E0, 0x53E0, 0x93E0, 0xA300, false, false},
    {HostKey::Home,         0x47E0, 0x47E0, 0x77E0, 0x9700, false, false},
    {HostKey::End,          0x4FE0, 0x4FE0, 0x75E0, 0x9F00, false, false},
    {HostKey::PageUp,       0x49E0, 0x49E0, 0x84E0, 0x9900, false, false},
    {HostKey::PageDown,     0x51E0, 0x51E0, 0x76E0, 0xA100, false, false},
    {HostKey::Up,           0x48E0, 0x48E0, 0x8DE0, 0x9800, false, false},
    {HostKey::Down,         0x50E0, 0x50E0, 0x91E0, 0xA000, false, false},
    {HostKey::Left,         0x4BE0, 0x4BE0, 0x73E0, 0x9B00, false, false},
    {HostKey::Right,        0x4DE0, 0x4DE0, 0x74E0, 0x9D00, false, false},
    // Pause alone halts a real PC until the next key; only Ctrl+Break gives a word.
    {HostKey::Pause,        none,   none,   0x0000, none,   false, false},
};

// A linear search is enough for a table this short that is consulted once per key. The pointer
// refers to static data and stays valid; nullptr means the key has no row.
const KeyRow* findRow(HostKey key) {
    for (const KeyRow& row : keyRows) {
        if (row.key == key) return &row;
    }
    return nullptr;
}

}  // namespace

// On false `word` is left untouched, so the caller must test the result and not the word: 0x0000
// is a valid one.
bool biosKeyWord(HostKey key, uint8_t modifiers, uint16_t& word) {
    const KeyRow* row = findRow(key);
    if (row == nullptr) return false;
    uint16_t chosen;
    // Alt wins over Ctrl, and Ctrl over Shift, so only one column is ever chosen. Ctrl+Alt+Q gives
    // the Alt word 0x1000, and Shift+Ctrl+Q the Ctrl word 0x1011.
    if (modifiers & hostAlt) {
        chosen = row->alt;
    } else if (modifiers & hostCtrl) {
        chosen = row->ctrl;
    } else {
        bool shifted = (modifiers & hostShift) != 0;
        // The lock inverts Shift instead of forcing it, so Caps Lock with Shift gives the small
        // letter again. The locks count only in this branch; the Alt and Ctrl words do not depend
        // on them.
        if (row->letter && (modifiers & hostCapsLock)) shifted = !shifted;
        // With Num Lock on, Keypad7 gives 0x4737, the digit; adding Shift turns it back to 0x4700,
        // the cursor meaning.
        if (row->keypad && (modifiers & hostNumLock)) shifted = !shifted;
        chosen = shifted ? row->shifted : row->plain;
    }
    // A row may exist and still have nothing for this combination, as with Ctrl+Digit1 or
    // Alt+Keypad7.
    if (chosen == none) return false;
    word = chosen;
    return true;
}

// Does not look at the BIOS words, and biosKeyWord does not look here: Shift+Insert is Paste and
// also has the word 0x52E0. A caller that wants the hot key alone must ask here first.
HostHotKey hostHotKeyFor(HostKey key, uint8_t modifiers) {
    // The lock bits are dropped so that Caps Lock or Num Lock being on does not spoil the exact
    // comparisons below.
    uint8_t held = modifiers & (hostShift | hostCtrl | hostAlt);
    // This test must come before Alt is cleared, or it could never match. Alt has to be the only
    // one held: Ctrl+Alt+Enter falls through to None.
    if ((key == HostKey::Enter || key == HostKey::KeypadEnter) && held == hostAlt) return HostHotKey::ToggleFullScreen;
    // The others ignore Alt: it is the Apple's Open or Solid Apple key, held or not.
    held &= uint8_t(~hostAlt);
    // Zero means neither Shift nor Ctrl, so Alt+F11 still toggles the speed while Shift+F11 does
    // not and remains an ordinary key.
    if (key == HostKey::F11 && held == 0) return HostHotKey::ToggleFullSpeed;
    if (key == HostKey::F12 && held == hostShift) return HostHotKey::SaveScreenshot;
    if (key == HostKey::Insert && held == hostShift) return HostHotKey::Paste;
    // Both must be down: Ctrl+V alone is no hot key, which leaves its control code 0x2F16 for the
    // running program.
    if (key == HostKey::V && held == (hostShift | hostCtrl)) return HostHotKey::Paste;
    return HostHotKey::None;
}
