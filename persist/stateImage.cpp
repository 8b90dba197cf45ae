// persist/stateImage.cpp: machine-state images, the whole Apple in one file. Each owner writes
// and reads its own section; loading first reads and checks the whole file into a fixed
// buffer, so a file that cannot be used changes nothing, and only then hands the sections out.
// People share state images, so what one names is outside input: it may reattach a disk image
// only under the rules of reattachDrive, and name a ROM only as adoptRomName allows.
#include <fcntl.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <climits>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <initializer_list>

#include "bus/bus.h"
#include "bus/devices.h"
#include "cards/mockingboard.h"
#include "cards/mouseCard.h"
#include "cards/diskII.h"
#include "cards/printer.h"
#include "cpu/cpu.h"
#include "display/display.h"
#include "persist/persist.h"
#include "platform/files.h"
#include "shell/shell.h"

namespace {

constexpr char magic[4] = {'T', 'N', 'D', 'R'};
constexpr size_t nameFieldSize = 128;
constexpr size_t romBlockSize = sizeof(MemoryImage::systemRom);
constexpr size_t mainRamSize = sizeof(MemoryImage::mainRam);
constexpr size_t languageCardSize = sizeof(MemoryImage::languageCardRam);
constexpr size_t auxLowSize = 0xC000;                       // aux bank offsets $0000-$BFFF
constexpr size_t auxHighSize = sizeof(MemoryImage::auxRam) - auxLowSize;
constexpr size_t switchBytes = 10;
constexpr size_t driveRecordsSize = 2 * diskDriveRecordSize;

static_assert(romFileNameSize == nameFieldSize && printerNameSize == static_cast<int>(nameFieldSize));
static_assert(romBlockSize == 0x4000 && languageCardSize == 0x4000 && auxHighSize == 0x4000);

// Where each field sits, for one model and language-card setting.
struct Layout {
    size_t speaker, model, romName, romBlock, mainRam;
    size_t languageCard, auxLow, auxHigh;   // 0 when the block is not in the file
    size_t switches, display, processor, drives, printerName, hardDisk, length;
};

constexpr Layout layoutFor(bool iie, bool languageCard) {
    Layout l{};
    size_t at = sizeof magic;
    auto take = [&at](size_t size) {
        const size_t here = at;
        at += size;
        return here;
    };
    l.speaker = take(2);
    l.model = take(2);
    l.romName = take(nameFieldSize);
    l.romBlock = take(romBlockSize);
    l.mainRam = take(mainRamSize);
    l.languageCard = languageCard ? take(languageCardSize) : 0;
    l.auxLow = iie ? take(auxLowSize) : 0;
    l.auxHigh = iie && languageCard ? take(auxHighSize) : 0;
    l.switches = take(switchBytes);
    l.display = take(displaySectionSize);
    l.processor = take(cpuStateSectionSize);
    l.drives = take(driveRecordsSize);
    l.printerName = take(nameFieldSize);
    l.hardDisk = take(2);
    l.length = at;
    return l;
}

static_assert(layoutFor(false, false).length == 66058 && layoutFor(false, true).length == 82442);
static_assert(layoutFor(true, false).length == 115210 && layoutFor(true, true).length == stateImageMaxLength);
static_assert(layoutFor(true, true).switches == 147592 && layoutFor(true, true).hardDisk == 147976);

// The whole file while it is checked, or while it is put together for a save; one byte more
// than the largest image tells a longer file.
uint8_t staging[stateImageMaxLength + stateImageTrailingRoom + 1];

// A device stored in a trailing section. `save` writes the payload into `out` (at most `room`
// bytes) and returns its length, 0 to store no section; `check` says whether a payload can be
// loaded, before anything in the machine changes; `load` puts a checked payload into the
// device; `absent` sets the device as a reset does, for an image without the section.
struct TrailingSection {
    char tag[4];
    size_t (*save)(uint8_t* out, size_t room);
    bool (*check)(const uint8_t* payload, size_t length);
    void (*load)(const uint8_t* payload, size_t length);
    void (*absent)();
};

// A card out of its slot stores nothing, and an image without its section leaves it as at power-on.
size_t saveMockingboard(uint8_t* out, size_t room) {
    return cardSlot(SlotCard::Mockingboard) != 0 ? mockingboardSaveState(out, room) : 0;
}
size_t saveMouseCard(uint8_t* out, size_t room) {
    return cardSlot(SlotCard::Mouse) != 0 ? mouseCardSaveState(out, room) : 0;
}

// Devices add their row here; the order is the order in the file.
constexpr std::array<TrailingSection, 3> trailingSections{{
    {{'M', 'O', 'C', 'K'}, saveMockingboard, mockingboardCheckState, mockingboardLoadState, mockingboardReset},
    {{'M', 'O', 'U', 'S'}, saveMouseCard, mouseCardCheckState, mouseCardLoadState, mouseCardReset},
    {{'D', 'S', 'K', '2'}, diskSaveBitState, diskCheckBitState, diskLoadBitState, diskBitStateAbsent},
}};

// Where each known section's payload lies in a checked tail; `found` false when it has none.
struct TrailingPlace {
    bool found;
    size_t at, length;
};
using TrailingPlaces = std::array<TrailingPlace, trailingSections.size()>;

// The ten switch bytes in the file's order.
constexpr uint8_t SoftSwitches::*switchOrder[switchBytes] = {
    &SoftSwitches::ramRead,     &SoftSwitches::ramWrite, &SoftSwitches::intCxRom,
    &SoftSwitches::slotC3Rom,   &SoftSwitches::altZeroPage, &SoftSwitches::lcReadRam,
    &SoftSwitches::lcWriteEnable, &SoftSwitches::lcBank2, &SoftSwitches::store80,
    &SoftSwitches::annunciator3,
};

uint16_t readWord(const uint8_t* at) { return static_cast<uint16_t>(at[0] | at[1] << 8); }
uint32_t readLong(const uint8_t* at) {
    return static_cast<uint32_t>(at[0]) | static_cast<uint32_t>(at[1]) << 8 |
           static_cast<uint32_t>(at[2]) << 16 | static_cast<uint32_t>(at[3]) << 24;
}
void writeLong(uint8_t* at, uint32_t value) {
    for (int i = 0; i < 4; ++i) at[i] = static_cast<uint8_t>(value >> (8 * i));
}

bool putBytes(std::FILE* file, const void* bytes, size_t count) {
    return std::fwrite(bytes, 1, count, file) == count;
}

bool putWord(std::FILE* file, uint16_t value) {
    const uint8_t bytes[2] = {static_cast<uint8_t>(value & 0xFF), static_cast<uint8_t>(value >> 8)};
    return putBytes(file, bytes, sizeof bytes);
}

// A name as the whole field: the rest of the field is zeros, so no stale bytes leave with it.
bool putName(std::FILE* file, const char* name) {
    uint8_t field[nameFieldSize] = {};
    const size_t length = std::strlen(name);
    std::memcpy(field, name, length < nameFieldSize ? length : nameFieldSize - 1);
    return putBytes(file, field, sizeof field);
}

bool writeTrailingSections(std::FILE* file) {
    static uint8_t payload[stateImageTrailingRoom];
    size_t used = 0;
    bool ok = true;
    for (const TrailingSection& section : trailingSections) {
        const size_t room = stateImageTrailingRoom - used;
        if (room <= stateImageSectionHeaderSize) return false;
        const size_t length = section.save(payload, room - stateImageSectionHeaderSize);
        if (length == 0) continue;
        uint8_t header[stateImageSectionHeaderSize];
        std::memcpy(header, section.tag, 4);
        writeLong(header + 4, static_cast<uint32_t>(length));
        ok = ok && putBytes(file, header, sizeof header) && putBytes(file, payload, length);
        used += stateImageSectionHeaderSize + length;
    }
    return ok;
}

void recordLongDriveName(int drive, uint8_t* record, const char* imageName, StateImageReport& report);

bool writeImage(std::FILE* file, const char* imageName, StateImageReport& report) {
    const MemoryImage& memory = memoryImage();
    const SoftSwitches& switches = softSwitches();
    const bool iie = machineModel() == MachineModel::IIe;
    const bool languageCard = !languageCardDisabled();
    bool ok = putBytes(file, magic, sizeof magic);
    ok = ok && putWord(file, speakerEnabled() ? 1 : 0);
    ok = ok && putWord(file, static_cast<uint16_t>(machineModel()));
    ok = ok && putName(file, romFileName());
    ok = ok && putBytes(file, memory.systemRom, romBlockSize);
    ok = ok && putBytes(file, memory.mainRam, mainRamSize);
    if (languageCard) ok = ok && putBytes(file, memory.languageCardRam, languageCardSize);
    if (iie) ok = ok && putBytes(file, memory.auxRam, auxLowSize);
    if (iie && languageCard) ok = ok && putBytes(file, memory.auxRam + auxLowSize, auxHighSize);
    uint8_t switchSection[switchBytes];
    for (size_t i = 0; i < switchBytes; ++i) switchSection[i] = switches.*switchOrder[i];
    ok = ok && putBytes(file, switchSection, sizeof switchSection);
    ok = ok && writeDisplaySection(file) == 0;
    ok = ok && cpuSaveState(file) == 0;
    uint8_t records[driveRecordsSize];
    diskSaveDriveRecord(1, records);
    diskSaveDriveRecord(2, records + diskDriveRecordSize);
    recordLongDriveName(1, records, imageName, report);
    recordLongDriveName(2, records + diskDriveRecordSize, imageName, report);
    ok = ok && putBytes(file, records, sizeof records);
    ok = ok && putName(file, printerFileName());
    ok = ok && putWord(file, hardDiskEnabled() ? 0 : 1);
    return ok && writeTrailingSections(file);
}

bool nameTerminated(const uint8_t* field) { return std::memchr(field, '\0', nameFieldSize) != nullptr; }

// The processor's clock must stay in step with its own line clock: a line start far from the
// cycle count would have the next slices pass empty scan lines for ages before a single
// instruction runs. A gap beyond a whole frame cannot come from a running machine.
// The frame position is brought into the frame of the timing in use: an image saved in classic
// timing (267 lines) may stand on a line that exact timing's 262-line frame lacks, and it then
// stands on the frame's last line, so the frame ends at the next line boundary.
void tameLineStart(uint8_t* section) {
    const uint32_t cycles = readLong(section + 8);
    const uint32_t lineStart = readLong(section + 12);
    if (cycles - lineStart >= cpuFrameCycles()) writeLong(section + 12, cycles);
    constexpr size_t scanLineAt = 23;
    const uint32_t lines = cpuFrameCycles() / cpuCyclesPerLine;
    const uint16_t line = readWord(section + scanLineAt);
    if (line >= lines) {
        section[scanLineAt] = static_cast<uint8_t>((lines - 1) & 0xFF);
        section[scanLineAt + 1] = static_cast<uint8_t>((lines - 1) >> 8);
    }
}

// One line of the report, with its short form: `verdict` (its drive number put in for %d)
// and the name it is about.
__attribute__((format(printf, 5, 6))) void addLine(StateImageReport& report, const char* verdict, int drive,
                                                   const char* name, const char* format, ...) {
    if (report.lineCount >= stateImageMaxLines) return;
    const int line = report.lineCount++;
    va_list arguments;
    va_start(arguments, format);
    std::vsnprintf(report.lines[line], stateImageLineSize, format, arguments);
    va_end(arguments);
    std::snprintf(report.verdicts[line], stateImageVerdictSize, verdict, drive);
    std::snprintf(report.names[line], stateImageLineSize, "%s", name);
}

void setFailure(StateImageReport& report, const char* name, const char* reason) {
    std::snprintf(report.failure, sizeof report.failure, "%s: %s", name, reason);
}

// The folders a state image may reattach disks from for writing, its own and the current one,
// held open from before the drive records are read: a disk's trust is decided by what is in
// these very folders, never by comparing paths that could change in between. -1: none.
struct TrustedFolders {
    int image;
    int current;
};

// The state image's folder is the one found, with every link resolved, to hold the very file
// that was read (`stateImage`, its descriptor).
void findTrustedFolders(const char* imageName, int stateImage, TrustedFolders& folders) {
    char ignored[256];
    folders.image = openFolderHolding(imageName, stateImage, ignored, sizeof ignored);
    folders.current = open(".", O_PATH | O_DIRECTORY | O_CLOEXEC);
}

// The folder part of a path: "" for a bare name, "/" for a name right under the root.
void folderOf(const char* path, char (&folder)[PATH_MAX]) {
    std::snprintf(folder, sizeof folder, "%s", path);
    char* slash = std::strrchr(folder, '/');
    if (slash == nullptr) folder[0] = '\0';
    else if (slash == folder) slash[1] = '\0';
    else *slash = '\0';
}

// A drive's name too long for its record's field is recorded as its path from the state image's
// folder when that fits (a load looks for it there too); otherwise the record names no image,
// and the report says which drive could not be recorded.
void recordLongDriveName(int drive, uint8_t* record, const char* imageName, StateImageReport& report) {
    const char* name = driveFileName(drive);
    if (!driveHasImage(drive) || std::strlen(name) < size_t(diskRecordNameSize)) return;
    char folder[PATH_MAX];
    char imageFolder[PATH_MAX];
    char resolved[PATH_MAX];
    folderOf(imageName, folder);
    const bool known = realpath(folder[0] != '\0' ? folder : ".", imageFolder) != nullptr && realpath(name, resolved) != nullptr;
    const size_t folderLength = known ? std::strlen(imageFolder) : 0;
    const bool inside = known && std::strncmp(resolved, imageFolder, folderLength) == 0 &&
                        (resolved[folderLength] == '/' || (folderLength == 1 && imageFolder[0] == '/'));
    if (inside && diskSetRecordFileName(record, resolved + folderLength + (folderLength == 1 ? 0 : 1))) return;
    report.warning = true;
    addLine(report, "Drive %d not recorded", drive, name,
            "Drive %d not recorded: its name is too long for a state image (%d characters at most, from the image's folder): %s",
            drive, diskRecordNameSize - 1, name);
}

void closeTrustedFolders(TrustedFolders& folders) {
    for (int* folder : {&folders.image, &folders.current}) {
        if (*folder >= 0) close(*folder);
        *folder = -1;
    }
}

// How a drive's file is to be attached, and why when not for writing.
struct DriveOpening {
    int handle;             // diskNoHandle when refused
    bool readOnly;
    const char* refusal;    // nullptr when the file is attached
    const char* protection; // why it is write-protected, nullptr when it is not for that reason
    bool besideImage;       // found from the state image's folder: `resolved` is its path
    char resolved[PATH_MAX];
};

// Where a held folder is now, for finding a name relative to it.
bool folderPath(int folder, char (&path)[PATH_MAX]) {
    char link[32];
    std::snprintf(link, sizeof link, "/proc/self/fd/%d", folder);
    const ssize_t length = folder >= 0 ? readlink(link, path, sizeof path - 1) : -1;
    if (length <= 0) return false;
    path[length] = '\0';
    return true;
}

// Whether the file open at `opened` is the one called `fileName` right in a trusted folder;
// if so, and it may be written, `writable` gets a descriptor for writing it. The decision is
// made from that folder's descriptor and the file itself (its device and inode), never from a
// path, so a folder of the path swapped for a link meanwhile cannot make an outside file look
// trusted.
bool inTrustedFolder(const struct stat& opened, const char* fileName, const TrustedFolders& folders, int& writable) {
    writable = -1;
    for (const int folder : {folders.image, folders.current}) {
        if (folder < 0) continue;
        int handle = openInFolder(folder, fileName, O_RDWR);
        const bool refused = handle < 0 && refusedForWriting(errno);
        if (refused) handle = openInFolder(folder, fileName, O_RDONLY);
        if (handle < 0) continue;
        struct stat found {};
        if (fstat(handle, &found) == 0 && sameFile(found, opened)) {
            if (refused) close(handle);
            else writable = handle;
            return true;
        }
        close(handle);
    }
    return false;
}

// Opens the file a drive record names: with every link resolved, a plain file with a disk
// image's extension; for writing only when it lies in a trusted folder, has write permission
// and no other link (a hard link in the folder could be the user's file from anywhere).
DriveOpening openRecordedDisk(const char* name, const TrustedFolders& folders) {
    DriveOpening opening{diskNoHandle, true, nullptr, nullptr, false, {}};
    char (&resolved)[PATH_MAX] = opening.resolved;
    if (holdsControlCharacter(name)) {
        opening.refusal = "a name with control characters";
        return opening;
    }
    // A name is looked for from the current folder, as it always was, then from the state
    // image's folder, where a save puts a name too long to keep whole.
    bool found = realpath(name, resolved) != nullptr;
    const int notFound = errno;
    char imageFolder[PATH_MAX];
    if (!found && name[0] != '/' && folderPath(folders.image, imageFolder)) {
        char joined[PATH_MAX];
        const int length = std::snprintf(joined, sizeof joined, "%s/%s", imageFolder, name);
        found = opening.besideImage = length > 0 && size_t(length) < sizeof joined && realpath(joined, resolved) != nullptr;
    }
    if (!found) {
        opening.refusal = std::strerror(notFound);
        return opening;
    }
    if (!hasDiskImageExtension(resolved)) {
        opening.refusal = "not a disk image's name";
        return opening;
    }
    // What is attached is what this open found; only the trust below can add writing to it.
    const int handle = open(resolved, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    struct stat opened {};
    if (handle < 0 || fstat(handle, &opened) != 0) {
        opening.refusal = std::strerror(errno);
        if (handle >= 0) close(handle);
        return opening;
    }
    if (!S_ISREG(opened.st_mode)) {
        opening.refusal = "not a plain file";
        close(handle);
        return opening;
    }
    opening.handle = handle;
    int writable = -1;
    if (!inTrustedFolder(opened, std::strrchr(resolved, '/') + 1, folders, writable)) {
        opening.protection = "outside this image's folder";
    } else if (opened.st_nlink > 1) {
        opening.protection = "it has other links, which may lead outside this image's folder";
    } else if (writable >= 0 && (opened.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) != 0) {
        close(handle);
        opening.handle = writable;
        opening.readOnly = false;
        writable = -1;
    }
    if (writable >= 0) close(writable);
    return opening;
}

// A drive record from the image. Its name is reattached only as openRecordedDisk allows, and
// only when its length is a whole image's for its kind (the drive checks that, and never raises
// or extends such a file). Anything else leaves the drive empty. One report line says which.
void reattachDrive(int drive, const uint8_t* record, const TrustedFolders& folders, StateImageReport& report) {
    char name[diskRecordNameSize];
    if (!diskRecordFileName(record, name)) {
        // No terminator: whatever name was meant does not fit the field.
        diskLoadDriveRecord(drive, record, diskNoHandle, false);
        addLine(report, "Drive %d not reattached", drive, "", "Drive %d: not reattached: name too long.", drive);
        return;
    }
    if (name[0] == '\0') {
        diskLoadDriveRecord(drive, record, diskNoHandle, false);
        addLine(report, "", drive, "", "Drive %d: no image.", drive);
        return;
    }
    const DriveOpening opening = openRecordedDisk(name, folders);
    if (opening.refusal != nullptr) {
        diskLoadDriveRecord(drive, record, diskNoHandle, false);
        addLine(report, "Drive %d not reattached", drive, name, "Drive %d: %s not reattached: %s.", drive, name,
                opening.refusal);
        return;
    }
    if (diskLoadDriveRecord(drive, record, opening.handle, opening.readOnly) != 0) {
        addLine(report, "Drive %d not reattached", drive, name, "Drive %d: %s not reattached: %s", drive, name,
                driveMessage(drive)[0] != '\0' ? driveMessage(drive) : "not a disk image.");
        return;
    }
    // The drive names its image by the path it was found at, which holds from here.
    if (opening.besideImage) setDriveFileName(drive, opening.resolved);
    if (opening.protection != nullptr) {
        addLine(report, "Drive %d write-protected", drive, name, "Drive %d: %s reattached write-protected (%s).", drive,
                name, opening.protection);
    } else {
        const bool protectedToo = diskDrive(drive).writeProtected != 0;
        addLine(report, protectedToo ? "Drive %d write-protected" : "Drive %d", drive, name, "Drive %d: %s reattached%s.",
                drive, name, protectedToo ? " write-protected" : "");
    }
}

// The ROM name the image was saved with becomes the one remembered for the next start only when
// it is a plain file name, without any folder, of a plain file in the current folder: a shared
// image must not have the next start load whatever host file it names.
void adoptRomName(const uint8_t* field, StateImageReport& report) {
    if (!nameTerminated(field)) {
        addLine(report, "ROM name not kept", 0, "", "ROM name not remembered (name too long); keeping %s.", romFileName());
        return;
    }
    const char* name = reinterpret_cast<const char*>(field);
    if (name[0] == '\0' || std::strcmp(name, romFileName()) == 0) return;
    const char* refusal = nullptr;
    struct stat info {};
    if (holdsControlCharacter(name))
        refusal = "a name with control characters";
    else if (std::strchr(name, '/') != nullptr || std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0)
        refusal = "a name with a folder";
    else if (lstat(name, &info) != 0)
        refusal = std::strerror(errno);
    else if (!S_ISREG(info.st_mode))
        refusal = "not a plain file in the current folder";
    if (refusal == nullptr && setRomFileName(name)) return;
    addLine(report, "ROM name not kept", 0, name, "ROM %s not remembered (%s); keeping %s.", name, refusal != nullptr ? refusal : "too long",
            romFileName());
}

// Puts the checked bytes into the machine, each section through its owner.
void applyImage(const Layout& l, std::FILE* displaySection, std::FILE* processorSection,
                const TrustedFolders& folders, StateImageReport& report) {
    const uint8_t* image = staging;
    setSpeakerEnabled(readWord(image + l.speaker) != 0);
    setMachineModel(readWord(image + l.model) == 1 ? MachineModel::IIe : MachineModel::II);
    MemoryImage& memory = memoryImageForLoading();
    std::memcpy(memory.systemRom, image + l.romBlock, romBlockSize);
    std::memcpy(memory.mainRam, image + l.mainRam, mainRamSize);
    if (l.languageCard != 0) std::memcpy(memory.languageCardRam, image + l.languageCard, languageCardSize);
    if (l.auxLow != 0) std::memcpy(memory.auxRam, image + l.auxLow, auxLowSize);
    if (l.auxHigh != 0) std::memcpy(memory.auxRam + auxLowSize, image + l.auxHigh, auxHighSize);
    SoftSwitches switches = softSwitches();
    for (size_t i = 0; i < switchBytes; ++i) switches.*switchOrder[i] = image[l.switches + i];
    setSoftSwitches(switches);   // keeps $00 or $80 whatever the byte, and rebuilds the map
    readDisplaySection(displaySection);
    cpuLoadState(processorSection);   // the processor holds the delay to the menu's range
    reattachDrive(1, image + l.drives, folders, report);
    reattachDrive(2, image + l.drives + diskDriveRecordSize, folders, report);
    adoptRomName(image + l.romName, report);
    // The printer appends to, or creates, the file it names. A name read from an image is
    // outside data, so only the printer device itself is taken from it: an image can never
    // aim the Apple's printer output at a file of its choosing.
    const char* printer = reinterpret_cast<const char*>(image + l.printerName);
    if (nameTerminated(image + l.printerName) && strcasecmp(printer, printerDeviceName) == 0)
        setPrinterFileName(printer);
    setHardDiskEnabled(readWord(image + l.hardDisk) == 0);
    selectModelProcessor();   // the image's model and ROM, on the processor of the timing in use
}

// Walks the tail after the fixed layout: true when it is whole sections and every known one
// can be loaded, with each known section's place noted.
bool checkTrailingSections(size_t from, size_t to, TrailingPlaces& places) {
    places.fill(TrailingPlace{false, 0, 0});
    size_t at = from;
    while (at != to) {
        if (to - at < stateImageSectionHeaderSize) return false;
        const size_t length = readLong(staging + at + 4);
        const size_t payload = at + stateImageSectionHeaderSize;
        if (length > to - payload) return false;
        for (size_t i = 0; i < trailingSections.size(); ++i) {
            if (std::memcmp(staging + at, trailingSections[i].tag, 4) != 0) continue;
            if (places[i].found || !trailingSections[i].check(staging + payload, length)) return false;
            places[i] = TrailingPlace{true, payload, length};
        }
        at = payload + length;
    }
    return true;
}

void applyTrailingSections(const TrailingPlaces& places) {
    for (size_t i = 0; i < trailingSections.size(); ++i) {
        if (places[i].found) {
            trailingSections[i].load(staging + places[i].at, places[i].length);
        } else {
            trailingSections[i].absent();
        }
    }
}

void clearReport(StateImageReport& report) {
    report.failure[0] = '\0';
    report.lineCount = 0;
    report.warning = false;
}

// Checks the `got` bytes in staging and, when they make an image for this machine, loads them.
int loadStaged(size_t got, const char* name, const TrustedFolders& folders, StateImageReport& report) {
    if (got < sizeof magic || std::memcmp(staging, magic, sizeof magic) != 0) {
        setFailure(report, name, "not a state image");
        return stateImageWrongMagic;
    }
    const Layout any = layoutFor(false, false);
    const uint16_t model = got < any.model + 2 ? 0xFFFF : readWord(staging + any.model);
    const Layout l = layoutFor(model == 1, !languageCardDisabled());
    TrailingPlaces places;
    const bool tooLong = got > stateImageMaxLength + stateImageTrailingRoom;
    if (model > 1 || got < l.length || tooLong || !checkTrailingSections(l.length, got, places)) {
        setFailure(report, name, "its length does not fit its model and the language-card setting");
        return stateImageWrongLayout;
    }
    tameLineStart(staging + l.processor);
    // The owners read their sections from streams; both are made before anything changes.
    std::FILE* displaySection = fmemopen(staging + l.display, displaySectionSize, "rb");
    std::FILE* processorSection = fmemopen(staging + l.processor, cpuStateSectionSize, "rb");
    if (displaySection == nullptr || processorSection == nullptr) {
        if (displaySection != nullptr) std::fclose(displaySection);
        if (processorSection != nullptr) std::fclose(processorSection);
        setFailure(report, name, std::strerror(ENOMEM));
        return stateImageNotOpened;
    }
    applyImage(l, displaySection, processorSection, folders, report);
    applyTrailingSections(places);
    std::fclose(displaySection);
    std::fclose(processorSection);
    return stateImageOk;
}

}  // namespace

size_t stateImageLength(bool iie, bool languageCardPresent) { return layoutFor(iie, languageCardPresent).length; }

int saveStateImage(const char* name, StateImageReport& report) {
    clearReport(report);
    if (name == nullptr || name[0] == '\0') {
        setFailure(report, "(no name)", std::strerror(ENOENT));
        return stateImageNotOpened;
    }
    // A modified track goes to its image first, so the image files agree with the saved machine.
    // The state is worth keeping even when that fails, but the user must hear the disk is behind.
    const int unflushed = diskFlushTracks();
    if (unflushed != 0) {
        report.warning = true;
        addLine(report, "Drive %d track not written", unflushed, driveFileName(unflushed), "%s", driveMessage(unflushed));
        noteExitStatus(exitOutputNotWritten);
    }
    std::FILE* built = fmemopen(staging, sizeof staging, "wb");
    if (built == nullptr) {
        setFailure(report, name, std::strerror(ENOMEM));
        return stateImageNotOpened;
    }
    bool ok = writeImage(built, name, report) && std::fflush(built) == 0;
    const long length = std::ftell(built);
    std::fclose(built);
    ok = ok && length > 0 && static_cast<size_t>(length) <= stateImageMaxLength + stateImageTrailingRoom;
    if (!ok) {
        setFailure(report, name, "the machine's state could not be put together");
        return stateImageNotOpened;
    }
    const char* reason = nullptr;
    if (!replaceFileWith(name, staging, static_cast<size_t>(length), &reason)) {
        setFailure(report, name, reason);
        return stateImageNotOpened;
    }
    return stateImageOk;
}

int saveStateImage(const char* name) {
    StateImageReport report;
    return saveStateImage(name, report);
}

int loadStateImage(const char* name, StateImageReport& report) {
    clearReport(report);
    const char* reason = nullptr;
    const int handle = openPlainFileForReading(name, &reason);   // a FIFO would block, a device might never end
    const char* shown = name != nullptr && name[0] != '\0' ? name : "(no name)";
    if (handle < 0) {
        setFailure(report, shown, reason);
        return stateImageNotOpened;
    }
    // Up to the staging buffer's size: one byte more than the longest image tells a longer file.
    size_t length = 0;
    const bool whole = readAll(handle, staging, sizeof staging, 0, length);
    const int error = errno;
    if (!whole) {
        close(handle);
        setFailure(report, shown, std::strerror(error));
        return stateImageNotOpened;
    }
    TrustedFolders folders;
    findTrustedFolders(name, handle, folders);
    close(handle);
    const int result = loadStaged(length, shown, folders, report);
    closeTrustedFolders(folders);
    return result;
}

int loadStateImage(const char* name) {
    StateImageReport report;
    return loadStateImage(name, report);
}
