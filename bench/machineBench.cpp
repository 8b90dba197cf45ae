// bench/machineBench.cpp: the whole machine as a headless run drives it. Our firmware boots a
// disk and the run loop (slice, keyboard poll, pacing) goes on for a fixed number of frames,
// most of them spent idling at the prompt, which polls the keyboard at $C000. Reported as a
// multiple of the Apple's speed on one core, in both timings (exact is the program's default).
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <string>

#include "benchSupport.h"
#include "bus/bus.h"
#include "cards/diskII.h"
#include "cpu/cpu.h"
#include "platform/platform.h"
#include "shell/machine.h"
#include "shell/shell.h"

namespace {

constexpr uint32_t runFrames = 1200;   // twenty emulated seconds; ProDOS takes about half to boot

// The start-up of a headless run without its menu and settings file: the slot ROMs and the
// system ROM of our firmware, `disk` in drive 1 (`kind` 0 takes the kind from the file),
// the processor reset, /frames for the run loop. The disk is a copy, so nothing the run
// might write reaches the original.
bool startMachine(const BenchDir& dir, const char* romName, const std::string& disk, uint8_t kind, CpuTiming timing) {
    const std::vector<uint8_t> image = readFile(disk);
    if (image.empty()) return false;
    const std::string copy = dir.write("drive1" + std::filesystem::path(disk).extension().string(), image);
    resetShell();
    platformInit(false);
    const std::filesystem::path previous = std::filesystem::current_path();
    std::filesystem::current_path(std::filesystem::path(firmwareFile(romName)).parent_path());
    loadSlotRoms();
    std::filesystem::current_path(previous);
    diskInit();
    closeAllDrives();
    setDriveFileName(1, copy.c_str());
    setDriveImageKind(1, 0);
    if (openDrive(1) != 0) return false;
    if (kind != 0) setDriveImageKind(1, kind);
    setMachineTiming(timing);
    if (!initMachine(firmwareFile(romName).c_str())) return false;
    cpuReset();
    readHeadlessFrames(runFrames);
    return true;
}

// Boots `disk` on `romName` and runs the fixed frames; the run must end showing `prompt`,
// or the figure would be that of some other program.
void runMachine(benchmark::State& state, const char* romName, const std::string& disk, uint8_t kind,
                const char* prompt, CpuTiming timing) {
    const BenchDir dir;
    uint64_t cycles = 0;
    for (auto _ : state) {
        state.PauseTiming();
        const bool started = startMachine(dir, romName, disk, kind, timing);
        state.ResumeTiming();
        if (!started) {
            state.SkipWithError(("cannot start the machine on " + disk).c_str());
            return;
        }
        runLoop();
        cycles += runLoopCycles();
    }
    closeAllDrives();
    if (!screenShows(prompt)) {
        state.SkipWithError((std::string("the run did not end at its prompt: ") + prompt).c_str());
        return;
    }
    state.counters["xApple"] =
        benchmark::Counter(static_cast<double>(cycles) / appleCyclesPerSecond, benchmark::Counter::kIsRate);
}

CpuTiming timingOf(int64_t argument) { return argument == 0 ? CpuTiming::classic : CpuTiming::exact; }
const char* timingName(int64_t argument) { return argument == 0 ? "classic" : "exact"; }

// Our demo disk on the ][ Plus (0) and //e (1) firmware, in classic (0) or exact (1) timing:
// booted, then waiting for a key.
void BM_MachineDemoDisk(benchmark::State& state) {
    const char* rom = state.range(0) == 0 ? "system2plus.rom" : "system2e.rom";
    state.SetLabel(std::string(state.range(0) == 0 ? "][ Plus " : "//e ") + timingName(state.range(1)));
    runMachine(state, rom, firmwareFile("demo.dsk"), 0, "PRESS A KEY", timingOf(state.range(1)));
}
BENCHMARK(BM_MachineDemoDisk)->Args({0, 0})->Args({0, 1})->Args({1, 0})->Args({1, 1})->Unit(benchmark::kMillisecond);

// ProDOS 2.4.3 from the shared test data on the //e firmware: booted to its program
// selector, then waiting for a key there. Skipped when the disk is absent.
void BM_MachineProDos(benchmark::State& state) {
    state.SetLabel(timingName(state.range(0)));
    const std::string disk = prodosDisk();
    if (!std::filesystem::exists(disk)) {
        state.SkipWithError(("no ProDOS disk at " + disk).c_str());
        return;
    }
    runMachine(state, "system2e.rom", disk, 3, "QUIT.SYSTEM", timingOf(state.range(0)));
}
BENCHMARK(BM_MachineProDos)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

}  // namespace
