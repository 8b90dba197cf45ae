// shell/shell.h: start-up, the command line, the run loop, the PC keyboard and shutdown.
// The shell owns the quit request, the ROM image file name and the keyboard options; the
// other modules keep their own options and the shell only calls their setters.
#pragma once
#include <cstddef>
#include <cstdint>

// The program's exit statuses, for scripts; the README lists them.
constexpr int exitSuccess = 0;
constexpr int exitNoSystemRom = 1;
constexpr int exitBadOption = 2;            // a bad or missing value for one of our options
constexpr int exitExpectationNotMet = 3;    // /until or {AWAIT} text never shown
constexpr int exitOutputNotWritten = 4;     // /snap, /text, {SNAP}, {TEXT}, a screenshot, the settings, a disk track
constexpr int exitNoWindow = 5;             // no window and no /headless
constexpr int exitImageUnusable = 6;        // headless: an image named on the command line could not be used

// The whole program: start-up, optional main menu, run loop, shutdown. Returns the exit
// status above.
int tandrelMain(int argc, char** argv);
// Notes a failure for the exit status of this run; the first one noted decides it.
void noteExitStatus(int status);
int exitStatus();
// Every shell value back to its power-on state (tandrelMain starts with it; tests rely on it).
void resetShell();

// Runs slices until the quit request is set. The processor must have been set up and reset
// before (start-up does it once, before the first main menu).
void runLoop();
// Emulated cycles the last run loop ran (64 bits: the processor's own counter wraps).
uint64_t runLoopCycles();
// Takes at most one key: a typed-ahead key (/keys, paste) when the Apple is ready for it,
// else one key from the platform. Performs a hot key or puts the Apple key into the latch.
void pollKeyboard();
// The hot keys and the translation of one PC key word, as pollKeyboard does it.
void handleKeyWord(uint16_t word);
// The Apple key code (bit 7 set) that a key word gives with the current options and model,
// or 0 when it gives none; hot keys are not looked at here.
uint8_t translateKeyWord(uint16_t word);

void requestQuit();
bool quitRequested();

// Fast disk loading: while the motor of a Disk II drive holding an image turns, the window
// runs at full speed, as F11 does (the speaker silent meanwhile), and at the Apple's speed
// again once the motor stops. On by default; the port menu and the settings line FastDisk
// turn it off. Headless runs are unpaced anyway.
bool fastDiskLoading();
void setFastDiskLoading(bool on);
// The pacing decision the run loop hands the platform after each slice: fast disk loading on
// and the motor of a drive holding an image turned during the slice (it turns now, or it was
// switched on and off again meanwhile, as between two sector calls). It asks the drives, so
// the run loop calls it once a slice.
bool diskLoadingAtFullSpeed();

// The ROM image file name: at most romFileNameSize - 1 characters.
constexpr size_t romFileNameSize = 128;
const char* romFileName();
// false, with the old name kept, when the name does not fit. Passing romFileName() itself is safe.
bool setRomFileName(const char* name);

// Keyboard options (the keyboard menu and the settings file change them).
struct KeyboardOptions {
    uint8_t reverseCapsLock;          // 1 by default: the case of letters is swapped
    uint8_t swapYZ;                   // 0 by default
    uint16_t backspaceIsDelete;       // TweakBksp, 0 by default; only on a //e
    uint16_t printScreenF8Disabled;   // PrtScF8, 1 by default ("PrtScF8=Yes" clears it)
};
const KeyboardOptions& keyboardOptions();
void setKeyboardOptions(const KeyboardOptions& options);
// Keyboard options back to their defaults, typed-ahead keys and pauses dropped.
void resetShellKeyboard();

// The two Caps Lock words: whether this run leaves the PC's Caps Lock and Num Lock alone
// (fixed once the command line is read; -1 from "/nocapslock"), and the stored setting.
int16_t capsLockManipulationOffForRun();
void setCapsLockManipulationOffForRun(int16_t value);
uint16_t capsLockManipulationDisabled();
void setCapsLockManipulationDisabled(uint16_t value);

// What the command line asked for. The automation options are our own: a run without a
// window for a given number of frames, typed keys, and the picture and text written at the end.
struct CommandLineState {
    uint8_t quickStart;        // "/q"
    uint8_t noSaveSettings;    // "/nosaveini"
    uint8_t headless;          // "/headless"
    uint32_t frames;           // "/frames N"; 0 runs until quit
    const char* snapPath;      // "/snap FILE.png", or nullptr
    const char* snapFramePath; // "/snapframe FILE.png", or nullptr
    const char* textPath;      // "/text FILE.txt", or nullptr
    const char* wavPath;       // "/wav FILE.wav", or nullptr
    const char* untilText;     // "/until TEXT", or nullptr
};
const CommandLineState& commandLineState();
// Applies the arguments after the program name, left to right (options in any letter case,
// an option that takes a name consumes the next argument, unknown arguments are ignored).
void readCommandLine(int argc, char** argv);
// Only whether "/headless" is among the options, read the same way, before the platform starts.
bool commandLineWantsHeadless(int argc, char** argv);
// Reads the arguments once before anything starts: prints the usage (--help, -h, /?) or the
// version, warns on standard error about each argument that is no option, and says which value
// of our options is bad. Returns -1 to go on, or the exit status to end with at once.
int checkCommandLine(int argc, char** argv);

// The screenshot (what /snap and {SNAP} write: the full-resolution picture, 640 x 400, or the
// console's picture while a menu is shown), the classic 320 x 200 frame (what /snapframe
// writes) and the screen text (what /text writes); a failure is said on the terminal and noted
// as exit status 4.
bool writePictureFile(const char* path);
bool writeFrameFile(const char* path);
bool writeTextFile(const char* path);
// Ends a run of tandrelMain where it stands, from inside a menu or the monitor: expectations
// checked, /snap and /text written with the screen as it is, the quit request set. Outside a
// run it does nothing.
void endRunHere();
// True inside tandrelMain: a menu that can get no key more ends the run rather than closing.
bool runEndsWhenKeysRunOut();
// Whether the /until text has been on screen (looked at now if it has not been yet).
bool untilTextShown();
// Says on standard error, once, which /until or {AWAIT} text never came, and notes status 3.
void reportUnmetExpectations();

// Loads disk.rom, parallel.rom and massstor.rom from the current directory into the slot ROMs.
void loadSlotRoms();
// Finds the system ROM image: the named one, then apple.rom, apple2o.rom, apple2m.rom,
// apple2eo.rom and apple2ee.rom. The name found stays in the ROM image file name.
bool findRomImage();

// Typing into the Apple at the pace it takes keys. Text follows the /keys syntax: plain
// characters as they are, line ends as Return, and {RETURN} {ESC} {TAB} {DELETE} {LEFT}
// {RIGHT} {UP} {DOWN} {HOME} {END} {PGUP} {PGDN} {INSERT} {F1}..{F12} {RESET}, any of the
// named keys with SHIFT-, CTRL- or ALT- before it, {CTRL-X}, {WAIT N}, {AWAIT TEXT},
// {SNAP FILE.png}, {TEXT FILE.txt} and {{ for a brace.
// false (nothing queued) when the text holds an unknown {...} or does not fit.
bool queueTypedText(const char* text);
// Whether queueTypedText would take the text; queues nothing.
bool typedTextIsValid(const char* text);
size_t typedKeysPending();
// Menus and the monitor read their keys here: typed-ahead keys first, then the platform.
// false when no key can ever come; the caller then acts as if ESC was pressed.
bool shellWaitKey(uint16_t& word);

// The Apple's text screen as text: 24 lines of 40 or 80 characters, as the display shows
// them, read straight from memory so that no switch is touched.
void appleTextScreen(char* out, size_t capacity);
// What "/text" writes: the Apple's text screen, or the console while a menu is shown.
bool writeTextScreen(const char* path);
// Whether the screen shown (the Apple's text screen, or the console while a menu or the
// monitor is up) holds `text` anywhere, a line end in it matching a line end.
bool screenShowsText(const char* text);

// The order in which the last shutdown took its steps, for checking that drives are closed
// before the settings file is written.
enum class ShutdownStep : uint8_t { CloseDrives, CloseHardDisks, WriteSettings, TextMode, KeyboardStatus };
constexpr int maxShutdownSteps = 8;
int lastShutdownSteps(ShutdownStep* steps);

// The printer path's error handler: a write to the printer failed with this DOS-style error
// code (1 unknown unit, 3 unknown command, 5 bad request, 9 out of paper, 10 write fault, any
// other value "??"). Shows the two-letter code on the emulator's status line; answers Fail
// (and consumes the key) when a key is waiting, otherwise Retry. With no one to press a key
// (headless) it answers Fail after a bounded number of retries at the same emulated moment.
enum class PrinterErrorAnswer : uint8_t { Retry, Fail };
PrinterErrorAnswer handlePrinterError(uint8_t dosErrorCode);
