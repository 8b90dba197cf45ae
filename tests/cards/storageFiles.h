// tests/cards/storageFiles.h: small image and printer files for the storage-card tests, in a
// fresh temporary directory per test, removed again when the test ends.
#pragma once
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>
#include <sys/stat.h>
#include <unistd.h>

#include "support/scratchDir.h"

// The byte of block `block` at `offset` in the test images: every block tells itself apart.
inline uint8_t patternByte(uint32_t block, uint32_t offset) {
    return static_cast<uint8_t>((block * 37 + offset * 3 + (offset >> 8)) & 0xFF);
}

inline std::vector<uint8_t> patternImage(uint32_t blocks) {
    std::vector<uint8_t> bytes(size_t(blocks) * 512);
    for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = patternByte(uint32_t(i / 512), uint32_t(i % 512));
    return bytes;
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
