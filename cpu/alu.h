// cpu/alu.h: the arithmetic and logic every processor of the family shares, on the one
// CpuState: flags, binary and 65C02 decimal arithmetic, compares, shifts and steps. Only the
// processor's own sources include it; nothing here touches the bus.
#pragma once
#include <cstdint>

#include "cpu/cpuCore.h"
#include "cpu/opcodeTable.h"

namespace cpuCore {

inline void setNZ(uint8_t value) {
    cpu.flagZ = value == 0;
    cpu.flagN = value >> 7;
}

inline uint16_t word(uint8_t low, uint8_t high) { return static_cast<uint16_t>(high << 8 | low); }

// C from the sum t, and V withdrawn where t shows no overflow after all (V comes in as 1
// when the operands' signs allow one).
inline void settleCarryAndOverflow(uint32_t t, uint32_t carryAt) {
    if (t >= carryAt) {
        cpu.flagC = 1;
        if (cpu.flagV && t >= 0x180) cpu.flagV = 0;
    } else {
        cpu.flagC = 0;
        if (cpu.flagV && t < 0x80) cpu.flagV = 0;
    }
}

inline void addWithCarry(uint8_t m) {
    const uint32_t a = cpu.a;
    const uint32_t c = cpu.flagC;
    cpu.flagV = ((a ^ m) & 0x80) == 0;
    uint32_t t;
    if (!cpu.flagD) {
        t = a + m + c;
        settleCarryAndOverflow(t, 0x100);
    } else {
        uint32_t low = (a & 0x0F) + (m & 0x0F) + c;
        if (low >= 10) low = ((low + 6) & 0x0F) + 0x10;
        t = (a & 0xF0) + (m & 0xF0) + low;
        settleCarryAndOverflow(t, 0xA0);
        if (cpu.flagC) t += 0x60;
    }
    cpu.a = static_cast<uint8_t>(t);
    setNZ(cpu.a);
}

inline void subtractWithBorrow(uint8_t m) {
    const uint32_t a = cpu.a;
    const uint32_t c = cpu.flagC;
    cpu.flagV = ((a ^ m) & 0x80) != 0;
    if (!cpu.flagD) {
        const uint32_t t = a + 0xFF - m + c;
        settleCarryAndOverflow(t, 0x100);
        cpu.a = static_cast<uint8_t>(t);
    } else {
        // Invalid digits take the same path; only the final byte is kept.
        uint32_t d = (a & 0x0F) + 0x0F - (m & 0x0F) + c;
        uint32_t h;
        if (d < 0x10) {
            h = 0;
            d = (d - 6) & 0xFF;
        } else {
            h = 0x10;
            d -= 0x10;
        }
        uint32_t t = h + (a & 0xF0) + 0xF0 - (m & 0xF0);
        settleCarryAndOverflow(t, 0x100);
        if (!cpu.flagC) t = (t - 0x60) & 0xFFFF;
        cpu.a = static_cast<uint8_t>(t + d);
    }
    setNZ(cpu.a);
}

inline void compare(uint8_t r, uint8_t m) {
    cpu.flagC = r >= m;
    cpu.flagZ = r == m;
    cpu.flagN = static_cast<uint8_t>(r - m) >> 7;
}

// The value a shift, rotate, increment or decrement leaves, with its flags.
template <Op op> inline uint8_t modify(uint8_t m) {
    uint8_t result;
    if constexpr (op == Op::Asl) {
        cpu.flagC = m >> 7;
        result = static_cast<uint8_t>(m << 1);
    } else if constexpr (op == Op::Rol) {
        const uint8_t c = cpu.flagC;
        cpu.flagC = m >> 7;
        result = static_cast<uint8_t>(m << 1 | c);
    } else if constexpr (op == Op::Lsr) {
        cpu.flagC = m & 1;
        result = m >> 1;
    } else if constexpr (op == Op::Ror) {
        const uint8_t c = cpu.flagC;
        cpu.flagC = m & 1;
        result = static_cast<uint8_t>(m >> 1 | c << 7);
    } else if constexpr (op == Op::Inc) {
        result = static_cast<uint8_t>(m + 1);
    } else {
        static_assert(op == Op::Dec);
        result = static_cast<uint8_t>(m - 1);
    }
    setNZ(result);
    return result;
}

}  // namespace cpuCore
