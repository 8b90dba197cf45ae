// platform/sdlWindow.cpp: the window backend on SDL2: one resizable window showing the console or
// the picture at 4:3, host keys turned into BIOS key words, the game controller as the PC
// joystick, and pacing to the Apple's clock. It only shows the shared screen; it never changes it.
#include <SDL.h>
#include <SDL_opengl.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstdio>
#include <cstring>
#include <thread>

#include "platform/platformInternal.h"
#include "platform/sdlAudio.h"
#include "platform/sdlDesktop.h"

namespace {

constexpr int consolePixelWidth = consoleColumns * 8;
constexpr int consolePixelHeight = consoleRows * 8;
constexpr uint32_t cursorBlinkMs = 267;         // the PC's cursor: 16 of its 60 Hz frames each way
constexpr uint32_t minimumPresentGapMs = 10;    // at full speed frames come far faster than this
constexpr uint64_t resyncBehindNs = 200000000;  // further behind than this: start the clock anew
constexpr int windowDecorationAllowance = 64;   // pixels kept free for a title bar and frame

struct Window {
    SDL_Window* window;
    SDL_Renderer* renderer;
    SDL_Texture* frameTexture;
    SDL_Texture* pictureTexture;   // the full picture, 640 x 200, each row stretched to two
    SDL_Texture* consoleTexture;
    bool shownGraphics;
    uint32_t shownFrameGeneration;
    uint32_t shownConsoleGeneration;
    bool shownCursorOn;
    bool everShown;
    uint32_t lastPresentMs;
    bool leftAlt, rightAlt;
    bool keyDown[SDL_NUM_SCANCODES];   // keys held, modifiers left out
    uint16_t keysDown;
    bool fullScreen;
    bool ownFullScreen;            // full screen made by resizing, for want of a window manager
    SDL_Rect windowedPlace;        // where the window was before that
    uint32_t shownTitleGeneration;   // of the platform's title, with the speed below
    bool titleSaysFullSpeed;
};
Window win;

// The host mouse while a card of the Apple's wants it: captured by a click into the window,
// given back by Right Ctrl (or by losing the focus).
struct HostMouse {
    bool wanted;
    bool captured;
    int dx, dy;
    bool down;
};
HostMouse mouse;
constexpr const char* mouseCapturedNotice = "Mouse captured: Right Ctrl releases it";

void captureMouse(bool on) {
    if (mouse.captured == on) return;
    if (on && SDL_SetRelativeMouseMode(SDL_TRUE) != 0) {
        hostPostWindowNotice("The mouse could not be captured");
        return;
    }
    if (!on) SDL_SetRelativeMouseMode(SDL_FALSE);
    mouse.captured = on;
    mouse.dx = mouse.dy = 0;
    mouse.down = false;
    hostPostWindowNotice(on ? mouseCapturedNotice : "Mouse released: click into the window to capture it");
}

struct Joystick {
    SDL_GameController* controller;
    SDL_Joystick* joystick;     // when the device is no known controller
};
Joystick stick;

struct Pacing {
    bool started;
    uint32_t lastCycles;
    uint64_t cyclesSinceBase;   // 64 bits: the 32-bit counter wraps every 70 minutes
    uint64_t baseNs;
};
Pacing pacing;

uint8_t consoleRgb[consolePixelWidth * consolePixelHeight * 3];

// Host keys by position, as a PC keyboard's scan codes are.
struct ScancodeKey {
    SDL_Scancode scancode;
    HostKey key;
};
constexpr ScancodeKey scancodeKeys[] = {
    {SDL_SCANCODE_ESCAPE, HostKey::Escape}, {SDL_SCANCODE_1, HostKey::Digit1},
    {SDL_SCANCODE_2, HostKey::Digit2}, {SDL_SCANCODE_3, HostKey::Digit3},
    {SDL_SCANCODE_4, HostKey::Digit4}, {SDL_SCANCODE_5, HostKey::Digit5},
    {SDL_SCANCODE_6, HostKey::Digit6}, {SDL_SCANCODE_7, HostKey::Digit7},
    {SDL_SCANCODE_8, HostKey::Digit8}, {SDL_SCANCODE_9, HostKey::Digit9},
    {SDL_SCANCODE_0, HostKey::Digit0}, {SDL_SCANCODE_MINUS, HostKey::Minus},
    {SDL_SCANCODE_EQUALS, HostKey::Equals}, {SDL_SCANCODE_BACKSPACE, HostKey::Backspace},
    {SDL_SCANCODE_TAB, HostKey::Tab},
    {SDL_SCANCODE_Q, HostKey::Q}, {SDL_SCANCODE_W, HostKey::W}, {SDL_SCANCODE_E, HostKey::E},
    {SDL_SCANCODE_R, HostKey::R}, {SDL_SCANCODE_T, HostKey::T}, {SDL_SCANCODE_Y, HostKey::Y},
    {SDL_SCANCODE_U, HostKey::U}, {SDL_SCANCODE_I, HostKey::I}, {SDL_SCANCODE_O, HostKey::O},
    {SDL_SCANCODE_P, HostKey::P}, {SDL_SCANCODE_LEFTBRACKET, HostKey::LeftBracket},
    {SDL_SCANCODE_RIGHTBRACKET, HostKey::RightBracket}, {SDL_SCANCODE_RETURN, HostKey::Enter},
    {SDL_SCANCODE_A, HostKey::A}, {SDL_SCANCODE_S, HostKey::S}, {SDL_SCANCODE_D, HostKey::D},
    {SDL_SCANCODE_F, HostKey::F}, {SDL_SCANCODE_G, HostKey::G}, {SDL_SCANCODE_H, HostKey::H},
    {SDL_SCANCODE_J, HostKey::J}, {SDL_SCANCODE_K, HostKey::K}, {SDL_SCANCODE_L, HostKey::L},
    {SDL_SCANCODE_SEMICOLON, HostKey::Semicolon}, {SDL_SCANCODE_APOSTROPHE, HostKey::Apostrophe},
    {SDL_SCANCODE_GRAVE, HostKey::Grave}, {SDL_SCANCODE_BACKSLASH, HostKey::Backslash},
    {SDL_SCANCODE_NONUSBACKSLASH, HostKey::Backslash},
    {SDL_SCANCODE_Z, HostKey::Z}, {SDL_SCANCODE_X, HostKey::X}, {SDL_SCANCODE_C, HostKey::C},
    {SDL_SCANCODE_V, HostKey::V}, {SDL_SCANCODE_B, HostKey::B}, {SDL_SCANCODE_N, HostKey::N},
    {SDL_SCANCODE_M, HostKey::M}, {SDL_SCANCODE_COMMA, HostKey::Comma},
    {SDL_SCANCODE_PERIOD, HostKey::Period}, {SDL_SCANCODE_SLASH, HostKey::Slash},
    {SDL_SCANCODE_SPACE, HostKey::Space},
    {SDL_SCANCODE_F1, HostKey::F1}, {SDL_SCANCODE_F2, HostKey::F2}, {SDL_SCANCODE_F3, HostKey::F3},
    {SDL_SCANCODE_F4, HostKey::F4}, {SDL_SCANCODE_F5, HostKey::F5}, {SDL_SCANCODE_F6, HostKey::F6},
    {SDL_SCANCODE_F7, HostKey::F7}, {SDL_SCANCODE_F8, HostKey::F8}, {SDL_SCANCODE_F9, HostKey::F9},
    {SDL_SCANCODE_F10, HostKey::F10}, {SDL_SCANCODE_F11, HostKey::F11},
    {SDL_SCANCODE_F12, HostKey::F12},
    {SDL_SCANCODE_KP_0, HostKey::Keypad0}, {SDL_SCANCODE_KP_1, HostKey::Keypad1},
    {SDL_SCANCODE_KP_2, HostKey::Keypad2}, {SDL_SCANCODE_KP_3, HostKey::Keypad3},
    {SDL_SCANCODE_KP_4, HostKey::Keypad4}, {SDL_SCANCODE_KP_5, HostKey::Keypad5},
    {SDL_SCANCODE_KP_6, HostKey::Keypad6}, {SDL_SCANCODE_KP_7, HostKey::Keypad7},
    {SDL_SCANCODE_KP_8, HostKey::Keypad8}, {SDL_SCANCODE_KP_9, HostKey::Keypad9},
    {SDL_SCANCODE_KP_PERIOD, HostKey::KeypadPeriod}, {SDL_SCANCODE_KP_PLUS, HostKey::KeypadPlus},
    {SDL_SCANCODE_KP_MINUS, HostKey::KeypadMinus},
    {SDL_SCANCODE_KP_MULTIPLY, HostKey::KeypadMultiply},
    {SDL_SCANCODE_KP_DIVIDE, HostKey::KeypadDivide}, {SDL_SCANCODE_KP_ENTER, HostKey::KeypadEnter},
    {SDL_SCANCODE_INSERT, HostKey::Insert}, {SDL_SCANCODE_DELETE, HostKey::Delete},
    {SDL_SCANCODE_HOME, HostKey::Home}, {SDL_SCANCODE_END, HostKey::End},
    {SDL_SCANCODE_PAGEUP, HostKey::PageUp}, {SDL_SCANCODE_PAGEDOWN, HostKey::PageDown},
    {SDL_SCANCODE_UP, HostKey::Up}, {SDL_SCANCODE_DOWN, HostKey::Down},
    {SDL_SCANCODE_LEFT, HostKey::Left}, {SDL_SCANCODE_RIGHT, HostKey::Right},
    {SDL_SCANCODE_PAUSE, HostKey::Pause},
};

constexpr HostKey letterKeys[26] = {
    HostKey::A, HostKey::B, HostKey::C, HostKey::D, HostKey::E, HostKey::F, HostKey::G,
    HostKey::H, HostKey::I, HostKey::J, HostKey::K, HostKey::L, HostKey::M, HostKey::N,
    HostKey::O, HostKey::P, HostKey::Q, HostKey::R, HostKey::S, HostKey::T, HostKey::U,
    HostKey::V, HostKey::W, HostKey::X, HostKey::Y, HostKey::Z};

// Letters follow the host's layout (a QWERTZ or AZERTY user gets the letter on the key cap,
// as a PC keyboard driver would give it); every other key goes by its place.
HostKey hostKeyOf(const SDL_Keysym& keysym) {
    if (keysym.sym >= SDLK_a && keysym.sym <= SDLK_z) return letterKeys[keysym.sym - SDLK_a];
    for (const ScancodeKey& entry : scancodeKeys) {
        if (entry.scancode == keysym.scancode) return entry.key;
    }
    return HostKey::None;
}

// The emulator may set Caps Lock and Num Lock (start-up turns both on), but the host's own lock
// state wins inside SDL whenever the window gains the focus. So we keep our locks as the host's
// turned over where the emulator asked for the other state: the real lock keys still toggle
// them, and leaving the program leaves the host's keyboard as it was.
struct Locks {
    int flip;            // KMOD_CAPS and KMOD_NUM bits to turn over
    int wanted;          // the state last asked for
    bool settleOnFocus;  // asked before the window had the focus: the host's state comes then
};
Locks locks;

int hostLocks() { return SDL_GetModState() & (KMOD_CAPS | KMOD_NUM); }
int ourLocks(int mod) { return (mod & (KMOD_CAPS | KMOD_NUM)) ^ locks.flip; }

// Alt goes along for our own hot keys (Alt+Enter); the platform keeps it out of the key words,
// as the PC's keyboard hook keeps it from the BIOS. Caps Lock twice: the one the emulator set
// for the Apple, and the host's own, which the console's menus follow.
uint8_t modifiersOf(uint16_t mod) {
    uint8_t modifiers = 0;
    if (mod & KMOD_SHIFT) modifiers |= hostShift;
    if (mod & KMOD_CTRL) modifiers |= hostCtrl;
    if (mod & KMOD_ALT) modifiers |= hostAlt;
    if (ourLocks(mod) & KMOD_CAPS) modifiers |= hostCapsLock;
    if (mod & KMOD_CAPS) modifiers |= hostTypedCapsLock;
    if (ourLocks(mod) & KMOD_NUM) modifiers |= hostNumLock;
    return modifiers;
}

// With no window manager the window itself is made as large as its screen, and back.
bool setOwnFullScreen(bool on) {
    if (!on) {
        SDL_SetWindowSize(win.window, win.windowedPlace.w, win.windowedPlace.h);
        SDL_SetWindowPosition(win.window, win.windowedPlace.x, win.windowedPlace.y);
        return true;
    }
    const int display = SDL_GetWindowDisplayIndex(win.window);
    SDL_Rect bounds;
    if (display < 0 || SDL_GetDisplayBounds(display, &bounds) != 0) return false;
    SDL_GetWindowPosition(win.window, &win.windowedPlace.x, &win.windowedPlace.y);
    SDL_GetWindowSize(win.window, &win.windowedPlace.w, &win.windowedPlace.h);
    SDL_SetWindowPosition(win.window, bounds.x, bounds.y);
    SDL_SetWindowSize(win.window, bounds.w, bounds.h);
    SDL_RaiseWindow(win.window);
    return true;
}

// The desktop's own full screen (no mode change): the picture keeps 4:3 inside it. Only a
// window manager gives it: on a bare X server SDL would take the window for the screen's size
// while it kept its own, and draw the picture cut off, even after switching back.
void toggleFullScreen() {
    const bool wanted = !win.fullScreen;
    const bool own = wanted ? !desktopHasWindowManager(win.window) : win.ownFullScreen;
    const bool switched =
        own ? setOwnFullScreen(wanted) : SDL_SetWindowFullscreen(win.window, wanted ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0) == 0;
    if (!switched) {
        std::fprintf(stderr, "Full screen could not be switched %s: %s\n", wanted ? "on" : "off", SDL_GetError());
        hostPostWindowNotice(wanted ? "Full screen could not be switched on" : "Full screen could not be switched off");
        return;
    }
    win.fullScreen = wanted;
    win.ownFullScreen = own && wanted;
    win.everShown = false;
}

void pasteClipboard() {
    if (!SDL_HasClipboardText()) return;
    char* text = SDL_GetClipboardText();
    if (text != nullptr) {
        platformPasteText(text);
        SDL_free(text);
    }
}

void setAlt(SDL_Scancode scancode, bool down) {
    if (scancode == SDL_SCANCODE_LALT) win.leftAlt = down;
    if (scancode == SDL_SCANCODE_RALT) win.rightAlt = down;
    hostSetAltHeld(win.leftAlt, win.rightAlt);
}

// The //e's any-key-down line sees the keys that type, not Shift, Ctrl, Alt or the locks.
void noteKeyHeld(SDL_Scancode scancode, bool down) {
    if (scancode < 0 || scancode >= SDL_NUM_SCANCODES) return;
    if ((scancode >= SDL_SCANCODE_LCTRL && scancode <= SDL_SCANCODE_RGUI) || scancode == SDL_SCANCODE_CAPSLOCK ||
        scancode == SDL_SCANCODE_NUMLOCKCLEAR || scancode == SDL_SCANCODE_SCROLLLOCK)
        return;
    if (win.keyDown[scancode] == down) return;
    win.keyDown[scancode] = down;
    win.keysDown = static_cast<uint16_t>(down ? win.keysDown + 1 : win.keysDown - 1);
    hostSetKeysDown(win.keysDown);
}

void releaseAllKeys() {
    for (bool& down : win.keyDown) down = false;
    win.keysDown = 0;
    hostSetKeysDown(0);
}

void closeJoystick() {
    if (stick.controller != nullptr) SDL_GameControllerClose(stick.controller);
    if (stick.joystick != nullptr) SDL_JoystickClose(stick.joystick);
    stick = Joystick{};
}

// The first device that opens is the PC's joystick A; others are ignored.
void openJoystick() {
    if (stick.controller != nullptr || stick.joystick != nullptr) return;
    for (int i = 0; i < SDL_NumJoysticks(); i++) {
        if (SDL_IsGameController(i)) {
            stick.controller = SDL_GameControllerOpen(i);
            if (stick.controller != nullptr) return;
        }
        stick.joystick = SDL_JoystickOpen(i);
        if (stick.joystick != nullptr) return;
    }
}

bool ourJoystickIs(SDL_JoystickID id) {
    SDL_Joystick* open = stick.controller != nullptr ? SDL_GameControllerGetJoystick(stick.controller)
                                                     : stick.joystick;
    return open != nullptr && SDL_JoystickInstanceID(open) == id;
}

void handleEvent(const SDL_Event& event) {
    switch (event.type) {
    case SDL_QUIT:
        platformRequestQuit();
        break;
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP:
        if (!mouse.captured) {
            if (event.type == SDL_MOUSEBUTTONDOWN && mouse.wanted) captureMouse(true);
        } else if (event.button.button == SDL_BUTTON_LEFT) {
            mouse.down = event.type == SDL_MOUSEBUTTONDOWN;
        }
        break;
    case SDL_MOUSEMOTION:
        if (mouse.captured) {
            mouse.dx += event.motion.xrel;
            mouse.dy += event.motion.yrel;
        }
        break;
    case SDL_KEYDOWN:
        locks.settleOnFocus = false;   // a key came, so the window has the focus
        if (mouse.captured && event.key.keysym.scancode == SDL_SCANCODE_RCTRL) {
            captureMouse(false);
            break;
        }
        noteKeyHeld(event.key.keysym.scancode, true);
        if (event.key.keysym.scancode == SDL_SCANCODE_LALT || event.key.keysym.scancode == SDL_SCANCODE_RALT) {
            setAlt(event.key.keysym.scancode, true);
            break;
        }
        switch (hostKeyPressed(hostKeyOf(event.key.keysym), modifiersOf(event.key.keysym.mod))) {
        case HostHotKey::Paste: pasteClipboard(); break;
        case HostHotKey::ToggleFullScreen:
            if (event.key.repeat == 0) toggleFullScreen();   // a held Enter must not flicker
            break;
        default: break;
        }
        break;
    case SDL_DROPFILE:
        if (event.drop.file != nullptr) {
            platformDropFile(event.drop.file);
            SDL_free(event.drop.file);
        }
        break;
    case SDL_KEYUP:
        setAlt(event.key.keysym.scancode, false);
        noteKeyHeld(event.key.keysym.scancode, false);
        break;
    case SDL_WINDOWEVENT:
        // A key released while another window had the focus never reports its release.
        if (event.window.event == SDL_WINDOWEVENT_FOCUS_GAINED && locks.settleOnFocus) {
            locks.flip = locks.wanted ^ hostLocks();
            locks.settleOnFocus = false;
        }
        if (event.window.event == SDL_WINDOWEVENT_FOCUS_LOST) {
            captureMouse(false);
            win.leftAlt = win.rightAlt = false;
            hostSetAltHeld(false, false);
            releaseAllKeys();
        }
        win.everShown = false;   // exposed or resized: draw again
        break;
    case SDL_JOYDEVICEADDED:
        openJoystick();
        break;
    case SDL_JOYDEVICEREMOVED:
        if (ourJoystickIs(event.jdevice.which)) {
            closeJoystick();
            openJoystick();
        }
        break;
    default:
        break;
    }
}

SDL_Rect sdlRect(const HostRect& r) { return SDL_Rect{r.x, r.y, r.width, r.height}; }

// The bars and the picture, each pixel of the window once: clearing it all first cost the
// software renderer a sixth of a present.
void drawPicture(SDL_Texture* texture) {
    int w = 0, h = 0;
    SDL_GetRendererOutputSize(win.renderer, &w, &h);
    HostRect bars[2];
    const int barCount = hostPictureBars(w, h, bars);
    SDL_SetRenderDrawColor(win.renderer, 0, 0, 0, 255);
    for (int i = 0; i < barCount; i++) {
        const SDL_Rect bar = sdlRect(bars[i]);
        SDL_RenderFillRect(win.renderer, &bar);
    }
    const SDL_Rect rect = sdlRect(hostFitPicture(w, h));
    SDL_RenderCopy(win.renderer, texture, nullptr, &rect);
}

// Draws the screen if anything on it changed; never more often than the gap allows.
void present(bool force) {
    const HostScreen& s = hostScreen();
    const uint32_t now = SDL_GetTicks();
    const bool cursorOn = (now / cursorBlinkMs) % 2 == 0;
    bool changed = !win.everShown || s.graphicsMode != win.shownGraphics;
    if (s.graphicsMode) {
        changed = changed || s.frameGeneration != win.shownFrameGeneration;
    } else {
        changed = changed || s.consoleGeneration != win.shownConsoleGeneration ||
                  (s.cursorShape == CursorShape::Normal && cursorOn != win.shownCursorOn);
    }
    if (!changed) return;
    if (!force && win.everShown && now - win.lastPresentMs < minimumPresentGapMs) return;
    SDL_Texture* texture;
    void* pixels = nullptr;
    int pitch = 0;
    if (s.graphicsMode) {
        // The picture's textures hold the pixels as the window does (no conversion when they
        // are drawn), written in place; the full picture's keeps one row per picture row and
        // the 4:3 rectangle stretches each to two.
        const bool full = s.windowPicture == WindowPicture::Full;
        texture = full ? win.pictureTexture : win.frameTexture;
        if (SDL_LockTexture(texture, nullptr, &pixels, &pitch) != 0) return;
        if (full) {
            hostRenderFullPicturePixels(static_cast<uint32_t*>(pixels), pitch);
        } else {
            hostRenderFramePixels(static_cast<uint32_t*>(pixels), pitch);
        }
        SDL_UnlockTexture(texture);
        win.shownFrameGeneration = s.frameGeneration;
    } else {
        hostRenderConsole(consoleRgb, cursorOn);
        SDL_UpdateTexture(win.consoleTexture, nullptr, consoleRgb, consolePixelWidth * 3);
        texture = win.consoleTexture;
        win.shownConsoleGeneration = s.consoleGeneration;
        win.shownCursorOn = cursorOn;
    }
    win.shownGraphics = s.graphicsMode;
    drawPicture(texture);
    SDL_RenderPresent(win.renderer);
    win.everShown = true;
    win.lastPresentMs = now;
}

// The emulator's title, and F11 is our own key, so the window says when it is on.
void showTitle() {
    const bool fullSpeed = platformFullSpeed();
    if (fullSpeed == win.titleSaysFullSpeed && hostTitleGeneration() == win.shownTitleGeneration) return;
    char title[platformWindowTitleSize + 16];
    std::snprintf(title, sizeof title, "%s%s", platformWindowTitle(), fullSpeed ? " (full speed)" : "");
    SDL_SetWindowTitle(win.window, title);
    win.titleSaysFullSpeed = fullSpeed;
    win.shownTitleGeneration = hostTitleGeneration();
}

// The screen is drawn from here, when its generation counters moved, so a burst of changes costs
// one redraw.
void pumpWindowEvents() {
    SDL_Event event;
    SDL_PumpEvents();
    // One key at a time: the Alt flags read with a key word must be those of its moment, so
    // while a word waits to be taken, the keyboard's later events wait in SDL's queue. Everything
    // else goes on, so closing the window works even while a long paste is being typed.
    while (hostKeyQueueEmpty() && SDL_PeepEvents(&event, 1, SDL_GETEVENT, SDL_FIRSTEVENT, SDL_LASTEVENT) > 0) {
        handleEvent(event);
    }
    while (!hostKeyQueueEmpty() &&
           (SDL_PeepEvents(&event, 1, SDL_GETEVENT, SDL_FIRSTEVENT, SDL_KEYDOWN - 1) > 0 ||
            SDL_PeepEvents(&event, 1, SDL_GETEVENT, SDL_MOUSEMOTION, SDL_LASTEVENT) > 0)) {
        handleEvent(event);
    }
    showTitle();
    present(false);
}

void closeWindow() {
    windowAudioClose();
    closeJoystick();
    if (win.frameTexture != nullptr) SDL_DestroyTexture(win.frameTexture);
    if (win.pictureTexture != nullptr) SDL_DestroyTexture(win.pictureTexture);
    if (win.consoleTexture != nullptr) SDL_DestroyTexture(win.consoleTexture);
    if (win.renderer != nullptr) SDL_DestroyRenderer(win.renderer);
    if (win.window != nullptr) SDL_DestroyWindow(win.window);
    win = Window{};
    pacing = Pacing{};
    hostSetAltHeld(false, false);
    SDL_Quit();
}

bool waitWindowKey(uint16_t& word) {
    for (;;) {
        if (platformQuitRequested()) return false;   // closing the window answers the menu as ESC
        pumpWindowEvents();
        if (hostKeyQueuePop(word, KeyReader::Console)) return true;
        present(true);
        // Wake for the next event or the next blink of the cursor.
        SDL_WaitEventTimeout(nullptr, 40);
    }
}

uint8_t windowKeyboardStatus() {
    const SDL_Keymod mod = SDL_GetModState();
    uint8_t status = 0;
    if (mod & KMOD_RSHIFT) status |= 0x01;
    if (mod & KMOD_LSHIFT) status |= 0x02;
    if (mod & KMOD_CTRL) status |= 0x04;
    // Bit 3 (Alt) stays clear: the keyboard hook keeps Alt from the BIOS.
    if (ourLocks(mod) & KMOD_NUM) status |= 0x20;
    if (ourLocks(mod) & KMOD_CAPS) status |= 0x40;
    return status;
}

// Only the lock states can be set; the shift keys are whatever the user holds.
void setWindowKeyboardStatus(uint8_t status) {
    locks.wanted = ((status & 0x40) ? KMOD_CAPS : 0) | ((status & 0x20) ? KMOD_NUM : 0);
    locks.flip = locks.wanted ^ hostLocks();
    locks.settleOnFocus = (SDL_GetWindowFlags(win.window) & SDL_WINDOW_INPUT_FOCUS) == 0;
}

void windowWaitMilliseconds(uint16_t ms) {
    if (ms == 0 || platformRunningUnpaced()) return;
    const uint64_t before = hostNanoseconds();
    SDL_Delay(ms);
    windowAudioWaited(hostNanoseconds() - before);
}

bool windowJoystickButtons(uint8_t& pressedMask) {
    if (stick.controller != nullptr) {
        pressedMask = uint8_t((SDL_GameControllerGetButton(stick.controller, SDL_CONTROLLER_BUTTON_A) ? 1 : 0) |
                              (SDL_GameControllerGetButton(stick.controller, SDL_CONTROLLER_BUTTON_B) ? 2 : 0));
        return true;
    }
    if (stick.joystick != nullptr) {
        const int buttons = SDL_JoystickNumButtons(stick.joystick);
        pressedMask = uint8_t((buttons > 0 && SDL_JoystickGetButton(stick.joystick, 0) ? 1 : 0) |
                              (buttons > 1 && SDL_JoystickGetButton(stick.joystick, 1) ? 2 : 0));
        return true;
    }
    return false;
}

// Raw readings 0 to 255 with the centre near 128, as a PC game port's counts go; the game port's
// own calibration stretches whatever range the stick really covers.
uint16_t rawReading(int16_t axis) { return uint16_t((int32_t(axis) + 32768) >> 8); }

bool windowJoystickPosition(uint16_t& x, uint16_t& y) {
    if (stick.controller != nullptr) {
        x = rawReading(SDL_GameControllerGetAxis(stick.controller, SDL_CONTROLLER_AXIS_LEFTX));
        y = rawReading(SDL_GameControllerGetAxis(stick.controller, SDL_CONTROLLER_AXIS_LEFTY));
        return true;
    }
    if (stick.joystick != nullptr && SDL_JoystickNumAxes(stick.joystick) >= 2) {
        x = rawReading(SDL_JoystickGetAxis(stick.joystick, 0));
        y = rawReading(SDL_JoystickGetAxis(stick.joystick, 1));
        return true;
    }
    return false;
}

void restartPacing(uint32_t cycles) {
    pacing.started = true;
    pacing.lastCycles = cycles;
    pacing.cyclesSinceBase = 0;
    pacing.baseNs = hostNanoseconds();
}

void paceWindow(uint32_t cycles) {
    const bool fullSpeed = platformRunningUnpaced();
    windowAudioAdvance(cycles, fullSpeed);
    const uint32_t delta = cycles - pacing.lastCycles;   // wraps correctly at 2^32
    // Full speed, the first call, or a counter that jumped (a processor reset sets it to zero):
    // the clock starts again from here.
    if (!pacing.started || fullSpeed || delta > emulatedCyclesPerSecond) {
        restartPacing(cycles);
    } else {
        pacing.lastCycles = cycles;
        pacing.cyclesSinceBase += delta;
        const uint64_t dueNs = pacing.baseNs + pacing.cyclesSinceBase * 1000000000ull / emulatedCyclesPerSecond;
        const uint64_t now = hostNanoseconds();
        if (now > dueNs + resyncBehindNs) {
            restartPacing(cycles);   // after a menu, or a host too slow: do not race to catch up
        } else if (now < dueNs) {
            std::this_thread::sleep_for(std::chrono::nanoseconds(dueNs - now));
        }
    }
    windowAudioSliceStarts();
    pumpWindowEvents();
}

// Mesa's software rasteriser (a virtual X server, or a desktop without a graphics driver) spends
// milliseconds of its own threads on every present of a large window, more than the emulation
// itself costs at the Apple's speed; SDL's software renderer puts the same picture straight
// into the window for a fraction of that. A real graphics card keeps the accelerated renderer.
bool renderedBySoftwareOpenGl(SDL_Renderer* renderer) {
    SDL_RendererInfo info{};
    if (SDL_GetRendererInfo(renderer, &info) != 0 || std::strncmp(info.name, "opengl", 6) != 0) return false;
    if (SDL_GL_GetCurrentContext() == nullptr) return false;
    using GetString = const GLubyte*(APIENTRY*)(GLenum);
    const auto getString = reinterpret_cast<GetString>(SDL_GL_GetProcAddress("glGetString"));
    const GLubyte* name = getString != nullptr ? getString(GL_RENDERER) : nullptr;
    if (name == nullptr) return false;
    const char* text = reinterpret_cast<const char*>(name);
    return std::strstr(text, "llvmpipe") != nullptr || std::strstr(text, "softpipe") != nullptr ||
           std::strstr(text, "Software Rasterizer") != nullptr;
}

// With no graphics device node at all, any OpenGL here could only be the software rasteriser,
// and merely starting it keeps its threads and some 70 MB for the rest of the run.
bool graphicsDevicePresent() {
    return access("/dev/dri", F_OK) == 0 || access("/dev/nvidia0", F_OK) == 0 || access("/dev/nvidiactl", F_OK) == 0;
}

SDL_Renderer* softwareRenderer(SDL_Window* window) {
    SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");   // the window's own surface, not OpenGL
    SDL_Renderer* renderer = SDL_CreateRenderer(window, -1, SDL_RENDERER_SOFTWARE);
    return renderer != nullptr ? renderer : SDL_CreateRenderer(window, -1, 0);
}

SDL_Renderer* createRenderer(SDL_Window* window) {
    // A renderer the user chose by SDL's own variable is left as chosen.
    if (std::getenv("SDL_RENDER_DRIVER") != nullptr) return SDL_CreateRenderer(window, -1, 0);
    if (!graphicsDevicePresent()) return softwareRenderer(window);
    SDL_Renderer* renderer = SDL_CreateRenderer(window, -1, 0);
    if (renderer == nullptr || !renderedBySoftwareOpenGl(renderer)) return renderer;
    SDL_DestroyRenderer(renderer);
    return softwareRenderer(window);
}

// Without this a user on a machine with no display would see nothing at all happen.
void noWindow() {
    std::fprintf(stderr, "No window could be opened (%s).\n", SDL_GetError());
}

void setWindowMouseWanted(bool wanted) {
    if (wanted && !mouse.wanted) hostPostWindowNotice("Mouse card on: click into the window to capture the mouse");
    mouse.wanted = wanted;
    if (!wanted) captureMouse(false);
}

bool takeWindowMouseMotion(int& dx, int& dy, bool& down) {
    if (!mouse.captured) return false;
    dx = mouse.dx;
    dy = mouse.dy;
    down = mouse.down;
    mouse.dx = mouse.dy = 0;
    return true;
}

const PlatformBackend windowBackend = {
    closeWindow, pumpWindowEvents, waitWindowKey,
    windowKeyboardStatus, setWindowKeyboardStatus,
    windowAudioToggle, windowAudioTone, windowWaitMilliseconds, windowAudioBell,
    windowJoystickButtons, windowJoystickPosition, paceWindow,
    windowAudioListening, setWindowMouseWanted, takeWindowMouseMotion,
};

}  // namespace

const PlatformBackend* openWindowBackend() {
    // Our own handlers for SIGTERM, SIGHUP and SIGINT stay: they run the normal shutdown.
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    SDL_SetHint(SDL_HINT_RENDER_SCALE_QUALITY, "0");   // sharp pixels
    if (SDL_Init(SDL_INIT_VIDEO | SDL_INIT_EVENTS) != 0) {
        noWindow();
        return nullptr;
    }
    // With no display SDL falls back on drivers that draw nowhere: that is our headless backend's
    // job, without the pacing and with the key scripts.
    const char* driver = SDL_GetCurrentVideoDriver();
    if (driver == nullptr || std::strcmp(driver, "offscreen") == 0 || std::strcmp(driver, "dummy") == 0) {
        SDL_SetError("no display");
        noWindow();
        SDL_Quit();
        return nullptr;
    }
    win = Window{};
    // Twice the full picture's width at 4:3, so every one of its columns is two of the screen's,
    // or the largest 4:3 size that fits a small screen. The usable area does not count the title
    // bar the window manager adds above the window, so room is left for it: without it, a
    // 1280 x 800 screen cut the status row off the window's foot.
    int width = 1280, height = 960;
    SDL_Rect usable;
    if (SDL_GetDisplayUsableBounds(0, &usable) == 0 && usable.w > 0 && usable.h > 0) {
        while ((width > usable.w || height + windowDecorationAllowance > usable.h) && width > 320) {
            width -= 64;
            height -= 48;
        }
    }
    win.window = SDL_CreateWindow(platformWindowTitle(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, width, height,
                                  SDL_WINDOW_RESIZABLE);
    if (win.window != nullptr) win.renderer = createRenderer(win.window);
    if (win.renderer != nullptr) {
        win.frameTexture = SDL_CreateTexture(win.renderer, SDL_PIXELFORMAT_XRGB8888, SDL_TEXTUREACCESS_STREAMING,
                                             hostFrameWidth, hostFrameHeight);
        win.pictureTexture = SDL_CreateTexture(win.renderer, SDL_PIXELFORMAT_XRGB8888, SDL_TEXTUREACCESS_STREAMING,
                                               fullPictureColumns, fullPictureRows);
        win.consoleTexture = SDL_CreateTexture(win.renderer, SDL_PIXELFORMAT_RGB24, SDL_TEXTUREACCESS_STREAMING,
                                               consolePixelWidth, consolePixelHeight);
    }
    if (win.frameTexture == nullptr || win.pictureTexture == nullptr || win.consoleTexture == nullptr) {
        noWindow();
        closeWindow();
        return nullptr;
    }
    SDL_StopTextInput();   // keys are read by position; no input-method window may pop up
    // Sound and the joystick are extras: the window works without them.
    // With no sound card only a sound server can play; asking ALSA as well just fills the
    // terminal with its complaints.
    if (std::getenv("SDL_AUDIODRIVER") == nullptr && access("/dev/snd", F_OK) != 0) {
        SDL_SetHint(SDL_HINT_AUDIODRIVER, "pipewire,pulseaudio");
    }
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) == 0) windowAudioOpen();
    if (SDL_InitSubSystem(SDL_INIT_GAMECONTROLLER) == 0) openJoystick();
    pacing = Pacing{};
    locks = Locks{};
    win.shownTitleGeneration = hostTitleGeneration();
    SDL_EventState(SDL_DROPFILE, SDL_ENABLE);
    present(true);
    return &windowBackend;
}
