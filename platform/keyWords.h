// platform/keyWords.h: a PC key with its modifiers, turned into the word the BIOS keyboard
// service would report (scan code high byte, character low byte). Pure tables, no host
// library, so the translation is tested without a window.
#pragma once
#include <cstdint>

// Keys by their place on a PC keyboard (US layout). The window backend maps its host's key
// codes onto these.
enum class HostKey : uint8_t {
    None,
    Escape, Digit1, Digit2, Digit3, Digit4, Digit5, Digit6, Digit7, Digit8, Digit9, Digit0,
    Minus, Equals, Backspace, Tab,
    Q, W, E, R, T, Y, U, I, O, P, LeftBracket, RightBracket, Enter,
    A, S, D, F, G, H, J, K, L, Semicolon, Apostrophe, Grave,
    Backslash, Z, X, C, V, B, N, M, Comma, Period, Slash,
    Space,
    F1, F2, F3, F4, F5, F6, F7, F8, F9, F10, F11, F12,
    // The numeric keypad.
    Keypad0, Keypad1, Keypad2, Keypad3, Keypad4, Keypad5, Keypad6, Keypad7, Keypad8, Keypad9,
    KeypadPeriod, KeypadPlus, KeypadMinus, KeypadMultiply, KeypadDivide, KeypadEnter,
    // The grey keys between the main block and the keypad.
    Insert, Delete, Home, End, PageUp, PageDown, Up, Down, Left, Right,
    Pause,   // with Ctrl it is Ctrl+Break
};

// Modifier bits, as held at the moment of the key press.
constexpr uint8_t hostShift = 0x01;
constexpr uint8_t hostCtrl = 0x02;
constexpr uint8_t hostAlt = 0x04;
constexpr uint8_t hostCapsLock = 0x08;
constexpr uint8_t hostNumLock = 0x10;
// The host keyboard's own Caps Lock, where it differs from the one the emulator set for the
// Apple (hostCapsLock): the console's menus take letters as the user typed them.
constexpr uint8_t hostTypedCapsLock = 0x20;

// The BIOS key word for a key pressed with these modifiers; false when the BIOS would put
// nothing in its buffer (Ctrl+1, Pause alone, ...). Alt beats Ctrl, Ctrl beats Shift.
bool biosKeyWord(HostKey key, uint8_t modifiers, uint16_t& word);

// The platform's own keys, taken before the emulator sees them.
enum class HostHotKey : uint8_t { None, ToggleFullSpeed, SaveScreenshot, Paste, ToggleFullScreen };
HostHotKey hostHotKeyFor(HostKey key, uint8_t modifiers);
