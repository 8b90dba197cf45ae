// tests/cards/wozBitsTest.cpp: WOZ images made in the test, turning under the head as bit cells
// ("Like real drives"). The readers are small 6502 loops in RAM, documented NMOS opcodes only;
// what they check holds whichever cycle of an instruction its bus access falls on, since only
// the spacing of accesses (fixed by the instructions' lengths) matters.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <initializer_list>
#include <set>
#include <string>
#include <vector>

#include "bus/bus.h"
#include "cards/diskBits.h"
#include "cards/diskII.h"
#include "cards/diskIISwitches.h"
#include "cards/diskImageFiles.h"
#include "cards/wozImage.h"
#include "cpu/cpu.h"
#include "platform/platform.h"
#include "shell/machine.h"
#include "support/consoleText.h"
#include "support/machineForTest.h"
#include "support/scratchDir.h"
#include "support/wozFiles.h"

namespace {

// A track's cells, laid down one by one.
struct Cells {
    WozTestTrack track;
    void bit(int b) {
        if (track.bitCount % 8 == 0) track.bits.push_back(0);
        if (b) track.bits.back() |= uint8_t(0x80 >> (track.bitCount % 8));
        ++track.bitCount;
    }
    void nibble(uint8_t n) {
        for (int b = 7; b >= 0; --b) bit((n >> b) & 1);
    }
    void nibbles(std::initializer_list<uint8_t> list) {
        for (uint8_t n : list) nibble(n);
    }
    void sync(int count) {   // $FF and two quiet cells: pulls any reader into frame
        for (int i = 0; i < count; ++i) {
            nibble(0xFF);
            bit(0);
            bit(0);
        }
    }
    void quiet(int count) {
        for (int i = 0; i < count; ++i) bit(0);
    }
};

// Opcodes of the readers (NMOS 6502).
enum : uint8_t {
    ldaAbs = 0xAD, ldxAbs = 0xAE, staAbsY = 0x99, stxZpY = 0x96, staIndY = 0x91, ldaImm = 0xA9, ldyImm = 0xA0,
    cmpImm = 0xC9, cpyImm = 0xC0, andImm = 0x29, staZp = 0x85, ldaZp = 0xA5, incZp = 0xE6, bpl = 0x10, bne = 0xD0,
    iny = 0xC8, tya = 0x98, tax = 0xAA, txa = 0x8A, dex = 0xCA, nop = 0xEA, jmpAbs = 0x4C,
};
constexpr uint16_t readData = 0xC0EC;
constexpr uint16_t senseProtect = 0xC0ED;
constexpr uint16_t programAt = 0x0300;

// A reader's bytes, with branches back to places already passed.
struct Code {
    std::vector<uint8_t> bytes;
    uint16_t here() const { return uint16_t(programAt + bytes.size()); }
    Code& op(std::initializer_list<uint8_t> b) {
        bytes.insert(bytes.end(), b);
        return *this;
    }
    Code& abs(uint8_t opcode, uint16_t address) { return op({opcode, uint8_t(address), uint8_t(address >> 8)}); }
    Code& branch(uint8_t opcode, uint16_t target) {
        const int offset = int(target) - int(here() + 2);
        EXPECT_TRUE(offset >= -128 && offset < 0) << "branch too far";
        return op({opcode, uint8_t(int8_t(offset))});
    }
    // waits for a nibble: LDA $C0EC / BPL back
    Code& poll() {
        const uint16_t at = here();
        return abs(ldaAbs, readData).branch(bpl, at);
    }
    uint16_t end() {   // JMP to itself: the reader is done
        const uint16_t at = here();
        abs(jmpAbs, at);
        return at;
    }
};

// A WOZ 2 image of these tracks, each at the standard quarter tracks of its number unless a map is given.
WozTestImage imageOf(std::vector<WozTestTrack> tracks) {
    WozTestImage image;
    image.map = standardTrackMap(int(tracks.size()));
    image.tracks = std::move(tracks);
    return image;
}

// `unit` again and again, each time after `syncEach` sync nibbles (five pull any reader into frame).
WozTestTrack repeated(std::initializer_list<uint8_t> unit, int times, int syncEach = 0) {
    Cells c;
    for (int i = 0; i < times; ++i) {
        c.sync(syncEach);
        c.nibbles(unit);
    }
    return c.track;
}

// Reads 8,192 nibbles into $4000-$5FFF as a reader keeping up with the disk does.
Code dumpReader(uint16_t& end) {
    Code c;
    c.abs(ldaAbs, motorOn).op({ldaImm, 0x00, staZp, 0xFA, ldaImm, 0x40, staZp, 0xFB, ldyImm, 0x00});
    const uint16_t top = c.here();
    c.poll().op({staIndY, 0xFA, iny}).branch(bne, top);
    c.op({incZp, 0xFB, ldaZp, 0xFB, cmpImm, 0x60}).branch(bne, top);
    end = c.end();
    return c;
}

class WozBits : public ::testing::Test {
protected:
    void SetUp() override {
        setDiskNoiseSeed(defaultNoiseSeed);
        freshMachine();
    }
    void TearDown() override {
        closeAllDrives();
        closeDiskLog();
        setDiskNoiseSeed(defaultNoiseSeed);
        setMachineTiming(CpuTiming::classic);
    }
    void freshMachine() {
        resetMachineForTest(MachineModel::IIe);
        stepInstructions(1);   // take the reset
        diskInit();
        closeAllDrives();
        consoleClear();
        setDiskTrackLength(6250);
    }
    void mount(const WozTestImage& image, const char* name = "bits.woz") {
        mountImage(1, dir.write(name, buildWoz(image)));
        ASSERT_TRUE(driveHasImage(1));
        ASSERT_EQ(driveImageKind(1), ImageKind::Woz);
    }
    // Runs the reader from its first byte until it reaches its end.
    void run(Code& code, uint16_t end, int frames = 300) {
        loadMainRam(programAt, code.bytes.data(), code.bytes.size());
        cpuSetPC(programAt);
        for (int f = 0; f < frames && cpuGetPC() != end; ++f) runFrames(1);
        ASSERT_EQ(cpuGetPC(), end) << "the reader never finished";
    }
    // The sectors of the track under the head, as the dump reader reads them.
    void readTrackSectors(DecodedTrack& decoded) {
        uint16_t end = 0;
        Code reader = dumpReader(end);
        run(reader, end);
        const std::vector<uint8_t> read = ram(0x4000, 8192);
        denibblizeTrack(read.data(), trackBufferSize, decoded);   // more than one revolution
    }
    static std::vector<uint8_t> ram(uint16_t at, size_t count) {
        std::vector<uint8_t> bytes(count);
        for (size_t i = 0; i < count; ++i) bytes[i] = busRead(uint16_t(at + i));
        return bytes;
    }
    ScratchDir dir;
};

// The next nibble as a C++ reader polling every 4 cycles sees it: first the end of the one
// still held, then the next whole one.
uint8_t nextNibble() {
    for (int tries = 0; tries < 4 && (diskAccess(readData) & 0x80); ++tries) runCycles(4);
    for (int tries = 0; tries < 64; ++tries) {
        runCycles(4);
        const uint8_t value = diskAccess(readData);
        if (value & 0x80) return value;
    }
    return 0;
}

// The next nibble after two or more sync nibbles: the register is in frame by then, wherever
// it started on the track.
uint8_t nextDataNibble() {
    int syncs = 0;
    for (int tries = 0; tries < 64; ++tries) {
        const uint8_t value = nextNibble();
        if (value != 0xFF && syncs >= 2) return value;
        syncs = value == 0xFF ? syncs + 1 : 0;
    }
    return 0;
}

// Reads until D5 AA 96 has passed; false when it never comes.
bool findMarker(int limit) {
    uint8_t window[3] = {0, 0, 0};
    for (int i = 0; i < limit; ++i) {
        window[0] = window[1];
        window[1] = window[2];
        window[2] = nextNibble();
        if (window[0] == 0xD5 && window[1] == 0xAA && window[2] == 0x96) return true;
    }
    return false;
}

// Finds D5 AA 96, then keeps the 16 nibbles after it, four revolutions over, at $3000.
Code markerReader(uint16_t& end) {
    Code c;
    c.abs(ldaAbs, motorOn).op({ldyImm, 0});
    const uint16_t find = c.here();
    c.poll().op({cmpImm, 0xD5}).branch(bne, find);
    c.poll().op({cmpImm, 0xAA}).branch(bne, find);
    c.poll().op({cmpImm, 0x96}).branch(bne, find);
    const uint16_t keep = c.here();
    c.poll().abs(staAbsY, 0x3000).op({iny, tya, andImm, 0x0F}).branch(bne, keep);
    c.op({cpyImm, 0x40}).branch(bne, find);
    end = c.end();
    return c;
}

// A quiet stretch (no flux transition for 96 cells) after a marker reads as noise that differs
// from one revolution to the next, and the same seed gives the same noise again.
TEST_F(WozBits, WeakBitsDifferEachRevolutionAndRepeatWithTheSeed) {
    Cells weak;
    weak.sync(40);
    weak.nibbles({0xD5, 0xAA, 0x96});
    weak.quiet(96);
    weak.sync(40);
    const WozTestImage image = imageOf({weak.track});
    auto readRevolutions = [&](uint64_t seed) {
        freshMachine();
        setDiskNoiseSeed(seed);
        diskInit();   // the generator starts from the seed again, as at start-up
        closeAllDrives();
        mount(image);
        uint16_t end = 0;
        Code reader = markerReader(end);
        run(reader, end);
        return ram(0x3000, 64);
    };
    const std::vector<uint8_t> first = readRevolutions(defaultNoiseSeed);
    std::set<std::vector<uint8_t>> revolutions;
    for (size_t r = 0; r < 4; ++r) revolutions.insert(std::vector<uint8_t>(first.begin() + 16 * r, first.begin() + 16 * (r + 1)));
    EXPECT_GE(revolutions.size(), 2u) << "weak bits read alike on every revolution";
    EXPECT_EQ(readRevolutions(defaultNoiseSeed), first) << "the same seed, the same run";
    EXPECT_NE(readRevolutions(defaultNoiseSeed + 1), first) << "another seed, other noise";
}

// Runs of exactly three quiet cells are no weak bits: $88 $88 ... reads back as it is.
TEST_F(WozBits, ThreeQuietCellsStayQuiet) {
    mount(imageOf({repeated({0x88}, 600)}));
    Code c;
    c.abs(ldaAbs, motorOn).op({ldyImm, 0});
    const uint16_t keep = c.here();
    c.poll().abs(staAbsY, 0x3000).op({iny, cpyImm, 72}).branch(bne, keep);
    const uint16_t end = c.end();
    run(c, end);
    const std::vector<uint8_t> read = ram(0x3000 + 8, 64);   // the amplifier has settled
    EXPECT_EQ(read, std::vector<uint8_t>(64, 0x88));
}

// The data register holds a whole nibble only about two cells (8 cycles): a second read 6
// cycles after the poll that found it sometimes still has it and sometimes not, one 19 cycles
// after never does, and a poll every 7 cycles still sees every nibble once.
TEST_F(WozBits, TheLatchHoldsANibbleAboutTwoCells) {
    mount(imageOf({repeated({0xD5, 0xAA, 0x96, 0xEB}, 200, 5)}));
    auto follows = [](uint8_t a, uint8_t b) {
        const uint8_t pairs[][2] = {{0xD5, 0xAA}, {0xAA, 0x96}, {0x96, 0xEB}, {0xEB, 0xD5}, {0xEB, 0xFF}, {0xFF, 0xFF},
                                    {0xFF, 0xD5}};
        return std::any_of(std::begin(pairs), std::end(pairs), [&](const uint8_t* p) { return p[0] == a && p[1] == b; });
    };
    {
        SCOPED_TRACE("6 cycles later");
        Code c;
        c.abs(ldaAbs, motorOn).op({ldyImm, 0});
        const uint16_t top = c.here();
        c.poll().abs(ldxAbs, readData).abs(staAbsY, 0x3000).op({txa}).abs(staAbsY, 0x3100).op({iny}).branch(bne, top);
        const uint16_t end = c.end();
        run(c, end);
        const std::vector<uint8_t> found = ram(0x3000, 256), again = ram(0x3100, 256);
        int held = 0, gone = 0;
        for (size_t i = 0; i < 256; ++i) {
            if (i > 16) {   // in frame once the first sync nibbles passed
                EXPECT_TRUE(follows(found[i - 1], found[i])) << "nibble missed at " << i << ": " << int(found[i - 1]) << " " << int(found[i]);
            }
            if (again[i] & 0x80) {
                EXPECT_EQ(again[i], found[i]);
                ++held;
            } else {
                ++gone;
            }
        }
        EXPECT_GT(held, 0) << "the nibble never lasted 6 cycles";
        EXPECT_GT(gone, 0) << "the nibble always lasted 6 cycles and more";
    }
    {
        SCOPED_TRACE("19 cycles later");
        Code c;
        c.abs(ldaAbs, motorOn).op({ldyImm, 0});
        const uint16_t top = c.here();
        c.poll().abs(staAbsY, 0x3000).op({nop, nop, nop, nop}).abs(ldxAbs, readData).op({stxZpY, 0x10, iny}).branch(bne, top);
        const uint16_t end = c.end();
        run(c, end);
        const std::vector<uint8_t> found = ram(0x3000, 256);
        for (size_t i = 0; i < 256; ++i) {
            if (i > 16) {   // in frame once the first sync nibbles passed
                EXPECT_TRUE(follows(found[i - 1], found[i])) << "nibble missed at " << i << ": " << int(found[i - 1]) << " " << int(found[i]);
            }
            EXPECT_EQ(busRead(uint16_t((0x10 + i) & 0xFF)) & 0x80, 0) << "still held 19 cycles later, at " << i;
        }
    }
}

// A track of $E7 and nothing else keeps whatever framing the reader fell into: only Q6 high
// for a moment (the write-protect sense) makes the register start again at the next transition,
// which, at other moments, frames the same bits as other nibbles.
TEST_F(WozBits, QSixReframesTheRegisterWhileTheDiskTurns) {
    mount(imageOf({repeated({0xE7}, 1000)}));
    const std::set<uint8_t> framings = {0xE7, 0xCF, 0x9F, 0xFC, 0xF9, 0xF3};
    auto trials = [&](bool reframe) {
        Code c;
        c.abs(ldaAbs, motorOn).op({ldyImm, 0});
        const uint16_t top = c.here();
        c.op({tya, tax});
        const uint16_t wait = c.here();
        c.op({dex}).branch(bpl, wait);   // a wait that grows by 5 cycles a trial
        if (reframe) c.abs(ldaAbs, senseProtect).abs(ldaAbs, readData);
        else c.abs(ldaAbs, 0x0000).abs(ldaAbs, 0x0000);   // the same time, no switch
        c.poll().op({nop, nop, nop, nop}).poll().abs(staAbsY, 0x3000).op({iny, cpyImm, 32}).branch(bne, top);
        const uint16_t end = c.end();
        run(c, end);
        return ram(0x3000, 32);
    };
    const std::vector<uint8_t> steady = trials(false);
    EXPECT_EQ(steady, std::vector<uint8_t>(32, steady[0])) << "the framing changed by itself";
    EXPECT_TRUE(framings.count(steady[0])) << int(steady[0]);
    const std::vector<uint8_t> reframed = trials(true);
    for (uint8_t n : reframed) EXPECT_TRUE(framings.count(n)) << int(n);
    EXPECT_GE(std::set<uint8_t>(reframed.begin(), reframed.end()).size(), 2u) << "Q6 never re-framed the register";
}

// Two adjacent phases hold the head between their half tracks: every quarter track reads what
// the map puts there, and a quarter track the map leaves empty reads as noise.
TEST_F(WozBits, QuarterTracksReadWhatTheMapPutsThere) {
    WozTestImage image;
    image.map.fill(wozNoTrack);
    image.map[0] = image.map[1] = 0;
    image.map[2] = 1;
    image.map[3] = 2;
    image.map[5] = image.map[6] = 3;
    for (uint8_t n : {0x96, 0xAB, 0xB5, 0xD6}) image.tracks.push_back(repeated({n}, 200, 5));
    mount(image);
    diskAccess(motorOn);
    struct Step {
        uint16_t access;
        uint16_t quarter;
        uint8_t reads;   // 0: noise
    };
    const Step steps[] = {
        {phaseOn(0), 0, 0x96}, {phaseOn(1), 1, 0x96}, {uint16_t(phaseOn(0) - 1), 2, 0xAB}, {phaseOn(2), 3, 0xB5},
        {uint16_t(phaseOn(1) - 1), 4, 0}, {phaseOn(3), 5, 0xD6}, {uint16_t(phaseOn(2) - 1), 6, 0xD6},
        {phaseOn(2), 5, 0xD6}, {uint16_t(phaseOn(3) - 1), 4, 0},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.quarter);
        diskAccess(s.access);
        ASSERT_EQ(driveQuarterTrack(1), s.quarter);
        EXPECT_EQ(diskDrive(1).headPosition, s.quarter / 2);
        if (s.reads != 0) {
            for (int i = 0; i < 8; ++i) EXPECT_EQ(nextDataNibble(), s.reads);
            continue;
        }
        std::set<uint8_t> seen;
        for (int i = 0; i < 32; ++i) seen.insert(nextNibble());
        EXPECT_GE(seen.size(), 4u) << "an empty quarter track reads as noise";
    }
}

// Q6 high senses the write protection at the bit level too, and the stepper moves the head only
// while the drive is enabled (its motor turning or running down).
TEST_F(WozBits, SenseAndStepperNeedNoNibbles) {
    for (uint8_t protectedDisk : {0, 1}) {
        SCOPED_TRACE(int(protectedDisk));
        freshMachine();
        WozTestImage image = imageOf({repeated({0x96}, 200, 5), repeated({0xAB}, 200, 5)});
        image.writeProtected = protectedDisk;
        mount(image);
        diskAccess(phaseOn(1));
        EXPECT_EQ(driveQuarterTrack(1), 0) << "the head moved with the drive disabled";
        diskAccess(uint16_t(phaseOn(1) - 1));
        diskAccess(motorOn);
        diskAccess(q6On);
        EXPECT_EQ(diskAccess(q7Off), protectedDisk ? 0xFF : 0x00);
        diskAccess(q6Off);
        diskAccess(phaseOn(1));
        EXPECT_EQ(driveQuarterTrack(1), 2);
        diskAccess(motorOff);
        diskAccess(phaseOn(2));
        EXPECT_EQ(driveQuarterTrack(1), 3) << "the head stood still while the motor ran down";
    }
}

// Track 1 is twice as long as track 0, with its marker a little past the same share of the
// revolution: stepping straight after track 0's marker finds track 1's within a few nibbles,
// as it does only when the head keeps the rotational position across the step.
TEST_F(WozBits, StepsKeepTheRotationalPosition) {
    Cells t0, t1;
    t0.sync(1000);
    t0.nibbles({0xD5, 0xAA, 0x96});
    t0.sync(997);
    t1.sync(2020);
    t1.nibbles({0xD5, 0xAA, 0x96});
    t1.sync(1977);
    mount(imageOf({t0.track, t1.track}));
    diskAccess(motorOn);
    diskAccess(phaseOn(0));
    ASSERT_TRUE(findMarker(3000));
    for (uint16_t access : {phaseOn(1), uint16_t(phaseOn(0) - 1), phaseOn(2), uint16_t(phaseOn(1) - 1)})
        diskAccess(access);
    ASSERT_EQ(driveQuarterTrack(1), 4);
    int nibbles = 0;
    uint8_t window[3] = {0, 0, 0};
    while (nibbles < 6000 && !(window[0] == 0xD5 && window[1] == 0xAA && window[2] == 0x96)) {
        window[0] = window[1];
        window[1] = window[2];
        window[2] = nextNibble();
        ++nibbles;
    }
    EXPECT_LT(nibbles, 40) << "the position was not kept across the step";
}

// After the motor-off access the disk runs on for about a second, bits still arriving; then
// it stops. Switching it on again meanwhile keeps it turning.
TEST_F(WozBits, TheMotorRunsDownForAboutASecond) {
    mount(imageOf({repeated({0x96}, 200, 5)}));
    auto wait = [](int frames) {
        cpuSetPC(testRomLoopAddress);
        runFrames(frames);
    };
    diskAccess(motorOn);
    EXPECT_EQ(nextDataNibble(), 0x96);
    diskAccess(motorOff);
    wait(30);   // half a second
    EXPECT_EQ(nextDataNibble(), 0x96) << "bits stopped arriving at once";
    EXPECT_EQ(diskDrive(1).motorOn, 1);
    wait(36);   // past the second
    diskAccess(readData);
    EXPECT_EQ(diskDrive(1).motorOn, 0) << "the motor never stopped";
    diskAccess(motorOn);
    diskAccess(motorOff);
    wait(40);
    diskAccess(motorOn);   // switched on again while running down
    wait(40);
    EXPECT_EQ(nextDataNibble(), 0x96);
    EXPECT_EQ(diskDrive(1).motorOn, 1);
}

// Track 0 of a sector image as bits in WOZ 1 and 2, and as flux timing in WOZ 2.1 (with a long
// quiet stretch in its gap, written with 255's carry), gives back all sixteen sectors.
TEST_F(WozBits, BitAndFluxTracksGiveBackTheirSectors) {
    const std::vector<uint8_t> sectors = patternBytes(sectorImageLength, 77);
    const std::vector<uint8_t> nibbles = sectorTrackNibbles(sectors.data(), 0);
    Cells cells;
    for (size_t i = 0; i < nibbles.size(); ++i) {
        if (i == nibbles.size() - 32) cells.quiet(20);
        if (nibbles[i] == 0xFF) cells.sync(1);
        else cells.nibble(nibbles[i]);
    }
    struct Case {
        const char* name;
        int version;
        bool flux;
    };
    for (const Case& k : {Case{"WOZ 1 bits", 1, false}, Case{"WOZ 2 bits", 2, false}, Case{"WOZ 2.1 flux", 2, true}}) {
        SCOPED_TRACE(k.name);
        freshMachine();
        WozTestImage image = imageOf({k.flux ? fluxFromCells(cells.track) : cells.track});
        image.version = k.version;
        mount(image);
        DecodedTrack decoded{};
        readTrackSectors(decoded);
        for (uint8_t s = 0; s < diskSectorsPerTrack; ++s) {
            ASSERT_TRUE(decoded.found[s]) << "sector " << int(s);
            EXPECT_EQ(0, std::memcmp(decoded.bytes[s], sectors.data() + sectorFileOffset(ImageKind::DosOrder, 0, s),
                                     diskSectorSize)) << "sector " << int(s);
        }
    }
}

uint8_t decode44(uint8_t odd, uint8_t even) { return uint8_t(((odd << 1) | 1) & even); }

// Finds sector `sector`'s address field on the track under the head (the motor on); false when
// it never passes.
bool findAddressField(uint8_t sector) {
    for (int tries = 0; tries < 40; ++tries) {
        if (!findMarker(8000)) return false;
        uint8_t field[10];
        for (uint8_t& b : field) b = nextNibble();
        if (decode44(field[4], field[5]) == sector && field[8] == 0xDE && field[9] == 0xAA) return true;
    }
    return false;
}

// Just after a sector's address field, writes its data field as the Apple's write routine does:
// five sync nibbles 40 cycles apart, then the field's nibbles 32 apart; then (unless told not
// to) the motor goes off, which sends the track out while the disk runs down.
void writeDataField(const uint8_t* data, uint8_t sector, bool motorOffAfter = true) {
    uint8_t nibbles[nibblesPerSector];
    nibblizeSector(data, diskVolume, 0, sector, nibbles, 0);
    diskAccess(q6On);
    diskAccess(q7Off);
    runCycles(40);
    diskWrite(q7On, 0xFF);
    for (int i = 0; i < 4; ++i) {
        runCycles(40);
        diskWrite(q6On, 0xFF);
    }
    for (int i = 25; i < nibblesPerSector; ++i) {
        runCycles(32);
        diskWrite(q6On, nibbles[i]);
    }
    runCycles(32);
    diskWrite(q6On, 0xFF);
    runCycles(32);
    diskAccess(q7Off);
    diskAccess(q6Off);
    if (motorOffAfter) diskAccess(motorOff);
}

// A sector written the way the Apple's write routine does it, five sync nibbles 40 cycles
// apart and the data field 32 apart, goes into the WOZ file as bits; the track keeps its length
// and the file its CRC, and every other sector stays as it was.
TEST_F(WozBits, ASectorWrittenAsCellsReachesTheFile) {
    const std::vector<uint8_t> sectors = patternBytes(sectorImageLength, 78);
    const std::string path = dir.write("write.woz", wozFromSectorImage(2, sectors));
    const size_t length = readFile(path).size();
    mountImage(1, path);
    ASSERT_EQ(diskDrive(1).writeProtected, 0);
    diskAccess(motorOn);
    const uint8_t sector = 5;
    ASSERT_TRUE(findAddressField(sector));
    const std::vector<uint8_t> data = patternBytes(diskSectorSize, 79);
    writeDataField(data.data(), sector);
    const std::vector<uint8_t> file = readFile(path);
    EXPECT_EQ(file.size(), length);
    closeDrive(1);
    mountImage(1, path);
    ASSERT_TRUE(driveHasImage(1)) << "the written file no longer opens: " << driveMessage(1);
    DecodedTrack decoded{};
    readTrackSectors(decoded);
    for (uint8_t s = 0; s < diskSectorsPerTrack; ++s) {
        ASSERT_TRUE(decoded.found[s]) << "sector " << int(s);
        const uint8_t* expected = s == sector ? data.data() : sectors.data() + sectorFileOffset(ImageKind::DosOrder, 0, s);
        EXPECT_EQ(0, std::memcmp(decoded.bytes[s], expected, diskSectorSize)) << "sector " << int(s);
    }
}

// The disk trace has a line for each event, in the order they happened; a trace that cannot be
// written says so when it is closed.
TEST_F(WozBits, TheDiskTraceTellsEachEvent) {
    mount(imageOf({repeated({0x96}, 200, 5), repeated({0xAB}, 200, 5)}));
    const std::string log = dir.file("disk.log");
    ASSERT_TRUE(openDiskLog(log.c_str()));
    diskAccess(motorOn);
    diskAccess(phaseOn(0));
    nextDataNibble();
    diskAccess(phaseOn(1));
    diskAccess(uint16_t(phaseOn(0) - 1));
    diskAccess(phaseOn(2));
    diskAccess(uint16_t(phaseOn(1) - 1));
    nextDataNibble();
    diskAccess(q6On);
    diskWrite(q7On, 0xFF);
    runCycles(40);
    diskAccess(q7Off);
    diskAccess(q6Off);
    diskAccess(motorOff);
    cpuSetPC(testRomLoopAddress);
    runFrames(70);
    diskAccess(readData);
    ASSERT_TRUE(closeDiskLog());
    std::vector<std::string> events;
    std::vector<unsigned long long> cycles;
    const std::string text = dir.readText("disk.log");
    for (size_t at = 0; at < text.size();) {
        const size_t lineEnd = text.find('\n', at);
        const std::string line = text.substr(at, lineEnd - at);
        at = lineEnd + 1;
        unsigned long long cycle = 0;
        char rest[64] = "";
        ASSERT_EQ(std::sscanf(line.c_str(), "%llu drive 1 %63[^\n]", &cycle, rest), 2) << line;
        cycles.push_back(cycle);
        events.push_back(rest);
    }
    const std::vector<std::string> expected = {"motor on", "read 0.00", "head 0.25", "head 0.50", "head 0.75",
                                               "head 1.00", "read 1.00", "write 1.00", "motor off", "motor stopped"};
    EXPECT_EQ(events, expected);
    EXPECT_TRUE(std::is_sorted(cycles.begin(), cycles.end()));
    ASSERT_TRUE(openDiskLog("/dev/full"));
    diskAccess(motorOff);
    diskAccess(motorOn);
    EXPECT_FALSE(closeDiskLog()) << "a trace that could not be written looks written";
}

// The state image's section keeps the head between tracks and the motor running down; a payload
// that could not come from a drive is refused before anything changes.
TEST_F(WozBits, TheBitStateSectionKeepsTheHeadAndTheMotor) {
    mount(imageOf({repeated({0x96}, 200, 5)}));
    diskAccess(motorOn);
    diskAccess(phaseOn(0));
    diskAccess(phaseOn(1));
    diskAccess(motorOff);
    ASSERT_EQ(driveQuarterTrack(1), 1);
    uint8_t payload[diskBitStateSize];
    ASSERT_EQ(diskSaveBitState(payload, sizeof payload), diskBitStateSize);
    EXPECT_EQ(diskSaveBitState(payload, sizeof payload - 1), 0u);
    EXPECT_TRUE(diskCheckBitState(payload, sizeof payload));
    EXPECT_FALSE(diskCheckBitState(payload, sizeof payload - 1));
    uint8_t wrong[diskBitStateSize];
    std::memcpy(wrong, payload, sizeof wrong);
    wrong[1] = 200;   // drive 1's quarter track
    EXPECT_FALSE(diskCheckBitState(wrong, sizeof wrong));
    diskAccess(phaseOn(2));
    diskAccess(uint16_t(phaseOn(0) - 1));
    ASSERT_NE(driveQuarterTrack(1), 1);
    diskLoadBitState(payload, sizeof payload);
    EXPECT_EQ(driveQuarterTrack(1), 1);
    EXPECT_EQ(nextDataNibble(), 0x96) << "the track under the head reads again";
    cpuSetPC(testRomLoopAddress);
    runFrames(70);
    diskAccess(readData);
    EXPECT_EQ(diskDrive(1).motorOn, 0) << "the run-down went on where it was";
    diskBitStateAbsent();
    EXPECT_EQ(driveQuarterTrack(1), 2 * diskDrive(1).headPosition);
}

}  // namespace

namespace {

// The stream's quick way (runs of cells taken at once) leaves the register, the amplifier and
// the noise exactly where the cell-by-cell way does, at every poll, on a track of random cells
// with quiet stretches in it, polled at random pauses; and a poll that answers from the cells
// worked out ahead reads what they read.
TEST(BitStream, RunsOfCellsAtOnceReadAsCellByCell) {
    std::vector<uint8_t> cells(bitTrackBytes, 0);
    uint32_t state = 12345;
    auto next = [&state]() {
        state = state * 1103515245u + 12345u;
        return state >> 16;
    };
    const uint32_t bitCount = 20011;
    for (uint32_t i = 0; i < bitCount; ++i) {
        const bool quietStretch = (i / 500) % 7 == 3;   // runs of noise now and then
        if (!quietStretch && next() % 3 != 0) cells[i / 8] |= uint8_t(0x80 >> (i % 8));
    }
    std::vector<uint8_t> copy = cells;
    BitStream quick{cells.data(), bitCount, 0, 0, 0, standardBitTiming, StreamMode::Read, 0, 0, 0, 0, 0, 0,
                    noiseStateFromSeed(3)};
    BitStream slow{copy.data(), bitCount, 0, 0, 0, standardBitTiming, StreamMode::Read, 0, 0, 0, 0, 0, 0,
                   noiseStateFromSeed(3)};
    std::vector<uint8_t> third = cells;
    BitStream polled{third.data(), bitCount, 0, 0, 0, standardBitTiming, StreamMode::Read, 0, 0, 0, 0, 0, 0,
                     noiseStateFromSeed(3)};
    uint32_t now = 0;
    for (int poll = 0; poll < 200000; ++poll) {
        now += 1 + next() % 40;
        streamCatchUp(quick, now);
        streamCatchUpCellByCell(slow, now);
        ASSERT_EQ(streamRegister(quick), streamRegister(slow)) << "poll " << poll;
        // polls that answer from the cells worked out ahead read the same, however they fall
        const uint8_t read = streamPoll(polled, now);
        ASSERT_EQ(read, streamRegister(slow)) << "poll " << poll;
        if (poll % 5 == 0) {
            streamCatchUp(polled, now);
            ASSERT_EQ(polled.position, slow.position) << "poll " << poll;
            ASSERT_EQ(polled.noise, slow.noise) << "poll " << poll;
        }
        ASSERT_EQ(quick.position, slow.position) << "poll " << poll;
        ASSERT_EQ(quick.holdCells, slow.holdCells) << "poll " << poll;
        ASSERT_EQ(quick.shift, slow.shift) << "poll " << poll;
        ASSERT_EQ(quick.window, slow.window) << "poll " << poll;
        ASSERT_EQ(quick.fraction, slow.fraction) << "poll " << poll;
        ASSERT_EQ(quick.noise, slow.noise) << "poll " << poll;
    }
}

// Sector and nibble images as exact timing turns them: as bit cells made from their nibbles.
class ImageCells : public WozBits {
protected:
    void SetUp() override {
        WozBits::SetUp();
        setMachineTiming(CpuTiming::exact);
    }
    // Drive 1 holds `file` as `name`, its kind from the name as the file selector takes it.
    std::string mountFile(const char* name, const std::vector<uint8_t>& file) {
        const std::string path = dir.write(name, file);
        mountImage(1, path);
        EXPECT_TRUE(driveHasImage(1)) << driveMessage(1);
        return path;
    }
};

// Whether a state image would keep the drives' bit state (their "DSK2" section).
bool driveBitStateSaved() {
    uint8_t payload[diskBitStateSize];
    return diskSaveBitState(payload, sizeof payload) != 0;
}

// The sectors of a DOS-order image: physical sector s of each track where DOS order keeps it.
const uint8_t* physicalSector(const std::vector<uint8_t>& dosOrder, uint16_t track, uint8_t s) {
    return dosOrder.data() + sectorFileOffset(ImageKind::DosOrder, track, s);
}

// The same disk as each kind of file: the sectors in either order, behind a 2MG header, or as
// a nibble image of the rings our encoder lays out.
std::vector<uint8_t> asKind(const std::vector<uint8_t>& dosOrder, const char* kind) {
    std::vector<uint8_t> prodosOrder(sectorImageLength);
    for (uint16_t t = 0; t < diskTracks; ++t)
        for (uint8_t s = 0; s < diskSectorsPerTrack; ++s)
            std::memcpy(prodosOrder.data() + sectorFileOffset(ImageKind::ProdosOrder, t, s),
                        physicalSector(dosOrder, t, s), diskSectorSize);
    if (std::strcmp(kind, "po") == 0) return prodosOrder;
    if (std::strcmp(kind, "2mg") == 0) return withTwoMgHeader(prodosOrder, 1, 0, 64);
    if (std::strcmp(kind, "nib") != 0) return dosOrder;
    std::vector<uint8_t> nib;
    for (uint8_t t = 0; t < diskTracks; ++t) {
        const std::vector<uint8_t> ring = expectedRing(dosOrder.data() + t * diskTrackBytes, false, t);
        nib.insert(nib.end(), ring.begin(), ring.end());
    }
    return nib;
}

// In exact timing every kind turns as bit cells, as a WOZ image does: a reader finds all sixteen
// sectors of track 0, and the motor runs on after the motor-off access. Classic timing keeps the
// old nibble every 32 cycles, whose motor stops at once.
TEST_F(ImageCells, EveryKindTurnsAsCellsInExactTiming) {
    const std::vector<uint8_t> sectors = patternBytes(sectorImageLength, 81);
    for (const char* kind : {"dsk", "po", "2mg", "nib"}) {
        for (CpuTiming timing : {CpuTiming::exact, CpuTiming::classic}) {
            SCOPED_TRACE(std::string(kind) + (timing == CpuTiming::exact ? " exact" : " classic"));
            freshMachine();
            setMachineTiming(timing);
            const std::string name = std::string("cells.") + kind;
            mountFile(name.c_str(), asKind(sectors, kind));
            DecodedTrack decoded{};
            readTrackSectors(decoded);
            // the nibble every 32 cycles turns only 6,250 of a nibble track's 6,656, as it always did
            const uint8_t sectorsRead = timing == CpuTiming::classic && std::strcmp(kind, "nib") == 0 ? 15 : 16;
            for (uint8_t s = 0; s < sectorsRead; ++s) {
                ASSERT_TRUE(decoded.found[s]) << "sector " << int(s);
                EXPECT_EQ(0, std::memcmp(decoded.bytes[s], physicalSector(sectors, 0, s), diskSectorSize))
                    << "sector " << int(s);
            }
            diskAccess(motorOff);
            EXPECT_EQ(diskDrive(1).motorOn, timing == CpuTiming::exact ? 1 : 0);
            EXPECT_EQ(driveBitStateSaved(), timing == CpuTiming::exact);
        }
    }
}

// A change of timing while the disk turns reads the track again the other way from the head's
// place, whichever way it goes, and a write made as cells just before reaches the file first.
TEST_F(ImageCells, ATimingChangeWhileTurningReadsTheTrackTheOtherWay) {
    const std::vector<uint8_t> sectors = patternBytes(sectorImageLength, 88);
    const std::vector<uint8_t> data = patternBytes(diskSectorSize, 89);
    const std::string path = mountFile("switch.dsk", sectors);
    diskAccess(motorOn);
    ASSERT_TRUE(findAddressField(9));
    writeDataField(data.data(), 9, false);   // the motor still on: the track is not out yet
    for (CpuTiming timing : {CpuTiming::classic, CpuTiming::exact}) {
        SCOPED_TRACE(timing == CpuTiming::exact ? "to exact" : "to classic");
        setMachineTiming(timing);
        DecodedTrack decoded{};
        readTrackSectors(decoded);
        for (uint8_t s = 0; s < diskSectorsPerTrack; ++s) {
            ASSERT_TRUE(decoded.found[s]) << "sector " << int(s);
            const uint8_t* expected = s == 9 ? data.data() : physicalSector(sectors, 0, s);
            EXPECT_EQ(0, std::memcmp(decoded.bytes[s], expected, diskSectorSize)) << "sector " << int(s);
        }
    }
    std::vector<uint8_t> expected = sectors;
    std::memcpy(expected.data() + sectorFileOffset(ImageKind::DosOrder, 0, 9), data.data(), diskSectorSize);
    EXPECT_TRUE(readFile(path) == expected);
}

// A sector image turning as cells keeps its head between tracks, its magnets and its run-down in
// the state image's bit section too: track 0 reads again from quarter track 0.25 after a load.
TEST_F(ImageCells, TheBitStateSectionKeepsASectorImagesHead) {
    mountFile("state.dsk", patternBytes(sectorImageLength, 90));
    diskAccess(motorOn);
    diskAccess(phaseOn(0));
    diskAccess(phaseOn(1));
    ASSERT_EQ(driveQuarterTrack(1), 1);
    uint8_t payload[diskBitStateSize];
    ASSERT_EQ(diskSaveBitState(payload, sizeof payload), diskBitStateSize);
    diskAccess(phaseOn(2));
    diskAccess(uint16_t(phaseOn(0) - 1));
    diskAccess(uint16_t(phaseOn(1) - 1));
    ASSERT_EQ(driveQuarterTrack(1), 4);
    diskLoadBitState(payload, sizeof payload);
    EXPECT_EQ(driveQuarterTrack(1), 1);
    EXPECT_TRUE(findMarker(8000)) << "track 0 reads again under quarter track 0.25";
    EXPECT_EQ(diskDrive(1).motorOn, 1);
}

// The conversion itself: each sync byte (an $FF beside another) takes ten cells, a lone $FF in
// a data field eight, and the latch gathers the very nibbles back from them.
TEST_F(ImageCells, NibblesBecomeCellsWithTenCellSyncBytes) {
    const uint8_t nibbles[] = {0xFF, 0xFF, 0xFF, 0xD5, 0xAA, 0xFF, 0x96, 0xFF, 0xFF, 0xEB};
    uint8_t bits[16];
    EXPECT_EQ(cellsFromNibbles(nibbles, sizeof nibbles, bits, sizeof bits), 5 * 10 + 5 * 8u);
    const uint8_t expected[] = {0xFF, 0x3F, 0xCF, 0xF3, 0x56, 0xAB, 0xFE, 0x5B, 0xFC, 0xFF, 0x3A, 0xC0};
    for (size_t i = 0; i < sizeof expected; ++i) EXPECT_EQ(bits[i], expected[i]) << "byte " << i;
    uint8_t back[16];
    uint32_t zeros[16];
    WozRing ring{back, zeros, 16, 0, 0, 0};
    wozBitsToNibbles(bits, 90, ring);
    ASSERT_EQ(ring.count, sizeof nibbles);
    std::vector<uint8_t> got(back, back + ring.count);
    std::rotate(got.begin(), std::find(got.begin(), got.end(), 0xD5) - 3, got.end());
    EXPECT_EQ(got, std::vector<uint8_t>(nibbles, nibbles + sizeof nibbles));
}

// The conversion lays a nibble's eight cells at once wherever they fall in the bytes: it gives the
// very cells laid one at a time, over a ring whose sync bytes start nibbles at each of the bits
// a nibble can start at (every other one), whole or cut short at each room, with whatever lay in
// the room before cleared.
TEST_F(ImageCells, NibblesBecomeTheCellsLaidOneAtATime) {
    std::vector<uint8_t> nibbles;
    for (uint32_t i = 0; i < 40; ++i) {
        for (uint32_t k = 0; k < i % 5; ++k) nibbles.push_back(0xFF);   // runs of 0 to 4: 0 to 8 cells more
        nibbles.push_back(uint8_t(0x96 + i * 37));
    }
    const uint32_t count = uint32_t(nibbles.size());
    for (const uint32_t capacity : {4u, 7u, 13u, 29u, 64u, 512u}) {
        std::vector<uint8_t> expected(capacity, 0);
        uint32_t at = 0;
        for (uint32_t i = 0; i < count; ++i) {
            const bool sync = nibbles[i] == 0xFF &&
                              (nibbles[(i + 1) % count] == 0xFF || nibbles[(i + count - 1) % count] == 0xFF);
            const uint32_t cells = sync ? 10 : 8;
            if (at + cells > capacity * 8) break;
            for (uint32_t b = 0; b < 8; ++b)
                if (nibbles[i] & (0x80 >> b)) expected[(at + b) / 8] |= uint8_t(0x80 >> ((at + b) % 8));
            at += cells;
        }
        std::vector<uint8_t> bits(capacity, 0xA5);
        EXPECT_EQ(cellsFromNibbles(nibbles.data(), count, bits.data(), capacity), at) << capacity << " bytes";
        EXPECT_EQ(bits, expected) << capacity << " bytes";
    }
}

// A sector written as cells goes into a DSK or NIB file as its bytes, and only there: the DSK
// changes in that sector's 256 bytes and nowhere else, the NIB keeps its length and the other
// tracks, and both read back with the new sector among the old.
TEST_F(ImageCells, ASectorWrittenAsCellsReachesASectorOrNibbleImage) {
    const std::vector<uint8_t> sectors = patternBytes(sectorImageLength, 82);
    const std::vector<uint8_t> data = patternBytes(diskSectorSize, 83);
    const uint8_t sector = 5;
    for (const char* kind : {"dsk", "nib"}) {
        SCOPED_TRACE(kind);
        freshMachine();
        setMachineTiming(CpuTiming::exact);
        const std::vector<uint8_t> before = asKind(sectors, kind);
        const std::string path = mountFile((std::string("write.") + kind).c_str(), before);
        diskAccess(motorOn);
        ASSERT_TRUE(findAddressField(sector));
        writeDataField(data.data(), sector);
        EXPECT_FALSE(consoleHas("cannot")) << consoleText();
        const std::vector<uint8_t> after = readFile(path);
        ASSERT_EQ(after.size(), before.size());
        if (std::strcmp(kind, "dsk") == 0) {
            std::vector<uint8_t> expected = before;
            const uint32_t at = sectorFileOffset(ImageKind::DosOrder, 0, sector);
            std::memcpy(expected.data() + at, data.data(), diskSectorSize);
            EXPECT_TRUE(after == expected);
        } else {
            EXPECT_TRUE(std::equal(after.begin() + nibbleTrackLength, after.end(), before.begin() + nibbleTrackLength));
            EXPECT_FALSE(std::equal(after.begin(), after.begin() + nibbleTrackLength, before.begin()));
        }
        closeDrive(1);
        mountImage(1, path);
        DecodedTrack decoded{};
        readTrackSectors(decoded);
        for (uint8_t s = 0; s < diskSectorsPerTrack; ++s) {
            ASSERT_TRUE(decoded.found[s]) << "sector " << int(s);
            const uint8_t* expected = s == sector ? data.data() : physicalSector(sectors, 0, s);
            EXPECT_EQ(0, std::memcmp(decoded.bytes[s], expected, diskSectorSize)) << "sector " << int(s);
        }
    }
}

// A track that took a store but no cell (write mode left on the same cycle) goes back byte for
// byte: a nibble image of any nibbles with their top bit set, its sync bytes among them, and a
// sector image.
TEST_F(ImageCells, ATrackWrittenUnchangedGoesBackByteForByte) {
    std::vector<uint8_t> nib = patternBytes(nibbleImageLength, 84);
    for (size_t i = 0; i < nib.size(); ++i) nib[i] = (i % 97) < 12 ? 0xFF : uint8_t(nib[i] | 0x80);
    const std::vector<uint8_t> dsk = patternBytes(sectorImageLength, 85);
    for (const auto& [name, file] : {std::pair{"same.nib", nib}, std::pair{"same.dsk", dsk}}) {
        SCOPED_TRACE(name);
        freshMachine();
        setMachineTiming(CpuTiming::exact);
        const std::string path = mountFile(name, file);
        diskAccess(motorOn);
        runCycles(30000);
        diskAccess(readData);
        diskAccess(q6On);
        diskWrite(q7On, 0xFF);
        diskAccess(q7Off);
        diskAccess(q6Off);
        diskAccess(motorOff);
        EXPECT_TRUE(readFile(path) == file);
        EXPECT_FALSE(consoleHas("Drive 1")) << consoleText();
    }
}

// Written cells that the kind cannot hold are said, never silently dropped, and leave the file
// as it was: a data field whose nibbles make no sector, and a nibble track rewritten with more
// nibbles than its 6,656.
TEST_F(ImageCells, WrittenCellsThatTheKindCannotHoldAreSaid) {
    const std::vector<uint8_t> sectors = patternBytes(sectorImageLength, 86);
    const std::vector<uint8_t> dsk = asKind(sectors, "dsk");
    std::string path = mountFile("bad.dsk", dsk);
    diskAccess(motorOn);
    ASSERT_TRUE(findAddressField(5));
    const std::vector<uint8_t> data = patternBytes(diskSectorSize, 87);
    writeDataField(data.data(), 5);   // a good one first, then a broken one over it
    EXPECT_FALSE(consoleHas("cannot be read"));
    consoleClear();
    const std::vector<uint8_t> good = readFile(path);
    diskAccess(motorOn);
    ASSERT_TRUE(findAddressField(5));
    diskAccess(q6On);
    diskAccess(q7Off);
    runCycles(40);
    diskWrite(q7On, 0xFF);
    for (int i = 0; i < 340; ++i) {   // a data prologue, then nibbles the 6-and-2 code never writes
        runCycles(32);
        diskWrite(q6On, i < 5 ? 0xFF : (i == 5 ? 0xD5 : (i == 6 ? 0xAA : (i == 7 ? 0xAD : 0xAA))));
    }
    diskAccess(q7Off);
    diskAccess(q6Off);
    diskAccess(motorOff);
    EXPECT_TRUE(consoleHas("1 of the 16 sectors of track 0")) << consoleText();
    EXPECT_TRUE(readFile(path) == good);
    DiskMessage message{};
    bool said = false;
    while (takeDiskMessage(message)) said = said || std::strstr(message.brief, "track 0 partly written") != nullptr;
    EXPECT_TRUE(said);

    freshMachine();
    setMachineTiming(CpuTiming::exact);
    const std::vector<uint8_t> nib = asKind(sectors, "nib");
    path = mountFile("long.nib", nib);
    diskAccess(motorOn);
    diskAccess(q6On);
    diskWrite(q7On, 0x96);
    for (int i = 0; i < 7200; ++i) {   // eight cells each, over a revolution whose sync bytes took ten
        runCycles(32);
        diskWrite(q6On, 0x96);
    }
    diskAccess(q7Off);
    diskAccess(q6Off);
    diskAccess(motorOff);
    EXPECT_TRUE(consoleHas("Drive 1: what the Apple wrote on track 0")) << consoleText();
    EXPECT_TRUE(readFile(path) == nib);
}

}  // namespace
