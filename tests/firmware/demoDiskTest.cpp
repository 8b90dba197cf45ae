// tests/firmware/demoDiskTest.cpp: the demo disk the build makes boots on our firmware into
// its text screen, and a key apart shows lo-res and hi-res, each compared with its picture.
#include <gtest/gtest.h>

#include "cpu/cpu.h"
#include "firmwareHarness.h"
#include "support/golden.h"
#include "support/machineForTest.h"

namespace {
// The cursor flashes by palette, so a picture is only comparable in a known flash phase:
// runs on to the fifth frame of a 32-frame cycle, well inside phase B (frames 0 to 17).
void runIntoFlashPhaseB() {
    runFrames(4);   // the rest of the page, and whole frames of it
    while ((cpuState().frameCount & 0x1F) != 4) runFrames(1);
}
}

TEST(DemoDisk, BootsIntoItsThreeScreens) {
    BootDir dir;
    resetMachineOnOurFirmware(MachineModel::II);
    insertFloppy(dir.write("demo.dsk", firmwareFile("demo.dsk")), 2);
    ASSERT_GE(runUntilText("TANDREL DEMONSTRATION DISK", 60), 0) << machineReport();
    runIntoFlashPhaseB();
    EXPECT_TRUE(frameMatchesGolden("firmwareDemoText"));
    ASSERT_TRUE(typeKeys(" "));
    ASSERT_GE(runUntilText("LO-RES: SIXTEEN COLOURS", 30), 0) << machineReport();
    runIntoFlashPhaseB();
    EXPECT_TRUE(frameMatchesGolden("firmwareDemoLoRes"));
    ASSERT_TRUE(typeKeys(" "));
    ASSERT_GE(runUntilText("PRESS A KEY TO START AGAIN.", 30), 0) << machineReport();
    runIntoFlashPhaseB();
    EXPECT_TRUE(frameMatchesGolden("firmwareDemoHiRes"));
}
