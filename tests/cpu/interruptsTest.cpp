// tests/cpu/interruptsTest.cpp: the reset, NMI, IRQ and BRK sequences, the request byte
// (including reserved bits from a damaged state image) and the state section itself.
#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <vector>

#include "tests/support/testRam.h"

namespace {

constexpr uint16_t codeAt = 0x0400;

}  // namespace

TEST(Interrupts, ResetLoadsTheVectorClearsDAndCountsFive) {
    resetTestRam();
    loadWord(0xFFFC, 0x1234);
    CpuSection section = saveCpuSection();
    section.p = 0x20 | 0x08 | 0x01;   // D and C set; I clear
    section.a = 0x77;
    loadCpuSection(section);
    cpuRequestReset();
    loadBytes(0x1234, {0xEA});
    stepInstructions(1);
    EXPECT_EQ(cpuGetPC(), 0x1235);
    EXPECT_EQ(cpuGetP(), 0x21);   // D cleared, I not set, C kept
    EXPECT_EQ(cpuGetA(), 0x77);   // registers survive a reset request
    EXPECT_EQ(cpuState().cycles, 5u + 2u);
}

TEST(Interrupts, CpuResetStartsFromPowerOnValues) {
    resetTestRam();
    runInstructions({0xA9, 0x11, 0x38, 0xF8}, 3);   // LDA #$11, SEC, SED
    cpuSetBreakpoint(0x9999);
    cpuSetTrace(true);
    cpuReset();
    EXPECT_EQ(cpuGetA(), 0);
    EXPECT_EQ(cpuGetP(), 0x20);
    EXPECT_EQ(cpuGetStackAddress(), 0x01FF);
    EXPECT_EQ(cpuState().cycles, 0u);
    EXPECT_EQ(cpuState().cyclesPerLine, 65u);
    EXPECT_EQ(cpuState().trace, 0);
    EXPECT_EQ(cpuState().breakpointArmed, 0);
    EXPECT_EQ(cpuGetRequests(), cpuRequestResetBit);
}

TEST(Interrupts, ResetRequestDropsEveryOtherRequest) {
    resetTestRam();
    cpuRequestNmi();
    cpuRequestIrq();
    cpuRequestReset();
    EXPECT_EQ(cpuGetRequests(), cpuRequestResetBit);
}

struct InterruptCase {
    const char* name;
    void (*raise)();
    uint16_t vector;
    uint8_t pBefore, pAfter;
};

TEST(Interrupts, NmiAndIrqPushTheReturnStateAndVector) {
    const InterruptCase cases[] = {
        {"nmiLeavesI", cpuRequestNmi, 0xFFFA, 0x20 | 0x10 | 0x01, 0x20 | 0x10 | 0x01},
        {"irqSetsI", cpuRequestIrq, 0xFFFE, 0x20 | 0x08, 0x20 | 0x08 | 0x04},
        {"irqTakenWhateverIHolds", cpuRequestIrq, 0xFFFE, 0x20 | 0x04, 0x20 | 0x04},
    };
    for (const InterruptCase& c : cases) {
        SCOPED_TRACE(c.name);
        resetTestRam();
        loadWord(c.vector, 0x3000);
        loadBytes(0x3000, {0xEA});
        CpuSection section = readyAt(0x1234);
        section.p = c.pBefore;
        loadCpuSection(section);
        c.raise();
        const uint32_t before = cpuState().cycles;
        stepInstructions(1);   // the interrupt, then the NOP at its vector
        EXPECT_EQ(cpuGetPC(), 0x3001);
        EXPECT_EQ(cpuState().cycles - before, 6u + 2u);
        EXPECT_EQ(cpuGetP(), c.pAfter);
        EXPECT_EQ(testRam()[0x01FF], 0x12);
        EXPECT_EQ(testRam()[0x01FE], 0x34);
        EXPECT_EQ(testRam()[0x01FD], c.pBefore);   // B as stored, not forced
        EXPECT_EQ(cpuGetStackAddress(), 0x01FC);
    }
}

// Several requests pending at once (a state image can carry them) are taken in one pass, in
// the order reset, NMI, IRQ, BRK vector: each later one pushes where the earlier one led.
TEST(Interrupts, PendingRequestsAreTakenInTheirOrder) {
    struct Case {
        const char* name;
        uint8_t requests;
        uint16_t pc;
        uint32_t cycles;                  // the requests' cycles and the NOP's 2
        std::vector<uint8_t> stacked;     // from $01FF down
    };
    const Case cases[] = {
        {"nmiThenIrq", 0x0C, 0x4001, 6 + 6 + 2, {0x12, 0x34, 0x29, 0x30, 0x00, 0x29}},
        {"resetThenIrq", 0x0A, 0x4001, 5 + 6 + 2, {0x20, 0x00, 0x21}},
        {"irqThenBrkVector", 0x18, 0x4001, 6 + 7 + 2, {0x12, 0x34, 0x29}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        resetTestRam();
        loadWord(0xFFFC, 0x2000);
        loadWord(0xFFFA, 0x3000);
        loadWord(0xFFFE, 0x4000);
        loadBytes(0x4000, {0xEA});
        CpuSection section = readyAt(0x1234);
        section.p = 0x20 | 0x08 | 0x01;   // D and C set, I clear
        section.requests = c.requests;
        loadCpuSection(section);
        const uint32_t before = cpuState().cycles;
        stepInstructions(1);
        EXPECT_EQ(cpuGetPC(), c.pc);
        EXPECT_EQ(cpuState().cycles - before, c.cycles);
        EXPECT_EQ(cpuGetStackAddress(), 0x01FF - c.stacked.size());
        for (size_t i = 0; i < c.stacked.size(); ++i) EXPECT_EQ(testRam()[0x01FF - i], c.stacked[i]) << i;
        EXPECT_EQ(cpuState().flagI, 1);
    }
}

TEST(Interrupts, BrkEndsTheSliceAndTheNextSliceTakesTheVector) {
    resetTestRam();
    loadWord(0xFFFE, 0x3000);
    loadBytes(0x3000, {0x40});   // RTI
    CpuSection section = readyAt(0x0300);
    section.p = 0x20 | 0x08;   // D set, B clear
    loadCpuSection(section);
    loadBytes(0x0300, {0x00, 0xEA, 0xEA});
    clearTestRamRecord();
    const uint32_t before = cpuState().cycles;
    cpuRunSlice();   // not traced: BRK alone ends it
    EXPECT_EQ(cpuGetRequests(), cpuRequestBrkBit);
    EXPECT_EQ(testRamRecord().presents, 1u);
    EXPECT_EQ(cpuState().cycles, before);   // its cycles come with the vector
    EXPECT_EQ(testRam()[0x01FF], 0x03);
    EXPECT_EQ(testRam()[0x01FE], 0x02);
    EXPECT_EQ(testRam()[0x01FD], 0x20 | 0x10 | 0x08);   // pushed with B set
    EXPECT_EQ(cpuState().flagB, 0);                     // the stored B is untouched
    EXPECT_EQ(cpuGetP() & 0x0C, 0x04);                  // D cleared, I set

    stepInstructions(1);   // the vector (7 cycles), then RTI (6)
    EXPECT_EQ(cpuState().cycles - before, 13u);
    EXPECT_EQ(cpuGetPC(), 0x0302);
    EXPECT_EQ(cpuGetP(), 0x20 | 0x10 | 0x08);   // RTI loads the pushed B
}

TEST(Interrupts, BrkSkipsTheBusyWaitAndTheTraceStop) {
    resetTestRam();
    loadWord(0xFFFE, 0x3000);
    loadBytes(0x3000, {0xEA});
    loadCpuSection(readyAt(0x0300));   // a BRK there, since the RAM is clear
    cpuSetTrace(true);
    cpuSetDelay(5);
    cpuRunSlice();
    EXPECT_EQ(cpuGetRequests(), cpuRequestBrkBit);   // no trace bit
    cpuRunSlice();   // vector, then one traced instruction at $3000
    EXPECT_EQ(cpuGetRequests(), cpuRequestTraceBit);
    EXPECT_EQ(cpuGetPC(), 0x3001);
    cpuSetTrace(false);
    cpuSetDelay(0);
}

// A damaged state image can carry reserved bits; they are dropped with the others, so
// the step never spins on a request nobody handles.
TEST(Interrupts, ReservedRequestBitsAreDropped) {
    for (const uint8_t requests : {uint8_t{0x01}, uint8_t{0x80}, uint8_t{0x81}, uint8_t{0xE1}}) {
        SCOPED_TRACE(requests);
        resetTestRam();
        CpuSection section = readyAt(codeAt);
        section.requests = requests;
        loadCpuSection(section);
        loadBytes(codeAt, {0xEA});
        cpuSetTrace(true);
        cpuRunSlice();
        cpuSetTrace(false);
        EXPECT_EQ(cpuGetRequests(), cpuRequestTraceBit);
        EXPECT_EQ(cpuGetPC(), codeAt + 1);
    }
}

TEST(Interrupts, StateSectionLayout) {
    resetTestRam();
    const CpuSection wanted = {0x01, 0x02, 0x03, 0x0504, 0x06, 0xE7, 0x08, 0x0C0B0A09, 0x100F0E0D,
                               0x01, 0x01, 0x1413, 0x1615, 0x17, 0x0119};
    loadCpuSection(wanted);
    std::FILE* file = std::tmpfile();
    ASSERT_NE(file, nullptr);
    ASSERT_EQ(cpuSaveState(file), 0);
    EXPECT_EQ(std::ftell(file), cpuStateSectionSize);
    std::rewind(file);
    std::array<uint8_t, cpuStateSectionSize> bytes{};
    ASSERT_EQ(std::fread(bytes.data(), 1, bytes.size(), file), bytes.size());
    std::fclose(file);
    const std::array<uint8_t, cpuStateSectionSize> expected = {
        0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0xE7, 0x08, 0x09, 0x0A, 0x0B, 0x0C, 0x0D,
        0x0E, 0x0F, 0x10, 0x01, 0x01, 0x13, 0x14, 0x15, 0x16, 0x17, 0x19, 0x01};
    EXPECT_EQ(bytes, expected);
    EXPECT_EQ(cpuState().scanLine, 0x0119);
    EXPECT_EQ(cpuState().delay, 0x1615);
    EXPECT_EQ(cpuState().breakpoint, 0x1413);
    cpuSetDelay(0);
}

TEST(Interrupts, ShortStateSectionChangesNothing) {
    resetTestRam();
    runInstructions({0xA9, 0x42}, 1);
    const CpuSection before = saveCpuSection();
    std::FILE* file = std::tmpfile();
    ASSERT_NE(file, nullptr);
    const uint8_t shortSection[10] = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
    std::fwrite(shortSection, 1, sizeof shortSection, file);
    std::rewind(file);
    EXPECT_LT(cpuLoadState(file), 0);
    std::fclose(file);
    const CpuSection after = saveCpuSection();
    EXPECT_EQ(after.a, before.a);
    EXPECT_EQ(after.pc, before.pc);
    EXPECT_EQ(after.cycles, before.cycles);
    EXPECT_EQ(after.requests, before.requests);
    EXPECT_LT(cpuLoadState(nullptr), 0);
    EXPECT_LT(cpuSaveState(nullptr), 0);
}

// The level line: a device's hold is heard only while I is clear, at an instruction boundary,
// and again after RTI for as long as the device holds on.
TEST(Interrupts, IrqLineIsALevelThatWaitsForI) {
    resetTestRam();
    loadWord(0xFFFE, 0x3000);
    loadBytes(0x3000, {0xE8, 0x40});   // handler: INX, RTI
    loadBytes(codeAt, {0xEA, 0x58, 0xEA, 0xEA, 0xEA});   // NOP, CLI, NOP, NOP, NOP
    CpuSection section = readyAt(codeAt);
    section.p = 0x20 | 0x04;   // I set
    loadCpuSection(section);
    cpuSetIrqLine(0x02, true);
    stepInstructions(1);   // NOP: I is set, so the line waits
    EXPECT_EQ(cpuGetPC(), codeAt + 1);
    EXPECT_EQ(cpuGetX(), 0);
    stepInstructions(2);   // CLI, then the interrupt and the handler's INX
    EXPECT_EQ(cpuGetX(), 1);
    EXPECT_EQ(testRam()[0x01FD] & 0x14, 0x00);   // pushed with B and I clear
    stepInstructions(2);   // RTI; the line is still held, so the handler runs again
    EXPECT_EQ(cpuGetX(), 2);
    cpuSetIrqLine(0x02, false);
    stepInstructions(2);   // RTI, then the main program's NOP
    EXPECT_EQ(cpuGetX(), 2);
    EXPECT_EQ(cpuGetPC(), codeAt + 3);
    EXPECT_EQ(cpuGetIrqLine(), 0);
}

TEST(Interrupts, IrqLineHeldByTwoDevicesUntilBothLetGo) {
    resetTestRam();
    cpuSetIrqLine(0x01, true);
    cpuSetIrqLine(0x04, true);
    cpuSetIrqLine(0x01, false);
    EXPECT_EQ(cpuGetIrqLine(), 0x04);
    cpuSetIrqLine(0x04, false);
    EXPECT_EQ(cpuGetIrqLine(), 0);
}
