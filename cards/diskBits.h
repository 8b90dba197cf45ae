// cards/diskBits.h: one track under a Disk II head as a ring of bit cells, and the controller's
// data register working on it the way the card's sequencer does: shifting a cell in (or out)
// at a time, keeping a whole nibble only briefly, re-framed while Q6 is high. The drive owns
// the track and says when time passes; this module knows nothing of files.
#pragma once
#include <cstdint>

constexpr uint8_t standardBitTiming = 32;        // a 4 us cell, in 125 ns ticks
constexpr uint32_t nominalTrackBits = 50000;     // 200 ms of 4 us cells: a track nothing was recorded on
constexpr uint32_t bitTrackBytes = 64 * 512;     // the longest track held; a longer one is cut
constexpr uint8_t nibbleHoldCells = 2;           // how long a whole nibble stays in the register
constexpr uint32_t writeCellCycles = 4;          // the card's own clock lays a cell every 4 cycles

enum class StreamMode : uint8_t {
    Read,    // Q6 and Q7 low: cells shift in
    Sense,   // Q6 high, Q7 low: the register senses write protection, and framing starts anew
    Write,   // Q7 high: cells shift out onto the track
};

struct BitStream {
    uint8_t* bits;            // the track, most significant bit first; bitTrackBytes of room
    uint32_t bitCount;        // one revolution
    uint32_t position;        // the next cell to pass under the head
    uint32_t fraction;        // how much of that cell has passed (units: cellUnits)
    uint32_t lastCycle;       // the processor cycle the stream has been brought to
    uint8_t bitTiming;        // 125 ns ticks per cell as the track was recorded
    StreamMode mode;
    uint8_t shift;            // the register as it assembles a nibble, or empties onto the track
    uint8_t held;             // the whole nibble, while it lasts
    uint8_t holdCells;        // cells `held` lasts yet
    uint8_t window;           // the read amplifier's last four cells: all quiet means noise
    uint8_t writeEnabled;     // cells shifted out reach the bits
    uint8_t wrote;            // a cell was written since the drive last looked
    uint64_t noise;           // the generator behind weak bits
};

// The seed every run starts from unless told another (--seed).
constexpr uint64_t defaultNoiseSeed = 20;
// A generator state from a seed; never the one state the generator cannot leave.
uint64_t noiseStateFromSeed(uint64_t seed);

// Time in exact fractions of a cell: a processor cycle (1,020,484 a second) is 8,000,000 /
// 1,020,484 ticks of 125 ns, which is 2,000,000 / 255,121, so reading counts 2,000,000 units a
// cycle against 255,121 a tick of the cell; a revolution then takes the track's own length.
constexpr uint32_t streamUnitsPerCycle = 2000000;
constexpr uint32_t streamUnitsPerTick = 255121;

// Every cell that passed up to processor cycle `now`, in the stream's mode; a clock that went
// back starts the count afresh. streamCatchUp takes the common case (a poll a few cycles after
// the last: none, one or two cells read) on the spot and leaves the rest to this.
void streamCatchUpAll(BitStream& stream, uint32_t now);

// xorshift64*: a period of 2^64 - 1, so no retry loop ever meets the same noise twice. About
// 30% of the cells the amplifier makes up out of noise read as transitions.
inline uint8_t noiseCell(uint64_t& state) {
    state ^= state >> 12;
    state ^= state << 25;
    state ^= state >> 27;
    return uint32_t((state * 0x2545F4914F6CDD1Dull) >> 32) < 1288490189u ? 1 : 0;
}

// One cell into the register: a nibble is whole when its top bit is set, and then lasts.
inline void shiftInto(uint8_t& shift, uint8_t& held, uint8_t& holdCells, uint8_t pulse) {
    const uint8_t next = uint8_t(shift << 1 | pulse);
    const bool whole = (next & 0x80) != 0;
    const uint8_t lasting = uint8_t(holdCells != 0 ? holdCells - 1 : 0);
    holdCells = whole ? nibbleHoldCells : lasting;
    held = whole ? next : held;
    shift = whole ? uint8_t(0) : next;
}

// The register and the amplifier after one more cell. The amplifier passes each transition one
// cell late; after four quiet cells its gain has risen so far that it hears noise instead (three
// still read as quiet). The generator moves only for a cell that is `due`, so a cell worked out
// ahead and not taken changes nothing. An empty register shifting in a quiet cell stays empty;
// a nibble is whole when its top bit is set, and then lasts nibbleHoldCells.
struct CellState {
    uint32_t position;
    uint8_t window, shift, held, holdCells;
};
inline CellState cellAfter(const uint8_t* bits, uint32_t bitCount, uint64_t& noise, const CellState& c, bool due) {
    CellState n;
    const uint8_t raw = uint8_t((bits[c.position >> 3] >> (7 - (c.position & 7))) & 1);
    n.position = c.position + 1 == bitCount ? 0 : c.position + 1;
    n.window = uint8_t(((c.window << 1) | raw) & 0x0F);
    uint8_t pulse = uint8_t((n.window >> 1) & 1);
    if (n.window == 0 && due) pulse = noiseCell(noise);
    n.shift = c.shift;
    n.held = c.held;
    n.holdCells = c.holdCells;
    shiftInto(n.shift, n.held, n.holdCells, pulse);
    return n;
}

__attribute__((always_inline)) inline void streamCatchUp(BitStream& s, uint32_t now) {
    const uint32_t passed = now - s.lastCycle;
    const uint32_t cell = uint32_t(s.bitTiming) * streamUnitsPerTick;
    const uint32_t units = s.fraction + (passed < 64 ? passed : 0) * streamUnitsPerCycle;
    if (s.mode != StreamMode::Read || passed >= 64 || units >= 3 * cell || s.bitCount < 2) {
        streamCatchUpAll(s, now);
        return;
    }
    // A poll a few cycles after the last finds none, one or two cells passed, in no pattern a
    // branch predictor could learn: both cells are worked out side by side and the count picks.
    const uint32_t cells = uint32_t(units >= cell) + uint32_t(units >= 2 * cell);
    const uint32_t at1 = s.position + 1 == s.bitCount ? 0 : s.position + 1;
    const uint32_t at2 = at1 + 1 == s.bitCount ? 0 : at1 + 1;
    const uint8_t raw1 = uint8_t((s.bits[s.position >> 3] >> (7 - (s.position & 7))) & 1);
    const uint8_t raw2 = uint8_t((s.bits[at1 >> 3] >> (7 - (at1 & 7))) & 1);
    const uint8_t window1 = uint8_t(((s.window << 1) | raw1) & 0x0F);
    const uint8_t window2 = uint8_t(((window1 << 1) | raw2) & 0x0F);
    if ((window1 == 0 && cells >= 1) || (window2 == 0 && cells >= 2)) {
        streamCatchUpAll(s, now);   // noise: cell by cell
        return;
    }
    s.lastCycle = now;
    uint8_t shift = s.shift, held = s.held, holdCells = s.holdCells;
    shiftInto(shift, held, holdCells, uint8_t((window1 >> 1) & 1));
    const uint8_t shift1 = shift, held1 = held, holdCells1 = holdCells;
    shiftInto(shift, held, holdCells, uint8_t((window2 >> 1) & 1));
    s.position = cells == 2 ? at2 : (cells == 1 ? at1 : s.position);
    s.window = cells == 2 ? window2 : (cells == 1 ? window1 : s.window);
    s.shift = cells == 2 ? shift : (cells == 1 ? shift1 : s.shift);
    s.held = cells == 2 ? held : (cells == 1 ? held1 : s.held);
    s.holdCells = cells == 2 ? holdCells : (cells == 1 ? holdCells1 : s.holdCells);
    s.fraction = units - cells * cell;
}
// What a read of the data register returns now (in Sense mode the drive answers instead).
inline uint8_t streamRegister(const BitStream& s) {
    return s.mode == StreamMode::Read && s.holdCells != 0 ? s.held : s.shift;
}
// A new mode from the cell now under the head; the caller has caught up first. Leaving Sense
// clears the register, so the next nibble frames from the next flux transition.
void streamSetMode(BitStream& stream, StreamMode mode);
// The processor's store into the register while writing: those eight bits go out next.
inline void streamLoad(BitStream& stream, uint8_t value) { stream.shift = value; }
// Cells from the start of a revolution (position 0, register empty) until `count` nibbles
// were assembled into `out`: how a reader polling without pause sees the track.
uint32_t streamReadNibbles(BitStream& stream, uint8_t* out, uint32_t count);
