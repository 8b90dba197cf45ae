// bench/cpu/cpuBench.cpp: how fast the processor alone runs a realistic loop (loads,
// stores, ADC, indexed and indirect modes, branches, JSR/RTS), every access through
// busRead/busWrite on flat RAM. Reported as emulated MHz and as a multiple of the Apple's speed.
#include <benchmark/benchmark.h>

#include <cstring>
#include <initializer_list>

#include "cpu/cpu.h"

uint8_t* benchRam();

namespace {

constexpr uint16_t programStart = 0x0200;

void load(uint16_t address, std::initializer_list<uint8_t> bytes) {
    std::memcpy(benchRam() + address, bytes.begin(), bytes.size());
}

void loadMixedLoop() {
    std::memset(benchRam(), 0, 65536);
    load(programStart, {
        0xA2, 0x00,         // 0200 LDX #$00
        0xBD, 0x00, 0x10,   // 0202 LDA $1000,X
        0x18,               // 0205 CLC
        0x65, 0x10,         // 0206 ADC $10
        0x9D, 0x00, 0x11,   // 0208 STA $1100,X
        0xA0, 0x03,         // 020B LDY #$03
        0x20, 0x20, 0x02,   // 020D JSR $0220
        0xB1, 0x20,         // 0210 LDA ($20),Y
        0x85, 0x30,         // 0212 STA $30
        0xE8,               // 0214 INX
        0xD0, 0xEB,         // 0215 BNE $0202
        0x4C, 0x00, 0x02,   // 0217 JMP $0200
    });
    load(0x0220, {
        0xE6, 0x40,         // 0220 INC $40
        0x88,               // 0222 DEY
        0xD0, 0xFB,         // 0223 BNE $0220
        0x60,               // 0225 RTS
    });
    load(0x0020, {0x00, 0x12});   // ($20) points at $1200
    load(0xFFFC, {programStart & 0xFF, programStart >> 8});
}

// Rates per second of host time: millions of emulated cycles (emulated MHz), and seconds
// of the Apple (the multiple of its speed).
void reportSpeed(benchmark::State& state, uint64_t cycles) {
    state.counters["emulatedMcycles"] =
        benchmark::Counter(static_cast<double>(cycles) * 1e-6, benchmark::Counter::kIsRate);
    state.counters["xApple"] =
        benchmark::Counter(static_cast<double>(cycles) / appleCyclesPerSecond, benchmark::Counter::kIsRate);
}

// One slice is one emulated frame: 17,355 cycles in classic timing, 17,030 in exact.
void runSlices(benchmark::State& state) {
    uint64_t cycles = 0;
    for (auto _ : state) {
        const uint32_t before = cpuState().cycles;
        cpuRunSlice();
        cycles += cpuState().cycles - before;
    }
    reportSpeed(state, cycles);
}

void mixedLoop(benchmark::State& state) {
    loadMixedLoop();
    cpuSetTiming(CpuTiming::classic);
    cpuSetVariant(1);
    cpuReset();
    cpuSetDelay(0);
    runSlices(state);
}
BENCHMARK(mixedLoop);

// The same loop in exact timing, where every access is made at its own cycle, on the NMOS
// 6502 (argument 0) and the enhanced //e's 65C02 (1).
void mixedLoopExact(benchmark::State& state) {
    loadMixedLoop();
    cpuSetTiming(CpuTiming::exact);
    cpuSetVariant(static_cast<uint16_t>(state.range(0)));
    state.SetLabel(state.range(0) == 0 ? "NMOS 6502" : "65C02");
    cpuReset();
    cpuSetDelay(0);
    runSlices(state);
    cpuSetTiming(CpuTiming::classic);
    cpuSetVariant(1);
}
BENCHMARK(mixedLoopExact)->Arg(0)->Arg(1);

// The same with a breakpoint armed where the program never goes: the debugger's step,
// which checks the breakpoint before every instruction.
void mixedLoopBreakpointArmed(benchmark::State& state) {
    loadMixedLoop();
    cpuSetTiming(CpuTiming::classic);
    cpuReset();
    cpuSetDelay(0);
    cpuRunSlice();   // the first slice takes the reset request
    cpuSetBreakpoint(0x9000);
    runSlices(state);
    cpuClearBreakpoint();
}
BENCHMARK(mixedLoopBreakpointArmed);

}  // namespace

BENCHMARK_MAIN();
