// bench/driveSpeedBench.cpp: how long a long file takes to load from a Disk II in "Like real
// drives" mode, in emulated time.
//
// BM_DosStyleFileLoad makes its disk from our load-test program (firmware/loadTest.s), which
// reads 48 sectors the way DOS 3.3 does: every other physical sector, each decoded by the boot
// ROM's reader straight into its place, then the argument's amount of further work (10 cycles
// a count) before it asks for the next.
// Counters: emulated seconds from power-on to the final "]" prompt, and the turns of the disk
// each sector of the file cost. A sector that is caught on the turn it was asked for costs
// 2/16 of a turn; one that slipped past costs a whole turn more.
//
// BM_SystemMasterBoot boots DOS 3.3's System Master on an Apple ][ Plus with the Apple's own
// ROMs: its greeting program loads Integer BASIC, a long file, into the language card. Those
// files are the user's, never ours, and are looked for in the shared test data as
// apple2plus.rom (the ][ Plus system ROM, 12,288 bytes), disk2.rom (the Disk II boot ROM, 256
// bytes) and dos33-master.dsk (a 140K DOS-order image); without them it is skipped, saying so.
// Counter: emulated seconds from power-on to the final "]", the one after which the disk
// stays still.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>
#include <unistd.h>

#include "benchSupport.h"
#include "bus/bus.h"
#include "cards/diskII.h"
#include "cpu/cpu.h"
#include "platform/platform.h"
#include "shell/machine.h"
#include "shell/shell.h"

namespace {

constexpr uint32_t fileTracks = 3;
constexpr uint32_t fileSectors = fileTracks * 16;
constexpr uint16_t extraWorkAt = 0x0804;
constexpr uint16_t fileStart = 0x1000;
constexpr double cyclesPerTurn = 6250.0 * 32;
constexpr int frameLimit = 60 * 60;   // a minute of emulated time
constexpr uint8_t dosOrderPosition[16] = {0, 7, 14, 6, 13, 5, 12, 4, 11, 3, 10, 2, 9, 1, 8, 15};

uint8_t fileByte(uint32_t track, uint32_t logical, uint32_t i) {
    return uint8_t((track * 37 + logical * 11 + i * 7) ^ (i >> 3));
}

// Track 0 holds the program (physical sector p the bytes from p * 256), tracks 1 to 3 the
// file: logical sector L of a track at L * 256 in the DOS-order file.
std::vector<uint8_t> loadTestDisk(const std::vector<uint8_t>& program, uint16_t extraWork) {
    std::vector<uint8_t> image(sectorImageLength, 0);
    std::vector<uint8_t> code = program;
    code[extraWorkAt - 0x0800] = uint8_t(extraWork & 0xFF);
    code[extraWorkAt - 0x0800 + 1] = uint8_t(extraWork >> 8);
    for (size_t i = 0; i < code.size() && i < diskTrackBytes; ++i)
        image[dosOrderPosition[i / 256] * 256 + i % 256] = code[i];
    for (uint32_t track = 1; track <= fileTracks; ++track)
        for (uint32_t logical = 0; logical < 16; ++logical)
            for (uint32_t i = 0; i < 256; ++i)
                image[track * diskTrackBytes + logical * 256 + i] = fileByte(track, logical, i);
    return image;
}

// The file as the program lays it into memory: each track from logical sector 15 down.
bool fileLoaded() {
    uint16_t at = fileStart;
    for (uint32_t track = 1; track <= fileTracks; ++track)
        for (int logical = 15; logical >= 0; --logical)
            for (uint32_t i = 0; i < 256; ++i)
                if (memoryImage().mainRam[at++] != fileByte(track, uint32_t(logical), i)) return false;
    return true;
}

// In classic timing the disk turns a nibble every 32 cycles; in exact timing its sectors turn as
// bit cells, sync bytes ten cells long.
bool startMachine(const std::string& diskPath, CpuTiming timing,
                  const std::string& systemRom = firmwareFile("system2plus.rom"),
                  const std::string& diskRomPath = firmwareFile("disk.rom")) {
    if (!startOnRomFiles(systemRom, diskRomPath)) return false;
    setMachineTiming(timing);
    if (insertDiskImage(1, diskPath.c_str()) != 0) return false;
    setDiskTrackLength(realTrackLength);
    cpuReset();
    cpuSetDelay(0);
    return true;
}

constexpr int quietFrames = 2 * 60;   // the disk still for two seconds after the prompt

bool promptRowShown() {
    char screen[24 * 81 + 1] = {'\n'};
    appleTextScreen(screen + 1, sizeof screen - 1);
    return std::strstr(screen, "\n]") != nullptr;
}

// Emulated cycles from power-on to the final prompt: a row that starts with "]" on a screen
// that has stayed so, and with no motor switched on, for quietFrames. 0 when that never comes
// within frameLimit. firstStep, when given, gets the cycles to the head's first step off
// track 0 (0 when it never moved).
uint64_t cyclesToFinalPrompt(uint64_t* firstStep = nullptr) {
    if (firstStep != nullptr) *firstStep = 0;
    uint64_t cycles = 0;
    uint64_t promptAt = 0;
    int quiet = 0;
    for (int frame = 0; frame < frameLimit; ++frame) {
        const uint32_t before = cpuState().cycles;
        cpuRunSlice();
        cycles += uint32_t(cpuState().cycles - before);
        if (firstStep != nullptr && *firstStep == 0 && diskDrive(1).headPosition > 0) *firstStep = cycles;
        const bool diskBusy = motorTurnedSinceAsked(1) || motorTurnedSinceAsked(2);
        if (diskBusy || !promptRowShown()) {
            promptAt = 0;
            quiet = 0;
            continue;
        }
        if (promptAt == 0) promptAt = cycles;
        if (++quiet >= quietFrames) return promptAt;
    }
    return 0;
}

struct LoadRun {
    uint64_t startCycles;   // the first step onto the file's tracks
    uint64_t endCycles;     // the prompt
    bool loaded;
};

LoadRun runLoad() {
    LoadRun run{};
    run.endCycles = cyclesToFinalPrompt(&run.startCycles);
    run.loaded = run.endCycles != 0 && fileLoaded();
    return run;
}

void BM_DosStyleFileLoad(benchmark::State& state) {
    const std::vector<uint8_t> program = readFile(firmwareFile("loadTest.bin"));
    if (program.size() < 8) {
        state.SkipWithError("needs the built firmware (loadTest.bin)");
        return;
    }
    const BenchDir dir;
    const std::string path = dir.write("load.dsk", loadTestDisk(program, uint16_t(state.range(0))));
    const CpuTiming timing = state.range(1) != 0 ? CpuTiming::exact : CpuTiming::classic;
    LoadRun run{};
    for (auto _ : state) {
        state.PauseTiming();
        const bool ready = startMachine(path, timing);
        state.ResumeTiming();
        if (!ready) {
            state.SkipWithError("the machine could not be started on our firmware");
            break;
        }
        run = runLoad();
    }
    closeAllDrives();
    setMachineTiming(CpuTiming::classic);
    state.SetLabel(timing == CpuTiming::exact ? "exact timing, bit cells" : "classic timing, nibbles");
    if (run.endCycles == 0 || !run.loaded) {
        state.SkipWithError(run.endCycles == 0 ? "no prompt within a minute" : "the file loaded wrong");
        return;
    }
    state.counters["emulatedSeconds"] = double(run.endCycles) / emulatedCyclesPerSecond;
    state.counters["turnsPerSector"] = double(run.endCycles - run.startCycles) / cyclesPerTurn / fileSectors;
}
// With no work at all, and then across the edge: with the sectors packed at the start of the
// track a reader that takes more than about 2,450 cycles between sectors missed the sector
// after next every time; spread out as a formatted disk has them, it has about 3,350.
// The second argument 1 runs it in exact timing.
BENCHMARK(BM_DosStyleFileLoad)
    ->ArgsProduct({{0, 240, 300, 330, 400}, {0, 1}})
    ->Unit(benchmark::kMillisecond);

void BM_SystemMasterBoot(benchmark::State& state) {
    const std::string rom = testDataFile("apple2plus.rom");
    const std::string diskRom = testDataFile("disk2.rom");
    const std::vector<uint8_t> master = readFile(testDataFile("dos33-master.dsk"));
    if (readFile(rom).size() != 12288 || readFile(diskRom).size() != 256 || master.size() != sectorImageLength) {
        state.SkipWithError("needs apple2plus.rom, disk2.rom and dos33-master.dsk in ../shared/testdata");
        return;
    }
    const BenchDir dir;   // a copy, so that the user's image is never written
    const std::string path = dir.write("master.dsk", master);
    const CpuTiming timing = state.range(0) != 0 ? CpuTiming::exact : CpuTiming::classic;
    uint64_t cycles = 0;
    for (auto _ : state) {
        state.PauseTiming();
        const bool ready = startMachine(path, timing, rom, diskRom);
        state.ResumeTiming();
        if (!ready) {
            state.SkipWithError("the machine could not be started on those ROMs");
            break;
        }
        cycles = cyclesToFinalPrompt();
    }
    closeAllDrives();
    setMachineTiming(CpuTiming::classic);
    state.SetLabel(timing == CpuTiming::exact ? "exact timing, bit cells" : "classic timing, nibbles");
    if (cycles == 0) {
        state.SkipWithError("no final prompt within a minute");
        return;
    }
    state.counters["emulatedSeconds"] = double(cycles) / emulatedCyclesPerSecond;
}
BENCHMARK(BM_SystemMasterBoot)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

}  // namespace
