// tests/cpu/sliceTest.cpp: the slice and its scan-line clock: which lines are drawn and
// when, where a frame ends, the flash phase, breakpoints, trace, wait states and the
// cycle counter's wrap.
#include <gtest/gtest.h>

#include <vector>

#include "tests/support/testRam.h"

namespace {

constexpr uint16_t loopAt = 0x0400;

// A JMP to itself at loopAt, three cycles a turn, entered through the reset vector.
void resetWithLoop() {
    resetTestRam();
    loadWord(0xFFFC, loopAt);
    loadBytes(loopAt, {0x4C, loopAt & 0xFF, loopAt >> 8});
}

std::vector<uint16_t> linesZeroTo191() {
    std::vector<uint16_t> lines;
    for (uint16_t line = 0; line <= 191; ++line) lines.push_back(line);
    return lines;
}

}  // namespace

TEST(Slice, OneFrameDrawsLinesZeroTo191ThenPresents) {
    resetWithLoop();
    cpuRunSlice();
    const TestRamRecord& record = testRamRecord();
    EXPECT_EQ(record.renderedLines, linesZeroTo191());
    EXPECT_EQ(record.presents, 1u);
    EXPECT_EQ(record.renderedAtPresent, 192u);
    // Reset's 5 cycles, then 3 a turn: the first count at or past 267 x 65 ends the frame,
    // before any further instruction.
    EXPECT_EQ(cpuState().lineStart, cpuCyclesPerFrame);
    EXPECT_EQ(cpuState().cycles, 17357u);
    EXPECT_EQ(cpuState().scanLine, 0);
    EXPECT_EQ(cpuState().frameCount, 1);

    clearTestRamRecord();
    cpuRunSlice();   // the next slice carries on with the same counters
    EXPECT_EQ(testRamRecord().renderedLines, linesZeroTo191());
    EXPECT_EQ(cpuState().lineStart, 2 * cpuCyclesPerFrame);
    EXPECT_EQ(cpuState().frameCount, 2);
}

TEST(Slice, AtMostOneBoundaryPerStep) {
    resetTestRam();
    CpuSection section = readyAt(loopAt);
    section.cycles = 1000;   // fifteen periods overdue
    section.lineStart = 0;
    section.scanLine = 10;
    loadCpuSection(section);
    loadBytes(loopAt, {0xEA, 0xEA, 0xEA});
    stepInstructions(3);
    EXPECT_EQ(testRamRecord().renderedLines, (std::vector<uint16_t>{10, 11, 12}));
    EXPECT_EQ(cpuState().lineStart, 3 * cpuCyclesPerLine);
}

TEST(Slice, FlashPhaseFollowsBitsFourAndOneOfTheFrameCount) {
    struct Case {
        uint8_t frameCountBefore;
        std::vector<FlashPhase> calls;
    };
    const Case cases[] = {
        {17, {FlashPhase::A}},   // 18: $12
        {31, {FlashPhase::B}},   // 32: $00
        {0, {FlashPhase::B}},    // 1: bits clear
        {1, {}},                 // 2: $02 only
        {15, {}},                // 16: $10 only
        {18, {FlashPhase::A}},   // 19: $12 and bit 0
        {255, {FlashPhase::B}},  // wraps to 0
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.frameCountBefore);
        resetWithLoop();
        CpuSection section = readyAt(loopAt);
        section.frameCount = c.frameCountBefore;
        section.scanLine = 266;
        section.cycles = 100;
        section.lineStart = 0;
        loadCpuSection(section);
        cpuRunSlice();
        EXPECT_EQ(testRamRecord().flashPhases, c.calls);
        EXPECT_EQ(cpuState().frameCount, static_cast<uint8_t>(c.frameCountBefore + 1));
        EXPECT_EQ(testRamRecord().presents, 1u);
        EXPECT_EQ(cpuGetPC(), loopAt);   // the frame ended before any instruction
    }
}

TEST(Slice, TraceRunsOneInstructionAndStillDrawsLines) {
    resetTestRam();
    CpuSection section = readyAt(loopAt);
    section.cycles = 65;   // a boundary is due
    section.lineStart = 0;
    section.scanLine = 7;
    loadCpuSection(section);
    loadBytes(loopAt, {0xEA, 0xEA});
    cpuSetTrace(true);
    cpuRunSlice();
    EXPECT_EQ(cpuGetPC(), loopAt + 1);
    EXPECT_EQ(cpuGetRequests(), cpuRequestTraceBit);
    EXPECT_EQ(testRamRecord().renderedLines, (std::vector<uint16_t>{7}));
    EXPECT_EQ(testRamRecord().presents, 0u);   // a trace stop does not present
    cpuRunSlice();   // the trace bit is cleared as the next slice starts
    EXPECT_EQ(cpuGetPC(), loopAt + 2);
    EXPECT_EQ(cpuGetRequests(), cpuRequestTraceBit);
    cpuSetTrace(false);
}

TEST(Slice, BreakpointStopsBeforeTheInstructionAndFiresAgainUntilDisarmed) {
    resetTestRam();
    loadCpuSection(readyAt(loopAt));
    loadBytes(loopAt, {0xEA, 0xEA, 0xEA, 0x4C, loopAt & 0xFF, loopAt >> 8});
    cpuSetBreakpoint(loopAt + 2);
    cpuRunSlice();
    EXPECT_EQ(cpuGetPC(), loopAt + 2);
    EXPECT_EQ(cpuGetRequests(), cpuRequestBreakpointBit);
    EXPECT_EQ(testRamRecord().presents, 1u);
    const uint32_t stoppedAt = cpuState().cycles;
    cpuRunSlice();   // resumes onto the same breakpoint
    EXPECT_EQ(cpuGetPC(), loopAt + 2);
    EXPECT_EQ(cpuState().cycles, stoppedAt);
    cpuClearBreakpoint();
    cpuRunSlice();   // a whole frame now
    EXPECT_EQ(cpuGetRequests(), 0);
    EXPECT_EQ(cpuState().scanLine, 0);
}

TEST(Slice, CycleCounterWrapKeepsLineTiming) {
    resetTestRam();
    CpuSection section = readyAt(loopAt);
    section.cycles = 0xFFFFFFFE;
    section.lineStart = 0xFFFFFFFE - 60;
    section.scanLine = 5;
    loadCpuSection(section);
    loadBytes(loopAt, {0xEA, 0xEA, 0xEA, 0xEA});
    stepInstructions(3);   // differences 60, 62, 64: no boundary yet
    EXPECT_TRUE(testRamRecord().renderedLines.empty());
    EXPECT_EQ(cpuState().cycles, 4u);
    stepInstructions(1);   // 66: line 5 is drawn, and lineStart wraps too
    EXPECT_EQ(testRamRecord().renderedLines, (std::vector<uint16_t>{5}));
    EXPECT_EQ(cpuState().lineStart, 3u);
}

TEST(Slice, WaitStatesChangeNoEmulatedTime) {
    resetWithLoop();
    cpuRunSlice();
    const uint32_t plainEnd = cpuState().cycles;
    resetWithLoop();
    cpuSetDelay(3);
    cpuRunSlice();
    cpuSetDelay(0);
    EXPECT_EQ(cpuState().cycles, plainEnd);
    EXPECT_EQ(testRamRecord().renderedLines, linesZeroTo191());
}

// Without breakpoint, trace or wait states the instructions run chained; with a breakpoint
// armed where the program never goes, one at a time. Both must step identically.
TEST(Slice, ChainedAndSingleStepsAgree) {
    auto runFrames = [](bool armed) {
        resetTestRam();
        loadBytes(testCodeAddress, {
            0xA2, 0x00,         // 0200 LDX #$00
            0xBD, 0x00, 0x10,   // 0202 LDA $1000,X
            0x69, 0x07,         // 0205 ADC #$07
            0x9D, 0x00, 0x10,   // 0207 STA $1000,X
            0x20, 0x20, 0x02,   // 020A JSR $0220
            0xE8,               // 020D INX
            0xD0, 0xF2,         // 020E BNE $0202
            0x4C, 0x00, 0x02,   // 0210 JMP $0200
        });
        loadBytes(0x0220, {0xE6, 0x40, 0x60});   // INC $40, RTS
        if (armed) cpuSetBreakpoint(0x9000);
        for (int frame = 0; frame < 3; ++frame) cpuRunSlice();
        cpuClearBreakpoint();
        return std::vector<uint32_t>{cpuState().cycles, cpuGetPC(), cpuGetA(), cpuGetX(), cpuGetP(),
                                     testRam()[0x40], testRam()[0x1000], testRam()[0x10FF],
                                     static_cast<uint32_t>(testRamRecord().renderedLines.size()),
                                     testRamRecord().presents};
    };
    EXPECT_EQ(runFrames(false), runFrames(true));
}

// A device reads the clock during an access; it must see the cycle its instruction began
// at, whether the instructions run chained across scan-line boundaries or one at a time.
TEST(Slice, EveryAccessSeesTheClockAtItsInstructionsStart) {
    auto start = [] {
        resetTestRam();
        loadBytes(testCodeAddress, {
            0xBD, 0x00, 0x10,   // 0200 LDA $1000,X
            0x9D, 0x00, 0x11,   // 0203 STA $1100,X
            0xA0, 0x03,         // 0206 LDY #$03
            0x20, 0x20, 0x02,   // 0208 JSR $0220
            0xE8,               // 020B INX
            0xD0, 0xF2,         // 020C BNE $0200
            0x4C, 0x00, 0x02,   // 020E JMP $0200
        });
        loadBytes(0x0220, {0xE6, 0x40, 0x88, 0xD0, 0xFB, 0x60});   // INC $40, DEY, BNE, RTS
        loadCpuSection(readyAt(testCodeAddress));
        recordBusAccesses(true);
    };
    start();
    std::vector<uint32_t> expected;
    for (int i = 0; i < 400; ++i) {   // about 1,500 cycles: some twenty line boundaries
        const uint32_t before = cpuState().cycles;
        const size_t seen = testRamRecord().accesses.size();
        stepInstructions(1);
        ASSERT_GT(testRamRecord().accesses.size(), seen);
        expected.resize(testRamRecord().accesses.size(), before);
    }
    EXPECT_EQ(testRamRecord().accessCycles, expected);
    const std::vector<BusAccess> stepped = testRamRecord().accesses;

    start();
    cpuRunSlice();
    ASSERT_GE(testRamRecord().accesses.size(), stepped.size());
    const std::vector<BusAccess> chained(testRamRecord().accesses.begin(),
                                         testRamRecord().accesses.begin() + static_cast<std::ptrdiff_t>(stepped.size()));
    const std::vector<uint32_t> chainedCycles(testRamRecord().accessCycles.begin(),
                                              testRamRecord().accessCycles.begin() +
                                                  static_cast<std::ptrdiff_t>(expected.size()));
    EXPECT_EQ(chained, stepped);
    EXPECT_EQ(chainedCycles, expected);
}
