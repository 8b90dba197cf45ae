// cards/massStorage.cpp: the register logic of both block-device cards, and the slot-7 card's
// hard-disk images behind it. Images are opened once, by name, never created; guest software
// reaches only the blocks inside them, and every failure becomes a status code.
#include "cards/massStorage.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include "bus/bus.h"
#include "display/display.h"
#include "platform/files.h"

namespace {

// --- Shared register logic.

constexpr uint8_t offsetCommand = 0;
constexpr uint8_t offsetUnit = 1;
constexpr uint8_t offsetBufferLow = 2;
constexpr uint8_t offsetBufferHigh = 3;
constexpr uint8_t offsetBlockLow = 4;
constexpr uint8_t offsetBlockHigh = 5;
constexpr uint8_t offsetRegister6 = 6;
constexpr uint8_t offsetStatus = 7;

void setLow(uint16_t& word, uint8_t value) { word = static_cast<uint16_t>((word & 0xFF00) | value); }
void setHigh(uint16_t& word, uint8_t value) { word = static_cast<uint16_t>((word & 0x00FF) | (value << 8)); }

void statusCommand(BlockCard& card, const BlockMedium& medium, BlockUnit& unit) {
    uint16_t count = 0;
    card.status = medium.blockCount(card.currentUnit, count);
    if (card.status != blockStatusOk) return;
    // The block register now holds the count, which names no block of the medium: whatever the
    // buffer holds, it is not that block.
    unit.block = count;
    unit.bufferValid = false;
}

void readCommand(BlockCard& card, const BlockMedium& medium, BlockUnit& unit) {
    if (!unit.bufferValid) {
        card.status = medium.readBlock(card.currentUnit, unit.block, unit.buffer);
        unit.bufferValid = card.status == blockStatusOk;
    }
    if (card.status != blockStatusOk) return;
    // Through the bus, so the data lands where the processor would put it; the address wraps
    // at $FFFF like the processor's.
    for (uint16_t i = 0; i < blockSize; ++i) busWrite(static_cast<uint16_t>(card.bufferAddress + i), unit.buffer[i]);
}

void writeCommand(BlockCard& card, const BlockMedium& medium, BlockUnit& unit) {
    for (uint16_t i = 0; i < blockSize; ++i) unit.buffer[i] = busRead(static_cast<uint16_t>(card.bufferAddress + i));
    card.status = medium.writeBlock(card.currentUnit, unit.block, unit.buffer);
    // The buffer now holds what the guest wanted written, not what the medium has.
    if (card.status != blockStatusOk) unit.bufferValid = false;
}

void runCommand(BlockCard& card, const BlockMedium& medium, uint8_t command) {
    if (command > blockCommandFormat) return;
    if (card.currentUnit >= medium.unitCount) {
        card.status = blockStatusNoDevice;
        return;
    }
    BlockUnit& unit = card.units[card.currentUnit];
    // A transfer may cover our own registers; what it stores there must not start another command.
    card.commandInProgress = true;
    switch (command) {
    case blockCommandStatus: statusCommand(card, medium, unit); break;
    case blockCommandRead: readCommand(card, medium, unit); break;
    case blockCommandWrite: writeCommand(card, medium, unit); break;
    case blockCommandFormat: card.status = medium.format(card.currentUnit); break;
    default: break;
    }
    card.commandInProgress = false;
}

// --- The hard-disk images.

constexpr int noHandle = -1;
constexpr uint16_t lightRow = 6;
constexpr uint16_t lightFirstColumn = 314;
constexpr uint8_t lightUnits = 2;   // the frame's border has room for units 0 and 1
constexpr uint8_t lightOn = 37;
constexpr uint8_t lightIdle = 36;
constexpr const char* defaultNames[hardDiskUnits] = {"hdv1.hdv", "hdv2.hdv", "", ""};

struct HardDisk {
    char name[hardDiskNameSize];
    int handle;              // noHandle when the image could not be opened
    uint32_t length;         // bytes when opened, held at 4 GB; 0 when not open
    bool writeProtected;
};

struct MassStorage {
    HardDisk disks[hardDiskUnits];
    BlockCard card;
};

MassStorage mass = {
    {{"hdv1.hdv", noHandle, 0, false}, {"hdv2.hdv", noHandle, 0, false}, {"", noHandle, 0, false}, {"", noHandle, 0, false}},
    {},
};

void setLight(uint8_t unit, uint8_t index) {
    if (unit >= lightUnits) return;
    setIndicatorPixel(static_cast<uint16_t>(lightFirstColumn + 2 * unit), lightRow, index);
    presentFrame();
}

uint16_t blocksOf(const HardDisk& disk) {
    if (disk.length == 0) return hardDiskMaxBlocks;   // an empty image grows as it is written
    const uint32_t blocks = disk.length / blockSize;
    return blocks > hardDiskMaxBlocks ? hardDiskMaxBlocks : static_cast<uint16_t>(blocks);
}

uint8_t hardDiskBlockCount(uint8_t unit, uint16_t& count) {
    const HardDisk& disk = mass.disks[unit];
    if (disk.handle == noHandle) return blockStatusNoDevice;
    count = blocksOf(disk);
    return blockStatusOk;
}

uint8_t hardDiskReadBlock(uint8_t unit, uint16_t block, uint8_t* buffer) {
    const HardDisk& disk = mass.disks[unit];
    if (disk.handle == noHandle) return blockStatusNoDevice;
    if (block >= blocksOf(disk)) return blockStatusIoError;
    setLight(unit, lightOn);
    size_t done = 0;
    const bool ok = readAll(disk.handle, buffer, blockSize, off_t{block} * blockSize, done);
    setLight(unit, lightIdle);
    if (!ok) return blockStatusIoError;
    // Bytes past the end of the file read as zero.
    std::memset(buffer + done, 0, blockSize - done);
    return blockStatusOk;
}

uint8_t hardDiskWriteBlock(uint8_t unit, uint16_t block, const uint8_t* buffer) {
    const HardDisk& disk = mass.disks[unit];
    if (disk.handle == noHandle) return blockStatusNoDevice;
    if (disk.writeProtected) return blockStatusWriteProtected;
    if (block >= blocksOf(disk)) return blockStatusIoError;
    setLight(unit, lightOn);
    const bool ok = writeAll(disk.handle, buffer, blockSize, off_t{block} * blockSize);
    setLight(unit, lightIdle);
    return ok ? blockStatusOk : blockStatusIoError;
}

uint8_t hardDiskFormat(uint8_t unit) {
    HardDisk& disk = mass.disks[unit];
    if (disk.handle == noHandle) return blockStatusNoDevice;
    if (disk.writeProtected) return blockStatusWriteProtected;
    if (disk.length >= hardDiskFormatLength) return blockStatusOk;
    // One zero byte at the last offset makes the file the full size; the gap reads as zeros
    // anyway, so no block changes its contents.
    setLight(unit, lightOn);
    const uint8_t zero = 0;
    const bool ok = writeAll(disk.handle, &zero, 1, off_t{hardDiskFormatLength} - 1);
    setLight(unit, lightIdle);
    if (!ok) return blockStatusIoError;
    disk.length = hardDiskFormatLength;
    return blockStatusOk;
}

constexpr BlockMedium hardDiskMedium = {hardDiskUnits, hardDiskBlockCount, hardDiskReadBlock, hardDiskWriteBlock,
                                        hardDiskFormat};

void closeDisk(HardDisk& disk) {
    if (disk.handle != noHandle) close(disk.handle);
    disk.handle = noHandle;
    disk.length = 0;
    disk.writeProtected = false;
}

void openDisk(HardDisk& disk) {
    closeDisk(disk);
    if (disk.name[0] == '\0') return;
    struct stat info;
    if (stat(disk.name, &info) != 0) return;
    // A file nobody may write is the read-only attribute of this host.
    disk.writeProtected = (info.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0;
    // The open must not wait: a FIFO of that name would hold the emulator until a writer came.
    // It is refused below like any other file that is not plain.
    const int flags = O_CLOEXEC | O_NOCTTY | O_NONBLOCK;
    int handle = open(disk.name, (disk.writeProtected ? O_RDONLY : O_RDWR) | flags);
    if (handle < 0 && !disk.writeProtected && refusedForWriting(errno)) {
        // Readable but not writable here: still a disk, one that refuses writes.
        handle = open(disk.name, O_RDONLY | flags);
        disk.writeProtected = true;
    }
    if (handle < 0) {
        disk.writeProtected = false;
        return;
    }
    // Only plain files are images; a directory or a device is not ours to write blocks into.
    if (fstat(handle, &info) != 0 || !S_ISREG(info.st_mode)) {
        close(handle);
        disk.writeProtected = false;
        return;
    }
    disk.handle = handle;
    disk.length = info.st_size > off_t{0xFFFFFFFF} ? 0xFFFFFFFFu : static_cast<uint32_t>(info.st_size);
}

}  // namespace

void resetBlockCard(BlockCard& card) { card = BlockCard{}; }

uint8_t blockCardRead(const BlockCard& card, const BlockMedium& medium, uint16_t address) {
    const bool unitExists = card.currentUnit < medium.unitCount;
    const uint16_t block = unitExists ? card.units[card.currentUnit].block : 0;
    switch (address & 0x0F) {
    case offsetUnit: return card.currentUnit;
    case offsetBufferLow: return static_cast<uint8_t>(card.bufferAddress & 0xFF);
    case offsetBufferHigh: return static_cast<uint8_t>(card.bufferAddress >> 8);
    case offsetBlockLow: return static_cast<uint8_t>(block & 0xFF);
    case offsetBlockHigh: return static_cast<uint8_t>(block >> 8);
    case offsetRegister6: return card.register6;
    case offsetStatus: return card.status;
    default: return 0xFF;   // the command register and offsets 8-15
    }
}

void blockCardWrite(BlockCard& card, const BlockMedium& medium, uint16_t address, uint8_t value) {
    if (card.commandInProgress) return;
    card.status = blockStatusOk;
    const bool unitExists = card.currentUnit < medium.unitCount;
    switch (address & 0x0F) {
    case offsetCommand: runCommand(card, medium, value); break;
    case offsetUnit: card.currentUnit = value; break;
    case offsetBufferLow: setLow(card.bufferAddress, value); break;
    case offsetBufferHigh: setHigh(card.bufferAddress, value); break;
    case offsetBlockLow:
    case offsetBlockHigh:
        if (unitExists) {
            BlockUnit& unit = card.units[card.currentUnit];
            if ((address & 0x0F) == offsetBlockLow) setLow(unit.block, value);
            else setHigh(unit.block, value);
            unit.bufferValid = false;
        }
        break;
    case offsetRegister6: card.register6 = value; break;
    default: break;
    }
}

void massStorageInit() {
    for (HardDisk& disk : mass.disks) openDisk(disk);
    for (BlockUnit& unit : mass.card.units) unit.bufferValid = false;
    mass.card.status = blockStatusOk;
    mass.card.currentUnit = 0;
}

uint8_t massStorageRead(uint16_t address) { return blockCardRead(mass.card, hardDiskMedium, address); }

void massStorageWrite(uint16_t address, uint8_t value) { blockCardWrite(mass.card, hardDiskMedium, address, value); }

bool setHardDiskFileName(int unit, const char* name) {
    if (unit < 0 || unit >= hardDiskUnits) return false;
    return keepFileName(mass.disks[unit].name, sizeof mass.disks[unit].name, name);
}

const char* hardDiskFileName(int unit) {
    if (unit < 0 || unit >= hardDiskUnits) return "";
    return mass.disks[unit].name;
}

bool hardDiskOpen(int unit) { return unit >= 0 && unit < hardDiskUnits && mass.disks[unit].handle != noHandle; }

bool hardDiskWriteProtected(int unit) { return hardDiskOpen(unit) && mass.disks[unit].writeProtected; }

void massStorageShutdown() {
    for (HardDisk& disk : mass.disks) closeDisk(disk);
}

void resetMassStorage() {
    massStorageShutdown();
    for (int unit = 0; unit < hardDiskUnits; ++unit) setHardDiskFileName(unit, defaultNames[unit]);
    resetBlockCard(mass.card);
}
