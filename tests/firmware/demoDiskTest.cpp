// tests/firmware/demoDiskTest.cpp: the demo disk the build makes boots on our firmware into
// its text screen, and a key apart shows lo-res and hi-res, each compared with its picture.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "cards/diskII.h"
#include "platform/platform.h"
#include "shell/shell.h"
#include "support/scratchDir.h"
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
    ASSERT_GE(runUntilText("OUR FIRMWARE HAS NO BASIC.", 30), 0) << machineReport();
    runIntoFlashPhaseB();
    EXPECT_TRUE(frameMatchesGolden("firmwareDemoHiRes"));
}

// The monitor's 6 Ctrl-P boots through the output hook, as PR#6 does. The demo puts the hooks
// back on the screen and keyboard before it prints, so its screen comes up, the drive stops
// and a key still goes on to the next screen.
TEST(DemoDisk, BootsFromTheMonitorPrompt) {
    BootDir dir;
    resetMachineOnOurFirmware(MachineModel::II);
    ASSERT_GE(runUntilText("0801- BRK", 60), 0) << machineReport();
    insertFloppy(dir.write("demo.dsk", firmwareFile("demo.dsk")), 2);
    ASSERT_TRUE(typeKeys("6\x10\n"));
    ASSERT_GE(runUntilText("TANDREL DEMONSTRATION DISK", 60), 0) << machineReport();
    EXPECT_EQ(diskDrive(1).motorOn, 0);
    EXPECT_EQ(ram(0x36) | ram(0x37) << 8, 0xFDF0) << "output hook";
    EXPECT_EQ(ram(0x38) | ram(0x39) << 8, 0xFD1B) << "input hook";
    ASSERT_TRUE(typeKeys(" "));
    EXPECT_GE(runUntilText("LO-RES: SIXTEEN COLOURS", 30), 0) << machineReport();
}

// The README's CI example, run on the files the build lays out: boot the demo disk, wait for
// its first screen, press a key and end once the lo-res screen says so. With too few frames for
// that, the run ends with status 3 and says which text never came.
TEST(DemoDisk, TheReadmeCiExampleEndsWithTheRightStatus) {
    struct ExampleCase {
        const char* name;
        const char* frames;
        int status;
        const char* said;   // on standard error
    };
    const ExampleCase cases[] = {
        {"answerComes", "1200", exitSuccess, ""},
        {"answerTooLate", "20", exitExpectationNotMet, "The screen never showed \"LO-RES: SIXTEEN COLOURS\""},
    };
    for (const ExampleCase& c : cases) {
        SCOPED_TRACE(c.name);
        ScratchDir dir(ScratchDir::Current::Enter);
        ASSERT_TRUE(dir.ok());
        dir.write("apple.rom", firmwareFile("system2plus.rom"));
        dir.write("disk.rom", firmwareFile("disk.rom"));
        dir.write("disk6a.dsk", firmwareFile("demo.dsk"));
        std::vector<std::string> strings = {"tandrel", "--headless", "--q", "--nosaveini", "--frames", c.frames,
                                            "--keys", "{AWAIT PRESS A KEY} ", "--until", "LO-RES: SIXTEEN COLOURS",
                                            "--text", "lores.txt"};
        std::vector<char*> argv;
        for (std::string& s : strings) argv.push_back(s.data());
        testing::internal::CaptureStdout();
        testing::internal::CaptureStderr();
        const int status = tandrelMain(static_cast<int>(argv.size()), argv.data());
        const std::string warned = testing::internal::GetCapturedStderr();
        testing::internal::GetCapturedStdout();
        EXPECT_EQ(status, c.status) << warned;
        EXPECT_EQ(warned.substr(0, std::strlen(c.said)), c.said) << warned;
        EXPECT_EQ(dir.readText("lores.txt").find("LO-RES: SIXTEEN COLOURS") != std::string::npos,
                  c.status == exitSuccess);
        closeAllDrives();
    }
    platformReset();
    resetShell();
}
