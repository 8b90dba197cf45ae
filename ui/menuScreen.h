// ui/menuScreen.h: what every text screen shares: the 80 x 25 console in light grey on black,
// the banner, single-key commands read through shellWaitKey, a line typed with echo, the
// "press any key" message and the hand-back to the emulation. No menu's own text lives here.
#pragma once
#include <cstddef>
#include <cstdint>

constexpr const char* programVersion = "1.25";
constexpr uint8_t menuAttribute = 0x07;            // light grey on black: every menu
constexpr uint8_t menuHighlightAttribute = 0x70;   // black on light grey: the selector's bar
constexpr uint8_t menuEscapeKey = 0x1B;
constexpr uint8_t menuEnterKey = 0x0D;
constexpr size_t menuLineSize = 128;               // a typed line: 127 characters and the end

// The text screen, set anew (enterTextMode), cleared in attribute 7, cursor home and shown.
void menuBeginScreen();
// Clears the screen of an option menu without setting the mode again: attribute 7, cursor home.
void menuClearScreen();
// The three banner lines, from the cursor: the program name with its version, two credits.
void menuWriteBanner();
// "*" for the chosen entry of a list of exclusive choices, a blank for the others.
char menuMark(bool chosen);
// A function or cursor key: the console's zero (or grey-key $E0) character with a scan code.
bool menuIsExtendedKey(uint16_t word);
// The next key a menu acts on: its character, letters upper-cased. Function and cursor keys
// are skipped whole. When no key can ever come it answers ESC, so a menu never spins.
uint8_t menuReadKey();
// Any one key, extended keys included (after "Press any key"); false when none can come.
bool menuWaitAnyKey();
// A line typed with echo and the console's editing (Backspace rubs out, ESC starts the line
// again), ended by Enter. At most capacity - 1 characters; no line end is stored. An empty
// result is an empty line, and also what comes when no key ever can.
void menuReadLine(char* line, size_t capacity);
// The same, but ESC cancels the prompt: false, with an empty line, for ESC or when no key can
// come; true for a line ended by Enter.
bool menuReadLineOrCancel(char* line, size_t capacity);
// Takes back the character echoed last, also when the echo wrapped it to the end of the row
// above (the cursor then stays there, where the next character goes).
void menuRubOut();
// A name from outside (a file name, a path, a message that quotes one) as the console may show
// it: printable ASCII as it is, any other byte as '?', one '?' for a whole UTF-8 character, so
// that no control character moves the cursor or draws over another line. Cut to fit `out`;
// returns the length written.
int menuSafeText(const char* text, char* out, int capacity);
// The same for the terminal and the window title, which show UTF-8: only control characters
// (C0, DEL and C1, as nextNameCharacter tells them) become '?', so none moves the cursor about
// or starts an escape sequence. Cut to fit `capacity` bytes; `out` may be `text` itself.
void printableText(char* out, size_t capacity, const char* text);
// Lines a menu leaves on its bottom rows (what an operation came to), the last on the screen's
// last row, each shown safely and short of the row's last cell (which would scroll), then the
// bell when `ring`. The cursor stays where it was, so a prompt carries on there.
void menuShowBottomLines(const char* const lines[], int count, bool ring);
// The value of a hexadecimal digit typed in either case, or -1 for any other character.
int menuHexDigit(char c);
// Writes `question`, reads one key (extended keys ignored): true for Y or y.
bool menuConfirm(const char* question);
// Writes `message` (may be null) and "Press any key to continue... ", then waits for a key.
void menuPressAnyKey(const char* message);
// Hands the screen back to the emulation: cursor hidden, screen cleared, graphics mode with
// the current palette, and the whole frame marked for showing.
void menuLeave();
