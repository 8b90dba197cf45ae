// bench/busBench.cpp: the processor's mixed loop of cpuBench run through the real //e bus with the
// language card switched in and the real renderer; the gap to cpuBench (flat RAM) is the bus.
// Also single accesses to RAM, the language card and the text page.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <initializer_list>

#include "benchSupport.h"
#include "bus/bus.h"
#include "cpu/cpu.h"
#include "display/display.h"
#include "platform/platform.h"

namespace {

constexpr double appleMHz = 1.0205;

void store(uint16_t address, std::initializer_list<uint8_t> bytes) {
    for (uint8_t b : bytes) busWrite(address++, b);
}

// The loop of cpuBench, placed at `base` (page aligned), with its subroutine at base + $20.
void storeMixedLoop(uint16_t base) {
    const uint8_t lo = base & 0xFF, hi = static_cast<uint8_t>(base >> 8);
    store(base, {
        0xA2, 0x00,                         // LDX #$00
        0xBD, 0x00, 0x10,                   // LDA $1000,X
        0x18,                               // CLC
        0x65, 0x10,                         // ADC $10
        0x9D, 0x00, 0x11,                   // STA $1100,X
        0xA0, 0x03,                         // LDY #$03
        0x20, static_cast<uint8_t>(lo + 0x20), hi,   // JSR base+$20
        0xB1, 0x20,                         // LDA ($20),Y
        0x85, 0x30,                         // STA $30
        0xE8,                               // INX
        0xD0, 0xEB,                         // BNE base+2
        0x4C, lo, hi,                       // JMP base
    });
    store(static_cast<uint16_t>(base + 0x20), {
        0xE6, 0x40,   // INC $40
        0x88,         // DEY
        0xD0, 0xFB,   // BNE base+$20
        0x60,         // RTS
    });
    store(0x0020, {0x00, 0x12});   // ($20) points at $1200
}

// A //e after power-on with the language card's bank 2 read and write enabled ($C083 once),
// the reset vector in the card's RAM pointing at the loop.
void prepareMachine(uint16_t loopBase) {
    powerOnHeadlessIIe();
    busRead(0xC083);
    storeMixedLoop(loopBase);
    store(0xFFFC, {static_cast<uint8_t>(loopBase & 0xFF), static_cast<uint8_t>(loopBase >> 8)});
    cpuReset();
    cpuSetVariant(1);
    cpuSetDelay(0);
}

void runSlices(benchmark::State& state, uint16_t loopBase) {
    uint64_t cycles = 0;
    for (auto _ : state) {
        const uint32_t before = cpuState().cycles;
        cpuRunSlice();
        cycles += cpuState().cycles - before;
    }
    // A loop that went astray would measure something else.
    const uint16_t pc = cpuGetPC();
    if (pc < loopBase || pc >= loopBase + 0x26 || memoryImage().mainRam[0x1100] != busRead(0x1000))
        state.SkipWithError("the loop did not run as written");
    state.counters["emulatedMHz"] = benchmark::Counter(static_cast<double>(cycles) * 1e-6, benchmark::Counter::kIsRate);
    state.counters["xApple"] =
        benchmark::Counter(static_cast<double>(cycles) * 1e-6 / appleMHz, benchmark::Counter::kIsRate);
}

// The loop in main RAM, as in cpuBench; the vectors come from the language card.
void busMixedLoopSlices(benchmark::State& state) {
    prepareMachine(0x0200);
    runSlices(state, 0x0200);
}
BENCHMARK(busMixedLoopSlices);

// The same loop fetched from the language card's RAM at $D000.
void busMixedLoopInLanguageCard(benchmark::State& state) {
    prepareMachine(0xD000);
    runSlices(state, 0xD000);
}
BENCHMARK(busMixedLoopInLanguageCard);

// One byte at a time, as the processor asks for them: RAM, the language card, and a text page
// write, which takes the compare-and-mark path.
void busReadsAndWrites(benchmark::State& state) {
    prepareMachine(0x0200);
    const uint16_t base = static_cast<uint16_t>(state.range(0));
    uint32_t sum = 0;
    for (auto _ : state) {
        for (uint16_t offset = 0; offset < 0x400; ++offset) {
            const uint16_t address = static_cast<uint16_t>(base + offset);
            busWrite(address, static_cast<uint8_t>(busRead(address) + 1));
            sum += busRead(address);
        }
    }
    benchmark::DoNotOptimize(sum);
    state.SetItemsProcessed(state.iterations() * 0x400 * 3);   // two reads and a write each
}
BENCHMARK(busReadsAndWrites)->Arg(0x1000)->Arg(0xD000)->Arg(0x0400);

}  // namespace
