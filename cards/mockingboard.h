// cards/mockingboard.h: the Mockingboard: two 6522 VIAs at $Cn00 and $Cn80 of its slot's ROM
// page, each driving an AY-3-8910 through port A (data) and port B (BC1, BDIR, /RESET). The
// first chip is the left channel, the second the right. The VIAs' timers count the processor's
// cycles and are worked out from the cycle count when a register is touched; the interrupt
// line follows at the end of every scan line.
#pragma once
#include <cstddef>
#include <cstdint>

#include "cards/soundChip.h"

constexpr uint8_t mockingboardIrqBit = 0x02;   // the card's own bit of the interrupt line
constexpr int mockingboardSampleRate = 48000;

// The 6522 registers by offset.
constexpr uint8_t viaPortB = 0x0, viaPortA = 0x1, viaDirectionB = 0x2, viaDirectionA = 0x3;
constexpr uint8_t viaTimer1Low = 0x4, viaTimer1High = 0x5, viaLatch1Low = 0x6, viaLatch1High = 0x7;
constexpr uint8_t viaTimer2Low = 0x8, viaTimer2High = 0x9, viaShift = 0xA, viaAuxControl = 0xB;
constexpr uint8_t viaPeripheralControl = 0xC, viaInterruptFlags = 0xD, viaInterruptEnable = 0xE;
constexpr uint8_t viaPortANoHandshake = 0xF;
// Interrupt flag bits.
constexpr uint8_t viaFlagTimer1 = 0x40, viaFlagTimer2 = 0x20, viaFlagShift = 0x04, viaFlagAny = 0x80;

struct Via {
    uint8_t outputA, outputB, directionA, directionB;
    uint8_t auxControl, peripheralControl, shift;
    uint8_t flags, enable;       // bit 7 of flags is worked out when read
    uint16_t latch1;
    uint8_t latch2Low;
    uint16_t load1, load2;       // what each counter was loaded with
    uint32_t start1, start2;     // the cycle each counter was loaded at
    uint32_t due1, due2;         // the cycle of each timer's next interrupt
    uint8_t armed1, armed2;      // 1 while that interrupt is still to come
    uint32_t shiftDue;
    uint8_t shiftArmed;
};

// Power-on: both VIAs cleared, both chips reset, the line let go, the sound at rest.
void mockingboardReset();
// Offset $00-$FF within the card's page (bit 7 chooses the VIA), at the processor's cycle.
uint8_t mockingboardRead(uint8_t offset, uint32_t cycle);
void mockingboardWrite(uint8_t offset, uint8_t value, uint32_t cycle);
// The timers up to now: the line is held while either VIA has an enabled flag.
void mockingboardEndOfLine(uint32_t cycle);
// Whether anybody hears the card: without a listener no samples are made, and the chips' time
// just moves on with the processor's.
void mockingboardSetListening(bool on);
// Makes the sound up to `cycles` and hands every sample made since the last call: interleaved
// left and right, room for `capacity` pairs; returns the pairs written.
int mockingboardTakeSamples(uint32_t cycles, int16_t* stereo, int capacity);

const Via& mockingboardVia(int which);
const SoundChip& mockingboardChip(int which);

// The state image's section: both VIAs with their timers relative to the present cycle, both
// chips. save returns the length (0 when room is short); check says whether a payload can load.
constexpr size_t mockingboardStateSize = 1 + 2 * 39 + 2 * 40;
size_t mockingboardSaveState(uint8_t* out, size_t room);
bool mockingboardCheckState(const uint8_t* payload, size_t length);
void mockingboardLoadState(const uint8_t* payload, size_t length);
