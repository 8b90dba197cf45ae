// tests/cards/diskIITest.cpp: the Disk II controller through its register window and the
// processor's cycle clock, on tiny images made in a fresh temporary directory per test.
// Nibbles are written the way the Apple's write routine lays them down.
#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>
#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include "bus/bus.h"
#include "cards/diskII.h"
#include "cards/diskIISwitches.h"
#include "cards/diskImageFiles.h"
#include "cpu/cpu.h"
#include "display/display.h"
#include "platform/platform.h"
#include "shell/machine.h"
#include "shell/shell.h"
#include "support/consoleText.h"
#include "support/machineForTest.h"
#include "support/scratchDir.h"

namespace {

uint8_t decode44(uint8_t odd, uint8_t even) { return uint8_t(((odd << 1) | 1) & even); }

bool oneNibbleMode() { return diskTrackLength() == trackBufferSize; }

// The next nibble the way a read loop sees it: polled every 4 cycles until bit 7 is set.
uint8_t readNibble() {
    if (oneNibbleMode()) return diskAccess(q6Off);
    for (int tries = 0; tries < 64; ++tries) {
        runCycles(4);
        const uint8_t value = diskAccess(q6Off);
        if (value & 0x80) return value;
    }
    return 0;
}

// Reads until the address field of `sector` has passed, through its DE AA.
bool findAddressField(uint8_t track, uint8_t sector) {
    uint8_t window[3] = {0, 0, 0};
    for (int i = 0; i < 2 * trackBufferSize; ++i) {
        window[0] = window[1];
        window[1] = window[2];
        window[2] = readNibble();
        if (window[0] != 0xD5 || window[1] != 0xAA || window[2] != 0x96) continue;
        uint8_t field[10];
        for (uint8_t& b : field) b = readNibble();
        if (decode44(field[2], field[3]) == track && decode44(field[4], field[5]) == sector &&
            field[8] == 0xDE && field[9] == 0xAA)
            return true;
    }
    return false;
}

// What the Apple's write routine does after finding the address field: check protection,
// five sync nibbles 40 cycles apart, the data field 32 cycles apart, one more sync, write off.
void writeDataField(const uint8_t* data, uint8_t track, uint8_t sector) {
    uint8_t nibbles[trackBufferSize];
    nibblizeSector(data, 254, track, sector, nibbles, 0);
    const bool timed = !oneNibbleMode();
    diskAccess(q6On);
    diskAccess(q7Off);
    if (timed) runCycles(40);
    diskWrite(q7On, 0xFF);
    for (int i = 0; i < 4; ++i) {
        if (timed) runCycles(40);
        diskWrite(q6On, 0xFF);
    }
    for (int i = 25; i < nibblesPerSector; ++i) {
        if (timed) runCycles(32);
        diskWrite(q6On, nibbles[i]);
    }
    if (timed) runCycles(32);
    diskWrite(q6On, 0xFF);
    if (timed) runCycles(8);
    diskAccess(q7Off);
    diskAccess(q6Off);
}

void writeSector(uint8_t track, uint8_t sector, const uint8_t* data) {
    ASSERT_TRUE(findAddressField(track, sector)) << "track " << int(track) << " sector " << int(sector);
    writeDataField(data, track, sector);
}

int currentDrive() { return diskController().currentDrive + 1; }

// One whole ring from its first nibble, in "Like other emulators" mode (the track must be
// due for loading, as it is after a mount or a step).
std::vector<uint8_t> captureTrack() {
    std::vector<uint8_t> ring(trackBufferSize);
    for (uint8_t& b : ring) b = diskAccess(q6Off);
    return ring;
}

// The motor started and the head at `halfTrack` (the mount leaves it at 0), the ring read in
// "Like other emulators" mode and decoded back into sectors.
DecodedTrack decodedTrackAt(int halfTrack) {
    setDiskTrackLength(6656);
    diskAccess(motorOn);
    seekHalfTrack(halfTrack);
    const std::vector<uint8_t> ring = captureTrack();
    DecodedTrack decoded{};
    denibblizeTrack(ring.data(), trackBufferSize, decoded);
    return decoded;
}

uint8_t lightPixel(int drive) { return displayState().frame[4 * frameWidth + (drive == 1 ? 314 : 316)]; }

class DiskII : public ::testing::Test {
protected:
    void SetUp() override {
        resetMachineForTest(MachineModel::IIe);
        stepInstructions(1);   // take the reset, so that runCycles owns the program counter
        diskInit();
        closeAllDrives();
        consoleClear();
    }
    void TearDown() override { closeAllDrives(); }

    // A 140K image of the seed's bytes written as a.dsk and put in drive 1; its bytes, for
    // comparing with what the file holds afterwards.
    std::vector<uint8_t> mountPatternDisk(uint32_t seed) {
        std::vector<uint8_t> image = patternBytes(sectorImageLength, seed);
        writeFile(dir.file("a.dsk"), image);
        mountImage(1, dir.file("a.dsk"));
        return image;
    }

    ScratchDir dir;
};

struct StepCase {
    const char* name;
    bool motor;
    std::vector<int> phases;   // switched on in this order, each then off again
    int16_t head;
    uint16_t stopHit;
};

TEST_F(DiskII, StepperMovesTheHead) {
    std::vector<int> allTheWayIn;
    for (int i = 0; i < 80; ++i) allTheWayIn.push_back((i + 1) & 3);
    const StepCase cases[] = {
        {"inwardOneTrack", true, {1, 2}, 2, 0},
        {"inwardFullTurn", true, {1, 2, 3, 0}, 4, 0},
        {"oppositePhaseStays", true, {2}, 0, 0},
        {"afterTheOppositePhaseTheHeadSteps", true, {2, 1}, 1, 0},
        {"afterTheOppositePhaseTheHeadStepsBack", true, {1, 2, 0, 1}, 1, 0},
        {"samePhaseStays", true, {1, 1, 1}, 1, 0},
        {"inAndBack", true, {1, 2, 1}, 1, 0},
        {"outwardStopsAtZero", true, {3, 2}, 0, 1},
        {"motorOffDoesNotStep", false, {1, 2, 3, 0}, 0, 0},
        {"inwardStopsAt70", true, allTheWayIn, 70, 1},
    };
    for (const StepCase& c : cases) {
        SCOPED_TRACE(c.name);
        mountImage(1, dir.file("absent.dsk"));
        diskAccess(q6Off);   // a data access clears the open's stop mark
        if (c.motor) diskAccess(motorOn);
        for (int p : c.phases) {
            diskAccess(phaseOn(p));
            diskAccess(uint16_t(phaseOn(p) - 1));
        }
        EXPECT_EQ(diskDrive(1).headPosition, c.head);
        EXPECT_EQ(diskDrive(1).stopHit, c.stopHit);
        diskAccess(motorOff);
    }
}

TEST_F(DiskII, StepOntoATrackLoadsIt) {
    const std::vector<uint8_t> image = mountPatternDisk(3);
    setDiskTrackLength(6656);
    diskAccess(motorOn);
    seekHalfTrack(13);   // an odd half-track holds no data: nothing is loaded there
    seekHalfTrack(14);
    EXPECT_EQ(captureTrack(), expectedRing(image.data() + 7 * 4096, false, 7));
}

TEST_F(DiskII, OneNibblePerAccessReadsTheTrackInOrder) {
    const std::vector<uint8_t> image = mountPatternDisk(1);
    setDiskTrackLength(6656);
    diskAccess(motorOn);
    const std::vector<uint8_t> ring = captureTrack();
    // gap 1, then sector 0's address field: volume 254, track 0, sector 0, checksum 254
    const size_t gap1 = sectorStart(6656, 0) + 6;
    for (size_t i = 0; i < gap1; ++i) EXPECT_EQ(ring[i], 0xFF) << i;
    const uint8_t address[11] = {0xD5, 0xAA, 0x96, 0xFF, 0xFE, 0xAA, 0xAA, 0xAA, 0xAA, 0xFF, 0xFE};
    for (size_t i = 0; i < 11; ++i) EXPECT_EQ(ring[gap1 + i], address[i]) << i;
    EXPECT_EQ(ring, expectedRing(image.data(), false, 0));
    EXPECT_EQ(diskAccess(q6Off), ring[0]) << "the ring starts over";
}

// A read loop on the real processor, through the bus: LDA $C0EC / BPL back / STA $2000,Y.
TEST_F(DiskII, TimedReadLoopSeesEveryNibbleOnce) {
    const std::vector<uint8_t> image = mountPatternDisk(2);
    loadProgram(0x0300, {0xAD, 0xE9, 0xC0,          // LDA $C0E9  motor on
                         0xA0, 0x00,                // LDY #0
                         0xAD, 0xEC, 0xC0,          // LDA $C0EC
                         0x10, 0xFB,                // BPL $0305
                         0x99, 0x00, 0x20,          // STA $2000,Y
                         0xC8,                      // INY
                         0xD0, 0xF5,                // BNE $0305
                         0x4C, 0x10, 0x03});        // JMP $0310
    cpuSetPC(0x0300);
    runFrames(2);
    ASSERT_EQ(cpuGetPC(), 0x0310);
    std::vector<uint8_t> ring = expectedRing(image.data(), false, 0, 6250);
    ring.resize(6250);
    ring.insert(ring.end(), ring.begin(), ring.end());
    std::vector<uint8_t> seen(256);
    for (uint16_t i = 0; i < 256; ++i) seen[i] = busRead(uint16_t(0x2000 + i));
    const auto at = std::search(ring.begin(), ring.end(), seen.begin(), seen.end());
    ASSERT_NE(at, ring.end()) << "the nibbles seen are one unbroken run of the track";
    EXPECT_LT(at - ring.begin(), 8) << "and the run starts where the track was loaded";
}

TEST_F(DiskII, TimedReadWaits32Cycles) {
    struct Case {
        const char* name;
        uint32_t wait;
        uint8_t nibble;   // 0 for none yet
        int index;        // ring position of the nibble
    };
    const std::vector<uint8_t> image = patternBytes(sectorImageLength, 4);
    writeFile(dir.file("a.dsk"), image);
    const std::vector<uint8_t> ring = expectedRing(image.data(), false, 0);
    const Case cases[] = {
        {"thirtyIsTooSoon", 30, 0, 0},   {"thirtyOneCountsAs32", 31, 1, 2}, {"thirtyTwo", 32, 1, 2},
        {"sixtyThreeIsOneNibble", 63, 1, 2}, {"sixtyFourSkipsOne", 64, 1, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        mountImage(1, dir.file("a.dsk"));
        diskAccess(motorOn);
        runCycles(40);
        ASSERT_EQ(diskAccess(q6Off), ring[0]);   // loads the track
        // poll in steps of 2 until the next nibble: it comes at 31 or 32, with nothing left over
        uint8_t value = 0;
        for (int i = 0; i < 20 && !(value & 0x80); ++i) {
            runCycles(2);
            value = diskAccess(q6Off);
        }
        ASSERT_EQ(value, ring[1]);
        runCycles(c.wait);
        value = diskAccess(q6Off);
        if (c.nibble) EXPECT_EQ(value, ring[size_t(c.index)]);
        else EXPECT_EQ(value, 0x00);
        diskAccess(motorOff);
    }
}

// The disk turns with time alone: switches touched while the reader waits (a phase, the
// motor, the write-protect sense, read mode) never make it turn faster, and a read after them
// gets the nibble under the head just as a read without them does.
TEST_F(DiskII, AccessesBetweenReadsDoNotTurnTheDiskFaster) {
    struct Case {
        const char* name;
        std::vector<uint16_t> between;   // one every 300 cycles
    };
    const Case cases[] = {
        {"nothing", {}},
        {"phaseOff", {0xC0E0}},
        {"phasesAndMotor", {0xC0E0, motorOn, 0xC0E2, 0xC0E4}},
        {"senseThenRead", {q6On, q6On, q6Off}},
        {"readMode", {q7Off, q7Off, q7Off}},
    };
    writeFile(dir.file("a.dsk"), patternBytes(sectorImageLength, 8));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        mountImage(1, dir.file("a.dsk"));
        diskAccess(motorOn);
        runCycles(40);
        diskAccess(q6Off);   // loads the track and takes its first nibble
        const uint32_t start = diskController().cycleReference;
        for (uint16_t address : c.between) {
            runCycles(300);
            diskAccess(address);
        }
        runCycles(uint32_t(2000 - 300 * c.between.size()));
        diskAccess(q6Off);
        EXPECT_EQ(diskController().streamPosition, (cpuState().cycles - start) / 32) << "one nibble per 32 cycles";
        diskAccess(motorOff);
    }
}

TEST_F(DiskII, MotorOffReadsTheClock) {
    mountPatternDisk(5);
    for (int i = 0; i < 3; ++i) {
        runCycles(3 + i);
        EXPECT_EQ(diskAccess(q6Off), uint8_t(cpuState().cycles & 0xFF));
    }
}

TEST_F(DiskII, WriteProtectSense) {
    struct Case {
        const char* name;
        bool exists;
        bool readOnly;
        uint8_t sense;
    };
    const Case cases[] = {
        {"writable", true, false, 0x00},
        {"readOnlyFile", true, true, 0xFF},
        {"noImage", false, false, 0xFF},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = dir.file(c.name);
        if (c.exists) writeFile(path, patternBytes(sectorImageLength, 6));
        if (c.readOnly) chmod(path.c_str(), 0444);
        mountImage(1, path);
        diskAccess(motorOn);
        EXPECT_EQ(diskAccess(q6On), c.sense);
        EXPECT_EQ(diskAccess(q7Off), c.sense);
        diskAccess(motorOff);
    }
}

// A sector written through the nibble stream lands at its place in the file and nowhere else.
TEST_F(DiskII, SectorWrittenThroughTheStream) {
    struct Case {
        const char* name;
        uint8_t kindSet;   // by the disk menu; 0 leaves it to the length or header
        bool twoMg, simSystem;
        uint16_t trackLength;
        uint32_t offset;   // of physical sector 1 of track 2
    };
    const Case cases[] = {
        {"dosOrderTimed", 0, false, false, 6250, 2 * 4096 + 7 * 256},
        {"dosOrderOneNibble", 0, false, false, 6656, 2 * 4096 + 7 * 256},
        {"prodosOrderTimed", 3, false, false, 6250, 2 * 4096 + 8 * 256},
        {"prodosOrderOneNibble", 3, false, false, 6656, 2 * 4096 + 8 * 256},
        {"twoMg", 0, true, false, 6250, 64 + 2 * 4096 + 8 * 256},
        {"simSystem", 0, false, true, 6656, 30 + 2 * 4096 + 8 * 256},
    };
    const std::vector<uint8_t> sectors = patternBytes(sectorImageLength, 7);
    const std::vector<uint8_t> fresh = patternBytes(256, 99);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<uint8_t> image = sectors;
        if (c.twoMg) image = withTwoMgHeader(sectors, 1, 0, 64);
        if (c.simSystem) image.insert(image.begin(), 30, 0x53);
        const std::string path = dir.file(c.name);
        writeFile(path, image);
        mountImage(1, path, c.kindSet);
        setDiskTrackLength(c.trackLength);
        diskAccess(motorOn);
        seekHalfTrack(4);
        writeSector(2, 1, fresh.data());
        EXPECT_EQ(readFile(path), image) << "nothing is written while the motor runs on the track";
        diskAccess(motorOff);
        std::vector<uint8_t> expected = image;
        std::memcpy(expected.data() + c.offset, fresh.data(), 256);
        EXPECT_EQ(readFile(path), expected);
        setDiskTrackLength(6250);
    }
}

// Each of these writes a modified track back to its image.
TEST_F(DiskII, ModifiedTrackReachesTheFile) {
    enum class Trigger { MotorOff, StepAway, SelectOtherDrive, CloseDrive, CloseAll, Reset, KindChange };
    struct Case {
        const char* name;
        Trigger trigger;
    };
    const Case cases[] = {
        {"motorOff", Trigger::MotorOff},   {"stepAway", Trigger::StepAway}, {"selectOther", Trigger::SelectOtherDrive},
        {"closeDrive", Trigger::CloseDrive}, {"closeAll", Trigger::CloseAll}, {"reset", Trigger::Reset},
        {"kindChangeSavesUnderTheOldKind", Trigger::KindChange},
    };
    const std::vector<uint8_t> image = patternBytes(sectorImageLength, 8);
    const std::vector<uint8_t> fresh = patternBytes(256, 98);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = dir.file(c.name);
        writeFile(path, image);
        mountImage(1, path);
        setDiskTrackLength(6656);
        diskAccess(motorOn);
        writeSector(0, 3, fresh.data());
        ASSERT_EQ(readFile(path), image);
        switch (c.trigger) {
        case Trigger::MotorOff: diskAccess(motorOff); break;
        case Trigger::StepAway: seekHalfTrack(1); break;
        case Trigger::SelectOtherDrive: diskAccess(selectDrive2); break;
        case Trigger::CloseDrive: closeDrive(1); break;
        case Trigger::CloseAll: closeAllDrives(); break;
        case Trigger::Reset: diskReset(); break;
        case Trigger::KindChange: setDriveImageKind(1, 3); break;
        }
        std::vector<uint8_t> expected = image;
        std::memcpy(expected.data() + 6 * 256, fresh.data(), 256);   // DOS 3.3 position of sector 3
        EXPECT_EQ(readFile(path), expected);
        diskAccess(selectDrive1);
        setDiskTrackLength(6250);
    }
}

// Images of known bytes through every track's nibbles and back, byte for byte.
TEST_F(DiskII, WholeDiskRoundTrip) {
    for (uint8_t kind : {uint8_t(2), uint8_t(3)}) {
        SCOPED_TRACE(kind == 2 ? "dosOrder" : "prodosOrder");
        const std::vector<uint8_t> image = patternBytes(sectorImageLength, 10 + kind);
        const std::string path = dir.file(kind == 2 ? "do.dsk" : "po.dsk");
        writeFile(path, image);
        mountImage(1, path, kind);
        setDiskTrackLength(6656);
        diskAccess(motorOn);
        for (int track = 0; track < 35; ++track) {
            seekHalfTrack(track * 2);
            // a sync nibble over a sync nibble marks the track modified without changing it
            diskAccess(q6Off);
            diskWrite(q7On, 0xFF);
            diskAccess(q7Off);
            ASSERT_EQ(diskDrive(1).trackDirty, 1);
        }
        closeDrive(1);
        EXPECT_EQ(readFile(path), image);
        setDiskTrackLength(6250);
    }
}

TEST_F(DiskII, RealProdosDiskRoundTrip) {
    const std::string source = std::string(TANDREL_TESTDATA_DIR) + "/prodos-2.4.3.po";
    const std::vector<uint8_t> original = readFile(source);
    if (original.size() != sectorImageLength) GTEST_SKIP() << "no 140K ProDOS disk at " << source;
    const std::string path = dir.file("prodos.po");
    writeFile(path, original);
    mountImage(1, path, 3);
    diskAccess(motorOn);
    for (int track = 0; track < 35; ++track) {
        seekHalfTrack(track * 2);
        diskAccess(q6Off);
        diskWrite(q7On, 0xFF);
        runCycles(8);
        diskAccess(q7Off);
    }
    diskAccess(motorOff);
    EXPECT_EQ(readFile(path), original);
}

TEST_F(DiskII, ProtectedImageIsNeverWritten) {
    const std::vector<uint8_t> image = patternBytes(sectorImageLength, 12);
    const std::vector<uint8_t> fresh = patternBytes(256, 97);
    struct Case {
        const char* name;
        bool twoMgLocked;
    };
    for (const Case& c : {Case{"readOnlyFile", false}, Case{"lockedTwoMg", true}}) {
        SCOPED_TRACE(c.name);
        const std::string path = dir.file(c.name);
        const std::vector<uint8_t> file = c.twoMgLocked ? withTwoMgHeader(image, 0, 0x80000000u, 64) : image;
        writeFile(path, file);
        if (!c.twoMgLocked) chmod(path.c_str(), 0444);
        mountImage(1, path);
        ASSERT_TRUE(driveHasImage(1));
        diskAccess(motorOn);
        writeSector(0, 3, fresh.data());
        // a late writer (fill of skipped nibbles) and write mode ended early (the sync store)
        diskWrite(q7On, 0x96);
        runCycles(400);
        diskWrite(q6On, 0x97);
        diskAccess(q7Off);
        diskAccess(q6Off);
        const std::vector<uint8_t> ring(diskController().trackBuffer, diskController().trackBuffer + trackBufferSize);
        EXPECT_EQ(ring, expectedRing(image.data(), false, 0, 6250)) << "nothing stored in the track";
        EXPECT_EQ(diskDrive(1).trackDirty, 0);
        seekHalfTrack(2);
        closeDrive(1);
        EXPECT_EQ(readFile(path), file);
    }
}

// Write mode switched on and off on drive 2's odd half-track, then a switch back to drive 1:
// closing drive 2 must not put drive 1's track into drive 2's image.
TEST_F(DiskII, OneDrivesTrackNeverReachesTheOther) {
    const std::vector<uint8_t> one = patternBytes(sectorImageLength, 13);
    const std::vector<uint8_t> two = patternBytes(sectorImageLength, 14);
    writeFile(dir.file("one.dsk"), one);
    writeFile(dir.file("two.dsk"), two);
    mountImage(1, dir.file("one.dsk"));
    mountImage(2, dir.file("two.dsk"));
    diskAccess(selectDrive2);
    diskAccess(motorOn);
    seekHalfTrack(1);
    diskWrite(q7On, 0xFF);
    diskAccess(q7Off);
    EXPECT_EQ(diskDrive(2).trackDirty, 0);
    diskAccess(selectDrive1);
    diskAccess(q6Off);
    closeDrive(2);
    closeDrive(1);
    EXPECT_EQ(readFile(dir.file("two.dsk")), two);
    EXPECT_EQ(readFile(dir.file("one.dsk")), one);
}

TEST_F(DiskII, TrackPastTheEnd) {
    struct Case {
        const char* name;
        int header;   // 0 none, 30 SimSystem, 64 2MG with its header, -64 2MG by length only
        size_t lengthAfter;
    };
    const Case cases[] = {
        {"simSystemKeepsItsLength", 30, 143390},
        {"twoMgKeepsItsLength", 64, 143424},
        {"twoMgWithoutMagicKeepsItsLength", -64, 143424},
        {"dosOrderGrowsByOneTrack", 0, 147456},
    };
    const std::vector<uint8_t> sectors = patternBytes(sectorImageLength, 15);
    const std::vector<uint8_t> fresh = patternBytes(256, 96);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<uint8_t> image = sectors;
        if (c.header == 30) image.insert(image.begin(), 30, 0);
        if (c.header == 64) image = withTwoMgHeader(sectors, 1, 0, 64);
        if (c.header == -64) image.insert(image.begin(), 64, 0);
        const std::string path = dir.file(c.name);
        writeFile(path, image);
        mountImage(1, path);
        setDiskTrackLength(6656);
        diskAccess(motorOn);
        seekHalfTrack(70);
        writeSector(35, 0, fresh.data());
        diskAccess(motorOff);
        closeDrive(1);
        const std::vector<uint8_t> after = readFile(path);
        ASSERT_EQ(after.size(), c.lengthAfter);
        EXPECT_TRUE(std::equal(image.begin(), image.end(), after.begin()));
        setDiskTrackLength(6250);
    }
}

// Files that are no whole image: read-only or refused, with a message, and never changed.
TEST_F(DiskII, FilesThatAreNoImage) {
    struct Case {
        const char* name;
        std::vector<uint8_t> bytes;
        bool opens;
        const char* message;
    };
    std::vector<uint8_t> badTwoMg = withTwoMgHeader(patternBytes(sectorImageLength, 16), 1, 0, 64);
    badTwoMg[24] = 200;   // data offset past the end
    const Case cases[] = {
        {"empty", {}, true, "opened read-only"},
        {"short", patternBytes(100000, 17), true, "opened read-only"},
        {"oddLength", patternBytes(150001, 18), true, "opened read-only"},
        {"random", patternBytes(54321, 19), true, "opened read-only"},
        {"shortNibble", patternBytes(210000, 20), true, "opened read-only"},
        {"long", patternBytes(2000000, 21), false, "is not a disk image file"},
        {"badTwoMg", badTwoMg, false, "2MG"},
    };
    const std::vector<uint8_t> fresh = patternBytes(256, 95);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        consoleClear();
        const std::string path = dir.file(c.name);
        writeFile(path, c.bytes);
        mountImage(1, path);
        EXPECT_EQ(driveHasImage(1), c.opens);
        EXPECT_EQ(diskDrive(1).writeProtected, 1);
        EXPECT_NE(consoleRun().find(c.message), std::string::npos) << consoleRun();
        EXPECT_NE(std::string(driveMessage(1)).find(c.message), std::string::npos) << driveMessage(1);
        setDiskTrackLength(6656);
        diskAccess(motorOn);
        diskAccess(q6Off);
        diskWrite(q7On, 0xFF);
        for (int i = 0; i < 400; ++i) diskWrite(q6On, uint8_t(0x96 + (i & 7)));
        diskAccess(q7Off);
        seekHalfTrack(3);
        closeDrive(1);
        EXPECT_EQ(readFile(path), c.bytes);
        setDiskTrackLength(6250);
    }
    mountImage(1, dir.file(""));
    EXPECT_FALSE(driveHasImage(1)) << "a directory is no image";
}

TEST_F(DiskII, TwoMgHeaderPlacesTheSectors) {
    struct Case {
        const char* name;
        uint32_t format, offset;
        uint32_t sector1;   // file position of physical sector 1 of track 0, after the header
    };
    const Case cases[] = {
        {"prodosAt64", 1, 64, 8 * 256},
        {"dosOrderAt128", 0, 128, 7 * 256},
    };
    const std::vector<uint8_t> sectors = patternBytes(sectorImageLength, 22);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<uint8_t> image = withTwoMgHeader(sectors, c.format, 0, c.offset);
        image.insert(image.end(), {'n', 'o', 't', 'e'});   // a comment chunk after the data
        writeFile(dir.file(c.name), image);
        mountImage(1, dir.file(c.name));
        EXPECT_EQ(driveImageKind(1), ImageKind::TwoMg);
        EXPECT_EQ(diskDrive(1).writeProtected, 0);
        const DecodedTrack decoded = decodedTrackAt(0);
        ASSERT_TRUE(decoded.found[1]);
        EXPECT_EQ(std::memcmp(decoded.bytes[1], sectors.data() + c.sector1, 256), 0);
        setDiskTrackLength(6250);
    }
}

TEST_F(DiskII, NibbleImage) {
    const std::vector<uint8_t> image = patternBytes(nibbleImageLength, 23);
    writeFile(dir.file("a.nib"), image);
    mountImage(1, dir.file("a.nib"));
    ASSERT_EQ(driveImageKind(1), ImageKind::Nibble);
    setDiskTrackLength(6656);
    diskAccess(motorOn);
    seekHalfTrack(6);
    const std::vector<uint8_t> ring = captureTrack();
    EXPECT_TRUE(std::equal(ring.begin(), ring.end(), image.begin() + 3 * 6656));
    // in "Like real drives" mode the ring is 6250 nibbles: the rest goes back as sync
    setDiskTrackLength(6250);
    diskAccess(q6Off);
    diskWrite(q7On, 0xD5);
    diskAccess(motorOff);
    const std::vector<uint8_t> after = readFile(dir.file("a.nib"));
    ASSERT_EQ(after.size(), image.size());
    for (size_t i = 0; i < image.size(); ++i) {
        const size_t track = i / 6656, position = i % 6656;
        if (track != 3) {
            ASSERT_EQ(after[i], image[i]) << i;
        } else if (position >= 6250) {
            ASSERT_EQ(after[i], 0xFF) << i;
        }
    }
    int changed = 0;
    for (size_t i = 3 * 6656; i < 3 * 6656 + 6250; ++i) {
        if (after[i] == image[i]) continue;
        ++changed;
        EXPECT_EQ(after[i], 0xD5);
    }
    EXPECT_LE(changed, 1);
}

// "Like real drives": a writer 32 to 40 cycles apart lays one nibble per store; a late one
// leaves $00 nibbles behind.
TEST_F(DiskII, TimedWriterSpacing) {
    mountPatternDisk(24);
    diskAccess(motorOn);
    diskAccess(q6Off);
    const uint8_t written[] = {0xD5, 0xAA, 0x96, 0xB7, 0xB6, 0xAB};
    const uint32_t gaps[] = {40, 40, 32, 36, 96, 32};
    runCycles(40);
    diskWrite(q7On, 0xFF);
    for (size_t i = 0; i < 6; ++i) {
        runCycles(gaps[i]);
        diskWrite(q6On, written[i]);
    }
    runCycles(8);
    diskAccess(q7Off);   // within the nibble time: the last cell becomes sync
    const std::vector<uint8_t> ring(diskController().trackBuffer, diskController().trackBuffer + 6250);
    const uint8_t expected[] = {0xFF, 0xD5, 0xAA, 0x96, 0xB7, 0x00, 0x00, 0xB6, 0xFF};
    const auto found = std::search(ring.begin(), ring.end(), std::begin(expected), std::end(expected));
    EXPECT_NE(found, ring.end());
}

TEST_F(DiskII, DriveSelectMovesTheRunningMotor) {
    writeFile(dir.file("one.dsk"), patternBytes(sectorImageLength, 25));
    mountImage(1, dir.file("one.dsk"));
    diskAccess(motorOn);
    EXPECT_EQ(lightPixel(1), 37);
    EXPECT_EQ(lightPixel(2), 36);
    diskAccess(selectDrive1);
    EXPECT_EQ(diskDrive(1).motorOn, 1) << "selecting the selected drive changes nothing";
    diskAccess(selectDrive2);
    EXPECT_EQ(currentDrive(), 2);
    EXPECT_EQ(diskDrive(1).motorOn, 0);
    EXPECT_EQ(diskDrive(2).motorOn, 1);
    EXPECT_EQ(lightPixel(1), 36);
    EXPECT_EQ(lightPixel(2), 37);
    seekHalfTrack(4);
    diskAccess(q6On);
    diskReset();
    EXPECT_EQ(diskDrive(2).motorOn, 0);
    EXPECT_EQ(diskDrive(2).q6, 0);
    EXPECT_EQ(diskDrive(2).headPosition, 4) << "reset keeps the heads";
    EXPECT_EQ(lightPixel(2), 36);
}

TEST_F(DiskII, FileNamesMustFit) {
    const std::string fits(size_t(diskFileNameSize) - 1, 'a');   // a path as long as Linux allows
    const std::string tooLong(size_t(diskFileNameSize), 'b');
    EXPECT_TRUE(setDriveFileName(1, fits.c_str()));
    EXPECT_FALSE(setDriveFileName(1, tooLong.c_str()));
    EXPECT_EQ(std::string(driveFileName(1)), fits);
    EXPECT_FALSE(setDriveFileName(1, nullptr));
    EXPECT_FALSE(setDriveFileName(3, "x"));
    EXPECT_EQ(diskDrive(1).fileHandle, diskNoHandle);
}

// A state image's record has room for 79 characters of name: a longer one is left out whole,
// never cut, and diskSetRecordFileName puts a shorter name for the same file in its place.
TEST_F(DiskII, ARecordLeavesOutANameTooLongForItsField) {
    const std::string path = dir.file(std::string(100, 'p') + ".dsk");
    writeFile(path, patternBytes(sectorImageLength, 3));
    mountImage(1, path, 2);
    uint8_t record[diskDriveRecordSize];
    std::memset(record, 0xEE, sizeof record);
    diskSaveDriveRecord(1, record);
    EXPECT_EQ(std::vector<uint8_t>(record, record + diskRecordNameSize), std::vector<uint8_t>(diskRecordNameSize, 0));
    EXPECT_EQ(record[86], 2);
    EXPECT_FALSE(diskSetRecordFileName(record, path.c_str()));
    EXPECT_TRUE(diskSetRecordFileName(record, "short.dsk"));
    char name[diskRecordNameSize];
    ASSERT_TRUE(diskRecordFileName(record, name));
    EXPECT_STREQ(name, "short.dsk");
}

TEST_F(DiskII, DriveRecordLayoutAndRestore) {
    const std::vector<uint8_t> image = patternBytes(sectorImageLength, 26);
    const std::string path = dir.file("a.po");
    writeFile(path, image);
    mountImage(1, path, 3);
    diskAccess(motorOn);
    seekHalfTrack(6);
    diskAccess(q6On);
    uint8_t record[diskDriveRecordSize];
    std::memset(record, 0xEE, sizeof record);
    diskSaveDriveRecord(1, record);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(record)), path);
    EXPECT_EQ(record[80] | record[81] << 8, 0xFFFF) << "a fixed value, never the run's own descriptor";
    EXPECT_EQ(uint32_t(record[82] | record[83] << 8 | record[84] << 16 | record[85] << 24), 143360u);
    EXPECT_EQ(record[86], 3);
    EXPECT_EQ(record[88], 0);    // writeProtected
    EXPECT_EQ(record[96], 6);    // headPosition
    EXPECT_EQ(record[98], diskDrive(1).phase);
    EXPECT_EQ(record[100], 1);   // q6
    EXPECT_EQ(record[102], 1);   // motorOn
    EXPECT_EQ(record[104], 0);   // q7
    EXPECT_EQ(record[105], 0);
    diskInit();
    closeAllDrives();
    diskLoadDriveRecord(1, record);
    EXPECT_TRUE(driveHasImage(1));
    EXPECT_EQ(driveImageKind(1), ImageKind::ProdosOrder);
    EXPECT_EQ(diskDrive(1).headPosition, 6);
    diskAccess(q6Off);   // loads the track; the restored q6 would sense protection
    setDiskTrackLength(6656);
    const std::vector<uint8_t> ring = captureTrack();
    EXPECT_EQ(ring, expectedRing(image.data() + 3 * 4096, true, 3));
    // The kind the state stored wins over the name: a ".po" file kept as DOS order stays so.
    record[86] = uint8_t(ImageKind::DosOrder);
    diskLoadDriveRecord(1, record);
    EXPECT_EQ(driveImageKind(1), ImageKind::DosOrder);
    uint8_t noName[diskDriveRecordSize];
    std::memset(noName, 'x', sizeof noName);
    diskLoadDriveRecord(2, noName);
    EXPECT_FALSE(driveHasImage(2)) << "a name without its end is not opened";
}

// A file the attributes call writable but that cannot be opened for writing is read-only.
TEST_F(DiskII, UnwritableFileOpensReadOnly) {
    const std::vector<uint8_t> image = patternBytes(sectorImageLength, 27);
    const std::string path = dir.file("a.dsk");
    writeFile(path, image);
    const int fd = open(path.c_str(), O_RDONLY);
    int flags = 0;
    bool immutable = fd >= 0 && ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
    if (immutable) {
        flags |= FS_IMMUTABLE_FL;
        immutable = ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
    }
    if (!immutable) {
        if (fd >= 0) close(fd);
        GTEST_SKIP() << "cannot make a file unwritable here (needs the immutable attribute)";
    }
    mountImage(1, path);
    EXPECT_TRUE(driveHasImage(1));
    EXPECT_EQ(diskDrive(1).writeProtected, 1);
    EXPECT_NE(consoleRun().find("cannot be written; opened read-only"), std::string::npos) << consoleRun();
    closeDrive(1);
    flags &= ~FS_IMMUTABLE_FL;
    ioctl(fd, FS_IOC_SETFLAGS, &flags);
    close(fd);
    EXPECT_EQ(readFile(path), image);
}

}  // namespace

namespace {


// The real ProDOS disk boots to its banner with our own firmware, in both timing modes, and
// the image is not changed by it.
TEST_F(DiskII, ProdosBootsWithOurFirmware) {
    const std::vector<uint8_t> prodos = readFile(std::string(TANDREL_TESTDATA_DIR) + "/prodos-2.4.3.po");
    const std::vector<uint8_t> diskRom = builtFirmware("disk.rom");
    const std::string systemRom = firmwarePath("system2e.rom");
    if (prodos.size() != sectorImageLength) GTEST_SKIP() << "no 140K ProDOS disk in the shared test data";
    if (diskRom.size() != 256 || builtFirmware("system2e.rom").empty()) GTEST_SKIP() << "firmware not built";
    for (uint16_t trackLength : {uint16_t(6250), uint16_t(6656)}) {
        SCOPED_TRACE(trackLength);
        const std::string path = dir.file("boot.po");
        writeFile(path, prodos);
        ASSERT_TRUE(initMachine(systemRom.c_str()));
        loadDiskRom(diskRom.data());
        diskInit();
        closeAllDrives();
        mountImage(1, path, 3);
        setDiskTrackLength(trackLength);
        cpuReset();
        std::string screen;
        for (int frames = 0; frames < 1200 && screen.find("ProDOS 8 v2.4.3") == std::string::npos; frames += 30) {
            runFrames(30);
            char text[24 * 81];
            appleTextScreen(text, sizeof text);
            screen = text;
        }
        EXPECT_NE(screen.find("ProDOS 8 v2.4.3"), std::string::npos) << screen;
        closeAllDrives();
        EXPECT_EQ(readFile(path), prodos);
    }
}

}  // namespace

namespace {

// A 65C02 write loop through the bus, one store every 32 cycles, switched to writing soon after
// a read: the nibbles lie on the track one after another. They overwrite sector 0's address field, so at the save that sector is
// not found and keeps its old bytes: the file does not change.
TEST_F(DiskII, WriteLoopOnTheProcessor) {
    const std::vector<uint8_t> image = mountPatternDisk(28);
    const uint8_t nibbles[16] = {0x96, 0x97, 0x9A, 0x9B, 0x9D, 0x9E, 0x9F, 0xA6,
                                 0xA7, 0xAB, 0xAC, 0xAD, 0xAE, 0xAF, 0xB2, 0xB3};
    loadMainRam(0x0380, nibbles, sizeof nibbles);
    loadMainRam(0x0300, {0xAD, 0xE9, 0xC0,          // LDA $C0E9   motor on
                         0xAD, 0xEC, 0xC0,          // LDA $C0EC   loads the track
                         0xAD, 0xED, 0xC0,          // LDA $C0ED
                         0xAD, 0xEE, 0xC0,          // LDA $C0EE   protection sense
                         0xA2, 0x00,                // LDX #0
                         0xAD, 0x80, 0x03,          // LDA $0380
                         0x8D, 0xEF, 0xC0,          // STA $C0EF   write mode, first nibble
                         0xEA, 0xEA, 0xA4, 0x00,    // NOP NOP LDY $00: 34 cycles to the next store
                         0xE8,                      // loop: INX
                         0xBD, 0x80, 0x03,          // LDA $0380,X
                         0xEA, 0xEA, 0xEA, 0xEA,    // 17 cycles of padding
                         0xEA, 0xEA, 0xEA, 0xA4, 0x00,
                         0x8D, 0xED, 0xC0,          // STA $C0ED
                         0xE0, 0x0F,                // CPX #15
                         0xD0, 0xEC,                // BNE loop
                         0xEA, 0xEA,                // the last cell's time
                         0xAD, 0xEE, 0xC0,          // LDA $C0EE   write mode off
                         0xAD, 0xEC, 0xC0,          // LDA $C0EC
                         0x4C, 0x34, 0x03});        // JMP $0334
    cpuSetPC(0x0300);
    runFrames(1);
    ASSERT_EQ(cpuGetPC(), 0x0334);
    const uint8_t* buffer = diskController().trackBuffer;
    // write mode ended within the last nibble's time: that cell became sync
    const uint8_t expected[17] = {0x96, 0x97, 0x9A, 0x9B, 0x9D, 0x9E, 0x9F, 0xA6, 0xA7,
                                  0xAB, 0xAC, 0xAD, 0xAE, 0xAF, 0xB2, 0xFF};
    const auto found = std::search(buffer, buffer + 6250, expected, expected + 16);
    EXPECT_NE(found, buffer + 6250) << "the nibbles in a row";
    EXPECT_EQ(diskDrive(1).trackDirty, 1);
    diskAccess(motorOff);
    EXPECT_EQ(diskDrive(1).trackDirty, 0);
    EXPECT_EQ(readFile(dir.file("a.dsk")), image);
}

}  // namespace

namespace {

// A write the file system refuses (here: past the file-size limit) is reported, not hidden.
TEST_F(DiskII, FailedWriteIsReported) {
    const std::vector<uint8_t> image = mountPatternDisk(29);
    EXPECT_STREQ(driveMessage(1), "");
    setDiskTrackLength(6656);
    diskAccess(motorOn);
    seekHalfTrack(70);   // track 35 lies past the end: saving it would make the file longer
    writeSector(35, 0, patternBytes(256, 94).data());
    rlimit old{};
    getrlimit(RLIMIT_FSIZE, &old);
    rlimit limit = old;
    limit.rlim_cur = sectorImageLength;
    void (*oldHandler)(int) = std::signal(SIGXFSZ, SIG_IGN);
    setrlimit(RLIMIT_FSIZE, &limit);
    diskAccess(motorOff);
    setrlimit(RLIMIT_FSIZE, &old);
    std::signal(SIGXFSZ, oldHandler);
    EXPECT_NE(std::string(driveMessage(1)).find("could not be written"), std::string::npos) << driveMessage(1);
    closeDrive(1);
    EXPECT_EQ(readFile(dir.file("a.dsk")), image);
}

}  // namespace

namespace {

// The kind comes from the length, never from the name; what a sector image's first track
// shows follows from the kind.
TEST_F(DiskII, KindComesFromTheNameAndLength) {
    struct Case {
        const char* name;
        size_t length;
        ImageKind kind;
        uint32_t sector0;   // file position of physical sector 0 of track 0
        uint16_t writeProtected;
    };
    const Case cases[] = {
        {"a.po", 143360, ImageKind::ProdosOrder, 0, 0},
        {"a.do", 143360, ImageKind::DosOrder, 0, 0},
        {"b.2mg", 143424, ImageKind::TwoMg, 64, 0},
        {"c.dsk", 143390, ImageKind::SimSystem, 30, 0},
        {"d.dsk", 199999, ImageKind::DosOrder, 0, 1},
        {"e.dsk", 200000, ImageKind::Nibble, 0, 1},
        {"f.nib", 147456, ImageKind::DosOrder, 0, 0},   // 36 tracks, as a write of track 35 leaves it
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<uint8_t> bytes = patternBytes(c.length, 30);
        writeFile(dir.file(c.name), bytes);
        mountImage(1, dir.file(c.name));
        EXPECT_EQ(driveImageKind(1), c.kind);
        EXPECT_EQ(diskDrive(1).writeProtected, c.writeProtected);
        if (c.kind == ImageKind::Nibble) continue;
        const DecodedTrack decoded = decodedTrackAt(0);
        ASSERT_TRUE(decoded.found[0]);
        EXPECT_EQ(std::memcmp(decoded.bytes[0], bytes.data() + c.sector0, 256), 0);
        setDiskTrackLength(6250);
    }
}

// A short file opens as a DOS-order image of 143,360 bytes, read-only; what lies past its
// end reads as zeros.
TEST_F(DiskII, ShortFileReadsZerosPastItsEnd) {
    const std::vector<uint8_t> bytes = patternBytes(100000, 31);
    writeFile(dir.file("short.dsk"), bytes);
    mountImage(1, dir.file("short.dsk"));
    EXPECT_EQ(driveImageKind(1), ImageKind::DosOrder);
    EXPECT_EQ(diskDrive(1).fileLength, 143360u);
    // track 24 starts at 98,304: its file positions 0 and 1 are in the file
    const DecodedTrack decoded = decodedTrackAt(48);
    ASSERT_TRUE(decoded.found[0] && decoded.found[3] && decoded.found[15]);
    const uint8_t zeros[256] = {};
    EXPECT_EQ(std::memcmp(decoded.bytes[0], bytes.data() + 98304, 256), 0);
    // physical sector 3 is file position 6, across the end: 160 bytes of file, then zeros
    EXPECT_EQ(std::memcmp(decoded.bytes[3], bytes.data() + 98304 + 6 * 256, 160), 0);
    EXPECT_EQ(std::memcmp(decoded.bytes[3] + 160, zeros, 96), 0);
    EXPECT_EQ(std::memcmp(decoded.bytes[15], zeros, 256), 0);   // file position 15, past the end
}

}  // namespace
