// tests/firmware/proDosCopyTest.cpp: ProDOS copies $C663-$C6EA of the Disk II ROM into its own
// memory, points six branches at its own code, writes $AC at $C6D4 and appends LDX $2B, CLC,
// RTS. This test does the same with stubs of its own, on a nibble image made here, so the
// fixed points of disk.rom are checked without ProDOS.
#include <gtest/gtest.h>

#include "bus/bus.h"
#include "cards/diskII.h"
#include "firmwareHarness.h"
#include "support/machineForTest.h"

namespace {
constexpr uint8_t translate[64] = {
    0x96, 0x97, 0x9A, 0x9B, 0x9D, 0x9E, 0x9F, 0xA6, 0xA7, 0xAB, 0xAC, 0xAD, 0xAE, 0xAF, 0xB2, 0xB3,
    0xB4, 0xB5, 0xB6, 0xB7, 0xB9, 0xBA, 0xBB, 0xBC, 0xBD, 0xBE, 0xBF, 0xCB, 0xCD, 0xCE, 0xCF, 0xD3,
    0xD6, 0xD7, 0xD9, 0xDA, 0xDB, 0xDC, 0xDD, 0xDE, 0xDF, 0xE5, 0xE6, 0xE7, 0xE9, 0xEA, 0xEB, 0xEC,
    0xED, 0xEE, 0xEF, 0xF2, 0xF3, 0xF4, 0xF5, 0xF6, 0xF7, 0xF9, 0xFA, 0xFB, 0xFC, 0xFD, 0xFE, 0xFF};
constexpr uint32_t nibbleTrack = 6656;
constexpr uint8_t volume = 254;

uint8_t sectorByte(int track, int sector, int i) { return static_cast<uint8_t>(track * 16 + sector * 7 + i); }

// One sector in 16-sector format: sync, address field (4-and-4), data field (6-and-2).
void appendSector(std::vector<uint8_t>& out, int track, int sector, bool spoilData) {
    for (int i = 0; i < 16; ++i) out.push_back(0xFF);
    out.insert(out.end(), {0xD5, 0xAA, 0x96});
    const uint8_t fields[4] = {volume, static_cast<uint8_t>(track), static_cast<uint8_t>(sector),
                               static_cast<uint8_t>(volume ^ track ^ sector)};
    for (uint8_t v : fields) {
        out.push_back(static_cast<uint8_t>((v >> 1) | 0xAA));
        out.push_back(static_cast<uint8_t>(v | 0xAA));
    }
    out.insert(out.end(), {0xDE, 0xAA, 0xEB, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xD5, 0xAA, 0xAD});
    uint8_t b[258] = {};
    for (int i = 0; i < 256; ++i) b[i] = sectorByte(track, sector, i);
    uint8_t values[342];
    auto swapped = [](uint8_t x) { return static_cast<uint8_t>(((x & 1) << 1) | ((x >> 1) & 1)); };
    for (int i = 0; i < 86; ++i) {
        values[i] = static_cast<uint8_t>(swapped(b[i]) | swapped(b[i + 86]) << 2 | swapped(b[i + 172]) << 4);
    }
    for (int i = 0; i < 256; ++i) values[86 + i] = static_cast<uint8_t>(b[i] >> 2);
    uint8_t previous = 0;
    for (int i = 0; i < 342; ++i) {
        uint8_t nibble = translate[(values[i] ^ previous) & 0x3F];
        if (spoilData && i == 100) nibble = translate[((values[i] ^ previous) + 1) & 0x3F];
        out.push_back(nibble);
        previous = values[i];
    }
    out.push_back(translate[previous & 0x3F]);
    out.insert(out.end(), {0xDE, 0xAA, 0xEB});
}

// Tracks 0 and 3 hold sixteen sectors; sector 9 of track 0 has one wrong data nibble.
std::vector<uint8_t> nibbleImage() {
    std::vector<uint8_t> image(35 * nibbleTrack, 0xFF);
    for (int track : {0, 3}) {
        std::vector<uint8_t> nibbles;
        for (int sector = 0; sector < 16; ++sector) appendSector(nibbles, track, sector, track == 0 && sector == 9);
        std::copy(nibbles.begin(), nibbles.end(), image.begin() + track * nibbleTrack);
    }
    return image;
}

// The stubs sit just below the copy, where every patched branch reaches them.
constexpr uint16_t copyBase = 0x6000;   // $C6xx is copied to $60xx
constexpr uint16_t readNext = 0x6040;   // read a nibble, then into the copy at $6063
constexpr uint16_t giveUp = 0x6048;     // counts at $0290, then seeks an address field again
constexpr uint16_t retry = 0x604F;      // counts at $0291 (a bad data field), then gives up
constexpr uint16_t wrongTrack = 0x6054; // keeps $40 at $0292, then gives up
constexpr uint16_t seekData = 0x605B;   // seeks the data field
constexpr uint16_t readSector = 0x0980;   // clear of page 3, which the reader fills

void patch(uint16_t branch, uint16_t target) {
    loadMainRam(static_cast<uint16_t>(branch + 1), {static_cast<uint8_t>(target - (branch + 2))});
}

void loadProDosCopy() {
    const std::vector<uint8_t> rom = firmwareFile("disk.rom");
    ASSERT_EQ(rom.size(), 0x100u);
    loadMainRam(copyBase + 0x63, rom.data() + 0x63, 0xEB - 0x63);
    patch(copyBase + 0x65, readNext);
    patch(copyBase + 0x7B, giveUp);
    patch(copyBase + 0x81, retry);
    patch(copyBase + 0x9C, giveUp);
    patch(copyBase + 0xA2, wrongTrack);
    patch(copyBase + 0xA4, seekData);
    loadMainRam(copyBase + 0xD4, {0xAC});
    loadMainRam(copyBase + 0xEB, {0xA6, 0x2B, 0x18, 0x60});   // LDX $2B; CLC; RTS
    loadMainRam(readNext, {0xAD, 0xEC, 0xC0, 0x10, 0xFB, 0x4C, 0x63, 0x60});
    loadMainRam(giveUp, {0xEE, 0x90, 0x02, 0x18, 0x08, 0x80, 0xF1});
    loadMainRam(retry, {0xEE, 0x91, 0x02, 0x80, 0xF4});
    loadMainRam(wrongTrack, {0xA5, 0x40, 0x8D, 0x92, 0x02, 0x80, 0xED});
    loadMainRam(seekData, {0x38, 0x08, 0x80, 0xE1});
    loadMainRam(readSector, {0x18, 0x08, 0x4C, 0x40, 0x60});   // CLC; PHP; JMP readNext
    // The nibble table the boot code leaves at $02D6 + nibble, which ProDOS's copy reads.
    for (int value = 0; value < 64; ++value) loadMainRam(static_cast<uint16_t>(0x02D6 + translate[value]), {static_cast<uint8_t>(value)});
}

}

TEST(ProDosCopy, ReadsThroughTheFixedPoints) {
    struct CopyCase {
        const char* name;
        int headTrack, track, sector;
        bool done;                // the appended RTS came back
        bool bad;                 // a bad data field: it must come to the retry branch, never back
        int wrongTrackSeen;       // -1: the wrong-track stub was not reached
    };
    constexpr CopyCase cases[] = {
        {"trackZero", 0, 0, 3, true, false, -1},
        {"steppedTrack", 3, 3, 7, true, false, -1},
        {"badDataChecksum", 0, 0, 9, false, true, -1},
        {"wrongTrack", 3, 0, 3, false, false, 3},
    };
    for (uint16_t length : {uint16_t{6250}, uint16_t{6656}}) {
        for (const CopyCase& c : cases) {
            SCOPED_TRACE(std::string(c.name) + (length == 6250 ? " timed" : " every read"));
            BootDir dir;
            resetMachineOnOurFirmware(MachineModel::II);
            setDiskTrackLength(length);
            insertFloppy(dir.write("copy.nib", nibbleImage()), 1);
            uint8_t record[diskDriveRecordSize];
            diskSaveDriveRecord(1, record);
            record[96] = static_cast<uint8_t>(c.headTrack * 2);
            record[98] = static_cast<uint8_t>((c.headTrack * 2) & 3);
            diskLoadDriveRecord(1, record);
            ASSERT_TRUE(driveHasImage(1));
            ASSERT_EQ(driveImageKind(1), ImageKind(1));
            loadProDosCopy();
            loadMainRam(0x0292, {0xFF});
            loadProgram(0x0900, {
                0xA2, 0x60, 0x86, 0x2B,                    // X = $60 = $2B
                0xBD, 0x89, 0xC0, 0xBD, 0x8A, 0xC0, 0xBD, 0x8E, 0xC0,   // motor on, drive 1, read
                0xA9, 0x00, 0x85, 0x26, 0xA9, 0x20, 0x85, 0x27,        // buffer $2000
                0xA9, static_cast<uint8_t>(c.sector), 0x85, 0x3D,
                0xA9, static_cast<uint8_t>(c.track), 0x85, 0x41,
                0x20, 0x80, 0x09,                          // JSR readSector
                0x8E, 0x94, 0x02,                          // X on the way back
                0xA9, 0xAA, 0x8D, 0x93, 0x02,              // done
                0x80, 0xFE,
            });
            runFrames(30);   // six turns of the disk
            EXPECT_EQ(ram(0x0293) == 0xAA, c.done) << machineReport();
            if (c.bad) {
                EXPECT_NE(ram(0x0291), 0);
            }
            EXPECT_EQ(ram(0x0292), c.wrongTrackSeen < 0 ? 0xFF : c.wrongTrackSeen);
            if (c.done) {
                EXPECT_EQ(ram(0x0294), 0x60);
                for (int i = 0; i < 256; ++i) ASSERT_EQ(ram(0x2000 + i), sectorByte(c.track, c.sector, i)) << "byte " << i;
            }
        }
    }
    setDiskTrackLength(6250);
}
