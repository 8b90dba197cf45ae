// tests/cpu/selfCheckTest.cpp: runs the assembled self-checking program in whole slices,
// the way the machine does, until it parks at its success address or at a trap.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "tests/support/testRam.h"

namespace {

constexpr uint16_t selfCheckLoad = 0x0400;
constexpr uint16_t selfCheckSuccess = 0x0FF0;

struct Trap {
    uint16_t address;
    const char* failed;
};
constexpr Trap selfCheckTraps[] = {
    {0x0F00, "decimal ADC: the sum of 1 to 99"},
    {0x0F03, "decimal SBC: $1000 - $0001"},
    {0x0F06, "shifts, rotates and binary ADC: 123 x 45"},
    {0x0F09, "PHA/PHX/PHY, PLA/PLX/PLY, TSX"},
    {0x0F0C, "(zp),Y across a page, abs,X, (zp)"},
    {0x0F0F, "indexed stores and branches: the sieve"},
    {0x0F12, "BRK, the pushed B bit and RTI"},
    {0x0F15, "TSB, TRB, RMB, SMB and BIT"},
    {0x0F18, "opcodes without an instruction and BBR/BBS"},
};

std::string whatFailedAt(uint16_t pc) {
    for (const Trap& trap : selfCheckTraps) {
        if (trap.address == pc) return trap.failed;
    }
    return "stopped outside the program's traps";
}

// Loads the program over the RAM that resetTestRam left and runs it in whole slices, in the
// timing in force, until it parks; returns where.
uint16_t runSelfCheck() {
    std::FILE* file = std::fopen(CPU_SELF_CHECK_BINARY, "rb");
    if (file == nullptr) {
        ADD_FAILURE() << CPU_SELF_CHECK_BINARY;
        return 0;
    }
    const size_t length = std::fread(testRam() + selfCheckLoad, 1, 0x10000 - selfCheckLoad, file);
    std::fclose(file);
    EXPECT_EQ(length, 0x0C00u);
    loadWord(0xFFFC, selfCheckLoad);
    uint16_t lastPc = 0;
    for (int slice = 0; slice < 200; ++slice) {
        cpuRunSlice();
        if (cpuGetPC() == lastPc && (cpuGetPC() == selfCheckSuccess || cpuGetPC() >= 0x0F00)) break;
        lastPc = cpuGetPC();
    }
    return cpuGetPC();
}

}  // namespace

TEST(SelfCheck, ProgramReachesItsSuccessAddress) {
    resetTestRam();
    const uint16_t pc = runSelfCheck();
    EXPECT_EQ(pc, selfCheckSuccess) << whatFailedAt(pc);
}

// In exact timing the enhanced //e's 65C02 runs the same program. That part has no bit
// instructions, so the program's eighth section, which checks RMB and SMB, fails at its
// trap: every section before it has passed.
TEST(SelfCheck, ExactTimingsCmosPassesAllButTheBitInstructions) {
    resetTestRam();
    cpuSetTiming(CpuTiming::exact);
    const uint16_t pc = runSelfCheck();
    EXPECT_EQ(pc, 0x0F15) << whatFailedAt(pc);
}
