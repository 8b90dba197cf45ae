// platform/sdlAudio.cpp: the Apple's speaker as an SDL audio stream. Clicks arrive stamped
// with the processor's cycle count and become a square wave in emulated time, turned into
// samples once per paced slice; nothing here runs on the audio thread but SDL's own queue.
#include <SDL.h>

#include "platform/platformInternal.h"
#include "platform/sdlAudio.h"

namespace {

constexpr int sampleRate = 48000;
constexpr uint32_t cyclesPerSecond = 1020484;
constexpr int16_t amplitude = 6000;
constexpr float highPass = 0.999f;           // lets a resting speaker fall silent without a thump
constexpr uint32_t lowQueueSamples = 1200;   // below 25 ms queued, pad so it never runs dry
constexpr uint32_t padSamples = 2400;
constexpr uint32_t highQueueSamples = 9600;  // above 200 ms queued, drop: the host fell behind

constexpr uint32_t minimumPulseCycles = 43;   // two samples
constexpr int edgeCapacity = 32768;          // a slice of the fastest clicking fits many times
struct EdgeRing {
    uint32_t cycles[edgeCapacity];
    int head, count;
};

struct ToneEvent {
    uint64_t wallNs;
    uint64_t runningNs;          // wall time into the slice, less the time spent in waits
    bool on;
    uint16_t hertz;
};
constexpr int toneCapacity = 4096;
struct ToneRing {
    ToneEvent events[toneCapacity];
    int head, count;
};

struct Speaker {
    SDL_AudioDeviceID device;
    bool started;
    uint32_t position;           // emulated time up to which samples were made
    uint64_t sliceStartNs;       // wall time at which the current slice began to run
    uint64_t waitedNs;           // of that, spent in the click's millisecond waits
    bool level;                  // the speaker cone, in or out
    bool toneOn;
    uint16_t toneHertz;
    uint32_t toneStart;          // cycle at which the tone began
    uint64_t toneOnWallNs;       // wall time of the last tone start, for how long it sounded
    uint64_t sampleUnits;        // progress into the current sample, in cycles x sampleRate
    int64_t sampleSum;           // sum of levels x sampleRate over the current sample
    float lastInput, lastOutput;
};

Speaker speaker;
EdgeRing edges;
ToneRing tones;
int16_t samples[sampleRate + padSamples + 16];   // one second of sound at most per slice

bool reached(uint32_t stamp, uint32_t cycle) { return int32_t(stamp - cycle) <= 0; }

// Tone clicks carry no cycle stamp. A click starts where the slice's emulation had got to,
// in proportion to the wall time it had run (waits left out); it lasts as long as the tone
// really sounded, and at least long enough to be heard at this sample rate.
struct PlacedTone {
    uint32_t cycle;
    bool on;
    uint16_t hertz;
};
PlacedTone placedTones[2 * toneCapacity];   // those of this slice and any carried over
int placedCount;                              // placed but not yet reached

void clearEvents() {
    edges.head = edges.count = 0;
    tones.head = tones.count = 0;
    placedCount = 0;
}

uint64_t runningNsNow(uint64_t nowNs) {
    const uint64_t into = nowNs > speaker.sliceStartNs ? nowNs - speaker.sliceStartNs : 0;
    return into > speaker.waitedNs ? into - speaker.waitedNs : 0;
}

void placeToneEvents(uint32_t sliceStart, uint32_t sliceCycles, uint64_t nowNs) {
    const uint64_t runningSpan = runningNsNow(nowNs) > 0 ? runningNsNow(nowNs) : 1;
    int& placed = placedCount;
    for (; tones.count > 0; tones.count--, tones.head = (tones.head + 1) % toneCapacity) {
        const ToneEvent& e = tones.events[tones.head];
        const PlacedTone* before = placed > 0 ? &placedTones[placed - 1] : nullptr;
        uint32_t at;
        if (!e.on && before != nullptr && before->on) {
            const uint64_t sounded = e.wallNs > speaker.toneOnWallNs ? e.wallNs - speaker.toneOnWallNs : 0;
            const uint64_t cycles = sounded * cyclesPerSecond / 1000000000ull;
            at = before->cycle + uint32_t(cycles > minimumPulseCycles ? cycles : minimumPulseCycles);
        } else {
            const uint64_t into = e.runningNs < runningSpan ? e.runningNs : runningSpan;
            at = sliceStart + uint32_t(into * sliceCycles / runningSpan);
            if (before != nullptr && int32_t(at - before->cycle) < 0) at = before->cycle;   // keep order
        }
        if (e.on) speaker.toneOnWallNs = e.wallNs;
        if (placed < 2 * toneCapacity) placedTones[placed++] = {at, e.on, e.hertz};
    }
}

void emit(int& count, float input) {
    const float output = highPass * (speaker.lastOutput + input - speaker.lastInput);
    speaker.lastInput = input;
    speaker.lastOutput = output;
    samples[count++] = int16_t(output);
}

}  // namespace

bool windowAudioOpen() {
    speaker = Speaker{};
    clearEvents();
    SDL_AudioSpec want{};
    want.freq = sampleRate;
    want.format = AUDIO_S16SYS;
    want.channels = 1;
    want.samples = 512;
    SDL_AudioSpec have{};
    speaker.device = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
    if (speaker.device == 0) return false;
    SDL_PauseAudioDevice(speaker.device, 0);
    return true;
}

void windowAudioClose() {
    if (speaker.device != 0) SDL_CloseAudioDevice(speaker.device);
    speaker = Speaker{};
}

void windowAudioToggle(uint32_t cycle) {
    if (speaker.device == 0 || edges.count == edgeCapacity) return;
    edges.cycles[(edges.head + edges.count) % edgeCapacity] = cycle;
    edges.count++;
}

void windowAudioTone(bool on, uint16_t hertz) {
    if (speaker.device == 0 || tones.count == toneCapacity) return;
    const uint64_t now = hostNanoseconds();
    tones.events[(tones.head + tones.count) % toneCapacity] = {now, runningNsNow(now), on, hertz};
    tones.count++;
}

void windowAudioSliceStarts() {
    speaker.sliceStartNs = hostNanoseconds();
    speaker.waitedNs = 0;
}

void windowAudioWaited(uint64_t ns) { speaker.waitedNs += ns; }

void windowAudioAdvance(uint32_t cycles, bool fullSpeed) {
    if (speaker.device == 0) return;
    const uint32_t span = cycles - speaker.position;
    if (!speaker.started || fullSpeed || span > cyclesPerSecond) {
        // Nothing sensible to play: start again from here, in silence.
        speaker.started = true;
        speaker.position = cycles;
        clearEvents();
        if (fullSpeed) SDL_ClearQueuedAudio(speaker.device);
        return;
    }
    placeToneEvents(speaker.position, span, hostNanoseconds());
    const uint32_t queued = SDL_GetQueuedAudioSize(speaker.device) / sizeof(int16_t);
    int count = 0;
    if (queued < lowQueueSamples) {
        // Starting, or back from a menu: a little lead so the device never starves.
        const float resting = speaker.lastInput;
        for (uint32_t i = 0; i < padSamples; i++) emit(count, resting);
    }
    int nextTone = 0;
    for (uint32_t i = 0; i < span; i++) {
        const uint32_t cycle = speaker.position + i;
        while (edges.count > 0 && reached(edges.cycles[edges.head], cycle)) {
            speaker.level = !speaker.level;
            edges.head = (edges.head + 1) % edgeCapacity;
            edges.count--;
        }
        while (nextTone < placedCount && reached(placedTones[nextTone].cycle, cycle)) {
            speaker.toneOn = placedTones[nextTone].on;
            speaker.toneHertz = placedTones[nextTone].hertz;
            speaker.toneStart = cycle;
            nextTone++;
        }
        bool out = speaker.level;
        if (speaker.toneOn) {
            // The timer's square wave starts high and turns every half period.
            const uint64_t halfPeriods = uint64_t(cycle - speaker.toneStart) * speaker.toneHertz * 2 / cyclesPerSecond;
            out = out != (halfPeriods % 2 == 0);
        }
        speaker.sampleUnits += sampleRate;
        if (out) speaker.sampleSum += sampleRate;
        if (speaker.sampleUnits >= cyclesPerSecond) {
            // The part of this cycle past the sample's end belongs to the next sample.
            const uint64_t over = speaker.sampleUnits - cyclesPerSecond;
            const int64_t inThis = out ? int64_t(over) : 0;
            emit(count, float(speaker.sampleSum - inThis) * amplitude / float(cyclesPerSecond));
            speaker.sampleUnits = over;
            speaker.sampleSum = inThis;
        }
    }
    // A click near the slice's end lasts into the next one.
    for (int i = nextTone; i < placedCount; i++) placedTones[i - nextTone] = placedTones[i];
    placedCount -= nextTone;
    speaker.position = cycles;
    if (queued + uint32_t(count) <= highQueueSamples) {
        SDL_QueueAudio(speaker.device, samples, uint32_t(count) * sizeof(int16_t));
    }
}
