// platform/platform.h: what the emulator asks of its host PC. Nothing here knows the Apple.
// Two backends: a window (SDL2) and headless (tests, automation). Only plain data crosses:
// palette indices, 6-bit colour components, key words, cycle stamps, byte buffers.
#pragma once
#include <cstdint>
#include <cstddef>

enum class Backend : uint8_t { Headless, Window };

// Start-up picks the backend: the window when asked for and it opens, else headless.
// Returns the backend in use.
Backend platformInit(bool wantWindow);
void platformShutdown();
Backend platformBackend();

// --- Display: one screen that shows either the 80 x 25 text console or the 320 x 200 picture.
void platformEnterGraphicsMode();
void platformEnterTextMode();
bool platformInGraphicsMode();
// One colour register: components 0 to 63.
void platformSetColorRegister(uint8_t index, uint8_t r6, uint8_t g6, uint8_t b6);
// Copies 64,000 palette indices (320 x 200, row-major) to the screen. The window backend
// waits here until the frame is due at the Apple's real speed (unless full speed is on).
void platformShowFrame(const uint8_t* indices);
// The last frame shown and the colour registers, for screenshots and tests.
const uint8_t* platformFrame();
void platformColorRegister(uint8_t index, uint8_t& r6, uint8_t& g6, uint8_t& b6);
// The font the text console draws with: 256 glyphs of 8 rows, bit 7 leftmost.
void platformSetFont(const uint8_t glyphs[256][8]);
// Writes the current picture (frame through the colour registers) as a PNG. false on failure.
bool platformWriteFramePng(const char* path);

// --- Text console, 80 x 25, like a PC's colour text screen. Rows and columns count from 0.
constexpr int consoleColumns = 80;
constexpr int consoleRows = 25;
void consoleClear();                       // whole screen in the current attribute, cursor home
void consoleGotoXY(int column, int row);
void consoleClearToEndOfLine();
void consoleSetAttribute(uint8_t attribute);   // low nibble foreground, high nibble background
void consolePutChar(uint8_t c);            // code page 437; \r, \n and \b move the cursor
void consolePrint(const char* text);
void consolePrintf(const char* format, ...) __attribute__((format(printf, 1, 2)));
enum class CursorShape : uint8_t { Hidden, Normal };
void consoleSetCursor(CursorShape shape);
int consoleCursorColumn();
int consoleCursorRow();
// One cell as it stands: character in the low byte, attribute in the high byte.
uint16_t consoleCell(int column, int row);

// --- Keyboard, as the PC BIOS reports it: scan code in the high byte, character low.
bool platformKeyWaiting();
// Takes one key word without waiting; false when none is waiting.
bool platformPollKey(uint16_t& word);
// Waits for a key word. Returns false when no key can ever come (end of a key script,
// no console): the menus then act as if ESC was pressed.
bool platformWaitKey(uint16_t& word);
// The keyboard status byte: bit 6 Caps Lock, bit 5 Num Lock, bits 0-3 shifts, Ctrl, Alt.
uint8_t platformKeyboardStatus();
void platformSetKeyboardStatus(uint8_t status);
// The two Alt keys, held or not (the //e's Open Apple and Solid Apple keys).
bool platformLeftAltHeld();
bool platformRightAltHeld();
// Queues a key word as if typed (headless scripts and tests).
void platformPushKey(uint16_t word);
// Text the user pasted (window) since the last call; empty when none. The emulator types
// it into the Apple itself, at the pace the Apple takes keys.
size_t platformTakePastedText(char* buffer, size_t capacity);

// --- Speaker.
// A click at emulated time `cycle`: the window backend's audio follows these edges.
void platformSpeakerToggle(uint32_t cycle);
// The PC speaker as a tone generator (the two pulse-click speaker types).
void platformSpeakerTone(bool on, uint16_t hertz);
void platformWaitMilliseconds(uint16_t ms);

// --- Joystick, as the PC BIOS joystick service reports it. false when none is attached.
bool platformJoystickButtons(uint8_t& pressedMask);          // bit 0 button 1, bit 1 button 2
bool platformJoystickPosition(uint16_t& x, uint16_t& y);

// --- Pacing and the host's own hot keys.
// Called by the run loop after every slice with the processor's cycle count: the window
// backend waits until that much emulated time (at 1,020,484 cycles a second) has passed on the
// wall clock since pacing began, unless full speed is on, and handles the window's events.
// Headless runs are unpaced.
void platformPace(uint32_t cycles);
bool platformFullSpeed();
void platformSetFullSpeed(bool on);
// Wall-clock milliseconds since start, for the closing speed report only.
uint64_t platformWallMilliseconds();
// True once the user closed the window or the process got SIGTERM, SIGHUP or SIGINT.
bool platformQuitRequested();
