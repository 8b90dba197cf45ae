// cards/floppyCard.cpp: the slot-5 card, one unit of 2,880 blocks on a 1.44 MB floppy image.
// The image stands where the PC's drive A: was: each block is one sector call, the file opened
// and closed around it, so swapping the file is changing the disk. It never creates a file.
#include "cards/floppyCard.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include "cards/massStorage.h"
#include "display/display.h"
#include "platform/files.h"

namespace {

constexpr uint8_t cylinders = 80;
constexpr uint8_t heads = 2;
constexpr uint8_t sectorsPerTrack = 18;
constexpr const char* defaultName = "floppy.img";

// The disk service's answers, as a PC BIOS gives them.
constexpr uint8_t diskOk = 0x00;
constexpr uint8_t diskBadCommand = 0x01;
constexpr uint8_t diskWriteProtected = 0x03;
constexpr uint8_t diskSectorNotFound = 0x04;
constexpr uint8_t diskDataCorrected = 0x11;
constexpr uint8_t diskControllerFailure = 0x20;
constexpr uint8_t diskNotReady = 0x80;   // the drive timed out: no disk

constexpr uint16_t lightColumn = 314;
constexpr uint16_t lightRow = 2;
constexpr uint8_t lightOn = 37;
constexpr uint8_t lightIdle = 36;

struct FloppyCard {
    char name[floppyNameSize];
    BlockCard card;
};

FloppyCard floppy = {"floppy.img", {}};

// One sector of drive A: read or written, as the BIOS disk service would; the image file is the
// disk. A sector the image does not hold is not found, and one it holds only in part is
// written only as far as the image goes, so a short image never grows.
uint8_t diskSector(bool write, FloppySector where, uint8_t* buffer) {
    if (where.cylinder >= cylinders || where.head >= heads || where.sector < 1 || where.sector > sectorsPerTrack)
        return diskBadCommand;
    const off_t offset = (off_t{where.cylinder} * heads * sectorsPerTrack + off_t{where.head} * sectorsPerTrack +
                          (where.sector - 1)) * blockSize;
    struct stat info;
    if (write) {   // a read needs no look first: an image that is not there fails to open
        if (stat(floppy.name, &info) != 0) return diskNotReady;
        if ((info.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0) return diskWriteProtected;
    }
    // Without waiting: a FIFO of that name would hold the emulator; it is not ready, below.
    const int handle = open(floppy.name, (write ? O_RDWR : O_RDONLY) | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (handle < 0) return write && refusedForWriting(errno) ? diskWriteProtected : diskNotReady;
    uint8_t result = diskOk;
    if (fstat(handle, &info) != 0 || !S_ISREG(info.st_mode)) {
        result = diskNotReady;
    } else if (offset >= info.st_size) {
        result = diskSectorNotFound;
    } else if (write) {
        // The image ends inside its last sector: only the bytes it holds are written, so the
        // file keeps its length, as reading that sector gives zeros past its end.
        const off_t room = info.st_size - offset;
        const size_t count = room < off_t{blockSize} ? static_cast<size_t>(room) : blockSize;
        if (!writeAll(handle, buffer, count, offset)) result = diskControllerFailure;
    } else {
        size_t done = 0;
        if (!readAll(handle, buffer, blockSize, offset, done)) {
            result = diskControllerFailure;
        } else {
            // The image ends inside its last sector: the rest reads as zeros.
            std::memset(buffer + done, 0, blockSize - done);
        }
    }
    close(handle);
    return result;
}

uint8_t callDisk(bool write, uint16_t block, uint8_t* buffer) {
    setIndicatorPixel(lightColumn, lightRow, lightOn);
    presentFrame();
    const uint8_t result = diskSector(write, floppySectorForBlock(block), buffer);
    setIndicatorPixel(lightColumn, lightRow, lightIdle);
    presentFrame();
    return result;
}

bool diskSucceeded(uint8_t result) { return result == diskOk || result == diskDataCorrected; }

uint8_t floppyBlockCount(uint8_t, uint16_t& count) {
    count = floppyBlocks;
    return blockStatusOk;
}

uint8_t floppyReadBlock(uint8_t, uint16_t block, uint8_t* buffer) {
    if (block >= floppyBlocks) return blockStatusIoError;   // no such sector: the drive is not asked
    return diskSucceeded(callDisk(false, block, buffer)) ? blockStatusOk : blockStatusIoError;
}

uint8_t floppyWriteBlock(uint8_t, uint16_t block, const uint8_t* buffer) {
    if (block >= floppyBlocks) return blockStatusIoError;
    // The disk service takes one buffer for both directions; a write only reads it.
    uint8_t sector[blockSize];
    std::memcpy(sector, buffer, blockSize);
    const uint8_t result = callDisk(true, block, sector);
    if (diskSucceeded(result)) return blockStatusOk;
    return result == diskWriteProtected ? blockStatusWriteProtected : blockStatusIoError;
}

// A floppy is formatted on the host; the command succeeds without touching the disk.
uint8_t floppyFormat(uint8_t) { return blockStatusOk; }

constexpr BlockMedium floppyMedium = {1, floppyBlockCount, floppyReadBlock, floppyWriteBlock, floppyFormat};

}  // namespace

FloppySector floppySectorForBlock(uint16_t block) {
    const uint16_t track = block / sectorsPerTrack;
    return FloppySector{static_cast<uint8_t>(track / heads), static_cast<uint8_t>(track % heads),
                        static_cast<uint8_t>(block % sectorsPerTrack + 1)};
}

uint8_t floppyCardRead(uint16_t address) { return blockCardRead(floppy.card, floppyMedium, address); }

void floppyCardWrite(uint16_t address, uint8_t value) { blockCardWrite(floppy.card, floppyMedium, address, value); }

bool setFloppyImageFileName(const char* name) {
    return keepFileName(floppy.name, sizeof floppy.name, name);
}

const char* floppyImageFileName() { return floppy.name; }

void resetFloppyCard() {
    setFloppyImageFileName(defaultName);
    resetBlockCard(floppy.card);
}
