// bench/shellBench.cpp: the run loop as a headless run drives it (slice, keyboard poll with
// typed keys, pacing call) on a ROM that waits for keys and echoes them, and the key translation.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstring>

#include "bus/bus.h"
#include "bus/devices.h"
#include "cpu/cpu.h"
#include "display/display.h"
#include "platform/platform.h"
#include "shell/shell.h"

namespace {

// $D000: wait for a key, clear the strobe, store it on the text page, again.
constexpr uint8_t echoLoop[] = {
    0xA0, 0x00,         // LDY #0
    0xAD, 0x00, 0xC0,   // LDA $C000
    0x10, 0xFB,         // BPL $D002
    0x8D, 0x10, 0xC0,   // STA $C010
    0x99, 0x00, 0x04,   // STA $0400,Y
    0xC8,               // INY
    0x4C, 0x02, 0xD0,   // JMP $D002
};

void powerOnEchoMachine() {
    platformInit(false);
    MemoryImage& memory = memoryImageForLoading();
    std::memset(memory.systemRom, 0xEA, sizeof memory.systemRom);
    std::memcpy(memory.systemRom, echoLoop, sizeof echoLoop);
    for (const uint16_t vector : {0x2FFA, 0x2FFC, 0x2FFE}) {
        memory.systemRom[vector] = 0x00;
        memory.systemRom[vector + 1] = 0xD0;
    }
    setMachineModel(MachineModel::II);
    clearMemory();
    resetSoftSwitches();
    resetDevices();
    initDisplay();
    cpuSetVariant(1);
    cpuReset();
}

void BM_RunLoopTypingFrames(benchmark::State& state) {
    powerOnEchoMachine();
    char frames[] = "/frames", count[] = "60", program[] = "tandrel";
    char* argv[] = {program, frames, count, nullptr};
    uint64_t cycles = 0;
    for (auto _ : state) {
        resetShell();   // the quit request that ended the last run is never cleared otherwise
        readCommandLine(3, argv);
        queueTypedText("10 PRINT \"HELLO\"\n20 GOTO 10\nRUN\n");
        runLoop();
        cycles += runLoopCycles();
    }
    state.counters["frames/s"] = benchmark::Counter(60.0 * static_cast<double>(state.iterations()),
                                                    benchmark::Counter::kIsRate);
    state.counters["realSpeed%"] = benchmark::Counter(static_cast<double>(cycles) / appleCyclesPerSecond * 100.0,
                                                      benchmark::Counter::kIsRate);
}
BENCHMARK(BM_RunLoopTypingFrames)->Unit(benchmark::kMillisecond);

void BM_TranslateEveryKeyWord(benchmark::State& state) {
    resetShell();
    for (auto _ : state) {
        uint32_t sum = 0;
        for (uint32_t word = 0; word < 0x10000; ++word) sum += translateKeyWord(static_cast<uint16_t>(word));
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * 0x10000);
}
BENCHMARK(BM_TranslateEveryKeyWord);

}  // namespace
