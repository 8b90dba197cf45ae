// tests/support/testRam.h: a flat 64K RAM that stands in for the whole machine under the
// processor's tests. It records what the processor asks of the display, and on request
// every bus access, so tests can check timing and access order.
#pragma once
#include <cstdint>
#include <initializer_list>
#include <vector>

#include "cpu/cpu.h"

constexpr uint16_t testCodeAddress = 0x0200;   // where the reset vector points after resetTestRam

struct BusAccess {
    uint16_t address;
    uint8_t value;
    bool write;
    bool operator==(const BusAccess&) const = default;
};

struct TestRamRecord {
    std::vector<uint16_t> renderedLines;   // renderScanLine arguments, in order
    std::vector<FlashPhase> flashPhases;   // setFlashPhase arguments, in order
    uint32_t presents = 0;                 // presentFrame calls
    uint32_t renderedAtPresent = 0;        // renderedLines.size() at the last presentFrame
    std::vector<BusAccess> accesses;       // only while recordBusAccesses(true)
    std::vector<uint32_t> accessCycles;    // cpuState().cycles as each of those accesses saw it
};

// Zeroes the RAM and the record, points the reset vector at testCodeAddress and resets the
// processor (its reset request is taken at the start of the next step), with scan line 0,
// frame count 0, no wait states, classic timing and variant 1 (the 65C02).
void resetTestRam();
uint8_t* testRam();
const TestRamRecord& testRamRecord();
void clearTestRamRecord();
void recordBusAccesses(bool on);
void loadBytes(uint16_t address, std::initializer_list<uint8_t> bytes);
void loadWord(uint16_t address, uint16_t value);

// Runs exactly `count` instructions one traced slice at a time (a BRK counts as one),
// leaving trace as it found it. stepInstructions continues where the last stopped.
void stepInstructions(int count);
void runInstructions(std::initializer_list<uint8_t> code, int count);

// A state section written and loaded back with only the given fields changed, so tests
// can place the processor anywhere through its own load operation.
struct CpuSection {
    uint8_t a, x, y;
    uint16_t pc;
    uint8_t s, p, requests;
    uint32_t cycles, lineStart;
    uint8_t trace, breakpointArmed;
    uint16_t breakpoint, delay;
    uint8_t frameCount;
    uint16_t scanLine;
};
CpuSection saveCpuSection();
void loadCpuSection(const CpuSection& section);
// The current section with `pc` set and nothing pending: edit it, then load it.
CpuSection readyAt(uint16_t pc);
