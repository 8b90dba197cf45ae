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

// Brings the stream to processor cycle `now`: every cell that passed since, in the stream's
// mode. A clock that went back starts the count afresh.
void streamCatchUp(BitStream& stream, uint32_t now);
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
