// cpu/cpu.cpp: the processor's state, its requests, and the slice loop with the scan-line
// clock that asks the display for each line. The instructions are in cpu/execute.cpp;
// memory is reached only through busRead and busWrite, and no host clock is read.
#include <array>

#include "cpu/cpuCore.h"

namespace cpuCore {

// Power-on values: a line length and the 65C02, so a slice before cpuReset still keeps time.
constexpr CpuState powerOnState() {
    CpuState state{};
    state.cyclesPerLine = cpuCyclesPerLine;
    state.variant = 1;
    state.linesPerFrame = cpuLinesPerFrame;
    return state;
}

CpuState cpu = powerOnState();

}  // namespace cpuCore

using cpuCore::cpu;

namespace {

constexpr uint16_t nmiVector = 0xFFFA;
constexpr uint16_t resetVector = 0xFFFC;
constexpr uint16_t irqVector = 0xFFFE;
constexpr uint16_t lastDrawnLine = 191;
constexpr uint8_t flashMask = 0x12;

uint16_t readVector(uint16_t address) {
    const uint8_t low = busRead(address);
    return static_cast<uint16_t>(busRead(static_cast<uint16_t>(address + 1)) << 8 | low);
}

void pushReturnState(uint8_t status) {
    cpuCore::push(static_cast<uint8_t>(cpu.pc >> 8));
    cpuCore::push(static_cast<uint8_t>(cpu.pc));
    cpuCore::push(status);
}

// Runs every pending request. The reserved bits are dropped with the debugger stops: a
// request byte carrying one (a damaged state image can) would otherwise never empty.
[[gnu::noinline]] void handleRequests() {
    while (cpu.requests != 0) {
        if (cpu.requests & cpuRequestResetBit) {
            cpu.requests &= static_cast<uint8_t>(~(cpuRequestResetBit | 0x01));
            cpu.flagD = 0;
            cpu.pc = readVector(resetVector);
            cpu.cycles += 5;
        }
        if (cpu.requests & cpuRequestNmiBit) {
            cpu.requests &= static_cast<uint8_t>(~cpuRequestNmiBit);
            pushReturnState(cpuCore::packStatus());
            cpu.pc = readVector(nmiVector);
            cpu.cycles += 6;
        }
        if (cpu.requests & cpuRequestIrqBit) {   // taken whatever I holds
            cpu.requests &= static_cast<uint8_t>(~cpuRequestIrqBit);
            pushReturnState(cpuCore::packStatus());
            cpu.flagI = 1;
            cpu.pc = readVector(irqVector);
            cpu.cycles += 6;
        }
        if (cpu.requests & cpuRequestIrqLineBit) {
            cpu.requests &= static_cast<uint8_t>(~cpuRequestIrqLineBit);
            // While I is set the line waits: clearing I raises the look again.
            if (cpu.irqLine != 0 && cpu.flagI == 0) {
                pushReturnState(static_cast<uint8_t>(cpuCore::packStatus() & ~0x10));   // B clear: not a BRK
                cpu.flagI = 1;
                cpu.pc = readVector(irqVector);
                cpu.cycles += 7;
            }
        }
        if (cpu.requests & cpuRequestBrkBit) {
            cpu.requests &= static_cast<uint8_t>(~cpuRequestBrkBit);
            cpu.pc = readVector(irqVector);
            cpu.cycles += 7;
        }
        cpu.requests &= static_cast<uint8_t>(~(cpuRequestDebuggerMask | cpuRequestReservedMask));
    }
}

// One scan-line boundary has passed. True when it was the frame's last, which ends the slice.
[[gnu::noinline]] bool passScanLine() {
    devicesEndOfLine();
    cpu.lineStart += cpu.cyclesPerLine;
    if (cpu.scanLine + 1u >= cpu.linesPerFrame) {
        cpu.scanLine = 0;
        cpu.frameCount = static_cast<uint8_t>(cpu.frameCount + 1);
        // Phase A for frameCount 18 to 31 of every 32, phase B for 0 to 17.
        const uint8_t phase = cpu.frameCount & flashMask;
        if (phase == flashMask) {
            setFlashPhase(FlashPhase::A);
        } else if (phase == 0) {
            setFlashPhase(FlashPhase::B);
        }
        presentFrame();
        return true;
    }
    if (cpu.scanLine <= lastDrawnLine) renderScanLine(cpu.scanLine);
    cpu.scanLine = static_cast<uint16_t>(cpu.scanLine + 1);
    return false;
}

// The wait-states knob: a counter the optimiser must keep, counted down after every instruction.
[[gnu::noinline]] void busyWait(uint16_t count) {
    volatile uint16_t left = count;
    while (left != 0) left = static_cast<uint16_t>(left - 1);
}

// The slice loop. `plain` is the common case of no breakpoint, no trace and no wait states,
// which nothing can change during a slice: the instructions then run on by themselves up to
// the next scan-line boundary or request, each step one line compare, the fetch, the
// routine and one request test (cpu/execute.cpp). The requests of the next step are handled
// right after the routine, which is the same point in time, since nothing else happens in
// between. The program counter is carried in a register and each routine stores it when
// done, so `pc` holds the instruction's own address while its routine runs.
template <bool plain> void runSlice() {
    if (cpu.requests != 0) handleRequests();
    uint16_t pc = cpu.pc;
    for (;;) {
        if constexpr (!plain) {
            if (cpu.breakpointArmed && pc == cpu.breakpoint) [[unlikely]] {
                cpu.requests |= cpuRequestBreakpointBit;
                presentFrame();
                return;
            }
        }
        if (cpu.cycles - cpu.lineStart >= cpu.cyclesPerLine) [[unlikely]] {
            if (passScanLine()) return;
        }
        // Without breakpoint, trace or wait states the instructions run on by themselves:
        // they stop for exactly the conditions this loop checks, so the steps are the same.
        if constexpr (plain) {
            pc = cpuCore::runInstructions(pc);
            if (cpu.requests != 0) [[unlikely]] {
                if (cpu.requests & cpuRequestBrkBit) {   // BRK ends the slice before any wait
                    presentFrame();
                    return;
                }
                handleRequests();
                pc = cpu.pc;
            }
        } else {
            pc = cpuCore::runOneInstruction(pc);
            if (cpu.requests & cpuRequestBrkBit) {
                presentFrame();
                return;
            }
            if (cpu.delay != 0) busyWait(cpu.delay);
            if (cpu.trace) {
                cpu.requests |= cpuRequestTraceBit;
                return;
            }
            if (cpu.requests != 0) {
                handleRequests();
                pc = cpu.pc;
            }
        }
    }
}

constexpr uint8_t lowByte(uint32_t value, int shift) { return static_cast<uint8_t>(value >> shift); }

}  // namespace

const CpuState& cpuState() { return cpu; }

void cpuReset() {
    cpu.a = cpu.x = cpu.y = 0;
    cpu.flagN = cpu.flagV = cpu.flagB = cpu.flagD = cpu.flagI = cpu.flagZ = cpu.flagC = 0;
    cpu.s = 0xFF;
    cpu.cycles = 0;
    cpu.lineStart = 0;
    cpu.cyclesPerLine = cpuCyclesPerLine;
    cpu.trace = 0;
    cpu.breakpointArmed = 0;
    cpu.irqLine = 0;   // a power-on: every device starts with the line let go
    cpu.requests = cpuRequestResetBit;
}

void cpuRunSlice() {
    if (cpu.breakpointArmed == 0 && cpu.trace == 0 && cpu.delay == 0) {
        runSlice<true>();
    } else {
        runSlice<false>();
    }
}

void cpuRequestReset() { cpu.requests = cpuRequestResetBit; }
void cpuRequestNmi() { cpu.requests |= cpuRequestNmiBit; }
void cpuRequestIrq() { cpu.requests |= cpuRequestIrqBit; }

void cpuSetTiming(CpuTiming timing) {
    cpu.timing = static_cast<uint8_t>(timing);
    cpu.linesPerFrame = static_cast<uint16_t>(timing == CpuTiming::exact ? cpuExactLinesPerFrame : cpuLinesPerFrame);
}
CpuTiming cpuGetTiming() { return static_cast<CpuTiming>(cpu.timing); }
uint32_t cpuFrameCycles() { return cpu.cyclesPerLine * cpu.linesPerFrame; }

void cpuSetIrqLine(uint8_t sourceBit, bool held) {
    const uint8_t before = cpu.irqLine;
    cpu.irqLine = held ? static_cast<uint8_t>(before | sourceBit) : static_cast<uint8_t>(before & ~sourceBit);
    if (before == 0 && cpu.irqLine != 0) cpu.requests |= cpuRequestIrqLineBit;
}
uint8_t cpuGetIrqLine() { return cpu.irqLine; }

uint8_t cpuGetP() { return cpuCore::packStatus(); }
void cpuSetP(uint8_t p) {
    cpuCore::unpackStatus(p);
    cpuCore::lookAtIrqLine();
}

void cpuSetBreakpoint(uint16_t address) {
    cpu.breakpoint = address;
    cpu.breakpointArmed = 1;
}
void cpuClearBreakpoint() { cpu.breakpointArmed = 0; }
void cpuSetTrace(bool on) { cpu.trace = on ? 1 : 0; }
uint16_t cpuGetPC() { return cpu.pc; }
void cpuSetPC(uint16_t address) { cpu.pc = address; }
uint8_t cpuGetA() { return cpu.a; }
uint8_t cpuGetX() { return cpu.x; }
uint8_t cpuGetY() { return cpu.y; }
uint16_t cpuGetStackAddress() { return static_cast<uint16_t>(0x0100 + cpu.s); }
uint16_t cpuGetVariant() { return cpu.variant; }
void cpuSetVariant(uint16_t variant) { cpu.variant = variant; }
uint16_t cpuGetDelay() { return cpu.delay; }
void cpuSetDelay(uint16_t delay) { cpu.delay = delay > cpuLargestDelay ? cpuLargestDelay : delay; }
uint8_t cpuGetRequests() { return cpu.requests; }

int cpuSaveState(std::FILE* file) {
    if (file == nullptr) return -1;
    const std::array<uint8_t, cpuStateSectionSize> section = {
        cpu.a, cpu.x, cpu.y, lowByte(cpu.pc, 0), lowByte(cpu.pc, 8), cpu.s, cpuGetP(), cpu.requests,
        lowByte(cpu.cycles, 0), lowByte(cpu.cycles, 8), lowByte(cpu.cycles, 16), lowByte(cpu.cycles, 24),
        lowByte(cpu.lineStart, 0), lowByte(cpu.lineStart, 8), lowByte(cpu.lineStart, 16), lowByte(cpu.lineStart, 24),
        cpu.trace, cpu.breakpointArmed, lowByte(cpu.breakpoint, 0), lowByte(cpu.breakpoint, 8),
        lowByte(cpu.delay, 0), lowByte(cpu.delay, 8), cpu.frameCount, lowByte(cpu.scanLine, 0),
        lowByte(cpu.scanLine, 8)};
    return std::fwrite(section.data(), 1, section.size(), file) == section.size() ? 0 : -1;
}

// A short section changes nothing. Flags that must be 0 or 1 take any non-zero byte as 1.
int cpuLoadState(std::FILE* file) {
    if (file == nullptr) return -1;
    std::array<uint8_t, cpuStateSectionSize> b{};
    if (std::fread(b.data(), 1, b.size(), file) != b.size()) return -1;
    auto word = [&b](size_t at) { return static_cast<uint16_t>(b[at] | b[at + 1] << 8); };
    auto longWord = [&b](size_t at) {
        return static_cast<uint32_t>(b[at]) | static_cast<uint32_t>(b[at + 1]) << 8 |
               static_cast<uint32_t>(b[at + 2]) << 16 | static_cast<uint32_t>(b[at + 3]) << 24;
    };
    cpu.a = b[0];
    cpu.x = b[1];
    cpu.y = b[2];
    cpu.pc = word(3);
    cpu.s = b[5];
    cpuSetP(b[6]);
    cpu.requests = b[7];
    cpu.cycles = longWord(8);
    cpu.lineStart = longWord(12);
    cpu.trace = b[16] != 0;
    cpu.breakpointArmed = b[17] != 0;
    cpu.breakpoint = word(18);
    cpuSetDelay(word(20));
    cpu.frameCount = b[22];
    cpu.scanLine = word(23);   // a line past the frame's last ends the frame at the next boundary
    return 0;
}
