// tests/cards/wozTest.cpp: WOZ images made in the test from our own nibble tracks, read back
// through the Disk II controller's register window; damaged files refused and left alone.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "cards/diskII.h"
#include "cards/diskImageFiles.h"
#include "cards/wozImage.h"
#include "platform/platform.h"
#include "shell/machine.h"
#include "support/consoleText.h"
#include "support/machineForTest.h"
#include "support/scratchDir.h"
#include "support/wozFiles.h"

namespace {

constexpr uint16_t motorOff = 0xC0E8;
constexpr uint16_t motorOn = 0xC0E9;
constexpr uint16_t q6Off = 0xC0EC;
constexpr uint16_t q6On = 0xC0ED;
constexpr uint16_t q7Off = 0xC0EE;
constexpr uint16_t q7On = 0xC0EF;

// Steps drive 1's head to a half-track, one phase at a time.
void stepTo(int halfTrack) {
    for (int guard = 0; guard < 200 && diskDrive(1).headPosition != halfTrack; ++guard) {
        const int phase = (diskDrive(1).headPosition + (diskDrive(1).headPosition < halfTrack ? 1 : 3)) & 3;
        diskAccess(uint16_t(0xC0E1 + 2 * phase));
        diskAccess(uint16_t(0xC0E0 + 2 * phase));
    }
    ASSERT_EQ(diskDrive(1).headPosition, halfTrack);
}

// The ring under the head from its first nibble, in "Like other emulators" mode (every read
// is the next nibble); the track is loaded by the first read.
std::vector<uint8_t> ringAt(int halfTrack) {
    stepTo(halfTrack);
    const uint8_t first = diskAccess(q6Off);
    std::vector<uint8_t> ring(diskController().ringLength);
    ring[0] = first;
    for (size_t i = 1; i < ring.size(); ++i) ring[i] = diskAccess(q6Off);
    return ring;
}

// Whether the console shows the text anywhere, even wrapped onto the next row.
bool consoleHas(const std::string& text) {
    std::string all;
    for (int row = 0; row < consoleRows; ++row) all += consoleRow(row, false);
    return all.find(text) != std::string::npos;
}

size_t chunkAt(const std::vector<uint8_t>& file, const char* id) {
    for (size_t at = 12; at + 8 <= file.size(); at += 8 + (file[at + 4] | file[at + 5] << 8 | file[at + 6] << 16))
        if (std::memcmp(file.data() + at, id, 4) == 0) return at;
    return file.size();
}

std::vector<uint8_t> oneTrack(const std::vector<uint8_t>& image, uint8_t track) {
    return sectorTrackNibbles(image.data() + track * diskTrackBytes, track);
}

class Woz : public ::testing::Test {
protected:
    void SetUp() override {
        resetMachineForTest(MachineModel::IIe);
        diskInit();
        closeAllDrives();
        consoleClear();
        setDiskTrackLength(6656);
    }
    void TearDown() override {
        closeAllDrives();
        setDiskTrackLength(6250);
    }
    bool mount(const std::string& path) {
        closeDrive(1);
        EXPECT_TRUE(setDriveFileName(1, path.c_str()));
        setDriveImageKind(1, 0);
        const bool opened = openDrive(1) == 0;
        diskAccess(motorOn);
        return opened;
    }
    ScratchDir dir;
};

TEST_F(Woz, BothVersionsReadBackSectorForSector) {
    const std::vector<uint8_t> image = patternBytes(sectorImageLength, 41);
    for (int version : {1, 2}) {
        SCOPED_TRACE(version);
        const std::string path = dir.write("disk" + std::to_string(version) + ".woz", wozFromSectorImage(version, image));
        ASSERT_TRUE(mount(path));
        EXPECT_EQ(driveImageKind(1), ImageKind::Woz);
        for (uint8_t track = 0; track < diskTracks; ++track) {
            SCOPED_TRACE(int(track));
            const std::vector<uint8_t> ring = ringAt(2 * track);
            // the track's own length, nibble for nibble as it was packed
            ASSERT_EQ(ring, oneTrack(image, track));
            DecodedTrack decoded{};
            denibblizeTrack(ring.data(), uint16_t(ring.size()), decoded);
            for (uint8_t s = 0; s < diskSectorsPerTrack; ++s) {
                ASSERT_TRUE(decoded.found[s]) << "sector " << int(s);
                const uint8_t* expected = image.data() + sectorFileOffset(ImageKind::DosOrder, track, s);
                ASSERT_EQ(0, std::memcmp(decoded.bytes[s], expected, diskSectorSize)) << "sector " << int(s);
            }
        }
    }
}

// The latch takes bits, not bytes: a track that starts in the middle of a nibble, with runs
// of extra zero bits between nibbles, still frames every nibble once the sync bytes pass.
TEST_F(Woz, NibblesAreFramedByTheirTopBitWhereverTheTrackStarts) {
    const std::vector<uint8_t> nibbles = {0xFF, 0xFF, 0xFF, 0xD5, 0xAA, 0x96, 0xAB, 0xFF, 0xFF, 0xEB, 0x97};
    WozTestTrack packed = packNibbles(nibbles);
    // rotate the bits by three, so bit 0 is in the middle of the first sync byte
    std::vector<uint8_t> rotated((packed.bitCount + 7) / 8, 0);
    for (uint32_t i = 0; i < packed.bitCount; ++i) {
        const uint32_t from = (i + 3) % packed.bitCount;
        if (packed.bits[from / 8] & (0x80 >> (from % 8))) rotated[i / 8] |= uint8_t(0x80 >> (i % 8));
    }
    uint8_t out[32];
    uint32_t start = 0;
    bool cut = false;
    const uint16_t count = wozBitsToNibbles(rotated.data(), packed.bitCount, out, sizeof out, start, cut);
    ASSERT_EQ(count, nibbles.size());
    EXPECT_FALSE(cut);
    // the same circle of nibbles, from the first sync byte whole: the latch fell into frame
    EXPECT_EQ(std::vector<uint8_t>(out, out + count), nibbles);
    EXPECT_EQ(start, packed.bitCount - 3);
    EXPECT_EQ(wozBitsToNibbles(std::vector<uint8_t>(8, 0).data(), 64, out, sizeof out, start, cut), 0)
        << "a track of no flux transitions holds no nibble";
}

// Quarter tracks that map nowhere, or to a track that is not there, read as no data; a
// quarter track between two whole tracks reads what is recorded there.
TEST_F(Woz, OddTrackMapsReadAsTheyAreMapped) {
    const std::vector<uint8_t> image = patternBytes(sectorImageLength, 42);
    for (int version : {1, 2}) {
        SCOPED_TRACE(version);
        WozTestImage woz;
        woz.version = version;
        woz.map.fill(0xFF);
        woz.map[0] = 0;
        woz.map[2] = 9;    // a track the image does not hold
        woz.map[4] = 0;
        woz.map[6] = 1;    // half-track 3: track 1 recorded at 1.50
        woz.tracks = {packNibbles(oneTrack(image, 0)), packNibbles(oneTrack(image, 1))};
        if (version == 2) {
            woz.tracks.push_back(WozTestTrack{});   // an entry with no bits
            woz.map[10] = 2;
        }
        const std::string path = dir.write("odd" + std::to_string(version) + ".woz", buildWoz(woz));
        ASSERT_TRUE(mount(path));
        const std::vector<uint8_t> none(diskTrackLength(), 0x00);
        EXPECT_EQ(ringAt(0), oneTrack(image, 0));
        EXPECT_EQ(ringAt(1), none) << "maps to a missing track";
        EXPECT_EQ(ringAt(2), oneTrack(image, 0));
        EXPECT_EQ(ringAt(3), oneTrack(image, 1)) << "a half track";
        EXPECT_EQ(ringAt(4), none) << "maps nowhere";
        if (version == 2) {
            EXPECT_EQ(ringAt(5), none) << "maps to an entry with no bits";
        }
        EXPECT_EQ(std::string(driveMessage(1)).find("track"), std::string::npos) << "no data is no problem";
    }
}

// What the drive is told about WOZ images: protected, never written, the kind kept.
TEST_F(Woz, ImagesAreReadOnlyAndSaySo) {
    const std::vector<uint8_t> image = patternBytes(sectorImageLength, 43);
    for (uint8_t flag : {uint8_t(0), uint8_t(1)}) {
        SCOPED_TRACE(int(flag));
        WozTestImage woz;
        woz.writeProtected = flag;
        woz.map = standardTrackMap(2);
        woz.tracks = {packNibbles(oneTrack(image, 0)), packNibbles(oneTrack(image, 1))};
        const std::vector<uint8_t> file = buildWoz(woz);
        const std::string path = dir.write("ro.woz", file);
        ASSERT_TRUE(mount(path));
        EXPECT_NE(std::string(driveMessage(1)).find("opened read-only"), std::string::npos) << driveMessage(1);
        EXPECT_TRUE(consoleHas("is a WOZ image; opened read-only"));
        diskAccess(q6On);
        EXPECT_EQ(diskAccess(q7Off), 0xFF) << "senses as write-protected";
        diskAccess(q6Off);
        diskWrite(q7On, 0x96);
        for (int i = 0; i < 20; ++i) diskWrite(q6On, 0x96);
        diskAccess(q7Off);
        EXPECT_EQ(diskDrive(1).trackDirty, 0);
        setDriveImageKind(1, uint8_t(ImageKind::DosOrder));
        EXPECT_EQ(driveImageKind(1), ImageKind::Woz) << "a WOZ file is never taken for another kind";
        stepTo(2);
        diskAccess(motorOff);
        closeDrive(1);
        EXPECT_EQ(readFile(path), file);
    }
}

struct RefusalCase {
    const char* name;
    std::vector<uint8_t> file;
    const char* message;
};

TEST_F(Woz, DamagedFilesAreRefusedAndLeftAlone) {
    const std::vector<uint8_t> image = patternBytes(sectorImageLength, 44);
    WozTestImage small;
    small.map = standardTrackMap(2);
    small.tracks = {packNibbles(oneTrack(image, 0)), packNibbles(oneTrack(image, 1))};
    const std::vector<uint8_t> good = buildWoz(small);

    std::vector<uint8_t> badCrc = good;
    badCrc[good.size() - 100] ^= 0x10;
    std::vector<uint8_t> unknownVersion = good;
    unknownVersion[3] = '3';
    std::vector<uint8_t> lineEnds = good;
    lineEnds[5] = 0x0D;
    // cut in the middle of the track data; the CRC made again, so the cut is what is found
    std::vector<uint8_t> truncated(good.begin(), good.end() - 700);
    setWozCrc(truncated);
    std::vector<uint8_t> halfHeader(good.begin(), good.begin() + 12 + 60 + 8 + 3);
    setWozCrc(halfHeader);
    std::vector<uint8_t> noCrcTruncated(good.begin(), good.end() - 700);
    putLe32(noCrcTruncated, 8, 0);
    WozTestImage threeAndAHalf = small;
    threeAndAHalf.diskType = 2;
    std::vector<uint8_t> missingTrks(good.begin(), good.begin() + long(chunkAt(good, "TRKS")));
    setWozCrc(missingTrks);
    WozTestImage longBits = small;
    longBits.version = 1;
    std::vector<uint8_t> tooManyBits = buildWoz(longBits);
    const size_t firstRecord = tooManyBits.size() - 2 * 6656;
    putLe16(tooManyBits, firstRecord + 6648, 6646 * 8 + 1);
    setWozCrc(tooManyBits);

    const RefusalCase cases[] = {
        {"badCrc", badCrc, "has a bad CRC"},
        {"unknownVersion", unknownVersion, "version we do not know"},
        {"lineEndsConverted", lineEnds, "damaged WOZ header"},
        {"truncatedTracks", truncated, "TRKS chunk runs past the end"},
        {"truncatedWithoutCrc", noCrcTruncated, "TRKS chunk runs past the end"},
        {"truncatedChunkHeader", halfHeader, "cut short in the middle of a WOZ chunk"},
        {"threeAndAHalfInch", buildWoz(threeAndAHalf), "3.5-inch"},
        {"noTrackChunk", missingTrks, "has no TRKS chunk"},
        {"moreBitsThanTheRecordHolds", tooManyBits, "damaged TRKS chunk"},
    };
    for (const RefusalCase& c : cases) {
        SCOPED_TRACE(c.name);
        consoleClear();
        const std::string path = dir.write(std::string(c.name) + ".WOZ", c.file);
        EXPECT_FALSE(mount(path));
        EXPECT_FALSE(driveHasImage(1));
        EXPECT_NE(std::string(driveMessage(1)).find(c.message), std::string::npos) << driveMessage(1);
        EXPECT_NE(std::string(driveMessage(1)).find("not opened"), std::string::npos) << driveMessage(1);
        EXPECT_TRUE(consoleHas(c.message));
        closeDrive(1);
        EXPECT_EQ(readFile(path), c.file);
    }
    // the same bytes whole open, so each case above fails for its own fault only
    EXPECT_TRUE(mount(dir.write("good.woz", good)));
}

// A track kept only as flux timing reads as no data and says so, once; one longer than the
// buffer is cut to it and says so.
TEST_F(Woz, FluxTracksAndOverlongTracksAreReported) {
    const std::vector<uint8_t> image = patternBytes(sectorImageLength, 45);
    WozTestImage woz;
    woz.map = standardTrackMap(3);
    std::vector<uint8_t> longTrack;
    for (int i = 0; i < 7000; ++i) longTrack.push_back(uint8_t(0x96 + (i & 1)));
    WozTestTrack flux;
    flux.bits.assign(3000, 40);   // ticks between transitions
    flux.bitCount = 3000;
    flux.flux = 1;
    woz.tracks = {flux, packNibbles(oneTrack(image, 1)), packNibbles(longTrack)};
    ASSERT_TRUE(mount(dir.write("flux.woz", buildWoz(woz))));
    consoleClear();
    const std::vector<uint8_t> none(diskTrackLength(), 0x00);
    EXPECT_EQ(ringAt(0), none);
    EXPECT_NE(std::string(driveMessage(1)).find("track 0.00 of"), std::string::npos) << driveMessage(1);
    EXPECT_NE(std::string(driveMessage(1)).find("flux timing"), std::string::npos) << driveMessage(1);
    EXPECT_EQ(ringAt(2), oneTrack(image, 1));
    consoleClear();
    ringAt(0);
    EXPECT_FALSE(consoleHas("flux")) << "said once per image";
    const std::vector<uint8_t> cut = ringAt(4);
    EXPECT_EQ(cut, std::vector<uint8_t>(longTrack.begin(), longTrack.begin() + trackBufferSize));
    EXPECT_TRUE(consoleHas("track 2.00 of")) << driveMessage(1);
    EXPECT_TRUE(consoleHas("the rest is cut")) << driveMessage(1);
}

// A saved machine state names the drive's kind; loading it opens the WOZ image again.
TEST_F(Woz, StateRecordKeepsTheKind) {
    const std::vector<uint8_t> image = patternBytes(sectorImageLength, 46);
    ASSERT_TRUE(mount(dir.write("state.woz", wozFromSectorImage(2, image))));
    stepTo(6);
    uint8_t record[diskDriveRecordSize];
    diskSaveDriveRecord(1, record);
    EXPECT_EQ(record[86] | record[87] << 8, int(ImageKind::Woz));
    closeAllDrives();
    diskLoadDriveRecord(1, record);
    EXPECT_TRUE(driveHasImage(1));
    EXPECT_EQ(driveImageKind(1), ImageKind::Woz);
    EXPECT_EQ(diskDrive(1).headPosition, 6);
    const std::vector<uint8_t> ring = ringAt(6);
    EXPECT_EQ(ring, oneTrack(image, 3));
}

}  // namespace
