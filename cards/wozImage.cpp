// cards/wozImage.cpp: checking a WOZ file and reading its tracks' bits as nibbles. Every
// number in the file is checked against the file's length before it is used, so a damaged
// or hostile image is refused at open and never read past its end.
#include "cards/wozImage.h"

#include <cstdio>
#include <cstring>
#include <sys/stat.h>
#include <zlib.h>

#include "platform/files.h"

namespace {

constexpr uint8_t headerMarker[4] = {0xFF, 0x0A, 0x0D, 0x0A};   // catches 7-bit and line-end mangling
constexpr uint32_t chunkHeaderLength = 8;
constexpr uint32_t infoLength = 60;
constexpr uint32_t blockSize = 512;
// WOZ 1: one fixed record per track, its bits first, then how many of them count.
constexpr uint32_t woz1RecordLength = 6656;
constexpr uint32_t woz1BitBytes = 6646;
constexpr uint32_t woz1BitCountAt = 6648;
// WOZ 2: a table of 160 eight-byte entries, then the bits in whole blocks from block 3 on.
constexpr uint32_t woz2TableLength = 8 * wozQuarterTracks;
constexpr uint32_t woz2FirstBlock = 3;
constexpr uint8_t fiveInchDisk = 1;
constexpr uint8_t defaultBitTiming = 32;   // 4 us
constexpr uint8_t fluxCarry = 255;         // a flux time of 255 ticks goes on in the next byte

// Fixed scratch: checking a file and loading a track allocate nothing.
uint8_t scratch[1u << 16];
uint8_t trackBits[wozLargestTrackBytes];

uint16_t le16(const uint8_t* b) { return uint16_t(b[0] | b[1] << 8); }
uint32_t le32(const uint8_t* b) {
    return uint32_t(b[0]) | uint32_t(b[1]) << 8 | uint32_t(b[2]) << 16 | uint32_t(b[3]) << 24;
}

bool readExactly(int handle, uint8_t* bytes, size_t count, uint32_t offset) {
    size_t done = 0;
    return readAll(handle, bytes, count, off_t(offset), done) && done == count;
}

WozStatus refuse(WozImage& image, WozStatus status, const char* chunk) {
    std::snprintf(image.chunk, sizeof image.chunk, "%.4s", chunk);
    return status;
}

// The CRC of everything after the header, read in pieces through the fixed scratch.
bool fileCrc(int handle, uint32_t fileLength, uint32_t& crc) {
    uLong value = crc32(0L, Z_NULL, 0);
    for (uint32_t at = wozHeaderLength; at < fileLength;) {
        const uint32_t piece = fileLength - at < sizeof scratch ? fileLength - at : uint32_t(sizeof scratch);
        if (!readExactly(handle, scratch, piece, at)) return false;
        value = crc32(value, scratch, uInt(piece));
        at += piece;
    }
    crc = uint32_t(value);
    return true;
}

WozStatus readTrackTable(int handle, WozImage& image, uint32_t dataAt, uint32_t size) {
    if (image.version == 1) {
        if (size % woz1RecordLength != 0) return refuse(image, WozStatus::Truncated, "TRKS");
        const uint32_t records = size / woz1RecordLength;
        image.trackCount = uint16_t(records < wozQuarterTracks ? records : wozQuarterTracks);
        for (uint16_t i = 0; i < image.trackCount; ++i) {
            const uint32_t record = dataAt + uint32_t(i) * woz1RecordLength;
            uint8_t counts[4];
            if (!readExactly(handle, counts, sizeof counts, record + woz1BitCountAt - 2)) return WozStatus::ReadError;
            WozTrack& t = image.tracks[i];
            t.bitsOffset = record;
            t.bitCount = le16(counts + 2);
            t.byteCount = (t.bitCount + 7) / 8;
            if (t.byteCount > woz1BitBytes) return refuse(image, WozStatus::Damaged, "TRKS");
        }
        return WozStatus::Ok;
    }
    if (size < woz2TableLength) return refuse(image, WozStatus::Truncated, "TRKS");
    uint8_t table[woz2TableLength];
    if (!readExactly(handle, table, sizeof table, dataAt)) return WozStatus::ReadError;
    const uint64_t chunkEnd = uint64_t(dataAt) + size;
    image.trackCount = wozQuarterTracks;
    for (uint16_t i = 0; i < wozQuarterTracks; ++i) {
        const uint8_t* entry = table + 8 * i;
        const uint32_t firstBlock = le16(entry);
        const uint32_t blocks = le16(entry + 2);
        WozTrack& t = image.tracks[i];
        t.bitCount = le32(entry + 4);
        t.bitsOffset = firstBlock * blockSize;
        t.byteCount = blocks * blockSize;
        if (blocks == 0) {
            t.bitCount = 0;
            continue;
        }
        // A track's bits lie inside its own chunk, after the table: a changed track written
        // anywhere else would overwrite another chunk.
        if (firstBlock < woz2FirstBlock || t.bitsOffset < uint64_t(dataAt) + woz2TableLength)
            return refuse(image, WozStatus::Damaged, "TRKS");
        if (uint64_t(t.bitsOffset) + t.byteCount > chunkEnd) return refuse(image, WozStatus::Truncated, "TRKS");
    }
    // Real files give every track blocks of its own. Where two tracks share some, both read as
    // they are stored, but writing one would change the other.
    for (uint16_t i = 0; i < wozQuarterTracks; ++i) {
        const WozTrack& a = image.tracks[i];
        for (uint16_t j = uint16_t(i + 1); j < wozQuarterTracks && a.byteCount != 0; ++j) {
            const WozTrack& b = image.tracks[j];
            const bool meet = a.bitsOffset < b.bitsOffset + b.byteCount && b.bitsOffset < a.bitsOffset + a.byteCount;
            if (b.byteCount != 0 && meet) image.sharedBlocks = 1;
        }
    }
    return WozStatus::Ok;
}

// The bits of a track must fit the bytes stored for it; a flux track's count is in bytes.
bool tracksConsistent(const WozImage& image) {
    for (uint16_t i = 0; i < image.trackCount; ++i) {
        const WozTrack& t = image.tracks[i];
        const uint64_t room = t.flux ? uint64_t(t.byteCount) : uint64_t(t.byteCount) * 8;
        if (t.bitCount > room) return false;
    }
    return true;
}

uint8_t bitAt(const uint8_t* bits, uint32_t index) { return uint8_t((bits[index >> 3] >> (7 - (index & 7))) & 1); }

}  // namespace

bool looksLikeWoz(const uint8_t* bytes, size_t length) {
    if (length < 8 || std::memcmp(bytes, "WOZ", 3) != 0) return false;
    const bool knownVersion = bytes[3] == '1' || bytes[3] == '2';
    return knownVersion || std::memcmp(bytes + 4, headerMarker, sizeof headerMarker) == 0;
}

WozStatus readWozImage(int handle, uint32_t fileLength, WozImage& image) {
    image = WozImage{};
    std::memset(image.map, wozNoTrack, sizeof image.map);
    std::memset(image.fluxMap, wozNoTrack, sizeof image.fluxMap);
    image.bitTiming = defaultBitTiming;
    uint8_t header[wozHeaderLength];
    if (fileLength < wozHeaderLength) return refuse(image, WozStatus::Truncated, "");
    if (!readExactly(handle, header, sizeof header, 0)) return WozStatus::ReadError;
    if (std::memcmp(header, "WOZ", 3) != 0) return WozStatus::BadHeader;
    if (header[3] != '1' && header[3] != '2') return WozStatus::UnknownVersion;
    if (std::memcmp(header + 4, headerMarker, sizeof headerMarker) != 0) return WozStatus::BadHeader;
    image.version = uint8_t(header[3] - '0');
    // A stored CRC of 0 means the writer did not compute one.
    const uint32_t storedCrc = le32(header + 8);
    if (storedCrc != 0) {
        uint32_t crc = 0;
        if (!fileCrc(handle, fileLength, crc)) return WozStatus::ReadError;
        if (crc != storedCrc) return WozStatus::BadCrc;
    }
    bool haveInfo = false, haveMap = false, haveTracks = false;
    uint8_t fluxMap[wozQuarterTracks];
    bool haveFlux = false;
    for (uint32_t at = wozHeaderLength; at < fileLength;) {
        if (fileLength - at < chunkHeaderLength) return refuse(image, WozStatus::Truncated, "");
        uint8_t chunk[chunkHeaderLength];
        if (!readExactly(handle, chunk, sizeof chunk, at)) return WozStatus::ReadError;
        const char* id = reinterpret_cast<const char*>(chunk);
        const uint32_t size = le32(chunk + 4);
        const uint32_t dataAt = at + chunkHeaderLength;
        if (size > fileLength - dataAt) return refuse(image, WozStatus::Truncated, id);
        if (std::memcmp(id, "INFO", 4) == 0 && !haveInfo) {
            uint8_t info[infoLength];
            if (size < infoLength) return refuse(image, WozStatus::Truncated, id);
            if (!readExactly(handle, info, sizeof info, dataAt)) return WozStatus::ReadError;
            if (info[1] != fiveInchDisk) return WozStatus::NotFiveInch;
            image.writeProtected = info[2] ? 1 : 0;
            // WOZ 2 gives the cell length; 0 is not one, so it keeps the standard 4 us
            if (image.version == 2 && info[0] >= 2 && info[39] != 0) image.bitTiming = info[39];
            haveInfo = true;
        } else if (std::memcmp(id, "TMAP", 4) == 0 && !haveMap) {
            if (size < wozQuarterTracks) return refuse(image, WozStatus::Truncated, id);
            if (!readExactly(handle, image.map, wozQuarterTracks, dataAt)) return WozStatus::ReadError;
            haveMap = true;
        } else if (std::memcmp(id, "TRKS", 4) == 0 && !haveTracks) {
            const WozStatus status = readTrackTable(handle, image, dataAt, size);
            if (status != WozStatus::Ok) return status;
            haveTracks = true;
        } else if (std::memcmp(id, "WRIT", 4) == 0) {
            image.writeHints = 1;
        } else if (std::memcmp(id, "FLUX", 4) == 0 && image.version == 2 && !haveFlux) {
            if (size < wozQuarterTracks) return refuse(image, WozStatus::Truncated, id);
            if (!readExactly(handle, fluxMap, sizeof fluxMap, dataAt)) return WozStatus::ReadError;
            haveFlux = true;
        }
        // anything else (META, WRIT, chunks of later versions) is not ours to read
        at = dataAt + size;
    }
    if (!haveInfo) return refuse(image, WozStatus::Missing, "INFO");
    if (!haveMap) return refuse(image, WozStatus::Missing, "TMAP");
    if (!haveTracks) return refuse(image, WozStatus::Missing, "TRKS");
    if (haveFlux) {
        for (uint16_t q = 0; q < wozQuarterTracks; ++q) {
            if (fluxMap[q] == wozNoTrack || fluxMap[q] >= image.trackCount) continue;
            image.tracks[fluxMap[q]].flux = 1;
            image.fluxMap[q] = fluxMap[q];
            if (image.map[q] == wozNoTrack) image.fluxOnly[q] = 1;
        }
    }
    if (!tracksConsistent(image)) return refuse(image, WozStatus::Damaged, "TRKS");
    return WozStatus::Ok;
}

void describeWozStatus(WozStatus status, const WozImage& image, char* text, size_t size) {
    const char* chunk = image.chunk[0] != '\0' ? image.chunk : "chunk";
    switch (status) {
    case WozStatus::Ok: std::snprintf(text, size, "is a good WOZ image"); break;
    case WozStatus::UnknownVersion: std::snprintf(text, size, "is a WOZ image of a version we do not know"); break;
    case WozStatus::BadHeader: std::snprintf(text, size, "has a damaged WOZ header"); break;
    case WozStatus::BadCrc: std::snprintf(text, size, "has a bad CRC: the WOZ image is damaged"); break;
    case WozStatus::Truncated:
        if (image.chunk[0] == '\0') std::snprintf(text, size, "is cut short in the middle of a WOZ chunk");
        else std::snprintf(text, size, "is cut short: its %s chunk runs past the end of the file", chunk);
        break;
    case WozStatus::Damaged: std::snprintf(text, size, "has a damaged %s chunk", chunk); break;
    case WozStatus::Missing: std::snprintf(text, size, "has no %s chunk", chunk); break;
    case WozStatus::NotFiveInch: std::snprintf(text, size, "is a 3.5-inch WOZ image; only 5.25-inch disks fit"); break;
    case WozStatus::ReadError: std::snprintf(text, size, "cannot be read"); break;
    }
}

void wozBitsToNibbles(const uint8_t* bits, uint32_t bitCount, WozRing& ring) {
    ring.count = 0;
    ring.startBit = 0;
    ring.cut = 0;
    // One revolution to fall into the track's framing, as a real latch does after a few sync
    // nibbles: the ring then starts where the last nibble of that revolution ended.
    uint8_t latch = 0;
    bool anyNibble = false;
    for (uint32_t i = 0; i < bitCount; ++i) {
        const uint8_t bit = bitAt(bits, i);
        if (latch == 0 && bit == 0) continue;
        latch = uint8_t(latch << 1 | bit);
        if (latch & 0x80) {
            latch = 0;
            anyNibble = true;
            ring.startBit = i + 1 == bitCount ? 0 : i + 1;
        }
    }
    if (!anyNibble) return;
    latch = 0;
    uint32_t zeros = 0;
    uint32_t index = ring.startBit;
    for (uint32_t k = 0; k < bitCount; ++k) {
        const uint8_t bit = bitAt(bits, index);
        index = index + 1 == bitCount ? 0 : index + 1;
        if (latch == 0 && bit == 0) {
            ++zeros;
            continue;
        }
        latch = uint8_t(latch << 1 | bit);
        if ((latch & 0x80) == 0) continue;
        if (ring.count == ring.capacity) {
            ring.cut = 1;
            break;
        }
        ring.nibbles[ring.count] = latch;
        ring.zerosBefore[ring.count] = zeros;
        ++ring.count;
        latch = 0;
        zeros = 0;
    }
    // bits left in the latch at the end belong to no whole nibble: the framing never settled
}

void wozNibblesToBits(const WozRing& ring, uint32_t bitCount, uint8_t* bits) {
    std::memset(bits, 0, (bitCount + 7) / 8);
    if (bitCount == 0) return;
    uint32_t position = ring.startBit % bitCount;
    for (uint16_t i = 0; i < ring.count; ++i) {
        position = uint32_t((uint64_t(position) + ring.zerosBefore[i]) % bitCount);
        for (int b = 7; b >= 0; --b) {
            if ((ring.nibbles[i] >> b) & 1) bits[position >> 3] |= uint8_t(0x80 >> (position & 7));
            position = position + 1 == bitCount ? 0 : position + 1;
        }
    }
}

namespace {

// A flux track's transition times as cells of `timing` ticks: each transition lands in the cell
// its time falls in, and the time after the last one is quiet cells to the end of the revolution.
uint32_t fluxToCells(const uint8_t* flux, uint32_t count, uint8_t timing, uint8_t* bits, uint32_t capacity,
                     bool& cut) {
    std::memset(bits, 0, capacity);
    const uint64_t room = uint64_t(capacity) * 8;
    uint64_t ticks = 0;       // since the start of the revolution
    uint64_t cells = 0;
    for (uint32_t i = 0; i < count; ++i) {
        ticks += flux[i];
        if (flux[i] == fluxCarry && i + 1 < count) continue;
        const uint64_t cell = (ticks + timing / 2) / timing;   // the cell this transition falls in
        const uint64_t at = cell > cells ? cell : cells;       // never two in one cell
        if (at >= room) {
            cut = true;
            return uint32_t(room);
        }
        bits[at >> 3] |= uint8_t(0x80 >> (at & 7));
        cells = at + 1;
    }
    const uint64_t total = (ticks + timing / 2) / timing;
    const uint64_t length = total > cells ? total : cells;
    if (length > room) {
        cut = true;
        return uint32_t(room);
    }
    return uint32_t(length);
}

}  // namespace

WozTrackLoad loadWozTrackBits(int handle, const WozImage& image, uint16_t quarterTrack, uint8_t* bits,
                              uint32_t capacity) {
    WozTrackLoad load{};
    load.track = wozNoTrack;
    if (quarterTrack >= wozQuarterTracks) return load;
    const uint8_t fluxIndex = image.fluxMap[quarterTrack];
    const bool flux = fluxIndex != wozNoTrack && fluxIndex < image.trackCount;
    const uint8_t index = flux ? fluxIndex : image.map[quarterTrack];
    if (index == wozNoTrack || index >= image.trackCount) return load;
    const WozTrack& t = image.tracks[index];
    if (t.bitCount == 0) return load;
    if (flux || t.flux) {
        // a flux track's count is in bytes, one transition time each
        uint32_t bytes = t.bitCount;
        bool cut = false;
        if (bytes > sizeof scratch) {
            bytes = uint32_t(sizeof scratch);
            cut = true;
        }
        if (!readExactly(handle, scratch, bytes, t.bitsOffset)) {
            load.readFailed = 1;
            return load;
        }
        load.bitCount = fluxToCells(scratch, bytes, image.bitTiming, bits, capacity, cut);
        load.flux = 1;
        load.cut = cut ? 1 : 0;
        load.track = index;
        return load;
    }
    uint32_t bytes = (t.bitCount + 7) / 8;
    load.bitCount = t.bitCount;
    if (bytes > capacity) {
        bytes = capacity;
        load.bitCount = bytes * 8;
        load.cut = 1;
    }
    if (!readExactly(handle, bits, bytes, t.bitsOffset)) {
        load.readFailed = 1;
        load.bitCount = 0;
        return load;
    }
    load.track = index;
    return load;
}

WozTrackLoad loadWozTrack(int handle, const WozImage& image, uint16_t quarterTrack, WozRing& ring) {
    ring.count = 0;
    ring.cut = 0;
    WozTrackLoad load = loadWozTrackBits(handle, image, quarterTrack, trackBits, sizeof trackBits);
    if (load.bitCount == 0) {
        load.track = wozNoTrack;
        return load;
    }
    wozBitsToNibbles(trackBits, load.bitCount, ring);
    if (load.cut) ring.cut = 1;
    return load;
}

WozWrite writeWozTrack(int handle, int folder, const char* name, const WozImage& image, uint8_t track,
                       const WozRing& ring) {
    if (track >= image.trackCount) return WozWrite::WriteFailed;
    const WozTrack& t = image.tracks[track];
    if (t.flux || t.bitCount == 0 || (t.bitCount + 7) / 8 > sizeof trackBits) return WozWrite::WriteFailed;
    wozNibblesToBits(ring, t.bitCount, trackBits);
    return writeWozTrackBits(handle, folder, name, image, track, trackBits);
}

WozWrite writeWozTrackBits(int handle, int folder, const char* name, const WozImage& image, uint8_t track,
                           const uint8_t* bits) {
    if (track >= image.trackCount) return WozWrite::WriteFailed;
    const WozTrack& t = image.tracks[track];
    const uint32_t bitBytes = (t.bitCount + 7) / 8;
    if (t.flux || t.bitCount == 0 || bitBytes > sizeof trackBits) return WozWrite::WriteFailed;
    struct stat info {};
    if (fstat(handle, &info) != 0 || info.st_size < off_t(wozHeaderLength)) return WozWrite::ReadFailed;
    const uint32_t fileLength = uint32_t(info.st_size);
    if (uint64_t(t.bitsOffset) + bitBytes > fileLength) return WozWrite::ReadFailed;
    FileReplacement replacement;
    const int out = beginFileReplacementInFolder(folder, name, replacement);
    if (out < 0) return WozWrite::CannotReplace;
    // Everything after the header goes across piece by piece, the track's bits in their place,
    // the CRC taken on the way; the header with that CRC goes in last.
    bool ok = true;
    WozWrite failure = WozWrite::WriteFailed;
    uLong crc = crc32(0L, Z_NULL, 0);
    for (uint32_t at = wozHeaderLength; ok && at < fileLength;) {
        const uint8_t* piece = scratch;
        uint32_t length = 0;
        if (at == t.bitsOffset) {
            piece = bits;
            length = bitBytes;
        } else {
            const uint32_t end = at < t.bitsOffset ? t.bitsOffset : fileLength;
            length = end - at < sizeof scratch ? end - at : uint32_t(sizeof scratch);
            if (!readExactly(handle, scratch, length, at)) {
                ok = false;
                failure = WozWrite::ReadFailed;
                break;
            }
        }
        crc = crc32(crc, piece, uInt(length));
        ok = writeAll(out, piece, length, off_t(at));
        at += length;
    }
    uint8_t header[wozHeaderLength];
    if (ok && !readExactly(handle, header, sizeof header, 0)) {
        ok = false;
        failure = WozWrite::ReadFailed;
    }
    if (ok) {
        for (int i = 0; i < 4; ++i) header[8 + i] = uint8_t(crc >> (8 * i));
        ok = writeAll(out, header, sizeof header, 0);
    }
    if (!finishFileReplacement(replacement, ok)) return ok ? WozWrite::WriteFailed : failure;
    return WozWrite::Ok;
}
