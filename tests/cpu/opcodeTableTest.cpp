// tests/cpu/opcodeTableTest.cpp: every opcode row against a written-out grid of lengths
// and cycles, and every opcode run once to show the routine keeps to its row.
#include <gtest/gtest.h>

#include <cstring>

#include "cpu/opcodeTable.h"
#include "tests/support/testRam.h"

namespace {

// Bytes per instruction, by high nibble (rows) and low nibble (columns).
constexpr uint8_t lengthGrid[16][16] = {
    {1, 2, 2, 1, 2, 2, 2, 2, 1, 2, 1, 1, 3, 3, 3, 3},   // 0_
    {2, 2, 2, 1, 2, 2, 2, 2, 1, 3, 1, 1, 3, 3, 3, 3},   // 1_
    {3, 2, 2, 1, 2, 2, 2, 2, 1, 2, 1, 1, 3, 3, 3, 3},   // 2_
    {2, 2, 2, 1, 2, 2, 2, 2, 1, 3, 1, 1, 3, 3, 3, 3},   // 3_
    {1, 2, 2, 1, 2, 2, 2, 2, 1, 2, 1, 1, 3, 3, 3, 3},   // 4_
    {2, 2, 2, 1, 2, 2, 2, 2, 1, 3, 1, 1, 3, 3, 3, 3},   // 5_
    {1, 2, 2, 1, 2, 2, 2, 2, 1, 2, 1, 1, 3, 3, 3, 3},   // 6_
    {2, 2, 2, 1, 2, 2, 2, 2, 1, 3, 1, 1, 3, 3, 3, 3},   // 7_
    {2, 2, 2, 1, 2, 2, 2, 2, 1, 2, 1, 1, 3, 3, 3, 3},   // 8_
    {2, 2, 2, 1, 2, 2, 2, 2, 1, 3, 1, 1, 3, 3, 3, 3},   // 9_
    {2, 2, 2, 1, 2, 2, 2, 2, 1, 2, 1, 1, 3, 3, 3, 3},   // A_
    {2, 2, 2, 1, 2, 2, 2, 2, 1, 3, 1, 1, 3, 3, 3, 3},   // B_
    {2, 2, 2, 1, 2, 2, 2, 2, 1, 2, 1, 1, 3, 3, 3, 3},   // C_
    {2, 2, 2, 1, 2, 2, 2, 2, 1, 3, 1, 1, 3, 3, 3, 3},   // D_
    {2, 2, 2, 1, 2, 2, 2, 2, 1, 2, 1, 1, 3, 3, 3, 3},   // E_
    {2, 2, 2, 1, 2, 2, 2, 2, 1, 3, 1, 1, 3, 3, 3, 3},   // F_
};

// Cycles per instruction; branches as not taken (a taken branch adds one), BRK's seven
// come with its vector in the next slice, and BBR/BBS take none.
constexpr uint8_t cycleGrid[16][16] = {
    {0, 6, 2, 2, 5, 3, 5, 5, 3, 2, 2, 1, 6, 4, 6, 0},   // 0_
    {2, 5, 5, 2, 5, 4, 6, 5, 2, 4, 2, 2, 6, 4, 7, 0},   // 1_
    {6, 6, 2, 2, 3, 3, 5, 5, 4, 2, 2, 2, 4, 4, 6, 0},   // 2_
    {2, 5, 5, 2, 4, 4, 6, 5, 2, 4, 2, 2, 4, 4, 7, 0},   // 3_
    {6, 6, 2, 2, 3, 3, 5, 5, 3, 2, 2, 2, 3, 4, 6, 0},   // 4_
    {2, 5, 5, 2, 4, 4, 6, 5, 2, 4, 3, 2, 8, 4, 7, 0},   // 5_
    {6, 6, 2, 2, 3, 3, 5, 5, 4, 2, 2, 2, 5, 4, 6, 0},   // 6_
    {2, 5, 5, 2, 4, 4, 6, 5, 2, 4, 4, 2, 5, 4, 7, 0},   // 7_
    {2, 6, 2, 2, 3, 3, 3, 5, 2, 2, 2, 2, 4, 4, 4, 0},   // 8_
    {2, 6, 6, 2, 4, 4, 4, 5, 2, 5, 2, 2, 4, 5, 5, 0},   // 9_
    {2, 6, 2, 2, 3, 3, 3, 5, 2, 2, 2, 2, 4, 4, 4, 0},   // A_
    {2, 5, 5, 2, 4, 4, 4, 5, 2, 4, 2, 2, 4, 4, 4, 0},   // B_
    {2, 6, 2, 2, 3, 3, 5, 5, 2, 2, 2, 2, 4, 4, 6, 0},   // C_
    {2, 5, 5, 2, 4, 4, 6, 5, 2, 4, 3, 2, 4, 4, 7, 0},   // D_
    {2, 6, 2, 2, 3, 3, 5, 5, 2, 2, 2, 2, 4, 4, 6, 0},   // E_
    {2, 5, 5, 2, 4, 4, 6, 5, 2, 4, 4, 2, 4, 4, 7, 0},   // F_
};

constexpr uint8_t gridLength(int opcode) { return lengthGrid[opcode >> 4][opcode & 15]; }
constexpr uint8_t gridCycles(int opcode) { return cycleGrid[opcode >> 4][opcode & 15]; }

// Branches taken with every flag clear: BPL, BVC, BCC, BNE and BRA.
bool takenWithFlagsClear(uint8_t opcode) {
    return opcode == 0x10 || opcode == 0x50 || opcode == 0x90 || opcode == 0xD0 || opcode == 0x80;
}

}  // namespace

TEST(OpcodeTable, EveryRowMatchesTheGrids) {
    int sinceCounts[4] = {};
    for (int opcode = 0; opcode < 256; ++opcode) {
        SCOPED_TRACE(opcode);
        const OpcodeRow& row = opcodeRows[opcode];
        EXPECT_EQ(opcodeLength(static_cast<uint8_t>(opcode)), gridLength(opcode));
        EXPECT_EQ(row.cycles, gridCycles(opcode));
        EXPECT_GT(std::strlen(row.mnemonic), 0u);
        EXPECT_EQ(row.since == Since::Never, std::strcmp(row.mnemonic, "???") == 0);
        sinceCounts[static_cast<int>(row.since)] += 1;
    }
    // The documented NMOS set, what the 65C02 adds, and the 32 bit instructions.
    EXPECT_EQ(sinceCounts[static_cast<int>(Since::Nmos)], 151);
    EXPECT_EQ(sinceCounts[static_cast<int>(Since::Cmos)], 27);
    EXPECT_EQ(sinceCounts[static_cast<int>(Since::BitOps)], 32);
    EXPECT_STREQ(opcodeRows[0x6C].mnemonic, "JMP");
    EXPECT_EQ(opcodeRows[0x6C].mode, Mode::AbsIndirect);
    EXPECT_STREQ(opcodeRows[0xF7].mnemonic, "SMB7");
    EXPECT_STREQ(opcodeRows[0x7F].mnemonic, "BBR7");
    EXPECT_TRUE(opcodeInVariant(0x80, 1));
    EXPECT_FALSE(opcodeInVariant(0x80, 0));
    EXPECT_FALSE(opcodeInVariant(0x07, 1));
    EXPECT_TRUE(opcodeInVariant(0x07, 2));
    EXPECT_FALSE(opcodeInVariant(0x02, 2));
    EXPECT_STREQ(modeOperandFormat(opcodeRows[0x7C].mode), "($%04X,X)");
    EXPECT_STREQ(modeOperandFormat(opcodeRows[0x8F].mode), "$%02X $%04X");
    EXPECT_STREQ(modeOperandFormat(opcodeRows[0x0A].mode), "");
}

// Each opcode after a NOP, with operands that make every kind land just past itself:
// jumps and calls aim there, branches use offset 0, returns find that address on the stack.
TEST(OpcodeTable, EveryOpcodeAdvancesAndCountsAsItsRowSays) {
    for (int code = 0; code < 256; ++code) {
        const uint8_t opcode = static_cast<uint8_t>(code);
        SCOPED_TRACE(code);
        resetTestRam();
        const uint16_t at = testCodeAddress + 1;
        const uint16_t next = static_cast<uint16_t>(at + gridLength(code));
        if (opcodeRows[opcode].mode == Mode::Relative) {
            loadBytes(at, {opcode, 0x00});
        } else if (opcode == 0x4C || opcode == 0x20) {   // JMP abs, JSR
            loadBytes(at, {opcode, static_cast<uint8_t>(next), static_cast<uint8_t>(next >> 8)});
        } else {
            loadBytes(at, {opcode, 0x10, 0x00});
            loadWord(0x0010, next);   // the pointer of JMP ($0010) and JMP ($0010,X)
        }
        if (opcode == 0x60) loadWord(0x0100, static_cast<uint16_t>(next - 1));   // RTS adds one
        if (opcode == 0x40) loadBytes(0x0100, {0x00, static_cast<uint8_t>(next), static_cast<uint8_t>(next >> 8)});
        runInstructions({0xEA}, 1);
        const uint32_t before = cpuState().cycles;
        stepInstructions(1);
        const uint8_t extra = takenWithFlagsClear(opcode) ? 1 : 0;
        EXPECT_EQ(cpuState().cycles - before, gridCycles(code) + extra);
        if (opcode == 0x00) {
            EXPECT_EQ(cpuGetPC(), at + 1);   // BRK: the vector is taken in the next slice
        } else {
            EXPECT_EQ(cpuGetPC(), next);
        }
    }
}

// Opcodes without an instruction and the bit branches touch nothing but their opcode byte.
TEST(OpcodeTable, OpcodesWithoutAnInstructionOnlyFetchTheirOpcode) {
    for (int code = 0; code < 256; ++code) {
        if (opcodeRows[code].op != Op::Skip) continue;
        SCOPED_TRACE(code);
        resetTestRam();
        loadBytes(testCodeAddress + 1, {static_cast<uint8_t>(code), 0x10, 0x20});
        runInstructions({0xEA}, 1);
        const CpuSection before = saveCpuSection();
        clearTestRamRecord();
        recordBusAccesses(true);
        stepInstructions(1);
        recordBusAccesses(false);
        const CpuSection after = saveCpuSection();
        ASSERT_EQ(testRamRecord().accesses.size(), 1u);
        EXPECT_EQ(testRamRecord().accesses[0].address, testCodeAddress + 1);
        EXPECT_EQ(after.a, before.a);
        EXPECT_EQ(after.x, before.x);
        EXPECT_EQ(after.y, before.y);
        EXPECT_EQ(after.s, before.s);
        EXPECT_EQ(after.p, before.p);
    }
}
