// cards/diskBits.h: one track under a Disk II head as a ring of bit cells, and the controller's
// data register working on it the way the card's sequencer does: shifting a cell in (or out)
// at a time, keeping a whole nibble only briefly, re-framed while Q6 is high. The drive owns
// the track and says when time passes; this module knows nothing of files.
#pragma once
#include <array>
#include <cstdint>
#include <cstring>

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

// How many cells ahead a poll's answers are worked out (see streamPoll): few enough that two
// nibbles at most are made whole among them (the register holds seven bits at most before them).
constexpr uint32_t cellsAhead = 16;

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
    // What polls will read over the next `ahead` cells from the state above, worked out when
    // streamPoll last brought it up to date (see workOutAhead); 0: nothing worked out. Whatever
    // changes the stream sets it to 0 (streamForgetAhead), so the state above stays the truth.
    uint8_t ahead = 0;
    uint8_t firstWholeAt = 0, secondWholeAt = 0;   // the cells at which nibbles are made whole
    uint8_t firstNibble = 0, secondNibble = 0;
    uint32_t aheadCells = 0;   // the register's bits and the pulses of the cells ahead
};
inline void streamForgetAhead(BitStream& stream) { stream.ahead = 0; }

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
// The same one cell at a time, never a run at once: what the quick ways are checked against.
void streamCatchUpCellByCell(BitStream& stream, uint32_t now);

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

// The most cells readCellsAtOnce takes: their bits lie in four bytes of the track.
constexpr uint32_t cellsAtOnce = 24;

// `cells` (1 to cellsAtOnce) read at once, exactly as cell by cell would: false, with nothing
// changed, where that cannot be done (noise among them, the end of the revolution or of the
// track's bytes within them). The register takes a whole run of cells as one number: quiet
// cells before a nibble's first transition vanish as leading zeros do, and a nibble is whole at
// the cell its number reaches eight bits.
__attribute__((always_inline)) inline bool readCellsAtOnce(BitStream& s, uint32_t cells) {
    const uint32_t byte = s.position >> 3;
    if (s.position + cells > s.bitCount || byte + 3 >= bitTrackBytes) return false;
    uint32_t stored;   // the four bytes in one load, the first one on top
    std::memcpy(&stored, s.bits + byte, sizeof stored);
    const uint32_t word = __builtin_bswap32(stored);
    const uint32_t raws = (word << (s.position & 7)) >> (32 - cells);   // the first cell on top
    // the amplifier's four cells before and the new ones, newest at bit 0: the amplifier hears
    // noise after any four quiet ones, and passes each cell one late
    const uint32_t heard = uint32_t(s.window) << cells | raws;
    const uint32_t quiet = ~heard & ~(heard >> 1) & ~(heard >> 2) & ~(heard >> 3);
    const uint32_t newCells = (1u << cells) - 1;
    if (quiet & newCells) return false;
    uint32_t value = uint32_t(s.shift & 0x7F) << cells | ((heard >> 1) & newCells);
    uint32_t left = cells;   // cells of `value` not yet taken into a nibble
    uint32_t holdCells = s.holdCells;
    uint8_t held = s.held;
    if (cells < 8) {
        // A poll's few cells make one nibble at most (the register held seven bits at most), and
        // whether they do follows the track, not any pattern a branch predictor could learn: both
        // outcomes are worked out and one is kept.
        const uint32_t width = uint32_t(32 - __builtin_clz(value | 1));
        const bool whole = width >= 8;
        const uint32_t after = whole ? width - 8 : 0;
        const uint32_t lasting = holdCells > cells ? holdCells - cells : 0;
        held = whole ? uint8_t(value >> after) : held;
        holdCells = whole ? (after < nibbleHoldCells ? nibbleHoldCells - after : 0) : lasting;
        value = whole ? value & ((1u << after) - 1) : value;
        left = 0;
    }
    while (left != 0) {
        // an empty register counts as one cell wide: both are too few for a nibble
        const uint32_t width = uint32_t(32 - __builtin_clz(value | 1));
        if (width < 8) {
            holdCells = holdCells > left ? holdCells - left : 0;
            break;
        }
        const uint32_t after = width - 8;   // cells after the one that made the nibble whole
        held = uint8_t(value >> after);
        holdCells = after < nibbleHoldCells ? nibbleHoldCells - after : 0;
        value &= (1u << after) - 1;
        left = after < 8 ? 0 : after;   // too few cells left for another nibble: done
    }
    s.shift = uint8_t(value);
    s.held = held;
    s.holdCells = uint8_t(holdCells);
    s.window = uint8_t(heard & 0x0F);
    s.position = s.position + cells == s.bitCount ? 0 : s.position + cells;
    return true;
}

// The longest pause between polls taken the short way, in cycles.
constexpr uint32_t pollPauseCycles = 96;

// Cells in a poll's units without a division: units / cell is (units x m) >> 54 with m the
// reciprocal 2^54 / cell rounded up, exact for every cell length while units stay below
// pollPauseCycles' and a cell's worth (units x cell then under 2^54, and units x m under 2^64).
constexpr uint32_t reciprocalShift = 54;
constexpr std::array<uint64_t, 256> makeCellReciprocals() {
    std::array<uint64_t, 256> table{};
    for (uint32_t timing = 1; timing < 256; ++timing)
        table[timing] = (1ull << reciprocalShift) / (uint64_t(timing) * streamUnitsPerTick) + 1;
    return table;
}
inline constexpr std::array<uint64_t, 256> cellReciprocals = makeCellReciprocals();
static_assert((pollPauseCycles * streamUnitsPerCycle + 255ull * streamUnitsPerTick) * (255ull * streamUnitsPerTick) <
              (1ull << reciprocalShift));
static_assert(cellReciprocals[1] < UINT64_MAX / (pollPauseCycles * streamUnitsPerCycle + streamUnitsPerTick));

__attribute__((always_inline)) inline void streamCatchUp(BitStream& s, uint32_t now) {
    s.ahead = 0;
    const uint32_t passed = now - s.lastCycle;
    if (s.mode != StreamMode::Read || passed >= pollPauseCycles || s.bitTiming == 0) {
        streamCatchUpAll(s, now);
        return;
    }
    const uint32_t cell = uint32_t(s.bitTiming) * streamUnitsPerTick;
    const uint32_t units = s.fraction + passed * streamUnitsPerCycle;
    const uint32_t cells = uint32_t((uint64_t(units) * cellReciprocals[s.bitTiming]) >> reciprocalShift);
    if (cells == 0) {
        s.fraction = units;
        s.lastCycle = now;
        return;
    }
    if (cells > cellsAtOnce || !readCellsAtOnce(s, cells)) {
        streamCatchUpAll(s, now);   // noise, or the revolution's end: cell by cell
        return;
    }
    s.lastCycle = now;
    s.fraction = units - cells * cell;
}
// What a read of the data register returns now (in Sense mode the drive answers instead).
inline uint8_t streamRegister(const BitStream& s) {
    return s.mode == StreamMode::Read && s.holdCells != 0 ? s.held : s.shift;
}
// The register as polls will read it over the next cellsAhead cells, from the stream as it
// stands (in Read mode, with no noise and no end of the revolution among them; else nothing).
// The amplifier passes each cell one late, so the pulses are heard's bits above the newest.
// After k cells the register holds aheadCells without its last cellsAhead - k cells, and its
// width grows a cell a cell once it is not empty: a nibble is whole at cell cellsAhead + 8 -
// (the width after all of them), and the next one likewise from the cells left after it.
inline void workOutAhead(BitStream& s) {
    s.ahead = 0;
    const uint32_t byte = s.position >> 3;
    if (s.mode != StreamMode::Read || s.bitTiming == 0 || s.position + cellsAhead > s.bitCount ||
        byte + 3 >= bitTrackBytes)
        return;
    uint32_t stored;
    std::memcpy(&stored, s.bits + byte, sizeof stored);
    const uint32_t raws = (__builtin_bswap32(stored) << (s.position & 7)) >> (32 - cellsAhead);
    const uint32_t heard = uint32_t(s.window) << cellsAhead | raws;
    const uint32_t quiet = ~heard & ~(heard >> 1) & ~(heard >> 2) & ~(heard >> 3);
    if (quiet & ((1u << cellsAhead) - 1)) return;
    constexpr uint32_t n = cellsAhead;
    const uint32_t all = uint32_t(s.shift & 0x7F) << n | ((heard >> 1) & ((1u << n) - 1));
    const uint32_t width = uint32_t(32 - __builtin_clz(all | 1));
    const uint32_t firstAt = width >= 8 ? n + 8 - width : n + 1;
    const uint32_t rest = firstAt <= n ? all & ((1u << (n - firstAt)) - 1) : 0;
    const uint32_t restWidth = uint32_t(32 - __builtin_clz(rest | 1));
    const uint32_t secondAt = firstAt <= n && restWidth >= 8 ? n + 8 - restWidth : n + 1;
    s.aheadCells = all;
    s.firstWholeAt = uint8_t(firstAt);
    s.secondWholeAt = uint8_t(secondAt);
    s.firstNibble = uint8_t(all >> (n - (firstAt <= n ? firstAt : n)));
    s.secondNibble = uint8_t(rest >> (n - (secondAt <= n ? secondAt : n)));
    s.ahead = uint8_t(n);
}

// What the register reads `k` (0 to ahead) cells on from the stream's state, as worked out.
inline uint8_t registerAhead(const BitStream& s, uint32_t k) {
    const uint32_t value = s.aheadCells >> (cellsAhead - k);
    const bool pastSecond = k >= s.secondWholeAt;
    const uint32_t since = k - (pastSecond ? s.secondWholeAt : s.firstWholeAt);   // cells since that nibble
    const uint32_t kept = since < cellsAhead ? since : cellsAhead;                  // (read only once it is whole)
    const uint8_t nibble = pastSecond ? s.secondNibble : s.firstNibble;
    const uint8_t before = s.holdCells > k ? s.held : uint8_t(value);
    const uint8_t after = kept < nibbleHoldCells ? nibble : uint8_t(value & ((1u << kept) - 1));
    return k < s.firstWholeAt ? before : after;
}

// The stream brought up to `now` and the next cells worked out: what a poll then reads.
uint8_t streamPollAfresh(BitStream& stream, uint32_t now);

// A poll of the data register in Read mode at cycle `now`: what it reads, exactly as
// streamCatchUp then streamRegister would give. A poll within the cells worked out ahead only
// counts them and leaves the stream as it stands (a few instructions, inline in the caller);
// otherwise the stream is brought up to date and the next cells worked out, out of line.
__attribute__((always_inline)) inline uint8_t streamPoll(BitStream& s, uint32_t now) {
    const uint32_t passed = now - s.lastCycle;
    if (passed < pollPauseCycles && s.ahead != 0) {
        const uint32_t units = s.fraction + passed * streamUnitsPerCycle;
        const uint32_t cells = uint32_t((uint64_t(units) * cellReciprocals[s.bitTiming]) >> reciprocalShift);
        if (cells <= s.ahead) return registerAhead(s, cells);
    }
    return streamPollAfresh(s, now);
}

// A new mode from the cell now under the head; the caller has caught up first. Leaving Sense
// clears the register, so the next nibble frames from the next flux transition.
void streamSetMode(BitStream& stream, StreamMode mode);
// The processor's store into the register while writing: those eight bits go out next.
inline void streamLoad(BitStream& stream, uint8_t value) {
    stream.shift = value;
    stream.ahead = 0;
}
// A ring of `count` nibbles as the cells a drive would turn them into, from cell 0 on: each
// nibble's eight bits, and after a sync byte (an $FF beside another $FF on the ring) two quiet
// cells more, as the Apple writes its gaps, so that a reader falls into frame as on a real disk.
// The cells (at most capacity x 8; the rest is cut) and every bit past them are cleared first.
// Returns the count of cells. A lone $FF inside a data field keeps eight cells.
uint32_t cellsFromNibbles(const uint8_t* nibbles, uint32_t count, uint8_t* bits, uint32_t capacity);
// Cells from the start of a revolution (position 0, register empty) until `count` nibbles
// were assembled into `out`: how a reader polling without pause sees the track.
uint32_t streamReadNibbles(BitStream& stream, uint8_t* out, uint32_t count);
