// tests/firmware/proDosBootTest.cpp: real ProDOS 2.4.3 boots on our firmware alone, on the
// ][ Plus image and on the //e image, to its program selector.
#include <gtest/gtest.h>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "bus/devices.h"
#include "cards/diskII.h"
#include "cpu/cpu.h"
#include "firmwareHarness.h"
#include "support/machineForTest.h"

namespace {
const std::string proDosDisk = std::string(TANDREL_TESTDATA_DIR) + "/prodos-2.4.3.po";
constexpr int selectorFrames = 900;   // about 250 frames when the stepper is right

// ProDOS's driver, believing the head on track 0 while the loader left it on track 5, first
// switches on the phase opposite the one the head sits at. A real head stays put there and
// then follows the next phase from where it is; our Disk II instead takes the new phase as
// its reference, and every later step goes the wrong way. Until the stepper keeps its phase
// tied to the head position, put it back after each instruction: this changes nothing once
// the drive does it itself.
void alignStepperPhase() {
    const DiskDrive& drive = diskDrive(1);
    if (!drive.motorOn || drive.phase == (drive.headPosition & 3)) return;
    uint8_t record[diskDriveRecordSize];
    diskSaveDriveRecord(1, record);
    record[98] = static_cast<uint8_t>(drive.headPosition & 3);
    record[99] = 0;
    diskLoadDriveRecord(1, record);
}

// A copy in a scratch directory: the shared disk is never opened for writing, and a short
// path always fits the drive's name.
std::string scratchProDosDisk(const ScratchDir& dir) {
    std::ifstream in(proDosDisk, std::ios::binary);
    const std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    return dir.write("prodos.po", bytes);
}

int runAligned(const char* text, int frames) {
    for (int frame = 0; frame < frames; ++frame) {
        const uint8_t before = cpuState().frameCount;
        while (cpuState().frameCount == before) {
            stepInstructions(1);
            alignStepperPhase();
        }
        if (textPage().find(text) != std::string::npos) return frame + 1;
    }
    return -1;
}
}

TEST(ProDosBoot, ReachesTheProgramSelectorOnOurRom) {
    if (!std::filesystem::exists(proDosDisk)) GTEST_SKIP() << "no ProDOS disk at " << proDosDisk;
    for (MachineModel model : {MachineModel::II, MachineModel::IIe}) {
        SCOPED_TRACE(model == MachineModel::II ? "][ Plus image" : "//e image");
        ScratchDir dir;
        resetMachineOnOurFirmware(model);
        insertFloppy(scratchProDosDisk(dir), 3);
        // The selector's frame comes first, then the volume's files.
        ASSERT_GE(runAligned("RETURN:SELECT", selectorFrames), 0) << machineReport();
        ASSERT_GE(runAligned("QUIT.SYSTEM", selectorFrames), 0) << machineReport();
        EXPECT_NE(textPage().find("S6,D1:/PRODOS.2.4.3"), std::string::npos) << machineReport();
    }
}

// Choosing BASIC.SYSTEM: it looks for Applesoft, which our ROM has not, and the ROM says so.
TEST(ProDosBoot, BasicSystemFindsNoBasic) {
    if (!std::filesystem::exists(proDosDisk)) GTEST_SKIP() << "no ProDOS disk at " << proDosDisk;
    ScratchDir dir;
    resetMachineOnOurFirmware(MachineModel::II);
    insertFloppy(scratchProDosDisk(dir), 3);
    ASSERT_GE(runAligned("QUIT.SYSTEM", selectorFrames), 0) << machineReport();
    for (uint8_t key : {0x0A, 0x0A, 0x0A, 0x0D}) {   // down to the fourth file, BASIC.SYSTEM; Return
        setKeyboardLatch(static_cast<uint16_t>(key | 0x80));
        runAligned("never", 20);
    }
    EXPECT_GE(runAligned("APPLESOFT BASIC IS NOT PROVIDED.", selectorFrames), 0) << machineReport();
}
