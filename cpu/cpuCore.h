// cpu/cpuCore.h: what the processor's own sources share and nobody else may include:
// the one CpuState record and the instruction dispatch table.
#pragma once
#include <array>
#include <cstdint>

#include "cpu/cpu.h"

namespace cpuCore {

// Defined in cpu/cpu.cpp; written only by the processor's operations.
extern CpuState cpu;

// One straight-line routine per opcode. It gets the address after the opcode byte; with
// `chain` above zero it runs up to that many further instructions itself (see
// cpu/execute.cpp), returning when a request is pending, a scan-line boundary is due or the
// chain is spent. It returns the next instruction's address, which is also in `pc`.
using Routine = uint16_t (*)(uint16_t pc, uint32_t chain);

// How many instructions a routine may run on its own before the slice loop steps in again.
constexpr uint32_t routineChain = 128;
extern const std::array<Routine, 256> dispatch;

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

}  // namespace cpuCore
