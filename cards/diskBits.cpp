// cards/diskBits.cpp: the bit cells of one track passing the head, the read amplifier's noise
// where the track is quiet, and the controller's data register taking them in or putting them out.
#include "cards/diskBits.h"

#include <cstring>

#include "cpu/cpu.h"

namespace {

static_assert(1024ull * streamUnitsPerCycle + 255ull * streamUnitsPerTick < (1ull << 32));
// After a long pause only the last cells matter to the register; the rest just turn the disk.
constexpr uint32_t cellsThatMatter = 64;
uint32_t cellUnits(const BitStream& s) {
    return s.mode == StreamMode::Write ? writeCellCycles : uint32_t(s.bitTiming) * streamUnitsPerTick;
}

// The next cell past the amplifier, on locals (see cellAfter).
inline uint8_t heardCell(const uint8_t* bits, uint32_t count, uint32_t& at, uint8_t& window, uint64_t& noise) {
    const uint8_t raw = uint8_t((bits[at >> 3] >> (7 - (at & 7))) & 1);
    at = at + 1 == count ? 0 : at + 1;
    window = uint8_t(((window << 1) | raw) & 0x0F);
    return window != 0 ? uint8_t((window >> 1) & 1) : noiseCell(noise);
}

CellState stateOf(const BitStream& s) { return CellState{s.position, s.window, s.shift, s.held, s.holdCells}; }

// One cell read into the register (or, in Sense mode, only past the amplifier).
void readCell(BitStream& s, bool intoRegister) {
    const CellState c = cellAfter(s.bits, s.bitCount, s.noise, stateOf(s), true);
    s.position = c.position;
    s.window = c.window;
    if (!intoRegister) return;
    s.shift = c.shift;
    s.held = c.held;
    s.holdCells = c.holdCells;
}

void readCells(BitStream& s, uint64_t cells, bool runsAtOnce) {
    if (cells > cellsThatMatter) {
        s.position = uint32_t((s.position + (cells - cellsThatMatter) % s.bitCount) % s.bitCount);
        cells = cellsThatMatter;
    }
    // runs of cells at once, where no noise and no end of the revolution is among them
    while (runsAtOnce && cells != 0) {
        const uint32_t run = uint32_t(cells < cellsAtOnce ? cells : cellsAtOnce);
        if (!readCellsAtOnce(s, run)) break;
        cells -= run;
    }
    // On locals: the track's bytes could alias the record's fields and keep them all in memory.
    const uint8_t* bits = s.bits;
    const uint32_t count = s.bitCount;
    uint32_t at = s.position;
    uint8_t window = s.window, shift = s.shift, held = s.held, holdCells = s.holdCells;
    for (uint32_t i = 0; i < uint32_t(cells); ++i)
        shiftInto(shift, held, holdCells, heardCell(bits, count, at, window, s.noise));
    s.position = at;
    s.window = window;
    s.shift = shift;
    s.held = held;
    s.holdCells = holdCells;
}

void senseCells(BitStream& s, uint64_t cells) {
    // the register is busy with the write-protect switch: the cells pass unread
    for (uint32_t i = 0; i < uint32_t(cells < 4 ? cells : 4); ++i) readCell(s, false);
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

void catchUp(BitStream& s, uint32_t now, bool runsAtOnce) {
    s.ahead = 0;
    const int32_t passed = int32_t(now - s.lastCycle);
    s.lastCycle = now;
    if (passed <= 0 || s.bitCount == 0) return;
    const uint64_t perCycle = s.mode == StreamMode::Write ? 1 : streamUnitsPerCycle;
    const uint32_t cell = cellUnits(s);
    uint64_t cells = 0;
    if (passed < 1024) {   // a reader's pause between polls: 32 bits and one division do
        const uint32_t units = s.fraction + uint32_t(passed) * uint32_t(perCycle);
        cells = units / cell;
        s.fraction = units % cell;
    } else {
        const uint64_t units = uint64_t(s.fraction) + uint64_t(passed) * perCycle;
        cells = units / cell;
        s.fraction = uint32_t(units % cell);
    }
    if (cells == 0) return;
    switch (s.mode) {
    case StreamMode::Read: readCells(s, cells, runsAtOnce); break;
    case StreamMode::Sense: senseCells(s, cells); break;
    case StreamMode::Write: writeCells(s, cells); break;
    }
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

void streamCatchUpAll(BitStream& s, uint32_t now) { catchUp(s, now, true); }

__attribute__((noinline)) uint8_t streamPollAfresh(BitStream& s, uint32_t now) {
    streamCatchUp(s, now);
    workOutAhead(s);
    return streamRegister(s);
}
void streamCatchUpCellByCell(BitStream& s, uint32_t now) { catchUp(s, now, false); }

void streamSetMode(BitStream& s, StreamMode mode) {
    if (mode == s.mode) return;
    s.ahead = 0;
    // the cadence changes with the clock that drives it: the new one starts on this cycle
    if ((mode == StreamMode::Write) != (s.mode == StreamMode::Write)) s.fraction = 0;
    if (s.mode == StreamMode::Sense || mode == StreamMode::Write) s.holdCells = 0;
    if (s.mode == StreamMode::Sense) s.shift = 0;
    if (s.mode == StreamMode::Write) s.shift = 0;
    s.mode = mode;
}

uint32_t streamReadNibbles(BitStream& s, uint8_t* out, uint32_t count) {
    s.mode = StreamMode::Read;
    s.ahead = 0;
    uint32_t at = 0, cells = 0;
    uint8_t window = s.window, shift = 0, held = s.held, holdCells = 0;
    for (uint32_t got = 0; got < count && s.bitCount != 0; ++cells) {
        shiftInto(shift, held, holdCells, heardCell(s.bits, s.bitCount, at, window, s.noise));
        if (holdCells == nibbleHoldCells) out[got++] = held;
    }
    s.position = at;
    s.window = window;
    s.shift = shift;
    s.held = held;
    s.holdCells = holdCells;
    return cells;
}

uint32_t cellsFromNibbles(const uint8_t* nibbles, uint32_t count, uint8_t* bits, uint32_t capacity) {
    std::memset(bits, 0, capacity);
    const uint32_t room = capacity * 8;
    uint32_t at = 0;
    for (uint32_t i = 0; i < count; ++i) {
        const uint8_t nibble = nibbles[i];
        const bool sync = nibble == 0xFF && count > 1 &&
                          (nibbles[i + 1 == count ? 0 : i + 1] == 0xFF || nibbles[i == 0 ? count - 1 : i - 1] == 0xFF);
        const uint32_t cells = sync ? 10 : 8;
        if (at + cells > room) break;
        // the eight bits at once: into the byte the first falls in and, past its boundary, the next
        // (which then lies below `room`, as the nibble's last cell does)
        const uint32_t offset = at & 7;
        bits[at >> 3] = uint8_t(bits[at >> 3] | nibble >> offset);
        if (offset != 0) bits[(at >> 3) + 1] = uint8_t(bits[(at >> 3) + 1] | nibble << (8 - offset));
        at += cells;   // a sync byte's two quiet cells after its eight
    }
    return at;
}
