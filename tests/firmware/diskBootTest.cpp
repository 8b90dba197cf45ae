// tests/firmware/diskBootTest.cpp: our disk.rom boots images made in the test, through our
// system ROM's slot scan: both sector orders, both disk timings, one and three boot sectors,
// the call-backs DOS and ProDOS make into $C65C, and a head left far out.
#include <gtest/gtest.h>
#include <cstring>

#include "bus/bus.h"
#include "cards/diskII.h"
#include "firmwareHarness.h"

namespace {
constexpr int bootFrames = 60;   // cold start, scan, recalibrate and the reads: about 10 frames
constexpr uint16_t cells = 0x0280;   // where the boot code leaves A, X, $2B, $27 and $3D


// $0800 = sectors; at $0801 the registers and zero page go to the cells, then on to `next`.
std::vector<uint8_t> recordingBootSector(uint8_t sectors, uint16_t next) {
    return {sectors,
            0x8D, 0x80, 0x02,   // STA $0280
            0x8E, 0x81, 0x02,   // STX $0281
            0xA5, 0x2B, 0x8D, 0x82, 0x02,   // $2B
            0xA5, 0x27, 0x8D, 0x83, 0x02,   // $27
            0xA5, 0x3D, 0x8D, 0x84, 0x02,   // $3D
            0x4C, static_cast<uint8_t>(next & 0xFF), static_cast<uint8_t>(next >> 8)};
}

void append(std::vector<uint8_t>& to, const std::vector<uint8_t>& bytes) { to.insert(to.end(), bytes.begin(), bytes.end()); }

struct BootCase {
    const char* name;
    SectorOrder order;
    uint16_t trackLength;
    uint8_t sectors;   // [$0800]; with 3 the text is in physical sector 2 ($0A00)
};
constexpr BootCase bootCases[] = {
    {"dosOrderTimedOneSector", SectorOrder::Dos, 6250, 1},
    {"dosOrderTimedThreeSectors", SectorOrder::Dos, 6250, 3},
    {"dosOrderEveryReadOneSector", SectorOrder::Dos, 6656, 1},
    {"dosOrderEveryReadThreeSectors", SectorOrder::Dos, 6656, 3},
    {"proDosOrderTimedOneSector", SectorOrder::ProDos, 6250, 1},
    {"proDosOrderTimedThreeSectors", SectorOrder::ProDos, 6250, 3},
    {"proDosOrderEveryReadOneSector", SectorOrder::ProDos, 6656, 1},
    {"proDosOrderEveryReadThreeSectors", SectorOrder::ProDos, 6656, 3},
};
}

TEST(DiskBoot, BootSectorsLandAtEightHundredAndShowTheirText) {
    for (const BootCase& c : bootCases) {
        SCOPED_TRACE(c.name);
        BootDir dir;
        std::vector<std::vector<uint8_t>> sectors(3);
        if (c.sectors == 1) {
            sectors[0] = recordingBootSector(1, 0x0819);
            append(sectors[0], showTextCode(0x0819, "DISK BOOT OK"));
        } else {
            sectors[0] = recordingBootSector(3, 0x0A00);
            sectors[1] = {0x5A};   // $0900: the middle sector arrived too
            sectors[2] = showTextCode(0x0A00, "DISK BOOT OK");
        }
        resetMachineOnOurFirmware(MachineModel::II);
        setDiskTrackLength(c.trackLength);
        insertFloppy(dir.write("boot.dsk", floppyImage(c.order, sectors)),
                     c.order == SectorOrder::Dos ? 2 : 3);
        ASSERT_GE(runUntilText("DISK BOOT OK", bootFrames), 0) << machineReport();
        EXPECT_EQ(ram(cells + 0), c.sectors) << "A";
        EXPECT_EQ(ram(cells + 1), 0x60) << "X";
        EXPECT_EQ(ram(cells + 2), 0x60) << "$2B";
        EXPECT_EQ(ram(cells + 3), 0x08 + c.sectors) << "$27";
        EXPECT_EQ(ram(cells + 4), c.sectors) << "$3D";
        if (c.sectors == 3) {
            EXPECT_EQ(ram(0x0900), 0x5A);
        }
        EXPECT_EQ(diskDrive(1).headPosition, 0);
    }
    setDiskTrackLength(6250);
}

// An image put in the drive with no kind chosen (as the command line, the file selector and a
// dropped file do it) is read in the order its name says. The text is in physical sector 2,
// which lies elsewhere in the file in each order: read in the wrong one, it never shows.
TEST(DiskBoot, ImageNameChoosesTheSectorOrder) {
    struct NameCase {
        const char* name;
        SectorOrder order;
        bool boots;
    };
    const NameCase cases[] = {
        {"GAME.PO", SectorOrder::ProDos, true},
        {"game.po", SectorOrder::ProDos, true},
        {"game.do", SectorOrder::Dos, true},
        {"game.dsk", SectorOrder::Dos, true},
        {"game.dsk", SectorOrder::ProDos, false},
    };
    for (const NameCase& c : cases) {
        SCOPED_TRACE(c.name);
        BootDir dir;
        std::vector<std::vector<uint8_t>> sectors(3);
        sectors[0] = recordingBootSector(3, 0x0A00);
        sectors[2] = showTextCode(0x0A00, "DISK BOOT OK");
        resetMachineOnOurFirmware(MachineModel::II);
        ASSERT_EQ(insertDiskImage(1, dir.write(c.name, floppyImage(c.order, sectors)).c_str()), 0);
        EXPECT_EQ(runUntilText("DISK BOOT OK", bootFrames) >= 0, c.boots) << machineReport();
    }
}

// DOS's boot 1 builds $3E/$3F = $C65C from X and jumps through it; ProDOS's block 0 returns
// onto $C65C by RTS and tells its second entry by A. Either way sector 5 lands at $2000 and
// the ROM comes back to $0801.
TEST(DiskBoot, CallBacksFetchAnotherSector) {
    const std::vector<uint8_t> dosWay = {
        0x01, 0x8D, 0x80, 0x02,               // STA $0280: A on each entry
        0xA5, 0x27, 0xC9, 0x09, 0xD0, 0x1A,   // LDA $27; CMP #$09; BNE second
        0x8A, 0x4A, 0x4A, 0x4A, 0x4A,         // TXA; LSR x4: the slot
        0x09, 0xC0, 0x85, 0x3F,               // ORA #$C0; STA $3F
        0xA9, 0x5C, 0x85, 0x3E,               // LDA #$5C; STA $3E
        0xA9, 0x05, 0x85, 0x3D,               // sector 5
        0xA9, 0x20, 0x85, 0x27,               // into $2000
        0xA6, 0x2B, 0x6C, 0x3E, 0x00,         // LDX $2B; JMP ($003E)
    };
    const std::vector<uint8_t> proDosWay = {
        0x01, 0x8D, 0x80, 0x02,               // STA $0280: A on each entry
        0xC9, 0x01, 0xD0, 0x0F,               // CMP #1; BNE second
        0xA9, 0x05, 0x85, 0x3D,               // sector 5
        0xA9, 0x20, 0x85, 0x27,               // into $2000
        0xA9, 0xC6, 0x48, 0xA9, 0x5B, 0x48,   // return address $C65B
        0x60,                                 // RTS onto $C65C
    };
    struct CallBackCase {
        const char* name;
        std::vector<uint8_t> first;
    };
    for (const CallBackCase& c : {CallBackCase{"dos", dosWay}, CallBackCase{"proDos", proDosWay}}) {
        SCOPED_TRACE(c.name);
        BootDir dir;
        std::vector<std::vector<uint8_t>> sectors(6);
        sectors[0] = c.first;
        // second: copy the text of $2000 to the screen; spin.
        append(sectors[0], {0xA2, 0x0B, 0xBD, 0x00, 0x20, 0x9D, 0x00, 0x04, 0xCA, 0x10, 0xF7,
                            0x80, 0xFE});
        sectors[5] = appleText("SECTOR FIVE!");
        resetMachineOnOurFirmware(MachineModel::II);
        insertFloppy(dir.write("callback.dsk", floppyImage(SectorOrder::Dos, sectors)), 2);
        ASSERT_GE(runUntilText("SECTOR FIVE!", bootFrames), 0) << machineReport();
        EXPECT_EQ(ram(cells), 6) << "A = $3D after the second read";
    }
}

// A head left at half-track 40 on phase 3 is brought back to track 0, phase 0, and boots.
TEST(DiskBoot, RecalibratesFromFarOut) {
    BootDir dir;
    resetMachineOnOurFirmware(MachineModel::II);
    insertFloppy(dir.write("far.dsk", textBootFloppy("RECALIBRATED")), 2);
    uint8_t record[diskDriveRecordSize];
    diskSaveDriveRecord(1, record);
    record[96] = 40;   // head position, little-endian
    record[97] = 0;
    record[98] = 3;    // phase
    record[99] = 0;
    diskLoadDriveRecord(1, record);
    ASSERT_EQ(diskDrive(1).headPosition, 40);
    ASSERT_GE(runUntilText("RECALIBRATED", bootFrames), 0) << machineReport();
    EXPECT_EQ(diskDrive(1).headPosition, 0);
    EXPECT_EQ(diskDrive(1).phase, 0);
}
