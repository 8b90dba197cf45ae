// tests/cards/diskImageTest.cpp: image kinds, sector offsets, the nibble code and 2MG headers,
// on bytes made in the test. The drive and its files are tested in diskIITest.cpp.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "cards/diskImage.h"
#include "cards/diskImageFiles.h"

namespace {

// `offset` is an absolute position in the image file, so a header in front of the sectors is
// already counted in it.
struct OffsetCase {
    const char* name;
    ImageKind kind;
    uint16_t track, sector;
    uint32_t offset;
};
// A sector's number on the disk is not its place in the file. The DOS rows fit 7*s mod 15 and the
// ProDOS rows 8*s mod 15, with DOS sector 15 staying last: DOS sector 2 lands at 14, ProDOS sector
// 14 at 112 mod 15 = 7. TwoMg and SimSystem use the ProDOS positions and add 64 or 30 header
// bytes.
constexpr OffsetCase offsetCases[] = {
    {"dosSector1IsFilePosition7", ImageKind::DosOrder, 0, 1, 1792},
    {"prodosSector1IsFilePosition8", ImageKind::ProdosOrder, 0, 1, 2048},
    {"dosSector2", ImageKind::DosOrder, 0, 2, 14 * 256},
    {"dosLastSectorStays", ImageKind::DosOrder, 0, 15, 15 * 256},
    {"dosSecondTrack", ImageKind::DosOrder, 1, 0, 4096},
    {"prodosLastSectorOfTrack34", ImageKind::ProdosOrder, 34, 14, 34 * 4096 + 7 * 256},
    {"twoMgSkipsItsHeader", ImageKind::TwoMg, 0, 0, 64},
    {"twoMgProdosOrder", ImageKind::TwoMg, 2, 1, 2 * 4096 + 8 * 256 + 64},
    {"simSystemSkipsItsHeader", ImageKind::SimSystem, 0, 0, 30},
    {"simSystemProdosOrder", ImageKind::SimSystem, 1, 3, 4096 + 9 * 256 + 30},
    {"nibbleTrackStart", ImageKind::Nibble, 3, 0, 3 * 6656},
};

// sectorFileOffset is given no header, so the TwoMg rows expect the fixed start of 64, whatever
// dataOffset a parsed header holds.
TEST(DiskImage, SectorOffsets) {
    for (const OffsetCase& c : offsetCases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(sectorFileOffset(c.kind, c.track, c.sector), c.offset);
    }
}

struct KindCase {
    uint32_t length;
    ImageKind kind;
};
// The two kinds with headers are recognised by exact length: 143360 + 30 and 143360 + 64. One byte
// more, 143425, falls back to DosOrder, as does an empty file. 199999 and 200000 pin the edge
// where Nibble begins.
constexpr KindCase kindCases[] = {
    {0, ImageKind::DosOrder},          {143360, ImageKind::DosOrder},   {143390, ImageKind::SimSystem},
    {143424, ImageKind::TwoMg},        {143425, ImageKind::DosOrder},   {199999, ImageKind::DosOrder},
    {200000, ImageKind::Nibble},       {232960, ImageKind::Nibble},     {163840, ImageKind::DosOrder},
};

TEST(DiskImage, KindFromLength) {
    for (const KindCase& c : kindCases) {
        SCOPED_TRACE(c.length);
        EXPECT_EQ(detectImageKind(c.length), c.kind);
    }
}

// The name picks the order of a plain sector image only; lengths that mean another kind win.
TEST(DiskImage, KindFromNameAndLength) {
    struct NameCase {
        const char* name;
        uint32_t length;
        ImageKind kind;
    };
    // The extension counts in either case, but just at the very end of the path: ".pos" and a
    // directory called "disks.po" must not match. A null name is allowed and gives DosOrder for a
    // plain length.
    const NameCase cases[] = {
        {"game.po", 143360, ImageKind::ProdosOrder},     {"GAME.PO", 143360, ImageKind::ProdosOrder},
        {"dir/Game.pO", 100000, ImageKind::ProdosOrder}, {"game.do", 143360, ImageKind::DosOrder},
        {"game.dsk", 143360, ImageKind::DosOrder},       {"game", 143360, ImageKind::DosOrder},
        {"game.pos", 143360, ImageKind::DosOrder},       {"game.p", 143360, ImageKind::DosOrder},
        {"disks.po/game", 143360, ImageKind::DosOrder},  {".po", 143360, ImageKind::ProdosOrder},
        {"game.po", 232960, ImageKind::Nibble},          {"game.po", 143424, ImageKind::TwoMg},
        {"game.po", 143390, ImageKind::SimSystem},       {"game.dsk", 143390, ImageKind::SimSystem},
        {nullptr, 143360, ImageKind::DosOrder},
    };
    for (const NameCase& c : cases) {
        SCOPED_TRACE(c.name ? c.name : "(no name)");
        EXPECT_EQ(imageKindFor(c.name, c.length), c.kind);
    }
}

// The values below are worked out by hand from the 6-and-2 code, not taken from the encoder.
TEST(DiskImage, SectorNibblesKnownAnswer) {
    uint8_t sector[256] = {};
    sector[0] = 0x01;     // low pair swapped: six-bit value 0 becomes 2
    sector[85] = 0x02;    // value 85 becomes 1
    sector[255] = 0xFC;   // high six bits 3F in the last value
    // Two spare bytes on either side, filled with 0x11, show at the end of the test whether the
    // encoder wrote outside its range.
    uint8_t out[nibblesPerSector + 4];
    std::memset(out, 0x11, sizeof out);
    // The return value is the position just after the sector, so the start position 2 is included
    // in it.
    EXPECT_EQ(nibblizeSector(sector, 254, 0, 1, out, 2), 2 + nibblesPerSector);
    const uint8_t* n = out + 2;
    // Address bytes are split into two nibbles, (v >> 1) | 0xAA and v | 0xAA. Volume 254 gives FF
    // FE, track 0 gives AA AA, sector 1 gives AA AB, and the checksum 254 ^ 0 ^ 1 = 255 gives FF
    // FF.
    const uint8_t header[28] = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xD5, 0xAA, 0x96, 0xFF,
                                0xFE, 0xAA, 0xAA, 0xAA, 0xAB, 0xFF, 0xFF, 0xDE, 0xAA, 0xEB,
                                0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xD5, 0xAA, 0xAD};
    for (int i = 0; i < 28; ++i) EXPECT_EQ(n[i], header[i]) << "header byte " << i;
    // The data field holds 86 values of low bit pairs, then 256 values of high six bits. Each is
    // XORed with the value before it and then encoded, so one nonzero value shows up in two
    // neighbouring nibbles. Here 0 encodes as 96, 1 as 97, 2 as 9A and 3F as FF.
    const uint8_t* data = n + 28;
    EXPECT_EQ(data[0], 0x9A);    // 2
    EXPECT_EQ(data[1], 0x9A);    // 0 after 2
    EXPECT_EQ(data[2], 0x96);
    EXPECT_EQ(data[85], 0x97);   // 1 after 0
    EXPECT_EQ(data[86], 0x97);   // 0 after 1
    EXPECT_EQ(data[87], 0x96);
    EXPECT_EQ(data[340], 0x96);
    EXPECT_EQ(data[341], 0xFF);  // 3F after 0
    EXPECT_EQ(data[342], 0xFF);  // checksum: the last value
    EXPECT_EQ(data[343], 0xDE);
    EXPECT_EQ(data[344], 0xAA);
    EXPECT_EQ(data[345], 0xEB);
    EXPECT_EQ(out[0], 0x11);
    EXPECT_EQ(out[2 + nibblesPerSector], 0x11);
}

// The sectors spread over the whole ring as a freshly formatted disk has them: gap 1 before
// sector 0, five sync bytes between address and data field (gap 2), and a gap 3 after each
// data field; $FF from the ring's end to the buffer's.
TEST(DiskImage, TrackLayout) {
    struct LayoutCase {
        uint16_t ringLength;
        uint16_t gap1;   // sync bytes before sector 0's address field
        uint16_t gap3;   // sync bytes after each data field
    };
    // Sixteen sectors and their gaps fill the ring exactly once the six sync bytes that open
    // sector 0 are taken off gap 1: 42 + 16 * 388 = 6250 and 112 + 16 * 409 = 6656.
    const LayoutCase cases[] = {{6250, 48, 20}, {6656, 118, 41}};
    uint8_t bytes[diskTrackBytes] = {};
    for (const LayoutCase& c : cases) {
        SCOPED_TRACE(c.ringLength);
        std::vector<uint8_t> ring(trackBufferSize);
        nibblizeTrack(bytes, false, 17, ring.data(), c.ringLength);
        const size_t period = 368 + c.gap3;   // address field, gap 2, data field, gap 3
        // `p` carries over from one sector to the next, so the loop below checks every gap byte
        // between the end of a data field and the next address field.
        size_t p = 0;
        for (int s = 0; s < 16; ++s) {
            SCOPED_TRACE(s);
            const size_t address = c.gap1 + period * size_t(s);
            // sectorStart points at the six sync bytes that nibblizeSector writes first, not at
            // the D5 of the address field.
            EXPECT_EQ(sectorStart(c.ringLength, uint8_t(s)), address - 6);
            for (; p < address; ++p) ASSERT_EQ(ring[p], 0xFF) << p;
            EXPECT_EQ(ring[address], 0xD5);
            EXPECT_EQ(ring[address + 2], 0x96);
            EXPECT_EQ(ring[address + 5], uint8_t((17 >> 1) | 0xAA));
            EXPECT_EQ(ring[address + 8], uint8_t(s | 0xAA));
            for (size_t gap2 = address + 14; gap2 < address + 19; ++gap2) EXPECT_EQ(ring[gap2], 0xFF);
            EXPECT_EQ(ring[address + 21], 0xAD);
            EXPECT_EQ(ring[address + 367], 0xEB);
            p = address + 368;
        }
        // For 6250, the last data field ends at 48 + 15 * 388 + 368 = 6236, leaving 14 bytes. That
        // is gap 3 less the six sync bytes already counted in gap 1.
        EXPECT_EQ(p + c.gap3 - 6, c.ringLength) << "the last gap 3 runs to the ring's end";
        for (; p < ring.size(); ++p) ASSERT_EQ(ring[p], 0xFF) << p;
    }
}

// Known bytes to nibbles and back, on both rings, in both orders, and with the ring turned so
// that a sector straddles its end.
TEST(DiskImage, TrackRoundTrip) {
    struct Case {
        const char* name;
        bool prodos;
        uint16_t ringLength;
        uint16_t turn;
        uint32_t seed;
    };
    const Case cases[] = {
        {"dosOnRealRing", false, 6250, 0, 1},
        {"prodosOnRealRing", true, 6250, 0, 2},
        {"dosOnLongRing", false, 6656, 0, 3},
        {"sectorAcrossTheEnd", true, 6250, 6100, 4},
        {"addressFieldAcrossTheEnd", false, 6250, 6245, 5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        uint8_t bytes[diskTrackBytes];
        for (uint32_t i = 0; i < diskTrackBytes; ++i) bytes[i] = seededByte(i, c.seed);
        const std::vector<uint8_t> track = expectedRing(bytes, c.prodos, 5, c.ringLength);
        std::vector<uint8_t> ring(trackBufferSize, 0xFF);
        // The turn wraps at ringLength, not at the buffer's size. With a turn of 6100, sector 0
        // starts at 6142 and its data field runs past 6249 to continue at 0.
        for (uint16_t p = 0; p < c.ringLength; ++p) ring[(p + c.turn) % c.ringLength] = track[p];
        DecodedTrack decoded;
        denibblizeTrack(ring.data(), c.ringLength, decoded);
        const uint8_t* order = sectorInterleave(c.prodos);
        for (int s = 0; s < 16; ++s) {
            SCOPED_TRACE(s);
            ASSERT_TRUE(decoded.found[s]);
            // Decoded sectors are indexed by their number on the disk, so `order` is needed to
            // find the matching 256 bytes in file order.
            EXPECT_EQ(std::memcmp(decoded.bytes[s], bytes + order[s] * 256, 256), 0);
        }
    }
}

// A damaged sector is not found (so its old bytes stay in the file); the others still are.
TEST(DiskImage, DamagedSectorsAreNotFound) {
    struct Case {
        const char* name;
        int sector;
        int offsetInSector;   // from the sector's first nibble
        uint8_t value;
    };
    // Offsets include the six leading sync bytes. 0x80 is no valid data nibble and is refused by
    // itself, while 0xFF at 200 is valid: it alters the XOR chain from there on, so the data
    // checksum has to catch it.
    const Case cases[] = {
        {"addressChecksum", 3, 6 + 3 + 6, 0xAF},
        {"addressEpilogue", 4, 6 + 11, 0xDF},
        {"dataPrologue", 5, 27, 0xAE},
        {"dataNibbleNotInCode", 6, 100, 0x80},
        {"dataNibbleChanged", 7, 200, 0xFF},
        {"dataChecksum", 8, 28 + 342, 0x9A},
    };
    uint8_t bytes[diskTrackBytes];
    for (uint32_t i = 0; i < diskTrackBytes; ++i) bytes[i] = seededByte(i, 9);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<uint8_t> ring = expectedRing(bytes, false, 0, 6250);
        uint8_t& target = ring[sectorStart(6250, uint8_t(c.sector)) + c.offsetInSector];
        // If the pattern already held this value, nothing would be damaged and the case would
        // prove nothing.
        ASSERT_NE(target, c.value);
        target = c.value;
        DecodedTrack decoded;
        denibblizeTrack(ring.data(), 6250, decoded);
        for (int s = 0; s < 16; ++s) EXPECT_EQ(decoded.found[s] != 0, s != c.sector) << "sector " << s;
    }
}

TEST(DiskImage, SectorNumberAbove15IsSkipped) {
    uint8_t bytes[diskTrackBytes] = {};
    std::vector<uint8_t> ring = expectedRing(bytes, false, 0, 6250);
    uint8_t sector[256];
    std::memset(sector, 0x5A, sizeof sector);
    // This replaces sector 2 with a well-formed sector numbered 20, whose checksums are right, so
    // the number itself must be the reason to skip it. The 374 nibbles fit within the 388 from one
    // sector to the next, leaving the neighbours intact.
    nibblizeSector(sector, 254, 0, 20, ring.data(), sectorStart(6250, 2));
    DecodedTrack decoded;
    denibblizeTrack(ring.data(), 6250, decoded);
    for (int s = 0; s < 16; ++s) EXPECT_EQ(decoded.found[s] != 0, s != 2) << "sector " << s;
}

TEST(DiskImage, TwoMgHeaders) {
    // `present` means the magic was found in a full header; `valid` means that the image it
    // describes can also be used. The remaining fields are expected even when `valid` is 0.
    struct Case {
        const char* name;
        std::vector<uint8_t> header;
        uint32_t fileLength;
        uint8_t present, valid, prodos, locked;
        uint32_t offset;
    };
    std::vector<uint8_t> notMagic = twoMgHeader(1, 0, 280, 64, 143360);
    notMagic[0] = 'X';
    // A zero length is taken from the blocks, 280 * 512 = 143360, and bytes after the data are
    // allowed. In "offsetOverflows" a 32-bit sum of offset and length would wrap to 143344 and
    // seem to fit in the file, so the range check must not wrap.
    const Case cases[] = {
        {"prodosAt64", twoMgHeader(1, 0, 280, 64, 143360), 143424, 1, 1, 1, 0, 64},
        {"dosOrderAt128", twoMgHeader(0, 0, 0, 128, 143360), 143488 + 20, 1, 1, 0, 0, 128},
        {"lockedFlag", twoMgHeader(1, 0x80000000u, 280, 64, 143360), 143424, 1, 1, 1, 1, 64},
        {"lengthFromBlocks", twoMgHeader(1, 0x100 | 254, 280, 64, 0), 143424, 1, 1, 1, 0, 64},
        {"dataPastEndOfFile", twoMgHeader(1, 0, 280, 64, 143360), 143423, 1, 0, 1, 0, 64},
        {"nibbleFormat", twoMgHeader(2, 0, 0, 64, 232960), 233024, 1, 0, 0, 0, 64},
        {"threeAndAHalfInch", twoMgHeader(1, 0, 1600, 64, 819200), 819264, 1, 0, 1, 0, 64},
        {"dataInsideHeader", twoMgHeader(1, 0, 280, 8, 143360), 143424, 1, 0, 1, 0, 8},
        {"offsetOverflows", twoMgHeader(1, 0, 280, 0xFFFFFFF0u, 143360), 143424, 1, 0, 1, 0, 0xFFFFFFF0u},
        {"noMagic", notMagic, 143424, 0, 0, 0, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const TwoMgHeader h = parseTwoMgHeader(c.header.data(), c.header.size(), c.fileLength);
        EXPECT_EQ(h.present, c.present);
        EXPECT_EQ(h.valid, c.valid);
        // Without the magic the other fields have no expected values.
        if (!c.present) continue;
        EXPECT_EQ(h.prodosOrder, c.prodos);
        EXPECT_EQ(h.locked, c.locked);
        EXPECT_EQ(h.dataOffset, c.offset);
    }
    const std::vector<uint8_t> whole = twoMgHeader(1, 0, 280, 64, 143360);
    // The buffer holds 64 bytes, but the parser is told 63 and must go by that size.
    EXPECT_EQ(parseTwoMgHeader(whole.data(), 63, 143424).present, 0) << "a header cut short";
}

}  // namespace
