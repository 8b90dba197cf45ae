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

// --- Display: one screen that shows either the 80 x 25 text console or the picture. The
// picture comes in two sizes drawn together: the 320 x 200 frame and the 640 x 200 full
// picture, whose every column is half a frame pixel and which is shown with each row twice.
constexpr int fullPictureColumns = 640;
constexpr int fullPictureRows = 200;
void platformEnterGraphicsMode();
// Like the BIOS mode set: every cell becomes a blank in attribute 7 and the cursor goes home;
// the attribute that consolePutChar writes with is kept.
void platformEnterTextMode();
bool platformInGraphicsMode();
// One colour register: components 0 to 63.
void platformSetColorRegister(uint8_t index, uint8_t r6, uint8_t g6, uint8_t b6);
// Copies 64,000 palette indices (320 x 200, row-major) to the screen. Pacing is not done
// here but in platformPace, so a frame shown from a menu never waits. The full picture
// becomes the frame with each pixel doubled.
void platformShowFrame(const uint8_t* indices);
// Copies the frame and the full picture of the same moment (640 x 200 indices, row-major).
void platformShowPictures(const uint8_t* frame, const uint8_t* fullPicture);
// The last frame and full picture shown and the colour registers, for screenshots and tests.
const uint8_t* platformFrame();
const uint8_t* platformFullPicture();
void platformColorRegister(uint8_t index, uint8_t& r6, uint8_t& g6, uint8_t& b6);
// The font the text console draws with: 256 glyphs of 8 rows, bit 7 leftmost.
void platformSetFont(const uint8_t glyphs[256][8]);
// Writes the current picture (frame through the colour registers, 6-bit components scaled
// to 8 bits) as a 320 x 200 PNG. false on failure, and then no partial file is left.
bool platformWriteFramePng(const char* path);
// The screenshot: the full picture through the colour registers as a 640 x 400 PNG, each row
// twice, as the window shows it. false on failure, and then no partial file is left.
bool platformWriteScreenshot(const char* path);
// Which picture the window shows in graphics mode; the full picture unless told otherwise.
// Headless keeps both whichever is chosen.
enum class WindowPicture : uint8_t { Full, Classic };
void platformSetWindowPicture(WindowPicture picture);
WindowPicture platformWindowPicture();
// Writes the text console as a 640 x 200 PNG (8 x 8 cells drawn with the font in the 16 text
// colours) or as plain text (80 characters and a newline a line, trailing blanks kept; a
// character outside printable ASCII is written as '.'). false on failure.
bool platformWriteConsolePng(const char* path);
bool platformWriteConsoleText(const char* path);
// The console as that text, zero-terminated, into a buffer of consoleTextSize bytes.
void platformConsoleText(char* out);
// What Shift+F12 does: the picture as the next free tandrel-NNNN.png in the current folder,
// its name left in `name` and said on the terminal. false, said on the terminal, when it
// cannot be written.
constexpr size_t platformScreenshotNameSize = 32;
bool platformSaveNumberedScreenshot(char (&name)[platformScreenshotNameSize]);

// --- Text console, 80 x 25, like a PC's colour text screen. Rows and columns count from 0.
constexpr int consoleColumns = 80;
constexpr int consoleRows = 25;
constexpr int consoleTextSize = consoleRows * (consoleColumns + 1) + 1;
void consoleClear();                       // whole screen in the current attribute, cursor home
void consoleGotoXY(int column, int row);
void consoleClearToEndOfLine();
void consoleSetAttribute(uint8_t attribute);   // low nibble foreground, high nibble background
// Code page 437. As on the PC console: \r goes back to column 0, \n goes down one row in the
// same column, \b steps left (not past column 0), \a is silent; any other byte is drawn.
// Writing past column 79 wraps, and past row 24 the screen scrolls up one row.
void consolePutChar(uint8_t c);
void consolePrint(const char* text);
void consolePrintf(const char* format, ...) __attribute__((format(printf, 1, 2)));
enum class CursorShape : uint8_t { Hidden, Normal };
void consoleSetCursor(CursorShape shape);
int consoleCursorColumn();
int consoleCursorRow();
// One cell as it stands: character in the low byte, attribute in the high byte.
// A cell outside the screen reads as 0.
uint16_t consoleCell(int column, int row);
uint8_t consoleAttribute();
CursorShape consoleCursorShape();

// --- Keyboard, as the PC BIOS reports it: scan code in the high byte, character low.
bool platformKeyWaiting();
// Takes one key word without waiting; false when none is waiting. This is the Apple's
// keyboard: letters follow the Caps Lock the emulator set.
bool platformPollKey(uint16_t& word);
// Waits for a key word, for the console (menus, file selector, monitor): letters come as the
// user typed them, by the host keyboard's own Caps Lock, whatever the emulator set for the
// Apple. Returns false when no key can ever come (end of a key script, no console): the menus
// then act as if ESC was pressed.
bool platformWaitKey(uint16_t& word);
// The keyboard status byte: bit 6 Caps Lock, bit 5 Num Lock, bit 2 Ctrl, bit 1 left Shift,
// bit 0 right Shift. Bit 3 (Alt) stays clear in the window: Alt is kept from the BIOS there,
// as the PC's keyboard hook keeps it. Setting it in the window changes only the two locks
// (for this program: the host keyboard's own lock lights are left alone, and the lock keys
// still toggle them); headless keeps the byte as given.
uint8_t platformKeyboardStatus();
void platformSetKeyboardStatus(uint8_t status);
// The two Alt keys, held or not (the //e's Open Apple and Solid Apple keys).
bool platformLeftAltHeld();
bool platformRightAltHeld();
// Holds or releases the Alt keys as if pressed (headless scripts and tests; the window's own
// key events set them too).
void platformSetAltHeld(bool left, bool right);
// Whether any key other than the modifiers (Shift, Ctrl, Alt, the locks) is held down now.
// The window follows its key events; headless holds one only while told to (a script holds
// the key it is typing until the Apple has taken it).
bool platformAnyKeyHeld();
void platformSetKeyHeld(bool held);
// Queues a key word as if typed (headless scripts and tests). The queue holds 256 words;
// a key pushed into a full queue is dropped.
void platformPushKey(uint16_t word);
// Text the user pasted (window) since the last call; empty when none. The emulator types
// it into the Apple itself, at the pace the Apple takes keys. Line ends arrive as one \r
// each; tabs and printable ASCII are kept, everything else is dropped. Returns the number of
// bytes written (no terminator); what does not fit stays for the next call.
size_t platformTakePastedText(char* buffer, size_t capacity);
// Adds text as if pasted (headless scripts and tests), with the same filtering.
void platformPasteText(const char* text);

// --- Speaker.
// A click at emulated time `cycle`: the window backend's audio follows these edges.
void platformSpeakerToggle(uint32_t cycle);
// The PC speaker as a tone generator (the two pulse-click speaker types).
void platformSpeakerTone(bool on, uint16_t hertz);
// How many times the console has been sent a bell ('\a'), which the window sounds; for tests.
uint32_t platformBellCount();
void platformWaitMilliseconds(uint16_t ms);

// --- The cards' sound (the Mockingboard's), stereo pairs at the speaker's 48 kHz, added to the
// speaker's sound where it is heard: in the window, and in the WAV file of a headless run.
void platformCardSound(const int16_t* stereo, int pairs);
// Whether anything hears the cards now; while not, they need make no samples.
bool platformCardSoundWanted();
// Headless: the mixed sound of the run into a WAV file from now on. false with the reason
// when the file cannot be made.
bool platformStartWav(const char* path, const char** reason);
// Completes the file (nothing to do when none was started); false with the reason when any of
// it could not be written.
bool platformFinishWav(const char** reason);

// --- Mouse. The window takes the host mouse for the Apple once a card wants it and the user
// clicks into the window; a key the status row names gives it back.
void platformSetMouseWanted(bool wanted);
// The host mouse's movement since the last call and its button; false when it is not the
// Apple's (not captured, or no window).
bool platformTakeMouseMotion(int& dx, int& dy, bool& down);

// --- Joystick, as the PC BIOS joystick service reports it. false when none is attached.
// The window's game controller reads 0 to 255 on each axis, centre near 128.
bool platformJoystickButtons(uint8_t& pressedMask);          // bit 0 button 1, bit 1 button 2
bool platformJoystickPosition(uint16_t& x, uint16_t& y);
// Headless only: a joystick that reports fixed readings, for tests of the game port.
// attached false (the default) makes both joystick calls fail again.
void platformSetScriptedJoystick(bool attached, uint16_t x, uint16_t y, uint8_t pressedMask);

// --- Pacing and the host's own hot keys.
// The Apple's clock: how many of the cycle stamps above make one second.
constexpr uint32_t emulatedCyclesPerSecond = 1020484;
// Called by the run loop after every slice with the processor's cycle count: the window
// backend waits until that much emulated time (at 1,020,484 cycles a second) has passed on the
// wall clock since pacing began, unless full speed is on, and handles the window's events.
// The count may wrap; a jump of more than a second (a processor reset) or falling more than
// 0.2 s behind (after a menu) starts the clock again rather than racing. Headless runs are
// unpaced.
void platformPace(uint32_t cycles);
bool platformFullSpeed();
void platformSetFullSpeed(bool on);
// Full speed asked for by the shell while a disk loads, apart from F11's (which the title shows).
void platformSetDiskFullSpeed(bool on);
// Whether the window runs unpaced and silent now: F11's full speed or the disk's.
bool platformRunningUnpaced();
// Wall-clock milliseconds since start, for the closing speed report only.
uint64_t platformWallMilliseconds();
// True once the user closed the window or the process got SIGTERM, SIGHUP or SIGINT.
bool platformQuitRequested();
void platformRequestQuit();

// --- The desktop around the window.
// The window's title, at most platformWindowTitleSize - 1 bytes (longer titles are cut); the
// window adds "(full speed)" while full speed is on. "Tandrel" until the emulator names one.
constexpr size_t platformWindowTitleSize = 256;
void platformSetWindowTitle(const char* title);
const char* platformWindowTitle();
// Files dropped on the window, oldest first, as the desktop names them (full paths), as far as
// the window's events have been handled (platformPace does it after every slice). A path
// of platformDroppedPathSize bytes or more arrives as an empty name, so the emulator can say
// it was refused. At most platformDropQueueSize wait; later drops are counted as lost.
constexpr size_t platformDroppedPathSize = 4096;
constexpr int platformDropQueueSize = 4;
bool platformTakeDroppedFile(char* path, size_t capacity);
// Dropped files that found the queue full since the last call, and the count cleared.
int platformTakeLostDrops();
// As if dropped on the window (headless scripts and tests; the window's own drops come here).
void platformDropFile(const char* path);
// A line the window has for the user's status row, of something asked of it that it could not
// do (full screen not switched): true with the text once, then it is gone. The window has
// already said it on the terminal.
constexpr size_t platformWindowNoticeSize = 64;
bool platformTakeWindowNotice(char* text, size_t capacity);

// Back to the state at start-up: console cleared (attribute 7, cursor home, normal shape),
// frame, full picture and colour registers black, the window showing the full picture, key
// queue, paste text, dropped files and quit request empty, text mode, full speed off, no
// scripted joystick, the title "Tandrel". Tests start from here.
void platformReset();
