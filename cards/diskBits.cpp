// cards/diskBits.cpp: the bit cells of one track passing the head, the read amplifier's noise
// where the track is quiet, and the controller's data register taking them in or putting them out.
#include "cards/diskBits.h"

#include "cpu/cpu.h"

namespace {

// Time in exact fractions of a cell: a processor cycle is 8,000,000 / 1,020,484 ticks of
// 125 ns, which is 2,000,000 / 255,121, so reading counts 2,000,000 units per cycle against
// 255,121 per tick of the cell; a revolution then takes the track's own length to the cycle.
constexpr uint64_t readUnitsPerCycle = 8000000 / 4;
constexpr uint32_t readUnitsPerTick = appleCyclesPerSecond / 4;
static_assert(appleCyclesPerSecond % 4 == 0 && 8000000 % 4 == 0);
// After a long pause only the last cells matter to the register; the rest just turn the disk.
constexpr uint32_t cellsThatMatter = 64;
// Below this many cycles the cells are counted one by one (the sum stays in 32 bits).
constexpr int32_t shortPause = 64;
static_assert(uint64_t(shortPause) * 2000000 + 255ull * 255121 < (1ull << 32));
// About 30% of the cells the amplifier makes up out of noise read as transitions.
constexpr uint32_t noiseOneBelow = 1288490189u;   // 0.3 x 2^32

uint32_t cellUnits(const BitStream& s) {
    return s.mode == StreamMode::Write ? writeCellCycles : uint32_t(s.bitTiming) * readUnitsPerTick;
}

uint8_t cellAt(const uint8_t* bits, uint32_t index) { return uint8_t((bits[index >> 3] >> (7 - (index & 7))) & 1); }

// xorshift64*: a period of 2^64 - 1, so no retry loop ever meets the same noise twice.
uint8_t noiseCell(uint64_t& state) {
    state ^= state >> 12;
    state ^= state << 25;
    state ^= state >> 27;
    return uint32_t((state * 0x2545F4914F6CDD1Dull) >> 32) < noiseOneBelow ? 1 : 0;
}

// The amplifier passes each transition one cell late; after four quiet cells its gain has
// risen so far that it hears noise instead. Three quiet cells still read as quiet.
uint8_t amplifiedCell(BitStream& s) {
    const uint8_t raw = cellAt(s.bits, s.position);
    s.position = s.position + 1 == s.bitCount ? 0 : s.position + 1;
    s.window = uint8_t(((s.window << 1) | raw) & 0x0F);
    return s.window != 0 ? uint8_t((s.window >> 1) & 1) : noiseCell(s.noise);
}

// One cell into the register: quiet cells before a nibble's first transition add nothing, and
// a nibble is whole when its top bit is set; it then stays a little while the next assembles.
// (An empty register shifting in a quiet cell stays empty, so that needs no test of its own;
// the rest is selects, not branches, since whether a nibble completes follows no pattern.)
inline void shiftIn(BitStream& s, uint8_t pulse) {
    const uint8_t next = uint8_t(s.shift << 1 | pulse);
    const bool whole = (next & 0x80) != 0;
    const uint8_t lasting = uint8_t(s.holdCells != 0 ? s.holdCells - 1 : 0);
    s.holdCells = whole ? nibbleHoldCells : lasting;
    s.held = whole ? next : s.held;
    s.shift = whole ? uint8_t(0) : next;
}

void readCells(BitStream& s, uint64_t cells) {
    if (cells > cellsThatMatter) {
        s.position = uint32_t((s.position + (cells - cellsThatMatter) % s.bitCount) % s.bitCount);
        cells = cellsThatMatter;
    }
    for (uint32_t i = 0; i < uint32_t(cells); ++i) shiftIn(s, amplifiedCell(s));
}

void senseCells(BitStream& s, uint64_t cells) {
    // the register is busy with the write-protect switch: the cells pass unread
    for (uint32_t i = 0; i < uint32_t(cells < 4 ? cells : 4); ++i) amplifiedCell(s);
    if (cells > 4) s.position = uint32_t((s.position + (cells - 4) % s.bitCount) % s.bitCount);
    s.shift = 0;
    s.holdCells = 0;
}

void writeCells(BitStream& s, uint64_t cells) {
    // past one revolution the register has long been empty: the track is all quiet cells
    const uint32_t written = uint32_t(cells < s.bitCount ? cells : s.bitCount);
    for (uint32_t i = 0; i < written; ++i) {
        const uint8_t out = uint8_t(s.shift >> 7);
        s.shift = uint8_t(s.shift << 1);
        if (s.writeEnabled) {
            uint8_t& byte = s.bits[s.position >> 3];
            const uint8_t mask = uint8_t(0x80 >> (s.position & 7));
            byte = out ? uint8_t(byte | mask) : uint8_t(byte & ~mask);
            s.wrote = 1;
        }
        s.window = uint8_t(((s.window << 1) | out) & 0x0F);
        s.position = s.position + 1 == s.bitCount ? 0 : s.position + 1;
    }
    if (cells > written) s.position = uint32_t((s.position + (cells - written) % s.bitCount) % s.bitCount);
}

}  // namespace

uint64_t noiseStateFromSeed(uint64_t seed) {
    // splitmix64 spreads a small seed over all 64 bits
    uint64_t z = seed + 0x9E3779B97F4A7C15ull;
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    z ^= z >> 31;
    return z != 0 ? z : 0x9E3779B97F4A7C15ull;
}

void streamCatchUp(BitStream& s, uint32_t now) {
    const int32_t passed = int32_t(now - s.lastCycle);
    s.lastCycle = now;
    if (passed <= 0 || s.bitCount == 0) return;
    // A polling reader comes every few cycles: a cell or two, counted without a division.
    if (s.mode == StreamMode::Read && passed < shortPause) {
        uint32_t units = s.fraction + uint32_t(passed) * uint32_t(readUnitsPerCycle);
        const uint32_t cell = uint32_t(s.bitTiming) * readUnitsPerTick;
        while (units >= cell) {
            units -= cell;
            shiftIn(s, amplifiedCell(s));
        }
        s.fraction = units;
        return;
    }
    const uint64_t perCycle = s.mode == StreamMode::Write ? 1 : readUnitsPerCycle;
    const uint64_t units = uint64_t(s.fraction) + uint64_t(passed) * perCycle;
    const uint32_t cell = cellUnits(s);
    const uint64_t cells = units / cell;
    s.fraction = uint32_t(units % cell);
    if (cells == 0) return;
    switch (s.mode) {
    case StreamMode::Read: readCells(s, cells); break;
    case StreamMode::Sense: senseCells(s, cells); break;
    case StreamMode::Write: writeCells(s, cells); break;
    }
}

void streamSetMode(BitStream& s, StreamMode mode) {
    if (mode == s.mode) return;
    // the cadence changes with the clock that drives it: the new one starts on this cycle
    if ((mode == StreamMode::Write) != (s.mode == StreamMode::Write)) s.fraction = 0;
    if (s.mode == StreamMode::Sense || mode == StreamMode::Write) s.holdCells = 0;
    if (s.mode == StreamMode::Sense) s.shift = 0;
    if (s.mode == StreamMode::Write) s.shift = 0;
    s.mode = mode;
}

uint32_t streamReadNibbles(BitStream& s, uint8_t* out, uint32_t count) {
    s.position = 0;
    s.shift = 0;
    s.holdCells = 0;
    s.mode = StreamMode::Read;
    uint32_t cells = 0;
    for (uint32_t got = 0; got < count && s.bitCount != 0;) {
        shiftIn(s, amplifiedCell(s));
        ++cells;
        if (s.holdCells == nibbleHoldCells) out[got++] = s.held;
    }
    return cells;
}
