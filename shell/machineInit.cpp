// shell/machineInit.cpp: choosing the Apple model from the ROM image's length and bringing the
// machine to its power-on state. The slot-card ROMs, drives and user options are not touched here.
#include "shell/machine.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <sys/stat.h>
#include "bus/bus.h"
#include "cpu/cpu.h"
#include "display/display.h"
#include "platform/platform.h"
#include "shell/shell.h"

namespace {
MachineModel model = MachineModel::II;

constexpr uint32_t systemRomSize = 0x3000;   // $D000-$FFFF

// How a ROM image file of a given length is laid out.
struct RomLayout {
    long length;              // 0: any other length
    MachineModel model;
    long skip;                // bytes before the first one used
    bool hasInternalRom;      // 3,840 bytes for $C100-$CFFF come before the system ROM
};
constexpr RomLayout romLayouts[] = {
    {0x3F00, MachineModel::IIe, 0, true},        // //e: internal ROM, then $D000-$FFFF
    {0x5000, MachineModel::II, 0x2000, false},   // ][ with 8K in front that is not ours
    {0x8000, MachineModel::IIe, 0x4100, true},   // //e in a 32K image; the last 16,128 bytes count
    {0, MachineModel::II, 0, false},             // anything else: a ][ image read from its start
};

const RomLayout& layoutFor(long length) {
    for (const RomLayout& layout : romLayouts)
        if (layout.length == length) return layout;
    return romLayouts[std::size(romLayouts) - 1];
}

// Reads what the file has into `into`; a short file leaves the rest as it was.
void readInto(std::FILE* file, uint8_t* into, size_t count) {
    const size_t got = std::fread(into, 1, count, file);
    (void)got;
}

void paintDriveLights() {
    constexpr uint16_t unlitLamps[][2] = {{314, 2}, {314, 4}, {316, 4}, {314, 6}, {316, 6}};
    for (const auto& pixel : unlitLamps) plotPixel(pixel[0], pixel[1], 36);
    plotPixel(314, 199, 0);
    plotPixel(316, 199, 0);
}

// A directory opens for reading on this system but has no bytes: treat it as not openable.
std::FILE* openRomImage(const char* name) {
    std::FILE* file = std::fopen(name, "rb");
    if (file == nullptr) return nullptr;
    struct stat info {};
    if (fstat(fileno(file), &info) != 0 || S_ISDIR(info.st_mode)) {
        const int error = S_ISDIR(info.st_mode) ? EISDIR : errno;
        std::fclose(file);
        errno = error;
        return nullptr;
    }
    return file;
}
}

MachineModel machineModel() { return model; }

void setMachineModel(MachineModel updated) {
    model = updated;
    refreshMemoryMap();
}

bool initMachine(const char* romFileName) {
    if (romFileName == nullptr || romFileName[0] == '\0') return false;
    consolePrint("Initializing Apple...");
    std::FILE* file = openRomImage(romFileName);
    if (file == nullptr) {
        std::fprintf(stderr, "%s: %s\n", romFileName, std::strerror(errno));
        consolePrint("\rSorry, I can't seem to open that file.\r\n");
        consolePrint("Press any key to continue... ");
        uint16_t key = 0;
        (void)shellWaitKey(key);   // typed-ahead keys answer it; no key at all ends the wait
        return false;
    }
    setRomFileName(romFileName);

    long length = -1;
    if (std::fseek(file, 0, SEEK_END) == 0) length = std::ftell(file);
    const RomLayout& layout = layoutFor(length);
    MemoryImage& memory = memoryImageForLoading();
    if (std::fseek(file, layout.skip, SEEK_SET) == 0) {
        if (layout.hasInternalRom) readInto(file, memory.systemRom + internalRomOffset, internalRomImageSize);
        readInto(file, memory.systemRom, systemRomSize);
    }
    std::fclose(file);

    setMachineModel(layout.model);
    clearMemory();
    resetSoftSwitches();
    initDisplay();
    paintDriveLights();
    cpuRequestReset();
    return true;
}
