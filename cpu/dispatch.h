// cpu/dispatch.h: the instruction loop every processor core shares, made from a core's 256
// routines: fetch, one jump through the table of routine addresses, the routine, and the
// check for a request or a due scan line. Only the processor's own sources include it.
// A core is a record with `fetchCycles` (what the opcode fetch adds to the clock before the
// routine runs) and `execute<opcode>(pc, cycles)`, one instruction's work after its opcode.
#pragma once
#include <array>
#include <cstddef>
#include <cstdint>
#include <utility>

#include "cpu/cpuCore.h"

namespace cpuCore {

// The loop keeps the program counter, the clock and the line's start in registers: nothing
// an instruction does moves the line (only the slice loop passes boundaries), nothing but the
// routines changes the clock while they run, and `pc` and `cycles` are stored after every
// instruction, so `pc` holds the instruction's own address while its routine runs.
// Each routine ends with its own copy of the step to the next one (check, fetch, one jump
// through the table of the 256 routine addresses), so every jump is predicted from where it
// stands. The table takes labels as values, which GCC and Clang both have; elsewhere the
// jump goes through one switch. Flattened, so that the bus's RAM path, which link-time
// optimisation makes visible, is inlined everywhere however large the loop grows.
#if defined(__GNUC__) && !defined(TANDREL_PLAIN_DISPATCH)
#define TANDREL_LABEL_TABLE 1
#define TANDREL_JUMP goto* routines[opcode];
#else
#define TANDREL_JUMP goto dispatch;
#endif
#define TANDREL_STEP                                                                         \
    cpu.pc = pc;                                                                             \
    cpu.cycles = cycles;                                                                     \
    if (cpu.requests != 0 || cycles - lineStart >= cyclesPerLine) [[unlikely]] return pc;    \
    opcode = busRead(pc);                                                                    \
    pc = static_cast<uint16_t>(pc + 1);                                                      \
    if constexpr (Core::fetchCycles != 0) cycles += Core::fetchCycles;                       \
    TANDREL_JUMP
#define TANDREL_ROUTINE(h, l)                                  \
    op##h##l:                                                  \
    pc = Core::template execute<0x##h##l>(pc, cycles);         \
    TANDREL_STEP
#define TANDREL_ROUTINES(h)                                                                          \
    TANDREL_ROUTINE(h, 0) TANDREL_ROUTINE(h, 1) TANDREL_ROUTINE(h, 2) TANDREL_ROUTINE(h, 3)          \
    TANDREL_ROUTINE(h, 4) TANDREL_ROUTINE(h, 5) TANDREL_ROUTINE(h, 6) TANDREL_ROUTINE(h, 7)          \
    TANDREL_ROUTINE(h, 8) TANDREL_ROUTINE(h, 9) TANDREL_ROUTINE(h, A) TANDREL_ROUTINE(h, B)          \
    TANDREL_ROUTINE(h, C) TANDREL_ROUTINE(h, D) TANDREL_ROUTINE(h, E) TANDREL_ROUTINE(h, F)
#define TANDREL_ADDRESSES(h)                                                                         \
    &&op##h##0, &&op##h##1, &&op##h##2, &&op##h##3, &&op##h##4, &&op##h##5, &&op##h##6, &&op##h##7, \
    &&op##h##8, &&op##h##9, &&op##h##A, &&op##h##B, &&op##h##C, &&op##h##D, &&op##h##E, &&op##h##F,
#define TANDREL_CASE(h, l) \
    case 0x##h##l: goto op##h##l;
#define TANDREL_CASES(h)                                                                     \
    TANDREL_CASE(h, 0) TANDREL_CASE(h, 1) TANDREL_CASE(h, 2) TANDREL_CASE(h, 3)              \
    TANDREL_CASE(h, 4) TANDREL_CASE(h, 5) TANDREL_CASE(h, 6) TANDREL_CASE(h, 7)              \
    TANDREL_CASE(h, 8) TANDREL_CASE(h, 9) TANDREL_CASE(h, A) TANDREL_CASE(h, B)              \
    TANDREL_CASE(h, C) TANDREL_CASE(h, D) TANDREL_CASE(h, E) TANDREL_CASE(h, F)

template <class Core> [[gnu::flatten]] uint16_t runLoop(uint16_t pc) {
#ifdef TANDREL_LABEL_TABLE
    static void* const routines[256] = {
        TANDREL_ADDRESSES(0) TANDREL_ADDRESSES(1) TANDREL_ADDRESSES(2) TANDREL_ADDRESSES(3)
        TANDREL_ADDRESSES(4) TANDREL_ADDRESSES(5) TANDREL_ADDRESSES(6) TANDREL_ADDRESSES(7)
        TANDREL_ADDRESSES(8) TANDREL_ADDRESSES(9) TANDREL_ADDRESSES(A) TANDREL_ADDRESSES(B)
        TANDREL_ADDRESSES(C) TANDREL_ADDRESSES(D) TANDREL_ADDRESSES(E) TANDREL_ADDRESSES(F)
    };
#endif
    const uint32_t lineStart = cpu.lineStart;
    const uint32_t cyclesPerLine = cpu.cyclesPerLine;
    uint32_t cycles = cpu.cycles;
    uint8_t opcode = busRead(pc);
    pc = static_cast<uint16_t>(pc + 1);
    if constexpr (Core::fetchCycles != 0) cycles += Core::fetchCycles;
#ifdef TANDREL_LABEL_TABLE
    goto* routines[opcode];
#else
dispatch:
    switch (opcode) {
        TANDREL_CASES(0) TANDREL_CASES(1) TANDREL_CASES(2) TANDREL_CASES(3)
        TANDREL_CASES(4) TANDREL_CASES(5) TANDREL_CASES(6) TANDREL_CASES(7)
        TANDREL_CASES(8) TANDREL_CASES(9) TANDREL_CASES(A) TANDREL_CASES(B)
        TANDREL_CASES(C) TANDREL_CASES(D) TANDREL_CASES(E) TANDREL_CASES(F)
    }
#endif
    TANDREL_ROUTINES(0) TANDREL_ROUTINES(1) TANDREL_ROUTINES(2) TANDREL_ROUTINES(3)
    TANDREL_ROUTINES(4) TANDREL_ROUTINES(5) TANDREL_ROUTINES(6) TANDREL_ROUTINES(7)
    TANDREL_ROUTINES(8) TANDREL_ROUTINES(9) TANDREL_ROUTINES(A) TANDREL_ROUTINES(B)
    TANDREL_ROUTINES(C) TANDREL_ROUTINES(D) TANDREL_ROUTINES(E) TANDREL_ROUTINES(F)
}

#undef TANDREL_LABEL_TABLE
#undef TANDREL_JUMP
#undef TANDREL_STEP
#undef TANDREL_ROUTINE
#undef TANDREL_ROUTINES
#undef TANDREL_ADDRESSES
#undef TANDREL_CASE
#undef TANDREL_CASES

// The single step of the debugger's paths: the fetch, then one routine of its own reached
// through a table of functions, which costs less per call than entering the loop.
template <class Core, size_t opcode> uint16_t stepOne(uint16_t pc) {
    uint32_t cycles = cpu.cycles + Core::fetchCycles;
    pc = Core::template execute<opcode>(pc, cycles);
    cpu.cycles = cycles;
    cpu.pc = pc;
    return pc;
}

using Step = uint16_t (*)(uint16_t pc);
template <class Core, size_t... opcode> constexpr std::array<Step, 256> makeSteps(std::index_sequence<opcode...>) {
    return {&stepOne<Core, opcode>...};
}

template <class Core> uint16_t stepLoop(uint16_t pc) {
    static constexpr std::array<Step, 256> steps = makeSteps<Core>(std::make_index_sequence<256>{});
    const uint8_t opcode = busRead(pc);
    return steps[opcode](static_cast<uint16_t>(pc + 1));
}

}  // namespace cpuCore
