// bench/driveSpeedBench.cpp: how long a long file takes to load from a Disk II in "Like real
// drives" mode, in emulated time. The disk is made here from our load-test program
// (firmware/loadTest.s), which reads 48 sectors the way DOS 3.3 does: every other physical
// sector, each decoded by the boot ROM's reader straight into its place, then the argument's
// amount of further work (10 cycles a count) before it asks for the next.
// Counters: emulated seconds from power-on to the final "]" prompt, and the turns of the disk
// each sector of the file cost. A sector that is caught on the turn it was asked for costs
// 2/16 of a turn; one that slipped past costs a whole turn more.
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

std::string builtFile(const char* name) {
    char self[4096] = {};
    const ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
    if (n <= 0) return {};
    return (std::filesystem::path(self).parent_path().parent_path() / "firmware" / name).string();
}

std::vector<uint8_t> readWhole(const std::string& path) {
    std::vector<uint8_t> bytes;
    if (std::FILE* f = std::fopen(path.c_str(), "rb")) {
        uint8_t chunk[4096];
        size_t got = 0;
        while ((got = std::fread(chunk, 1, sizeof chunk, f)) > 0) bytes.insert(bytes.end(), chunk, chunk + got);
        std::fclose(f);
    }
    return bytes;
}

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

bool promptShown() {
    char screen[24 * 81];
    appleTextScreen(screen, sizeof screen);
    return std::strstr(screen, "\n]") != nullptr;
}

bool startMachine(const std::string& diskPath) {
    const std::vector<uint8_t> diskRom = readWhole(builtFile("disk.rom"));
    if (diskRom.size() != 256) return false;
    platformInit(false);
    if (!initMachine(builtFile("system2plus.rom").c_str())) return false;
    std::memcpy(memoryImageForLoading().diskRom, diskRom.data(), diskRom.size());
    diskInit();
    closeAllDrives();
    if (insertDiskImage(1, diskPath.c_str()) != 0) return false;
    setDiskTrackLength(realTrackLength);
    cpuReset();
    cpuSetDelay(0);
    return true;
}

struct LoadRun {
    uint64_t startCycles;   // the first step onto the file's tracks
    uint64_t endCycles;     // the prompt
    bool loaded;
};

LoadRun runLoad() {
    LoadRun run{};
    uint64_t cycles = 0;
    bool started = false;
    for (int frame = 0; frame < frameLimit; ++frame) {
        const uint32_t before = cpuState().cycles;
        cpuRunSlice();
        cycles += uint32_t(cpuState().cycles - before);
        if (!started && diskDrive(1).headPosition > 0) {
            started = true;
            run.startCycles = cycles;
        }
        if (started && promptShown()) {
            run.endCycles = cycles;
            run.loaded = fileLoaded();
            break;
        }
    }
    return run;
}

void BM_DosStyleFileLoad(benchmark::State& state) {
    const std::vector<uint8_t> program = readWhole(builtFile("loadTest.bin"));
    if (program.size() < 8) {
        state.SkipWithError("needs the built firmware (loadTest.bin)");
        return;
    }
    const BenchDir dir;
    const std::string path = dir.write("load.dsk", loadTestDisk(program, uint16_t(state.range(0))));
    LoadRun run{};
    for (auto _ : state) {
        state.PauseTiming();
        const bool ready = startMachine(path);
        state.ResumeTiming();
        if (!ready) {
            state.SkipWithError("the machine could not be started on our firmware");
            break;
        }
        run = runLoad();
    }
    closeAllDrives();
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
BENCHMARK(BM_DosStyleFileLoad)->Arg(0)->Arg(240)->Arg(300)->Arg(330)->Arg(400)->Unit(benchmark::kMillisecond);

}  // namespace
