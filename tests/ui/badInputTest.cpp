// tests/ui/badInputTest.cpp: seeded random key words, hot keys among them, with random keys
// typed ahead for whatever menu or prompt they open. Nothing may crash or wait for ever, and
// an image the user gave read-only comes through untouched whatever the menus were told.
#include <gtest/gtest.h>

#include <iterator>
#include <random>
#include <string>
#include <vector>
#include <sys/stat.h>

#include "bus/bus.h"
#include "cards/diskII.h"
#include "cards/printer.h"
#include "platform/platform.h"
#include "shell/shell.h"
#include "support/machineForTest.h"
#include "support/randomInput.h"
#include "support/scratchDir.h"

namespace {

// F2, F3, F8, F9 (the monitor) and F10 (the main menu).
constexpr uint16_t hotKeys[] = {0x3C00, 0x3D00, 0x4200, 0x4300, 0x4400};
// Return, Escape, Backspace, Tab, Space, the arrows, Home, End, Page Up and Down, digits, letters.
constexpr uint16_t menuKeys[] = {0x1C0D, 0x011B, 0x0E08, 0x0F09, 0x3920, 0x48E0, 0x50E0, 0x4BE0, 0x4DE0,
                                 0x47E0, 0x4FE0, 0x49E0, 0x51E0, 0x0231, 0x0332, 0x0433, 0x1E61, 0x3064,
                                 0x1F73, 0x1559, 0x314E};

TEST(BadKeys, RandomKeysAndMenusNeverCrashOrHang) {
    ScratchDir dir(ScratchDir::Current::Enter);
    ASSERT_TRUE(dir.ok());
    std::mt19937 rng(0x4B3E5);
    const std::vector<uint8_t> disk = randomBytes(rng, 143360);
    const std::string image = dir.write("kept.dsk", disk);
    chmod(image.c_str(), 0444);
    for (int run = 0; run < 32; ++run) {
        SCOPED_TRACE(run);
        resetMachineAndDevicesForTest(run % 2 ? MachineModel::IIe : MachineModel::II);
        ASSERT_TRUE(setDriveFileName(1, image.c_str()));
        openDrive(1);
        for (int i = 0; i < 40; ++i) {
            // Keys for the menu a hot key may open: the ones menus know, ASCII with scan codes,
            // or any word at all.
            for (int k = int(rng() % 30); k > 0; --k) {
                const uint16_t word = rng() % 2 ? menuKeys[rng() % std::size(menuKeys)]
                                    : rng() % 2 ? uint16_t(rng() % 0x100 | (rng() % 0x90) << 8)
                                                : uint16_t(rng());
                platformPushKey(word);
            }
            // A hot key a quarter of the time, another function key as often.
            const uint16_t key = rng() % 4 == 0   ? hotKeys[rng() % std::size(hotKeys)]
                                 : rng() % 3 == 0 ? uint16_t((0x3B + rng() % 0x30) << 8)
                                                  : uint16_t(rng());
            handleKeyWord(key);
            runFrames(1);
            uint16_t left = 0;
            while (platformPollKey(left)) {
            }
        }
        closeAllDrives();
        const SoftSwitches& s = softSwitches();
        for (auto field : switchByteFields) EXPECT_TRUE(s.*field == switchOn || s.*field == switchOff);
        EXPECT_EQ(readFile(image), disk);
    }
    chmod(image.c_str(), 0644);
    resetMachineForTest(MachineModel::IIe);
    resetShell();
    consoleClear();
}

}  // namespace
