// bench/soundBench.cpp: the Mockingboard playing. The whole machine runs a small player whose
// timer interrupt, sixty times a second, rewrites both chips' tones, levels and noise as music
// players do; once with nobody listening (a plain headless run) and once with the sound made,
// mixed and written as a WAV file. And the mixer alone: a frame of both chips' samples added to
// the speaker's.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "benchSupport.h"
#include "bus/bus.h"
#include "cards/mockingboard.h"
#include "cpu/cpu.h"
#include "platform/soundMix.h"

namespace {

constexpr uint32_t playFrames = 600;   // ten emulated seconds
constexpr uint16_t playerStart = 0x0800;
constexpr uint16_t tickHandler = 0x1000;   // past the set-up code, some 530 bytes

// LDA/STA pairs that put `value` (or the tick count at $10) into one register of a chip,
// through its VIA's ports at $C4x0/$C4x1 as programs drive them.
void chipWrite(std::vector<uint8_t>& code, uint8_t via, uint8_t reg, bool fromCounter, uint8_t value) {
    const uint8_t portB = via, portA = static_cast<uint8_t>(via + 1);
    const auto store = [&](uint8_t immediate, uint8_t port) { code.insert(code.end(), {0xA9, immediate, 0x8D, port, 0xC4}); };
    store(reg, portA);
    store(0x07, portB);   // latch the register number
    store(0x04, portB);
    if (fromCounter) code.insert(code.end(), {0xA5, 0x10, 0x8D, portA, 0xC4});   // LDA $10; STA
    else store(value, portA);
    store(0x06, portB);   // write
    store(0x04, portB);
}

std::vector<uint8_t> playerSetUp() {
    std::vector<uint8_t> code = {0x78};   // SEI
    for (uint8_t via : {0x00, 0x80}) {
        code.insert(code.end(), {0xA9, 0xFF, 0x8D, static_cast<uint8_t>(via + 3), 0xC4,
                                 0xA9, 0x07, 0x8D, static_cast<uint8_t>(via + 2), 0xC4});
        const uint8_t steady[][2] = {{7, 0x30}, {8, 0x0F}, {9, 0x0C}, {10, 0x10}, {6, 0x05}, {11, 0x00}, {12, 0x20}, {13, 0x0E}};
        for (const auto& r : steady) chipWrite(code, via, r[0], false, r[1]);
    }
    // Timer 1 free-running at 17,030 cycles ($4286), its interrupt on.
    code.insert(code.end(), {0xA9, 0x40, 0x8D, 0x0B, 0xC4, 0xA9, 0xC0, 0x8D, 0x0E, 0xC4,
                             0xA9, 0x86, 0x8D, 0x04, 0xC4, 0xA9, 0x42, 0x8D, 0x05, 0xC4, 0x58});   // ... CLI
    // Between ticks it waits for a key, as a title screen's music does: LDA $C000; BPL.
    code.insert(code.end(), {0xAD, 0x00, 0xC0, 0x10, 0xFB});
    return code;
}

std::vector<uint8_t> playerTick() {
    // PHA; LDA $C404; INC $10; BNE +2; INC $11: the ticks counted in $10/$11.
    std::vector<uint8_t> code = {0x48, 0xAD, 0x04, 0xC4, 0xE6, 0x10, 0xD0, 0x02, 0xE6, 0x11};
    for (uint8_t via : {0x00, 0x80}) {
        for (uint8_t reg : {0, 2, 4}) chipWrite(code, via, reg, true, 0);
        for (uint8_t reg : {1, 3, 5}) chipWrite(code, via, reg, false, static_cast<uint8_t>(reg));
    }
    code.insert(code.end(), {0x68, 0x40});   // PLA; RTI
    return code;
}

bool startPlayer() {
    resetShell();
    platformInit(false);
    if (!initMachine(firmwareFile("system2e.rom").c_str())) return false;
    MemoryImage& memory = memoryImageForLoading();
    const std::vector<uint8_t> setUp = playerSetUp(), tick = playerTick();
    if (playerStart + setUp.size() > tickHandler) return false;
    std::copy(setUp.begin(), setUp.end(), memory.mainRam + playerStart);
    std::copy(tick.begin(), tick.end(), memory.mainRam + tickHandler);
    memory.systemRom[0xFFFC - 0xD000] = playerStart & 0xFF;
    memory.systemRom[0xFFFD - 0xD000] = playerStart >> 8;
    memory.systemRom[0xFFFE - 0xD000] = tickHandler & 0xFF;
    memory.systemRom[0xFFFF - 0xD000] = tickHandler >> 8;
    cpuSetVariant(1);
    cpuReset();
    readHeadlessFrames(playFrames);
    return true;
}

// Arg 0: a plain headless run, the chips' time moving on unheard. Arg 1: every sample made,
// mixed with the speaker's and written to a WAV file (into /dev/null). Arg 2: the same program
// with no card in the slot, what the machine costs without it.
void BM_MachineMockingboardPlaying(benchmark::State& state) {
    const bool heard = state.range(0) == 1, absent = state.range(0) == 2;
    state.SetLabel(heard ? "sound made, mixed and written" : absent ? "no card" : "headless, unheard");
    uint64_t cycles = 0;
    for (auto _ : state) {
        state.PauseTiming();
        bool started = startPlayer() && (!heard || platformStartWav("/dev/null", nullptr));
        if (absent) started = started && setCardSlot(SlotCard::Mockingboard, 0);
        state.ResumeTiming();
        if (!started) {
            state.SkipWithError("cannot start the player");
            return;
        }
        runLoop();
        cycles += runLoopCycles();
        if (heard) platformFinishWav(nullptr);
    }
    const uint8_t* ram = memoryImage().mainRam;
    if (!absent && uint32_t(ram[0x10] | ram[0x11] << 8) < playFrames / 2) {   // the ticks must have run
        state.SkipWithError("the player's interrupt did not come");
        return;
    }
    setCardSlot(SlotCard::Mockingboard, mockingboardDefaultSlot);
    state.counters["xApple"] =
        benchmark::Counter(static_cast<double>(cycles) / appleCyclesPerSecond, benchmark::Counter::kIsRate);
}
BENCHMARK(BM_MachineMockingboardPlaying)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);

// One frame's sound: both chips stepped through 17,030 cycles into samples, then added to a
// frame of the speaker's samples.
void BM_SoundMixerFrame(benchmark::State& state) {
    powerOnHeadlessIIe();
    mockingboardReset();
    mockingboardSetListening(true);
    uint32_t cycle = 0;
    for (uint8_t via : {0x00, 0x80}) {
        mockingboardWrite(via + viaDirectionA, 0xFF, cycle);
        mockingboardWrite(via + viaDirectionB, 0x07, cycle);
        const uint8_t regs[][2] = {{0, 0x80}, {2, 0x61}, {4, 0x42}, {6, 0x05}, {7, 0x30}, {8, 0x0F}, {9, 0x0C}, {10, 0x10}, {12, 0x20}, {13, 0x0E}};
        for (const auto& r : regs) {
            for (const auto& step : {std::pair<uint8_t, uint8_t>{viaPortA, r[0]}, {viaPortB, 0x07}, {viaPortB, 0x04},
                                     {viaPortA, r[1]}, {viaPortB, 0x06}, {viaPortB, 0x04}})
                mockingboardWrite(static_cast<uint8_t>(via + step.first), step.second, cycle);
        }
    }
    static int16_t pairs[(mockingboardSampleRate + 4096) * 2];
    static int16_t speaker[2048], mixed[4096];
    (void)mockingboardTakeSamples(cycle, pairs, mockingboardSampleRate);
    soundMixReset();
    for (auto _ : state) {
        cycle += cpuExactCyclesPerFrame;
        const int made = mockingboardTakeSamples(cycle, pairs, mockingboardSampleRate + 4096);
        soundMixAddCard(pairs, made);
        soundMixStereo(speaker, made, mixed);
        benchmark::DoNotOptimize(mixed[0]);
    }
    mockingboardSetListening(false);
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_SoundMixerFrame)->Unit(benchmark::kMicrosecond);

}  // namespace
