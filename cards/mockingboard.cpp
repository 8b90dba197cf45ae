// cards/mockingboard.cpp: two VIAs, two sound chips and the samples they make. A timer is a
// load value and the cycle it was loaded at, so a read works its count out from the cycle and
// no per-cycle work is done; the chips are stepped only while somebody listens, and only up to
// the cycle of the register write that changes them, so each change lands on its own cycle.
#include "cards/mockingboard.h"

#include <cstring>
#include <initializer_list>

#include "cpu/cpu.h"

namespace {

constexpr uint32_t clockHertz = appleCyclesPerSecond;
constexpr int sampleCapacity = mockingboardSampleRate + 4096;   // over a second of pairs
constexpr float highPass = 0.999f;                               // lets a steady level fall to zero
constexpr uint8_t auxFreeRunning = 0x40;
constexpr uint8_t auxShiftMode = 0x1C;
constexpr uint32_t shiftCycles = 16;                             // eight bits at half the clock
constexpr uint8_t controlReset = 0x04, controlDirection = 0x02, controlBus = 0x01;
constexpr uint8_t stateVersion = 1;

struct Sound {
    bool listening;
    uint32_t position;          // the cycle the chips have been stepped to
    uint32_t phase;             // cycles into the current tick
    uint64_t sampleUnits;       // progress into the current sample, in cycles x sample rate
    int64_t sampleSum[2];
    float lastInput[2], lastOutput[2];
    int16_t samples[sampleCapacity * 2];
    int count;
};

Via vias[2];
SoundChip chips[2];
Sound sound;
bool lineHeld = false;

bool reached(uint32_t now, uint32_t due) { return static_cast<int32_t>(now - due) >= 0; }

uint32_t period1(const Via& via) { return uint32_t{via.load1} + 2; }

// Timer 1's next interrupt after `now`, counting whole periods from its load.
uint32_t nextFreeRunningDue(const Via& via, uint32_t now) {
    const uint32_t first = via.start1 + via.load1 + 1;
    if (!reached(now, first)) return first;
    return first + ((now - first) / period1(via) + 1) * period1(via);
}

void catchUp(Via& via, uint32_t now) {
    if (via.armed1 && reached(now, via.due1)) {
        via.flags |= viaFlagTimer1;
        if (via.auxControl & auxFreeRunning) via.due1 = nextFreeRunningDue(via, now);
        else via.armed1 = 0;
    }
    if (via.armed2 && reached(now, via.due2)) {
        via.flags |= viaFlagTimer2;
        via.armed2 = 0;
    }
    if (via.shiftArmed && reached(now, via.shiftDue)) {
        via.flags |= viaFlagShift;
        via.shiftArmed = 0;
    }
}

uint16_t counter1(const Via& via, uint32_t now) {
    const uint32_t elapsed = now - via.start1;
    if (via.auxControl & auxFreeRunning) {
        const uint32_t into = elapsed % period1(via);
        return into <= via.load1 ? static_cast<uint16_t>(via.load1 - into) : 0xFFFF;
    }
    if (elapsed <= via.load1) return static_cast<uint16_t>(via.load1 - elapsed);
    return static_cast<uint16_t>(0xFFFF - (elapsed - via.load1 - 1));
}

uint16_t counter2(const Via& via, uint32_t now) { return static_cast<uint16_t>(via.load2 - (now - via.start2)); }

// A timer loaded with `load` at `now`: its interrupt comes load + 1 cycles on, its flag goes.
void startTimer(Via& via, uint16_t& loadField, uint32_t& start, uint32_t& due, uint8_t& armed, uint8_t flag,
                uint16_t load, uint32_t now) {
    loadField = load;
    start = now;
    due = now + load + 1;
    armed = 1;
    via.flags &= static_cast<uint8_t>(~flag);
}

// An access to the shift register takes its flag down and, in a shifting mode, starts eight shifts.
void touchShift(Via& via, uint32_t now) {
    via.flags &= static_cast<uint8_t>(~viaFlagShift);
    if (via.auxControl & auxShiftMode) {
        via.shiftDue = now + shiftCycles;
        via.shiftArmed = 1;
    }
}

bool wantsInterrupt(const Via& via) { return (via.flags & via.enable & 0x7F) != 0; }

void updateLine() {
    const bool held = wantsInterrupt(vias[0]) || wantsInterrupt(vias[1]);
    if (held == lineHeld) return;
    lineHeld = held;
    cpuSetIrqLine(mockingboardIrqBit, held);
}

// --- The sound: both chips stepped tick by tick, averaged into samples.
int16_t filtered(int side, float input) {
    const float output = highPass * (sound.lastOutput[side] + input - sound.lastInput[side]);
    sound.lastInput[side] = input;
    sound.lastOutput[side] = output;
    return static_cast<int16_t>(output);
}

void renderTo(uint32_t cycle) {
    const uint32_t span = cycle - sound.position;
    if (!sound.listening || span > clockHertz) {   // nobody hears it, or time jumped: move on
        sound.position = cycle;
        return;
    }
    sound.position = cycle;
    uint32_t cycles = sound.phase + span;
    constexpr uint64_t unitsPerTick = uint64_t{soundChipCyclesPerTick} * mockingboardSampleRate;
    for (; cycles >= soundChipCyclesPerTick; cycles -= soundChipCyclesPerTick) {
        const int64_t level[2] = {soundChipTick(chips[0]), soundChipTick(chips[1])};
        sound.sampleUnits += unitsPerTick;
        if (sound.sampleUnits < clockHertz) {
            for (int side = 0; side < 2; ++side) sound.sampleSum[side] += level[side] * int64_t(unitsPerTick);
            continue;
        }
        // The part of this tick past the sample's end belongs to the next sample.
        const uint64_t over = sound.sampleUnits - clockHertz;
        for (int side = 0; side < 2; ++side) {
            const int64_t inThis = level[side] * int64_t(unitsPerTick - over);
            const float mean = float(sound.sampleSum[side] + inThis) / float(clockHertz);
            const int16_t sample = filtered(side, mean);
            if (sound.count < sampleCapacity) sound.samples[sound.count * 2 + side] = sample;
            sound.sampleSum[side] = level[side] * int64_t(over);
        }
        if (sound.count < sampleCapacity) ++sound.count;
        sound.sampleUnits = over;
    }
    sound.phase = cycles;
}

// --- What port B's control lines tell the chip, with port A as its bus.
uint8_t driven(uint8_t output, uint8_t direction) { return output & direction; }

void driveChip(int which, uint32_t now) {
    const Via& via = vias[which];
    SoundChip& chip = chips[which];
    const uint8_t control = driven(via.outputB, via.directionB);
    const uint8_t bus = driven(via.outputA, via.directionA);
    renderTo(now);   // the sound so far was made with the registers as they were
    if (!(control & controlReset)) {
        soundChipReset(chip);
        return;
    }
    switch (control & (controlDirection | controlBus)) {
    case controlDirection | controlBus: chip.address = bus; break;
    case controlDirection: soundChipWrite(chip, bus); break;
    default: break;   // reading, or nothing: the chip's registers stay
    }
}

bool chipIsWriting(const Via& via) {
    const uint8_t control = driven(via.outputB, via.directionB);
    return (control & controlReset) && (control & controlDirection);
}

uint8_t readVia(int which, uint8_t reg, uint32_t now) {
    Via& via = vias[which];
    catchUp(via, now);
    switch (reg) {
    case viaPortB: return static_cast<uint8_t>(driven(via.outputB, via.directionB) | (~via.directionB & 0xFF));
    case viaPortA:
    case viaPortANoHandshake: {
        const uint8_t control = driven(via.outputB, via.directionB);
        const bool reading = (control & controlReset) && (control & (controlDirection | controlBus)) == controlBus;
        const uint8_t input = reading ? soundChipRead(chips[which]) : 0xFF;
        return static_cast<uint8_t>(driven(via.outputA, via.directionA) | (input & ~via.directionA));
    }
    case viaDirectionB: return via.directionB;
    case viaDirectionA: return via.directionA;
    case viaTimer1Low:
        via.flags &= static_cast<uint8_t>(~viaFlagTimer1);
        return static_cast<uint8_t>(counter1(via, now) & 0xFF);
    case viaTimer1High: return static_cast<uint8_t>(counter1(via, now) >> 8);
    case viaLatch1Low: return static_cast<uint8_t>(via.latch1 & 0xFF);
    case viaLatch1High: return static_cast<uint8_t>(via.latch1 >> 8);
    case viaTimer2Low:
        via.flags &= static_cast<uint8_t>(~viaFlagTimer2);
        return static_cast<uint8_t>(counter2(via, now) & 0xFF);
    case viaTimer2High: return static_cast<uint8_t>(counter2(via, now) >> 8);
    case viaShift:
        touchShift(via, now);
        return via.shift;
    case viaAuxControl: return via.auxControl;
    case viaPeripheralControl: return via.peripheralControl;
    case viaInterruptFlags: return static_cast<uint8_t>(via.flags | (wantsInterrupt(via) ? viaFlagAny : 0));
    default: return static_cast<uint8_t>(via.enable | 0x80);   // the enable register
    }
}

void writeVia(int which, uint8_t reg, uint8_t value, uint32_t now) {
    Via& via = vias[which];
    catchUp(via, now);
    switch (reg) {
    case viaPortB:
        via.outputB = value;
        driveChip(which, now);
        break;
    case viaPortA:
    case viaPortANoHandshake:
        via.outputA = value;
        if (chipIsWriting(via)) driveChip(which, now);
        break;
    case viaDirectionB:
        via.directionB = value;
        driveChip(which, now);
        break;
    case viaDirectionA:
        via.directionA = value;
        if (chipIsWriting(via)) driveChip(which, now);
        break;
    case viaTimer1Low:
    case viaLatch1Low: via.latch1 = static_cast<uint16_t>((via.latch1 & 0xFF00) | value); break;
    case viaTimer1High:
        via.latch1 = static_cast<uint16_t>((via.latch1 & 0x00FF) | (value << 8));
        startTimer(via, via.load1, via.start1, via.due1, via.armed1, viaFlagTimer1, via.latch1, now);
        break;
    case viaLatch1High:
        via.latch1 = static_cast<uint16_t>((via.latch1 & 0x00FF) | (value << 8));
        via.flags &= static_cast<uint8_t>(~viaFlagTimer1);
        break;
    case viaTimer2Low: via.latch2Low = value; break;
    case viaTimer2High:
        startTimer(via, via.load2, via.start2, via.due2, via.armed2, viaFlagTimer2,
                   static_cast<uint16_t>(via.latch2Low | (value << 8)), now);
        break;
    case viaShift:
        via.shift = value;
        touchShift(via, now);
        break;
    case viaAuxControl: {
        const bool wasFreeRunning = via.auxControl & auxFreeRunning;
        via.auxControl = value;
        // Turned free-running after its one interrupt: it goes on from the period it is in.
        if (!wasFreeRunning && (value & auxFreeRunning) && !via.armed1) {
            via.due1 = nextFreeRunningDue(via, now);
            via.armed1 = 1;
        }
        break;
    }
    case viaPeripheralControl: via.peripheralControl = value; break;
    case viaInterruptFlags: via.flags &= static_cast<uint8_t>(~(value & 0x7F)); break;
    default:   // the enable register: bit 7 says whether the other ones set or clear
        if (value & 0x80) via.enable |= static_cast<uint8_t>(value & 0x7F);
        else via.enable &= static_cast<uint8_t>(~value);
        break;
    }
}

// --- The state section, little-endian fields in a fixed order.
struct Packer {
    uint8_t* at;
    void byte(uint8_t value) { *at++ = value; }
    void word(uint16_t value) { byte(value & 0xFF), byte(static_cast<uint8_t>(value >> 8)); }
    void longWord(uint32_t value) { word(value & 0xFFFF), word(static_cast<uint16_t>(value >> 16)); }
};
struct Unpacker {
    const uint8_t* at;
    uint8_t byte() { return *at++; }
    uint16_t word() { const uint16_t low = byte(); return static_cast<uint16_t>(low | (byte() << 8)); }
    uint32_t longWord() { const uint32_t low = word(); return low | (uint32_t{word()} << 16); }
};

void packVia(Packer& p, const Via& via, uint32_t now) {
    for (uint8_t b : {via.outputA, via.outputB, via.directionA, via.directionB, via.auxControl,
                      via.peripheralControl, via.shift, via.flags, via.enable})
        p.byte(b);
    p.word(via.latch1);
    p.byte(via.latch2Low);
    p.word(via.load1);
    p.word(via.load2);
    p.longWord(now - via.start1);
    p.longWord(now - via.start2);
    p.longWord(via.due1 - now);
    p.longWord(via.due2 - now);
    p.byte(via.armed1);
    p.byte(via.armed2);
    p.longWord(via.shiftDue - now);
    p.byte(via.shiftArmed);
}

void unpackVia(Unpacker& u, Via& via, uint32_t now) {
    for (uint8_t* b : {&via.outputA, &via.outputB, &via.directionA, &via.directionB, &via.auxControl,
                       &via.peripheralControl, &via.shift, &via.flags, &via.enable})
        *b = u.byte();
    via.flags &= 0x7F;
    via.enable &= 0x7F;
    via.latch1 = u.word();
    via.latch2Low = u.byte();
    via.load1 = u.word();
    via.load2 = u.word();
    via.start1 = now - u.longWord();
    via.start2 = now - u.longWord();
    via.due1 = now + u.longWord();
    via.due2 = now + u.longWord();
    via.armed1 = u.byte() != 0;
    via.armed2 = u.byte() != 0;
    via.shiftDue = now + u.longWord();
    via.shiftArmed = u.byte() != 0;
}

void packChip(Packer& p, const SoundChip& chip) {
    for (uint8_t b : chip.registers) p.byte(b);
    p.byte(chip.address);
    for (uint16_t count : chip.toneCount) p.word(count);
    for (uint8_t high : chip.toneHigh) p.byte(high);
    p.word(chip.noiseCount);
    p.longWord(chip.noiseShift);
    p.longWord(chip.envelopeCount);
    for (uint8_t b : {chip.envelopeStep, chip.envelopeAttack, chip.envelopeHolding, chip.envelopeLevel}) p.byte(b);
}

// The chip's fields each in the range the chip itself keeps them in.
bool chipFieldsFit(const uint8_t* at) {
    if (at[16 + 1 + 6] > 1 || at[16 + 1 + 7] > 1 || at[16 + 1 + 8] > 1) return false;
    Unpacker u{at + 16 + 1 + 9 + 2};
    const uint32_t shift = u.longWord();
    u.longWord();
    const uint8_t step = u.byte(), attack = u.byte(), holding = u.byte(), level = u.byte();
    return shift != 0 && shift < (1u << 17) && step <= 15 && attack <= 1 && holding <= 1 && level <= 15;
}

void unpackChip(Unpacker& u, SoundChip& chip) {
    for (uint8_t& b : chip.registers) b = u.byte();
    chip.address = u.byte();
    for (uint16_t& count : chip.toneCount) count = u.word();
    for (uint8_t& high : chip.toneHigh) high = u.byte();
    chip.noiseCount = u.word();
    chip.noiseShift = u.longWord();
    chip.envelopeCount = u.longWord();
    for (uint8_t* b : {&chip.envelopeStep, &chip.envelopeAttack, &chip.envelopeHolding, &chip.envelopeLevel}) *b = u.byte();
    soundChipRefresh(chip);
}

constexpr size_t viaStateSize = 39;
constexpr size_t chipStateSize = 40;

void restartSound(uint32_t cycle) {
    sound.position = cycle;
    sound.phase = 0;
    sound.sampleUnits = 0;
    sound.sampleSum[0] = sound.sampleSum[1] = 0;
    sound.count = 0;
}

}  // namespace

void mockingboardReset() {
    for (Via& via : vias) via = Via{};
    for (SoundChip& chip : chips) soundChipReset(chip);
    for (int side = 0; side < 2; ++side) sound.lastInput[side] = sound.lastOutput[side] = 0;
    restartSound(cpuState().cycles);   // whoever listened still does
    if (lineHeld) cpuSetIrqLine(mockingboardIrqBit, false);
    lineHeld = false;
}

uint8_t mockingboardRead(uint8_t offset, uint32_t cycle) {
    const uint8_t value = readVia(offset >> 7, offset & 0x0F, cycle);
    updateLine();
    return value;
}

void mockingboardWrite(uint8_t offset, uint8_t value, uint32_t cycle) {
    writeVia(offset >> 7, offset & 0x0F, value, cycle);
    updateLine();
}

void mockingboardEndOfLine(uint32_t cycle) {
    // Nothing enabled: no flag can pull the line, and the timers wait for the next access.
    if (((vias[0].enable | vias[1].enable) & 0x7F) == 0 && !lineHeld) return;
    catchUp(vias[0], cycle);
    catchUp(vias[1], cycle);
    updateLine();
}

void mockingboardSetListening(bool on) {
    if (on && !sound.listening) restartSound(cpuState().cycles);
    sound.listening = on;
}

int mockingboardTakeSamples(uint32_t cycles, int16_t* stereo, int capacity) {
    renderTo(cycles);
    const int taken = sound.count < capacity ? sound.count : capacity;
    std::memcpy(stereo, sound.samples, sizeof(int16_t) * 2 * size_t(taken));
    sound.count = 0;
    return taken;
}

const Via& mockingboardVia(int which) { return vias[which & 1]; }
const SoundChip& mockingboardChip(int which) { return chips[which & 1]; }

size_t mockingboardSaveState(uint8_t* out, size_t room) {
    if (room < mockingboardStateSize) return 0;
    const uint32_t now = cpuState().cycles;
    Packer p{out};
    p.byte(stateVersion);
    for (const Via& via : vias) packVia(p, via, now);
    for (const SoundChip& chip : chips) packChip(p, chip);
    return static_cast<size_t>(p.at - out);
}

bool mockingboardCheckState(const uint8_t* payload, size_t length) {
    if (length != mockingboardStateSize || payload[0] != stateVersion) return false;
    const uint8_t* chipsAt = payload + 1 + 2 * viaStateSize;
    return chipFieldsFit(chipsAt) && chipFieldsFit(chipsAt + chipStateSize);
}

void mockingboardLoadState(const uint8_t* payload, size_t) {
    const uint32_t now = cpuState().cycles;
    Unpacker u{payload + 1};
    for (Via& via : vias) unpackVia(u, via, now);
    for (SoundChip& chip : chips) unpackChip(u, chip);
    restartSound(now);
    updateLine();
    // A line held across the load is looked at again, as the processor's restored I would.
    if (lineHeld) cpuSetP(cpuGetP());
}

static_assert(1 + 2 * viaStateSize + 2 * chipStateSize == mockingboardStateSize);
