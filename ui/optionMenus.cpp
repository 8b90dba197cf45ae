// ui/optionMenus.cpp: the option menus. Each draws its whole text from the top-left corner,
// changes one setting per key through its owner's setter and draws itself again; the values
// live with the modules that use them, so nothing here outlives an opening.
#include "ui/optionMenus.h"

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <strings.h>
#include <sys/stat.h>
#include "bus/bus.h"
#include "bus/devices.h"
#include "cards/diskII.h"
#include "cards/printer.h"
#include "cards/massStorage.h"
#include "display/display.h"
#include "persist/blankImage.h"
#include "platform/files.h"
#include "platform/platform.h"
#include "shell/desktop.h"
#include "shell/firmwareSearch.h"
#include "shell/machine.h"
#include "shell/shell.h"
#include "ui/fileSelector.h"
#include "ui/menuScreen.h"
#include "ui/ui.h"

namespace {
constexpr uint16_t realDriveTrackLength = 6250;
constexpr uint16_t otherEmulatorsTrackLength = 6656;
constexpr uint8_t speakerTypeCount = 3;

const char* yesNo(bool yes) { return yes ? "Yes" : "No"; }
const char* onOff(bool on) { return on ? "On" : "Off"; }

// "Slot N" or "Off", for a card of our own.
struct SlotLabel {
    char text[24];   // room for any unsigned: Debug builds warn of truncation otherwise
    explicit SlotLabel(uint8_t slot) {
        if (slot == 0) std::snprintf(text, sizeof text, "Off");
        else std::snprintf(text, sizeof text, "Slot %u", unsigned(slot));
    }
};

// Off, then each free slot in turn (the card's usual one first), passing over the one the
// other card holds.
void stepCardSlot(SlotCard card) {
    const uint8_t order[3] = {0, card == SlotCard::Mockingboard ? mockingboardDefaultSlot : mouseDefaultSlot,
                              card == SlotCard::Mockingboard ? mouseDefaultSlot : mockingboardDefaultSlot};
    int at = 0;
    while (at < 3 && order[at] != cardSlot(card)) ++at;
    for (int step = 1; step <= 3; ++step)
        if (setCardSlot(card, order[(at + step) % 3])) return;
}

// --- Disk drives.
const char* kindLabel(ImageKind kind) {
    switch (kind) {
    case ImageKind::Nibble: return "Nibble   ";
    case ImageKind::DosOrder: return "DOS Order";
    case ImageKind::SimSystem: return "SimSystem";
    case ImageKind::TwoMg: return "2MG/XGS";
    case ImageKind::Woz: return "WOZ";
    default: return "ProDOS Order";
    }
}

// Names are shown as the console can show them: a newline in a file name must not rewrite
// the menu's other lines.
struct ShownName {
    char text[menuLineSize * 2];
    explicit ShownName(const char* name) { menuSafeText(name, text, sizeof text); }
};

const char* driveNameOrEmpty(int drive) { return driveHasImage(drive) ? driveFileName(drive) : "(Empty)"; }

// A drive's name on its menu line: a long path keeps its end, where the file's own name is.
constexpr int shownDriveNameWidth = 64;
struct ShownDriveName {
    char text[shownDriveNameWidth + 1];
    explicit ShownDriveName(const char* name) {
        static char safe[diskFileNameSize];
        const int length = menuSafeText(name, safe, sizeof safe);
        // the bounds in the formats let a build without optimisation see that nothing is cut
        if (length <= shownDriveNameWidth) std::snprintf(text, sizeof text, "%.*s", shownDriveNameWidth, safe);
        else std::snprintf(text, sizeof text, "...%.*s", shownDriveNameWidth - 3, safe + length - (shownDriveNameWidth - 3));
    }
};

void drawDiskMenu() {
    const ShownDriveName drive1(driveNameOrEmpty(1));
    const ShownDriveName drive2(driveNameOrEmpty(2));
    menuClearScreen();
    consolePrintf("[ESC] - Return to main menu\r\n\r\n[1] - Drive 1: %-20s\r\n[C] - Disk type: %s\r\n\n"
                  "[2] - Drive 2: %-20s\r\n[D] - Disk type: %s\r\n\n",
                  drive1.text, kindLabel(driveImageKind(1)), drive2.text, kindLabel(driveImageKind(2)));
}

// Nibble, DOS Order, ProDOS Order in turn; the kinds with a header keep theirs.
void stepDriveKind(int drive) {
    const ImageKind kind = driveImageKind(drive);
    if (kind == ImageKind::SimSystem || kind == ImageKind::TwoMg || kind == ImageKind::Woz) return;
    ImageKind next = ImageKind::Nibble;
    if (kind == ImageKind::Nibble) next = ImageKind::DosOrder;
    if (kind == ImageKind::DosOrder) next = ImageKind::ProdosOrder;
    setDriveImageKind(drive, uint8_t(next));
}

// Says under the disk menu, and on the terminal, what came of a new image, then waits for a key.
__attribute__((format(printf, 2, 3))) void tellUnderDiskMenu(bool failed, const char* format, ...) {
    char text[menuLineSize * 3];
    va_list arguments;
    va_start(arguments, format);
    std::vsnprintf(text, sizeof text, format, arguments);
    va_end(arguments);
    const ShownName shown(text);
    drawDiskMenu();
    consolePrintf("%s\r\n", shown.text);
    std::fprintf(failed ? stderr : stdout, "%s\n", shown.text);
    std::fflush(failed ? stderr : stdout);
    menuPressAnyKey(nullptr);
}

// A name typed at "(New File)" that names no file yet: a blank, unformatted image of the kind
// its extension says is made and mounted (a .hdv as the hard-disk card's unit 1), or the menu
// says why not. false when the name was no new one, to be opened as it is.
bool madeNewImage(int drive, const char* name) {
    struct stat info;
    if (stat(name, &info) == 0 || errno != ENOENT) return false;
    const BlankImageKind kind = blankImageKindFor(name);
    if (kind == BlankImageKind::None) {
        tellUnderDiskMenu(true, "No image made: a new disk image's name ends in .dsk, .do, .po, .nib, .woz or .hdv");
        return true;
    }
    const bool hardDisk = kind == BlankImageKind::HardDisk;
    // Refused before anything is made, so a name no drive can keep leaves no file behind (a
    // floppy drive says so as for any name too long for it).
    if (!hardDisk && std::strlen(name) >= size_t(diskFileNameSize)) return false;
    if (hardDisk && std::strlen(name) >= size_t(hardDiskNameSize)) {
        tellUnderDiskMenu(true, "No image made: that name is too long for the hard-disk card");
        return true;
    }
    const char* reason = "";
    if (!makeBlankImage(name, kind, &reason)) {
        tellUnderDiskMenu(true, "Cannot make %s: %s", name, reason);
        return true;
    }
    if (hardDisk) {
        if (attachHardDiskImage(name)) tellUnderDiskMenu(false, "Made a blank hard disk, now hard disk 1: %s (the Apple formats it)", name);
        else tellUnderDiskMenu(true, "Made %s, but the hard-disk card cannot open it", name);
        return true;
    }
    char closingProblem[driveMessageSize] = {};
    insertDriveImage(drive, name, closingProblem);
    if (driveHasImage(drive)) {
        tellUnderDiskMenu(false, "Made a blank, unformatted disk in drive %d: %s%s%s", drive, name,
                          closingProblem[0] != '\0' ? "; " : "", closingProblem);
    } else {
        tellUnderDiskMenu(true, "Made %s, but drive %d cannot open it: %s", name, drive, driveMessage(drive));
    }
    return true;
}

void chooseDriveImage(int drive) {
    char title[64];
    std::snprintf(title, sizeof title, "Drive %d (*.DSK, *.NIB, *.IIE, *.DO, *.PO, *.2MG, *.WOZ)", drive);
    static char chosen[diskFileNameSize];
    selectPath(title, chosen, sizeof chosen, fileSelectorDiskImageFilter, true);
    if (chosen[0] == '\0') return;
    // One in the current folder (or below) goes in by its name from there, as a dropped file
    // does, which a state image can keep more often whole.
    char folder[diskFileNameSize];
    const char* name = pathFromCurrentFolder(chosen, folder, sizeof folder);
    if (madeNewImage(drive, name)) return;
    char closingProblem[driveMessageSize] = {};
    // What went wrong is shown here and, like every refusal, said on the terminal too.
    if (!insertDriveImage(drive, name, closingProblem)) {
        drawDiskMenu();
        consolePrintf("That name is too long for a drive (at most %d characters).\r\n", diskFileNameSize - 1);
        std::fprintf(stderr, "Drive %d: %s: the name is too long for a drive (at most %d characters)\n", drive,
                     ShownName(name).text, diskFileNameSize - 1);
        menuPressAnyKey(nullptr);
        return;
    }
    if (closingProblem[0] != '\0' || driveMessage(drive)[0] != '\0') {
        drawDiskMenu();
        const char* const lines[] = {closingProblem, driveMessage(drive)};
        for (const char* line : lines) {
            if (line[0] == '\0') continue;
            const ShownName shown(line);
            consolePrintf("%s\r\n", shown.text);
            std::fprintf(stderr, "%s\n", shown.text);
        }
        menuPressAnyKey(nullptr);
    }
}

}  // namespace

bool insertDriveImage(int drive, const char* name, char closingProblem[driveMessageSize]) {
    closingProblem[0] = '\0';
    // A name the drive cannot hold is refused before the image in the drive is touched.
    if (std::strlen(name) >= size_t(diskFileNameSize)) return false;
    // Opening the next image clears the drive's message, so a track that could not be
    // written back is kept here to be told; a message left from opening the old image is not.
    char before[driveMessageSize];
    std::snprintf(before, sizeof before, "%s", driveMessage(drive));
    closeDrive(drive);
    if (std::strcmp(before, driveMessage(drive)) != 0) {
        std::snprintf(closingProblem, driveMessageSize, "%s", driveMessage(drive));
        noteExitStatus(exitOutputNotWritten);   // the Apple's changed track is lost with the old image
    }
    insertDiskImage(drive, name);
    return true;
}

bool attachHardDiskImage(const char* name) {
    char previous[hardDiskNameSize];
    std::snprintf(previous, sizeof previous, "%s", hardDiskFileName(0));
    const bool wasEnabled = hardDiskEnabled();
    if (!setHardDiskFileName(0, name)) return false;
    setHardDiskEnabled(true);
    massStorageInit();
    if (hardDiskOpen(0)) return true;
    // The image that was there is put back, so a bad one costs nothing.
    setHardDiskFileName(0, previous);
    setHardDiskEnabled(wasEnabled);
    massStorageInit();
    return false;
}

namespace {
// --- Ports.
// The printer device of DOS days is a file here; the menu says which.
const char* shownPrinterFile() {
    static char shown[printerNameSize + 32];
    const char* name = printerFileName();
    if (strcasecmp(name, printerDeviceName) == 0) std::snprintf(shown, sizeof shown, "%s (%s)", printerDeviceFile, name);
    else std::snprintf(shown, sizeof shown, "%s", name);
    return shown;
}

void drawPortMenu() {
    menuClearScreen();
    consolePrintf("[ESC] - Return to main menu\r\n\r\n[1] - Parallel Port File: %-20s\r\n"
                  "[6] - Disk ][ emulation mode: %s\r\n[F] - Fast disk loading: %s\r\n"
                  "[7] - Hard Disk Interface: %s\r\n[M] - Mouse card: %-7s\r\n"
                  "[A] - Preserve High Parallel: %s\r\n[J] - Joystick: %s\r\n[S] - Shift Key Modification: %s\r\n\n",
                  ShownName(shownPrinterFile()).text,
                  diskTrackLength() == realDriveTrackLength ? "Like real drives" : "Like other emulators",
                  onOff(fastDiskLoading()), onOff(hardDiskEnabled()), SlotLabel(cardSlot(SlotCard::Mouse)).text,
                  yesNo(highParallel()), joystickEnabled() ? "Enabled" : "Disabled",
                  onOff(!shiftModDisabled()));
}

void choosePrinterFile() {
    char name[menuLineSize] = {};
    selectFile("Parallel Port: output file (*.PRN; a new file named PRN is tandrel.prn here)", name, ".PRN", true);
    if (name[0] == '\0') return;
    if (!setPrinterFileName(name)) {
        drawPortMenu();
        menuPressAnyKey("That name is too long for the parallel port.\r\n");
    }
}

// --- Keyboard.
void drawKeyboardMenu() {
    const KeyboardOptions& options = keyboardOptions();
    menuClearScreen();
    consolePrintf("[ESC] - Return to main menu\r\n\r\n[C] - Reverse Caps Lock: %s\r\n[M] - Manipulate Caps Lock: %s\r\n"
                  "[S] - Switch keys 'Y' and 'Z': %s\r\n[B] - Backspace is Apple DELETE key: %s\r\n"
                  "[P] - Print screen on F8: %s\r\n\r\nCaps Lock manipulation settings will not\r\n"
                  "take effect until the next time Tandrel\r\nis run.\r\n\r\n",
                  yesNo(options.reverseCapsLock != 0), yesNo(capsLockManipulationDisabled() == 0),
                  yesNo(options.swapYZ != 0), yesNo(options.backspaceIsDelete != 0),
                  yesNo(options.printScreenF8Disabled == 0));
}

// --- The system ROM image.
struct RomModel {
    uint8_t key;
    const char* fileName;
    const char* freeName;    // our own firmware for the model, when we have one
    const char* freeLabel;
    const char* shownName;   // what the window title calls a machine of this model
};
constexpr RomModel romModels[] = {
    {'1', "apple2m.rom", nullptr, nullptr, nullptr},
    {'2', "apple2o.rom", nullptr, nullptr, nullptr},
    {'3', "apple.rom", freePlusRomName, "][ Plus", "Apple ][ Plus"},
    {'4', "apple2eo.rom", nullptr, nullptr, "Apple //e"},
    {'5', "apple2ee.rom", freeIieRomName, "enhanced //e", "Apple //e Enhanced"},
};
constexpr int romModelCount = int(sizeof romModels / sizeof romModels[0]);

bool namesModel(const char* name, const RomModel& model) {
    return std::strstr(name, model.fileName) != nullptr ||
           (model.freeName != nullptr && std::strstr(name, model.freeName) != nullptr);
}

// The model whose file (or our firmware for it) the ROM name holds; a ROM under a name of its
// own is known by its identification bytes instead, as the window title knows it.
char romMark(int model) {
    for (const RomModel& any : romModels) {
        if (namesModel(romFileName(), any)) return menuMark(namesModel(romFileName(), romModels[model]));
    }
    const char* shown = romModels[model].shownName;
    return menuMark(shown != nullptr && std::strcmp(appleModelName(), shown) == 0);
}

// What the last model key came to, under the menu until the next one.
char biosNotice[menuLineSize * 2];

void drawBiosMenu() {
    menuClearScreen();
    consolePrintf("[ESC] - Return to main menu\r\n\r\n[S] - Select ROM file (%s)\r\n"
                  "[1] - Apple ][ - Monitor    %c\r\n[2] - Apple ][ - Autostart  %c\r\n"
                  "[3] - Apple ][ Plus         %c\r\n[4] - Apple //e - ][ Title  %c\r\n"
                  "[5] - Apple //e Enhanced    %c\r\n\r\n[M] - Maximum ][/][+ RAM [%s]\r\n"
                  "[T] - Timing [%s]\r\n\r\n"
                  "(RAM in //e mode is always 128K)\r\n\r\n",
                  ShownName(romFileName()).text, romMark(0), romMark(1), romMark(2), romMark(3), romMark(4),
                  languageCardDisabled() ? "48K" : "64K",
                  cpuGetTiming() == CpuTiming::exact ? "Exact: the Apple's own clock" : "Classic: fixed cycle counts");
    if (biosNotice[0] == '\0') return;
    const char* const lines[] = {biosNotice};
    menuShowBottomLines(lines, 1, false);
}

// The model's Apple ROM file, or, when it is not here, our own firmware for the model, said in
// one line under the menu and on the terminal.
void chooseModel(const RomModel& model) {
    biosNotice[0] = '\0';
    char path[romFileNameSize];
    const bool useFree = romImageProblem(model.fileName) != nullptr && model.freeName != nullptr &&
                         findFirmwareFile(model.freeName, path, sizeof path) && romImageProblem(path) == nullptr;
    if (!useFree) {
        initMachine(model.fileName);
        return;
    }
    if (!initMachine(path)) return;
    std::snprintf(biosNotice, sizeof biosNotice, "%s not here: our free %s firmware runs: %s",
                  model.fileName, model.freeLabel, romFileName());
    std::printf("%s\n", biosNotice);
    std::fflush(stdout);
}

// --- Video.
void drawVideoMenu() {
    const uint8_t mode = colorMode();
    const uint8_t rgb = hiresDisplay();
    const uint8_t palette = currentPalette();
    menuClearScreen();
    consolePrintf("[ESC] - Return to main menu\r\n\n[C] - Color screen                  %c\r\n"
                  "[G] - Green screen                  %c\r\n[M] - Monochrome screen (white)     %c\r\n"
                  "[A] - Amber screen                  %c\r\nNote: Lo-res graphics remain in color.\r\n\n"
                  "      Hi-res mode:\r\n[S] - Standard hires display        %c\r\n"
                  "[R] - RGB hires display             %c\r\n\n      Lo-res/Hi-res color palette:\r\n"
                  "[0] - Palette 0 (Apple IIgs)        %c\r\n[1] - Palette 1 (Standard)          %c\r\n"
                  "[2] - Palette 2 (ApplePC-like)      %c\r\n[3] - Palette 3 (MESS-like)         %c\r\n"
                  "[4] - Palette 4 (PC-like 16-color)  %c\r\n\n"
                  "[W] - Window picture: %s\r\n",
                  menuMark(mode == 0), menuMark(mode == 2), menuMark(mode == 1), menuMark(mode == 3),
                  menuMark(rgb == 0), menuMark(rgb != 0), menuMark(palette == 0), menuMark(palette == 1),
                  menuMark(palette == 2), menuMark(palette == 3), menuMark(palette == 4),
                  platformWindowPicture() == WindowPicture::Full ? "Full resolution (560 x 192)"
                                                                 : "Classic frame (320 x 200)");
}

// --- Sound.
const char* speakerTypeLabel(uint8_t type) {
    switch (type) {
    case 0: return "Tandrel Standard (fast, raspy)";
    case 1: return "Tandrel TC2 (slower but cleaner)";
    case 2: return "Velmorn's speaker code";
    default: return "??? - Invalid code specified!";
    }
}

void drawSoundMenu() {
    menuClearScreen();
    consolePrintf("[ESC] - Return to main menu\r\n\r\n[S] - Speaker      (%s)\r\n[Q] - Speaker Type (%s)  \r\n"
                  "[M] - Mockingboard (%s)  \r\n",
                  speakerEnabled() ? "enabled" : "disabled", speakerTypeLabel(speakerType()),
                  SlotLabel(cardSlot(SlotCard::Mockingboard)).text);
}

// --- National character sets, in the order of their values.
constexpr uint8_t charsetKeys[charsetCount] = {'A', 'F', 'G', 'E', 'D', 'W', 'I', 'S', 'J', 'N', 'K'};

void drawCharsetMenu() {
    char marks[charsetCount];
    for (int set = 0; set < charsetCount; ++set) marks[set] = menuMark(displayState().charset == set);
    menuClearScreen();
    consolePrintf("[ESC] - Return to main menu\r\n\r\n[A] - USA        %c\r\n[F] - France     %c\r\n"
                  "[G] - Germany    %c\r\n[E] - UK         %c\r\n[D] - Denmark 1  %c\r\n[W] - Sweden     %c\r\n"
                  "[I] - Italy      %c\r\n[S] - Spain      %c\r\n[J] - Japan      %c\r\n[N] - Norway     %c\r\n"
                  "[K] - Denmark 2  %c\r\n\r\n",
                  marks[0], marks[1], marks[2], marks[3], marks[4], marks[5], marks[6], marks[7], marks[8],
                  marks[9], marks[10]);
}
}

void runBiosMenu() {
    biosNotice[0] = '\0';
    for (;;) {
        drawBiosMenu();
        uint8_t key = 0;
        do key = menuReadKey();
        while (key != menuEscapeKey && key != 'S' && key != 'M' && key != 'T' && !(key >= '1' && key <= '5'));
        if (key == menuEscapeKey) return;
        if (key == 'M') {
            setLanguageCardDisabled(!languageCardDisabled());
        } else if (key == 'T') {
            setMachineTiming(cpuGetTiming() == CpuTiming::exact ? CpuTiming::classic : CpuTiming::exact);
        } else if (key == 'S') {
            char name[menuLineSize] = {};
            selectFile("System ROM Image (*.ROM)", name, ".ROM", true);
            if (name[0] != '\0') {
                drawBiosMenu();
                initMachine(name);
            }
        } else if (key - '1' < romModelCount) {
            chooseModel(romModels[key - '1']);
        }
    }
}

void runCharsetMenu() {
    for (;;) {
        drawCharsetMenu();
        for (;;) {
            const uint8_t key = menuReadKey();
            if (key == menuEscapeKey) return;
            const uint8_t* listed = static_cast<const uint8_t*>(std::memchr(charsetKeys, key, sizeof charsetKeys));
            if (listed == nullptr) continue;
            setCharset(uint16_t(listed - charsetKeys));
            break;
        }
    }
}

void runDiskMenu() {
    for (;;) {
        drawDiskMenu();
        uint8_t key = 0;
        do key = menuReadKey();
        while (key != menuEscapeKey && key != '1' && key != '2' && key != 'C' && key != 'D');
        switch (key) {
        case menuEscapeKey: return;
        case '1': chooseDriveImage(1); break;
        case '2': chooseDriveImage(2); break;
        case 'C': stepDriveKind(1); break;
        case 'D': stepDriveKind(2); break;
        }
    }
}

void runKeyboardMenu() {
    for (;;) {
        drawKeyboardMenu();
        uint8_t key = 0;
        do key = menuReadKey();
        while (key != menuEscapeKey && std::strchr("CMSBP", key) == nullptr);
        if (key == menuEscapeKey) return;
        if (key == 'M') {
            setCapsLockManipulationDisabled(capsLockManipulationDisabled() == 0 ? 1 : 0);
            continue;
        }
        KeyboardOptions options = keyboardOptions();
        if (key == 'C') options.reverseCapsLock = options.reverseCapsLock == 0 ? 1 : 0;
        if (key == 'S') options.swapYZ = options.swapYZ == 0 ? 1 : 0;
        if (key == 'B') options.backspaceIsDelete = options.backspaceIsDelete == 0 ? 1 : 0;
        if (key == 'P') options.printScreenF8Disabled = options.printScreenF8Disabled == 0 ? 1 : 0;
        setKeyboardOptions(options);
    }
}

void runSoundMenu() {
    for (;;) {
        drawSoundMenu();
        uint8_t key = 0;
        do key = menuReadKey();
        while (key != menuEscapeKey && key != 'S' && key != 'Q' && key != 'M');
        if (key == menuEscapeKey) return;
        if (key == 'S') setSpeakerEnabled(!speakerEnabled());
        if (key == 'M') stepCardSlot(SlotCard::Mockingboard);
        if (key == 'Q') {
            const uint8_t next = uint8_t(speakerType() + 1);
            setSpeakerType(next >= speakerTypeCount ? 0 : next);
        }
    }
}

void runPortMenu() {
    for (;;) {
        drawPortMenu();
        uint8_t key = 0;
        do key = menuReadKey();
        while (key != menuEscapeKey && std::strchr("167AFJMS", key) == nullptr);
        switch (key) {
        case menuEscapeKey: return;
        case '1': choosePrinterFile(); break;
        case '6':
            setDiskTrackLength(diskTrackLength() == realDriveTrackLength ? otherEmulatorsTrackLength
                                                                          : realDriveTrackLength);
            break;
        case 'F': setFastDiskLoading(!fastDiskLoading()); break;
        case '7': setHardDiskEnabled(!hardDiskEnabled()); break;
        case 'M': stepCardSlot(SlotCard::Mouse); break;
        case 'A': setHighParallel(!highParallel()); break;
        case 'J': setJoystickEnabled(!joystickEnabled()); break;
        case 'S': setShiftModDisabled(!shiftModDisabled()); break;
        }
    }
}

void runVideoMenu() {
    for (;;) {
        drawVideoMenu();
        for (;;) {
            const uint8_t key = menuReadKey();
            if (key == menuEscapeKey) return;
            if (key == 'C') setColorMode(0);
            else if (key == 'M') setColorMode(1);
            else if (key == 'G') setColorMode(2);
            else if (key == 'A') setColorMode(3);
            else if (key == 'S') setHiresDisplay(0);
            else if (key == 'R') setHiresDisplay(1);
            else if (key >= '0' && key <= '4') selectPalette(uint8_t(key - '0'));
            else if (key == 'W') {
                platformSetWindowPicture(platformWindowPicture() == WindowPicture::Full ? WindowPicture::Classic
                                                                                        : WindowPicture::Full);
            } else continue;
            break;
        }
    }
}
