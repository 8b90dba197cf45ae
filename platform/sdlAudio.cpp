// platform/sdlAudio.cpp: the Apple's speaker, and the cards' sound added to it, as a stereo SDL
// audio stream. The wave itself is made
// in emulated time by speakerWave; here the samples are queued once per paced slice, and the
// tone clicks, which carry no cycle stamp, are placed in the slice by wall time.
#include <SDL.h>

#include "platform/platformInternal.h"
#include "platform/sdlAudio.h"
#include "platform/soundMix.h"
#include "platform/speakerWave.h"

namespace {

constexpr uint32_t lowQueueSamples = 1200;    // below 25 ms queued, pad so it never runs dry
constexpr int padSamples = 2400;
constexpr uint32_t highQueueSamples = 9600;   // above 200 ms queued, drop: the host fell behind
constexpr uint32_t minimumPulseCycles = 43;   // two samples: a shorter click would not be heard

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
    uint64_t sliceStartNs;       // wall time at which the current slice began to run
    uint64_t waitedNs;           // of that, spent in the clicks' millisecond waits
    uint32_t lastToneCycle;      // where the last tone event was placed
    bool lastToneOn;
    uint64_t toneOnWallNs;       // wall time of the last tone start, for how long it sounded
};

Speaker speaker;
ToneRing tones;
int16_t samples[speakerSampleRate + padSamples + 16];   // a second of sound at most per slice
int16_t pairs[(speakerSampleRate + padSamples + 16) * 2];

uint64_t runningNsNow(uint64_t nowNs) {
    const uint64_t into = nowNs > speaker.sliceStartNs ? nowNs - speaker.sliceStartNs : 0;
    return into > speaker.waitedNs ? into - speaker.waitedNs : 0;
}

// A click starts where the slice's emulation had got to, in proportion to the wall time it
// had run (waits left out); it lasts as long as the tone really sounded.
void placeToneEvents(uint32_t sliceStart, uint32_t sliceCycles, uint64_t nowNs) {
    const uint64_t runningSpan = runningNsNow(nowNs) > 0 ? runningNsNow(nowNs) : 1;
    for (; tones.count > 0; tones.count--, tones.head = (tones.head + 1) % toneCapacity) {
        const ToneEvent& e = tones.events[tones.head];
        uint32_t at;
        if (!e.on && speaker.lastToneOn) {
            const uint64_t sounded = e.wallNs > speaker.toneOnWallNs ? e.wallNs - speaker.toneOnWallNs : 0;
            const uint64_t cycles = sounded * emulatedCyclesPerSecond / 1000000000ull;
            at = speaker.lastToneCycle + uint32_t(cycles > minimumPulseCycles ? cycles : minimumPulseCycles);
        } else {
            const uint64_t into = e.runningNs < runningSpan ? e.runningNs : runningSpan;
            at = sliceStart + uint32_t(into * sliceCycles / runningSpan);
            if (int32_t(at - speaker.lastToneCycle) < 0) at = speaker.lastToneCycle;   // keep order
        }
        if (e.on) speaker.toneOnWallNs = e.wallNs;
        speaker.lastToneCycle = at;
        speaker.lastToneOn = e.on;
        speakerWaveTone(at, e.on, e.hertz);
    }
}

void restart(uint32_t cycles) {
    speaker.started = true;
    speaker.lastToneCycle = cycles;
    speaker.lastToneOn = false;
    tones.head = tones.count = 0;
    speakerWaveRestart(cycles);
    soundMixReset();
}

}  // namespace

bool windowAudioOpen() {
    speaker = Speaker{};
    tones.head = tones.count = 0;
    SDL_AudioSpec want{};
    want.freq = speakerSampleRate;
    want.format = AUDIO_S16SYS;
    want.channels = 2;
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
    if (speaker.device != 0) speakerWaveEdge(cycle);
}

void windowAudioTone(bool on, uint16_t hertz) {
    if (speaker.device == 0 || tones.count == toneCapacity) return;
    const uint64_t now = hostNanoseconds();
    tones.events[(tones.head + tones.count) % toneCapacity] = {now, runningNsNow(now), on, hertz};
    tones.count++;
}

void windowAudioBell() {
    if (speaker.device == 0) return;
    // A tenth of a second of a soft square wave at 880 Hz, the pitch of a terminal's bell, after
    // whatever is queued; a host that has fallen far behind gets no beep rather than a late one.
    constexpr int bellSamples = speakerSampleRate / 10;
    constexpr int halfPeriod = speakerSampleRate / (2 * 880);
    static int16_t beep[bellSamples * 2];
    for (int i = 0; i < bellSamples * 2; i++) beep[i] = int16_t((i / 2 / halfPeriod) % 2 == 0 ? 6000 : -6000);
    const uint32_t queued = SDL_GetQueuedAudioSize(speaker.device) / (2 * sizeof(int16_t));
    if (queued + uint32_t(bellSamples) <= highQueueSamples) {
        SDL_QueueAudio(speaker.device, beep, uint32_t(bellSamples) * 2 * sizeof(int16_t));
    }
}

bool windowAudioListening() { return speaker.device != 0 && !platformRunningUnpaced(); }

void windowAudioSliceStarts() {
    speaker.sliceStartNs = hostNanoseconds();
    speaker.waitedNs = 0;
}

void windowAudioWaited(uint64_t ns) { speaker.waitedNs += ns; }

void windowAudioAdvance(uint32_t cycles, bool fullSpeed) {
    if (speaker.device == 0) return;
    const uint32_t span = cycles - speakerWavePosition();
    if (!speaker.started || fullSpeed || span > emulatedCyclesPerSecond) {
        // Nothing sensible to play: start again from here, in silence.
        restart(cycles);
        if (fullSpeed) SDL_ClearQueuedAudio(speaker.device);
        return;
    }
    placeToneEvents(speakerWavePosition(), span, hostNanoseconds());
    const uint32_t queued = SDL_GetQueuedAudioSize(speaker.device) / (2 * sizeof(int16_t));
    int count = 0;
    if (queued < lowQueueSamples) {
        // Starting, or back from a menu: a little lead so the device never starves.
        count = speakerWaveHold(padSamples, samples, padSamples);
    }
    count += speakerWaveRender(cycles, samples + count, int(sizeof samples / sizeof samples[0]) - count);
    soundMixStereo(samples, count, pairs);
    if (queued + uint32_t(count) <= highQueueSamples) {
        SDL_QueueAudio(speaker.device, pairs, uint32_t(count) * 2 * sizeof(int16_t));
    }
}
