// tests/cards/diskImageFiles.h: the bytes the Disk II and disk-image tests build their images
// from: seeded patterns that differ from sector to sector, 2MG headers, and expected rings.
#pragma once
#include <cstdint>
#include <cstring>
#include <vector>

#include "cards/diskImage.h"

// Deterministic bytes that differ from sector to sector and track to track.
inline uint8_t seededByte(uint32_t offset, uint32_t seed) {
    uint32_t x = offset * 2654435761u + seed * 40503u + 0x9E37u;
    x ^= x >> 13;
    x *= 0x5BD1E995u;
    return uint8_t(x >> 24);
}

inline std::vector<uint8_t> patternBytes(size_t length, uint32_t seed) {
    std::vector<uint8_t> bytes(length);
    for (size_t i = 0; i < length; ++i) bytes[i] = seededByte(uint32_t(i), seed);
    return bytes;
}

// A 64-byte 2MG header ("TEST" as the creator, version 1) with the given fields.
inline std::vector<uint8_t> twoMgHeader(uint32_t format, uint32_t flags, uint32_t blocks, uint32_t offset,
                                        uint32_t length) {
    std::vector<uint8_t> h(64, 0);
    std::memcpy(h.data(), "2IMGTEST", 8);
    h[8] = 64;
    h[10] = 1;
    auto put = [&h](int at, uint32_t v) {
        for (int i = 0; i < 4; ++i) h[size_t(at + i)] = uint8_t(v >> (8 * i));
    };
    put(12, format);
    put(16, flags);
    put(20, blocks);
    put(24, offset);
    put(28, length);
    return h;
}

// A 140K image behind a header of 280 blocks whose data starts at `offset` (64 or more).
inline std::vector<uint8_t> withTwoMgHeader(const std::vector<uint8_t>& sectors, uint32_t format, uint32_t flags,
                                            uint32_t offset) {
    std::vector<uint8_t> file = twoMgHeader(format, flags, 280, offset, uint32_t(sectors.size()));
    file.resize(offset, 0);
    file.insert(file.end(), sectors.begin(), sectors.end());
    return file;
}

// The ring of nibbles a track of 4096 bytes makes, laid out for a ring of that length
// ("Like other emulators" by default).
inline std::vector<uint8_t> expectedRing(const uint8_t* trackBytes, bool prodos, uint8_t track,
                                         uint16_t ringLength = trackBufferSize) {
    std::vector<uint8_t> ring(trackBufferSize);
    nibblizeTrack(trackBytes, prodos, track, ring.data(), ringLength);
    return ring;
}
