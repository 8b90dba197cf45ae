// cpu/cpuCore.h: what the processor's own sources share and nobody else may include:
// the one CpuState record and the instruction loop.
#pragma once
#include <cstdint>

#include "cpu/cpu.h"

namespace cpuCore {

// Defined in cpu/cpu.cpp; written only by the processor's operations.
extern CpuState cpu;

// The cores, one per processor and timing: classic timing's 65C02 (cpu/execute.cpp), and
// exact timing's NMOS 6502 and 65C02 (cpu/exact.cpp). run... runs instructions from `pc`,
// the address of an opcode, until a request is pending or a scan-line boundary is due, at
// least one; step... runs exactly one. Both return the next instruction's address, which is
// also in `pc`. Each instruction is fetched and decoded with one indexed jump through a
// 256-entry table into straight-line code.
uint16_t runClassic(uint16_t pc);
uint16_t stepClassic(uint16_t pc);
uint16_t runExactNmos(uint16_t pc);
uint16_t stepExactNmos(uint16_t pc);
uint16_t runExactCmos(uint16_t pc);
uint16_t stepExactCmos(uint16_t pc);

inline bool exactTiming() { return cpu.timing == static_cast<uint8_t>(CpuTiming::exact); }

inline void push(uint8_t value) {
    busWrite(static_cast<uint16_t>(0x0100 + cpu.s), value);
    cpu.s = static_cast<uint8_t>(cpu.s - 1);
}

inline uint8_t pull() {
    cpu.s = static_cast<uint8_t>(cpu.s + 1);
    return busRead(static_cast<uint16_t>(0x0100 + cpu.s));
}

// The status byte as it goes onto the stack: bit 5 always set, bit 4 the stored B.
inline uint8_t packStatus() {
    return static_cast<uint8_t>(cpu.flagN << 7 | cpu.flagV << 6 | 0x20 | cpu.flagB << 4 | cpu.flagD << 3 |
                                cpu.flagI << 2 | cpu.flagZ << 1 | cpu.flagC);
}

inline void unpackStatus(uint8_t p) {
    cpu.flagN = p >> 7 & 1;
    cpu.flagV = p >> 6 & 1;
    cpu.flagB = p >> 4 & 1;
    cpu.flagD = p >> 3 & 1;
    cpu.flagI = p >> 2 & 1;
    cpu.flagZ = p >> 1 & 1;
    cpu.flagC = p & 1;
}

// After anything that may clear I (CLI, PLP, RTI): a device still holding the line is heard
// at the next instruction boundary.
inline void lookAtIrqLine() {
    if (cpu.irqLine != 0 && cpu.flagI == 0) cpu.requests |= cpuRequestIrqLineBit;
}

}  // namespace cpuCore
