// shell/startup.cpp: the program's entry, the command line, the slot and system ROM files,
// shutdown and the printer's error handler. It owns the quit request and the ROM image name;
// every other option lives in the module that uses it and is changed through its setter.
#include "shell/shell.h"

#include <cstdio>
#include <iterator>
#include <cstring>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include "bus/bus.h"
#include "bus/devices.h"
#include "cards/diskII.h"
#include "cards/massStorage.h"
#include "cpu/cpu.h"
#include "display/display.h"
#include "persist/persist.h"
#include "platform/files.h"
#include "platform/platform.h"
#include "shell/machine.h"
#include "ui/ui.h"

namespace {

struct StartupState {
    uint8_t quitRequest;
    char romName[romFileNameSize];
    uint8_t savedKeyboardStatus;
    int16_t capsOffForRun;
    uint16_t capsDisabled;
    CommandLineState commandLine;
    ShutdownStep shutdownSteps[maxShutdownSteps];
    int shutdownStepCount;
    uint32_t printerRetryCycle;   // the emulated moment of the last printer retry
    uint16_t printerRetries;      // retries in a row at that moment
};

StartupState state;

constexpr const char* defaultRomName = "apple.rom";
constexpr const char* romSearchNames[] = {"apple.rom", "apple2o.rom", "apple2m.rom", "apple2eo.rom",
                                          "apple2ee.rom"};

// With nobody to press a key, a printer that stays in error is given up after this many
// retries at the same emulated moment, so the print call fails instead of hanging.
constexpr uint16_t headlessPrinterRetries = 64;
// In the window a retry waits a little, so a printer in error does not keep the host busy.
constexpr uint16_t printerRetryWaitMs = 10;

constexpr uint8_t statusCodeColour = 47;
constexpr uint8_t statusBackground = 0;
constexpr uint16_t statusColours = static_cast<uint16_t>(statusBackground << 8 | statusCodeColour);

enum class OptionKind : uint8_t {
    NoSaveIni, NoHardDisk, Green, White, Amber, Color, Rom, Drive1, Drive2, HardDisk1, HardDisk2,
    QuickStart, NoSpeaker, NoCapsLock, Headless, Frames, Keys, Snap, Text,
};

struct Option {
    const char* text;
    OptionKind kind;
    bool takesName;
};

// In the order they are compared; the last five are our own automation options.
constexpr Option options[] = {
    {"/nosaveini", OptionKind::NoSaveIni, false},  {"/nohd", OptionKind::NoHardDisk, false},
    {"/green", OptionKind::Green, false},          {"/white", OptionKind::White, false},
    {"/amber", OptionKind::Amber, false},          {"/color", OptionKind::Color, false},
    {"/rom", OptionKind::Rom, true},               {"/d1", OptionKind::Drive1, true},
    {"/d2", OptionKind::Drive2, true},             {"/h1", OptionKind::HardDisk1, true},
    {"/h2", OptionKind::HardDisk2, true},          {"/q", OptionKind::QuickStart, false},
    {"/nospeaker", OptionKind::NoSpeaker, false},  {"/nocapslock", OptionKind::NoCapsLock, false},
    {"/headless", OptionKind::Headless, false},    {"/frames", OptionKind::Frames, true},
    {"/keys", OptionKind::Keys, true},             {"/snap", OptionKind::Snap, true},
    {"/text", OptionKind::Text, true},
};

// Calls `apply` for each recognised option with the name it consumed (or nullptr).
template <typename Apply> void forEachOption(int argc, char** argv, Apply apply) {
    for (int i = 1; i < argc; ++i) {
        for (const Option& option : options) {
            if (strcasecmp(argv[i], option.text) != 0) continue;
            if (!option.takesName) {
                apply(option.kind, nullptr);
            } else if (i + 1 < argc) {
                apply(option.kind, argv[++i]);
            }
            // A name-taking option with nothing after it is ignored.
            break;
        }
    }
}

void refusedName(const char* what, const char* name) {
    std::printf("%s name too long, ignored: %s\n", what, name);
}

void takeDriveName(int drive, const char* name) {
    if (insertDiskImage(drive, name) == diskNameTooLong) refusedName("Disk image", name);
}

void takeHardDiskName(int unit, const char* name) {
    setHardDiskEnabled(true);
    if (!setHardDiskFileName(unit, name)) refusedName("Hard-disk image", name);
}

bool parseFrameCount(const char* text, uint32_t& frames) {
    uint64_t value = 0;
    if (*text == '\0') return false;
    for (const char* p = text; *p != '\0'; ++p) {
        if (*p < '0' || *p > '9') return false;
        value = value * 10 + static_cast<uint64_t>(*p - '0');
        if (value > 0xFFFFFFFFu) return false;
    }
    frames = static_cast<uint32_t>(value);
    return true;
}

void applyOption(OptionKind kind, const char* name) {
    switch (kind) {
    case OptionKind::NoSaveIni: state.commandLine.noSaveSettings = 1; break;
    case OptionKind::NoHardDisk: setHardDiskEnabled(false); break;
    case OptionKind::Green: setColorMode(2); break;
    case OptionKind::White: setColorMode(1); break;
    case OptionKind::Amber: setColorMode(3); break;
    case OptionKind::Color: setColorMode(0); break;
    case OptionKind::Rom:
        if (!setRomFileName(name)) refusedName("ROM image", name);
        break;
    case OptionKind::Drive1: takeDriveName(1, name); break;
    case OptionKind::Drive2: takeDriveName(2, name); break;
    case OptionKind::HardDisk1: takeHardDiskName(0, name); break;
    case OptionKind::HardDisk2: takeHardDiskName(1, name); break;
    case OptionKind::QuickStart: state.commandLine.quickStart = 1; break;
    case OptionKind::NoSpeaker: setSpeakerEnabled(false); break;
    case OptionKind::NoCapsLock:
        state.capsOffForRun = -1;
        state.capsDisabled = 1;
        break;
    case OptionKind::Headless: state.commandLine.headless = 1; break;
    case OptionKind::Frames:
        if (!parseFrameCount(name, state.commandLine.frames)) {
            std::printf("Not a number of frames, ignored: %s\n", name);
        }
        break;
    case OptionKind::Keys:
        if (!queueTypedText(name)) std::printf("Keys not understood, none typed: %s\n", name);
        break;
    case OptionKind::Snap: state.commandLine.snapPath = name; break;
    case OptionKind::Text: state.commandLine.textPath = name; break;
    }
}

// Only plain files count: a directory of that name opens on this platform but holds no ROM,
// and a FIFO would hold up the start.
bool isPlainFile(const char* name) {
    const int handle = openPlainFileForReading(name, nullptr);
    if (handle < 0) return false;
    close(handle);
    return true;
}

void loadSlotRom(const char* fileName, uint8_t* rom, const char* missingMessage) {
    const int handle = openPlainFileForReading(fileName, nullptr);
    if (handle < 0) {
        std::memset(rom, 0xFF, 0x100);
        std::printf("%s", missingMessage);
        return;
    }
    std::memset(rom, 0, 0x100);   // a short file leaves the rest zero
    size_t got = 0;
    readAll(handle, rom, 0x100, 0, got);
    close(handle);
}

void noteShutdownStep(ShutdownStep step) {
    if (state.shutdownStepCount < maxShutdownSteps) state.shutdownSteps[state.shutdownStepCount++] = step;
}

void shutdownMachine() {
    state.shutdownStepCount = 0;
    closeAllDrives();   // a track changed in memory goes back to its image file first
    noteShutdownStep(ShutdownStep::CloseDrives);
    massStorageShutdown();
    noteShutdownStep(ShutdownStep::CloseHardDisks);
    if (state.commandLine.noSaveSettings == 0) {
        writeSettingsFile();
        noteShutdownStep(ShutdownStep::WriteSettings);
    }
    enterTextMode();
    consoleSetAttribute(7);
    consoleClear();
    noteShutdownStep(ShutdownStep::TextMode);
    if (state.capsOffForRun == 0) {
        platformSetKeyboardStatus(state.savedKeyboardStatus);
        noteShutdownStep(ShutdownStep::KeyboardStatus);
    }
    consoleSetCursor(CursorShape::Normal);
}

// What /snap and /text write: the screen as it stands when the run ends.
void writeAutomationFiles() {
    const CommandLineState& line = state.commandLine;
    if (line.snapPath != nullptr && !platformWriteFramePng(line.snapPath)) {
        std::printf("Cannot write the picture to %s\n", line.snapPath);
    }
    if (line.textPath != nullptr && !writeTextScreen(line.textPath)) {
        std::printf("Cannot write the text screen to %s\n", line.textPath);
    }
}

}  // namespace

void resetShell() {
    state = StartupState{};
    std::strcpy(state.romName, defaultRomName);
    resetShellKeyboard();
}

int tandrelMain(int argc, char** argv) {
    resetShell();
    // The window, unless asked to run without one; messages go to the terminal either way.
    platformInit(!commandLineWantsHeadless(argc, argv));
    platformSetFont(fontGlyphs());
    setHardDiskFileName(0, "hdv1.hdv");
    setHardDiskFileName(1, "hdv2.hdv");
    state.savedKeyboardStatus = platformKeyboardStatus();
    consoleSetCursor(CursorShape::Hidden);
    loadSlotRoms();
    readSettingsFile();
    diskInit();
    state.commandLine.quickStart = 0;
    state.commandLine.noSaveSettings = 0;
    readCommandLine(argc, argv);
    if (state.capsOffForRun == 0) platformSetKeyboardStatus(0x60);   // Caps Lock and Num Lock on
    massStorageInit();
    if (!findRomImage()) {
        std::printf("No BIOS ROMs found.\n");
        if (state.capsOffForRun == 0) platformSetKeyboardStatus(state.savedKeyboardStatus);
        consoleSetCursor(CursorShape::Normal);
        closeAllDrives();
        massStorageShutdown();
        platformShutdown();
        return 1;
    }
    initMachine(state.romName);
    setDebuggerGuard(false);
    // The processor is set up once, here: a state loaded or a program started from the
    // first main menu must not be thrown away by a reset when the run loop begins.
    cpuSetVariant(1);
    cpuReset();
    if (state.commandLine.quickStart == 0) runMainMenu();
    if (platformQuitRequested()) requestQuit();   // ended from outside while the menu was up

    uint64_t emulatedCycles = 0;
    const uint64_t wallStart = platformWallMilliseconds();
    bool ran = false;
    if (!quitRequested()) {
        enterGraphicsMode();
        runLoop();
        emulatedCycles = runLoopCycles();
        ran = true;
    }
    const uint64_t wallMs = platformWallMilliseconds() - wallStart;
    writeAutomationFiles();
    shutdownMachine();
    platformShutdown();
    if (ran) {
        const uint64_t emulatedMs = emulatedCycles * 1000 / appleCyclesPerSecond;
        // Whole cycles against whole milliseconds, so a short run still gets a fair figure.
        const uint64_t speed = emulatedCycles * 100000 / (uint64_t{appleCyclesPerSecond} * (wallMs == 0 ? 1 : wallMs));
        std::printf("Emulated %llu.%03llu s in %llu.%03llu s. Average speed: %llu%%\n",
                    static_cast<unsigned long long>(emulatedMs / 1000),
                    static_cast<unsigned long long>(emulatedMs % 1000),
                    static_cast<unsigned long long>(wallMs / 1000),
                    static_cast<unsigned long long>(wallMs % 1000),
                    static_cast<unsigned long long>(speed));
    }
    std::fflush(stdout);
    return 0;
}

void requestQuit() {
    state.quitRequest = 1;
}

bool quitRequested() {
    return state.quitRequest != 0;
}

const char* romFileName() {
    return state.romName;
}

bool setRomFileName(const char* name) {
    return keepFileName(state.romName, romFileNameSize, name);   // start-up hands the field back to itself
}

int16_t capsLockManipulationOffForRun() {
    return state.capsOffForRun;
}

void setCapsLockManipulationOffForRun(int16_t value) {
    state.capsOffForRun = value;
}

uint16_t capsLockManipulationDisabled() {
    return state.capsDisabled;
}

void setCapsLockManipulationDisabled(uint16_t value) {
    state.capsDisabled = value;
}

const CommandLineState& commandLineState() {
    return state.commandLine;
}

void readCommandLine(int argc, char** argv) {
    forEachOption(argc, argv, applyOption);
}

bool commandLineWantsHeadless(int argc, char** argv) {
    bool headless = false;
    forEachOption(argc, argv, [&headless](OptionKind kind, const char*) {
        if (kind == OptionKind::Headless) headless = true;
    });
    return headless;
}

void loadSlotRoms() {
    MemoryImage& memory = memoryImageForLoading();
    loadSlotRom("disk.rom", memory.diskRom, "disk ][ : ROM not available\n");
    loadSlotRom("parallel.rom", memory.parallelRom, "Parallel port : ROM not available\n");
    loadSlotRom("massstor.rom", memory.massStorageRom, "Mass storage devices : ROM not available\n");
}

bool findRomImage() {
    bool found = isPlainFile(state.romName);
    for (size_t i = 0; !found && i < std::size(romSearchNames); ++i) {
        setRomFileName(romSearchNames[i]);
        found = isPlainFile(state.romName);
    }
    return found;
}

int lastShutdownSteps(ShutdownStep* steps) {
    for (int i = 0; i < state.shutdownStepCount; ++i) steps[i] = state.shutdownSteps[i];
    return state.shutdownStepCount;
}

PrinterErrorAnswer handlePrinterError(uint8_t dosErrorCode) {
    const char* code = "??";
    switch (dosErrorCode) {
    case 1: code = "UN"; break;
    case 3: code = "RQ"; break;
    case 5: code = "PR"; break;
    case 9: code = "OP"; break;
    case 10: code = "WF"; break;
    default: break;
    }
    for (uint16_t cell = 0; cell < 3; ++cell) drawGlyph(' ', cell, statusColours);
    drawGlyph(static_cast<uint8_t>(code[0]), 0, statusColours);
    drawGlyph(static_cast<uint8_t>(code[1]), 1, statusColours);
    presentFrame();

    uint16_t word = 0;
    if (platformKeyWaiting()) {
        for (uint16_t cell = 0; cell < 3; ++cell) drawGlyph(' ', cell, statusColours);
        presentFrame();
        platformPollKey(word);   // the key answers the error and never reaches the Apple
        state.printerRetries = 0;
        return PrinterErrorAnswer::Fail;
    }
    if (platformQuitRequested()) return PrinterErrorAnswer::Fail;
    if (platformBackend() == Backend::Window) {
        platformWaitMilliseconds(printerRetryWaitMs);
        return PrinterErrorAnswer::Retry;
    }
    // Headless: the retries of one print call all happen at the same emulated moment.
    if (cpuState().cycles != state.printerRetryCycle) {
        state.printerRetryCycle = cpuState().cycles;
        state.printerRetries = 0;
    }
    if (++state.printerRetries > headlessPrinterRetries) {
        state.printerRetries = 0;
        return PrinterErrorAnswer::Fail;
    }
    return PrinterErrorAnswer::Retry;
}
