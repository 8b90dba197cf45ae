// persist/settings.cpp: the settings file, the options of the other modules as key=value lines.
// Reading forgives: what it does not recognise leaves its option alone. Each option stays with
// the module that holds it; this file only converts between its value and the line's text.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "bus/bus.h"
#include "bus/devices.h"
#include "cards/printer.h"
#include "cpu/cpu.h"
#include "display/display.h"
#include "persist/persist.h"
#include "platform/files.h"
#include "platform/platform.h"
#include "shell/shell.h"

namespace {

// The options stored as one of a few whole lines.
enum class Option : uint8_t {
    Sound, HardDisk, Video, LanguageCard, HighParallel, Charset,
    ShiftMod, ShiftManip, Joystick, Palette, PrtScF8, TweakBksp, WindowPicture, FastDisk, Timing,
    Mockingboard, Mouse
};

// One whole line the reader recognises and the value it gives its option. The writer prints
// the first line whose option and value match, so for each value the written form comes first.
struct SettingLine {
    const char* text;
    Option option;
    uint8_t value;   // in the holder's own terms: LanguageCard=Yes is "disabled 0"
};

constexpr SettingLine settingLines[] = {
    {"Sound=Yes", Option::Sound, 1},
    {"Sound=No", Option::Sound, 0},
    {"HardDisk=Yes", Option::HardDisk, 1},
    {"HardDisk=No", Option::HardDisk, 0},
    {"Video=Color", Option::Video, 0},
    {"Video=Mono", Option::Video, 1},
    {"Video=Green", Option::Video, 2},
    {"Video=Amber", Option::Video, 3},
    {"Console=Color", Option::Video, 0},   // older files' name for the same choice
    {"Console=Amber", Option::Video, 3},
    {"LanguageCard=Yes", Option::LanguageCard, 0},
    {"LanguageCard=No", Option::LanguageCard, 1},
    {"HighParallel=Yes", Option::HighParallel, 1},
    {"HighParallel=No", Option::HighParallel, 0},
    {"Charset=USA", Option::Charset, 0},
    {"Charset=France", Option::Charset, 1},
    {"Charset=Germany", Option::Charset, 2},
    {"Charset=UK", Option::Charset, 3},
    {"Charset=Denmark1", Option::Charset, 4},
    {"Charset=Sweden", Option::Charset, 5},
    {"Charset=Italy", Option::Charset, 6},
    {"Charset=Spain", Option::Charset, 7},
    {"Charset=Japan", Option::Charset, 8},
    {"Charset=Norway", Option::Charset, 9},
    {"Charset=Denmark2", Option::Charset, 10},
    {"ShiftMod=Yes", Option::ShiftMod, 0},
    {"ShiftMod=No", Option::ShiftMod, 1},
    {"ShiftManip=Yes", Option::ShiftManip, 0},
    {"ShiftManip=No", Option::ShiftManip, 1},
    {"Joystick=Yes", Option::Joystick, 1},
    {"Joystick=No", Option::Joystick, 0},
    {"Palette=IIgs", Option::Palette, 0},
    {"Palette=Sorvick", Option::Palette, 1},
    {"Palette=ApplePC", Option::Palette, 2},
    {"Palette=MESS", Option::Palette, 3},
    {"Palette=EGA", Option::Palette, 4},
    {"PrtScF8=Yes", Option::PrtScF8, 0},
    {"PrtScF8=No", Option::PrtScF8, 1},
    {"TweakBksp=Yes", Option::TweakBksp, 1},
    {"TweakBksp=No", Option::TweakBksp, 0},
    // Which picture the window shows; a file without the line keeps the full one.
    {"WindowPicture=Full", Option::WindowPicture, 0},
    {"WindowPicture=Classic", Option::WindowPicture, 1},
    // Full speed while a disk loads; a file without the line keeps it on.
    {"FastDisk=Yes", Option::FastDisk, 1},
    {"FastDisk=No", Option::FastDisk, 0},
    // The machine's clock; a file without the line keeps the program's default, exact.
    {"Timing=Exact", Option::Timing, 1},
    {"Timing=Classic", Option::Timing, 0},
    // The cards' slots, 0 for none; a file without the lines keeps the Mockingboard in slot 4
    // and no mouse card.
    {"Mockingboard=4", Option::Mockingboard, 4},
    {"Mockingboard=2", Option::Mockingboard, 2},
    {"Mockingboard=Off", Option::Mockingboard, 0},
    {"Mouse=Off", Option::Mouse, 0},
    {"Mouse=2", Option::Mouse, 2},
    {"Mouse=4", Option::Mouse, 4},
};

constexpr char parallelOutputPrefix[] = "ParallelOutput=";
constexpr char defaultBiosPrefix[] = "DefaultBios=";
constexpr char delayPrefix[] = "Delay=$";
constexpr uint32_t largestDelay = 0xFFFF;

// Letters A to Z only, whatever the host's locale says.
char asciiLower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

bool sameIgnoringCase(const char* a, const char* b) {
    for (; *a != '\0' && *b != '\0'; ++a, ++b)
        if (asciiLower(*a) != asciiLower(*b)) return false;
    return *a == *b;
}

// The rest of the line after `prefix`, or nullptr when the line does not start with it.
template <size_t size> const char* afterPrefix(const char* line, const char (&prefix)[size]) {
    for (size_t i = 0; i + 1 < size; ++i)
        if (asciiLower(line[i]) != asciiLower(prefix[i])) return nullptr;   // also stops at the line's end
    return line + size - 1;
}

int hexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    const char lower = asciiLower(c);
    if (lower >= 'a' && lower <= 'f') return lower - 'a' + 10;
    return -1;
}

// Hexadecimal digits to the end of the text, at most $FFFF; false for anything else.
bool readHexWord(const char* text, uint16_t& value) {
    if (*text == '\0') return false;
    uint32_t result = 0;
    for (; *text != '\0'; ++text) {
        const int digit = hexDigit(*text);
        if (digit < 0) return false;
        result = result * 16 + static_cast<uint32_t>(digit);
        if (result > largestDelay) return false;
    }
    value = static_cast<uint16_t>(result);
    return true;
}

void applyOption(Option option, uint8_t value) {
    KeyboardOptions keys = keyboardOptions();
    switch (option) {
    case Option::Sound: setSpeakerEnabled(value != 0); break;
    case Option::HardDisk: setHardDiskEnabled(value != 0); break;
    case Option::Video: break;   // remembered by the reader, set once at the end
    case Option::LanguageCard: setLanguageCardDisabled(value != 0); break;
    case Option::HighParallel: setHighParallel(value != 0); break;
    case Option::Charset: setCharset(value); break;
    case Option::ShiftMod: setShiftModDisabled(value != 0); break;
    case Option::ShiftManip:
        setCapsLockManipulationOffForRun(value);
        setCapsLockManipulationDisabled(value);
        break;
    case Option::Joystick: setJoystickEnabled(value != 0); break;
    case Option::Palette: selectPalette(value); break;
    case Option::PrtScF8:
        keys.printScreenF8Disabled = value;
        setKeyboardOptions(keys);
        break;
    case Option::TweakBksp:
        keys.backspaceIsDelete = value;
        setKeyboardOptions(keys);
        break;
    case Option::WindowPicture:
        platformSetWindowPicture(value != 0 ? WindowPicture::Classic : WindowPicture::Full);
        break;
    case Option::FastDisk: setFastDiskLoading(value != 0); break;
    case Option::Timing: setMachineTiming(value != 0 ? CpuTiming::exact : CpuTiming::classic); break;
    case Option::Mockingboard: setCardSlot(SlotCard::Mockingboard, value); break;   // a taken slot: unchanged
    case Option::Mouse: setCardSlot(SlotCard::Mouse, value); break;
    }
}

// The option's value in the table's terms, as the writer looks it up.
uint16_t currentValue(Option option) {
    switch (option) {
    case Option::Sound: return speakerEnabled() ? 1 : 0;
    case Option::HardDisk: return hardDiskEnabled() ? 1 : 0;
    case Option::Video: return colorMode() <= 2 ? colorMode() : 3;
    case Option::LanguageCard: return languageCardDisabled() ? 1 : 0;
    case Option::HighParallel: return highParallel() ? 1 : 0;
    case Option::Charset: return displayState().charset;
    case Option::ShiftMod: return shiftModDisabled() ? 1 : 0;
    case Option::ShiftManip: return capsLockManipulationDisabled() == 0 ? 0 : 1;
    case Option::Joystick: return joystickEnabled() ? 1 : 0;
    case Option::Palette: return currentPalette() <= 3 ? currentPalette() : 4;
    case Option::PrtScF8: return keyboardOptions().printScreenF8Disabled == 0 ? 0 : 1;
    case Option::TweakBksp: return keyboardOptions().backspaceIsDelete != 0 ? 1 : 0;
    case Option::WindowPicture: return platformWindowPicture() == WindowPicture::Classic ? 1 : 0;
    case Option::FastDisk: return fastDiskLoading() ? 1 : 0;
    case Option::Timing: return cpuGetTiming() == CpuTiming::exact ? 1 : 0;
    case Option::Mockingboard: return cardSlot(SlotCard::Mockingboard);
    case Option::Mouse: return cardSlot(SlotCard::Mouse);
    }
    return 0;
}

const char* lineFor(Option option) {
    const uint16_t value = currentValue(option);
    for (const SettingLine& line : settingLines)
        if (line.option == option && line.value == value) return line.text;
    return "Charset=???";   // only the character set can hold a value without a name
}

struct ReadState {
    bool videoSeen;
    uint8_t videoMode;
};

void handleLine(const char* line, ReadState& state) {
    for (const SettingLine& known : settingLines) {
        if (!sameIgnoringCase(line, known.text)) continue;
        if (known.option == Option::Video) {
            state.videoSeen = true;
            state.videoMode = known.value;
        } else {
            applyOption(known.option, known.value);
        }
    }
    // A name that does not fit its field leaves the old one: its holder refuses it.
    if (const char* rest = afterPrefix(line, parallelOutputPrefix)) setPrinterFileName(rest);
    if (const char* rest = afterPrefix(line, defaultBiosPrefix)) setRomFileName(rest);
    if (const char* rest = afterPrefix(line, delayPrefix)) {
        uint16_t delay = 0;
        if (readHexWord(rest, delay)) cpuSetDelay(delay);   // the processor keeps it in the menu's range
    }
}

// Splits the bytes into lines. A carriage return ends a line as a line feed does (so "\r\n"
// gives an empty line, which is skipped): the writer cuts a name at either, and a name read
// with a carriage return in it would not be the name written back. A line too long for the
// buffer, or holding a NUL, is dropped whole rather than read in pieces: a piece could name
// another option or a cut-off file name.
struct LineSplitter {
    char line[settingsMaxLineLength + 1];   // room for the terminator
    size_t length;
    bool spoiled;
};

void endLine(LineSplitter& split, ReadState& state) {
    if (!split.spoiled) {
        split.line[split.length] = '\0';
        handleLine(split.line, state);
    }
    split.length = 0;
    split.spoiled = false;
}

void addByte(LineSplitter& split, char c, ReadState& state) {
    if (c == '\n' || c == '\r') {
        endLine(split, state);
        return;
    }
    if (c == '\0' || split.length == settingsMaxLineLength) split.spoiled = true;
    if (split.spoiled) return;
    split.line[split.length++] = c;
}

}  // namespace

void readSettingsFile() {
    const int handle = openPlainFileForReading(settingsFileName, nullptr);   // a FIFO of that name is not read
    if (handle < 0) return;
    ReadState state{};
    LineSplitter split{};
    char chunk[4096];
    size_t total = 0;
    bool cut = false;
    for (;;) {
        const ssize_t got = read(handle, chunk, sizeof chunk);
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) break;
        size_t use = static_cast<size_t>(got);
        if (total + use > settingsMaxFileLength) {
            use = settingsMaxFileLength - total;
            cut = true;
        }
        for (size_t i = 0; i < use; ++i) addByte(split, chunk[i], state);
        total += use;
        if (cut) break;
    }
    close(handle);
    // The last line counts without its line end, unless the cap cut it short.
    if (!cut && split.length > 0) endLine(split, state);
    if (state.videoSeen) setColorMode(state.videoMode);
}

bool writeSettingsFile(const char** reason) {
    char text[1024];
    // A line break inside a name would make lines of its own, read back as other options.
    const char* output = printerFileName();
    const char* rom = romFileName();
    const int outputLength = static_cast<int>(std::strcspn(output, "\r\n"));
    const int romLength = static_cast<int>(std::strcspn(rom, "\r\n"));
    const int length = std::snprintf(
        text, sizeof text,
        "[Tandrel]\n%s\n%s\n%s\n%s\n%s\n%s\n%s%.*s\n%s%.*s\n%s%04X\n%s\n%s\n%s\n%s\n%s\n%s\n%s\n%s\n%s\n%s\n%s\n",
        lineFor(Option::Sound), lineFor(Option::HardDisk), lineFor(Option::Video),
        lineFor(Option::LanguageCard), lineFor(Option::HighParallel), lineFor(Option::Charset),
        parallelOutputPrefix, outputLength, output, defaultBiosPrefix, romLength, rom, delayPrefix,
        static_cast<unsigned>(cpuGetDelay()), lineFor(Option::ShiftMod), lineFor(Option::ShiftManip),
        lineFor(Option::Joystick), lineFor(Option::Palette), lineFor(Option::PrtScF8),
        lineFor(Option::TweakBksp), lineFor(Option::WindowPicture), lineFor(Option::FastDisk),
        lineFor(Option::Timing), lineFor(Option::Mockingboard), lineFor(Option::Mouse));
    if (length <= 0 || static_cast<size_t>(length) >= sizeof text) {
        if (reason != nullptr) *reason = "the settings do not fit their buffer";
        return false;
    }
    return replaceFileWith(settingsFileName, text, static_cast<size_t>(length), reason);
}
