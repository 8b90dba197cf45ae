// cards/soundChip.cpp: the AY-3-8910's generators, counted in ticks of eight processor cycles.
// A tone turns every `period` ticks, so it sounds at clock / (16 x period); noise shifts and
// the envelope steps every 2 x period ticks, as the chip's own prescalers have it.
#include "cards/soundChip.h"

#include <array>

namespace {

// The write mask of each register: the chip drops the bits it does not have.
constexpr uint8_t registerMasks[16] = {0xFF, 0x0F, 0xFF, 0x0F, 0xFF, 0x0F, 0x1F, 0xFF,
                                       0x1F, 0x1F, 0x1F, 0xFF, 0xFF, 0x0F, 0xFF, 0xFF};

constexpr std::array<int16_t, 16> volumes = [] {
    std::array<int16_t, 16> table{};
    double level = soundChipChannelLoudest;
    for (int step = 15; step >= 1; --step) {
        table[step] = static_cast<int16_t>(level + 0.5);
        level *= 0.70710678118654752;   // half the power a step down
    }
    return table;
}();

constexpr uint8_t shapeHold = 0x01, shapeAlternate = 0x02, shapeAttack = 0x04, shapeContinue = 0x08;

// A period of 0 sounds as 1.
uint32_t atLeastOne(uint32_t period) { return period == 0 ? 1 : period; }

void restartEnvelope(SoundChip& chip) {
    chip.envelopeCount = 0;
    chip.envelopeStep = 0;
    chip.envelopeHolding = 0;
    chip.envelopeAttack = (chip.registers[soundChipEnvelopeShape] & shapeAttack) ? 1 : 0;
    chip.envelopeLevel = chip.envelopeAttack ? 0 : 15;
}

void stepEnvelope(SoundChip& chip) {
    if (chip.envelopeHolding) return;
    const uint8_t shape = chip.registers[soundChipEnvelopeShape];
    if (chip.envelopeStep < 15) {
        ++chip.envelopeStep;
        chip.envelopeLevel = chip.envelopeAttack ? chip.envelopeStep : static_cast<uint8_t>(15 - chip.envelopeStep);
        return;
    }
    // One ramp of sixteen steps is over.
    if (!(shape & shapeContinue)) {
        chip.envelopeHolding = 1;
        chip.envelopeLevel = 0;
    } else if (shape & shapeHold) {
        chip.envelopeHolding = 1;
        const bool endsHigh = (chip.envelopeAttack != 0) != ((shape & shapeAlternate) != 0);
        chip.envelopeLevel = endsHigh ? 15 : 0;
    } else {
        if (shape & shapeAlternate) chip.envelopeAttack ^= 1;
        chip.envelopeStep = 0;
        chip.envelopeLevel = chip.envelopeAttack ? 0 : 15;
    }
}

}  // namespace

int16_t soundChipVolume(uint8_t step) { return volumes[step & 0x0F]; }

void soundChipReset(SoundChip& chip) {
    chip = SoundChip{};
    chip.noiseShift = 1;
    restartEnvelope(chip);
    soundChipRefresh(chip);
}

void soundChipRefresh(SoundChip& chip) {
    for (int channel = 0; channel < 3; ++channel)
        chip.tonePeriod[channel] = static_cast<uint16_t>(
            atLeastOne(chip.registers[2 * channel] | (chip.registers[2 * channel + 1] << 8)));
    chip.noisePeriod = static_cast<uint16_t>(2 * atLeastOne(chip.registers[6]));
    chip.envelopePeriod = 2 * atLeastOne(chip.registers[11] | (chip.registers[12] << 8));
}

void soundChipWrite(SoundChip& chip, uint8_t value) {
    const uint8_t reg = chip.address & 0x0F;
    if (chip.address > 0x0F) return;   // the chip answers only to its sixteen
    chip.registers[reg] = value & registerMasks[reg];
    if (reg == soundChipEnvelopeShape) restartEnvelope(chip);
    soundChipRefresh(chip);
}

uint8_t soundChipRead(const SoundChip& chip) {
    return chip.address > 0x0F ? 0xFF : chip.registers[chip.address];
}

int32_t soundChipTick(SoundChip& chip) {
    for (int channel = 0; channel < 3; ++channel) {
        if (++chip.toneCount[channel] >= chip.tonePeriod[channel]) {
            chip.toneCount[channel] = 0;
            chip.toneHigh[channel] ^= 1;
        }
    }
    if (++chip.noiseCount >= chip.noisePeriod) {
        chip.noiseCount = 0;
        const uint32_t feedback = (chip.noiseShift ^ (chip.noiseShift >> 3)) & 1;
        chip.noiseShift = (chip.noiseShift >> 1) | (feedback << 16);
    }
    if (++chip.envelopeCount >= chip.envelopePeriod) {
        chip.envelopeCount = 0;
        stepEnvelope(chip);
    }
    const uint8_t mixer = chip.registers[soundChipMixer];
    const uint8_t noise = chip.noiseShift & 1;
    int32_t sum = 0;
    for (int channel = 0; channel < 3; ++channel) {
        // A disabled source counts as always high, so both off gives a steady level.
        const uint8_t tone = chip.toneHigh[channel] | ((mixer >> channel) & 1);
        const uint8_t noiseOn = noise | ((mixer >> (channel + 3)) & 1);
        if (!(tone & noiseOn)) continue;
        const uint8_t amplitude = chip.registers[soundChipAmplitudeA + channel];
        sum += volumes[(amplitude & 0x10) ? chip.envelopeLevel : (amplitude & 0x0F)];
    }
    return sum;
}
