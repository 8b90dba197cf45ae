// platform/platformInternal.h: what the two backends share inside the platform layer. The
// screen, the console and the key queue live in platform.cpp; a backend only shows them.
// Nothing outside platform/ includes this.
#pragma once
#include <cstdint>
#include "platform/platform.h"
#include "platform/keyWords.h"

constexpr int hostFrameWidth = 320;
constexpr int hostFrameHeight = 200;
constexpr int hostFrameSize = hostFrameWidth * hostFrameHeight;
constexpr int hostPictureSize = fullPictureColumns * fullPictureRows;

struct HostScreen {
    uint8_t frame[hostFrameSize];
    uint8_t fullPicture[hostPictureSize];
    WindowPicture windowPicture;
    uint8_t colorRegisters[256][3];      // 6-bit components
    uint8_t font[256][8];
    uint16_t cells[consoleRows][consoleColumns];   // character low byte, attribute high byte
    int cursorColumn, cursorRow;
    uint8_t attribute;
    CursorShape cursorShape;
    bool graphicsMode;
    uint32_t frameGeneration;            // bumped by anything that changes the picture
    uint32_t consoleGeneration;          // bumped by anything that changes the console
};
const HostScreen& hostScreen();
// The console was sent a bell: counted, and sounded by the backend that can.
void hostRingBell();
HostScreen& hostScreenForWrite();        // the console and the display calls of platform.cpp

// The 16 text colours of a PC colour text screen, 8-bit components.
extern const uint8_t textColors[16][3];

// One backend: what differs between the window and headless. The screen state above is
// shared; these only show it, pace, and reach the host's devices.
struct PlatformBackend {
    void (*close)();
    void (*pumpEvents)();                // let the host deliver keys and the close request
    bool (*waitKey)(uint16_t& word);     // the queue is empty: wait, or false if none can come
    uint8_t (*keyboardStatus)();
    void (*setKeyboardStatus)(uint8_t status);
    void (*speakerToggle)(uint32_t cycle);
    void (*speakerTone)(bool on, uint16_t hertz);
    void (*waitMilliseconds)(uint16_t ms);
    void (*bell)();                      // the console's bell, heard at once
    bool (*joystickButtons)(uint8_t& pressedMask);
    bool (*joystickPosition)(uint16_t& x, uint16_t& y);
    void (*pace)(uint32_t cycles);
    bool (*cardSoundWanted)();
    void (*setMouseWanted)(bool wanted);
    bool (*takeMouseMotion)(int& dx, int& dy, bool& down);
};
extern const PlatformBackend headlessBackend;
#if defined(TANDREL_HAVE_SDL)
// Opens the window, its audio and joystick; nullptr when no display can be opened.
const PlatformBackend* openWindowBackend();
#endif

// What a window hands in: a key as our own key codes, translated and queued, or taken as one of
// the platform's own hot keys (returned, so the window can fetch the clipboard for Paste and
// switch full screen). The modifiers hold Alt and both Caps Locks (hostCapsLock the Apple's,
// hostTypedCapsLock the host's own); the queued word leaves Alt out except for Alt+F12.
HostHotKey hostKeyPressed(HostKey key, uint8_t modifiers);
void hostSetAltHeld(bool left, bool right);
// How many keys the window sees held down, modifiers not counted.
void hostSetKeysDown(uint16_t count);
// Who takes a queued key: the Apple's keyboard (the run loop's poll) or the console (the menus,
// the file selector and the monitor wait for their keys), which takes letters as typed.
enum class KeyReader : uint8_t { Apple, Console };
bool hostKeyQueuePop(uint16_t& word, KeyReader reader);
bool hostKeyQueueEmpty();
// The window's line for the status row; a later one replaces one not yet taken.
void hostPostWindowNotice(const char* text);
// Bumped by every change of the window title.
uint32_t hostTitleGeneration();
// Where the picture goes in a window of this many pixels: as large as fits at the 4:3 shape of a
// monitor, centred, black bars on the long side.
struct HostRect {
    int x, y, width, height;
};
HostRect hostFitPicture(int windowWidth, int windowHeight);
// The black bars beside or above and below that picture, so that the two and the picture cover
// the window exactly once (a present draws every pixel, and no more than once); how many, 0 to 2.
int hostPictureBars(int windowWidth, int windowHeight, HostRect (&bars)[2]);
// Renders the console (with the cursor when cursorOn) into 640 x 200 RGB pixels.
void hostRenderConsole(uint8_t* rgb, bool cursorOn);
// The frame through the colour registers, 320 x 200 RGB pixels.
void hostRenderFrame(uint8_t* rgb);
// The full picture through the colour registers, 640 x 200 RGB pixels; rowsEach 2 writes
// every row twice (640 x 400), as the screenshot and the window show it.
void hostRenderFullPicture(uint8_t* rgb, int rowsEach);
// The frame (320 x 200) or the full picture (640 x 200) through the colour registers as
// 0x00RRGGBB words, the form a window's texture takes without a conversion of its own; `pitch`
// bytes from the start of one row to the next.
void hostRenderFramePixels(uint32_t* pixels, int pitch);
void hostRenderFullPicturePixels(uint32_t* pixels, int pitch);
// mustBeNew: fail (errno EEXIST) rather than replace a file that is there.
bool writeRgbPng(const char* path, const uint8_t* rgb, int width, int height, bool mustBeNew = false);
uint64_t hostNanoseconds();
