// tests/support/testRam.cpp: the flat RAM and the recording stand-ins for the display.
// Nothing here knows an instruction; it only stores bytes and notes calls.
#include "tests/support/testRam.h"

#include <array>
#include <cstdio>
#include <cstdlib>

namespace {

// Gives the processor 64K of plain RAM behind busRead and busWrite, and turns its display calls
// into entries in one shared record. A test starts with resetTestRam, loads code or a CpuSection,
// steps, and then reads the RAM, the record or the saved section. Sections pass through the
// processor's own save and load routines, by way of a temporary file. The RAM, the record and the
// recording flag are globals, so they carry over between tests until resetTestRam.
std::array<uint8_t, 65536> ram{};
TestRamRecord record;
bool recording = false;

// Out of line: the processor's loop inlines the bus everywhere, and the vector's growth
// copied into each of its routines would make the test's link take far longer.
[[gnu::noinline]] void note(uint16_t address, uint8_t value, bool write) {
    record.accesses.push_back({address, value, write});
    // Kept in step with accesses: entry i of both describes the same access.
    record.accessCycles.push_back(cpuState().cycles);
}

}  // namespace

uint8_t busRead(uint16_t address) {
    const uint8_t value = ram[address];
    if (recording) [[unlikely]] note(address, value, false);
    return value;
}

void busWrite(uint16_t address, uint8_t value) {
    ram[address] = value;
    if (recording) [[unlikely]] note(address, value, true);
}

void renderScanLine(uint16_t line) { record.renderedLines.push_back(line); }

void devicesEndOfLine() {}

void presentFrame() {
    record.presents += 1;
    // Overwritten at each present, so it tells how many lines came before the latest one, counted
    // since the record was last cleared.
    record.renderedAtPresent = static_cast<uint32_t>(record.renderedLines.size());
}

void setFlashPhase(FlashPhase phase) { record.flashPhases.push_back(phase); }

void resetTestRam() {
    ram.fill(0);
    clearTestRamRecord();
    recording = false;
    // Has to follow the fill, which would wipe the vector; it leaves $00 at $FFFC and $02 at
    // $FFFD.
    loadWord(0xFFFC, testCodeAddress);
    cpuSetTiming(CpuTiming::classic);   // the processor tests' own choice of core, or these
    cpuSetVariant(1);
    cpuReset();
    // cpuReset keeps the frame position and the wait states; no test inherits them.
    CpuSection section = saveCpuSection();
    section.scanLine = 0;
    section.frameCount = 0;
    section.delay = 0;
    loadCpuSection(section);
}

uint8_t* testRam() { return ram.data(); }
const TestRamRecord& testRamRecord() { return record; }
void clearTestRamRecord() { record = TestRamRecord{}; }
void recordBusAccesses(bool on) { recording = on; }

void loadBytes(uint16_t address, std::initializer_list<uint8_t> bytes) {
    // The 16-bit address wraps, so the byte after $FFFF goes to $0000.
    for (const uint8_t byte : bytes) ram[address++] = byte;
}

void loadWord(uint16_t address, uint16_t value) {
    ram[address] = static_cast<uint8_t>(value);
    ram[static_cast<uint16_t>(address + 1)] = static_cast<uint8_t>(value >> 8);
}

void stepInstructions(int count) {
    const bool wasTracing = cpuState().trace != 0;
    cpuSetTrace(true);
    for (int done = 0; done < count;) {
        cpuRunSlice();
        // A slice that ends with neither bit set is followed by another without being counted.
        if (cpuGetRequests() & (cpuRequestTraceBit | cpuRequestBrkBit)) done += 1;
    }
    cpuSetTrace(wasTracing);
}

// Leaves the program counter alone, so the code runs only if the processor is about to start at
// testCodeAddress, as it is after resetTestRam.
void runInstructions(std::initializer_list<uint8_t> code, int count) {
    loadBytes(testCodeAddress, code);
    stepInstructions(count);
}

// Decodes the section low byte first: $00 $02 at offsets 3 and 4 give pc $0200. The offsets must
// match the byte order in loadCpuSection.
CpuSection saveCpuSection() {
    std::FILE* file = std::tmpfile();
    if (file == nullptr || cpuSaveState(file) != 0) std::abort();
    std::array<uint8_t, cpuStateSectionSize> b{};
    std::rewind(file);
    if (std::fread(b.data(), 1, b.size(), file) != b.size()) std::abort();
    std::fclose(file);
    auto word = [&b](size_t at) { return static_cast<uint16_t>(b[at] | b[at + 1] << 8); };
    auto longWord = [&](size_t at) { return static_cast<uint32_t>(word(at) | word(at + 2) << 16); };
    return {b[0], b[1], b[2], word(3), b[5], b[6], b[7], longWord(8), longWord(12), b[16], b[17],
            word(18), word(20), b[22], word(23)};
}

void loadCpuSection(const CpuSection& c) {
    const std::array<uint8_t, cpuStateSectionSize> b = {
        c.a, c.x, c.y, static_cast<uint8_t>(c.pc), static_cast<uint8_t>(c.pc >> 8), c.s, c.p, c.requests,
        static_cast<uint8_t>(c.cycles), static_cast<uint8_t>(c.cycles >> 8), static_cast<uint8_t>(c.cycles >> 16),
        static_cast<uint8_t>(c.cycles >> 24), static_cast<uint8_t>(c.lineStart),
        static_cast<uint8_t>(c.lineStart >> 8), static_cast<uint8_t>(c.lineStart >> 16),
        static_cast<uint8_t>(c.lineStart >> 24), c.trace, c.breakpointArmed, static_cast<uint8_t>(c.breakpoint),
        static_cast<uint8_t>(c.breakpoint >> 8), static_cast<uint8_t>(c.delay), static_cast<uint8_t>(c.delay >> 8),
        c.frameCount, static_cast<uint8_t>(c.scanLine), static_cast<uint8_t>(c.scanLine >> 8)};
    std::FILE* file = std::tmpfile();
    if (file == nullptr || std::fwrite(b.data(), 1, b.size(), file) != b.size()) std::abort();
    std::rewind(file);
    if (cpuLoadState(file) != 0) std::abort();
    std::fclose(file);
}

CpuSection readyAt(uint16_t pc) {
    CpuSection section = saveCpuSection();
    section.pc = pc;
    // A reset still pending would be taken first and replace pc with the vector.
    section.requests = 0;
    return section;
}
