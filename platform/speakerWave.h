// platform/speakerWave.h: the speaker's clicks, stamped in processor cycles, turned into
// 48 kHz samples of a square wave in emulated time. Pure arithmetic, no host library: the
// window backend queues what this makes, and the tests check it sample by sample.
#pragma once
#include <cstdint>

constexpr int speakerSampleRate = 48000;
constexpr int16_t speakerAmplitude = 6000;

// Silence from this cycle on; every pending click is dropped. The cone stays where it was.
void speakerWaveRestart(uint32_t cycle);
// As at start-up: cone at rest, filter settled, time 0.
void speakerWaveReset();
// One toggle of the speaker (the Apple's $C030), at its cycle.
void speakerWaveEdge(uint32_t cycle);
// The PC's tone generator turned on or off at a cycle; calls come in time order.
void speakerWaveTone(uint32_t cycle, bool on, uint16_t hertz);
// Makes the samples from where the last call ended up to emulated time `cycles` into `out`
// (room for `capacity`; a second of sound needs 48,000) and returns how many. A span of more
// than a second (a counter that jumped) restarts in silence instead and makes none.
int speakerWaveRender(uint32_t cycles, int16_t* out, int capacity);
// Samples that continue the present level for `count` samples, for padding a starved device.
int speakerWaveHold(int count, int16_t* out, int capacity);
uint32_t speakerWavePosition();
