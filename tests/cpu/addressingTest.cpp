// tests/cpu/addressingTest.cpp: where each addressing mode reaches, with its wraparounds,
// and the exact bus accesses of reads, stores, read-modify-writes, jumps and branches.
#include <gtest/gtest.h>

#include <vector>

#include "tests/support/testRam.h"

namespace {

// The cases place no pointer or marker at 0x0400 to 0x0402, so setting one up can't overwrite the
// instruction being run.
constexpr uint16_t codeAt = 0x0400;
// No opcode, operand or pointer byte in modeCases has this value, so a load that picks up one of
// those instead of the data fails.
constexpr uint8_t marker = 0x5A;

// Runs one instruction at codeAt with the given X and Y and returns what it touched.
std::vector<BusAccess> accessesOf(std::initializer_list<uint8_t> code, uint8_t x, uint8_t y) {
    // Only X and Y are set here. A, the flags and the stack pointer are whatever readyAt gives,
    // and the STA and JSR checks depend on them.
    CpuSection section = readyAt(codeAt);
    section.x = x;
    section.y = y;
    loadCpuSection(section);
    loadBytes(codeAt, code);
    // The record is emptied only once registers and code are in place, and recording spans a
    // single step, so the list holds that instruction's accesses alone, in bus order.
    clearTestRamRecord();
    recordBusAccesses(true);
    stepInstructions(1);
    recordBusAccesses(false);
    return testRamRecord().accesses;
}

BusAccess readAt(uint16_t address, uint8_t value) { return {address, value, false}; }
BusAccess writeAt(uint16_t address, uint8_t value) { return {address, value, true}; }

struct ModeCase {
    const char* name;
    uint8_t opcode, operand1, operand2;
    uint8_t x, y;
    uint16_t pointerAt, pointer;   // pointerAt 0: no pointer to place
    uint16_t effective;            // where the marker is found
    uint8_t length;
};
// The wrapping rows overflow on purpose: 0xF0 + 0x20 = 0x110 is cut to 0x10 in page zero, and
// 0xFFF0 + 0x20 = 0x10010 is cut to 0x0010 in 16 bits.
constexpr ModeCase modeCases[] = {
    {"zp", 0xA5, 0x80, 0, 0, 0, 0, 0, 0x0080, 2},
    {"zpXWrapsInPageZero", 0xB5, 0xF0, 0, 0x20, 0, 0, 0, 0x0010, 2},
    {"zpYWrapsInPageZero", 0xB6, 0xF0, 0, 0, 0x20, 0, 0, 0x0010, 2},   // LDX zp,Y
    {"abs", 0xAD, 0x34, 0x12, 0, 0, 0, 0, 0x1234, 3},
    {"absXWrapsAtTop", 0xBD, 0xF0, 0xFF, 0x20, 0, 0, 0, 0x0010, 3},
    {"absYWrapsAtTop", 0xB9, 0xF0, 0xFF, 0, 0x20, 0, 0, 0x0010, 3},
    {"absXCrossesPage", 0xBD, 0xF0, 0x12, 0x20, 0, 0, 0, 0x1310, 3},
    {"zpXIndirectPointerAtFF", 0xA1, 0xFF, 0, 0, 0, 0x00FF, 0x1234, 0x1234, 2},
    {"zpXIndirectIndexWraps", 0xA1, 0xF0, 0, 0x20, 0, 0x0010, 0x2345, 0x2345, 2},
    {"zpIndirectYPointerAtFF", 0xB1, 0xFF, 0, 0, 0x01, 0x00FF, 0x1234, 0x1235, 2},
    {"zpIndirectYWrapsAtTop", 0xB1, 0x40, 0, 0, 0x20, 0x0040, 0xFFF0, 0x0010, 2},
    {"zpIndirectPointerAtFF", 0xB2, 0xFF, 0, 0, 0, 0x00FF, 0x3456, 0x3456, 2},
};

}  // namespace

TEST(Addressing, EachModeReadsItsEffectiveAddressOnce) {
    for (const ModeCase& c : modeCases) {
        SCOPED_TRACE(c.name);
        resetTestRam();
        if (c.pointerAt != 0) {
            testRam()[c.pointerAt] = static_cast<uint8_t>(c.pointer);
            // The cast keeps the pointer's high byte in page zero: with pointerAt 0x00FF the low
            // byte goes to 0x00FF and the high byte to 0x0000.
            testRam()[static_cast<uint8_t>(c.pointerAt + 1)] = static_cast<uint8_t>(c.pointer >> 8);
        }
        testRam()[c.effective] = marker;
        // Three bytes are always loaded. For a two-byte instruction the third is a spare zero that
        // the single step never reaches.
        const std::vector<BusAccess> seen = accessesOf({c.opcode, c.operand1, c.operand2}, c.x, c.y);
        const uint8_t loaded = c.opcode == 0xB6 ? cpuGetX() : cpuGetA();
        EXPECT_EQ(loaded, marker);
        EXPECT_EQ(cpuGetPC(), codeAt + c.length);
        ASSERT_FALSE(seen.empty());
        EXPECT_EQ(seen.back(), readAt(c.effective, marker));
        // Together with the check on the last access, this proves the data is read exactly once,
        // with no early read of the same address.
        for (size_t i = 0; i + 1 < seen.size(); ++i) EXPECT_NE(seen[i].address, c.effective) << i;
        EXPECT_EQ(seen[0], readAt(codeAt, c.opcode));
        if (c.pointerAt != 0) {
            ASSERT_EQ(seen.size(), 5u);   // opcode, operand, pointer low, pointer high, data
            EXPECT_EQ(seen[2].address, c.pointerAt);
            EXPECT_EQ(seen[3].address, static_cast<uint8_t>(c.pointerAt + 1));
        } else {
            // One access per instruction byte plus the data read, so absXCrossesPage must show 4:
            // crossing from 0x12F0 to 0x1310 adds no extra read.
            EXPECT_EQ(seen.size(), 1u + c.length);
        }
    }
}

TEST(Addressing, StoresWriteWithoutReadingAndModifiesReadOnceWriteOnce) {
    resetTestRam();
    testRam()[0x1234] = 0x41;
    CpuSection section = readyAt(codeAt);
    section.a = 0x99;
    loadCpuSection(section);
    EXPECT_EQ(accessesOf({0x8D, 0x34, 0x12}, 0, 0),   // STA $1234
              (std::vector<BusAccess>{readAt(codeAt, 0x8D), readAt(codeAt + 1, 0x34), readAt(codeAt + 2, 0x12),
                                      writeAt(0x1234, 0x99)}));
    // Depends on the STA before it: INC must find the 0x99 stored there, not the 0x41 placed at
    // the start, and write 0x9A.
    EXPECT_EQ(accessesOf({0xEE, 0x34, 0x12}, 0, 0),   // INC $1234
              (std::vector<BusAccess>{readAt(codeAt, 0xEE), readAt(codeAt + 1, 0x34), readAt(codeAt + 2, 0x12),
                                      readAt(0x1234, 0x99), writeAt(0x1234, 0x9A)}));
    EXPECT_EQ(accessesOf({0x9C, 0x34, 0x12}, 0, 0).back(), writeAt(0x1234, 0x00));   // STZ $1234
}

TEST(Addressing, ImmediateReadsTheByteAfterTheOpcode) {
    resetTestRam();
    EXPECT_EQ(accessesOf({0xA9, 0x77}, 0, 0),
              (std::vector<BusAccess>{readAt(codeAt, 0xA9), readAt(codeAt + 1, 0x77)}));
    EXPECT_EQ(cpuGetA(), 0x77);
}

// The code member only refers to its bytes, which live as long as the array the case is
// initialised in, so a copied case must not outlive that array.
struct JumpCase {
    const char* name;
    std::initializer_list<uint8_t> code;
    uint8_t x;
    uint16_t pointerAt, pointer;
    uint16_t target;
};

TEST(Addressing, JumpsFindTheirTargets) {
    const JumpCase cases[] = {
        {"absolute", {0x4C, 0x00, 0x30}, 0, 0, 0, 0x3000},
        {"indirect", {0x6C, 0x00, 0x20}, 0, 0x2000, 0x3456, 0x3456},
        {"indirectAtPageEndReadsNextPage", {0x6C, 0xFF, 0x12}, 0, 0x12FF, 0x4567, 0x4567},
        {"indexedIndirect", {0x7C, 0xF0, 0x20}, 0x20, 0x2110, 0x5678, 0x5678},
    };
    for (const JumpCase& c : cases) {
        SCOPED_TRACE(c.name);
        resetTestRam();
        if (c.pointerAt != 0) loadWord(c.pointerAt, c.pointer);
        // For the pointer at 0x12FF the high byte 0x45 lies at 0x1300. Wrapping to 0x1200 would
        // give 0xEE67 instead of 0x4567.
        testRam()[0x1200] = 0xEE;   // what a pointer wrapping within its page would find
        accessesOf(c.code, c.x, 0);
        EXPECT_EQ(cpuGetPC(), c.target);
    }
}

// The branch sits at 0x10FE so that its offset is the last byte of the page and the next
// instruction starts at 0x1100.
TEST(Addressing, BranchReadsItsOffsetOnlyWhenTaken) {
    resetTestRam();
    CpuSection section = readyAt(0x10FE);
    section.p = 0x20;   // Z clear: BEQ falls through, BNE is taken
    loadCpuSection(section);
    loadBytes(0x10FE, {0xF0, 0x02});
    clearTestRamRecord();
    recordBusAccesses(true);
    uint32_t before = cpuState().cycles;
    stepInstructions(1);
    // The opcode fetch is the only access, yet PC must still step over the unread offset to
    // 0x1100.
    EXPECT_EQ(testRamRecord().accesses.size(), 1u);
    EXPECT_EQ(cpuGetPC(), 0x1100);
    EXPECT_EQ(cpuState().cycles - before, 2u);

    loadCpuSection(readyAt(0x10FE));
    loadBytes(0x10FE, {0xD0, 0x02});
    before = cpuState().cycles;
    stepInstructions(1);
    EXPECT_EQ(cpuGetPC(), 0x1102);
    // Two cycles plus one for being taken. The target 0x1102 shares a page with the next
    // instruction at 0x1100, so no page-crossing cycle is due, although the opcode itself is in
    // page 0x10.
    EXPECT_EQ(cpuState().cycles - before, 3u);

    loadCpuSection(readyAt(0x1000));
    // The offset 0xFE is -2, counted from the next instruction: 0x1002 - 2 = 0x1000.
    loadBytes(0x1000, {0x80, 0xFE});   // BRA to itself
    stepInstructions(1);
    EXPECT_EQ(cpuGetPC(), 0x1000);
}

// JSR pushes the address of its own last byte, 0x0402, high byte first, and only then fetches the
// target's high byte from there. RTS adds one to what it pulls, which gives 0x0403, and the stack
// pointer must end where it began.
TEST(Addressing, JsrReadsTheTargetHighByteAfterPushing) {
    resetTestRam();
    const std::vector<BusAccess> seen = accessesOf({0x20, 0x34, 0x12}, 0, 0);
    EXPECT_EQ(seen, (std::vector<BusAccess>{readAt(codeAt, 0x20), readAt(codeAt + 1, 0x34),
                                            writeAt(0x01FF, 0x04), writeAt(0x01FE, 0x02),
                                            readAt(codeAt + 2, 0x12)}));
    EXPECT_EQ(cpuGetPC(), 0x1234);
    loadBytes(0x1234, {0x60});   // RTS
    stepInstructions(1);
    EXPECT_EQ(cpuGetPC(), codeAt + 3);
    EXPECT_EQ(cpuGetStackAddress(), 0x01FF);
}

// With S at 0x00 the push stores at 0x0100 and S wraps to 0xFF, staying in page one. The pull
// increments S first, wrapping it back to 0x00, and so reads the same byte.
TEST(Addressing, StackWrapsWithinPageOne) {
    resetTestRam();
    CpuSection section = readyAt(codeAt);
    section.s = 0x00;
    section.a = 0x42;
    loadCpuSection(section);
    loadBytes(codeAt, {0x48, 0x68});   // PHA, PLA
    stepInstructions(1);
    EXPECT_EQ(testRam()[0x0100], 0x42);
    EXPECT_EQ(cpuGetStackAddress(), 0x01FF);
    stepInstructions(1);
    EXPECT_EQ(cpuGetStackAddress(), 0x0100);
    EXPECT_EQ(cpuGetA(), 0x42);
}
