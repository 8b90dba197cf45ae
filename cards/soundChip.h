// cards/soundChip.h: one AY-3-8910 sound generator: three square-wave tones, a noise source, an
// envelope and a mixer, clocked by the Apple's own 1.0205 MHz. A chip is a plain record; the
// Mockingboard owns two and steps them in eight-cycle ticks, the rate the chip's counters run at.
#pragma once
#include <cstdint>

constexpr uint32_t soundChipCyclesPerTick = 8;
// The loudest a channel gets; three channels of two chips and the speaker fit 16 bits.
constexpr int16_t soundChipChannelLoudest = 3000;

// Register numbers.
constexpr uint8_t soundChipMixer = 7;
constexpr uint8_t soundChipAmplitudeA = 8;
constexpr uint8_t soundChipEnvelopeShape = 13;

struct SoundChip {
    uint8_t registers[16];
    uint8_t address;              // the register the next read or write reaches
    uint16_t toneCount[3];        // ticks since the channel last turned
    uint8_t toneHigh[3];          // 0 or 1
    uint16_t noiseCount;
    uint32_t noiseShift;          // 17-bit shift register; bit 0 is the noise
    uint32_t envelopeCount;
    uint8_t envelopeStep;         // 0 to 15 within the current ramp
    uint8_t envelopeAttack;       // 1 rising, 0 falling
    uint8_t envelopeHolding;      // 1 once a shape that stops has stopped
    uint8_t envelopeLevel;        // 0 to 15
    // The periods in ticks, as the registers give them; worked out when a register is written.
    uint16_t tonePeriod[3];
    uint16_t noisePeriod;         // twice the register: noise shifts every other tick
    uint32_t envelopePeriod;      // likewise
};

// The level of each of the 16 amplitude steps: about 3 dB apart, step 0 silent.
int16_t soundChipVolume(uint8_t step);

// Power-on, or the chip's reset line held low: every register zero, the counters at rest.
void soundChipReset(SoundChip& chip);
void soundChipWrite(SoundChip& chip, uint8_t value);   // to the register `address` selects
uint8_t soundChipRead(const SoundChip& chip);
// The periods again from the registers, after they were set from outside (a state load).
void soundChipRefresh(SoundChip& chip);
// One tick (eight cycles): the counters move; returns the three channels' sum.
int32_t soundChipTick(SoundChip& chip);
