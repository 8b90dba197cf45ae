// tests/cards/diskIISwitches.h: the Disk II controller's switches in slot 6 as the card tests
// reach them, the head stepped to a half-track the way the firmware does it, and an image
// put in a drive the way the disk menu does it.
#pragma once
#include <cstdint>
#include <string>
#include <vector>
#include <gtest/gtest.h>

#include "cards/diskII.h"
#include "cpu/cpu.h"
#include "support/machineForTest.h"

constexpr uint16_t motorOff = 0xC0E8;
constexpr uint16_t motorOn = 0xC0E9;
constexpr uint16_t selectDrive1 = 0xC0EA;
constexpr uint16_t selectDrive2 = 0xC0EB;
constexpr uint16_t q6Off = 0xC0EC;   // read a nibble
constexpr uint16_t q6On = 0xC0ED;    // sense write protection; in write mode, load the latch
constexpr uint16_t q7Off = 0xC0EE;
constexpr uint16_t q7On = 0xC0EF;
constexpr uint16_t phaseOn(int phase) { return uint16_t(0xC0E1 + 2 * phase); }

// Steps the selected drive's head to a half-track, one phase at a time, each switched on and
// off again; gives up after more steps than any seek needs.
inline void seekHalfTrack(int target) {
    for (int guard = 0; guard < 200; ++guard) {
        const DiskDrive& d = diskDrive(diskController().currentDrive + 1);
        if (d.headPosition == target) return;
        const int phase = int(d.phase);
        const int next = d.headPosition < target ? (phase + 1) & 3 : (phase + 3) & 3;
        diskAccess(phaseOn(next));
        diskAccess(uint16_t(phaseOn(next) - 1));
    }
}

// Replaces a drive's image as the disk menu does: the drive takes the kind the name and the
// length give, or `kind` when that is not 0.
inline void mountImage(int drive, const std::string& path, uint8_t kind = 0) {
    closeDrive(drive);
    ASSERT_TRUE(setDriveFileName(drive, path.c_str()));
    setDriveImageKind(drive, 0);
    openDrive(drive);
    if (kind != 0) setDriveImageKind(drive, kind);
}

// Moves the processor's clock by exactly `cycles` (at least 2) with NOPs and one 3-cycle load,
// run from $6000 (the processor must have taken its reset).
inline void runCycles(uint32_t cycles) {
    constexpr uint16_t codeAddress = 0x6000;
    std::vector<uint8_t> code;
    if (cycles & 1) code.insert(code.end(), {0xA5, 0x00});   // LDA $00
    code.insert(code.end(), ((cycles & 1) ? cycles - 3 : cycles) / 2, 0xEA);
    const int instructions = int(code.size()) - ((cycles & 1) ? 1 : 0);
    loadMainRam(codeAddress, code.data(), code.size());
    cpuSetPC(codeAddress);
    const uint32_t before = cpuState().cycles;
    stepInstructions(instructions);
    EXPECT_EQ(cpuState().cycles - before, cycles);
}
