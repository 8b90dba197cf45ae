// platform/platform.cpp: the one place that knows which backend is active. It owns what
// both backends share (the frame, colour registers, font, console cells, key queue, paste
// text, quit request) and forwards the host-specific calls to the active backend's record.
#include "platform/platform.h"

#include <chrono>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>

#include "platform/files.h"
#include "platform/platformInternal.h"
#include "platform/soundMix.h"
#include "platform/speakerWave.h"

namespace {

// Keeps the host side of the emulator in a few file-level objects and moves data between the
// emulator's platform calls and the backend that `active` points to. Pictures, cells and colour
// registers are written into `screen`, generation counters record that something changed, and the
// hostRender functions turn the stored indices into RGB on request. Keys, pasted text and dropped
// files travel the other way through fixed-size buffers that the emulator empties at its own pace.
// The calls that take keys or pasted text pump the backend's events first, so fresh input is in
// the buffers before they are read.
HostScreen screen;

constexpr int keyQueueSize = 256;
// Each key as the Apple's keyboard gives it and as the console takes it: the two differ only
// where the emulator's Caps Lock and the host's own do.
struct KeyQueue {
    // The two arrays run in parallel: one slot describes one key press, so both words are written
    // and removed together.
    uint16_t words[keyQueueSize];
    uint16_t consoleWords[keyQueueSize];
    // `head` is the oldest waiting key. The next free slot is not stored but worked out as (head +
    // count) % keyQueueSize.
    int head, count;
};
KeyQueue keys;

constexpr size_t pasteCapacity = 65536;
struct PasteText {
    char text[pasteCapacity];
    // The unread bytes are text[start] up to text[start + length - 1]. Reading moves `start`
    // forward, and pasteByte slides the rest back to the front when the end of the buffer is
    // reached.
    size_t start, length;
    bool lastWasCarriageReturn;   // so \r\n counts as one line end
};
PasteText paste;

struct Desktop {
    char title[platformWindowTitleSize];
    // Goes up when the stored title changes, so a reader can compare numbers instead of strings.
    uint32_t titleGeneration;
    char drops[platformDropQueueSize][platformDroppedPathSize];
    int dropHead, dropCount;
    int lostDrops;
    char notice[platformWindowNoticeSize];   // "" when none waits
};
Desktop desktop;

struct HostFlags {
    bool fullSpeed;
    // Kept apart from `fullSpeed` so that the end of a disk load does not switch off the full
    // speed the user chose.
    bool diskFullSpeed;
    bool leftAlt, rightAlt;
    uint16_t keysDown;    // the window's count
    bool keyHeld;         // held as a script says
    bool quitRequested;
};
HostFlags flags;

// Set from a signal handler: nothing else may be touched there.
volatile std::sig_atomic_t quitSignal = 0;

// Points at the headless record from the start and is never null, so calls made before
// platformInit or after platformShutdown still have a backend to go to.
const PlatformBackend* active = &headlessBackend;
Backend activeKind = Backend::Headless;
const std::chrono::steady_clock::time_point startTime = std::chrono::steady_clock::now();

// The first signal asks for the normal shutdown. While it runs, more SIGTERM and SIGHUP are
// ignored: supervisors often send them in twos, and cutting the shutdown short would lose the
// settings, the pictures asked for and a track not yet written back. Only a second SIGINT, the
// user pressing Ctrl+C again because the shutdown hangs, ends the program at once.
extern "C" void onQuitSignal(int signalNumber) {
    if (quitSignal == 0) {
        quitSignal = 1;
        return;
    }
    if (signalNumber != SIGINT) return;
    // The signal being handled is blocked until its handler returns, so the raised SIGINT stays
    // pending for that moment and then meets the default action, which ends the process.
    std::signal(SIGINT, SIG_DFL);
    std::raise(SIGINT);
}

void installQuitSignals() {
    struct sigaction action;
    // Zeroing leaves sa_flags at 0. Without SA_RESTART, a blocking system call may return early
    // with EINTR when one of these signals arrives.
    std::memset(&action, 0, sizeof action);
    action.sa_handler = onQuitSignal;
    sigemptyset(&action.sa_mask);
    sigaction(SIGTERM, &action, nullptr);
    sigaction(SIGHUP, &action, nullptr);
    sigaction(SIGINT, &action, nullptr);
}

// Appends one byte behind the unread text. When the end of the buffer is reached but earlier bytes
// have been read, the unread part moves to the front first: with start 1000 and length 64536 the
// end is 65536, so the move frees 1000 bytes. memmove is needed because the two ranges can
// overlap.
void pasteByte(char c) {
    const size_t end = paste.start + paste.length;
    if (end >= pasteCapacity) {
        if (paste.start == 0) return;                 // full: the rest of a huge paste is lost
        std::memmove(paste.text, paste.text + paste.start, paste.length);
        paste.start = 0;
    }
    paste.text[paste.start + paste.length] = c;
    paste.length++;
}

// The screenshot's pixels, 640 x 400: not on the stack, and kept so no screenshot allocates.
uint8_t screenshotRgb[hostPictureSize * 2 * 3];

void loadColourLookup(uint8_t (&lookup)[256][3]) {
    for (int i = 0; i < 256; i++) {
        // Scales 6 bits to 8 so that 63 becomes exactly 255; 32 gives 8160 / 63 = 129, rounded
        // down. Shifting left by two would stop at 252 and leave white slightly grey.
        for (int c = 0; c < 3; c++) lookup[i][c] = uint8_t(screen.colorRegisters[i][c] * 255 / 63);
    }
}

// Either the full path or, with numbered, the next free tandrel-NNNN.png, whose name is then
// left in `name`.
bool writeScreenshot(const char* path, bool numbered, char (&name)[platformScreenshotNameSize]) {
    hostRenderFullPicture(screenshotRgb, 2);
    if (!numbered) return writeRgbPng(path, screenshotRgb, fullPictureColumns, 2 * fullPictureRows);
    for (int number = 1; number <= 9999; number++) {
        std::snprintf(name, sizeof name, "tandrel-%04d.png", number);
        // Cleared before each try, because the test below reads errno after a failure and an old
        // EEXIST would pass for a taken name.
        errno = 0;
        if (writeRgbPng(name, screenshotRgb, fullPictureColumns, 2 * fullPictureRows, true)) return true;
        if (errno != EEXIST) return false;   // not a taken name: the directory cannot be written
    }
    return false;
}

}  // namespace

// Indexed by one nibble of a cell's attribute. Entries 8 to 15 are the brighter versions of 0 to
// 7, and entry 6 has its green halved to 85, which makes it brown rather than dark yellow.
const uint8_t textColors[16][3] = {
    {0, 0, 0},       {0, 0, 170},     {0, 170, 0},     {0, 170, 170},
    {170, 0, 0},     {170, 0, 170},   {170, 85, 0},    {170, 170, 170},
    {85, 85, 85},    {85, 85, 255},   {85, 255, 85},   {85, 255, 255},
    {255, 85, 85},   {255, 85, 255},  {255, 255, 85},  {255, 255, 255},
};

const HostScreen& hostScreen() { return screen; }
HostScreen& hostScreenForWrite() { return screen; }

namespace {
// Adds one key press for both readers, or drops it when 256 are waiting, so the older keys keep
// their order. The index wraps: head 250 with 10 waiting puts the new key at 260 % 256 = 4.
void pushKeyWords(uint16_t word, uint16_t consoleWord) {
    if (keys.count == keyQueueSize) return;
    const int at = (keys.head + keys.count) % keyQueueSize;
    keys.words[at] = word;
    keys.consoleWords[at] = consoleWord;
    keys.count++;
}
}  // namespace

// Handles a hot key here or leaves it to the caller through the return value; a hot key is not
// queued. Any other key is translated twice, once with the emulator's Caps Lock for the Apple and
// once with the host's own for the console.
HostHotKey hostKeyPressed(HostKey key, uint8_t modifiers) {
    const HostHotKey hotKey = hostHotKeyFor(key, modifiers);
    switch (hotKey) {
    case HostHotKey::ToggleFullSpeed: flags.fullSpeed = !flags.fullSpeed; break;
    case HostHotKey::SaveScreenshot:
        // A failure reaches the status row by way of the window's notice.
    {
        char name[platformScreenshotNameSize];
        char notice[platformWindowNoticeSize];
        if (platformSaveNumberedScreenshot(name)) std::snprintf(notice, sizeof notice, "Screenshot saved: %s", name);
        else std::snprintf(notice, sizeof notice, "%s", "Screenshot not written");
        hostPostWindowNotice(notice);
        break;
    }
    case HostHotKey::Paste: break;              // the window fetches the clipboard itself
    case HostHotKey::ToggleFullScreen: break;   // the window's own business
    case HostHotKey::None: {
        // The PC's keyboard hook keeps Alt from the BIOS, so Alt+letter types the plain letter
        // while the held flags tell the game port. Alt+F12 is the one Alt word the emulator
        // documents (a reset key), so it keeps its own word.
        uint8_t apple = modifiers & uint8_t(~hostTypedCapsLock);
        if (key != HostKey::F12) apple &= uint8_t(~hostAlt);
        // The console starts from the Apple's modifiers, so Alt is treated alike, and swaps only
        // the Caps Lock bit. With the emulator's lock on and the host's off, the A key queues 'A'
        // for the Apple and 'a' for the menus.
        uint8_t console = apple & uint8_t(~hostCapsLock);
        if (modifiers & hostTypedCapsLock) console |= hostCapsLock;
        uint16_t word, consoleWord;
        // Both translations must succeed, since the slot holds a pair and a reader must not find
        // an unset word in it.
        if (biosKeyWord(key, apple, word) && biosKeyWord(key, console, consoleWord)) {
            pushKeyWords(word, consoleWord);
        }
        break;
    }
    }
    return hotKey;
}

void hostSetAltHeld(bool left, bool right) {
    flags.leftAlt = left;
    flags.rightAlt = right;
}

void hostSetKeysDown(uint16_t count) { flags.keysDown = count; }

// Takes the oldest key press and returns the word meant for this reader. The press is then gone
// for the other reader too, as there is one queue and not two. `word` is left untouched when the
// queue is empty.
bool hostKeyQueuePop(uint16_t& word, KeyReader reader) {
    if (keys.count == 0) return false;
    word = reader == KeyReader::Console ? keys.consoleWords[keys.head] : keys.words[keys.head];
    keys.head = (keys.head + 1) % keyQueueSize;
    keys.count--;
    return true;
}

bool hostKeyQueueEmpty() { return keys.count == 0; }

namespace {
// Palette indices through the colour registers as RGB bytes, each row written `rowsEach` times.
void renderRgb(const uint8_t* indices, int width, int height, uint8_t* rgb, int rowsEach) {
    uint8_t lookup[256][3];
    loadColourLookup(lookup);
    const size_t rowBytes = size_t(width) * 3;
    for (int y = 0; y < height; y++) {
        const uint8_t* from = indices + y * width;
        uint8_t* row = rgb + size_t(y) * size_t(rowsEach) * rowBytes;
        for (int x = 0; x < width; x++) std::memcpy(row + 3 * x, lookup[from[x]], 3);
        for (int copy = 1; copy < rowsEach; copy++) std::memcpy(row + copy * rowBytes, row, rowBytes);
    }
}

// The same as 0x00RRGGBB words, `pitch` bytes from one row to the next.
void renderPixels(const uint8_t* indices, int width, int height, uint32_t* pixels, int pitch) {
    uint8_t rgb[256][3];
    loadColourLookup(rgb);
    uint32_t lookup[256];
    for (int i = 0; i < 256; i++) lookup[i] = uint32_t(rgb[i][0]) << 16 | uint32_t(rgb[i][1]) << 8 | rgb[i][2];
    for (int y = 0; y < height; y++) {
        // The step between rows is done in bytes because `pitch` may be larger than width * 4;
        // pointer arithmetic on uint32_t would count it in pixels.
        uint32_t* row = reinterpret_cast<uint32_t*>(reinterpret_cast<uint8_t*>(pixels) + size_t(y) * size_t(pitch));
        const uint8_t* from = indices + y * width;
        for (int x = 0; x < width; x++) row[x] = lookup[from[x]];
    }
}
}  // namespace

void hostRenderFrame(uint8_t* rgb) { renderRgb(screen.frame, hostFrameWidth, hostFrameHeight, rgb, 1); }

void hostRenderFullPicture(uint8_t* rgb, int rowsEach) {
    renderRgb(screen.fullPicture, fullPictureColumns, fullPictureRows, rgb, rowsEach);
}

void hostRenderFramePixels(uint32_t* pixels, int pitch) {
    renderPixels(screen.frame, hostFrameWidth, hostFrameHeight, pixels, pitch);
}

void hostRenderFullPicturePixels(uint32_t* pixels, int pitch) {
    renderPixels(screen.fullPicture, fullPictureColumns, fullPictureRows, pixels, pitch);
}

// Draws the 80 x 25 cells as 640 x 200 RGB bytes, so `rgb` needs 384,000 of them. A cell of 0x1E41
// is glyph 0x41 in colour 14 on colour 1, yellow on blue. The background uses all four high bits,
// so the top bit means a bright background and not blinking.
void hostRenderConsole(uint8_t* rgb, bool cursorOn) {
    constexpr int width = consoleColumns * 8;
    for (int row = 0; row < consoleRows; row++) {
        for (int column = 0; column < consoleColumns; column++) {
            const uint16_t cell = screen.cells[row][column];
            const uint8_t* glyph = screen.font[cell & 0xFF];
            const uint8_t* fg = textColors[(cell >> 8) & 0x0F];
            const uint8_t* bg = textColors[(cell >> 12) & 0x0F];
            const bool cursorHere = cursorOn && screen.cursorShape == CursorShape::Normal &&
                                    row == screen.cursorRow && column == screen.cursorColumn;
            for (int y = 0; y < 8; y++) {
                uint8_t bits = glyph[y];
                if (cursorHere && y >= 6) bits = 0xFF;    // the PC's underline cursor
                uint8_t* out = rgb + 3 * ((row * 8 + y) * width + column * 8);
                for (int x = 0; x < 8; x++) {
                    std::memcpy(out + 3 * x, (bits & (0x80 >> x)) ? fg : bg, 3);
                }
            }
        }
    }
}

// Finds the largest 4:3 rectangle that fits the window and centres it. 1920 x 1080 gives 5760 >
// 4320, so the height limits: 1440 x 1080 at x = 240. 1000 x 1000 gives 3000 against 4000, so the
// width limits: 1000 x 750 at y = 125. A window without area gives an empty rectangle.
HostRect hostFitPicture(int windowWidth, int windowHeight) {
    HostRect rect{0, 0, 0, 0};
    if (windowWidth <= 0 || windowHeight <= 0) return rect;
    // 64 bits: a product of two large sizes must not overflow.
    if (int64_t{windowWidth} * 3 > int64_t{windowHeight} * 4) {
        rect.height = windowHeight;
        rect.width = int(int64_t{windowHeight} * 4 / 3);
    } else {
        rect.width = windowWidth;
        rect.height = int(int64_t{windowWidth} * 3 / 4);
    }
    rect.x = (windowWidth - rect.width) / 2;
    rect.y = (windowHeight - rect.height) / 2;
    return rect;
}

// Lists the parts of the window the picture leaves free. The fitted picture fills the window in at
// least one direction, so the bars are either left and right or above and below, and two slots are
// enough. For 1920 x 1080 they are 240 wide, at x = 0 and x = 1680. With a single spare column the
// offset rounds down to 0 and only the right bar is returned.
int hostPictureBars(int windowWidth, int windowHeight, HostRect (&bars)[2]) {
    const HostRect picture = hostFitPicture(windowWidth, windowHeight);
    int count = 0;
    if (picture.width == 0 || picture.height == 0) return 0;
    if (picture.width < windowWidth) {
        if (picture.x > 0) bars[count++] = HostRect{0, 0, picture.x, windowHeight};
        const int right = picture.x + picture.width;
        if (right < windowWidth) bars[count++] = HostRect{right, 0, windowWidth - right, windowHeight};
    } else if (picture.height < windowHeight) {
        if (picture.y > 0) bars[count++] = HostRect{0, 0, windowWidth, picture.y};
        const int bottom = picture.y + picture.height;
        if (bottom < windowHeight) bars[count++] = HostRect{0, bottom, windowWidth, windowHeight - bottom};
    }
    return count;
}

void platformSetWindowTitle(const char* title) {
    // Compares only the 255 bytes that can be stored. A longer title set again would otherwise
    // differ from its own cut copy and raise the generation on each call.
    if (std::strncmp(desktop.title, title, sizeof desktop.title - 1) == 0) return;
    std::snprintf(desktop.title, sizeof desktop.title, "%s", title);
    desktop.titleGeneration++;
}

const char* platformWindowTitle() { return desktop.title; }
uint32_t hostTitleGeneration() { return desktop.titleGeneration; }

// Queues one path behind those waiting. With dropHead 3 and two waiting, the slot is (3 + 2) % 4 =
// 1. A refused name still takes its slot, as an empty string, so the reader learns of the drop.
void platformDropFile(const char* path) {
    if (desktop.dropCount == platformDropQueueSize) {
        desktop.lostDrops++;
        return;
    }
    char* slot = desktop.drops[(desktop.dropHead + desktop.dropCount) % platformDropQueueSize];
    // A name that cannot be kept whole is refused, not cut.
    if (!keepFileName(slot, platformDroppedPathSize, path)) slot[0] = '\0';
    desktop.dropCount++;
}

// There is room for one notice: a new one replaces one not yet taken, and text beyond 63 bytes is
// cut.
void hostPostWindowNotice(const char* text) { std::snprintf(desktop.notice, sizeof desktop.notice, "%s", text); }

bool platformTakeWindowNotice(char* text, size_t capacity) {
    if (desktop.notice[0] == '\0' || capacity == 0) return false;
    std::snprintf(text, capacity, "%s", desktop.notice);
    desktop.notice[0] = '\0';
    return true;
}

bool platformTakeDroppedFile(char* path, size_t capacity) {
    if (desktop.dropCount == 0 || capacity == 0) return false;
    // A path too long for the caller's buffer comes out as an empty name and still leaves the
    // queue, so true does not promise a usable path.
    if (!keepFileName(path, capacity, desktop.drops[desktop.dropHead])) path[0] = '\0';
    desktop.dropHead = (desktop.dropHead + 1) % platformDropQueueSize;
    desktop.dropCount--;
    return true;
}

int platformTakeLostDrops() {
    const int lost = desktop.lostDrops;
    desktop.lostDrops = 0;
    return lost;
}

// Counts from program start on the steady clock, so a change of the system's time of day cannot
// make it jump or run backwards.
uint64_t hostNanoseconds() {
    return uint64_t(std::chrono::duration_cast<std::chrono::nanoseconds>(
                        std::chrono::steady_clock::now() - startTime).count());
}

Backend platformInit(bool wantWindow) {
    installQuitSignals();
    active->close();   // a second start-up closes the window the first one opened
    // Headless is put in place before a window is tried, so if the window cannot be opened there
    // is nothing to undo.
    active = &headlessBackend;
    activeKind = Backend::Headless;
#if defined(TANDREL_HAVE_SDL)
    if (wantWindow) {
        if (const PlatformBackend* window = openWindowBackend()) {
            active = window;
            activeKind = Backend::Window;
        }
    }
#else
    if (wantWindow) std::fprintf(stderr, "Built without SDL2: no window can be opened.\n");
#endif
    return activeKind;
}

// Falls back to headless after closing, so later platform calls still work on the shared state,
// which is left as it was.
void platformShutdown() {
    active->close();
    active = &headlessBackend;
    activeKind = Backend::Headless;
}

Backend platformBackend() { return activeKind; }

// Only the mode changes; the last picture shown stays in `screen`. The raised generation marks the
// picture as needing to be drawn.
void platformEnterGraphicsMode() {
    screen.graphicsMode = true;
    screen.frameGeneration++;
}

void platformEnterTextMode() {
    screen.graphicsMode = false;
    for (auto& row : screen.cells) {
        // 0x20 is a space and 0x07 is light grey on black.
        for (uint16_t& cell : row) cell = 0x0720;
    }
    screen.cursorColumn = 0;
    screen.cursorRow = 0;
    screen.consoleGeneration++;
}

bool platformInGraphicsMode() { return screen.graphicsMode; }

void platformSetColorRegister(uint8_t index, uint8_t r6, uint8_t g6, uint8_t b6) {
    uint8_t* reg = screen.colorRegisters[index];
    // Flashing text sets the same values again on most frames: the picture has not changed.
    if (reg[0] == (r6 & 0x3F) && reg[1] == (g6 & 0x3F) && reg[2] == (b6 & 0x3F)) return;
    screen.colorRegisters[index][0] = r6 & 0x3F;
    screen.colorRegisters[index][1] = g6 & 0x3F;
    screen.colorRegisters[index][2] = b6 & 0x3F;
    screen.frameGeneration++;
}

void platformShowFrame(const uint8_t* indices) {
    std::memcpy(screen.frame, indices, hostFrameSize);
    // One flat loop is enough because both pictures have 200 rows and one is exactly twice as
    // wide. Frame index 321, row 1 column 1, goes to 642 and 643, which are row 1 columns 2 and 3.
    for (int i = 0; i < hostFrameSize; i++) screen.fullPicture[2 * i] = screen.fullPicture[2 * i + 1] = indices[i];
    screen.frameGeneration++;
}

void platformShowPictures(const uint8_t* frame, const uint8_t* fullPicture) {
    std::memcpy(screen.frame, frame, hostFrameSize);
    std::memcpy(screen.fullPicture, fullPicture, hostPictureSize);
    screen.frameGeneration++;
}

const uint8_t* platformFrame() { return screen.frame; }
const uint8_t* platformFullPicture() { return screen.fullPicture; }

void platformColorRegister(uint8_t index, uint8_t& r6, uint8_t& g6, uint8_t& b6) {
    r6 = screen.colorRegisters[index][0];
    g6 = screen.colorRegisters[index][1];
    b6 = screen.colorRegisters[index][2];
}

void platformSetFont(const uint8_t glyphs[256][8]) {
    std::memcpy(screen.font, glyphs, sizeof screen.font);
    screen.consoleGeneration++;
}

bool platformWriteFramePng(const char* path) {
    static uint8_t rgb[hostFrameSize * 3];   // not on the stack: 192,000 bytes
    hostRenderFrame(rgb);
    return writeRgbPng(path, rgb, hostFrameWidth, hostFrameHeight);
}

bool platformWriteScreenshot(const char* path) {
    if (path == nullptr || *path == '\0') return false;
    // writeScreenshot takes the name by reference but does not touch it when a path is given.
    char unused[platformScreenshotNameSize];
    return writeScreenshot(path, false, unused);
}

void platformSetWindowPicture(WindowPicture picture) {
    if (screen.windowPicture == picture) return;
    screen.windowPicture = picture;
    // No pixel has changed, but the window now has to show the other picture, so this counts as a
    // new frame.
    screen.frameGeneration++;
}

WindowPicture platformWindowPicture() { return screen.windowPicture; }

bool platformWriteConsolePng(const char* path) {
    static uint8_t rgb[consoleColumns * 8 * consoleRows * 8 * 3];
    hostRenderConsole(rgb, false);
    return writeRgbPng(path, rgb, consoleColumns * 8, consoleRows * 8);
}

// `out` needs consoleTextSize bytes: 25 rows of 80 characters and a newline, plus the terminator,
// make 2026. A cell with character 0 looks blank on screen and is written as a space rather than
// '.'.
void platformConsoleText(char* out) {
    size_t used = 0;
    for (int row = 0; row < consoleRows; row++) {
        for (int column = 0; column < consoleColumns; column++) {
            const uint8_t c = uint8_t(screen.cells[row][column] & 0xFF);
            out[used++] = (c >= 0x20 && c < 0x7F) ? char(c) : (c == 0 ? ' ' : '.');
        }
        out[used++] = '\n';
    }
    out[used] = '\0';
}

bool platformWriteConsoleText(const char* path) {
    static char text[consoleTextSize];
    platformConsoleText(text);
    std::FILE* file = std::fopen(path, "wb");
    if (file == nullptr) return false;
    const size_t length = consoleTextSize - 1;
    bool ok = std::fwrite(text, 1, length, file) == length;
    // fclose stands first so that it runs even after a short write. Its result matters as well,
    // because buffered bytes may fail only when they are flushed.
    ok = std::fclose(file) == 0 && ok;
    if (!ok) std::remove(path);
    return ok;
}

bool platformSaveNumberedScreenshot(char (&name)[platformScreenshotNameSize]) {
    if (writeScreenshot(nullptr, true, name)) {
        std::printf("Screenshot saved: %s\n", name);
        std::fflush(stdout);
        return true;
    }
    // The failed attempt may have left the last name it tried here.
    name[0] = '\0';
    std::fprintf(stderr, "Cannot write a screenshot in the current folder\n");
    return false;
}

bool platformKeyWaiting() {
    active->pumpEvents();
    return keys.count > 0;
}

bool platformPollKey(uint16_t& word) {
    active->pumpEvents();
    return hostKeyQueuePop(word, KeyReader::Apple);
}

// Takes the console's version of a queued key, where platformPollKey takes the Apple's. The
// backend is asked to wait only when nothing is queued after pumping.
bool platformWaitKey(uint16_t& word) {
    active->pumpEvents();
    if (hostKeyQueuePop(word, KeyReader::Console)) return true;
    return active->waitKey(word);
}

uint8_t platformKeyboardStatus() { return active->keyboardStatus(); }
void platformSetKeyboardStatus(uint8_t status) { active->setKeyboardStatus(status); }
bool platformLeftAltHeld() { return flags.leftAlt; }
bool platformRightAltHeld() { return flags.rightAlt; }
void platformSetAltHeld(bool left, bool right) { hostSetAltHeld(left, right); }
// The window's count and the script's flag are separate, so releasing a key on one side does not
// cancel a key held on the other.
bool platformAnyKeyHeld() { return flags.keysDown != 0 || flags.keyHeld; }
void platformSetKeyHeld(bool held) { flags.keyHeld = held; }

// A scripted key is already a finished word, so both readers get the same one and neither Caps
// Lock alters it.
void platformPushKey(uint16_t word) { pushKeyWords(word, word); }

// Hands over at most `capacity` bytes and keeps the rest in order: with 100 waiting and room for
// 64, 36 stay for the next call.
size_t platformTakePastedText(char* buffer, size_t capacity) {
    active->pumpEvents();
    const size_t taken = paste.length < capacity ? paste.length : capacity;
    std::memcpy(buffer, paste.text + paste.start, taken);
    paste.start += taken;
    paste.length -= taken;
    // Going back to the front once all is read gives the next paste the whole buffer without a
    // move.
    if (paste.length == 0) paste.start = 0;
    return taken;
}

void platformPasteText(const char* text) {
    for (const char* p = text; *p != '\0'; p++) {
        const char c = *p;
        // The flag outlives the call, so a \r ending one paste and a \n opening the next still
        // make one line end. "a\r\nb\n" is stored as a, \r, b, \r.
        const bool afterReturn = paste.lastWasCarriageReturn;
        paste.lastWasCarriageReturn = c == '\r';
        if (c == '\r') {
            pasteByte('\r');
        } else if (c == '\n') {
            if (!afterReturn) pasteByte('\r');
        } else if (c == '\t' || (c >= 0x20 && c < 0x7F)) {
            pasteByte(c);
        }
    }
}

void platformSpeakerToggle(uint32_t cycle) { active->speakerToggle(cycle); }
void platformSpeakerTone(bool on, uint16_t hertz) { active->speakerTone(on, hertz); }
void platformWaitMilliseconds(uint16_t ms) { active->waitMilliseconds(ms); }

// Card samples go straight to the mixer and not through the backend record, unlike the speaker
// calls above.
void platformCardSound(const int16_t* stereo, int pairs) { soundMixAddCard(stereo, pairs); }
bool platformCardSoundWanted() { return active->cardSoundWanted(); }
bool platformStartWav(const char* path, const char** reason) { return wavStart(path, reason); }
bool platformFinishWav(const char** reason) { return wavFinish(reason); }
void platformSetMouseWanted(bool wanted) { active->setMouseWanted(wanted); }
bool platformTakeMouseMotion(int& dx, int& dy, bool& down) { return active->takeMouseMotion(dx, dy, down); }

namespace {
uint32_t bellsRung = 0;
}

void hostRingBell() {
    // Counted before the backend is told, so the count does not depend on whether the bell can be
    // heard. platformReset leaves it alone, so compare two readings rather than expecting it to
    // start from 0.
    bellsRung++;
    active->bell();
}

uint32_t platformBellCount() { return bellsRung; }

bool platformJoystickButtons(uint8_t& pressedMask) { return active->joystickButtons(pressedMask); }
bool platformJoystickPosition(uint16_t& x, uint16_t& y) { return active->joystickPosition(x, y); }

void platformPace(uint32_t cycles) { active->pace(cycles); }
bool platformFullSpeed() { return flags.fullSpeed; }
void platformSetFullSpeed(bool on) { flags.fullSpeed = on; }
void platformSetDiskFullSpeed(bool on) { flags.diskFullSpeed = on; }
bool platformRunningUnpaced() { return flags.fullSpeed || flags.diskFullSpeed; }

uint64_t platformWallMilliseconds() { return hostNanoseconds() / 1000000; }

// Two sources are combined because the signal handler may set only its own flag. Neither is
// cleared by reading; platformReset clears both.
bool platformQuitRequested() { return flags.quitRequested || quitSignal != 0; }
void platformRequestQuit() { flags.quitRequested = true; }

// Also runs before main through `startedBlank` below, so nothing called here may rely on
// platformInit or on objects in other files that are constructed at run time. The active backend
// and the font are not changed.
void platformReset() {
    std::memset(screen.frame, 0, sizeof screen.frame);
    std::memset(screen.fullPicture, 0, sizeof screen.fullPicture);
    screen.windowPicture = WindowPicture::Full;
    std::memset(screen.colorRegisters, 0, sizeof screen.colorRegisters);
    // Set here because platformEnterTextMode blanks the cells but keeps the attribute used for
    // writing.
    screen.attribute = 0x07;
    screen.cursorShape = CursorShape::Normal;
    platformEnterTextMode();
    keys = KeyQueue{};
    paste.start = 0;
    paste.length = 0;
    paste.lastWasCarriageReturn = false;
    // Clears both full-speed flags, the held Alt keys, the key-down state and the quit request in
    // one step.
    flags = HostFlags{};
    desktop.dropHead = desktop.dropCount = desktop.lostDrops = 0;
    desktop.notice[0] = '\0';
    platformSetWindowTitle("Tandrel");
    quitSignal = 0;
    platformSetScriptedJoystick(false, 0, 0, 0);
    speakerWaveReset();
    soundMixReset();
}

namespace {
// A program that never calls platformReset still starts with a blank light-grey console.
const bool startedBlank = (platformReset(), true);
}  // namespace
