// tests/support/wozFiles.h: WOZ 1 and WOZ 2 images written by the tests from our own nibble
// tracks, so that what a WOZ reader finds can be compared with what went in.
#pragma once
#include <array>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>
#include <zlib.h>

#include "cards/diskImage.h"

struct WozTestTrack {
    std::vector<uint8_t> bits;   // most significant bit first, padded with zeros
    uint32_t bitCount = 0;
    uint8_t flux = 0;            // WOZ 2: listed in a FLUX chunk instead of TMAP
};

// Each nibble as its eight bits; a $FF is a sync byte, with the two zero bits after it.
inline WozTestTrack packNibbles(const std::vector<uint8_t>& nibbles) {
    WozTestTrack track;
    auto put = [&track](int bit) {
        if (track.bitCount % 8 == 0) track.bits.push_back(0);
        if (bit) track.bits.back() |= uint8_t(0x80 >> (track.bitCount % 8));
        ++track.bitCount;
    };
    for (uint8_t nibble : nibbles) {
        for (int b = 7; b >= 0; --b) put((nibble >> b) & 1);
        if (nibble == 0xFF) {
            put(0);
            put(0);
        }
    }
    return track;
}

// The same cells as a WOZ 2.1 flux track at 4 us cells: each transition's time in 125 ns ticks
// since the one before, 255 meaning "255 more in the next byte". The quiet cells after the last
// transition are left out, as a flux capture ends with its last pulse.
inline WozTestTrack fluxFromCells(const WozTestTrack& cells) {
    WozTestTrack flux;
    flux.flux = 1;
    uint32_t ticks = 0;
    for (uint32_t i = 0; i < cells.bitCount; ++i) {
        ticks += 32;
        if (!(cells.bits[i / 8] & (0x80 >> (i % 8)))) continue;
        for (; ticks >= 255; ticks -= 255) flux.bits.push_back(255);
        flux.bits.push_back(uint8_t(ticks));
        ticks = 0;
    }
    flux.bitCount = uint32_t(flux.bits.size());
    return flux;
}

// A track's sixteen sectors as our encoder lays them, then a gap of sync bytes.
inline std::vector<uint8_t> sectorTrackNibbles(const uint8_t* trackBytes, uint8_t track, bool prodosOrder = false,
                                               size_t gap = 64) {
    std::vector<uint8_t> ring(trackBufferSize);
    const uint16_t packed = uint16_t(nibblesPerSector * diskSectorsPerTrack);   // no room for gaps
    nibblizeTrack(trackBytes, prodosOrder, track, ring.data(), packed);
    ring.resize(packed);
    ring.insert(ring.end(), gap, 0xFF);
    return ring;
}

// Track t at quarter tracks 4t-1, 4t and 4t+1, as imagers lay out a standard disk.
inline std::array<uint8_t, 160> standardTrackMap(int tracks) {
    std::array<uint8_t, 160> map;
    map.fill(0xFF);
    for (int t = 0; t < tracks; ++t) {
        for (int q = 4 * t - 1; q <= 4 * t + 1; ++q)
            if (q >= 0 && q < 160) map[size_t(q)] = uint8_t(t);
    }
    return map;
}

struct WozTestImage {
    int version = 2;
    uint8_t writeProtected = 0;
    uint8_t diskType = 1;        // 1 5.25-inch, 2 3.5-inch
    std::array<uint8_t, 160> map = standardTrackMap(0);
    std::vector<WozTestTrack> tracks;
    bool withMeta = true;        // a META chunk between TMAP and TRKS, which readers skip
    bool withWrit = false;       // WOZ 2: a WRIT chunk of write hints at the end
};

inline void putLe16(std::vector<uint8_t>& out, size_t at, uint32_t v) {
    out[at] = uint8_t(v);
    out[at + 1] = uint8_t(v >> 8);
}
inline void putLe32(std::vector<uint8_t>& out, size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) out[at + size_t(i)] = uint8_t(v >> (8 * i));
}

inline void appendChunk(std::vector<uint8_t>& out, const char* id, const std::vector<uint8_t>& data) {
    const size_t at = out.size();
    out.resize(at + 8);
    std::memcpy(out.data() + at, id, 4);
    putLe32(out, at + 4, uint32_t(data.size()));
    out.insert(out.end(), data.begin(), data.end());
}

// The CRC of everything after the 12-byte header, put in its place.
inline void setWozCrc(std::vector<uint8_t>& file) {
    const uLong crc = crc32(crc32(0L, Z_NULL, 0), file.data() + 12, uInt(file.size() - 12));
    putLe32(file, 8, uint32_t(crc));
}

inline std::vector<uint8_t> buildWoz(const WozTestImage& image) {
    std::vector<uint8_t> file = {'W', 'O', 'Z', uint8_t('0' + image.version), 0xFF, 0x0A, 0x0D, 0x0A, 0, 0, 0, 0};
    std::vector<uint8_t> info(60, 0);
    info[0] = image.version == 1 ? 1 : 2;
    info[1] = image.diskType;
    info[2] = image.writeProtected;
    std::memcpy(info.data() + 5, "Tandrel tests                   ", 32);
    if (image.version == 2) {
        info[37] = 1;
        info[38] = 1;
        info[39] = 32;
    }
    appendChunk(file, "INFO", info);
    std::vector<uint8_t> map(160, 0xFF), fluxMap(160, 0xFF);
    bool anyFlux = false;
    for (size_t q = 0; q < 160; ++q) {
        const uint8_t t = image.map[q];
        const bool flux = t < image.tracks.size() && image.tracks[t].flux;
        (flux ? fluxMap : map)[q] = t;
        anyFlux = anyFlux || flux;
    }
    appendChunk(file, "TMAP", map);
    if (image.withMeta) {
        const std::string meta = "title\tTandrel test disk\n";
        appendChunk(file, "META", std::vector<uint8_t>(meta.begin(), meta.end()));
    }
    std::vector<uint8_t> trks;
    if (image.version == 1) {
        for (const WozTestTrack& t : image.tracks) {
            std::vector<uint8_t> record(6656, 0);
            std::memcpy(record.data(), t.bits.data(), t.bits.size() < 6646 ? t.bits.size() : 6646);
            putLe16(record, 6646, uint32_t(t.bits.size()));
            putLe16(record, 6648, t.bitCount);
            putLe16(record, 6650, 0xFFFF);
            trks.insert(trks.end(), record.begin(), record.end());
        }
    } else {
        // The bits start at the first whole block after the table and this chunk's header.
        trks.assign(1280, 0);
        const size_t chunkDataAt = file.size() + 8;
        size_t padTo = (chunkDataAt + 1280 + 511) / 512 * 512;
        trks.resize(padTo - chunkDataAt, 0);
        for (size_t i = 0; i < image.tracks.size(); ++i) {
            const WozTestTrack& t = image.tracks[i];
            const uint32_t blocks = uint32_t((t.bits.size() + 511) / 512);
            putLe16(trks, 8 * i, uint32_t((chunkDataAt + trks.size()) / 512));
            putLe16(trks, 8 * i + 2, blocks);
            putLe32(trks, 8 * i + 4, t.flux ? uint32_t(t.bits.size()) : t.bitCount);
            std::vector<uint8_t> padded = t.bits;
            padded.resize(size_t(blocks) * 512, 0);
            trks.insert(trks.end(), padded.begin(), padded.end());
        }
    }
    appendChunk(file, "TRKS", trks);
    if (anyFlux) appendChunk(file, "FLUX", fluxMap);
    if (image.withWrit) appendChunk(file, "WRIT", std::vector<uint8_t>(8 + 12, 0));
    setWozCrc(file);
    return file;
}

// A WOZ image of a 35-track sector image, track by track from our own encoder.
inline std::vector<uint8_t> wozFromSectorImage(int version, const std::vector<uint8_t>& sectors,
                                               bool prodosOrder = false) {
    WozTestImage image;
    image.version = version;
    image.map = standardTrackMap(int(diskTracks));
    for (uint8_t t = 0; t < diskTracks; ++t)
        image.tracks.push_back(packNibbles(sectorTrackNibbles(sectors.data() + t * diskTrackBytes, t, prodosOrder)));
    return buildWoz(image);
}
