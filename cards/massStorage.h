// cards/massStorage.h: the mass-storage card in slot 7 (up to four hard-disk image files of
// 512-byte blocks) and the register logic it shares with the slot-5 floppy card. The card
// touches only the image files the user named; guest software can open or create nothing.
#pragma once
#include <cstdint>

// --- The register window both block-device cards share ($C0x0-$C0xF).
constexpr uint16_t blockSize = 512;
constexpr uint8_t blockCardMaxUnits = 4;

// Status codes, ProDOS's numbers.
constexpr uint8_t blockStatusOk = 0x00;
constexpr uint8_t blockStatusIoError = 0x27;
constexpr uint8_t blockStatusNoDevice = 0x28;
constexpr uint8_t blockStatusWriteProtected = 0x2B;

// Commands written to offset 0.
constexpr uint8_t blockCommandStatus = 0;
constexpr uint8_t blockCommandRead = 1;
constexpr uint8_t blockCommandWrite = 2;
constexpr uint8_t blockCommandFormat = 3;

struct BlockUnit {
    uint16_t block;          // the unit's block register
    bool bufferValid;        // buffer holds `block` as the medium has it
    uint8_t buffer[blockSize];
};

struct BlockCard {
    uint8_t currentUnit;
    uint8_t register6;       // kept and read back, nothing else
    uint8_t status;
    uint16_t bufferAddress;
    bool commandInProgress;  // a transfer is running: writes to our own registers are dropped
    BlockUnit units[blockCardMaxUnits];
};

// What lies behind a card's units. Each operation answers a status code; the card has already
// checked that the unit exists. The medium checks the block against its own size.
struct BlockMedium {
    uint8_t unitCount;
    uint8_t (*blockCount)(uint8_t unit, uint16_t& count);
    uint8_t (*readBlock)(uint8_t unit, uint16_t block, uint8_t* buffer);
    uint8_t (*writeBlock)(uint8_t unit, uint16_t block, const uint8_t* buffer);
    uint8_t (*format)(uint8_t unit);
};

void resetBlockCard(BlockCard& card);
uint8_t blockCardRead(const BlockCard& card, const BlockMedium& medium, uint16_t address);
void blockCardWrite(BlockCard& card, const BlockMedium& medium, uint16_t address, uint8_t value);

// --- The slot-7 card.
constexpr uint8_t hardDiskUnits = 4;
constexpr int hardDiskNameSize = 260;          // bytes, NUL included
constexpr uint16_t hardDiskMaxBlocks = 65535;  // reported for an empty image; what format makes
constexpr uint32_t hardDiskFormatLength = uint32_t{hardDiskMaxBlocks} * blockSize;

// Opens the units' images under the names now set (never creating a file). Safe to call again:
// images already open are closed first.
void massStorageInit();
uint8_t massStorageRead(uint16_t address);
void massStorageWrite(uint16_t address, uint8_t value);
// The image name of unit 0 to 3 (units 0 and 1 are "hdv1.hdv" and "hdv2.hdv" by default, 2 and
// 3 have none); false (old name kept) for a bad unit or a name that does not fit. Takes effect
// at the next massStorageInit.
bool setHardDiskFileName(int unit, const char* name);
const char* hardDiskFileName(int unit);   // "" for a bad unit
// Whether unit's image is open, and whether it is open read-only.
bool hardDiskOpen(int unit);
bool hardDiskWriteProtected(int unit);
// Closes the images.
void massStorageShutdown();
// Power-on state: images closed, default names, registers and buffers cleared.
void resetMassStorage();
