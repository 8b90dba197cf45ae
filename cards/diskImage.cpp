// cards/diskImage.cpp: image kinds, where sectors lie in a file, and the 16-sector nibble code.
// Only conversions live here: nothing opens a file or touches a drive. Decoding is strict
// (valid nibbles and a matching data checksum), so a damaged sector never overwrites good bytes.
#include "cards/diskImage.h"

#include <strings.h>

#include <array>
#include <cstring>

namespace {

// Six-bit value to disk nibble: the 6-and-2 code's 64 nibbles that have no two adjacent
// zero bits and at least one pair of adjacent ones.
constexpr uint8_t translate[64] = {
    0x96, 0x97, 0x9A, 0x9B, 0x9D, 0x9E, 0x9F, 0xA6, 0xA7, 0xAB, 0xAC, 0xAD, 0xAE, 0xAF, 0xB2, 0xB3,
    0xB4, 0xB5, 0xB6, 0xB7, 0xB9, 0xBA, 0xBB, 0xBC, 0xBD, 0xBE, 0xBF, 0xCB, 0xCD, 0xCE, 0xCF, 0xD3,
    0xD6, 0xD7, 0xD9, 0xDA, 0xDB, 0xDC, 0xDD, 0xDE, 0xDF, 0xE5, 0xE6, 0xE7, 0xE9, 0xEA, 0xEB, 0xEC,
    0xED, 0xEE, 0xEF, 0xF2, 0xF3, 0xF4, 0xF5, 0xF6, 0xF7, 0xF9, 0xFA, 0xFB, 0xFC, 0xFD, 0xFE, 0xFF,
};

constexpr uint8_t invalidNibble = 0xFF;

// Disk nibble back to its six-bit value; invalidNibble for bytes the code never writes.
constexpr std::array<uint8_t, 256> makeUntranslate() {
    std::array<uint8_t, 256> table{};
    for (uint8_t& entry : table) entry = invalidNibble;
    for (uint8_t value = 0; value < 64; ++value) table[translate[value]] = value;
    return table;
}
constexpr std::array<uint8_t, 256> untranslate = makeUntranslate();

// Physical sector to its position in the file.
constexpr uint8_t dosInterleave[16] = {0, 7, 14, 6, 13, 5, 12, 4, 11, 3, 10, 2, 9, 1, 8, 15};
constexpr uint8_t prodosInterleave[16] = {0, 8, 1, 9, 2, 10, 3, 11, 4, 12, 5, 13, 6, 14, 7, 15};

// Sync, address prologue, the eight address bytes (zeros here), address epilogue, sync,
// data prologue.
constexpr uint8_t sectorHeader[28] = {
    0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xD5, 0xAA, 0x96, 0, 0, 0, 0, 0, 0, 0, 0,
    0xDE, 0xAA, 0xEB, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xD5, 0xAA, 0xAD,
};
constexpr int addressBytesAt = 9;
constexpr int dataValues = 342;        // 86 of low bit pairs, 256 of high six bits
constexpr int auxValues = 86;
// How far after an address field its data prologue may start. The Apple's read routines
// give up sooner; a data field further away belongs to no address field.
constexpr int dataPrologueWindow = 64;
// The ring's spare nibbles go to the gaps in 19 shares: one after each of the 16 data fields,
// the other three (and what is left over) to gap 1. On the 6,250-nibble ring that makes gap 3
// 20 sync bytes and gap 1 48, as on a disk DOS has just formatted.
constexpr uint16_t gapShares = 19;

uint32_t le32(const uint8_t* bytes) {
    return uint32_t(bytes[0]) | uint32_t(bytes[1]) << 8 | uint32_t(bytes[2]) << 16 |
           uint32_t(bytes[3]) << 24;
}

uint8_t decode44(uint8_t odd, uint8_t even) { return uint8_t(((odd << 1) | 0x55) & even); }

// The ring laid out twice in a row, so that reads past the track's end need no wrapping:
// a sector starting near the end is read straight on.
uint8_t twoTurns[2 * trackBufferSize];

struct Ring {
    uint16_t length;
    uint8_t at(uint32_t position) const {
        return position < 2u * length ? twoTurns[position] : twoTurns[position % length];
    }
};

// Decodes the data field whose first data nibble is at `start`. False when a nibble is not
// one the code writes or the checksum does not match.
bool decodeDataField(const Ring& ring, uint32_t start, uint8_t* sector) {
    uint8_t values[dataValues];
    uint8_t running = 0;
    for (int i = 0; i < dataValues; ++i) {
        const uint8_t value = untranslate[ring.at(start + uint32_t(i))];
        if (value == invalidNibble) return false;
        running ^= value;
        values[i] = running;
    }
    const uint8_t checksum = untranslate[ring.at(start + dataValues)];
    if (checksum == invalidNibble || checksum != running) return false;
    for (int i = 0; i < 256; ++i) sector[i] = uint8_t(values[auxValues + i] << 2);
    for (int i = 0; i < auxValues; ++i) {
        const uint8_t aux = values[i];
        // each pair of low bits is stored swapped
        const int targets[3] = {i, i + auxValues, i + 2 * auxValues};
        for (int k = 0; k < 3; ++k) {
            if (targets[k] > 255) continue;
            const uint8_t pair = uint8_t((aux >> (2 * k)) & 3);
            sector[targets[k]] |= uint8_t(((pair & 1) << 1) | (pair >> 1));
        }
    }
    return true;
}

}  // namespace

ImageKind detectImageKind(uint32_t fileLength) {
    if (fileLength == simSystemHeaderLength + sectorImageLength) return ImageKind::SimSystem;
    if (fileLength == twoMgHeaderLength + sectorImageLength) return ImageKind::TwoMg;
    if (fileLength >= nibbleKindThreshold) return ImageKind::Nibble;
    return ImageKind::DosOrder;
}

bool hasDiskImageExtension(const char* name) {
    if (name == nullptr) return false;
    const size_t length = std::strlen(name);
    for (const char* extension : diskImageExtensions) {
        const size_t size = std::strlen(extension);
        if (length >= size && strcasecmp(name + length - size, extension) == 0) return true;
    }
    return false;
}

ImageKind imageKindFor(const char* fileName, uint32_t fileLength) {
    const ImageKind byLength = detectImageKind(fileLength);
    if (byLength != ImageKind::DosOrder || fileName == nullptr) return byLength;
    const char* dot = std::strrchr(fileName, '.');
    if (dot == nullptr || std::strchr(dot, '/') != nullptr) return byLength;   // a dot in a folder's name
    return strcasecmp(dot, ".po") == 0 ? ImageKind::ProdosOrder : byLength;
}

uint32_t sectorFileOffset(ImageKind kind, uint16_t track, uint16_t sector) {
    const uint32_t trackStart = uint32_t(track) * diskTrackBytes;
    const uint32_t dosPlace = trackStart + dosInterleave[sector & 15] * diskSectorSize;
    const uint32_t prodosPlace = trackStart + prodosInterleave[sector & 15] * diskSectorSize;
    switch (kind) {
    case ImageKind::Nibble: return uint32_t(track) * nibbleTrackLength;
    case ImageKind::ProdosOrder: return prodosPlace;
    case ImageKind::SimSystem: return prodosPlace + simSystemHeaderLength;
    case ImageKind::TwoMg: return prodosPlace + twoMgHeaderLength;
    case ImageKind::Undetermined:
    case ImageKind::DosOrder:
    case ImageKind::Woz: break;   // a WOZ image has no sectors in it, only each track's bits
    }
    return dosPlace;
}

const uint8_t* sectorInterleave(bool prodosOrder) { return prodosOrder ? prodosInterleave : dosInterleave; }

uint16_t nibblizeSector(const uint8_t* sector, uint8_t volume, uint8_t track, uint8_t sectorNumber,
                        uint8_t* buffer, uint16_t position) {
    uint8_t* out = buffer + position;
    for (uint8_t byte : sectorHeader) *out++ = byte;
    const uint8_t fields[4] = {volume, track, sectorNumber, uint8_t(volume ^ track ^ sectorNumber)};
    uint8_t* address = buffer + position + addressBytesAt;
    for (uint8_t field : fields) {
        *address++ = uint8_t((field >> 1) | 0xAA);
        *address++ = uint8_t(field | 0xAA);
    }
    // Each low bit pair goes on the disk swapped.
    constexpr uint8_t swapPair[4] = {0, 2, 1, 3};
    uint8_t values[dataValues];
    for (int i = 0; i < auxValues; ++i) {
        const uint8_t third = i + 2 * auxValues < 256 ? sector[i + 2 * auxValues] : 0;
        values[i] = uint8_t(swapPair[sector[i] & 3] | swapPair[sector[i + auxValues] & 3] << 2 |
                            swapPair[third & 3] << 4);
    }
    for (int i = 0; i < 256; ++i) values[auxValues + i] = uint8_t(sector[i] >> 2);
    uint8_t previous = 0;
    for (uint8_t value : values) {
        *out++ = translate[(value ^ previous) & 0x3F];
        previous = value;
    }
    *out++ = translate[previous & 0x3F];
    *out++ = 0xDE;
    *out++ = 0xAA;
    *out++ = 0xEB;
    return uint16_t(position + nibblesPerSector);
}

uint16_t sectorStart(uint16_t ringLength, uint8_t s) {
    constexpr uint16_t sectorsLength = diskSectorsPerTrack * nibblesPerSector;
    const uint16_t ring = ringLength > trackBufferSize ? trackBufferSize : ringLength;
    const uint16_t spare = ring > sectorsLength ? uint16_t(ring - sectorsLength) : 0;
    const uint16_t gap3 = spare / gapShares;
    const uint16_t gap1 = uint16_t(spare - diskSectorsPerTrack * gap3);
    return uint16_t(gap1 + (s & 15) * (nibblesPerSector + gap3));
}

void nibblizeTrack(const uint8_t* trackBytes, bool prodosOrder, uint8_t track, uint8_t* buffer,
                   uint16_t ringLength) {
    for (uint16_t i = 0; i < trackBufferSize; ++i) buffer[i] = 0xFF;
    const uint8_t* order = sectorInterleave(prodosOrder);
    for (uint8_t s = 0; s < diskSectorsPerTrack; ++s)
        nibblizeSector(trackBytes + order[s] * diskSectorSize, diskVolume, track, s, buffer, sectorStart(ringLength, s));
}

void denibblizeTrack(const uint8_t* buffer, uint16_t trackLength, DecodedTrack& decoded) {
    for (uint8_t& flag : decoded.found) flag = 0;
    if (trackLength == 0 || trackLength > trackBufferSize) return;
    std::memcpy(twoTurns, buffer, trackLength);
    std::memcpy(twoTurns + trackLength, buffer, trackLength);
    const Ring ring{trackLength};
    // Every address field on the ring is seen once, whatever position the track started at.
    for (uint32_t p = 0; p < trackLength; ++p) {
        if (ring.at(p) != 0xD5 || ring.at(p + 1) != 0xAA || ring.at(p + 2) != 0x96) continue;
        const uint8_t volume = decode44(ring.at(p + 3), ring.at(p + 4));
        const uint8_t track = decode44(ring.at(p + 5), ring.at(p + 6));
        const uint8_t sector = decode44(ring.at(p + 7), ring.at(p + 8));
        const uint8_t checksum = decode44(ring.at(p + 9), ring.at(p + 10));
        if ((volume ^ track ^ sector) != checksum) continue;
        if (ring.at(p + 11) != 0xDE || ring.at(p + 12) != 0xAA) continue;
        if (sector >= diskSectorsPerTrack) continue;   // found, but names no sector of ours
        uint32_t q = p + 14;
        const uint32_t last = q + dataPrologueWindow;
        while (q < last && ring.at(q) != 0xD5) ++q;
        if (ring.at(q) != 0xD5 || ring.at(q + 1) != 0xAA || ring.at(q + 2) != 0xAD) continue;
        uint8_t bytes[diskSectorSize];
        if (!decodeDataField(ring, q + 3, bytes)) continue;
        for (uint32_t i = 0; i < diskSectorSize; ++i) decoded.bytes[sector][i] = bytes[i];
        decoded.found[sector] = 1;
    }
}

TwoMgHeader parseTwoMgHeader(const uint8_t* bytes, size_t length, uint32_t fileLength) {
    TwoMgHeader header{};
    if (length < twoMgHeaderLength || bytes[0] != '2' || bytes[1] != 'I' || bytes[2] != 'M' ||
        bytes[3] != 'G')
        return header;
    header.present = 1;
    const uint32_t format = le32(bytes + 12);
    const uint32_t flags = le32(bytes + 16);
    const uint32_t blocks = le32(bytes + 20);
    header.dataOffset = le32(bytes + 24);
    header.dataLength = le32(bytes + 28);
    header.locked = (flags & 0x80000000u) ? 1 : 0;
    header.prodosOrder = format == 1 ? 1 : 0;
    // Some writers leave the length zero and give only the block count.
    if (header.dataLength == 0 && format == 1 && blocks <= 0xFFFFFFFFu / 512) header.dataLength = blocks * 512;
    const uint64_t end = uint64_t(header.dataOffset) + header.dataLength;
    header.valid = (format == 0 || format == 1) && header.dataLength == sectorImageLength &&
                   header.dataOffset >= 32 && end <= fileLength;
    return header;
}
