// shell/keyboard.cpp: the run loop, the PC keyboard's hot keys and translation into the Apple's
// keyboard latch, and typing queued text (/keys, paste) at the pace the Apple takes keys.
// It never waits for a key while the emulation runs: one key at most per slice.
#include "shell/shell.h"

#include <cstdio>
#include <cstring>
#include <strings.h>

#include "bus/bus.h"
#include "bus/devices.h"
#include "cards/diskII.h"
#include "cards/mockingboard.h"
#include "cards/mouseCard.h"
#include "cards/printer.h"
#include "cpu/cpu.h"
#include "display/display.h"
#include "platform/keyWords.h"
#include "platform/platform.h"
#include "shell/desktop.h"
#include "shell/testRun.h"
#include "ui/ui.h"

namespace {

// Char waits for the Apple to take the key before; Key is a key word, as pressed; AltKey the
// same with Alt held; Wait a number of frames; Await, Snap and Text a text in the pool; Host
// one of the platform's own keys; MouseX and MouseY a place for the mouse card, one item each
// ({MOUSE X,Y}: the card moves at the Y), MouseButton its button down (1) or up (0).
enum class TypedKind : uint8_t { Char, Key, AltKey, Wait, Await, Snap, Text, Host, MouseX, MouseY, MouseButton };

struct TypedItem {
    TypedKind kind;
    uint16_t value;   // a character 1 to $7F, a key word, a number of frames, a pool offset or a HostHotKey
};

constexpr size_t typedCapacity = 65536;
// The texts of {AWAIT}, {SNAP} and {TEXT}, each ended by a zero. Filled from the start again
// whenever the queue has run empty.
constexpr size_t textPoolCapacity = 65536;

struct KeyboardState {
    KeyboardOptions options;
    TypedItem typed[typedCapacity];   // a ring: head is the next item, count items follow it
    size_t typedHead;
    size_t typedCount;
    uint32_t waitCycles;   // a {WAIT N} in progress: this much emulated time from waitStart
    uint32_t waitStart;
    char pasteBuffer[4096];
    char textPool[textPoolCapacity];
    size_t textPoolUsed;
    bool holdingTyped;         // a typed key is held down until the Apple has taken it
    bool untilSeen;            // the /until text has been on screen
    uint16_t mouseX;           // the X of a {MOUSE X,Y} whose Y comes next
    bool expectationsReported;
};

KeyboardState keyboard;
uint64_t cyclesRun;

// Hot keys (whole key words).
constexpr uint16_t keyCtrl2 = 0x0300;
constexpr uint16_t keyF2 = 0x3C00;
constexpr uint16_t keyF3 = 0x3D00;
constexpr uint16_t keyF4 = 0x3E00;
constexpr uint16_t keyF8 = 0x4200;
constexpr uint16_t keyF9 = 0x4300;
constexpr uint16_t keyF10 = 0x4400;
constexpr uint16_t keyCtrlBreak = 0x0000;
constexpr uint16_t keyCtrlF12 = 0x8A00;
constexpr uint16_t keyAltF12 = 0x8C00;
constexpr uint16_t keyBackspace = 0x0E08;
constexpr uint16_t keyBackspaceAsDelete = 0x0E7F;
constexpr uint8_t greyKeyCharacter = 0xE0;

struct WordPair {
    uint16_t from;
    uint16_t to;
};

// An Alt combination the BIOS saw arrives with character 0: the same key without Alt.
constexpr WordPair altReplacements[] = {
    {0x1E00, 0x1E61}, {0x3000, 0x3062}, {0x2E00, 0x2E63}, {0x2000, 0x2064}, {0x1200, 0x1265},   // a-e
    {0x2100, 0x2166}, {0x2200, 0x2267}, {0x2300, 0x2368}, {0x1700, 0x1769}, {0x2400, 0x246A},   // f-j
    {0x2500, 0x256B}, {0x2600, 0x266C}, {0x3200, 0x326D}, {0x3100, 0x316E}, {0x1800, 0x186F},   // k-o
    {0x1900, 0x1970}, {0x1000, 0x1071}, {0x1300, 0x1372}, {0x1F00, 0x1F73}, {0x1400, 0x1474},   // p-t
    {0x1600, 0x1675}, {0x2F00, 0x2F76}, {0x1100, 0x1177}, {0x2D00, 0x2D78}, {0x1500, 0x1579},   // u-y
    {0x2C00, 0x2C7A},                                                                           // z
    {0x7800, 0x0231}, {0x7900, 0x0332}, {0x7A00, 0x0433}, {0x7B00, 0x0534}, {0x7C00, 0x0635},   // 1-5
    {0x7D00, 0x0736}, {0x7E00, 0x0837}, {0x7F00, 0x0938}, {0x8000, 0x0A39}, {0x8100, 0x0B30},   // 6-0
    {0x8200, 0x0C2D}, {0x8300, 0x0D3D},                                                         // - =
    {0x1A00, 0x1A5B}, {0x1B00, 0x1B5D}, {0x2700, 0x273B}, {0x2B00, 0x2B5C},                     // [ ] ; '\'
    {0x0E00, 0x0E08}, {0x0100, 0x011B}, {0xA500, 0x0F09}, {0xA600, 0x1C0D},                     // BS Esc Tab Enter
    {0x3700, 0x372A}, {0x4A00, 0x4A2D}, {0x4E00, 0x4E2B}, {0xA400, 0x352F}, {0x3500, 0x352F},   // keypad * - + / and /
    {0x9800, 0x48E0}, {0xA000, 0x50E0}, {0x9B00, 0x4BE0}, {0x9D00, 0x4DE0},                     // grey arrows
};

struct GreyKey {
    uint16_t word;
    uint8_t character;
};

constexpr GreyKey greyKeys[] = {
    {0x4BE0, 0x08},   // Left
    {0x4DE0, 0x15},   // Right
    {0x48E0, 0x0B},   // Up
    {0x50E0, 0x0A},   // Down
    {0x53E0, 0x7F},   // grey Delete
};

struct NamedKey {
    const char* name;
    HostKey key;        // the PC key, for the modified forms ({SHIFT-TAB}, {ALT-F12} ...)
    TypedKind kind;     // and the unmodified form: a character or a key word
    uint16_t value;
};

// The names of /keys escapes. Characters wait for the Apple to take the previous key; the
// function keys act at once, as pressed.
constexpr NamedKey namedKeys[] = {
    {"RETURN", HostKey::Enter, TypedKind::Char, 0x0D},      {"ENTER", HostKey::Enter, TypedKind::Char, 0x0D},
    {"ESC", HostKey::Escape, TypedKind::Char, 0x1B},        {"TAB", HostKey::Tab, TypedKind::Char, 0x09},
    {"DELETE", HostKey::Delete, TypedKind::Char, 0x7F},     {"BACKSPACE", HostKey::Backspace, TypedKind::Char, 0x08},
    {"LEFT", HostKey::Left, TypedKind::Key, 0x4BE0},        {"RIGHT", HostKey::Right, TypedKind::Key, 0x4DE0},
    {"UP", HostKey::Up, TypedKind::Key, 0x48E0},            {"DOWN", HostKey::Down, TypedKind::Key, 0x50E0},
    {"HOME", HostKey::Home, TypedKind::Key, 0x47E0},        {"END", HostKey::End, TypedKind::Key, 0x4FE0},
    {"PGUP", HostKey::PageUp, TypedKind::Key, 0x49E0},      {"PGDN", HostKey::PageDown, TypedKind::Key, 0x51E0},
    {"INSERT", HostKey::Insert, TypedKind::Key, 0x52E0},
    {"F1", HostKey::F1, TypedKind::Key, 0x3B00},            {"F2", HostKey::F2, TypedKind::Key, 0x3C00},
    {"F3", HostKey::F3, TypedKind::Key, 0x3D00},            {"F4", HostKey::F4, TypedKind::Key, 0x3E00},
    {"F5", HostKey::F5, TypedKind::Key, 0x3F00},            {"F6", HostKey::F6, TypedKind::Key, 0x4000},
    {"F7", HostKey::F7, TypedKind::Key, 0x4100},            {"F8", HostKey::F8, TypedKind::Key, 0x4200},
    {"F9", HostKey::F9, TypedKind::Key, 0x4300},            {"F10", HostKey::F10, TypedKind::Key, 0x4400},
    {"F11", HostKey::F11, TypedKind::Key, 0x8500},          {"F12", HostKey::F12, TypedKind::Key, 0x8600},
    {"RESET", HostKey::None, TypedKind::Key, 0x8A00},
};

struct ModifierName {
    const char* prefix;
    uint8_t modifier;
};
constexpr ModifierName modifierNames[] = {{"SHIFT-", hostShift}, {"CTRL-", hostCtrl}, {"ALT-", hostAlt}};

// The escapes that carry a text of their own, kept as typed.
struct TextEscape {
    const char* keyword;
    TypedKind kind;
};
constexpr TextEscape textEscapes[] = {
    {"AWAIT ", TypedKind::Await}, {"SNAP ", TypedKind::Snap}, {"TEXT ", TypedKind::Text},
};

// What a menu reading a typed character would have got from the PC keyboard.
constexpr WordPair characterWords[] = {
    {0x0D, 0x1C0D}, {0x1B, 0x011B}, {0x09, 0x0F09}, {0x08, 0x0E08},
};

bool isLetter(uint8_t c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

void setLatchFromCharacter(uint8_t character) {
    setKeyboardLatch(static_cast<uint16_t>(character | 0x80));
}

void resetApple() {
    setKeyboardLatch(0);
    diskReset();
    // The slots' reset line: the Mockingboard falls silent and both cards let go of the IRQ line.
    mockingboardReset();
    mouseCardReset();
    cpuRequestReset();
    resetSoftSwitches();
    resetDisplaySwitches();
}

// Hot keys in their order; true when the key word was one and nothing more is to be done.
bool performHotKey(uint16_t word) {
    switch (word) {
    case keyCtrl2: setKeyboardLatch(0x80); return true;
    case keyF2: toggleHiresDisplay(); return true;
    case keyF3: cycleColorMode(); return true;
    case keyF8:
        if (keyboard.options.printScreenF8Disabled == 0) printScreen();
        return true;
    case keyF9: runMonitor(); return false;   // the word goes on and gives no key
    case keyF10: runMainMenu(); return true;
    case keyF4:
        if (platformLeftAltHeld() || platformRightAltHeld()) {
            setKeyboardLatch(0xFFFF);
            requestQuit();
            return true;
        }
        return false;
    case keyCtrlBreak:
    case keyCtrlF12:
    case keyAltF12: resetApple(); return true;
    default: return false;
    }
}

bool typedFull() {
    return keyboard.typedCount == typedCapacity;
}

void pushTyped(TypedItem item) {
    keyboard.typed[(keyboard.typedHead + keyboard.typedCount) % typedCapacity] = item;
    ++keyboard.typedCount;
}

TypedItem& frontTyped() {
    return keyboard.typed[keyboard.typedHead];
}

void popTyped() {
    keyboard.typedHead = (keyboard.typedHead + 1) % typedCapacity;
    --keyboard.typedCount;
}

const NamedKey* findNamedKey(const char* name) {
    for (const NamedKey& key : namedKeys) {
        if (std::strcmp(key.name, name) == 0) return &key;
    }
    return nullptr;
}

// A named key with modifiers ("SHIFT-F12", "CTRL-ALT-DEL" is not one: one modifier only) as a
// typed item: one of the platform's own keys, or the key word the PC would report.
bool modifiedKeyItem(const char* name, TypedItem& item) {
    for (const ModifierName& modifier : modifierNames) {
        const size_t length = std::strlen(modifier.prefix);
        if (std::strncmp(name, modifier.prefix, length) != 0) continue;
        const NamedKey* key = findNamedKey(name + length);
        if (key == nullptr || key->key == HostKey::None) return false;
        const HostHotKey hot = hostHotKeyFor(key->key, modifier.modifier);
        // A script has no clipboard to paste, and full screen is the window's own to switch: a
        // key that would quietly do nothing is refused instead.
        if (hot == HostHotKey::Paste || hot == HostHotKey::ToggleFullScreen) return false;
        if (hot != HostHotKey::None) {
            item = TypedItem{TypedKind::Host, static_cast<uint16_t>(hot)};
            return true;
        }
        uint16_t word = 0;
        // The PC's keyboard hook keeps Alt from the BIOS, so Alt+F4 reaches the poll as F4
        // with Alt held; every other Alt key has a word of its own.
        const uint8_t asPressed = key->key == HostKey::F4 ? 0 : modifier.modifier;
        if (!biosKeyWord(key->key, asPressed, word)) return false;
        item = TypedItem{modifier.modifier == hostAlt ? TypedKind::AltKey : TypedKind::Key, word};
        return true;
    }
    return false;
}

// "MOUSE X,Y" with X and Y 0 to 32767 (the card holds them to its window).
bool parseMousePlace(const char* name, uint16_t& x, uint16_t& y) {
    if (std::strncmp(name, "MOUSE ", 6) != 0) return false;
    uint32_t values[2] = {0, 0};
    const char* p = name + 6;
    for (int i = 0; i < 2; ++i) {
        if (*p < '0' || *p > '9') return false;
        for (; *p >= '0' && *p <= '9'; ++p) {
            values[i] = values[i] * 10 + static_cast<uint32_t>(*p - '0');
            if (values[i] > 0x7FFF) return false;
        }
        if (i == 0 && *p++ != ',') return false;
    }
    if (*p != '\0') return false;
    x = static_cast<uint16_t>(values[0]);
    y = static_cast<uint16_t>(values[1]);
    return true;
}

// Turns text into typed items; with `commit` false it only counts them, so that text that
// does not parse or fit queues nothing at all. Returns the item count, or -1 when unknown.
// `poolBytes` gets what the texts of the escapes need of the pool.
long parseTyped(const char* text, bool commit, size_t& poolBytes) {
    long items = 0;
    poolBytes = 0;
    auto add = [&](TypedKind kind, uint16_t value) {
        if (commit) pushTyped(TypedItem{kind, value});
        ++items;
    };
    for (const char* p = text; *p != '\0'; ++p) {
        const uint8_t c = static_cast<uint8_t>(*p);
        if (c == '\r') {
            add(TypedKind::Char, 0x0D);
            if (p[1] == '\n') ++p;   // one Return for a CR LF pair
        } else if (c == '\n') {
            add(TypedKind::Char, 0x0D);
        } else if (c == '{' && p[1] == '{') {
            add(TypedKind::Char, '{');
            ++p;
        } else if (c == '{') {
            const char* end = std::strchr(p, '}');
            if (end == nullptr) return -1;
            const size_t length = static_cast<size_t>(end - p - 1);
            if (length == 0) return -1;
            // Escapes with a text: the keyword in any case, the text exactly as written.
            bool known = false;
            for (const TextEscape& escape : textEscapes) {
                const size_t keywordLength = std::strlen(escape.keyword);
                if (length <= keywordLength || strncasecmp(p + 1, escape.keyword, keywordLength) != 0) continue;
                const size_t textLength = length - keywordLength;
                if (textPoolCapacity - keyboard.textPoolUsed < poolBytes + textLength + 1) return -1;
                const size_t offset = keyboard.textPoolUsed + poolBytes;
                if (commit) {
                    std::memcpy(keyboard.textPool + offset, p + 1 + keywordLength, textLength);
                    keyboard.textPool[offset + textLength] = '\0';
                }
                poolBytes += textLength + 1;
                add(escape.kind, static_cast<uint16_t>(offset));
                known = true;
                break;
            }
            if (known) {
                p = end;
                continue;
            }
            char name[24];   // the longest, "MOUSE 32767,32767", fits
            if (length >= sizeof name) return -1;
            std::memcpy(name, p + 1, length);
            name[length] = '\0';
            for (size_t i = 0; i < length; ++i) {
                if (name[i] >= 'a' && name[i] <= 'z') name[i] = static_cast<char>(name[i] - 'a' + 'A');
            }
            TypedItem modified{};
            uint16_t mouseX = 0, mouseY = 0;
            if (const NamedKey* key = findNamedKey(name)) {
                const HostHotKey hot = key->key == HostKey::None ? HostHotKey::None : hostHotKeyFor(key->key, 0);
                if (hot != HostHotKey::None) add(TypedKind::Host, static_cast<uint16_t>(hot));
                else add(key->kind, key->value);
                known = true;
            } else if (std::strncmp(name, "CTRL-", 5) == 0 && length == 6 && name[5] >= '@' && name[5] <= '_') {
                add(TypedKind::Char, static_cast<uint16_t>(name[5] & 0x1F));
                known = true;
            } else if (modifiedKeyItem(name, modified)) {
                add(modified.kind, modified.value);
                known = true;
            } else if (parseMousePlace(name, mouseX, mouseY)) {
                add(TypedKind::MouseX, mouseX);
                add(TypedKind::MouseY, mouseY);
                known = true;
            } else if (std::strcmp(name, "MOUSEDOWN") == 0 || std::strcmp(name, "MOUSEUP") == 0) {
                add(TypedKind::MouseButton, name[5] == 'D' ? 1 : 0);
                known = true;
            } else if (std::strncmp(name, "WAIT ", 5) == 0 && length > 5 && length <= 10) {
                uint32_t frames = 0;
                known = true;
                for (size_t i = 5; i < length; ++i) {
                    if (name[i] < '0' || name[i] > '9') known = false;
                    frames = frames * 10 + static_cast<uint32_t>(name[i] - '0');
                }
                if (known) {
                    // A pause longer than one item holds is split over several.
                    for (; frames > 0xFFFF; frames -= 0xFFFF) add(TypedKind::Wait, 0xFFFF);
                    if (frames > 0) add(TypedKind::Wait, static_cast<uint16_t>(frames));
                }
            }
            if (!known) return -1;
            p = end;
        } else if (c >= 1 && c <= 0x7F) {
            add(TypedKind::Char, c);
        }
        // Bytes beyond ASCII have no Apple key and are skipped.
    }
    return items;
}

const char* poolText(const TypedItem& item) {
    return keyboard.textPool + item.value;
}

// Alt held for the one key, as the keyboard hook would have it, then back as it was.
void handleAltKeyWord(uint16_t word) {
    const bool left = platformLeftAltHeld();
    const bool right = platformRightAltHeld();
    platformSetAltHeld(true, right);
    handleKeyWord(word);
    platformSetAltHeld(left, right);
}

void performHostKey(HostHotKey hot) {
    if (hot == HostHotKey::ToggleFullSpeed) platformSetFullSpeed(!platformFullSpeed());
    if (hot != HostHotKey::SaveScreenshot) return;
    char name[platformScreenshotNameSize];
    if (!platformSaveNumberedScreenshot(name)) {
        showStatusMessage("Screenshot not written", platformWallMilliseconds());
        noteExitStatus(exitOutputNotWritten);
        return;
    }
    // The numbered names are short; one too long for the row is cut there.
    char row[statusRowColumns + 1];
    constexpr int shown = int(sizeof row) - int(sizeof "Screenshot saved: ");
    std::snprintf(row, sizeof row, "Screenshot saved: %.*s", shown, name);
    showStatusMessage(row, platformWallMilliseconds());
}

// The items that act on the host or the mouse rather than type: true when `item` was one and
// is done.
bool performFileItem(const TypedItem& item) {
    if (item.kind == TypedKind::MouseX) keyboard.mouseX = item.value;
    else if (item.kind == TypedKind::MouseY) mouseCardMoveTo(keyboard.mouseX, item.value);
    else if (item.kind == TypedKind::MouseButton) mouseCardSetButton(item.value != 0);
    else if (item.kind == TypedKind::Snap) writePictureFile(poolText(item));
    else if (item.kind == TypedKind::Text) writeTextFile(poolText(item));
    else if (item.kind == TypedKind::Host) performHostKey(static_cast<HostHotKey>(item.value));
    else return false;
    return true;
}

// The Apple takes a key once it has cleared the strobe of the one before.
bool appleReadyForKey() {
    return (keyboardLatch() & 0x80) == 0;
}

// A typed key is held down, as a finger would, from the moment it is typed until the Apple has
// cleared its strobe: a program that waits for the key's release sees it go.
void holdTypedKeyWhileUntaken() {
    const bool held = (keyboardLatch() & 0x80) != 0;
    if (held == keyboard.holdingTyped) return;
    keyboard.holdingTyped = held;
    platformSetKeyHeld(held);
}

// Feeds one typed item if its time has come; true when the poll's one key was used up.
bool typeNextItem() {
    if (keyboard.holdingTyped) holdTypedKeyWhileUntaken();
    // A pause is emulated time, not polls: slices that a BRK cuts short do not shorten it.
    if (keyboard.waitCycles > 0) {
        if (cpuState().cycles - keyboard.waitStart < keyboard.waitCycles) return false;
        keyboard.waitCycles = 0;
    }
    if (keyboard.typedCount == 0) {
        const size_t got = platformTakePastedText(keyboard.pasteBuffer, sizeof keyboard.pasteBuffer);
        if (got == 0) return false;
        // Pasted text has no escapes: braces are typed as they are. The platform has already
        // made every line end one Return and kept only characters the keyboard can type.
        for (size_t i = 0; i < got && !typedFull(); ++i)
            pushTyped(TypedItem{TypedKind::Char, static_cast<uint8_t>(keyboard.pasteBuffer[i])});
    }
    const TypedItem item = frontTyped();
    switch (item.kind) {
    case TypedKind::Wait:
        popTyped();
        keyboard.waitCycles = item.value * cpuFrameCycles();
        keyboard.waitStart = cpuState().cycles;
        return false;
    case TypedKind::Await:
        if (!screenShowsText(poolText(item))) return false;
        popTyped();
        return false;
    case TypedKind::Snap:
    case TypedKind::Text:
    case TypedKind::Host:
    case TypedKind::MouseX:
    case TypedKind::MouseY:
    case TypedKind::MouseButton:
        popTyped();
        performFileItem(item);
        return false;
    case TypedKind::AltKey:
        if (translateKeyWord(item.value) != 0 && !appleReadyForKey()) return false;
        popTyped();
        handleAltKeyWord(item.value);
        holdTypedKeyWhileUntaken();
        return true;
    case TypedKind::Char:
        if (!appleReadyForKey()) return false;
        popTyped();
        setLatchFromCharacter(static_cast<uint8_t>(item.value));
        holdTypedKeyWhileUntaken();
        return true;
    case TypedKind::Key:
        if (translateKeyWord(item.value) != 0 && !appleReadyForKey()) return false;
        popTyped();
        handleKeyWord(item.value);
        holdTypedKeyWhileUntaken();
        return true;
    }
    return false;
}

}  // namespace

namespace {
bool fastDiskLoadingOn = true;
}  // namespace

bool fastDiskLoading() { return fastDiskLoadingOn; }
void setFastDiskLoading(bool on) { fastDiskLoadingOn = on; }

bool diskLoadingAtFullSpeed() {
    bool turned = false;
    for (int drive = 1; drive <= 2; ++drive)   // asks both, so that neither keeps an old answer
        turned = (motorTurnedSinceAsked(drive) && driveHasImage(drive)) || turned;
    return fastDiskLoadingOn && turned;
}

namespace {
// The Mockingboard's samples of the slice go to the platform, which adds them to the speaker's
// where they are heard; nobody listening, the card makes none.
void passCardSound() {
    if (cardSlot(SlotCard::Mockingboard) == 0) return;
    static int16_t pairs[(mockingboardSampleRate + 4096) * 2];
    mockingboardSetListening(platformCardSoundWanted());
    const int made = mockingboardTakeSamples(cpuState().cycles, pairs, mockingboardSampleRate + 4096);
    if (made > 0) platformCardSound(pairs, made);
}
}  // namespace

void runLoop() {
    const uint32_t frameLimit = commandLineState().frames;
    uint64_t emulated = 0;
    cyclesRun = 0;
    if (cardSlot(SlotCard::Mockingboard) != 0) mockingboardSetListening(platformCardSoundWanted());   // from the first slice
    while (!quitRequested()) {
        // In frames of the timing in use, which the machine menu may change meanwhile.
        const uint64_t limit = static_cast<uint64_t>(frameLimit) * cpuFrameCycles();
        const uint32_t before = cpuState().cycles;
        cpuRunSlice();
        const uint32_t ran = cpuState().cycles - before;
        cyclesRun += ran;
        // A slice that made no progress still counts as a frame, so /frames always ends.
        emulated += ran == 0 ? cpuFrameCycles() : ran;
        if ((cpuGetRequests() & cpuRequestDebuggerMask) != 0 && !testRunStopsAtBreakpoint()) runMonitor();
        // While the monitor steps, the next slice is one instruction and the monitor opens
        // again: keys typed meanwhile are the monitor's, not the Apple's.
        if (cpuState().trace == 0) pollKeyboard();
        platformSetDiskFullSpeed(diskLoadingAtFullSpeed());
        passCardSound();
        platformPace(cpuState().cycles);
        serveDesktop();
        if (platformQuitRequested()) requestQuit();   // window closed, SIGTERM, SIGHUP or SIGINT
        if (frameLimit != 0 && emulated >= limit) requestQuit();
        if (untilTextShown()) requestQuit();
        if (testRunAfterSlice()) requestQuit();
    }
}

uint64_t runLoopCycles() {
    return cyclesRun;
}

void pollKeyboard() {
    if (typeNextItem()) return;
    uint16_t word = 0;
    if (!platformPollKey(word)) return;
    handleKeyWord(word);
}

void handleKeyWord(uint16_t word) {
    if (performHotKey(word)) return;
    const uint8_t key = translateKeyWord(word);
    if (key != 0) setKeyboardLatch(key);
}

uint8_t translateKeyWord(uint16_t word) {
    // The BIOS only sees Alt when the keyboard hook did not keep it back.
    if ((word & 0xFF) == 0) {
        for (const WordPair& pair : altReplacements) {
            if (pair.from == word) {
                word = pair.to;
                break;
            }
        }
    }
    if (keyboard.options.backspaceIsDelete != 0 && machineModel() == MachineModel::IIe && word == keyBackspace) {
        word = keyBackspaceAsDelete;
    }
    uint8_t character = static_cast<uint8_t>(word & 0xFF);
    if (character == greyKeyCharacter) {
        for (const GreyKey& grey : greyKeys) {
            if (grey.word == word) {
                character = grey.character;
                break;
            }
        }
    }
    if (character <= 0x7F) {
        if (keyboard.options.swapYZ != 0) {
            if (character == 'Y') character = 'Z';
            else if (character == 'Z') character = 'Y';
            else if (character == 'y') character = 'z';
            else if (character == 'z') character = 'y';
        }
        if (keyboard.options.reverseCapsLock != 0 && isLetter(character)) character ^= 0x20;
    }
    if (character >= 1 && character <= 0x7F) return static_cast<uint8_t>(character | 0x80);
    return 0;   // 0, or $80 and above (Home, End, Page Up and Down, Insert): no key
}

const KeyboardOptions& keyboardOptions() {
    return keyboard.options;
}

void setKeyboardOptions(const KeyboardOptions& options) {
    keyboard.options = options;
}

void resetShellKeyboard() {
    keyboard.options = KeyboardOptions{1, 0, 0, 1};
    keyboard.typedHead = 0;
    keyboard.typedCount = 0;
    keyboard.waitCycles = 0;
    keyboard.textPoolUsed = 0;
    keyboard.untilSeen = false;
    keyboard.expectationsReported = false;
    keyboard.holdingTyped = false;
    platformSetKeyHeld(false);
}

namespace {
// The items `text` would queue, with what its texts need of the pool in `poolBytes`, or -1 when
// it does not parse or fit. A queue run empty holds no text, so the pool starts again.
long itemsToQueue(const char* text, size_t& poolBytes) {
    if (keyboard.typedCount == 0) keyboard.textPoolUsed = 0;
    const long items = parseTyped(text, false, poolBytes);
    return items >= 0 && static_cast<size_t>(items) <= typedCapacity - keyboard.typedCount ? items : -1;
}
}  // namespace

bool queueTypedText(const char* text) {
    size_t poolBytes = 0;
    if (itemsToQueue(text, poolBytes) < 0) return false;
    parseTyped(text, true, poolBytes);
    keyboard.textPoolUsed += poolBytes;
    return true;
}

bool typedTextIsValid(const char* text) {
    size_t poolBytes = 0;
    return itemsToQueue(text, poolBytes) >= 0;
}

bool untilTextShown() {
    const char* until = commandLineState().untilText;
    if (until == nullptr) return false;
    if (!keyboard.untilSeen && screenShowsText(until)) keyboard.untilSeen = true;
    return keyboard.untilSeen;
}

void reportUnmetExpectations() {
    if (keyboard.expectationsReported) return;
    keyboard.expectationsReported = true;
    const char* until = commandLineState().untilText;
    if (until != nullptr && !untilTextShown()) {
        std::fprintf(stderr, "The screen never showed \"%s\" before the run ended\n", until);
        noteExitStatus(exitExpectationNotMet);
    }
    for (size_t i = 0; i < keyboard.typedCount; ++i) {
        const TypedItem& item = keyboard.typed[(keyboard.typedHead + i) % typedCapacity];
        if (item.kind != TypedKind::Await) continue;
        std::fprintf(stderr, "Still waiting for the screen to show \"%s\" when the run ended\n", poolText(item));
        noteExitStatus(exitExpectationNotMet);
        break;   // the keys after it were never typed either
    }
}

size_t typedKeysPending() {
    return keyboard.typedCount;
}

bool shellWaitKey(uint16_t& word) {
    if (runEndsWhenKeysRunOut() && quitRequested()) return false;   // the run has ended in a menu
    if (untilTextShown()) {
        endRunHere();
        return false;
    }
    bool awaiting = false;   // the script waits for text a menu does not show yet
    while (keyboard.typedCount > 0) {
        const TypedItem item = frontTyped();
        if (item.kind == TypedKind::Await) {
            if (screenShowsText(poolText(item))) {
                popTyped();
                continue;
            }
            // A menu waiting for a key does not change its screen by itself, but the user's own
            // keys may bring the text up: they go to the menu while the script waits behind it.
            awaiting = true;
            break;
        }
        popTyped();
        if (item.kind == TypedKind::Wait) continue;   // a menu does not run frames to wait for
        if (performFileItem(item)) continue;
        if (item.kind == TypedKind::Key || item.kind == TypedKind::AltKey) {
            word = item.value;
            return true;
        }
        word = item.value;
        for (const WordPair& pair : characterWords) {
            if (pair.from == item.value) word = pair.to;
        }
        return true;
    }
    keyboard.waitCycles = 0;
    updateWindowTitle();   // a menu may have changed the disk or the model
    if (platformWaitKey(word)) return true;
    // Nobody can answer this menu: the run ends here, with the menu on screen for /text. Text
    // awaited in vain is said as an unmet expectation.
    if (runEndsWhenKeysRunOut() && !quitRequested()) {
        if (!platformQuitRequested() && !awaiting) {
            std::fprintf(stderr, "A menu or the monitor waits for a key and no more are typed: the run ends here "
                                 "(/q skips the first main menu)\n");
        }
        endRunHere();
    }
    return false;
}
