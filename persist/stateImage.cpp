// persist/stateImage.cpp: machine-state images, the whole Apple in one file. Each owner writes
// and reads its own section; loading first reads and checks the whole file into a fixed
// buffer, so a file that cannot be used changes nothing, and only then hands the sections out.
#include <fcntl.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "bus/bus.h"
#include "bus/devices.h"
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

// The whole file while it is checked; one byte more than the largest image tells a longer file.
uint8_t staging[stateImageMaxLength + 1];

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

bool writeImage(std::FILE* file) {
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
    ok = ok && putBytes(file, records, sizeof records);
    ok = ok && putName(file, printerFileName());
    ok = ok && putWord(file, hardDiskEnabled() ? 0 : 1);
    return ok;
}

// Reads up to the staging buffer's size; -1 on a read error.
long readWhole(int handle) {
    size_t total = 0;
    while (total < sizeof staging) {
        const ssize_t got = read(handle, staging + total, sizeof staging - total);
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) return -1;
        if (got == 0) break;
        total += static_cast<size_t>(got);
    }
    return static_cast<long>(total);
}

bool nameTerminated(const uint8_t* field) { return std::memchr(field, '\0', nameFieldSize) != nullptr; }

// The processor's clock must stay in step with its own line clock: a line start far from the
// cycle count would have the next slices pass empty scan lines for ages before a single
// instruction runs. A gap beyond a whole frame cannot come from a running machine.
void tameLineStart(uint8_t* section) {
    const uint32_t cycles = readLong(section + 8);
    const uint32_t lineStart = readLong(section + 12);
    if (cycles - lineStart >= cpuCyclesPerFrame) writeLong(section + 12, cycles);
}

// Puts the checked bytes into the machine, each section through its owner.
void applyImage(const Layout& l, std::FILE* displaySection, std::FILE* processorSection) {
    const uint8_t* image = staging;
    setSpeakerEnabled(readWord(image + l.speaker) != 0);
    setMachineModel(readWord(image + l.model) == 1 ? MachineModel::IIe : MachineModel::II);
    // An unterminated name is no name: the one in force stays.
    if (nameTerminated(image + l.romName)) setRomFileName(reinterpret_cast<const char*>(image + l.romName));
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
    cpuLoadState(processorSection);
    // The drive's owner checks the name's terminator and clamps the head and the latches;
    // reopening never creates or truncates a file.
    diskLoadDriveRecord(1, image + l.drives);
    diskLoadDriveRecord(2, image + l.drives + diskDriveRecordSize);
    // The printer appends to, or creates, the file it names. A name read from an image is
    // outside data, so only the printer device itself is taken from it: an image can never
    // aim the Apple's printer output at a file of its choosing.
    const char* printer = reinterpret_cast<const char*>(image + l.printerName);
    if (nameTerminated(image + l.printerName) && strcasecmp(printer, printerDeviceName) == 0)
        setPrinterFileName(printer);
    setHardDiskEnabled(readWord(image + l.hardDisk) == 0);
}

}  // namespace

size_t stateImageLength(bool iie, bool languageCardPresent) { return layoutFor(iie, languageCardPresent).length; }

int saveStateImage(const char* name) {
    FileReplacement replacement;
    std::FILE* file = beginFileReplacement(name, replacement);
    if (file == nullptr) return stateImageNotOpened;
    const bool written = writeImage(file);
    return finishFileReplacement(replacement, written) ? stateImageOk : stateImageNotOpened;
}

int loadStateImage(const char* name) {
    const int handle = openPlainFileForReading(name, nullptr);   // a FIFO would block, a device might never end
    if (handle < 0) return stateImageNotOpened;
    const long length = readWhole(handle);
    close(handle);
    if (length < 0) return stateImageNotOpened;
    const size_t got = static_cast<size_t>(length);
    if (got < sizeof magic || std::memcmp(staging, magic, sizeof magic) != 0) return stateImageWrongMagic;
    const Layout any = layoutFor(false, false);
    if (got < any.model + 2) return stateImageWrongLayout;
    const uint16_t model = readWord(staging + any.model);
    if (model > 1) return stateImageWrongLayout;
    const Layout l = layoutFor(model == 1, !languageCardDisabled());
    if (got != l.length) return stateImageWrongLayout;
    tameLineStart(staging + l.processor);
    // The owners read their sections from streams; both are made before anything changes.
    std::FILE* displaySection = fmemopen(staging + l.display, displaySectionSize, "rb");
    std::FILE* processorSection = fmemopen(staging + l.processor, cpuStateSectionSize, "rb");
    if (displaySection == nullptr || processorSection == nullptr) {
        if (displaySection != nullptr) std::fclose(displaySection);
        if (processorSection != nullptr) std::fclose(processorSection);
        return stateImageNotOpened;
    }
    applyImage(l, displaySection, processorSection);
    std::fclose(displaySection);
    std::fclose(processorSection);
    return stateImageOk;
}
