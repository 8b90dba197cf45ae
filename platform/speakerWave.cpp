// platform/speakerWave.cpp: the speaker as a square wave in emulated time. Each cycle adds its
// level to the sample it falls in, so an edge moves the wave by the cycle, not by the sample; a
// gentle high-pass lets a speaker that stopped clicking fall silent, as a real cone does.
#include "platform/speakerWave.h"

#include "platform/platform.h"

namespace {

constexpr float highPass = 0.999f;

constexpr int edgeCapacity = 32768;   // a slice's worth of the fastest clicking, many times over
constexpr int toneCapacity = 8192;

struct PendingTone {
    uint32_t cycle;
    bool on;
    uint16_t hertz;
};

struct Wave {
    uint32_t position;        // emulated time up to which samples were made
    uint32_t edges[edgeCapacity];
    int edgeHead, edgeCount;
    PendingTone tones[toneCapacity];
    int toneHead, toneCount;
    bool level;               // the speaker cone, in or out
    bool toneOn;
    uint16_t toneHertz;
    uint32_t toneStart;
    uint64_t sampleUnits;     // progress into the current sample, in cycles x sample rate
    int64_t sampleSum;        // sum of levels x sample rate over the current sample
    float lastInput, lastOutput;
};
Wave wave;

bool reached(uint32_t stamp, uint32_t cycle) { return int32_t(stamp - cycle) <= 0; }

int16_t filtered(float input) {
    const float output = highPass * (wave.lastOutput + input - wave.lastInput);
    wave.lastInput = input;
    wave.lastOutput = output;
    return int16_t(output);
}

// The level at one cycle, after the clicks due by then.
bool levelAt(uint32_t cycle) {
    while (wave.edgeCount > 0 && reached(wave.edges[wave.edgeHead], cycle)) {
        wave.level = !wave.level;
        wave.edgeHead = (wave.edgeHead + 1) % edgeCapacity;
        wave.edgeCount--;
    }
    while (wave.toneCount > 0 && reached(wave.tones[wave.toneHead].cycle, cycle)) {
        const PendingTone& t = wave.tones[wave.toneHead];
        wave.toneOn = t.on;
        wave.toneHertz = t.hertz;
        wave.toneStart = cycle;
        wave.toneHead = (wave.toneHead + 1) % toneCapacity;
        wave.toneCount--;
    }
    bool out = wave.level;
    if (wave.toneOn) {
        // The timer's square wave starts high and turns every half period.
        const uint64_t halfPeriods = uint64_t(cycle - wave.toneStart) * wave.toneHertz * 2 / emulatedCyclesPerSecond;
        out = out != (halfPeriods % 2 == 0);
    }
    return out;
}

}  // namespace

void speakerWaveRestart(uint32_t cycle) {
    wave.position = cycle;
    wave.edgeHead = wave.edgeCount = 0;
    wave.toneHead = wave.toneCount = 0;
    wave.toneOn = false;
    wave.sampleUnits = 0;
    wave.sampleSum = 0;
    // The level and the filter keep their memory, so a restart does not thump.
}

void speakerWaveReset() {
    speakerWaveRestart(0);
    wave.level = false;
    wave.lastInput = 0;
    wave.lastOutput = 0;
}

void speakerWaveEdge(uint32_t cycle) {
    if (wave.edgeCount == edgeCapacity) return;
    wave.edges[(wave.edgeHead + wave.edgeCount) % edgeCapacity] = cycle;
    wave.edgeCount++;
}

void speakerWaveTone(uint32_t cycle, bool on, uint16_t hertz) {
    if (wave.toneCount == toneCapacity) return;
    wave.tones[(wave.toneHead + wave.toneCount) % toneCapacity] = {cycle, on, hertz};
    wave.toneCount++;
}

int speakerWaveRender(uint32_t cycles, int16_t* out, int capacity) {
    const uint32_t span = cycles - wave.position;
    if (span > emulatedCyclesPerSecond) {
        speakerWaveRestart(cycles);
        return 0;
    }
    int count = 0;
    for (uint32_t i = 0; i < span; i++) {
        const bool high = levelAt(wave.position + i);
        wave.sampleUnits += speakerSampleRate;
        if (high) wave.sampleSum += speakerSampleRate;
        if (wave.sampleUnits >= emulatedCyclesPerSecond) {
            // The part of this cycle past the sample's end belongs to the next sample.
            const uint64_t over = wave.sampleUnits - emulatedCyclesPerSecond;
            const int64_t inNext = high ? int64_t(over) : 0;
            const int16_t sample = filtered(float(wave.sampleSum - inNext) * speakerAmplitude / float(emulatedCyclesPerSecond));
            if (count < capacity) out[count++] = sample;
            wave.sampleUnits = over;
            wave.sampleSum = inNext;
        }
    }
    wave.position = cycles;
    return count;
}

int speakerWaveHold(int count, int16_t* out, int capacity) {
    const float input = wave.lastInput;
    int made = 0;
    for (; made < count && made < capacity; made++) out[made] = filtered(input);
    return made;
}

uint32_t speakerWavePosition() { return wave.position; }
