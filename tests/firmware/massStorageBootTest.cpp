// tests/firmware/massStorageBootTest.cpp: our massstor.rom as the slot-7 boot card and as the
// ProDOS block driver of slots 7 and 5, called the way ProDOS calls it.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include "bus/bus.h"
#include "firmwareHarness.h"
#include "support/machineForTest.h"

namespace {
constexpr int bootFrames = 60;
constexpr uint32_t oneMegabyte = 1048576;


// A hard-disk image whose block 0 boots: it keeps X at $0281 and shows `text`; every other
// block holds its own number in each byte.
std::vector<uint8_t> hardDiskImage(const char* text) {
    std::vector<uint8_t> image(oneMegabyte);
    for (uint32_t i = 512; i < image.size(); ++i) image[i] = static_cast<uint8_t>(i / 512);
    const std::vector<uint8_t> code = showTextCode(0x0804, text);
    image[0] = 0x01;
    image[1] = 0x8E;   // STX $0281
    image[2] = 0x81;
    image[3] = 0x02;
    std::copy(code.begin(), code.end(), image.begin() + 4);
    return image;
}

uint16_t driverEntry(uint8_t slot) {
    return static_cast<uint16_t>(0xC000 | slot << 8 | firmwareFile("massstor.rom")[0xFF]);
}
}

TEST(MassStorageBoot, BootsBlockZeroWithTheSlotInX) {
    BootDir dir;
    resetMachineOnOurFirmware(MachineModel::II);
    attachHardDisk(dir.write("hd.hdv", hardDiskImage("HARD DISK BOOT")));
    ASSERT_GE(runUntilText("HARD DISK BOOT", bootFrames), 0) << machineReport();
    EXPECT_EQ(ram(0x0281), 0x70);
    EXPECT_EQ(ram(0x42), 1) << "the read that booted stays in $42-$47";
    EXPECT_EQ(ram(0x43), 0x70);
    EXPECT_EQ(ram(0x45), 0x08);
}

// Without an image the card hands the scan on (slot 6 boots); entered directly it has no scan
// to go back to, and asks for BASIC, which our ROM does not have.
TEST(MassStorageBoot, WithoutAnImageTheScanGoesOn) {
    BootDir dir;
    resetMachineOnOurFirmware(MachineModel::II);
    setHardDiskEnabled(true);
    insertFloppy(dir.write("floppy.dsk", textBootFloppy("FLOPPY AFTER SCAN")), 2);
    EXPECT_GE(runUntilText("FLOPPY AFTER SCAN", bootFrames), 0) << machineReport();

    resetMachineOnOurFirmware(MachineModel::II);
    setHardDiskEnabled(true);
    loadProgram(0x0300, {0xA9, 0x01, 0x85, 0x00, 0x4C, 0x00, 0xC7});   // $00 = 1; JMP $C700
    EXPECT_GE(runUntilText("APPLESOFT BASIC IS NOT PROVIDED.", bootFrames), 0) << machineReport();
}

TEST(MassStorageDriver, AnswersTheWayProDosExpects) {
    struct DriverCase {
        const char* name;
        uint8_t command, unit;
        uint16_t block;
        bool readOnly;
        bool carry;
        uint8_t a, x, y;   // x and y checked only for STATUS
    };
    constexpr DriverCase cases[] = {
        {"statusCountsBlocks", 0, 0x70, 0, false, false, 0x00, 0x00, 0x08},
        {"readBlockFive", 1, 0x70, 5, false, false, 0x00, 0, 0},
        {"writeToReadOnlyImage", 2, 0x70, 5, true, true, 0x2B, 0, 0},
        {"driveTwoHasNoImage", 1, 0xF0, 0, false, true, 0x28, 0, 0},
        {"commandFourIsAnError", 4, 0x70, 0, false, true, 0x27, 0, 0},
        {"slotFiveFloppyStatus", 0, 0x50, 0, false, false, 0x00, 0x40, 0x0B},
    };
    for (const DriverCase& c : cases) {
        SCOPED_TRACE(c.name);
        BootDir dir;
        const std::string image = dir.write("hd.hdv", hardDiskImage("UNUSED"));
        if (c.readOnly) chmod(image.c_str(), 0444);
        resetMachineOnOurFirmware(MachineModel::II);
        attachHardDisk(image);
        const uint16_t entry = driverEntry(static_cast<uint8_t>((c.unit >> 4) & 7));
        loadProgram(0x0300, {
            0xA9, c.command, 0x85, 0x42,        // command
            0xA9, c.unit, 0x85, 0x43,           // unit
            0xA9, 0x00, 0x85, 0x44,             // buffer $2000
            0xA9, 0x20, 0x85, 0x45,
            0xA9, static_cast<uint8_t>(c.block & 0xFF), 0x85, 0x46,
            0xA9, static_cast<uint8_t>(c.block >> 8), 0x85, 0x47,
            0x20, static_cast<uint8_t>(entry & 0xFF), static_cast<uint8_t>(entry >> 8),   // JSR driver
            0x08, 0x8D, 0x80, 0x02,             // PHP; STA $0280
            0x8E, 0x81, 0x02, 0x8C, 0x82, 0x02, // STX $0281; STY $0282
            0x68, 0x8D, 0x83, 0x02,             // PLA; STA $0283: P
            0x80, 0xFE,                          // BRA *
        });
        runFrames(2);
        EXPECT_EQ(ram(0x0283) & 1, c.carry ? 1 : 0) << machineReport();
        EXPECT_EQ(ram(0x0280), c.a);
        if (c.command == 0) {
            EXPECT_EQ(ram(0x0281), c.x);
            EXPECT_EQ(ram(0x0282), c.y);
        }
        if (c.command == 1 && !c.carry) {
            for (uint16_t i = 0; i < 512; ++i) ASSERT_EQ(ram(0x2000 + i), c.block) << "byte " << i;
        }
        EXPECT_EQ(ram(0x42), c.command) << "$42-$47 are left as they were";
        EXPECT_EQ(ram(0x43), c.unit);
        EXPECT_EQ(ram(0x45), 0x20);
        EXPECT_EQ(ram(0x46), c.block & 0xFF);
    }
}
