// tests/firmware/printerAndSignaturesTest.cpp: our parallel.rom prints through $C090 and
// echoes on the screen, its Pascal entries, and the ID bytes software looks for in our ROMs.
#include <gtest/gtest.h>

#include "bus/bus.h"
#include "cards/printer.h"
#include "firmwareHarness.h"
#include "support/machineForTest.h"

namespace {

// Our firmware on a ][ whose printer writes to a file of the test's own.
class ParallelRom : public ::testing::Test {
protected:
    void SetUp() override {
        resetMachineOnOurFirmware(MachineModel::II);
        resetPrinter();
        ASSERT_TRUE(setPrinterFileName(dir.file("printed.txt").c_str()));
    }
    void TearDown() override { resetPrinter(); }
    std::vector<uint8_t> printed() const { return readFile(dir.file("printed.txt")); }
    BootDir dir;
};

}  // namespace

TEST_F(ParallelRom, PrOneOutputPrintsAndEchoes) {
    loadProgram(0x0300, {
        0x20, 0x84, 0xFE, 0x20, 0x2F, 0xFB,   // SETNORM; INIT
        0x20, 0x58, 0xFC,                     // HOME
        0xA2, 0x11, 0xA0, 0x22,               // X and Y to keep
        0xA9, 0xC1, 0x20, 0x00, 0xC1,         // "A" through the card
        0xA9, 0xC2, 0x20, 0x00, 0xC1,         // "B"
        0xA9, 0x8D, 0x20, 0x00, 0xC1,         // CR
        0x8D, 0x80, 0x02, 0x8E, 0x81, 0x02, 0x8C, 0x82, 0x02,   // A, X, Y
        0x80, 0xFE,
    });
    runFrames(2);
    EXPECT_EQ(printed(), (std::vector<uint8_t>{0x41, 0x42, 0x0D, 0x0A}));
    EXPECT_EQ(textPage().substr(0, 2), "AB");
    EXPECT_EQ(ram(0x0280), 0x8D);
    EXPECT_EQ(ram(0x0281), 0x11);
    EXPECT_EQ(ram(0x0282), 0x22);
}

TEST_F(ParallelRom, PascalEntries) {
    const std::vector<uint8_t> rom = firmwareFile("parallel.rom");
    ASSERT_EQ(rom.size(), 0x100u);
    const uint8_t write = rom[0x0F], status = rom[0x10];
    loadProgram(0x0300, {
        0xA2, 0xC1, 0xA0, 0x10,               // X = $Cn, Y = $n0
        0xA9, 0x8D, 0x20, write, 0xC1,        // WRITE $8D: raw, no line feed
        0x8E, 0x80, 0x02,                     // X = error
        0xA9, 0x00, 0x20, status, 0xC1,       // STATUS 0: ready for output?
        0x08, 0x68, 0x8D, 0x81, 0x02,
        0xA9, 0x01, 0x20, status, 0xC1,       // STATUS 1: input waiting?
        0x08, 0x68, 0x8D, 0x82, 0x02,
        0x80, 0xFE,
    });
    runFrames(2);
    EXPECT_EQ(printed(), (std::vector<uint8_t>{0x0D}));
    EXPECT_EQ(ram(0x0280), 0x00);
    EXPECT_EQ(ram(0x0281) & 1, 1) << "always ready for output";
    EXPECT_EQ(ram(0x0282) & 1, 0) << "never input";
}

TEST(FirmwareImages, CarryTheBytesSoftwareLooksFor) {
    struct IdByte {
        const char* file;
        uint16_t offset;
        uint8_t value;
    };
    constexpr IdByte idBytes[] = {
        {"disk.rom", 0x01, 0x20},      {"disk.rom", 0x03, 0x00},      {"disk.rom", 0x05, 0x03},
        {"disk.rom", 0x07, 0x3C},      {"disk.rom", 0xFF, 0x00},      // a 16-sector Disk II
        {"massstor.rom", 0x01, 0x20},  {"massstor.rom", 0x03, 0x00},  {"massstor.rom", 0x05, 0x03},
        {"massstor.rom", 0x07, 0x3C},  {"massstor.rom", 0xFC, 0x00},  {"massstor.rom", 0xFD, 0x00},
        {"massstor.rom", 0xFE, 0x1F},
        {"parallel.rom", 0x05, 0x38},  {"parallel.rom", 0x07, 0x18},  {"parallel.rom", 0x0B, 0x01},
        {"parallel.rom", 0x0C, 0x10},
        {"system2plus.rom", 0x2BB3, 0xEA}, {"system2plus.rom", 0x2B1E, 0xAD},   // a ][ Plus
        {"system2e.rom", 0x0F00 + 0x2BB3, 0x06}, {"system2e.rom", 0x0F00 + 0x2BC0, 0xE0},   // enhanced //e
    };
    for (const IdByte& id : idBytes) {
        SCOPED_TRACE(std::string(id.file) + " offset " + std::to_string(id.offset));
        const std::vector<uint8_t> rom = firmwareFile(id.file);
        ASSERT_GT(rom.size(), id.offset);
        EXPECT_EQ(rom[id.offset], id.value);
    }
    EXPECT_EQ(firmwareFile("system2plus.rom").size(), 12288u);
    EXPECT_EQ(firmwareFile("system2e.rom").size(), 16128u);
    const std::vector<uint8_t> mass = firmwareFile("massstor.rom");
    ASSERT_EQ(mass.size(), 0x100u);
    EXPECT_NE(mass[0xFF], 0x00) << "a driver, not a Disk II";
    EXPECT_NE(mass[0xFF], 0xFF);
}
