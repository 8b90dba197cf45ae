// tests/cpu/exactTimingTest.cpp: exact timing's processors, the NMOS 6502 (variant 0) and the
// enhanced //e's 65C02: each opcode's cycles, each access at its own cycle in the order the
// real parts make them, the NMOS part's own arithmetic and undocumented opcodes, JAM, and the
// seven cycles of an interrupt's entry.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "cpu/opcodeTable.h"
#include "tests/support/testRam.h"

namespace {

// Passed to both cpuSetVariant and opcodeRowsOf, so the same number picks the processor that runs
// and the opcode table its results are checked against.
constexpr uint16_t nmos = 0;
constexpr uint16_t cmos = 1;
// The sequence cases spell out their fetches as literal $0400 to $0402, and several branch targets
// are worked out from there, so moving this address means rewriting those tables.
constexpr uint16_t codeAt = 0x0400;

// Puts the machine into exact timing with the given processor. resetTestRam has to come first: the
// tests of classic timing call it alone and count on getting classic timing back, so calling it
// last would undo the two choices made here.
void resetExact(uint16_t variant) {
    resetTestRam();
    cpuSetTiming(CpuTiming::exact);
    cpuSetVariant(variant);
}

// One bus access without its value: where it went and whether it wrote. The defaulted comparison
// lets whole vectors of these be compared with EXPECT_EQ. Where the byte itself matters, as in
// ReadModifyWriteValues, the BusAccess record is read instead.
struct Touch {
    uint16_t address;
    bool write;
    bool operator==(const Touch&) const = default;
};
// Short builders that keep the expected sequences readable: r(0x400) is a read of $0400, w(0x1FC)
// a write to $01FC.
constexpr Touch r(uint16_t address) { return {address, false}; }
constexpr Touch w(uint16_t address) { return {address, true}; }

// Runs `count` instructions from `at` with the registers given and returns what they touched.
// Every access must come one cycle after the one before, starting at the first instruction's
// start, and the instructions must take one cycle per access.
std::vector<Touch> touchesOf(uint16_t at, uint8_t x, uint8_t y, uint8_t s, uint8_t p, int count = 1) {
    // A is left as readyAt sets it, since no caller here needs to choose it. The other registers
    // come from the arguments, and p is the whole status byte, so $20 means no flags and $28 means
    // decimal mode.
    CpuSection section = readyAt(at);
    section.x = x;
    section.y = y;
    section.s = s;
    section.p = p;
    loadCpuSection(section);
    // The record is cleared and the starting cycle read after the registers are loaded, so that
    // entry i of the record belongs to cycle start + i of the instructions under test.
    clearTestRamRecord();
    const uint32_t start = cpuState().cycles;
    recordBusAccesses(true);
    stepInstructions(count);
    recordBusAccesses(false);
    const TestRamRecord& record = testRamRecord();
    std::vector<Touch> touches;
    for (size_t i = 0; i < record.accesses.size(); ++i) {
        // accessCycles runs parallel to accesses: the same index describes the same access. A gap
        // or a doubled cycle shows up here, with the index at which the sequence first slips.
        EXPECT_EQ(record.accessCycles[i], start + i) << "access " << i;
        touches.push_back({record.accesses[i].address, record.accesses[i].write});
    }
    // The loop can't see a cycle spent after the last access. An instruction with four accesses
    // that took five cycles would pass the checks above and fail this one.
    EXPECT_EQ(cpuState().cycles - start, record.accesses.size());
    return touches;
}

// Cycles of every opcode of the enhanced //e's 65C02 as the loop of the walk below runs it:
// flags clear (so BPL, BVC, BCC, BNE and BRA are taken, in the same page), no page crossed,
// binary mode. The opcodes without an instruction, the bit-instruction columns among them,
// are one cycle in the $x3 $x7 $xB $xF columns.
constexpr uint8_t cmosCycleGrid[16][16] = {
    {7, 6, 2, 1, 5, 3, 5, 1, 3, 2, 2, 1, 6, 4, 6, 1},   // 0_
    {3, 5, 5, 1, 5, 4, 6, 1, 2, 4, 2, 1, 6, 4, 6, 1},   // 1_
    {6, 6, 2, 1, 3, 3, 5, 1, 4, 2, 2, 1, 4, 4, 6, 1},   // 2_
    {2, 5, 5, 1, 4, 4, 6, 1, 2, 4, 2, 1, 4, 4, 6, 1},   // 3_
    {6, 6, 2, 1, 3, 3, 5, 1, 3, 2, 2, 1, 3, 4, 6, 1},   // 4_
    {3, 5, 5, 1, 4, 4, 6, 1, 2, 4, 3, 1, 8, 4, 6, 1},   // 5_
    {6, 6, 2, 1, 3, 3, 5, 1, 4, 2, 2, 1, 6, 4, 6, 1},   // 6_
    {2, 5, 5, 1, 4, 4, 6, 1, 2, 4, 4, 1, 6, 4, 6, 1},   // 7_
    {3, 6, 2, 1, 3, 3, 3, 1, 2, 2, 2, 1, 4, 4, 4, 1},   // 8_
    {3, 6, 5, 1, 4, 4, 4, 1, 2, 5, 2, 1, 4, 5, 5, 1},   // 9_
    {2, 6, 2, 1, 3, 3, 3, 1, 2, 2, 2, 1, 4, 4, 4, 1},   // A_
    {2, 5, 5, 1, 4, 4, 4, 1, 2, 4, 2, 1, 4, 4, 4, 1},   // B_
    {2, 6, 2, 1, 3, 3, 5, 1, 2, 2, 2, 1, 4, 4, 6, 1},   // C_
    {3, 5, 5, 1, 4, 4, 6, 1, 2, 4, 3, 1, 4, 4, 7, 1},   // D_
    {2, 6, 2, 1, 3, 3, 5, 1, 2, 2, 2, 1, 4, 4, 6, 1},   // E_
    {2, 5, 5, 1, 4, 4, 6, 1, 2, 4, 4, 1, 4, 4, 7, 1},   // F_
};

// The NMOS part's counts under the same conditions; JAM (0) is tested on its own.
constexpr uint8_t nmosCycleGrid[16][16] = {
    {7, 6, 0, 8, 3, 3, 5, 5, 3, 2, 2, 2, 4, 4, 6, 6},   // 0_
    {3, 5, 0, 8, 4, 4, 6, 6, 2, 4, 2, 7, 4, 4, 7, 7},   // 1_
    {6, 6, 0, 8, 3, 3, 5, 5, 4, 2, 2, 2, 4, 4, 6, 6},   // 2_
    {2, 5, 0, 8, 4, 4, 6, 6, 2, 4, 2, 7, 4, 4, 7, 7},   // 3_
    {6, 6, 0, 8, 3, 3, 5, 5, 3, 2, 2, 2, 3, 4, 6, 6},   // 4_
    {3, 5, 0, 8, 4, 4, 6, 6, 2, 4, 2, 7, 4, 4, 7, 7},   // 5_
    {6, 6, 0, 8, 3, 3, 5, 5, 4, 2, 2, 2, 5, 4, 6, 6},   // 6_
    {2, 5, 0, 8, 4, 4, 6, 6, 2, 4, 2, 7, 4, 4, 7, 7},   // 7_
    {2, 6, 2, 6, 3, 3, 3, 3, 2, 2, 2, 2, 4, 4, 4, 4},   // 8_
    {3, 6, 0, 6, 4, 4, 4, 4, 2, 5, 2, 5, 5, 5, 5, 5},   // 9_
    {2, 6, 2, 6, 3, 3, 3, 3, 2, 2, 2, 2, 4, 4, 4, 4},   // A_
    {2, 5, 0, 5, 4, 4, 4, 4, 2, 4, 2, 4, 4, 4, 4, 4},   // B_
    {2, 6, 2, 8, 3, 3, 5, 5, 2, 2, 2, 2, 4, 4, 6, 6},   // C_
    {3, 5, 0, 8, 4, 4, 6, 6, 2, 4, 2, 7, 4, 4, 7, 7},   // D_
    {2, 6, 2, 8, 3, 3, 5, 5, 2, 2, 2, 2, 4, 4, 6, 6},   // E_
    {2, 5, 0, 8, 4, 4, 6, 6, 2, 4, 2, 7, 4, 4, 7, 7},   // F_
};

// How far the 65C02 of exact timing steps over an opcode: its one-cycle opcodes are one byte.
uint8_t exactLength(uint16_t variant, uint8_t opcode) {
    // The grid is asked before the table's mode. $87 holds 1 in the grid, so it steps one byte
    // whatever its row says, while $02 holds 2 and takes the length of its mode.
    if (variant == cmos && cmosCycleGrid[opcode >> 4][opcode & 15] == 1) return 1;
    return modeLength(opcodeRowsOf(variant)[opcode].mode);
}

// Each opcode after a NOP, with operands that make every kind land just past itself (as the
// classic walk does): the cycles it takes, where it leaves pc, and one cycle per access.
void walkEveryOpcode(uint16_t variant, const uint8_t (&grid)[16][16]) {
    for (int code = 0; code < 256; ++code) {
        const uint8_t opcode = static_cast<uint8_t>(code);
        const OpcodeRow& row = opcodeRowsOf(variant)[opcode];
        // A jammed processor doesn't reach the following instruction, so there is no landing
        // address to check. The JAM tests further down cover these opcodes.
        if (row.op == Op::Jam) continue;
        SCOPED_TRACE(code);
        resetExact(variant);
        // The NOP sits at testCodeAddress and the opcode under test one byte later, so two
        // instructions are run and the NOP's two cycles are added to each expected count.
        const uint16_t at = testCodeAddress + 1;
        const uint16_t next = static_cast<uint16_t>(at + exactLength(variant, opcode));
        // An offset of 0 makes a taken branch land on the next instruction, exactly where an
        // untaken one goes. The expected pc is therefore the same for both, and only the cycle
        // count tells them apart.
        if (row.mode == Mode::Relative) {
            loadBytes(at, {opcode, 0x00});
        } else if (opcode == 0x4C || opcode == 0x20) {
            // JMP and JSR take their target straight from the operand, so the operand is the
            // address just past them, low byte first.
            loadBytes(at, {opcode, static_cast<uint8_t>(next), static_cast<uint8_t>(next >> 8)});
        } else {
            // Every other opcode gets the operand $10 $00, read as zero page $10 or absolute $0010
            // according to its mode. The word stored there is the address of the next instruction,
            // so JMP ($0010) and, with X = 0, JMP ($0010,X) land there too. With X and Y both 0,
            // no indexed address leaves its page.
            loadBytes(at, {opcode, 0x10, 0x00});
            loadWord(0x0010, next);
        }
        // The run starts with S = $FC, so the first byte pulled is at $01FD. RTS adds one to the
        // address it pulls and is given next - 1. RTI pulls P first, here $20, and then an address
        // it uses unchanged, so it is given next itself.
        if (opcode == 0x60) loadWord(0x01FD, static_cast<uint16_t>(next - 1));
        if (opcode == 0x40) loadBytes(0x01FD, {0x20, static_cast<uint8_t>(next), static_cast<uint8_t>(next >> 8)});
        loadBytes(testCodeAddress, {0xEA});
        const std::vector<Touch> touches = touchesOf(testCodeAddress, 0, 0, 0xFC, 0x20, 2);
        const size_t nopCycles = 2;
        if (opcode == 0x00) {
            // BRK: five cycles in its step, the vector's two when the next slice takes it.
            EXPECT_EQ(touches.size(), nopCycles + 5);
            // The step ends with pc past the signature byte and the vector not yet read. The
            // grid's 7 for BRK is therefore not compared here; the BRK test below follows all
            // seven cycles.
            EXPECT_EQ(cpuGetPC(), at + 2);
            continue;
        }
        EXPECT_EQ(touches.size(), nopCycles + grid[code >> 4][code & 15]);
        EXPECT_EQ(cpuGetPC(), next);
        // The NMOS table's own counts must agree with the grid. Branches are left out because
        // their count depends on the flags: in this walk $10 is taken and costs 3, while $30 is
        // not and costs 2.
        if (variant == nmos && row.mode != Mode::Relative) {
            EXPECT_EQ(row.cycles, grid[code >> 4][code & 15]);
        }
    }
}

}  // namespace

TEST(ExactTiming, EveryCmosOpcodeTakesItsCycles) { walkEveryOpcode(cmos, cmosCycleGrid); }

// The grid's zeros for JAM are never compared, because the walk skips those opcodes before it
// looks up a count.
TEST(ExactTiming, EveryNmosOpcodeTakesItsCycles) { walkEveryOpcode(nmos, nmosCycleGrid); }

TEST(ExactTiming, NmosTableHoldsTheDocumentedSetAndNamesTheRest) {
    // Each comparison yields 0 or 1, so adding it counts the rows that match.
    int documented = 0;
    int jams = 0;
    for (const OpcodeRow& row : nmosOpcodeRows) {
        documented += row.since == Since::Nmos;
        jams += row.op == Op::Jam;
        EXPECT_NE(row.op, Op::Skip);   // the NMOS part runs every opcode
        EXPECT_STRNE(row.mnemonic, "???");
    }
    EXPECT_EQ(documented, 151);
    EXPECT_EQ(jams, 12);
    for (int opcode = 0; opcode < 256; ++opcode) {
        // Undocumented NMOS rows are free to differ from the 65C02's. $80, for instance, is a
        // branch there and a two-cycle opcode here. For the documented rows, both tables must be
        // indexed by opcode for this comparison to mean anything.
        if (nmosOpcodeRows[opcode].since != Since::Nmos) continue;
        SCOPED_TRACE(opcode);   // the documented rows are the 65C02's own, less its additions
        EXPECT_EQ(nmosOpcodeRows[opcode].op, opcodeRows[opcode].op);
        EXPECT_EQ(nmosOpcodeRows[opcode].mode, opcodeRows[opcode].mode);
        EXPECT_EQ(opcodeRows[opcode].since, Since::Nmos);
    }
}

namespace {

// One instruction, the state it starts from, and every access it must make. Each case runs with S
// = $FC, so pushes begin at $01FC and pulls at $01FD, and the stack addresses in the expected
// lists depend on that.
struct SequenceCase {
    const char* name;
    uint16_t variant;
    std::vector<uint8_t> code;   // at codeAt
    uint8_t x, y, p;             // p $20: every flag clear; $28: decimal
    // The pointer is a word stored low byte first. It also serves RTS as the return address on the
    // stack, at $01FD. Since 0 stands for none, no case can place a pointer at $0000.
    uint16_t pointerAt, pointer;   // pointerAt 0: no pointer
    std::vector<Touch> touches;
    uint16_t next;                 // pc afterwards
};

// The extra cycle of an indexed access differs by processor. For $12F0 + $20 = $1310, the NMOS
// part first reads $1210, the sum without its carry, while the 65C02 reads the last operand byte
// again. A branch from $0402 by -4 goes to $03FE and first reads $04FE, also uncarried. In the SHX
// case the stored value is X AND (high byte + 1), $03 AND $13 = $03; as the page is crossed, that
// value also replaces the high byte of the address, giving $0310.
const SequenceCase sequenceCases[] = {
    {"cmosImpliedReadsNextByte", cmos, {0xE8}, 0, 0, 0x20, 0, 0, {r(0x400), r(0x401)}, 0x401},
    {"cmosAccumulatorReadsNextByte", cmos, {0x0A}, 0, 0, 0x20, 0, 0, {r(0x400), r(0x401)}, 0x401},
    {"cmosImmediate", cmos, {0xA9, 0x01}, 0, 0, 0x20, 0, 0, {r(0x400), r(0x401)}, 0x402},
    {"cmosZpXReadsUnindexed", cmos, {0xB5, 0x80}, 5, 0, 0x20, 0, 0, {r(0x400), r(0x401), r(0x80), r(0x85)}, 0x402},
    {"cmosZpXIndirect", cmos, {0xA1, 0x80}, 5, 0, 0x20, 0x85, 0x1234,
     {r(0x400), r(0x401), r(0x80), r(0x85), r(0x86), r(0x1234)}, 0x402},
    {"cmosAbsXSamePage", cmos, {0xBD, 0x34, 0x12}, 1, 0, 0x20, 0, 0, {r(0x400), r(0x401), r(0x402), r(0x1235)}, 0x403},
    {"cmosAbsXCrossedReadsOperandAgain", cmos, {0xBD, 0xF0, 0x12}, 0x20, 0, 0x20, 0, 0,
     {r(0x400), r(0x401), r(0x402), r(0x402), r(0x1310)}, 0x403},
    {"cmosAbsYCrossedReadsOperandAgain", cmos, {0xB9, 0xF0, 0x12}, 0, 0x20, 0x20, 0, 0,
     {r(0x400), r(0x401), r(0x402), r(0x402), r(0x1310)}, 0x403},
    {"cmosAbsXStoreAlwaysReadsOperandAgain", cmos, {0x9D, 0x34, 0x12}, 1, 0, 0x20, 0, 0,
     {r(0x400), r(0x401), r(0x402), r(0x402), w(0x1235)}, 0x403},
    {"cmosZpIndirectYSamePage", cmos, {0xB1, 0x10}, 0, 1, 0x20, 0x10, 0x1234,
     {r(0x400), r(0x401), r(0x10), r(0x11), r(0x1235)}, 0x402},
    {"cmosZpIndirectYCrossedReadsOperandAgain", cmos, {0xB1, 0x10}, 0, 0x20, 0x20, 0x10, 0x12F0,
     {r(0x400), r(0x401), r(0x10), r(0x11), r(0x401), r(0x1310)}, 0x402},
    {"cmosZpIndirectYStore", cmos, {0x91, 0x10}, 0, 1, 0x20, 0x10, 0x1234,
     {r(0x400), r(0x401), r(0x10), r(0x11), r(0x401), w(0x1235)}, 0x402},
    {"cmosZpIndirect", cmos, {0xB2, 0x10}, 0, 0, 0x20, 0x10, 0x1234, {r(0x400), r(0x401), r(0x10), r(0x11), r(0x1234)},
     0x402},
    {"cmosModifyReadsTwice", cmos, {0xEE, 0x34, 0x12}, 0, 0, 0x20, 0, 0,
     {r(0x400), r(0x401), r(0x402), r(0x1234), r(0x1234), w(0x1234)}, 0x403},
    {"cmosTsbZp", cmos, {0x04, 0x10}, 0, 0, 0x20, 0, 0, {r(0x400), r(0x401), r(0x10), r(0x10), w(0x10)}, 0x402},
    {"cmosShiftAbsXSamePageSixCycles", cmos, {0x1E, 0x34, 0x12}, 1, 0, 0x20, 0, 0,
     {r(0x400), r(0x401), r(0x402), r(0x1235), r(0x1235), w(0x1235)}, 0x403},
    {"cmosShiftAbsXCrossedSevenCycles", cmos, {0x1E, 0xFF, 0x12}, 1, 0, 0x20, 0, 0,
     {r(0x400), r(0x401), r(0x402), r(0x402), r(0x1300), r(0x1300), w(0x1300)}, 0x403},
    {"cmosIncAbsXAlwaysSevenCycles", cmos, {0xFE, 0x34, 0x12}, 1, 0, 0x20, 0, 0,
     {r(0x400), r(0x401), r(0x402), r(0x402), r(0x1235), r(0x1235), w(0x1235)}, 0x403},
    {"cmosJmpIndirectReadsHighByteTwice", cmos, {0x6C, 0xFF, 0x12}, 0, 0, 0x20, 0x12FF, 0x3456,
     {r(0x400), r(0x401), r(0x402), r(0x12FF), r(0x1300), r(0x1300)}, 0x3456},
    {"cmosJmpIndexedIndirectReadsOperandAgain", cmos, {0x7C, 0x30, 0x12}, 4, 0, 0x20, 0x1234, 0x3456,
     {r(0x400), r(0x401), r(0x402), r(0x401), r(0x1234), r(0x1235)}, 0x3456},
    {"cmosBranchNotTakenReadsOffset", cmos, {0xF0, 0x10}, 0, 0, 0x20, 0, 0, {r(0x400), r(0x401)}, 0x402},
    {"cmosBranchTakenReadsNextOpcode", cmos, {0xD0, 0x10}, 0, 0, 0x20, 0, 0, {r(0x400), r(0x401), r(0x402)}, 0x412},
    {"cmosBranchIntoOtherPageReadsOldPage", cmos, {0xD0, 0xFC}, 0, 0, 0x20, 0, 0,
     {r(0x400), r(0x401), r(0x402), r(0x4FE)}, 0x3FE},
    {"cmosBraAlwaysTaken", cmos, {0x80, 0x10}, 0, 0, 0x22, 0, 0, {r(0x400), r(0x401), r(0x402)}, 0x412},
    {"cmosDecimalAdcReadsOperandAgain", cmos, {0x6D, 0x34, 0x12}, 0, 0, 0x28, 0, 0,
     {r(0x400), r(0x401), r(0x402), r(0x1234), r(0x1234)}, 0x403},
    {"cmosDecimalSbcImmediateReadsItAgain", cmos, {0xE9, 0x01}, 0, 0, 0x28, 0, 0, {r(0x400), r(0x401), r(0x401)},
     0x402},
    {"cmosDecimalAfterPageCrossing", cmos, {0x7D, 0xF0, 0x12}, 0x20, 0, 0x28, 0, 0,
     {r(0x400), r(0x401), r(0x402), r(0x402), r(0x1310), r(0x1310)}, 0x403},
    {"cmosJsr", cmos, {0x20, 0x34, 0x12}, 0, 0, 0x20, 0, 0,
     {r(0x400), r(0x401), r(0x1FC), w(0x1FC), w(0x1FB), r(0x402)}, 0x1234},
    {"cmosPha", cmos, {0x48}, 0, 0, 0x20, 0, 0, {r(0x400), r(0x401), w(0x1FC)}, 0x401},
    {"cmosPla", cmos, {0x68}, 0, 0, 0x20, 0, 0, {r(0x400), r(0x401), r(0x1FC), r(0x1FD)}, 0x401},
    {"cmosRts", cmos, {0x60}, 0, 0, 0x20, 0x1FD, 0x1233,
     {r(0x400), r(0x401), r(0x1FC), r(0x1FD), r(0x1FE), r(0x1233)}, 0x1234},
    {"cmosUndefinedImmediateNop", cmos, {0x02, 0x10}, 0, 0, 0x20, 0, 0, {r(0x400), r(0x401)}, 0x402},
    {"cmosNoBitInstructions", cmos, {0x87, 0x10}, 0, 0, 0x20, 0, 0, {r(0x400)}, 0x401},
    {"nmosImpliedReadsNextByte", nmos, {0xE8}, 0, 0, 0x20, 0, 0, {r(0x400), r(0x401)}, 0x401},
    {"nmosAbsXSamePage", nmos, {0xBD, 0x34, 0x12}, 1, 0, 0x20, 0, 0, {r(0x400), r(0x401), r(0x402), r(0x1235)}, 0x403},
    {"nmosAbsXCrossedReadsUncarried", nmos, {0xBD, 0xF0, 0x12}, 0x20, 0, 0x20, 0, 0,
     {r(0x400), r(0x401), r(0x402), r(0x1210), r(0x1310)}, 0x403},
    {"nmosAbsXStoreReadsUncarried", nmos, {0x9D, 0xF0, 0x12}, 0x20, 0, 0x20, 0, 0,
     {r(0x400), r(0x401), r(0x402), r(0x1210), w(0x1310)}, 0x403},
    // So LDA $C0F0,X with X = $20 also reads $C010, which clears the keyboard strobe.
    {"nmosIndexedReadTouchesTheSwitchUncarried", nmos, {0xBD, 0xF0, 0xC0}, 0x20, 0, 0x20, 0, 0,
     {r(0x400), r(0x401), r(0x402), r(0xC010), r(0xC110)}, 0x403},
    {"nmosZpIndirectYCrossedReadsUncarried", nmos, {0xB1, 0x10}, 0, 0x20, 0x20, 0x10, 0x12F0,
     {r(0x400), r(0x401), r(0x10), r(0x11), r(0x1210), r(0x1310)}, 0x402},
    {"nmosZpIndirectYStore", nmos, {0x91, 0x10}, 0, 1, 0x20, 0x10, 0x1234,
     {r(0x400), r(0x401), r(0x10), r(0x11), r(0x1235), w(0x1235)}, 0x402},
    {"nmosModifyWritesTwice", nmos, {0xEE, 0x34, 0x12}, 0, 0, 0x20, 0, 0,
     {r(0x400), r(0x401), r(0x402), r(0x1234), w(0x1234), w(0x1234)}, 0x403},
    {"nmosShiftAbsXAlwaysSevenCycles", nmos, {0x1E, 0x34, 0x12}, 1, 0, 0x20, 0, 0,
     {r(0x400), r(0x401), r(0x402), r(0x1235), r(0x1235), w(0x1235), w(0x1235)}, 0x403},
    // $1300 holds $34, which the NMOS part never sees: the high byte comes from $1200 ($00).
    {"nmosJmpIndirectStaysInPage", nmos, {0x6C, 0xFF, 0x12}, 0, 0, 0x20, 0x12FF, 0x3456,
     {r(0x400), r(0x401), r(0x402), r(0x12FF), r(0x1200)}, 0x0056},
    {"nmosDecimalTakesNoExtraCycle", nmos, {0x6D, 0x34, 0x12}, 0, 0, 0x28, 0, 0,
     {r(0x400), r(0x401), r(0x402), r(0x1234)}, 0x403},
    {"nmosBranchIntoOtherPageReadsOldPage", nmos, {0xD0, 0xFC}, 0, 0, 0x20, 0, 0,
     {r(0x400), r(0x401), r(0x402), r(0x4FE)}, 0x3FE},
    {"nmosSloZpWritesTwice", nmos, {0x07, 0x10}, 0, 0, 0x20, 0, 0, {r(0x400), r(0x401), r(0x10), w(0x10), w(0x10)},
     0x402},
    {"nmosDcpZpIndirectYAlwaysEightCycles", nmos, {0xD3, 0x10}, 0, 1, 0x20, 0x10, 0x1234,
     {r(0x400), r(0x401), r(0x10), r(0x11), r(0x1235), r(0x1235), w(0x1235), w(0x1235)}, 0x402},
    {"nmosNopAbsXCrossed", nmos, {0x1C, 0xF0, 0x12}, 0x20, 0, 0x20, 0, 0,
     {r(0x400), r(0x401), r(0x402), r(0x1210), r(0x1310)}, 0x403},
    {"nmosNopZpX", nmos, {0x14, 0x80}, 5, 0, 0x20, 0, 0, {r(0x400), r(0x401), r(0x80), r(0x85)}, 0x402},
    {"nmosLaxZpY", nmos, {0xB7, 0x80}, 0, 5, 0x20, 0, 0, {r(0x400), r(0x401), r(0x80), r(0x85)}, 0x402},
    {"nmosShxCrossedStoresThroughItsValue", nmos, {0x9E, 0xF0, 0x12}, 0x03, 0x20, 0x20, 0, 0,
     {r(0x400), r(0x401), r(0x402), r(0x1210), w(0x0310)}, 0x403},
};

}  // namespace

TEST(ExactTiming, EachAccessInItsCycleAndOrder) {
    for (const SequenceCase& c : sequenceCases) {
        SCOPED_TRACE(c.name);
        resetExact(c.variant);
        for (size_t i = 0; i < c.code.size(); ++i) testRam()[codeAt + i] = c.code[i];
        // Memory that a case doesn't set is expected to be zero after the reset; the NMOS JMP case
        // relies on this, taking $00 from $1200 as its high byte.
        if (c.pointerAt != 0) loadWord(c.pointerAt, c.pointer);
        // touchesOf both runs the instruction and returns its accesses, so the pc check has to
        // follow it. The 0xFC is the stack pointer the tables were written for.
        EXPECT_EQ(touchesOf(codeAt, c.x, c.y, 0xFC, c.p), c.touches);
        EXPECT_EQ(cpuGetPC(), c.next);
    }
}

// Compares the bytes moved by a read-modify-write instruction, which the sequence cases leave out.
// INC $1234 on $41 must end with $42 written on both processors; what differs is the cycle between
// the read and that write.
TEST(ExactTiming, ReadModifyWriteValues) {
    resetExact(nmos);
    testRam()[0x1234] = 0x41;
    loadBytes(codeAt, {0xEE, 0x34, 0x12});   // INC $1234
    touchesOf(codeAt, 0, 0, 0xFF, 0x20);
    const std::vector<BusAccess>& nmosSeen = testRamRecord().accesses;
    // Three fetches, the read of $1234 and two further accesses make six. The assertion stops the
    // test here if there are fewer, since entries 4 and 5 are indexed below. These checks must
    // also come before the 65C02's run, as touchesOf clears the record when it starts.
    ASSERT_EQ(nmosSeen.size(), 6u);
    EXPECT_EQ(nmosSeen[4], (BusAccess{0x1234, 0x41, true}));   // the old value first
    EXPECT_EQ(nmosSeen[5], (BusAccess{0x1234, 0x42, true}));

    resetExact(cmos);
    testRam()[0x1234] = 0x41;
    loadBytes(codeAt, {0xEE, 0x34, 0x12});
    touchesOf(codeAt, 0, 0, 0xFF, 0x20);
    const std::vector<BusAccess>& cmosSeen = testRamRecord().accesses;
    ASSERT_EQ(cmosSeen.size(), 6u);
    // In the cycle where the NMOS part writes the old $41 back, the 65C02 reads the location
    // again, so the bus sees a single write.
    EXPECT_EQ(cmosSeen[4], (BusAccess{0x1234, 0x41, false}));
    EXPECT_EQ(cmosSeen[5], (BusAccess{0x1234, 0x42, true}));
}

TEST(ExactTiming, BrkTakesSevenCyclesAcrossTheSlices) {
    for (const uint16_t variant : {nmos, cmos}) {
        SCOPED_TRACE(variant);
        resetExact(variant);
        loadWord(0xFFFE, 0x3000);
        // The byte after BRK is fetched at $0401 but not run as an instruction; the return address
        // pushed skips it.
        loadBytes(codeAt, {0x00, 0xEA});
        loadBytes(0x3000, {0xEA});
        const std::vector<Touch> touches = touchesOf(codeAt, 0, 0, 0xFF, 0x28, 2);
        // The first seven accesses are BRK's own. What follows belongs to the NOP, whose
        // completion is shown by pc ending at $3001.
        const std::vector<Touch> brk(touches.begin(), touches.begin() + 7);
        EXPECT_EQ(brk, (std::vector<Touch>{r(0x400), r(0x401), w(0x1FF), w(0x1FE), w(0x1FD), r(0xFFFE), r(0xFFFF)}));
        // $38 is the starting $28 with the B bit, $10, added. The low byte of the return address
        // $0402 lies just above it at $01FE, and the high byte was pushed first, to $01FF.
        EXPECT_EQ(testRam()[0x1FD], 0x38);                    // B set in the copy pushed
        EXPECT_EQ(testRam()[0x1FE], 0x02);                    // return past the signature byte
        EXPECT_EQ(cpuGetP() & 0x08, variant == nmos ? 0x08 : 0x00);   // only the 65C02 clears D
        EXPECT_EQ(cpuGetPC(), 0x3001);
    }
}

TEST(ExactTiming, InterruptEntryTakesSevenCyclesWithItsAccesses) {
    for (const uint16_t variant : {nmos, cmos}) {
        SCOPED_TRACE(variant);
        resetExact(variant);
        loadWord(0xFFFE, 0x3000);
        loadBytes(0x3000, {0xEA});
        CpuSection section = readyAt(codeAt);
        section.s = 0xFF;
        section.p = 0x28;   // D set, I clear
        loadCpuSection(section);
        // The line stays raised while the handler's NOP runs. The entry sets I, so the interrupt
        // isn't taken a second time within this step.
        cpuSetIrqLine(0x01, true);
        clearTestRamRecord();
        const uint32_t start = cpuState().cycles;
        recordBusAccesses(true);
        stepInstructions(1);   // the entry, then the NOP at the vector
        recordBusAccesses(false);
        const TestRamRecord& record = testRamRecord();
        // Seven accesses for the entry and two for the NOP. Stopping on any other count keeps the
        // loop below from reading past the end of the record.
        ASSERT_EQ(record.accesses.size(), 9u);
        // The first two accesses both read $0400: the opcode there is fetched and dropped, and pc
        // doesn't move on. Three pushes and the two vector bytes follow, then the NOP's own two
        // reads.
        const uint16_t expected[] = {0x400, 0x400, 0x1FF, 0x1FE, 0x1FD, 0xFFFE, 0xFFFF, 0x3000, 0x3001};
        for (size_t i = 0; i < 9; ++i) {
            EXPECT_EQ(record.accesses[i].address, expected[i]) << i;
            EXPECT_EQ(record.accessCycles[i], start + i) << i;
        }
        EXPECT_EQ(testRam()[0x1FD], 0x28);   // B clear: not a BRK
        EXPECT_EQ(cpuGetP() & 0x0C, variant == nmos ? 0x0C : 0x04);
        // Lowered so that the next variant's run starts without a pending interrupt.
        cpuSetIrqLine(0x01, false);
    }
}

TEST(ExactTiming, ResetReadsThreeStackBytesAndSetsI) {
    resetExact(cmos);
    CpuSection section = readyAt(codeAt);
    section.s = 0xFF;
    // The reset is requested through the loaded section, so it is already waiting when the step
    // begins and is served before any instruction at codeAt.
    section.requests = cpuRequestResetBit;
    loadCpuSection(section);
    // The test doesn't write the reset vector; it relies on the prepared machine having it point
    // to testCodeAddress, where this NOP waits.
    loadBytes(testCodeAddress, {0xEA});
    clearTestRamRecord();
    const uint32_t start = cpuState().cycles;
    recordBusAccesses(true);
    stepInstructions(1);
    recordBusAccesses(false);
    const std::vector<BusAccess>& seen = testRamRecord().accesses;
    // Seven cycles of reset and two of the NOP.
    ASSERT_EQ(seen.size(), 9u);
    // Reset goes through the motions of an interrupt's three pushes, but with reads. S still moves
    // down by three, from $FF to $FC, and the loop below confirms that nothing was written.
    EXPECT_EQ(seen[2].address, 0x1FF);
    EXPECT_EQ(seen[4].address, 0x1FD);
    EXPECT_EQ(seen[5].address, 0xFFFC);
    for (const BusAccess& access : seen) EXPECT_FALSE(access.write);
    EXPECT_EQ(cpuState().cycles - start, 9u);
    EXPECT_EQ(cpuGetStackAddress(), 0x1FC);
    EXPECT_EQ(cpuGetP() & 0x04, 0x04);
    EXPECT_EQ(cpuGetPC(), testCodeAddress + 1);
}

namespace {

// One instruction's effect on the registers, the flags and a single byte of memory, with cycles
// left to the other tables. Immediate cases ignore the byte at $0010, so their memory and
// memoryAfter are both 0.
struct ResultCase {
    const char* name;
    uint16_t variant;
    uint8_t opcode, operand;   // an immediate or zero-page operand ($10)
    uint8_t a, x, p;           // p $20 plus the flags going in
    uint8_t memory;            // at $0010
    // Only four flags are kept: N is $80, V $40, Z $02 and C $01. So $81 reads as N and C set with
    // V and Z clear.
    uint8_t resultA, resultX, nvzc;   // nvzc: N, V, Z and C as they sit in P
    uint8_t memoryAfter;
};

// In decimal mode, $99 + $01 gives $00 with carry on both processors, but the flags differ. The
// NMOS part takes Z from the binary sum $9A, which isn't zero, and N from $A0, the value before
// the high digit is adjusted, hence $81. The 65C02 takes both from the result $00, hence $03. For
// $00 - $01 the NMOS result is $99, with flags from the binary $FF: N set, and C clear for the
// borrow.
const ResultCase resultCases[] = {
    // The NMOS part's decimal flags; the 65C02's for the same sums.
    {"nmosDecimalAdcZeroFromBinarySum", nmos, 0x69, 0x01, 0x99, 0, 0x28, 0, 0x00, 0, 0x81, 0},
    {"cmosDecimalAdcZeroFromResult", cmos, 0x69, 0x01, 0x99, 0, 0x28, 0, 0x00, 0, 0x03, 0},
    {"nmosDecimalAdcNegativeBeforeHighAdjust", nmos, 0x69, 0x10, 0x79, 0, 0x28, 0, 0x89, 0, 0xC0, 0},
    {"nmosDecimalAdcCarryIntoTens", nmos, 0x69, 0x01, 0x09, 0, 0x28, 0, 0x10, 0, 0x00, 0},
    {"nmosDecimalSbcFlagsFromBinary", nmos, 0xE9, 0x01, 0x00, 0, 0x29, 0, 0x99, 0, 0x80, 0},
    {"nmosDecimalSbcBorrow", nmos, 0xE9, 0x01, 0x10, 0, 0x29, 0, 0x09, 0, 0x01, 0},
    {"nmosBinaryAdcOverflow", nmos, 0x69, 0x01, 0x7F, 0, 0x20, 0, 0x80, 0, 0xC0, 0},
    // The undocumented opcodes.
    {"slo", nmos, 0x07, 0x10, 0x01, 0, 0x20, 0x81, 0x03, 0, 0x01, 0x02},
    {"rla", nmos, 0x27, 0x10, 0xFF, 0, 0x21, 0x40, 0x81, 0, 0x80, 0x81},
    {"sre", nmos, 0x47, 0x10, 0xFF, 0, 0x20, 0x03, 0xFE, 0, 0x81, 0x01},
    {"rraAddsTheRotatedCarry", nmos, 0x67, 0x10, 0x10, 0, 0x20, 0x03, 0x12, 0, 0x00, 0x01},
    {"sax", nmos, 0x87, 0x10, 0xF0, 0x3C, 0x20, 0x00, 0xF0, 0x3C, 0x00, 0x30},
    {"lax", nmos, 0xA7, 0x10, 0x00, 0x00, 0x20, 0x80, 0x80, 0x80, 0x80, 0x80},
    {"dcpEqual", nmos, 0xC7, 0x10, 0x41, 0, 0x20, 0x42, 0x41, 0, 0x03, 0x41},
    {"isc", nmos, 0xE7, 0x10, 0x10, 0, 0x21, 0x0F, 0x00, 0, 0x03, 0x10},
    {"ancCopiesNIntoC", nmos, 0x0B, 0x80, 0xFF, 0, 0x20, 0, 0x80, 0, 0x81, 0},
    {"alr", nmos, 0x4B, 0x03, 0xFF, 0, 0x20, 0, 0x01, 0, 0x01, 0},
    {"arrBinary", nmos, 0x6B, 0xC0, 0xFF, 0, 0x21, 0, 0xE0, 0, 0x81, 0},
    {"arrBinaryOverflow", nmos, 0x6B, 0x40, 0xFF, 0, 0x20, 0, 0x20, 0, 0x40, 0},
    {"arrDecimalAdjustsDigits", nmos, 0x6B, 0xFF, 0x66, 0, 0x28, 0, 0x99, 0, 0x41, 0},
    {"sbx", nmos, 0xCB, 0x01, 0x0F, 0x03, 0x20, 0, 0x0F, 0x02, 0x01, 0},
    {"aneCommonForm", nmos, 0x8B, 0xFF, 0x00, 0x0F, 0x20, 0, 0x0E, 0x0F, 0x00, 0},
    {"lxaCommonForm", nmos, 0xAB, 0x0F, 0x01, 0x00, 0x20, 0, 0x0F, 0x0F, 0x00, 0},
    {"sbcAlias", nmos, 0xEB, 0x01, 0x05, 0, 0x21, 0, 0x04, 0, 0x01, 0},
};

}  // namespace

// Some results need two steps to follow. RRA turns $03 into $01 and moves a 1 into C, then adds
// both to A: $10 + $01 + 1 = $12. SBX subtracts from A AND X: ($0F AND $03) - $01 = $02, leaving A
// alone. ARR in decimal mode takes $66 AND $FF, rotates it to $33, then adds 6 to each digit
// because each digit of $66 is above 4, which gives $99 and sets C.
TEST(ExactTiming, NmosArithmeticAndUndocumentedResults) {
    for (const ResultCase& c : resultCases) {
        SCOPED_TRACE(c.name);
        resetExact(c.variant);
        testRam()[0x0010] = c.memory;
        loadBytes(codeAt, {c.opcode, c.operand});
        CpuSection section = readyAt(codeAt);
        section.a = c.a;
        section.x = c.x;
        section.p = c.p;
        loadCpuSection(section);
        stepInstructions(1);
        EXPECT_EQ(cpuGetA(), c.resultA);
        EXPECT_EQ(cpuGetX(), c.resultX);
        // The mask $C3 keeps N, V, Z and C. I, D and the two bits above D are left out, so a case
        // that starts in decimal mode needs no allowance for it.
        EXPECT_EQ(cpuGetP() & 0xC3, c.nvzc);
        EXPECT_EQ(testRam()[0x0010], c.memoryAfter);
    }
}

// The registers aren't reloaded between the two steps, so TAS works on the A, X and S that LAS
// left. Both opcodes are indexed by Y, which the prepared section is expected to leave at 0.
TEST(ExactTiming, LasAndTasShareTheStackPointer) {
    resetExact(nmos);
    testRam()[0x1234] = 0xF3;
    loadBytes(codeAt, {0xBB, 0x34, 0x12, 0x9B, 0x00, 0x20});   // LAS $1234,Y; TAS $2000,Y
    CpuSection section = readyAt(codeAt);
    section.s = 0x3F;
    loadCpuSection(section);
    stepInstructions(1);
    // LAS combines memory with the stack pointer, $F3 AND $3F = $33, and puts the result into A, X
    // and S alike.
    EXPECT_EQ(cpuGetA(), 0x33);
    EXPECT_EQ(cpuGetX(), 0x33);
    EXPECT_EQ(cpuGetStackAddress(), 0x0133);
    stepInstructions(1);   // S := A AND X = $33; stores $33 AND ($20 + 1) = $21
    EXPECT_EQ(cpuGetStackAddress(), 0x0133);
    EXPECT_EQ(testRam()[0x2000], 0x21);
}

TEST(ExactTiming, JamStopsTheProcessorButNotTheFrames) {
    resetExact(nmos);
    loadBytes(codeAt, {0xA9, 0x01, 0x02, 0xA9, 0x02});   // LDA #1; JAM; LDA #2
    loadCpuSection(readyAt(codeAt));
    clearTestRamRecord();
    recordBusAccesses(true);
    // Whole slices are run instead of single steps: each must still draw its 192 lines and present
    // once, even though the processor has stopped early in the first.
    for (int frame = 0; frame < 3; ++frame) cpuRunSlice();
    recordBusAccesses(false);
    EXPECT_EQ(testRamRecord().accesses.size(), 3u);   // LDA's two, JAM's opcode, then nothing
    EXPECT_EQ(testRamRecord().presents, 3u);
    EXPECT_EQ(testRamRecord().renderedLines.size(), 3u * 192);
    EXPECT_EQ(cpuGetA(), 0x01);
    // pc stays on the JAM opcode itself, after the two bytes of LDA #1, and is not moved past it.
    EXPECT_EQ(cpuGetPC(), codeAt + 2);
    EXPECT_EQ(cpuState().jammed, 1);

    cpuRequestIrq();   // heard by no jammed processor
    cpuRunSlice();
    EXPECT_EQ(cpuGetPC(), codeAt + 2);
    // S hasn't moved, so no return address was pushed and the interrupt's entry didn't begin.
    EXPECT_EQ(cpuGetStackAddress(), 0x01FF);

    // The reset vector is aimed at the second LDA, beyond the JAM. A holding $02 afterwards proves
    // that the processor both left the jam and ran on from the vector, all within one step.
    loadWord(0xFFFC, codeAt + 3);
    cpuRequestReset();
    stepInstructions(1);
    EXPECT_EQ(cpuState().jammed, 0);
    EXPECT_EQ(cpuGetA(), 0x02);
}

TEST(ExactTiming, EveryJamOpcodeJams) {
    for (int opcode = 0; opcode < 256; ++opcode) {
        if (nmosOpcodeRows[opcode].op != Op::Jam) continue;
        SCOPED_TRACE(opcode);
        resetExact(nmos);
        loadBytes(codeAt, {static_cast<uint8_t>(opcode)});
        loadCpuSection(readyAt(codeAt));
        // A slice has time for far more than one instruction, so pc still being at codeAt shows
        // that the processor really stopped there.
        cpuRunSlice();
        EXPECT_EQ(cpuState().jammed, 1);
        EXPECT_EQ(cpuGetPC(), codeAt);
    }
}

// resetTestRam alone leaves classic timing in force. There an instruction's accesses all carry the
// cycle at which it began, and the cycles it takes are added as a whole, so the count of accesses
// need not match them: INC absolute makes five in six cycles.
TEST(ExactTiming, ClassicKeepsTheInstructionStartForEveryAccess) {
    resetTestRam();
    loadBytes(codeAt, {0xEE, 0x34, 0x12});   // INC $1234
    loadCpuSection(readyAt(codeAt));
    clearTestRamRecord();
    const uint32_t start = cpuState().cycles;
    recordBusAccesses(true);
    stepInstructions(1);
    recordBusAccesses(false);
    // The parentheses matter: this builds five copies of start, whereas braces would make a list
    // of the two numbers.
    EXPECT_EQ(testRamRecord().accessCycles, std::vector<uint32_t>(5, start));
    EXPECT_EQ(cpuState().cycles - start, 6u);
}

namespace {

// A machine state to start from: all of RAM and the registers, from a fixed seed.
struct StartState {
    std::vector<uint8_t> ram;
    uint8_t a, x, y, s, p;
};

// Fills all 64K from a small generator, so a failing opcode and seed can be run again with the
// same state. The + 1 keeps seed 0 from producing the state 0, which xorshift could never leave.
StartState randomStart(uint32_t seed) {
    StartState start{std::vector<uint8_t>(65536), 0, 0, 0, 0, 0};
    uint32_t value = seed * 2654435761u + 1;
    for (uint8_t& byte : start.ram) {
        value ^= value << 13;   // xorshift: cheap, and the same on every host
        value ^= value >> 17;
        value ^= value << 5;
        byte = static_cast<uint8_t>(value >> 24);
    }
    // The registers repeat the first five bytes of RAM. P takes any value at all, so decimal mode
    // turns up unless the caller clears it.
    start.a = start.ram[0];
    start.x = start.ram[1];
    start.y = start.ram[2];
    start.s = start.ram[3];
    start.p = start.ram[4];
    return start;
}

struct EndState {
    std::vector<uint8_t> ram;
    CpuSection cpu;
};

// Runs one opcode from the given state under whatever timing and variant the caller has just
// chosen; it sets neither itself. The operand bytes are whatever the random RAM holds after
// codeAt.
EndState runFrom(const StartState& start, uint8_t opcode) {
    // All 64K are replaced, including anything the reset prepared, so both runs being compared
    // start from identical memory. The opcode has to be stored after this copy or it would be
    // overwritten.
    std::memcpy(testRam(), start.ram.data(), start.ram.size());
    testRam()[codeAt] = opcode;
    CpuSection section = readyAt(codeAt);
    section.a = start.a;
    section.x = start.x;
    section.y = start.y;
    section.s = start.s;
    section.p = start.p;
    loadCpuSection(section);
    stepInstructions(1);
    CpuSection after = saveCpuSection();
    after.cycles = 0;   // the timings differ; what is compared is what the instruction did
    after.lineStart = 0;
    after.scanLine = 0;
    after.frameCount = 0;
    // RAM is copied out because the next run reuses the same memory.
    return {std::vector<uint8_t>(testRam(), testRam() + 65536), after};
}

// Each instruction the exact core shares with classic timing's well-tried 65C02 leaves the
// registers and memory as that one does, from many random states. The NMOS part runs in
// binary mode here (its decimal flags are its own) and JMP ($xxFF) is kept off its page end.
void compareWithClassic(uint16_t variant) {
    for (int code = 0; code < 256; ++code) {
        const uint8_t opcode = static_cast<uint8_t>(code);
        const OpcodeRow& row = opcodeRowsOf(variant)[opcode];
        // The NMOS part shares just the documented set. The 65C02 test relies on the order of
        // Since's values: everything up to Cmos is compared, and additions ranked after it are
        // left out.
        const bool shared = variant == nmos ? row.since == Since::Nmos : row.since <= Since::Cmos;
        // BRK is left out because its step in exact timing ends before the vector is read, so the
        // state after one step isn't the finished instruction. It has a test of its own.
        if (!shared || row.op == Op::Skip || row.op == Op::Brk) continue;
        for (uint32_t seed = 1; seed <= 8; ++seed) {
            SCOPED_TRACE(testing::Message() << "opcode " << code << " seed " << seed);
            // Multiplying by 256 gives every pair of seed and opcode its own state: opcode $10
            // with seed 1 uses 272, and with seed 2 uses 528.
            StartState start = randomStart(seed * 256 + static_cast<uint32_t>(code));
            if (variant == nmos) start.p &= static_cast<uint8_t>(~0x08);
            // A pointer at $xxFF is where the NMOS part takes its high byte from the same page.
            // Moving the low byte to $FE keeps both pointer bytes within one page. The change is
            // made to start, so both runs see it.
            if (opcode == 0x6C && start.ram[codeAt + 1] == 0xFF) start.ram[codeAt + 1] = 0xFE;
            // Returns to classic timing, which the previous round left switched to exact. The
            // reference is classic's 65C02 even when the NMOS part is being compared.
            resetTestRam();
            const EndState classic = runFrom(start, opcode);
            resetExact(variant);
            const EndState exact = runFrom(start, opcode);
            EXPECT_EQ(exact.cpu.a, classic.cpu.a);
            EXPECT_EQ(exact.cpu.x, classic.cpu.x);
            EXPECT_EQ(exact.cpu.y, classic.cpu.y);
            EXPECT_EQ(exact.cpu.s, classic.cpu.s);
            EXPECT_EQ(exact.cpu.p, classic.cpu.p);
            EXPECT_EQ(exact.cpu.pc, classic.cpu.pc);
            EXPECT_TRUE(exact.ram == classic.ram);
        }
    }
}

}  // namespace

// D is left as drawn here, so states that have it set compare decimal arithmetic as well.
TEST(ExactTiming, CmosDoesWhatClassicDoes) { compareWithClassic(cmos); }

TEST(ExactTiming, NmosDocumentedSetDoesWhatClassicDoes) { compareWithClassic(nmos); }
