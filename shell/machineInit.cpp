// shell/machineInit.cpp: choosing the Apple model from the ROM image's length and bringing the
// machine to its power-on state. The slot-card ROMs, drives and user options are not touched here.
#include "shell/machine.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include "bus/bus.h"
#include "cards/mockingboard.h"
#include "cards/mouseCard.h"
#include "cpu/cpu.h"
#include "display/display.h"
#include "platform/files.h"
#include "platform/platform.h"
#include "shell/shell.h"
#include "ui/menuScreen.h"

namespace {
constexpr uint32_t systemRomSize = 0x3000;   // $D000-$FFFF

// How a ROM image file of a given length is laid out.
struct RomLayout {
    off_t length;             // 0: any other length
    MachineModel model;
    off_t skip;               // bytes before the first one used
    bool hasInternalRom;      // 3,840 bytes for $C100-$CFFF come before the system ROM
};
constexpr RomLayout romLayouts[] = {
    {0x3F00, MachineModel::IIe, 0, true},        // //e: internal ROM, then $D000-$FFFF
    {0x5000, MachineModel::II, 0x2000, false},   // ][ with 8K in front that is not ours
    {0x8000, MachineModel::IIe, 0x4100, true},   // //e in a 32K image; the last 16,128 bytes count
    {0, MachineModel::II, 0, false},             // anything else: a ][ image read from its start
};

const RomLayout& layoutFor(off_t length) {
    for (const RomLayout& layout : romLayouts)
        if (layout.length == length) return layout;
    return romLayouts[std::size(romLayouts) - 1];
}

void paintDriveLights() {
    constexpr uint16_t unlitLamps[][2] = {{314, 2}, {314, 4}, {316, 4}, {314, 6}, {316, 6}};
    for (const auto& pixel : unlitLamps) plotPixel(pixel[0], pixel[1], 36);
    plotPixel(314, 199, 0);
    plotPixel(316, 199, 0);
}

// Only a plain file is a ROM image. A FIFO or a device of that name could block the open or the
// reads for ever, so the open does not wait, and anything else is refused before a byte is read.
// Returns the descriptor, or -1 with the reason for the error report in `reason`.
int openRomImage(const char* name, off_t& length, const char*& reason) {
    // The name is kept for the settings: an image loaded under a name that cannot be kept
    // would leave the old name to be saved and loaded next time.
    if (std::strlen(name) >= romFileNameSize) {
        reason = std::strerror(ENAMETOOLONG);
        return -1;
    }
    const int handle = openPlainFileForReading(name, &reason, &length);
    // An empty file holds no ROM: taking it would start the machine on the old image's bytes
    // under the new name, and that name would be saved as the ROM to load next time.
    if (handle >= 0 && length == 0) {
        close(handle);
        reason = romImageEmpty;
        return -1;
    }
    return handle;
}

// The bytes a ROM image supplies, read whole before any reaches the banks, so a read error
// leaves the machine on its old ROM.
uint8_t internalBytes[internalRomImageSize];
uint8_t systemBytes[systemRomSize];

bool readRomImage(int file, const RomLayout& layout, size_t& internalGot, size_t& systemGot, const char*& reason) {
    off_t offset = layout.skip;
    internalGot = 0;
    if (layout.hasInternalRom) {
        if (!readAll(file, internalBytes, internalRomImageSize, offset, internalGot)) {
            reason = std::strerror(errno);
            return false;
        }
        offset += internalRomImageSize;
    }
    if (!readAll(file, systemBytes, systemRomSize, offset, systemGot)) {
        reason = std::strerror(errno);
        return false;
    }
    return true;
}
}

const char* romImageProblem(const char* name) {
    if (name == nullptr || name[0] == '\0') return std::strerror(ENOENT);
    off_t length = 0;
    const char* reason = nullptr;
    const int file = openRomImage(name, length, reason);
    if (file < 0) return reason;
    close(file);
    return nullptr;
}

bool initMachine(const char* romFileName) {
    if (romFileName == nullptr || romFileName[0] == '\0') return false;
    consolePrint("Initializing Apple...");
    off_t length = 0;
    const char* reason = "";
    const int file = openRomImage(romFileName, length, reason);
    const RomLayout& layout = layoutFor(length);
    size_t internalGot = 0, systemGot = 0;
    const bool read = file >= 0 && readRomImage(file, layout, internalGot, systemGot, reason);
    if (file >= 0) close(file);
    if (!read) {
        char shown[4096];   // no control character reaches the terminal; the name may be longer than any we keep
        printableText(shown, sizeof shown, romFileName);
        std::fprintf(stderr, "%s: %s\n", shown, reason);
        consolePrint("\rSorry, I can't seem to open that file.\r\n");
        consolePrint("Press any key to continue... ");
        uint16_t key = 0;
        (void)shellWaitKey(key);   // typed-ahead keys answer it; no key at all ends the wait
        return false;
    }
    setRomFileName(romFileName);

    // A short file replaces only the bytes it has; the rest of the ROM stays as it was.
    MemoryImage& memory = memoryImageForLoading();
    std::memcpy(memory.systemRom + internalRomOffset, internalBytes, internalGot);
    std::memcpy(memory.systemRom, systemBytes, systemGot);

    setMachineModel(layout.model);
    selectModelProcessor();
    clearMemory();
    resetSoftSwitches();
    mockingboardReset();
    mouseCardReset();
    initDisplay();
    paintDriveLights();
    cpuRequestReset();
    return true;
}
