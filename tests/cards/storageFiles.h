// tests/cards/storageFiles.h: small image and printer files for the storage-card tests, in a
// fresh temporary directory per test, removed again when the test ends; and the registers and
// the memory block the two block cards are driven through.
#pragma once
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>
#include <sys/stat.h>
#include <unistd.h>

#include "bus/bus.h"
#include "cards/massStorage.h"
#include "support/scratchDir.h"

// The byte of block `block` at `offset` in the test images: every block tells itself apart.
inline uint8_t patternByte(uint32_t block, uint32_t offset) {
    return static_cast<uint8_t>((block * 37 + offset * 3 + (offset >> 8)) & 0xFF);
}

inline std::vector<uint8_t> patternBlock(uint32_t block) {
    std::vector<uint8_t> bytes(blockSize);
    for (uint32_t i = 0; i < blockSize; ++i) bytes[i] = patternByte(block, i);
    return bytes;
}

inline std::vector<uint8_t> patternImage(uint32_t blocks) {
    std::vector<uint8_t> bytes(size_t(blocks) * 512);
    for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = patternByte(uint32_t(i / 512), uint32_t(i % 512));
    return bytes;
}

// Block `block` of an image file's bytes (which must hold it).
inline std::vector<uint8_t> fileBlock(const std::vector<uint8_t>& file, uint32_t block) {
    return std::vector<uint8_t>(file.begin() + block * blockSize, file.begin() + (block + 1) * blockSize);
}

inline bool fileExists(const std::string& path) {
    struct stat info;
    return stat(path.c_str(), &info) == 0;
}

inline uint64_t fileSize(const std::string& path) {
    struct stat info;
    return stat(path.c_str(), &info) == 0 ? uint64_t(info.st_size) : 0;
}

// A sparse file of `size` bytes, for images too big to write out.
inline void makeSparseFile(const std::string& path, uint64_t size) {
    writeFile(path, {});
    if (truncate(path.c_str(), off_t(size)) != 0) std::abort();
}

// Register `offset` of the block card whose registers start at `base` ($C0D0, $C0F0).
inline uint8_t cardRegister(uint16_t base, uint8_t offset) { return busRead(static_cast<uint16_t>(base + offset)); }
inline void setCardRegister(uint16_t base, uint8_t offset, uint8_t value) {
    busWrite(static_cast<uint16_t>(base + offset), value);
}

// Sets up the registers as a block driver does and issues the command; answers the status.
inline uint8_t issueBlockCommand(uint16_t base, uint8_t command, uint8_t unit, uint16_t block, uint16_t buffer) {
    setCardRegister(base, 1, unit);
    setCardRegister(base, 2, static_cast<uint8_t>(buffer & 0xFF));
    setCardRegister(base, 3, static_cast<uint8_t>(buffer >> 8));
    setCardRegister(base, 4, static_cast<uint8_t>(block & 0xFF));
    setCardRegister(base, 5, static_cast<uint8_t>(block >> 8));
    setCardRegister(base, 0, command);
    return cardRegister(base, 7);
}

// The block of memory at `at`, through the bus.
inline void fillMemory(uint16_t at, uint8_t value) {
    for (uint16_t i = 0; i < blockSize; ++i) busWrite(static_cast<uint16_t>(at + i), value);
}
inline std::vector<uint8_t> memoryBlock(uint16_t at) {
    std::vector<uint8_t> bytes(blockSize);
    for (uint16_t i = 0; i < blockSize; ++i) bytes[i] = busRead(static_cast<uint16_t>(at + i));
    return bytes;
}
