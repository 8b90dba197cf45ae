// ui/ui.h: the text-mode menus, the file selector and the debugger monitor. They run while the
// emulation is frozen and read their keys through shellWaitKey (shell/shell.h), so keys typed
// ahead with /keys reach them; when it answers false (no key can ever come) they act as for ESC.
#pragma once
#include <cstddef>
#include <cstdint>

// Returns when the user resumes the emulation or confirms Quit (the quit request tells which).
void runMainMenu();
// The lines the main menu shows on its bottom rows after Save or Load image (the failure, or
// what was loaded and what became of the disk images it names); "" past the last. They last
// until the next Save or Load or the next opening, so a session of typed keys can be checked.
const char* mainMenuNoticeLine(int index);
void runMonitor();
// Forgets a resume still under way (Esc or F10 stepping off the breakpoint), as at power-on.
void resetMonitor();
// One cell of the console as the monitor left it, just before it cleared the screen to hand
// back (character low, attribute high, as consoleCell gives it; 0 outside the screen), so a
// session driven by typed keys can be looked at afterwards.
uint16_t monitorLastScreenCell(int column, int row);
// An empty result means nothing was chosen.
void selectFile(const char* title, char result[128], const char* filter, bool allowNewFile);
// The same into `capacity` bytes, for a caller that keeps a path as long as Linux allows.
void selectPath(const char* title, char* result, size_t capacity, const char* filter, bool allowNewFile);
// One line of disassembly into `text` (at most 128 bytes) for the processor variant in use,
// read through busRead; returns the next address.
uint16_t disassembleOne(char* text, uint16_t address);
