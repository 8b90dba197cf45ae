// cpu/cpu.h: the emulated processor (the 65C02, or in exact timing the model's own NMOS 6502
// or 65C02): registers, pending requests and the cycle clock. The processor reaches memory
// only through busRead and busWrite; it never draws or reads a host clock: time is `cycles`.
#pragma once
#include <cstdint>
#include <cstdio>

struct CpuState {
    uint8_t a, x, y;
    uint8_t s;                  // the stack byte for value s is at $0100 + s
    uint16_t pc;
    uint8_t flagN, flagV, flagB, flagD, flagI, flagZ, flagC;   // 0 or 1 each; P is assembled on demand
    uint32_t cycles;            // since cpuReset; wraps at 2^32
    uint32_t lineStart;         // cycles at which the current scan-line period began
    uint32_t cyclesPerLine;     // 65
    uint16_t scanLine;          // the next scan line, 0 to 266
    uint8_t frameCount;         // frames completed, wraps at 256
    uint16_t delay;             // busy-wait count run after every instruction
    uint8_t requests;           // pending requests, one bit each (cpuRequest... below)
    uint16_t breakpoint;
    uint8_t breakpointArmed;
    uint8_t trace;
    uint16_t variant;           // 0 6502, 1 65C02, 2 65SC02
    uint16_t effectiveAddress;  // scratch of the instruction being executed
    uint8_t operand;            // scratch of the instruction being executed
    uint8_t irqLine;            // the interrupt line: one bit per device that holds it low
    uint8_t timing;             // a CpuTiming
    uint16_t linesPerFrame;     // 267 in classic timing, 262 in exact
    uint8_t jammed;             // 1 after a JAM opcode (NMOS): no instruction runs until reset
};

// Request bits.
constexpr uint8_t cpuRequestReservedMask = 0x80;   // never raised; cleared whenever requests are handled
// Raised when a device takes the interrupt line or the program clears I while a device holds
// it: the loop stops so the line can be looked at. It carries nothing of its own, so a state
// image that holds it only causes one look at a line that nobody holds yet.
constexpr uint8_t cpuRequestIrqLineBit = 0x01;
constexpr uint8_t cpuRequestResetBit = 0x02;
constexpr uint8_t cpuRequestNmiBit = 0x04;
constexpr uint8_t cpuRequestIrqBit = 0x08;
constexpr uint8_t cpuRequestBrkBit = 0x10;
constexpr uint8_t cpuRequestTraceBit = 0x20;
constexpr uint8_t cpuRequestBreakpointBit = 0x40;
constexpr uint8_t cpuRequestDebuggerMask = 0xE0;   // the run loop opens the debugger on any of these

constexpr uint32_t cpuCyclesPerLine = 65;
constexpr uint32_t cpuLinesPerFrame = 267;
constexpr uint32_t cpuCyclesPerFrame = cpuCyclesPerLine * cpuLinesPerFrame;   // 17,355
constexpr uint32_t appleCyclesPerSecond = 1020484;
constexpr uint32_t cpuExactLinesPerFrame = 262;
constexpr uint32_t cpuExactCyclesPerFrame = cpuCyclesPerLine * cpuExactLinesPerFrame;   // 17,030

// Which clock the machine keeps. Classic: one fixed count per opcode, 267-line frames, a 65C02
// in every model, as Tandrel always ran. Exact: the Apple's own processor for each model, every
// bus access at its own cycle, and the Apple's 262-line frames.
//
// What a device sees of the clock inside busRead and busWrite, in cpuState().cycles:
// - exact timing: the cycle of that very access, that is the cycles elapsed before it. Every
//   cycle of an instruction is one access, so the opcode fetch of an instruction starting at
//   cycle c sees c, its next access c + 1, and so on, including the reads the program did not
//   ask for (the extra reads of indexed modes, read-modify-writes, branches, stack and
//   one-byte instructions) and the seven accesses of an interrupt's entry. An instruction of
//   n cycles leaves the clock at c + n. The NMOS 6502 (variant 0) has its own timing and
//   extra reads; every other variant runs the enhanced //e's 65C02.
// - classic timing: the cycle at which the instruction began, for every access it makes;
//   the instruction's fixed count is added after its last access.
// Between instructions (in renderScanLine, presentFrame, and whatever runs between slices)
// the clock is the next instruction's start in both.
enum class CpuTiming : uint8_t { classic = 0, exact = 1 };
void cpuSetTiming(CpuTiming timing);
CpuTiming cpuGetTiming();
uint32_t cpuFrameCycles();   // the length of a frame in the timing in use

// The level interrupt line of the slots. Each device holds or lets go of its own bit; the
// processor takes an interrupt at an instruction boundary while any bit is held and I is clear,
// and again after RTI while a device still holds it. The request of cpuRequestIrq is apart
// from it and keeps its own meaning.
void cpuSetIrqLine(uint8_t sourceBit, bool held);
uint8_t cpuGetIrqLine();

// The processor's state, read by the devices that time themselves by `cycles`.
const CpuState& cpuState();

void cpuReset();
void cpuRunSlice();
void cpuRequestReset();
// No device of this machine raises these; they are here for tests and outside test programs.
void cpuRequestNmi();
void cpuRequestIrq();
uint8_t cpuGetP();
void cpuSetP(uint8_t p);
void cpuSetBreakpoint(uint16_t address);
void cpuClearBreakpoint();
void cpuSetTrace(bool on);
uint16_t cpuGetPC();
void cpuSetPC(uint16_t address);
uint8_t cpuGetA();
uint8_t cpuGetX();
uint8_t cpuGetY();
uint16_t cpuGetStackAddress();
uint16_t cpuGetVariant();
void cpuSetVariant(uint16_t variant);
// The busy-wait count after every instruction. The wait-states menu offers up to $7FFF; a value
// from anywhere else (a settings file, a state image) is held to that too, since $FFFF would
// run the Apple at about a fiftieth of its speed.
constexpr uint16_t cpuLargestDelay = 0x7FFF;
uint16_t cpuGetDelay();
void cpuSetDelay(uint16_t delay);   // a larger value becomes cpuLargestDelay
uint8_t cpuGetRequests();

// The instructions run last, for a test run's record of how a failure came about: each
// instruction's address and the registers before it ran. Off unless a ring is given, and then
// free of cost: while it is on, slices take the checked path, which runs the very same steps.
struct CpuHistoryEntry {
    uint32_t cycles;
    uint16_t pc;
    uint8_t a, x, y, s, p;
};
// nullptr (or size 0) turns it off; the ring is the caller's and must outlive its use.
void cpuSetHistory(CpuHistoryEntry* ring, uint32_t size);
// Instructions recorded since the ring was set; the newest is at (count - 1) % size.
uint64_t cpuHistoryCount();

// The 25-byte section of a machine-state image. Results: 0 success, negative on failure.
constexpr int cpuStateSectionSize = 25;
int cpuSaveState(std::FILE* file);
int cpuLoadState(std::FILE* file);

// What the processor needs from the rest of the machine.
uint8_t busRead(uint16_t address);
void busWrite(uint16_t address, uint8_t value);
void renderScanLine(uint16_t line);
// The interrupting cards look at their timers at the end of every scan line.
void devicesEndOfLine();
void presentFrame();
enum class FlashPhase : uint8_t { A, B };
void setFlashPhase(FlashPhase phase);
