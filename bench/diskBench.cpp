// bench/diskBench.cpp: what the Disk II costs the host: a register read at $C0EC through the
// bus, a track load and a track save, and a 140K boot against the processor alone running the
// same kind of polling loop on RAM for the same emulated time.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>
#include <unistd.h>

#include "benchSupport.h"
#include "bus/bus.h"
#include "cards/diskBits.h"
#include "cards/diskII.h"
#include "cards/wozImage.h"
#include "cpu/cpu.h"
#include "display/display.h"
#include "platform/platform.h"
#include "shell/machine.h"
#include "shell/shell.h"
#include "tests/support/wozFiles.h"

namespace {

constexpr uint16_t motorOff = 0xC0E8;
constexpr uint16_t motorOn = 0xC0E9;
constexpr uint16_t readData = 0xC0EC;
constexpr uint16_t writeModeOff = 0xC0EE;
constexpr uint16_t writeModeOn = 0xC0EF;

// Where the bench's image files go, removed at exit.
const BenchDir& scratchDir() {
    static const BenchDir dir;
    return dir;
}

std::vector<uint8_t> patternImage() {
    std::vector<uint8_t> bytes(sectorImageLength);
    for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = uint8_t((i * 131 + (i >> 8) * 7) & 0xFF);
    return bytes;
}

void powerOnMachine() {
    powerOnHeadlessIIe();
    cpuReset();
}

void mountDrive1(const std::string& path, uint8_t kind) {
    diskInit();
    closeAllDrives();
    setDriveFileName(1, path.c_str());
    openDrive(1);
    if (kind != 0) setDriveImageKind(1, kind);
}

// `image` in drive 1 as file `name`, its motor on and track 0 loaded.
void prepareDisk(uint16_t trackLength, const char* name = "bench.dsk",
                 const std::vector<uint8_t>& image = patternImage()) {
    powerOnMachine();
    mountDrive1(scratchDir().write(name, image), 0);
    setDiskTrackLength(trackLength);
    busRead(motorOn);
    busRead(readData);   // loads track 0
}

// Each time round: one nibble written (the track is now modified), then the motor stops,
// which saves the track to the file, and starts again.
void saveTrackEachTime(benchmark::State& state) {
    for (auto _ : state) {
        busWrite(writeModeOn, 0xFF);
        busRead(writeModeOff);
        busRead(motorOff);
        busRead(motorOn);
    }
    closeAllDrives();
}

// One register read through the bus. With one nibble per access every read delivers the next
// nibble; in timed mode the clock stands still here, so this is the cost of a poll that finds
// no nibble yet, which is most of what a read loop does.
void BM_DiskReadC0EC(benchmark::State& state) {
    prepareDisk(uint16_t(state.range(0)));
    for (auto _ : state) benchmark::DoNotOptimize(busRead(readData));
    state.SetItemsProcessed(state.iterations());
    state.SetLabel(state.range(0) == 6656 ? "one nibble per read" : "timed, no nibble due");
    closeAllDrives();
}
BENCHMARK(BM_DiskReadC0EC)->Arg(6656)->Arg(6250);

// The same read of plain RAM and of an empty slot's register through the bus, for scale.
void BM_OtherReadThroughBus(benchmark::State& state) {
    powerOnMachine();
    const uint16_t address = uint16_t(state.range(0));
    for (auto _ : state) benchmark::DoNotOptimize(busRead(address));
    state.SetItemsProcessed(state.iterations());
    state.SetLabel(address == 0x2000 ? "RAM" : "empty slot register");
}
BENCHMARK(BM_OtherReadThroughBus)->Arg(0x2000)->Arg(0xC0AC);

// A track load as the Apple causes it: a step onto the other track and the first data read
// (file read of 4,096 bytes and conversion into 6,656 nibbles).
void BM_DiskLoadTrack(benchmark::State& state) {
    prepareDisk(6250);
    int phase = 0;
    for (auto _ : state) {
        phase = (phase + 1) & 3;   // one half-track inward each time; the head comes back at 70
        busRead(uint16_t(0xC0E1 + 2 * phase));
        phase = (phase + 1) & 3;
        busRead(uint16_t(0xC0E1 + 2 * phase));
        if (diskDrive(1).headPosition >= 68) {
            for (int i = 0; i < 68; ++i) {
                phase = (phase + 3) & 3;
                busRead(uint16_t(0xC0E1 + 2 * phase));
            }
        }
        benchmark::DoNotOptimize(busRead(readData));
    }
    closeAllDrives();
}
BENCHMARK(BM_DiskLoadTrack);

// A track save: one nibble written (the track is now modified), then the motor stops, which
// decodes the 16 sectors and writes them to the file.
void BM_DiskSaveTrack(benchmark::State& state) {
    prepareDisk(6656);
    saveTrackEachTime(state);
}
BENCHMARK(BM_DiskSaveTrack);

// The conversions alone, without the file.
void BM_NibblizeTrack(benchmark::State& state) {
    const std::vector<uint8_t> image = patternImage();
    static uint8_t ring[trackBufferSize];
    for (auto _ : state) {
        nibblizeTrack(image.data(), false, 0, ring, realTrackLength);
        benchmark::DoNotOptimize(ring);
    }
}
BENCHMARK(BM_NibblizeTrack);

void BM_DenibblizeTrack(benchmark::State& state) {
    const std::vector<uint8_t> image = patternImage();
    static uint8_t ring[trackBufferSize];
    static DecodedTrack decoded;
    nibblizeTrack(image.data(), false, 0, ring, realTrackLength);
    for (auto _ : state) {
        denibblizeTrack(ring, realTrackLength, decoded);
        benchmark::DoNotOptimize(decoded);
    }
}
BENCHMARK(BM_DenibblizeTrack);

// A WOZ track's bits into nibbles (one revolution to fall into frame, one to collect) and back.
void BM_WozTrackConversion(benchmark::State& state) {
    const std::vector<uint8_t> image = patternImage();
    const WozTestTrack bits = packNibbles(sectorTrackNibbles(image.data(), 0));
    static uint8_t ring[trackBufferSize];
    static uint32_t zeros[trackBufferSize];
    static uint8_t back[wozLargestTrackBytes];
    WozRing woz{ring, zeros, trackBufferSize, 0, 0, 0};
    wozBitsToNibbles(bits.bits.data(), bits.bitCount, woz);
    for (auto _ : state) {
        if (state.range(0) == 0) wozBitsToNibbles(bits.bits.data(), bits.bitCount, woz);
        else wozNibblesToBits(woz, bits.bitCount, back);
        benchmark::DoNotOptimize(ring);
        benchmark::DoNotOptimize(back);
    }
    state.SetLabel(state.range(0) == 0 ? "bits to nibbles" : "nibbles to bits");
}
BENCHMARK(BM_WozTrackConversion)->Arg(0)->Arg(1);

// A WOZ track's cells through the drive's data register, as a reader polling without pause
// sees them: the nibbles of one revolution of a sector track, bit by bit with the amplifier.
void BM_WozBitsToNibbles(benchmark::State& state) {
    const std::vector<uint8_t> image = patternImage();
    const WozTestTrack bits = packNibbles(sectorTrackNibbles(image.data(), 0));
    static uint8_t cells[bitTrackBytes];
    static uint8_t nibbles[trackBufferSize];
    std::memcpy(cells, bits.bits.data(), bits.bits.size());
    BitStream stream{cells, bits.bitCount, 0, 0, 0, standardBitTiming, StreamMode::Read, 0, 0, 0, 0, 0, 0,
                     noiseStateFromSeed(defaultNoiseSeed)};
    const uint32_t perTrack = uint32_t(sectorTrackNibbles(image.data(), 0).size());
    for (auto _ : state) {
        benchmark::DoNotOptimize(streamReadNibbles(stream, nibbles, perTrack));
        benchmark::DoNotOptimize(nibbles);
    }
    state.SetItemsProcessed(state.iterations());
    state.SetLabel("one track of bits to nibbles (items: tracks)");
}
BENCHMARK(BM_WozBitsToNibbles);

// One poll of the data register on a WOZ track 6 cycles after the last, the stream alone: the
// cells that passed, through the amplifier into the register, caught up each time (argument 0)
// or as the drive polls, answered from the cells worked out ahead where it can (1).
void BM_WozStreamPoll(benchmark::State& state) {
    const std::vector<uint8_t> image = patternImage();
    const WozTestTrack bits = packNibbles(sectorTrackNibbles(image.data(), 0));
    static uint8_t cells[bitTrackBytes];
    std::memcpy(cells, bits.bits.data(), bits.bits.size());
    BitStream stream{cells, bits.bitCount, 0, 0, 0, standardBitTiming, StreamMode::Read, 0, 0, 0, 0, 0, 0,
                     noiseStateFromSeed(defaultNoiseSeed)};
    uint32_t now = 0;
    if (state.range(0) == 0) {
        for (auto _ : state) {
            now += 6;
            streamCatchUp(stream, now);
            benchmark::DoNotOptimize(streamRegister(stream));
        }
    } else {
        for (auto _ : state) {
            now += 6;
            benchmark::DoNotOptimize(streamPoll(stream, now));
        }
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_WozStreamPoll)->Arg(0)->Arg(1);

// A changed WOZ track saved: the whole file copied with the track's new bits and CRC, flushed
// to disk and renamed over the old one, then opened again.
void BM_WozSaveTrack(benchmark::State& state) {
    prepareDisk(6656, "bench.woz", wozFromSectorImage(2, patternImage()));
    saveTrackEachTime(state);
}
BENCHMARK(BM_WozSaveTrack);

constexpr int bootFrames = 120;   // two emulated seconds

// The ProDOS disk copied once into the scratch folder: the drive opens it read-write, and a
// benchmark must never be able to change the shared test data.
const std::string& prodosCopy() {
    static const std::string path = scratchDir().write("prodos.po", readFile(prodosDisk()));
    return path;
}

bool bootMachine(bool withDisk) {
    if (!startOnRomFiles(firmwareFile("system2e.rom"), firmwareFile("disk.rom"))) return false;
    if (withDisk) {
        setDriveFileName(1, prodosCopy().c_str());
        setDriveImageKind(1, 0);
        if (openDrive(1) != 0) return false;
        setDriveImageKind(1, 3);
    }
    cpuReset();
    cpuSetDelay(0);
    return true;
}

void runFrames(int frames) {
    for (int i = 0; i < frames; ++i) {
        const uint8_t before = cpuState().frameCount;
        while (cpuState().frameCount == before) cpuRunSlice();
    }
}

// Booting the ProDOS disk with our ROMs until its banner shows, in either track-length mode;
// the second argument 1 boots in exact timing, where the disk turns as bit cells.
void BM_Boot140K(benchmark::State& state) {
    const CpuTiming timing = state.range(1) != 0 ? CpuTiming::exact : CpuTiming::classic;
    if (!bootMachine(true)) {
        state.SkipWithError("needs the built firmware and ../shared/testdata/prodos-2.4.3.po");
        return;
    }
    int frames = 0;
    for (auto _ : state) {
        state.PauseTiming();
        setMachineTiming(timing);
        bootMachine(true);
        setDiskTrackLength(uint16_t(state.range(0)));
        state.ResumeTiming();
        for (frames = 0; frames < 2000 && !screenShows("ProDOS 8"); frames += 10) runFrames(10);
    }
    state.counters["frames"] = frames;
    state.SetLabel(frames < 2000 ? "to the ProDOS banner" : "banner not reached");
    closeAllDrives();
    setMachineTiming(CpuTiming::classic);
}
BENCHMARK(BM_Boot140K)->Args({6250, 0})->Args({6656, 0})->Args({6250, 1})->Unit(benchmark::kMillisecond);

// The ProDOS disk as a WOZ 2 image turning as bit cells, booted in exact timing with our ROMs
// to its program selector, the motor on nearly all the way.
// Counter xApple: emulated seconds per host second.
constexpr int wozBootFrames = 2000;
void BM_BootWozBitLevel(benchmark::State& state) {
    static const std::string path = scratchDir().write("prodos.woz", wozFromSectorImage(2, readFile(prodosDisk()), true));
    auto boot = [&]() {
        if (!startOnRomFiles(firmwareFile("system2e.rom"), firmwareFile("disk.rom"))) return false;
        setDiskTrackLength(realTrackLength);
        setDriveFileName(1, path.c_str());
        setDriveImageKind(1, 0);
        if (openDrive(1) != 0) return false;
        cpuSetTiming(CpuTiming::exact);
        cpuReset();
        cpuSetDelay(0);
        return true;
    };
    if (!std::filesystem::exists(prodosDisk()) || !boot()) {
        state.SkipWithError("needs the built firmware and ../shared/testdata/prodos-2.4.3.po");
        return;
    }
    double emulated = 0;
    bool banner = false;
    int frames = 0;
    for (auto _ : state) {
        state.PauseTiming();
        boot();
        state.ResumeTiming();
        for (frames = 0; frames < wozBootFrames && !screenShows("QUIT.SYSTEM"); frames += 10) runFrames(10);
        emulated += double(frames) * cpuFrameCycles() / appleCyclesPerSecond;
        banner = frames < wozBootFrames;
    }
    state.counters["frames"] = frames;
    state.counters["xApple"] = benchmark::Counter(emulated, benchmark::Counter::kIsRate);
    state.SetLabel(banner ? "ProDOS booted from WOZ bit cells" : "ProDOS did not boot");
    cpuSetTiming(CpuTiming::classic);
    closeAllDrives();
}
BENCHMARK(BM_BootWozBitLevel)->Unit(benchmark::kMillisecond);

// A read loop for the same emulated time, polling either the Disk II ($C0EC, motor on, timed
// mode, a nibble every 32 cycles), or an empty slot's register ($C0AC), which the bus answers
// at once, or RAM: the processor alone. The instruction stream is the same in both (no branch on the
// value), so the difference is the disk code. A boot spends most of its time in such a loop
// and the rest in work that does not touch the disk, so its share there is smaller still.
void BM_ReadLoop(benchmark::State& state) {
    const int what = int(state.range(0));   // 0 empty slot, 1 Disk II, 2 RAM, 3 Disk II with a WOZ image
    const bool disk = what == 1 || what == 3;
    const uint8_t low = what == 2 ? 0x00 : (disk ? 0xEC : 0xAC);
    const uint8_t high = what == 2 ? 0x20 : 0xC0;
    const uint8_t loop[] = {
        0xA0, 0x00,               // LDY #0
        0xAD, low, high, 0xEA,    // LDA $C0xC, NOP
        0xAD, low, high, 0xEA,
        0xAD, low, high, 0xEA,
        0xAD, low, high, 0xEA,
        0xAD, low, high, 0xEA,
        0x99, 0x00, 0x30,         // STA $3000,Y
        0xC8,                     // INY
        0x4C, 0x02, 0x08,         // JMP $0802
    };
    for (auto _ : state) {
        state.PauseTiming();
        // the same machine as the boot's, whatever ran before
        if (!bootMachine(false)) powerOnMachine();
        if (what == 3) mountDrive1(scratchDir().write("loop.woz", wozFromSectorImage(2, patternImage())), 0);
        else mountDrive1(scratchDir().write("loop.dsk", patternImage()), 0);
        busRead(motorOn);
        busRead(readData);
        for (size_t i = 0; i < sizeof loop; ++i) busWrite(uint16_t(0x0800 + i), loop[i]);
        cpuSetTrace(true);   // take the reset request and one instruction, then go to the loop
        cpuRunSlice();
        cpuSetTrace(false);
        cpuSetPC(0x0800);
        state.ResumeTiming();
        runFrames(bootFrames);
    }
    const char* labels[4] = {"processor alone (empty slot)", "polling the Disk II", "processor alone (RAM)",
                             "polling the Disk II, WOZ bit cells"};
    state.SetLabel(labels[what]);
    state.counters["xApple"] =
        benchmark::Counter(double(bootFrames) * cpuCyclesPerFrame / appleCyclesPerSecond, benchmark::Counter::kIsIterationInvariantRate);
    closeAllDrives();
}
BENCHMARK(BM_ReadLoop)->Arg(0)->Arg(1)->Arg(2)->Arg(3)->Unit(benchmark::kMillisecond);

}  // namespace
