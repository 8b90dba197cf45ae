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

// The one-byte instructions that only move registers and flags, alike on every processor.
constexpr bool isRegisterOperation(Op op) {
    switch (op) {
    case Op::Clc: case Op::Sec: case Op::Cli: case Op::Sei: case Op::Clv: case Op::Cld: case Op::Sed:
    case Op::Inx: case Op::Iny: case Op::Dex: case Op::Dey: case Op::Tax: case Op::Tay: case Op::Txa:
    case Op::Tya: case Op::Tsx: case Op::Txs: return true;
    default: return false;
    }
}

template <Op op> [[gnu::always_inline]] inline void registerOperation() {
    if constexpr (op == Op::Clc) {
        cpu.flagC = 0;
    } else if constexpr (op == Op::Sec) {
        cpu.flagC = 1;
    } else if constexpr (op == Op::Cli) {
        cpu.flagI = 0;
        lookAtIrqLine();
    } else if constexpr (op == Op::Sei) {
        cpu.flagI = 1;
    } else if constexpr (op == Op::Clv) {
        cpu.flagV = 0;
    } else if constexpr (op == Op::Cld) {
        cpu.flagD = 0;
    } else if constexpr (op == Op::Sed) {
        cpu.flagD = 1;
    } else if constexpr (op == Op::Inx) {
        setNZ(++cpu.x);
    } else if constexpr (op == Op::Iny) {
        setNZ(++cpu.y);
    } else if constexpr (op == Op::Dex) {
        setNZ(--cpu.x);
    } else if constexpr (op == Op::Dey) {
        setNZ(--cpu.y);
    } else if constexpr (op == Op::Tax) {
        cpu.x = cpu.a;
        setNZ(cpu.x);
    } else if constexpr (op == Op::Tay) {
        cpu.y = cpu.a;
        setNZ(cpu.y);
    } else if constexpr (op == Op::Txa) {
        cpu.a = cpu.x;
        setNZ(cpu.a);
    } else if constexpr (op == Op::Tya) {
        cpu.a = cpu.y;
        setNZ(cpu.a);
    } else if constexpr (op == Op::Tsx) {
        cpu.x = cpu.s;
        setNZ(cpu.x);
    } else if constexpr (op == Op::Txs) {
        cpu.s = cpu.x;
    } else {
        static_assert(isRegisterOperation(op), "not a register operation");
    }
}

constexpr bool isBranch(Op op) {
    switch (op) {
    case Op::Bpl: case Op::Bmi: case Op::Bvc: case Op::Bvs: case Op::Bcc: case Op::Bcs: case Op::Bne:
    case Op::Beq: case Op::Bra: return true;
    default: return false;
    }
}

// Whether the branch is taken with the flags as they stand; BRA always is.
template <Op op> [[gnu::always_inline]] inline bool branchTaken() {
    if constexpr (op == Op::Bpl) return !cpu.flagN;
    if constexpr (op == Op::Bmi) return cpu.flagN;
    if constexpr (op == Op::Bvc) return !cpu.flagV;
    if constexpr (op == Op::Bvs) return cpu.flagV;
    if constexpr (op == Op::Bcc) return !cpu.flagC;
    if constexpr (op == Op::Bcs) return cpu.flagC;
    if constexpr (op == Op::Bne) return !cpu.flagZ;
    if constexpr (op == Op::Beq) return cpu.flagZ;
    return op == Op::Bra;
}

}  // namespace cpuCore
