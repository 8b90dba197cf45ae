// tests/firmware/proDosBootTest.cpp: real ProDOS 2.4.3 boots on our firmware alone, on the
// ][ Plus image and on the //e image, to its program selector.
#include <gtest/gtest.h>
#include <filesystem>

#include "bus/devices.h"
#include "cards/diskII.h"
#include "cpu/cpu.h"
#include "firmwareHarness.h"
#include "support/machineForTest.h"
#include "support/wozFiles.h"

namespace {
const std::string proDosDisk = std::string(TANDREL_TESTDATA_DIR) + "/prodos-2.4.3.po";
constexpr int selectorFrames = 900;   // about 250 frames are enough

// A copy in a scratch directory: the shared disk is never opened for writing, and a short
// path always fits the drive's name.
std::string scratchProDosDisk(const BootDir& dir) {
    return dir.write("prodos.po", readFile(proDosDisk));
}
}

TEST(ProDosBoot, ReachesTheProgramSelectorOnOurRom) {
    if (!std::filesystem::exists(proDosDisk)) GTEST_SKIP() << "no ProDOS disk at " << proDosDisk;
    for (MachineModel model : {MachineModel::II, MachineModel::IIe}) {
        SCOPED_TRACE(model == MachineModel::II ? "][ Plus image" : "//e image");
        BootDir dir;
        resetMachineOnOurFirmware(model);
        insertFloppy(scratchProDosDisk(dir), 3);
        // The selector's frame comes first, then the volume's files.
        ASSERT_GE(runUntilText("RETURN:SELECT", selectorFrames), 0) << machineReport();
        ASSERT_GE(runUntilText("QUIT.SYSTEM", selectorFrames), 0) << machineReport();
        EXPECT_NE(textPage().find("S6,D1:/PRODOS.2.4.3"), std::string::npos) << machineReport();
        // MACHID: ProDOS found the //e image's 80-column firmware by its identification bytes.
        EXPECT_EQ((ram(0xBF98) & 0x02) != 0, model == MachineModel::IIe) << std::hex << int{ram(0xBF98)};
    }
}

// Named ".po" and put in the drive with no kind chosen, as "/d1 prodos.po" does it.
TEST(ProDosBoot, BootsByItsNameAlone) {
    if (!std::filesystem::exists(proDosDisk)) GTEST_SKIP() << "no ProDOS disk at " << proDosDisk;
    BootDir dir;
    resetMachineOnOurFirmware(MachineModel::II);
    ASSERT_EQ(insertDiskImage(1, scratchProDosDisk(dir).c_str()), 0);
    ASSERT_GE(runUntilText("QUIT.SYSTEM", selectorFrames), 0) << machineReport();
}

// Choosing BASIC.SYSTEM: it looks for Applesoft, which our ROM has not, and the ROM says so.
TEST(ProDosBoot, BasicSystemFindsNoBasic) {
    if (!std::filesystem::exists(proDosDisk)) GTEST_SKIP() << "no ProDOS disk at " << proDosDisk;
    BootDir dir;
    resetMachineOnOurFirmware(MachineModel::II);
    insertFloppy(scratchProDosDisk(dir), 3);
    ASSERT_GE(runUntilText("QUIT.SYSTEM", selectorFrames), 0) << machineReport();
    for (uint8_t key : {0x0A, 0x0A, 0x0A, 0x0D}) {   // down to the fourth file, BASIC.SYSTEM; Return
        setKeyboardLatch(static_cast<uint16_t>(key | 0x80));
        runUntilText("never", 20);
    }
    EXPECT_GE(runUntilText("APPLESOFT BASIC IS NOT PROVIDED.", selectorFrames), 0) << machineReport();
}

// The same disk as WOZ images of both versions, read with the drive's real timing.
TEST(ProDosBoot, BootsFromWozImages) {
    if (!std::filesystem::exists(proDosDisk)) GTEST_SKIP() << "no ProDOS disk at " << proDosDisk;
    for (int version : {1, 2}) {
        SCOPED_TRACE(version);
        BootDir dir;
        resetMachineOnOurFirmware(MachineModel::IIe);
        insertFloppy(dir.write("prodos.woz", wozFromSectorImage(version, readFile(proDosDisk), true)), 0);
        ASSERT_EQ(driveImageKind(1), ImageKind::Woz);
        ASSERT_GE(runUntilText("QUIT.SYSTEM", selectorFrames), 0) << machineReport();
        EXPECT_NE(textPage().find("S6,D1:/PRODOS.2.4.3"), std::string::npos) << machineReport();
    }
}
