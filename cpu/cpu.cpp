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

struct History {
    CpuHistoryEntry* ring;
    uint32_t size;
    uint64_t count;
};
History history;

void recordHistory(uint16_t pc) {
    CpuHistoryEntry& entry = history.ring[history.count++ % history.size];
    entry = {cpu.cycles, pc, cpu.a, cpu.x, cpu.y, cpu.s, cpuCore::packStatus()};
}

uint16_t readVector(uint16_t address) {
    const uint8_t low = busRead(address);
    return static_cast<uint16_t>(busRead(static_cast<uint16_t>(address + 1)) << 8 | low);
}

void pushReturnState(uint8_t status) {
    cpuCore::push(static_cast<uint8_t>(cpu.pc >> 8));
    cpuCore::push(static_cast<uint8_t>(cpu.pc));
    cpuCore::push(status);
}

// Exact timing's accesses outside the instructions (an interrupt's entry, the reset, BRK's
// vector): each at the cycle the clock holds, and each one cycle long.
uint8_t readNow(uint16_t address) {
    const uint8_t value = busRead(address);
    cpu.cycles += 1;
    return value;
}

uint16_t readVectorNow(uint16_t address) {
    const uint8_t low = readNow(address);
    return static_cast<uint16_t>(readNow(static_cast<uint16_t>(address + 1)) << 8 | low);
}

void pushNow(uint8_t value) {
    cpuCore::push(value);
    cpu.cycles += 1;
}

// An interrupt's seven cycles in exact timing: two reads at pc while the processor takes it
// in, the three pushes with B clear, the vector. I is set; the 65C02 also clears D, which the
// NMOS part leaves alone.
void enterInterruptExact(uint16_t vector) {
    readNow(cpu.pc);
    readNow(cpu.pc);
    pushNow(static_cast<uint8_t>(cpu.pc >> 8));
    pushNow(static_cast<uint8_t>(cpu.pc));
    pushNow(static_cast<uint8_t>(cpuCore::packStatus() & ~0x10));
    cpu.flagI = 1;
    if (cpu.variant != 0) cpu.flagD = 0;
    cpu.pc = readVectorNow(vector);
}

// The reset in exact timing: the seven cycles of an interrupt's entry whose pushes are reads,
// so the stack pointer steps down by three and nothing is written; I is set, D cleared.
void resetExact() {
    readNow(cpu.pc);
    readNow(cpu.pc);
    for (int i = 0; i < 3; ++i) {
        readNow(cpuGetStackAddress());
        cpu.s = static_cast<uint8_t>(cpu.s - 1);
    }
    cpu.flagI = 1;
    cpu.flagD = 0;
    cpu.pc = readVectorNow(resetVector);
}

// Runs every pending request. The reserved bits are dropped with the debugger stops: a
// request byte carrying one (a damaged state image can) would otherwise never empty.
[[gnu::noinline]] void handleRequests() {
    const bool exact = cpuCore::exactTiming();
    while (cpu.requests != 0) {
        if (cpu.requests & cpuRequestResetBit) {
            cpu.requests &= static_cast<uint8_t>(~(cpuRequestResetBit | 0x01));
            cpu.jammed = 0;
            if (exact) {
                resetExact();
            } else {
                cpu.flagD = 0;
                cpu.pc = readVector(resetVector);
                cpu.cycles += 5;
            }
        }
        if (cpu.jammed) {   // a stopped processor hears no interrupt; only a reset moves it
            cpu.requests &= static_cast<uint8_t>(~(cpuRequestNmiBit | cpuRequestIrqBit | cpuRequestIrqLineBit));
        }
        if (cpu.requests & cpuRequestNmiBit) {
            cpu.requests &= static_cast<uint8_t>(~cpuRequestNmiBit);
            if (exact) {
                enterInterruptExact(nmiVector);
            } else {
                pushReturnState(cpuCore::packStatus());
                cpu.pc = readVector(nmiVector);
                cpu.cycles += 6;
            }
        }
        if (cpu.requests & cpuRequestIrqBit) {   // taken whatever I holds
            cpu.requests &= static_cast<uint8_t>(~cpuRequestIrqBit);
            if (exact) {
                enterInterruptExact(irqVector);
            } else {
                pushReturnState(cpuCore::packStatus());
                cpu.flagI = 1;
                cpu.pc = readVector(irqVector);
                cpu.cycles += 6;
            }
        }
        if (cpu.requests & cpuRequestIrqLineBit) {
            cpu.requests &= static_cast<uint8_t>(~cpuRequestIrqLineBit);
            // While I is set the line waits: clearing I raises the look again.
            if (cpu.irqLine != 0 && cpu.flagI == 0) {
                if (exact) {
                    enterInterruptExact(irqVector);
                } else {
                    pushReturnState(static_cast<uint8_t>(cpuCore::packStatus() & ~0x10));   // B clear: not a BRK
                    cpu.flagI = 1;
                    cpu.pc = readVector(irqVector);
                    cpu.cycles += 7;
                }
            }
        }
        if (cpu.requests & cpuRequestBrkBit) {
            cpu.requests &= static_cast<uint8_t>(~cpuRequestBrkBit);
            if (exact) {   // BRK made its first five cycles itself
                cpu.pc = readVectorNow(irqVector);
            } else {
                cpu.pc = readVector(irqVector);
                cpu.cycles += 7;
            }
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
// routine and one request test (cpu/dispatch.h). The requests of the next step are handled
// right after the routine, which is the same point in time, since nothing else happens in
// between. The program counter is carried in a register and each routine stores it when
// done, so `pc` holds the instruction's own address while its routine runs.
template <bool plain, uint16_t (*runInstructions)(uint16_t), uint16_t (*runOneInstruction)(uint16_t)>
void runSlice() {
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
            const bool frameEnded = passScanLine();
            // A jammed processor runs nothing: JAM left the clock at a line's end, and from
            // there its time passes a line at a time, with the requests (of which only a reset
            // frees it) looked at on the way.
            if (cpu.jammed) [[unlikely]] {
                cpu.cycles = cpu.lineStart + cpu.cyclesPerLine;
                if (frameEnded) return;
                if (!plain && cpu.trace) {
                    cpu.requests |= cpuRequestTraceBit;
                    return;
                }
                if (cpu.requests != 0) {
                    handleRequests();
                    pc = cpu.pc;
                }
                continue;
            }
            if (frameEnded) return;
        }
        // Without breakpoint, trace or wait states the instructions run on by themselves:
        // they stop for exactly the conditions this loop checks, so the steps are the same.
        if constexpr (plain) {
            pc = runInstructions(pc);
            if (cpu.requests != 0) [[unlikely]] {
                if (cpu.requests & cpuRequestBrkBit) {   // BRK ends the slice before any wait
                    presentFrame();
                    return;
                }
                handleRequests();
                pc = cpu.pc;
            }
        } else {
            if (history.ring != nullptr) recordHistory(pc);
            pc = runOneInstruction(pc);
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

// One slice on one core: the loop is made for each, so the core is chosen once a slice.
template <uint16_t (*runInstructions)(uint16_t), uint16_t (*runOneInstruction)(uint16_t)> void runSliceOn() {
    if (cpu.breakpointArmed == 0 && cpu.trace == 0 && cpu.delay == 0 && history.ring == nullptr) {
        runSlice<true, runInstructions, runOneInstruction>();
    } else {
        runSlice<false, runInstructions, runOneInstruction>();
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
    cpu.jammed = 0;
    cpu.requests = cpuRequestResetBit;
}

// In exact timing variant 0 is the NMOS 6502 and every other variant the enhanced //e's
// 65C02; classic timing runs its 65C02 for all.
void cpuRunSlice() {
    if (!cpuCore::exactTiming()) {
        runSliceOn<cpuCore::runClassic, cpuCore::stepClassic>();
    } else if (cpu.variant == 0) {
        runSliceOn<cpuCore::runExactNmos, cpuCore::stepExactNmos>();
    } else {
        runSliceOn<cpuCore::runExactCmos, cpuCore::stepExactCmos>();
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
void cpuSetHistory(CpuHistoryEntry* ring, uint32_t size) {
    history = {size != 0 ? ring : nullptr, size, 0};
}
uint64_t cpuHistoryCount() { return history.count; }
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
    cpu.jammed = 0;            // not in the image: a processor saved on a JAM stops there again
    return 0;
}
