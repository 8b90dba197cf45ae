// tests/shell/fastLoadingTest.cpp: fast disk loading, decided without a window. The run loop
// asks the platform for full speed while the motor of a drive holding an image turns, and
// gives it back once the motor stops; F11's own full speed is left alone.
#include <gtest/gtest.h>

#include <vector>

#include "cards/diskII.h"
#include "cpu/cpu.h"
#include "platform/platform.h"
#include "shell/shell.h"
#include "shell/shellTestDir.h"
#include "support/machineForTest.h"

namespace {

constexpr uint16_t motorOff = 0xC0E8;
constexpr uint16_t motorOn = 0xC0E9;
constexpr uint16_t selectDrive1 = 0xC0EA;

class FastLoading : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir.ok());
        resetMachineForTest(MachineModel::II);
        platformReset();
        resetShell();
        diskInit();
        closeAllDrives();
    }
    void TearDown() override {
        closeAllDrives();
        platformReset();
        resetShell();
    }
    // A 140K image in the drive, as the command line puts it there.
    void insert(int drive) {
        ASSERT_EQ(insertDiskImage(drive, dir.write(drive == 1 ? "one.dsk" : "two.dsk",
                                                   std::vector<unsigned char>(143360, 0)).c_str()), 0);
    }
    ShellTestDir dir;
};

TEST_F(FastLoading, FullSpeedWhileAMotorTurns) {
    struct PacingCase {
        const char* name;
        bool option;
        int imageIn;      // drive holding an image, 0 none
        int motorOf;      // drive whose motor was switched on, 0 none
        bool offAgain;    // and off again before the run loop asks
        bool fullSpeed;   // the answer; the next one is the same while the motor still turns
    };
    const PacingCase cases[] = {
        {"motorOn", true, 1, 1, false, true},
        {"motorOff", true, 1, 0, false, false},
        {"secondDrive", true, 2, 2, false, true},
        {"optionOff", false, 1, 1, false, false},
        {"emptyDriveSpinning", true, 2, 1, false, false},
        // between two sector calls the motor may be off for a moment: it still turned
        {"onAndOffAgain", true, 1, 1, true, true},
        {"onAndOffAgainOptionOff", false, 1, 1, true, false},
    };
    for (const PacingCase& c : cases) {
        SCOPED_TRACE(c.name);
        SetUp();
        EXPECT_TRUE(fastDiskLoading()) << "on by default";
        setFastDiskLoading(c.option);
        if (c.imageIn != 0) insert(c.imageIn);
        if (c.motorOf != 0) {
            diskAccess(uint16_t(selectDrive1 + c.motorOf - 1));
            diskAccess(motorOn);
            if (c.offAgain) diskAccess(motorOff);
        }
        EXPECT_EQ(diskLoadingAtFullSpeed(), c.fullSpeed);
        EXPECT_EQ(diskLoadingAtFullSpeed(), c.fullSpeed && !c.offAgain) << "asked again";
        TearDown();
    }
}

// One frame of a program that turns the motor on, then one that turns it off again.
TEST_F(FastLoading, RunLoopHandsTheDecisionToThePlatform) {
    insert(1);
    runFrames(1);   // the reset is taken
    for (const uint16_t motor : {motorOn, motorOff}) {
        SCOPED_TRACE(motor == motorOn ? "motor on" : "motor off");
        loadMainRam(0x0300, {0xAD, uint8_t(motor & 0xFF), uint8_t(motor >> 8), 0x4C, 0x03, 0x03});
        cpuSetPC(0x0300);
        resetShell();
        ShellArgs args({"/frames", "1"});
        readCommandLine(args.argc(), args.argv());
        runLoop();
        EXPECT_EQ(platformRunningUnpaced(), motor == motorOn);
        EXPECT_FALSE(platformFullSpeed()) << "F11's full speed is the user's own";
    }
}

}  // namespace
