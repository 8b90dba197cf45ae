// shell/startup.cpp: the program's entry, the command line, the slot and system ROM files,
// shutdown and the printer's error handler. It owns the quit request and the ROM image name;
// every other option lives in the module that uses it and is changed through its setter.
#include "shell/shell.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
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
#include "cards/mockingboard.h"
#include "cards/mouseCard.h"
#include "cards/testCard.h"
#include "cards/wozImage.h"
#include "cpu/cpu.h"
#include "display/display.h"
#include "persist/persist.h"
#include "platform/files.h"
#include "platform/platform.h"
#include "shell/desktop.h"
#include "shell/firmwareSearch.h"
#include "shell/machine.h"
#include "shell/testRun.h"
#include "ui/menuScreen.h"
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
    int exitStatus;               // the first failure of the run decides it
    bool automationFilesWritten;
    bool wavStarted;               // the /wav file is open and must be finished
    bool sessionActive;           // inside tandrelMain, between the window and shutdown
    // What the command line named, so that start-up can say which of them could not be used.
    bool romNamed;
    bool driveNamed[2];
    bool hardDiskNamed[2];
    // A drive or hard disk the command line named that cannot be used: a headless run does not
    // start without it (a name too long for its field is one too).
    bool imageUnusable;
    bool romBesideProgram;        // no system ROM in the current folder: ours from beside the program
    // The first start-up problem, for the status row once the emulation shows, and how many
    // there were; all of them went to the terminal.
    int startupProblemCount;
    char firstProblem[statusRowColumns + 1];   // the first one's "<what>: <name>", cut to the row
    const char* firstProblemBrief;
    const char* diskLogPath;      // "/disklog FILE" while its trace is open
};

StartupState state;

constexpr const char* defaultRomName = "apple.rom";
constexpr const char* romSearchNames[] = {"apple.rom", "apple2o.rom", "apple2m.rom", "apple2eo.rom",
                                          "apple2ee.rom"};
constexpr const char* besideProgramRomNames[] = {"apple.rom", "apple2o.rom", "apple2m.rom", "apple2eo.rom",
                                                 "apple2ee.rom", freePlusRomName, freeIieRomName};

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
    QuickStart, NoSpeaker, NoCapsLock, Mockingboard, Mouse, Headless, Frames, Keys, Snap, SnapFrame, Text, Wav,
    Until, TestCard, TestControl, Timing, Seed, DiskLog, Help, Version,
};

struct Option {
    const char* text;        // the slash form
    const char* longName;    // the GNU form without its "--"
    OptionKind kind;
    bool takesName;
    bool ours;               // an automation option: a missing or bad value stops the run
};

// In the order they are compared; from "/headless" on they are our own automation options.
constexpr Option options[] = {
    {"/nosaveini", "nosaveini", OptionKind::NoSaveIni, false, false},
    {"/nohd", "nohd", OptionKind::NoHardDisk, false, false},
    {"/green", "green", OptionKind::Green, false, false},
    {"/white", "white", OptionKind::White, false, false},
    {"/amber", "amber", OptionKind::Amber, false, false},
    {"/color", "color", OptionKind::Color, false, false},
    {"/rom", "rom", OptionKind::Rom, true, false},
    {"/d1", "d1", OptionKind::Drive1, true, false},
    {"/d2", "d2", OptionKind::Drive2, true, false},
    {"/h1", "h1", OptionKind::HardDisk1, true, false},
    {"/h2", "h2", OptionKind::HardDisk2, true, false},
    {"/q", "quick", OptionKind::QuickStart, false, false},
    {"/q", "q", OptionKind::QuickStart, false, false},   // the long form in its short spelling
    {"/nospeaker", "nospeaker", OptionKind::NoSpeaker, false, false},
    {"/nocapslock", "nocapslock", OptionKind::NoCapsLock, false, false},
    {"/mockingboard", "mockingboard", OptionKind::Mockingboard, true, false},
    {"/mouse", "mouse", OptionKind::Mouse, true, false},
    {"/headless", "headless", OptionKind::Headless, false, true},
    {"/frames", "frames", OptionKind::Frames, true, true},
    {"/keys", "keys", OptionKind::Keys, true, true},
    {"/snap", "snap", OptionKind::Snap, true, true},
    {"/snapframe", "snapframe", OptionKind::SnapFrame, true, true},
    {"/text", "text", OptionKind::Text, true, true},
    {"/wav", "wav", OptionKind::Wav, true, true},
    {"/until", "until", OptionKind::Until, true, true},
    {"/testcard", "testcard", OptionKind::TestCard, true, true},
    {"/testcontrol", "testcontrol", OptionKind::TestControl, true, true},
    {"/timing", "timing", OptionKind::Timing, true, true},
    {"/seed", "seed", OptionKind::Seed, true, true},
    {"/disklog", "disklog", OptionKind::DiskLog, true, true},
    {"/?", "help", OptionKind::Help, false, true},
    {"-h", "help", OptionKind::Help, false, true},
    {"--version", "version", OptionKind::Version, false, true},   // no slash form
};

enum class ArgumentProblem : uint8_t { None, Unknown, MissingName };

// One argument as the reader understood it.
struct ReadArgument {
    ArgumentProblem problem;
    const Option* option;   // nullptr when unknown
    const char* name;       // the name it took, or nullptr
    const char* text;       // the argument as written
};

// "--name" or "--name=VALUE" for `option`, letter case aside; `inlineName` gets the VALUE.
bool matchesLongForm(const char* argument, const Option& option, const char*& inlineName) {
    if (argument[0] != '-' || argument[1] != '-') return false;
    const char* rest = argument + 2;
    const size_t length = std::strlen(option.longName);
    if (strncasecmp(rest, option.longName, length) != 0) return false;
    if (rest[length] == '\0') return true;
    if (rest[length] == '=' && option.takesName) {
        inlineName = rest + length + 1;
        return true;
    }
    return false;
}

// Calls `visit` for each argument after the program name, left to right: an option that takes
// a name consumes the next argument (or the text after "=" in the long form), which is then
// not itself compared with the options.
template <typename Visit> void forEachArgument(int argc, char** argv, Visit visit) {
    for (int i = 1; i < argc; ++i) {
        ReadArgument read{ArgumentProblem::Unknown, nullptr, nullptr, argv[i]};
        for (const Option& option : options) {
            const char* inlineName = nullptr;
            if (strcasecmp(argv[i], option.text) != 0 && !matchesLongForm(argv[i], option, inlineName)) continue;
            read.option = &option;
            read.problem = ArgumentProblem::None;
            if (inlineName != nullptr) {
                read.name = inlineName;
            } else if (option.takesName) {
                if (i + 1 < argc) read.name = argv[++i];
                else read.problem = ArgumentProblem::MissingName;
            }
            break;
        }
        visit(read);
    }
}

// The letters an edit must change to turn `typed` (its first `length` bytes) into `known`,
// letter case aside: how near a misspelt long option is to each of ours.
size_t editDistance(const char* typed, size_t length, const char* known) {
    constexpr size_t longest = 16;   // longer than any of our long names
    size_t row[longest + 1];
    const size_t knownLength = std::strlen(known);
    if (length > longest || knownLength > longest) return longest;
    for (size_t j = 0; j <= knownLength; ++j) row[j] = j;
    for (size_t i = 1; i <= length; ++i) {
        size_t diagonal = row[0];
        row[0] = i;
        for (size_t j = 1; j <= knownLength; ++j) {
            const size_t above = row[j];
            const bool same = std::tolower(static_cast<unsigned char>(typed[i - 1])) ==
                              std::tolower(static_cast<unsigned char>(known[j - 1]));
            const size_t best = std::min({above + 1, row[j - 1] + 1, diagonal + (same ? 0 : 1)});
            diagonal = above;
            row[j] = best;
        }
    }
    return row[knownLength];
}

// The long option nearest to a "--name" we do not know, or nullptr when none is near enough
// to be what was meant (at most two letters off, and fewer than half of them). `distance` 0:
// the name is ours, written with a value it does not take.
const Option* nearestLongOption(const char* argument, size_t& distance) {
    const char* name = argument + 2;
    const size_t length = std::strcspn(name, "=");
    const Option* nearest = nullptr;
    size_t nearestDistance = 3;
    for (const Option& option : options) {
        const size_t letters = editDistance(name, length, option.longName);
        if (letters < nearestDistance && 2 * letters < std::strlen(option.longName)) {
            nearest = &option;
            nearestDistance = letters;
        }
    }
    distance = nearestDistance;
    return nearest;
}

// Whether an argument we do not know is written as a GNU long option ("--name"): such a
// misspelling ends the run, where an unknown slash form is only warned of.
bool looksLikeLongOption(const char* argument) {
    return argument[0] == '-' && argument[1] == '-' && argument[2] != '\0' && argument[2] != '=';
}

// Calls `apply` for each recognised option with the name it consumed (or nullptr); an option
// that wants a name and has none is left out.
template <typename Apply> void forEachOption(int argc, char** argv, Apply apply) {
    forEachArgument(argc, argv, [&apply](const ReadArgument& read) {
        if (read.problem == ArgumentProblem::None) apply(read.option->kind, read.name);
    });
}

constexpr const char* usageText =
    "Usage: tandrel [options]\n"
    "       tandrel test [options] PATH...   run test cases (see tandrel test --help)\n"
    "An emulator of the Apple ][, ][ Plus and //e. Options in any letter case; each slash form\n"
    "also answers to the long form shown beside it (--frames=N works too).\n"
    "\n"
    "  /nosaveini      --nosaveini       do not write tandrel.ini at exit\n"
    "  /nohd           --nohd            no hard-disk card in slot 7\n"
    "  /color /white /green /amber       (--color ...) screen colour\n"
    "  /rom NAME       --rom NAME        the system ROM image\n"
    "  /d1 NAME        --d1 NAME         the disk image in drive 1 (/d2, --d2: drive 2)\n"
    "  /h1 NAME        --h1 NAME         the first hard-disk image (/h2, --h2: the second)\n"
    "  /q              --quick           no main menu before the emulation starts\n"
    "  /nospeaker      --nospeaker       speaker off\n"
    "  /nocapslock     --nocapslock      leave the PC's Caps Lock and Num Lock alone\n"
    "  /mockingboard N|off --mockingboard N|off\n"
    "                                    the Mockingboard in slot N (2 or 4; 4 by default) or none\n"
    "  /mouse N|off    --mouse N|off     the mouse card in slot N (2 or 4) or none (the default)\n"
    "  /headless       --headless        no window and no sound, as fast as the host allows\n"
    "  /frames N       --frames N        stop after N emulated frames (about 59 a second)\n"
    "  /keys TEXT      --keys TEXT       type TEXT ({RETURN}, {F10}, {WAIT N}, {AWAIT TEXT} ...)\n"
    "  /until TEXT     --until TEXT      stop once the screen shows TEXT (status 3 if it never does)\n"
    "  /snap FILE.png  --snap FILE.png   at the end, write the screenshot (640 x 400)\n"
    "  /snapframe FILE.png --snapframe FILE.png\n"
    "                                    at the end, write the classic 320 x 200 frame\n"
    "  /text FILE.txt  --text FILE.txt   at the end, write the screen as text\n"
    "  /wav FILE.wav   --wav FILE.wav    with /headless, write the run's sound (48 kHz stereo)\n"
    "  /testcard N     --testcard N      the test card in slot N (2 to 4); see the README\n"
    "  /testcontrol FILE --testcontrol FILE\n"
    "                                    what `tandrel test` asks of a run (its own file)\n"
    "  /timing exact|classic --timing exact|classic\n"
    "                                    the Apple's own clock (the default) or the fixed one\n"
    "  /seed N         --seed N          seed the noise of weak bits (default 20)\n"
    "  /disklog FILE   --disklog FILE    write one line per disk event (motor, head, reads, writes)\n"
    "  /? -h           --help            this text\n"
    "                  --version         the version\n"
    "\n"
    "Keys: F10 menu, F9 debugger, F2 F3 colours, F8 print screen, F11 full speed, Shift+F12 screenshot, "
    "Ctrl+F12 reset, Alt+F4 quit.\n"
    "\n"
    "Exit status: 0 success, 1 no system ROM, 2 a bad value for an option, 3 an expectation\n"
    "(/until, {AWAIT}) not met, 4 an output file or a disk's changed track not written, 5 no window\n"
    "could be opened, 6 (headless) an image named on the command line could not be used.\n";

// Keeps a start-up problem for the status row: the first one's "<what>: <name>" and brief, and
// how many there were; the terminal has each in full.
void keepForStatusRow(const char* what, const char* name, const char* brief) {
    if (++state.startupProblemCount > 1) return;
    composeStatusLine(state.firstProblem, what, name);
    state.firstProblemBrief = brief;
}

// The first problem as "<what>: <name> <brief>", and from the second on "+<n> more" after it,
// so none goes unmentioned in the window. The name is what gives way when the row is full: the
// words around it stay whole.
void showStartupProblems(uint64_t nowMs) {
    if (state.startupProblemCount == 0) return;
    char more[24] = "";
    if (state.startupProblemCount > 1) std::snprintf(more, sizeof more, " +%d more", state.startupProblemCount - 1);
    char row[statusRowColumns + 1];
    const char* brief = state.firstProblemBrief;
    const int room = int(sizeof row) - 1 - int(std::strlen(brief) + 1 + std::strlen(more));
    std::snprintf(row, sizeof row, "%.*s %s%s", room > 0 ? room : 0, state.firstProblem, brief, more);
    showStatusMessage(row, nowMs);
}

// Says on the terminal what is wrong with a file the user named, and on the status row.
void tellStartupProblem(const char* what, const char* name, const char* brief, const char* detail) {
    char shownName[4096], shownDetail[512];   // no control character reaches the terminal
    printableText(shownName, sizeof shownName, name);
    printableText(shownDetail, sizeof shownDetail, detail);
    std::fprintf(stderr, "%s: %s: %s\n", what, shownName, shownDetail);
    std::fflush(stderr);
    keepForStatusRow(what, name, brief);
}

// A name too long for its field is never cut (a cut name would open another file).
void refusedName(const char* kind, const char* what, const char* name) {
    char shown[4096];   // no control character reaches the terminal
    printableText(shown, sizeof shown, name);
    std::printf("%s name too long, ignored: %s\n", kind, shown);
    keepForStatusRow(what, name, "name too long");
}

// An empty name empties the drive, as asked; the terminal says so, as nothing else would.
bool emptiedByName(const char* what, const char* name) {
    if (name[0] != '\0') return false;
    std::fprintf(stderr, "%s: emptied, as the command line asked (no image in it).\n", what);
    return true;
}

void takeDriveName(int drive, const char* name) {
    const char* what = drive == 1 ? "Drive 1" : "Drive 2";
    const bool taken = insertDiskImage(drive, name) != diskNameTooLong;
    if (!taken) {
        refusedName("Disk image", what, name);
        state.imageUnusable = true;
    }
    state.driveNamed[drive - 1] = taken && !emptiedByName(what, name);
}

void takeHardDiskName(int unit, const char* name) {
    const char* what = unit == 0 ? "Hard disk 1" : "Hard disk 2";
    setHardDiskEnabled(true);
    const bool taken = setHardDiskFileName(unit, name);
    if (!taken) {
        refusedName("Hard-disk image", what, name);
        state.imageUnusable = true;
    }
    state.hardDiskNamed[unit] = taken && !emptiedByName(what, name);
}

// Why a file named for a drive gives it no image: a word or two for the status row, and the
// whole reason for the terminal. Only what the file itself shows (missing, a folder, empty,
// longer than `largest` when that is not 0); the drive knows the rest.
struct MediumProblem {
    const char* brief;    // nullptr: nothing wrong with the file as such
    const char* detail;
};

MediumProblem problemWithImageFile(const char* name, off_t largest) {
    struct stat info;
    if (stat(name, &info) != 0) return {errno == ENOENT ? "missing" : "unreadable", std::strerror(errno)};
    if (S_ISDIR(info.st_mode)) return {"a folder", "it is a folder, not a disk image file"};
    if (!S_ISREG(info.st_mode)) return {"not a file", "it is not a plain file"};
    if (info.st_size == 0) return {"empty", "the file is empty"};
    if (access(name, R_OK) != 0) return {"unreadable", std::strerror(errno)};
    if (largest > 0 && info.st_size > largest) return {"too large", "it is far too large for a disk image"};
    return {nullptr, nullptr};
}

// The drive's own message without the "Drive N: <name> " it starts with, which the start-up
// line already says.
const char* driveReason(int drive, const char* what, const char* name) {
    const char* message = driveMessage(drive);
    if (message[0] == '\0') return "it cannot be opened";
    const size_t whatLength = std::strlen(what), nameLength = std::strlen(name);
    if (std::strncmp(message, what, whatLength) == 0 && std::strncmp(message + whatLength, ": ", 2) == 0 &&
        std::strncmp(message + whatLength + 2, name, nameLength) == 0 && message[whatLength + 2 + nameLength] == ' ')
        return message + whatLength + 2 + nameLength + 1;
    return message;
}

// The processor and the platform each name the Apple's clock, neither depending on the other;
// the shell sees both and holds them to one value.
static_assert(appleCyclesPerSecond == emulatedCyclesPerSecond, "the processor and the window pace by one clock");

// The longest file the drive takes for this one: a WOZ image, known by its first bytes as the
// drive knows it, may be far longer than any other kind, and is then refused for its own reason.
off_t largestDriveFile(const char* name) {
    uint8_t start[wozHeaderLength];
    size_t got = 0;
    // Only a plain file is looked into: the open of a FIFO would wait for a writer for ever.
    const int handle = openPlainFileForReading(name, nullptr);
    if (handle >= 0) {
        readAll(handle, start, sizeof start, 0, got);
        close(handle);
    }
    return off_t(looksLikeWoz(start, got) ? wozLargestFile : diskLargestImageFile);
}

void reportDriveImage(int drive) {
    char what[24];   // room for the words and any int: Debug builds warn of truncation otherwise
    std::snprintf(what, sizeof what, "Drive %d", drive);
    const char* name = driveFileName(drive);
    if (!driveHasImage(drive)) {
        MediumProblem problem = problemWithImageFile(name, largestDriveFile(name));
        // A plain file of a fair size the drive refused: a header it cannot use, say.
        if (problem.brief == nullptr) problem = {"not opened", driveReason(drive, what, name)};
        tellStartupProblem(what, name, problem.brief, problem.detail);
        state.imageUnusable = true;
        return;
    }
    struct stat info;
    if (stat(name, &info) == 0 && info.st_size == 0) {
        tellStartupProblem(what, name, "empty", "the file is empty; the drive holds a blank read-only disk");
    } else if (driveMessage(drive)[0] != '\0') {
        tellStartupProblem(what, name, "read-only", driveReason(drive, what, name));
    }
}

void reportHardDiskImage(int unit) {
    char what[24];   // room for the words and any int: Debug builds warn of truncation otherwise
    std::snprintf(what, sizeof what, "Hard disk %d", unit + 1);
    const char* name = hardDiskFileName(unit);
    const MediumProblem problem = problemWithImageFile(name, 0);
    if (!hardDiskOpen(unit)) {
        tellStartupProblem(what, name, problem.brief != nullptr ? problem.brief : "not opened",
                           problem.detail != nullptr ? problem.detail : "it cannot be opened");
        state.imageUnusable = true;
    } else if (problem.brief != nullptr) {
        // An empty file is a new hard disk: it works, but nothing on it boots yet.
        tellStartupProblem(what, name, problem.brief, "the file is empty; the Apple sees a new, unformatted disk");
    }
}

// Start-up's word on every image the command line named that its drive could not open, or
// opened with a problem, so that an empty drive never goes unexplained.
// Started from another folder, the Apple runs on our firmware from beside the program, and
// drive 1 gets our demo disk from there too, as it does in build/run. Only when nothing named
// drive 1 and the current folder has nothing of the name, not even a file the drive could not
// use: the user's own files win, and a folder with its own ROM (a test case's) keeps its setup.
void findDemoDisk() {
    if (!state.romBesideProgram || state.driveNamed[0] || driveHasImage(1) ||
        std::strcmp(driveFileName(1), demoDiskName) != 0)
        return;
    struct stat info;
    if (lstat(demoDiskName, &info) == 0 || errno != ENOENT) return;
    char path[firmwareFolderSize];
    if (!findFirmwareFile(demoDiskName, path, sizeof path)) return;
    if (insertDiskImage(1, path) == 0) {
        std::printf("No %s in the current folder: using %s in drive 1\n", demoDiskName, path);
    } else {
        setDriveFileName(1, demoDiskName);   // told by the drive; drive 1 stays empty, as before
    }
}

void reportStartupImages() {
    for (int drive = 1; drive <= 2; ++drive)
        if (state.driveNamed[drive - 1]) reportDriveImage(drive);
    if (!hardDiskEnabled()) return;
    for (int unit = 0; unit < 2; ++unit)
        if (state.hardDiskNamed[unit]) reportHardDiskImage(unit);
}

bool parseTiming(const char* text, CpuTiming& timing) {
    if (strcasecmp(text, "exact") == 0) timing = CpuTiming::exact;
    else if (strcasecmp(text, "classic") == 0) timing = CpuTiming::classic;
    else return false;
    return true;
}

// "off" (any case) is 0, a digit 1 to 7 that slot; false for anything else.
bool parseSlot(const char* text, uint8_t& slot) {
    if (strcasecmp(text, "off") == 0) {
        slot = 0;
        return true;
    }
    if (text[0] < '1' || text[0] > '7' || text[1] != '\0') return false;
    slot = static_cast<uint8_t>(text[0] - '0');
    return true;
}

// A card asked for a slot: refused with the reason when the slot cannot take it, the card
// keeping the slot it had.
void takeCardSlot(SlotCard card, const char* value) {
    const char* what = card == SlotCard::Mockingboard ? "Mockingboard" : "Mouse card";
    uint8_t slot = 0;
    if (!parseSlot(value, slot)) {
        std::fprintf(stderr, "%s: not a slot (1 to 7, or off), ignored: %s\n", what, value);
        keepForStatusRow(what, value, "not a slot");
        noteExitStatus(exitBadOption);
        return;
    }
    if (setCardSlot(card, slot)) return;
    std::fprintf(stderr, "%s: slot %s refused: %s\n", what, value, slotRefusal(card, slot));
    keepForStatusRow(what, value, "refused (slot taken)");
    noteExitStatus(exitBadOption);
}

// A whole number of 0 to 2^32 - 1 (frames, a seed), in decimal digits only.
bool parseWholeNumber(const char* text, uint32_t& frames) {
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
        state.romNamed = setRomFileName(name);
        if (!state.romNamed) refusedName("ROM image", "ROM image", name);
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
    case OptionKind::Mockingboard: takeCardSlot(SlotCard::Mockingboard, name); break;
    case OptionKind::Mouse: takeCardSlot(SlotCard::Mouse, name); break;
    case OptionKind::Headless: state.commandLine.headless = 1; break;
    case OptionKind::Frames:
        if (!parseWholeNumber(name, state.commandLine.frames)) {
            std::fprintf(stderr, "Not a number of frames, ignored: %s\n", name);
        }
        break;
    case OptionKind::Keys:
        if (!queueTypedText(name)) {
            // Each /keys was checked alone; together they may still be more than the queue holds.
            std::fprintf(stderr, "Keys not understood or too many, none typed: %s\n", name);
            noteExitStatus(exitBadOption);
        }
        break;
    case OptionKind::Snap: state.commandLine.snapPath = name; break;
    case OptionKind::SnapFrame: state.commandLine.snapFramePath = name; break;
    case OptionKind::Text: state.commandLine.textPath = name; break;
    case OptionKind::Wav: state.commandLine.wavPath = name; break;
    case OptionKind::Until: state.commandLine.untilText = name[0] != '\0' ? name : nullptr; break;
    case OptionKind::TestCard: takeTestCardSlot(name); break;   // checked before anything started
    case OptionKind::TestControl: {
        const char* why = "";
        char line[96];
        if (!readTestControl(name, why, line)) noteExitStatus(exitBadOption);   // changed since it was checked
        break;
    }
    case OptionKind::Timing: {
        CpuTiming timing = CpuTiming::exact;
        if (parseTiming(name, timing)) setMachineTiming(timing);
        break;
    }
    case OptionKind::Seed: {
        uint32_t seed = 0;
        if (parseWholeNumber(name, seed)) setDiskNoiseSeed(seed);
        break;
    }
    case OptionKind::DiskLog:
        // A later /disklog wins; the trace the user asked for and did not get is a failed output.
        state.diskLogPath = name;
        if (!openDiskLog(name)) {
            std::fprintf(stderr, "Cannot write the disk log to %s\n", name);
            keepForStatusRow("Disk log", name, "not written");
            noteExitStatus(exitOutputNotWritten);
            state.diskLogPath = nullptr;
        }
        break;
    case OptionKind::Help:
    case OptionKind::Version: break;   // answered by checkCommandLine before anything starts
    }
}

// What is wrong with the value of one of our options, or nullptr when it is good.
const char* badValue(OptionKind kind, const char* name) {
    uint32_t frames = 0;
    CpuTiming timing = CpuTiming::exact;
    switch (kind) {
    case OptionKind::Timing: return parseTiming(name, timing) ? nullptr : "neither exact nor classic";
    case OptionKind::Frames: return parseWholeNumber(name, frames) ? nullptr : "not a whole number of frames";
    case OptionKind::Keys: return typedTextIsValid(name) ? nullptr : "an unknown {name} or too much text";
    case OptionKind::Snap:
    case OptionKind::SnapFrame:
    case OptionKind::Text:
    case OptionKind::Wav: return name[0] != '\0' ? nullptr : "an empty file name";
    case OptionKind::Until: return name[0] != '\0' ? nullptr : "an empty text";
    case OptionKind::TestCard: return takeTestCardSlot(name) ? nullptr : "not a slot from 2 to 4";
    case OptionKind::TestControl: {
        static char problem[160];
        const char* why = "";
        char line[96];
        if (readTestControl(name, why, line)) return nullptr;
        std::snprintf(problem, sizeof problem, "%s%s%s%s", why, line[0] != '\0' ? " (\"" : "", line,
                      line[0] != '\0' ? "\")" : "");
        return problem;
    }
    case OptionKind::Seed: return parseWholeNumber(name, frames) ? nullptr : "not a whole number from 0 to 4294967295";
    case OptionKind::DiskLog: return name[0] != '\0' ? nullptr : "an empty file name";
    default: return nullptr;
    }
}

// From the current folder, or from beside the program when the current folder has none.
void loadSlotRom(const char* fileName, uint8_t* rom, const char* missingMessage) {
    char path[firmwareFolderSize];
    const int handle = findFirmwareFile(fileName, path, sizeof path) ? openPlainFileForReading(path, nullptr) : -1;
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

// None in the current folder: the same names, then our own free ROMs, in the folders beside
// the program where the build and the install put our firmware.
bool findRomBesideProgram() {
    for (int folder = 0; folder < firmwareFolderCount; ++folder) {
        for (const char* candidate : besideProgramRomNames) {
            char path[romFileNameSize];
            if (!firmwareFolderFile(folder, candidate, path, sizeof path) || romImageProblem(path) != nullptr) continue;
            setRomFileName(path);
            std::printf("No system ROM image in the current folder: using %s\n", path);
            state.romBesideProgram = true;
            return true;
        }
    }
    return false;
}

// "No BIOS ROMs found." and then where the search looked and what would help.
void tellNoSystemRom() {
    std::printf("No BIOS ROMs found.\n");
    char where[3 * firmwareFolderSize];
    describeFirmwareSearch(where, sizeof where);
    bool searchName = false;
    for (const char* candidate : romSearchNames) searchName = searchName || std::strcmp(candidate, state.romName) == 0;
    std::printf("Looked for %s%sapple.rom, apple2o.rom, apple2m.rom, apple2eo.rom, apple2ee.rom, and our free %s and %s, "
                "in %s.\n",
                searchName ? "" : state.romName, searchName ? "" : ", ", freePlusRomName, freeIieRomName, where);
    std::printf("Put a system ROM image in the current folder or name one with --rom FILE, or build Tandrel "
                "and start it from its run folder: (cd build/run && ../tandrel).\n");
}

void noteShutdownStep(ShutdownStep step) {
    if (state.shutdownStepCount < maxShutdownSteps) state.shutdownSteps[state.shutdownStepCount++] = step;
}

void shutdownMachine() {
    state.shutdownStepCount = 0;
    // A track changed in memory goes back to its image file first. One that cannot is lost with
    // the run: the terminal says which track of which image, and the status says it too.
    tellDiskMessages(platformWallMilliseconds());   // what the Apple's own last accesses met
    if (const int drive = diskFlushTracks(); drive != 0) {
        char text[200];
        printableText(text, sizeof text, driveMessage(drive));
        std::fprintf(stderr, "%s\n", text);
        noteExitStatus(exitOutputNotWritten);
    }
    closeAllDrives();
    noteShutdownStep(ShutdownStep::CloseDrives);
    if (!closeDiskLog() && state.diskLogPath != nullptr) {
        std::fprintf(stderr, "Cannot write the disk log to %s\n", state.diskLogPath);
        noteExitStatus(exitOutputNotWritten);
    }
    state.diskLogPath = nullptr;
    massStorageShutdown();
    noteShutdownStep(ShutdownStep::CloseHardDisks);
    if (state.commandLine.noSaveSettings == 0) {
        // The window is going: only the terminal can still say so.
        const char* reason = "";
        if (!writeSettingsFile(&reason)) {
            std::fprintf(stderr, "%s: %s; the settings were not saved.\n", settingsFileName, reason);
            noteExitStatus(exitOutputNotWritten);
        }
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

// What /snap and /text write: the screen as it stands when the run ends. Once per run: a run
// that ends inside a menu writes them there, before the menus are closed.
// Ends the program before the emulation starts: what start-up changed on the PC is given back,
// and nothing is saved, since nothing ran.
int abandonStart(int status) {
    if (state.capsOffForRun == 0) platformSetKeyboardStatus(state.savedKeyboardStatus);
    consoleSetCursor(CursorShape::Normal);
    closeAllDrives();
    massStorageShutdown();
    platformShutdown();
    state.sessionActive = false;
    std::fflush(stdout);
    return status;
}

// A headless run waiting for /until text with no frame limit ends only if the text comes.
void warnOfEndlessWait() {
    const CommandLineState& line = state.commandLine;
    if (line.headless == 0 || line.untilText == nullptr || line.frames != 0) return;
    std::fprintf(stderr, "Warning: /until without a /frames limit: nothing ends the run if \"%s\" never shows.\n",
                 line.untilText);
}

void writeAutomationFiles() {
    if (state.automationFilesWritten) return;
    state.automationFilesWritten = true;
    const CommandLineState& line = state.commandLine;
    if (line.snapPath != nullptr) writePictureFile(line.snapPath);
    if (line.snapFramePath != nullptr) writeFrameFile(line.snapFramePath);
    if (line.textPath != nullptr) writeTextFile(line.textPath);
    const char* reason = "";
    if (line.wavPath != nullptr && state.wavStarted && !platformFinishWav(&reason)) {
        std::fprintf(stderr, "%s: %s; the sound file is not complete.\n", line.wavPath, reason);
        noteExitStatus(exitOutputNotWritten);
    }
}

// /wav: the sound of a headless run from its start; a window plays it instead.
void startWavFile() {
    const char* path = state.commandLine.wavPath;
    if (path == nullptr) return;
    if (platformBackend() != Backend::Headless) {
        std::fprintf(stderr, "%s: the sound is written only by a run with /headless; not written.\n", path);
        noteExitStatus(exitBadOption);
        return;
    }
    const char* reason = "";
    state.wavStarted = platformStartWav(path, &reason);
    if (!state.wavStarted) {
        std::fprintf(stderr, "%s: %s; the sound was not written.\n", path, reason);
        noteExitStatus(exitOutputNotWritten);
    }
}

}  // namespace

void resetShell() {
    state = StartupState{};
    std::strcpy(state.romName, defaultRomName);
    resetShellKeyboard();
    resetDesktop();
    resetTestRun();
    resetMonitor();
    setFastDiskLoading(true);
}

int tandrelMain(int argc, char** argv) {
    resetShell();
    const int early = checkCommandLine(argc, argv);
    if (early >= 0) {
        std::fflush(stdout);
        return early;
    }
    // Checking put the test card in its slot; the settings come before the command line.
    setTestCardSlot(0);
    // The window, unless asked to run without one; messages go to the terminal either way.
    const bool wantWindow = !commandLineWantsHeadless(argc, argv);
    if (platformInit(wantWindow) != Backend::Window && wantWindow) {
        // Running on without the window the user expects would look like a hang at full speed.
        std::fprintf(stderr, "No window could be opened. To run without one, add /headless (or --headless), "
                             "for example: tandrel /headless /q /frames 600 /text screen.txt\n");
        platformShutdown();
        return exitNoWindow;
    }
    state.sessionActive = true;
    platformSetFont(fontGlyphs());
    setHardDiskFileName(0, "hdv1.hdv");
    setHardDiskFileName(1, "hdv2.hdv");
    state.savedKeyboardStatus = platformKeyboardStatus();
    consoleSetCursor(CursorShape::Hidden);
    loadSlotRoms();
    setMachineTiming(CpuTiming::exact);   // the default, unless the settings or the command line say classic
    readSettingsFile();
    diskInit();
    state.commandLine.quickStart = 0;
    state.commandLine.noSaveSettings = 0;
    readCommandLine(argc, argv);
    if (const char* held = testCardRefusal()) {
        // Two cards never share a slot, and a test program without its card would pass or fail
        // for the wrong reason.
        const bool mouse = cardSlot(SlotCard::Mouse) == testCardSlot();
        std::fprintf(stderr, "Test card: slot %u refused: %s (move it with %s N or take it out with %s off); the run "
                             "does not start.\n", unsigned{testCardSlot()}, held, mouse ? "--mouse" : "--mockingboard",
                     mouse ? "--mouse" : "--mockingboard");
        return abandonStart(exitBadOption);
    }
    if (cardSlot(SlotCard::Mouse) != 0 && mouseCardRom()[0xFB] != 0xD6) std::printf("Mouse card : ROM not available\n");
    if (state.capsOffForRun == 0) platformSetKeyboardStatus(0x60);   // Caps Lock and Num Lock on
    massStorageInit();
    reportStartupImages();
    if (state.imageUnusable && state.commandLine.headless != 0) {
        // Nobody watches a headless run: one without the disk it was given would pass or fail
        // for the wrong reason. The reasons went to the terminal above, and to the status row.
        showStartupProblems(platformWallMilliseconds());
        std::fprintf(stderr, "The run does not start: an image named on the command line could not be used.\n");
        return abandonStart(exitImageUnusable);
    }
    if (!findRomImage()) {
        tellNoSystemRom();
        return abandonStart(exitNoSystemRom);
    }
    findDemoDisk();
    warnOfEndlessWait();
    initMachine(state.romName);
    setDebuggerGuard(false);
    // The processor is set up once, here: a state loaded or a program started from the
    // first main menu must not be thrown away by a reset when the run loop begins.
    selectModelProcessor();
    cpuReset();
    startTestRun();
    updateWindowTitle();
    startWavFile();
    if (state.commandLine.quickStart == 0) runMainMenu();
    if (platformQuitRequested()) requestQuit();   // ended from outside while the menu was up

    uint64_t emulatedCycles = 0;
    const uint64_t wallStart = platformWallMilliseconds();
    bool ran = false;
    if (!quitRequested()) {
        enterGraphicsMode();
        showStartHint(platformBackend(), platformWallMilliseconds());
        // A name that could not be used outweighs the hint: the user would wonder why the
        // drive is empty or another ROM runs.
        showStartupProblems(platformWallMilliseconds());
        runLoop();
        emulatedCycles = runLoopCycles();
        ran = true;
    }
    const uint64_t wallMs = platformWallMilliseconds() - wallStart;
    reportUnmetExpectations();
    writeAutomationFiles();
    finishTestRun();
    shutdownMachine();
    platformShutdown();
    state.sessionActive = false;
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
    return state.exitStatus;
}

int checkCommandLine(int argc, char** argv) {
    int status = -1;
    forEachArgument(argc, argv, [&status](const ReadArgument& read) {
        if (status >= 0) return;   // the first answer or bad value ends the reading
        if (read.problem == ArgumentProblem::Unknown && looksLikeLongOption(read.text)) {
            // A CI job with a misspelt option would otherwise run on without it and pass.
            const int shown = static_cast<int>(std::strcspn(read.text, "="));
            size_t distance = 0;
            const Option* nearest = nearestLongOption(read.text, distance);
            if (nearest != nullptr && distance == 0)
                std::fprintf(stderr, "%.*s takes no value (see --help)\n", shown, read.text);
            else if (nearest != nullptr)
                std::fprintf(stderr, "Unknown option %.*s (did you mean --%s?)\n", shown, read.text, nearest->longName);
            else
                std::fprintf(stderr, "Unknown option %.*s (see --help)\n", shown, read.text);
            status = exitBadOption;
            return;
        }
        if (read.problem == ArgumentProblem::Unknown) {
            std::fprintf(stderr, "Unknown argument, ignored: %s\n", read.text);
            return;
        }
        if (read.problem == ArgumentProblem::MissingName) {
            if (read.option->ours) {
                std::fprintf(stderr, "%s needs a value (see --help)\n", read.text);
                status = exitBadOption;
            } else {
                std::fprintf(stderr, "%s needs a name after it, ignored\n", read.text);
            }
            return;
        }
        if (read.option->kind == OptionKind::Help) {
            std::fputs(usageText, stdout);
            status = exitSuccess;
        } else if (read.option->kind == OptionKind::Version) {
            std::printf("Tandrel %s\n", programVersion);
            status = exitSuccess;
        } else if (const char* why = badValue(read.option->kind, read.name)) {
            // "--frames=12x" is named as "--frames"
            const int shown = static_cast<int>(std::strcspn(read.text, "="));
            std::fprintf(stderr, "Bad value for %.*s: \"%s\" is %s\n", shown, read.text, read.name, why);
            status = exitBadOption;
        }
    });
    return status;
}

void noteExitStatus(int status) {
    if (state.exitStatus == exitSuccess) state.exitStatus = status;
}

int exitStatus() {
    return state.exitStatus;
}

namespace {
// A file the user asked for and did not get: said on the terminal, on the status row while the
// emulation shows (a menu on screen has the terminal line only) and in the exit status.
void outputNotWritten(const char* what, const char* path) {
    std::fprintf(stderr, "Cannot write the %s to %s\n", what, path);
    char shortMessage[64];
    std::snprintf(shortMessage, sizeof shortMessage, "%s not written", what);
    if (shortMessage[0] >= 'a' && shortMessage[0] <= 'z') shortMessage[0] = char(shortMessage[0] - 'a' + 'A');
    if (platformInGraphicsMode()) showStatusMessage(shortMessage, platformWallMilliseconds());
    noteExitStatus(exitOutputNotWritten);
}
}  // namespace

bool writePictureFile(const char* path) {
    // While a menu or the monitor is up, the picture of what is on screen is the console's.
    const bool written = platformInGraphicsMode() ? platformWriteScreenshot(path) : platformWriteConsolePng(path);
    if (!written) outputNotWritten("picture", path);
    return written;
}

bool writeFrameFile(const char* path) {
    const bool written = platformWriteFramePng(path);
    if (!written) outputNotWritten("frame", path);
    return written;
}

bool writeTextFile(const char* path) {
    const bool written = writeTextScreen(path);
    if (!written) outputNotWritten("text screen", path);
    return written;
}

void endRunHere() {
    if (!state.sessionActive) return;
    reportUnmetExpectations();
    writeAutomationFiles();
    requestQuit();
}

bool runEndsWhenKeysRunOut() {
    return state.sessionActive;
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
    // A ROM in the current folder is kept by its name from there, so the settings file names it
    // as the user would; start-up hands the field back to itself.
    char folder[firmwareFolderSize];
    return keepFileName(state.romName, romFileNameSize, pathFromCurrentFolder(name, folder, sizeof folder));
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
    // Said only when the card is in a slot (see tandrelMain): it is off unless asked for.
    loadSlotRom("mouse.rom", mouseCardRomForLoading(), "");
}

bool findRomImage() {
    // Only a file the loader takes counts: a folder opens on this platform but holds no ROM, a
    // FIFO would hold up the start, and an empty file must not become the remembered ROM.
    const char* problem = romImageProblem(state.romName);
    if (problem == nullptr) return true;
    // A name the user gave, or one that is there but unusable, is worth a word; the default
    // apple.rom simply missing is the usual way to reach the other names.
    struct stat info;
    if (state.romNamed || stat(state.romName, &info) == 0) {
        tellStartupProblem("ROM image", state.romName, "not used", problem);
        std::fprintf(stderr, "Looking for another system ROM image instead.\n");
    }
    for (const char* candidate : romSearchNames) {
        if (romImageProblem(candidate) != nullptr) continue;
        setRomFileName(candidate);
        return true;
    }
    return findRomBesideProgram();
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
