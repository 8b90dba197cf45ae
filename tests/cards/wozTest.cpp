// tests/cards/wozTest.cpp: WOZ images made in the test from our own nibble tracks, read back
// through the Disk II controller's register window; damaged files refused and left alone.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>
#include <csignal>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include "cards/diskII.h"
#include "cards/diskIISwitches.h"
#include "cards/diskImageFiles.h"
#include "cards/wozImage.h"
#include "platform/platform.h"
#include "shell/machine.h"
#include "support/consoleText.h"
#include "support/machineForTest.h"
#include "support/scratchDir.h"
#include "support/wozFiles.h"

namespace {

// Steps drive 1's head to a half-track; a seek that never gets there fails the test.
void stepTo(int halfTrack) {
    seekHalfTrack(halfTrack);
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
    // Drive 1 takes the image as the disk menu gives it, its motor on; false when it stays empty.
    bool mount(const std::string& path) {
        mountImage(1, path);
        diskAccess(motorOn);
        return driveHasImage(1);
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
    uint32_t zeros[32];
    WozRing ring{out, zeros, 32, 0, 0, 0};
    wozBitsToNibbles(rotated.data(), packed.bitCount, ring);
    ASSERT_EQ(ring.count, nibbles.size());
    EXPECT_EQ(ring.cut, 0);
    // the same circle of nibbles, from the first sync byte whole: the latch fell into frame
    EXPECT_EQ(std::vector<uint8_t>(out, out + ring.count), nibbles);
    EXPECT_EQ(ring.startBit, packed.bitCount - 3);
    // laid back, the ring is the very bits it came from
    std::vector<uint8_t> back(rotated.size(), 0xEE);
    wozNibblesToBits(ring, packed.bitCount, back.data());
    EXPECT_EQ(back, rotated);
    // a nibble changed in place changes only its own eight bits
    out[4] = 0xBB;
    wozNibblesToBits(ring, packed.bitCount, back.data());
    wozBitsToNibbles(back.data(), packed.bitCount, ring);
    std::vector<uint8_t> changed = nibbles;
    changed[4] = 0xBB;
    EXPECT_EQ(std::vector<uint8_t>(out, out + ring.count), changed);
    const std::vector<uint8_t> silent(8, 0);
    wozBitsToNibbles(silent.data(), 64, ring);
    EXPECT_EQ(ring.count, 0) << "a track of no flux transitions holds no nibble";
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

// Writes one sector's data field in place, as DOS does after its address field, in "Like
// other emulators" mode: the sync before it, the prologue, data and epilogue.
void writeSectorInPlace(uint8_t track, uint8_t sector, const uint8_t* data) {
    uint8_t nibbles[nibblesPerSector];
    nibblizeSector(data, diskVolume, track, sector, nibbles, 0);
    const uint8_t* address = nibbles + 6;   // D5 AA 96 and the eight address nibbles
    uint8_t seen[11] = {};
    for (int i = 0; i < 2 * trackBufferSize && std::memcmp(seen, address, sizeof seen) != 0; ++i) {
        std::memmove(seen, seen + 1, sizeof seen - 1);
        seen[sizeof seen - 1] = diskAccess(q6Off);
    }
    ASSERT_EQ(0, std::memcmp(seen, address, sizeof seen)) << "no address field for sector " << int(sector);
    for (int i = 0; i < 3; ++i) diskAccess(q6Off);   // DE AA EB
    diskWrite(q7On, nibbles[20]);
    for (int i = 21; i < nibblesPerSector; ++i) diskWrite(q6On, nibbles[i]);
    diskAccess(q7Off);
    diskAccess(q6Off);
}

// Protected images: the INFO flag, write hints a change would make wrong, two tracks stored in
// the same blocks (writing one would change the other), a read-only file.
TEST_F(Woz, ProtectedImagesSenseProtectedAndAreNeverWritten) {
    const std::vector<uint8_t> image = patternBytes(sectorImageLength, 43);
    struct ProtectedCase {
        const char* name;
        uint8_t infoFlag;
        bool writ;
        bool sharedBlocks;
        bool readOnlyFile;
        const char* message;
    };
    const ProtectedCase cases[] = {
        {"infoFlag", 1, false, false, false, "marked write-protected in its WOZ header; opened read-only"},
        {"writeHints", 0, true, false, false, "(a WRIT chunk) that writing would make wrong; opened read-only"},
        {"sharedBlocks", 0, false, true, false, "writing one would change another; opened read-only"},
        {"readOnlyFile", 0, false, false, true, ""},
    };
    for (const ProtectedCase& c : cases) {
        SCOPED_TRACE(c.name);
        consoleClear();
        WozTestImage woz;
        woz.writeProtected = c.infoFlag;
        woz.withWrit = c.writ;
        woz.map = standardTrackMap(2);
        woz.tracks = {packNibbles(oneTrack(image, 0)), packNibbles(oneTrack(image, 1))};
        std::vector<uint8_t> file = buildWoz(woz);
        if (c.sharedBlocks) {   // track 1's entry points into track 0's blocks
            const size_t table = chunkAt(file, "TRKS") + 8;
            putLe16(file, table + 8, uint32_t(file[table] | file[table + 1] << 8));
            setWozCrc(file);
        }
        const std::string path = dir.write(std::string(c.name) + ".woz", file);
        if (c.readOnlyFile) chmod(path.c_str(), 0444);
        ASSERT_TRUE(mount(path));
        EXPECT_NE(std::string(driveMessage(1)).find(c.message), std::string::npos) << driveMessage(1);
        if (c.message[0] != '\0') {
            EXPECT_TRUE(consoleHas(c.message));
        }
        diskAccess(q6On);
        EXPECT_EQ(diskAccess(q7Off), 0xFF) << "senses as write-protected";
        writeSectorInPlace(0, 3, patternBytes(256, 7).data());
        EXPECT_EQ(diskDrive(1).trackDirty, 0);
        stepTo(2);
        diskAccess(motorOff);
        closeDrive(1);
        EXPECT_EQ(readFile(path), file);
    }
}

// A sector written through the controller goes back into the file as bits: the CRC made
// anew, the length kept, nothing changed but that track's bits; it reads back after a mount.
TEST_F(Woz, WrittenSectorsGoBackIntoTheFile) {
    const std::vector<uint8_t> image = patternBytes(sectorImageLength, 47);
    const std::vector<uint8_t> fresh = patternBytes(256, 48);
    for (int version : {1, 2}) {
        SCOPED_TRACE(version);
        const std::vector<uint8_t> original = wozFromSectorImage(version, image);
        const std::string path = dir.write("w" + std::to_string(version) + ".woz", original);
        ASSERT_TRUE(mount(path));
        EXPECT_EQ(diskDrive(1).writeProtected, 0);
        diskAccess(q6On);
        EXPECT_EQ(diskAccess(q7Off), 0x00) << "senses as writable";
        stepTo(10);
        writeSectorInPlace(5, 9, fresh.data());
        EXPECT_EQ(diskDrive(1).trackDirty, 1);
        stepTo(12);   // leaving the track writes it
        const std::vector<uint8_t> written = readFile(path);
        ASSERT_EQ(written.size(), original.size());
        size_t first = written.size(), last = 0;
        for (size_t i = 12; i < written.size(); ++i) {
            if (written[i] == original[i]) continue;
            first = std::min(first, i);
            last = i;
        }
        EXPECT_LT(first, written.size()) << "the track changed in the file";
        EXPECT_LT(last - first, size_t(6646)) << "only within one track's bits";
        EXPECT_NE(std::vector<uint8_t>(written.begin() + 8, written.begin() + 12),
                  std::vector<uint8_t>(original.begin() + 8, original.begin() + 12)) << "a new CRC";
        EXPECT_EQ(dir.entryCount(), size_t(version)) << "no copy left beside it";
        // the drive reads the new file from now on, and so does a fresh mount (whose CRC check passes)
        for (bool remount : {false, true}) {
            SCOPED_TRACE(remount ? "remounted" : "still mounted");
            if (remount) {
                ASSERT_TRUE(mount(path));
            }
            std::vector<uint8_t> expected = image;
            std::memcpy(expected.data() + sectorFileOffset(ImageKind::DosOrder, 5, 9), fresh.data(), 256);
            const std::vector<uint8_t> ring = ringAt(10);
            EXPECT_EQ(ring, oneTrack(expected, 5));
        }
        // a track marked modified without a change comes back bit for bit
        stepTo(20);
        diskAccess(q6Off);
        diskWrite(q7On, 0xFF);
        diskAccess(q7Off);
        ASSERT_EQ(diskDrive(1).trackDirty, 1);
        diskAccess(motorOff);
        EXPECT_EQ(readFile(path), written);
    }
}

// A write that cannot go where it should is said, and no file is touched.
TEST_F(Woz, WritesThatCannotLandAreReported) {
    const std::vector<uint8_t> image = patternBytes(sectorImageLength, 49);
    WozTestImage woz;
    woz.map = standardTrackMap(1);
    woz.tracks = {packNibbles(oneTrack(image, 0))};
    const std::vector<uint8_t> file = buildWoz(woz);
    const std::string path = dir.write("gone.woz", file);
    ASSERT_TRUE(mount(path));
    // nothing is recorded at track 1: there is no track to write on
    stepTo(2);
    diskAccess(q6Off);
    diskWrite(q7On, 0xFF);
    diskWrite(q6On, 0xD5);
    diskAccess(q7Off);
    EXPECT_EQ(diskDrive(1).trackDirty, 0);
    EXPECT_TRUE(consoleHas("holds no track at 1.00 to write on")) << driveMessage(1);
    // the file was replaced under its name since it was opened: the other file stays as it is
    stepTo(0);
    writeSectorInPlace(0, 2, patternBytes(256, 50).data());
    ASSERT_EQ(diskDrive(1).trackDirty, 1);
    ASSERT_EQ(std::rename(path.c_str(), (path + ".old").c_str()), 0);
    const std::vector<uint8_t> other = patternBytes(4000, 51);
    dir.write("gone.woz", other);
    diskAccess(motorOff);
    EXPECT_TRUE(consoleHas("was replaced or removed since it was opened; track 0.00 is not written")) << driveMessage(1);
    EXPECT_EQ(readFile(path), other);
    EXPECT_EQ(readFile(path + ".old"), file);
    // the new copy cannot be written whole (no file may grow past half the image): the file
    // stays as it was, and no part of the copy is left beside it
    const std::string full = dir.write("full.woz", file);
    ASSERT_TRUE(mount(full));
    const size_t entries = dir.entryCount();
    writeSectorInPlace(0, 2, patternBytes(256, 52).data());
    ASSERT_EQ(diskDrive(1).trackDirty, 1);
    rlimit saved{};
    getrlimit(RLIMIT_FSIZE, &saved);
    rlimit tight = saved;
    tight.rlim_cur = file.size() / 2;
    void (*oldHandler)(int) = std::signal(SIGXFSZ, SIG_IGN);
    setrlimit(RLIMIT_FSIZE, &tight);
    diskAccess(motorOff);
    setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, oldHandler);
    EXPECT_TRUE(consoleHas("track 0.00 of")) << driveMessage(1);
    EXPECT_NE(std::string(driveMessage(1)).find("is not written (the new copy could not be written); the file is as it was"),
              std::string::npos) << driveMessage(1);
    EXPECT_EQ(readFile(full), file);
    EXPECT_EQ(dir.entryCount(), entries);
    // the drive goes on reading the file it has: the track comes back from it as it was
    diskAccess(motorOn);
    ringAt(2);
    EXPECT_EQ(ringAt(0), oneTrack(image, 0));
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

    // WOZ 2: block 3, where bits start when TRKS sits right after TMAP, but the META chunk
    // before it puts the end of this table there
    std::vector<uint8_t> bitsInTable = good;
    ASSERT_GT(chunkAt(good, "TRKS") + 8 + 1280, size_t(3 * 512));
    putLe16(bitsInTable, chunkAt(good, "TRKS") + 8, 3);
    setWozCrc(bitsInTable);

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
        {"bitsOutsideTheirChunk", bitsInTable, "damaged TRKS chunk"},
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

// A track kept only as flux timing (WOZ 2.1) reads as the cells its timing gives, and a write
// there is lost and says so, once; one longer than the buffer is cut to it and says so.
TEST_F(Woz, FluxTracksAndOverlongTracksAreReported) {
    const std::vector<uint8_t> image = patternBytes(sectorImageLength, 45);
    WozTestImage woz;
    woz.map = standardTrackMap(3);
    std::vector<uint8_t> longTrack;
    for (int i = 0; i < 7000; ++i) longTrack.push_back(uint8_t(0x96 + (i & 1)));
    woz.tracks = {fluxFromCells(packNibbles(oneTrack(image, 0))), packNibbles(oneTrack(image, 1)),
                  packNibbles(longTrack)};
    ASSERT_TRUE(mount(dir.write("flux.woz", buildWoz(woz))));
    consoleClear();
    EXPECT_EQ(ringAt(0), oneTrack(image, 0));
    EXPECT_FALSE(consoleHas("flux")) << "a flux track reads without a word";
    diskAccess(q6On);
    diskWrite(q7On, 0xFF);
    diskWrite(q6On, 0x96);
    diskAccess(q7Off);
    EXPECT_NE(std::string(driveMessage(1)).find("track 0.00 of"), std::string::npos) << driveMessage(1);
    EXPECT_NE(std::string(driveMessage(1)).find("flux timing"), std::string::npos) << driveMessage(1);
    diskAccess(q6Off);
    EXPECT_EQ(ringAt(2), oneTrack(image, 1));
    consoleClear();
    ringAt(0);
    diskWrite(q7On, 0xFF);
    diskAccess(q7Off);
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

// A record handed over with its file already open, whose name leads nowhere: there is no
// place to write a changed track back to, so the image is write-protected, as it says.
TEST_F(Woz, AnImageWithNoPlaceToWriteBackToIsWriteProtected) {
    const std::string path = dir.write("placed.woz", wozFromSectorImage(2, patternBytes(sectorImageLength, 49)));
    ASSERT_TRUE(mount(path));
    uint8_t record[diskDriveRecordSize];
    diskSaveDriveRecord(1, record);
    closeAllDrives();
    const std::string gone = dir.file("gone/placed.woz");
    ASSERT_LT(gone.size(), size_t(diskRecordNameSize));
    std::memset(record, 0, diskRecordNameSize);
    std::memcpy(record, gone.c_str(), gone.size());
    const int handle = open(path.c_str(), O_RDWR | O_CLOEXEC);
    ASSERT_GE(handle, 0);
    ASSERT_EQ(diskLoadDriveRecord(1, record, handle, false), 0);
    EXPECT_TRUE(consoleHas("cannot tell where")) << driveMessage(1);
    EXPECT_EQ(diskDrive(1).writeProtected, 1);
}

// The image's folder swapped for a link to another folder after opening, which holds a file of
// the same name: the changed track still goes into the folder the image was found in, never
// through the link, and the other file is left as it was.
TEST_F(Woz, AFolderSwappedForALinkAfterOpeningDoesNotMisdirectTheWriteBack) {
    const std::vector<uint8_t> original = wozFromSectorImage(2, patternBytes(sectorImageLength, 53));
    ASSERT_EQ(mkdir(dir.file("disks").c_str(), 0700), 0);
    dir.write("disks/game.woz", original);
    ScratchDir away;
    ASSERT_TRUE(away.ok());
    const std::string decoy = away.write("game.woz", original);
    ASSERT_TRUE(mount(dir.file("disks/game.woz")));
    ASSERT_EQ(diskDrive(1).writeProtected, 0);
    writeSectorInPlace(0, 4, patternBytes(256, 54).data());
    ASSERT_EQ(diskDrive(1).trackDirty, 1);
    ASSERT_EQ(std::rename(dir.file("disks").c_str(), dir.file("moved").c_str()), 0);
    ASSERT_EQ(symlink(away.root().c_str(), dir.file("disks").c_str()), 0);
    diskAccess(motorOff);
    EXPECT_EQ(readFile(decoy), original);
    const std::vector<uint8_t> written = readFile(dir.file("moved/game.woz"));
    EXPECT_EQ(written.size(), original.size());
    EXPECT_NE(written, original) << driveMessage(1);
    EXPECT_EQ(driveMessage(1)[0], '\0') << driveMessage(1);
}

}  // namespace
