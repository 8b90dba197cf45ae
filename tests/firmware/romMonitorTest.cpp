// tests/firmware/romMonitorTest.cpp: our system ROM's start-up and monitor prompt, and the
// message that stands in for BASIC, as the text screen shows them.
#include <gtest/gtest.h>

#include <string>

#include "bus/bus.h"
#include "cpu/cpu.h"
#include "platform/platform.h"
#include "support/machineForTest.h"
#include "firmwareHarness.h"

namespace {
constexpr int promptFrames = 60;
}

// With nothing in the drive the Disk II boots sixteen zero bytes, so a BRK at $0801 lands in
// the monitor, which shows where and the registers. Then a few commands: store a routine,
// show a byte and a range, run it, and ask for BASIC.
TEST(RomMonitor, AnswersTypedCommands) {
    resetMachineOnOurFirmware(MachineModel::II);
    ASSERT_GE(runUntilText("0801- BRK", promptFrames), 0) << machineReport();
    ASSERT_TRUE(typeKeys("300: A9 C1 20 ED FD 60\n"
                         "300\n"
                         "300.305\n"
                         "300G\n"
                         "C600.C607\n"
                         "E000G\n"));
    EXPECT_TRUE(textPageMatchesGolden("firmwareMonitor"));
}

// Backspace takes back a character, Ctrl-X cancels the line.
TEST(RomMonitor, LineEditing) {
    resetMachineOnOurFirmware(MachineModel::II);
    ASSERT_GE(runUntilText("0801- BRK", promptFrames), 0) << machineReport();
    ASSERT_TRUE(typeKeys("3X\b00: 42\n"   // "300: 42" after the backspace
                         "301: 99\x18"    // cancelled: nothing stored
                         "300.301\n"));
    EXPECT_EQ(memoryImage().mainRam[0x0300], 0x42);
    EXPECT_EQ(memoryImage().mainRam[0x0301], 0x00);
    EXPECT_NE(textPage().find("0300- 42 00"), std::string::npos) << machineReport();
}

// "6" Ctrl-P sends the output to slot 6, as PR#6 does: the next prompt enters $C600 and boots.
TEST(RomMonitor, ControlPBootsASlot) {
    BootDir dir;
    resetMachineOnOurFirmware(MachineModel::II);
    ASSERT_GE(runUntilText("0801- BRK", promptFrames), 0) << machineReport();
    insertFloppy(dir.write("later.dsk", textBootFloppy("BOOTED FROM THE PROMPT")), 2);
    ASSERT_TRUE(typeKeys("6\x10\n"));
    EXPECT_GE(runUntilText("BOOTED FROM THE PROMPT", promptFrames), 0) << machineReport();
}

// A reset once the power-up byte is valid is a warm start: the monitor prompt comes back and
// the disk is not booted again. On the //e, Open-Apple (left Alt) held forces a cold start.
TEST(RomMonitor, ResetIsWarmUnlessOpenAppleIsHeld) {
    struct ResetCase {
        const char* name;
        MachineModel model;
        bool openApple;
        bool cold;
    };
    constexpr ResetCase cases[] = {
        {"twoPlusWarm", MachineModel::II, false, false},
        {"iieWarm", MachineModel::IIe, false, false},
        {"iieOpenAppleCold", MachineModel::IIe, true, true},
    };
    for (const ResetCase& c : cases) {
        SCOPED_TRACE(c.name);
        resetMachineOnOurFirmware(c.model);
        ASSERT_GE(runUntilText("0801- BRK", promptFrames), 0) << machineReport();
        const std::vector<uint8_t> mark = appleText("MARK");   // the cold start's HOME clears it
        loadMainRam(0x0628, mark.data(), mark.size());   // row 12: a warm start only scrolls it
        platformSetAltHeld(c.openApple, false);
        cpuRequestReset();
        runFrames(20);
        platformSetAltHeld(false, false);
        const std::string page = textPage();
        EXPECT_EQ(page.find("MARK") == std::string::npos, c.cold) << machineReport();
        EXPECT_EQ(page.find("TANDREL FREE ROM") != std::string::npos, c.cold) << machineReport();
        EXPECT_NE(page.find("*"), std::string::npos);
    }
}

// A command the monitor does not know rings the bell and puts a "^" under it with a hint, on
// the row after the line (after the rows it wrapped over too); the rest of the line is ignored.
TEST(RomMonitor, AnUnknownCommandRingsTheBellUnderAMark) {
    struct UnknownCase {
        std::string line;
        size_t column;   // of the mark
    };
    const UnknownCase cases[] = {
        {"PRINT 2+2", 1},
        {"300: 42 X 43", 9},
        {std::string(44, ' ') + "Q", 5},
    };
    for (const UnknownCase& c : cases) {
        SCOPED_TRACE(c.line);
        resetMachineOnOurFirmware(MachineModel::II);
        ASSERT_GE(runUntilText("0801- BRK", promptFrames), 0) << machineReport();
        ASSERT_TRUE(typeKeys(c.line.c_str()));
        EXPECT_TRUE(keyReaches('\n', 0xFBDD, 200000)) << "BELL1 never rang\n" << machineReport();   // BELL1
        runFrames(5);
        const std::string mark = "\n" + std::string(c.column, ' ') + "^ ? LISTS THE COMMANDS";
        EXPECT_NE(textPage().find(mark), std::string::npos) << machineReport();
        EXPECT_EQ(memoryImage().mainRam[0x0302], 0x00) << "nothing stored after the mark";
    }
}

// "?" or "H" (either case) lists the commands; the //e's list also has its 80 columns.
TEST(RomMonitor, QuestionMarkOrHListsTheCommands) {
    struct HelpCase {
        const char* keys;
        MachineModel model;
        bool eightyColumns;
    };
    constexpr HelpCase cases[] = {
        {"?\n", MachineModel::II, false},
        {"H\n", MachineModel::II, false},
        {"h\n", MachineModel::IIe, true},
    };
    for (const HelpCase& c : cases) {
        SCOPED_TRACE(c.keys);
        resetMachineOnOurFirmware(c.model);
        ASSERT_GE(runUntilText("0801- BRK", promptFrames), 0) << machineReport();
        ASSERT_TRUE(typeKeys(c.keys));
        const std::string page = textPage();
        for (const char* line : {"300.31F      SHOW $300 TO $31F", "6 CTRL-P     BOOT THE DISK IN SLOT 6",
                                 "? OR H       THIS LIST", "THERE IS NO BASIC IN THIS ROM."}) {
            EXPECT_NE(page.find(line), std::string::npos) << line << "\n" << machineReport();
        }
        EXPECT_EQ(page.find("3 CTRL-P     80 COLUMNS") != std::string::npos, c.eightyColumns) << page;
    }
}
