// cpu/exact.cpp: exact timing's two processors, the NMOS 6502 of the ][, the ][ Plus and the
// unenhanced //e, and the enhanced //e's 65C02. Every cycle of an instruction is one bus
// access made at its own cycle, the reads the program did not ask for included, so the
// routines count the clock access by access; each is derived at compile time from its row of
// the processor's opcode table and run by the shared instruction loop of cpu/dispatch.h.
#include <cstddef>

#include "cpu/alu.h"
#include "cpu/cpuCore.h"
#include "cpu/dispatch.h"
#include "cpu/opcodeTable.h"

using cpuCore::compare;
using cpuCore::cpu;
using cpuCore::modify;
using cpuCore::setNZ;
using cpuCore::word;

namespace {

enum class Chip : uint8_t { Nmos, Cmos };

// One access at the cycle the loop carries in a register: the device finds that cycle in
// cpu.cycles, and the access takes one cycle. The store comes before every access, even
// where no device can answer (page zero, the stack): leaving it out there measured no faster.
[[gnu::always_inline]] inline uint8_t read(uint16_t address, uint32_t& cycles) {
    cpu.cycles = cycles++;
    return busRead(address);
}

[[gnu::always_inline]] inline void write(uint16_t address, uint8_t value, uint32_t& cycles) {
    cpu.cycles = cycles++;
    busWrite(address, value);
}

[[gnu::always_inline]] inline uint16_t stackAddress() { return static_cast<uint16_t>(0x0100 + cpu.s); }

[[gnu::always_inline]] inline void push(uint8_t value, uint32_t& cycles) {
    write(stackAddress(), value, cycles);
    cpu.s = static_cast<uint8_t>(cpu.s - 1);
}

[[gnu::always_inline]] inline uint8_t pull(uint32_t& cycles) {
    cpu.s = static_cast<uint8_t>(cpu.s + 1);
    return read(stackAddress(), cycles);
}

// The indexed address, with the cycle in which the processor carries into the high byte:
// taken on a page crossing, or always (`always`: stores and most read-modify-writes). The
// NMOS part reads the un-carried address in it; the 65C02 reads the operand's last byte
// again (`pc` has passed it).
template <Chip chip, bool always>
[[gnu::always_inline]] inline uint16_t indexed(uint16_t base, uint8_t index, uint16_t pc, uint32_t& cycles) {
    const uint16_t e = static_cast<uint16_t>(base + index);
    if (always || ((e ^ base) & 0xFF00) != 0) {
        if constexpr (chip == Chip::Nmos) {
            read(static_cast<uint16_t>((base & 0xFF00) | (e & 0x00FF)), cycles);
        } else {
            read(static_cast<uint16_t>(pc - 1), cycles);
        }
    }
    return e;
}

// The effective address of a memory operand with every access on the way. Zero-page indexed
// modes read the un-indexed address while they add the index.
template <Chip chip, Mode mode, bool always>
[[gnu::always_inline]] inline uint16_t effective(uint16_t& pc, uint32_t& cycles) {
    if constexpr (mode == Mode::Zp) {
        return read(pc++, cycles);
    } else if constexpr (mode == Mode::ZpX || mode == Mode::ZpY) {
        const uint8_t base = read(pc++, cycles);
        read(base, cycles);
        return static_cast<uint8_t>(base + (mode == Mode::ZpX ? cpu.x : cpu.y));
    } else if constexpr (mode == Mode::Abs || mode == Mode::AbsX || mode == Mode::AbsY) {
        const uint8_t low = read(pc++, cycles);
        const uint16_t base = word(low, read(pc++, cycles));
        if constexpr (mode == Mode::Abs) {
            return base;
        } else {
            return indexed<chip, always>(base, mode == Mode::AbsX ? cpu.x : cpu.y, pc, cycles);
        }
    } else if constexpr (mode == Mode::ZpXIndirect) {
        const uint8_t base = read(pc++, cycles);
        read(base, cycles);
        const uint8_t t = static_cast<uint8_t>(base + cpu.x);
        const uint8_t low = read(t, cycles);
        return word(low, read(static_cast<uint8_t>(t + 1), cycles));
    } else if constexpr (mode == Mode::ZpIndirectY || mode == Mode::ZpIndirect) {
        const uint8_t t = read(pc++, cycles);
        const uint8_t low = read(t, cycles);
        const uint16_t base = word(low, read(static_cast<uint8_t>(t + 1), cycles));
        if constexpr (mode == Mode::ZpIndirect) {
            return base;
        } else {
            return indexed<chip, always>(base, cpu.y, pc, cycles);
        }
    } else {
        static_assert(mode == Mode::Zp, "no memory operand in this mode");
    }
}

// M of a read instruction, and in `at` the address it came from (the immediate byte's own).
template <Chip chip, Mode mode>
[[gnu::always_inline]] inline uint8_t load(uint16_t& pc, uint32_t& cycles, uint16_t& at) {
    if constexpr (mode == Mode::Immediate) {
        at = pc++;
    } else {
        at = effective<chip, mode, false>(pc, cycles);
    }
    return read(at, cycles);
}

template <Chip chip, Mode mode> [[gnu::always_inline]] inline uint8_t load(uint16_t& pc, uint32_t& cycles) {
    uint16_t at;
    return load<chip, mode>(pc, cycles, at);
}

// The NMOS part's decimal arithmetic: the digits come out as on the 65C02 for valid BCD, but
// ADC takes Z from the binary sum and N and V from the high digit before its adjustment,
// and SBC takes every flag from the binary difference.
[[gnu::always_inline]] inline void addNmos(uint8_t m) {
    if (!cpu.flagD) {
        cpuCore::addWithCarry(m);
        return;
    }
    const uint32_t a = cpu.a;
    const uint32_t c = cpu.flagC;
    uint32_t low = (a & 0x0F) + (m & 0x0F) + c;
    if (low > 9) low += 6;
    uint32_t high = (a >> 4) + (m >> 4) + (low > 0x0F ? 1 : 0);
    cpu.flagZ = ((a + m + c) & 0xFF) == 0;
    cpu.flagN = high >> 3 & 1;
    cpu.flagV = (~(a ^ m) & (a ^ high << 4) & 0x80) != 0;
    if (high > 9) high += 6;
    cpu.flagC = high > 0x0F;
    cpu.a = static_cast<uint8_t>(high << 4 | (low & 0x0F));
}

[[gnu::always_inline]] inline void subtractNmos(uint8_t m) {
    if (!cpu.flagD) {
        cpuCore::subtractWithBorrow(m);
        return;
    }
    const uint32_t a = cpu.a;
    const uint32_t borrow = 1 - cpu.flagC;
    const uint32_t t = a - m - borrow;   // wraps: bit 8 and up set on a borrow
    cpu.flagC = t < 0x100;
    cpu.flagV = ((a ^ m) & (a ^ t) & 0x80) != 0;
    setNZ(static_cast<uint8_t>(t));
    uint32_t low = (a & 0x0F) - (m & 0x0F) - borrow;
    uint32_t high = (a >> 4) - (m >> 4);
    if (low & 0x10) {
        low -= 6;
        high -= 1;
    }
    if (high & 0x10) high -= 6;
    cpu.a = static_cast<uint8_t>(high << 4 | (low & 0x0F));
}

template <Chip chip> [[gnu::always_inline]] inline void add(uint8_t m) {
    if constexpr (chip == Chip::Nmos) {
        addNmos(m);
    } else {
        cpuCore::addWithCarry(m);
    }
}

template <Chip chip> [[gnu::always_inline]] inline void subtract(uint8_t m) {
    if constexpr (chip == Chip::Nmos) {
        subtractNmos(m);
    } else {
        cpuCore::subtractWithBorrow(m);
    }
}

// ARR: AND, then ROR, with flags of its own; in decimal mode the NMOS part also adjusts
// each digit of the rotated value by the digit it came from.
[[gnu::always_inline]] inline void andRotate(uint8_t m) {
    const uint8_t t = cpu.a & m;
    uint8_t r = static_cast<uint8_t>(t >> 1 | cpu.flagC << 7);
    if (!cpu.flagD) {
        setNZ(r);
        cpu.flagC = r >> 6 & 1;
        cpu.flagV = (r >> 6 ^ r >> 5) & 1;
    } else {
        cpu.flagN = cpu.flagC;
        cpu.flagZ = r == 0;
        cpu.flagV = ((t ^ r) & 0x40) != 0;
        if ((t & 0x0F) + (t & 0x01) > 5) r = static_cast<uint8_t>((r & 0xF0) | ((r + 6) & 0x0F));
        if ((t & 0xF0) + (t & 0x10) > 0x50) {
            r = static_cast<uint8_t>(r + 0x60);
            cpu.flagC = 1;
        } else {
            cpu.flagC = 0;
        }
    }
    cpu.a = r;
}

// Read, modify, write: the NMOS part writes the old value back while it computes, the 65C02
// reads the address again. `always`: the indexed modes' carry cycle even without a crossing.
template <Chip chip, Mode mode, bool always, class Change>
[[gnu::always_inline]] inline void readModifyWrite(uint16_t& pc, uint32_t& cycles, Change change) {
    const uint16_t e = effective<chip, mode, always>(pc, cycles);
    const uint8_t m = read(e, cycles);
    if constexpr (chip == Chip::Nmos) {
        write(e, m, cycles);
    } else {
        read(e, cycles);
    }
    write(e, change(m), cycles);
}

// SHA, SHX, SHY and TAS: the register stored is ANDed with the base's high byte plus one, and
// on a page crossing that value takes the place of the address's high byte. The real parts
// differ in this; this is the common form.
template <Mode mode> [[gnu::always_inline]] inline void storeAndHigh(uint8_t value, uint16_t& pc, uint32_t& cycles) {
    uint16_t base;
    uint8_t index = cpu.y;
    if constexpr (mode == Mode::ZpIndirectY) {
        const uint8_t t = read(pc++, cycles);
        const uint8_t low = read(t, cycles);
        base = word(low, read(static_cast<uint8_t>(t + 1), cycles));
    } else {
        const uint8_t low = read(pc++, cycles);
        base = word(low, read(pc++, cycles));
        if constexpr (mode == Mode::AbsX) index = cpu.x;
    }
    uint16_t e = indexed<Chip::Nmos, true>(base, index, pc, cycles);
    const uint8_t stored = static_cast<uint8_t>(value & ((base >> 8) + 1));
    if (((e ^ base) & 0xFF00) != 0) e = static_cast<uint16_t>(stored << 8 | (e & 0x00FF));
    write(e, stored, cycles);
}

// A branch reads its offset whether taken or not; taken, it reads the next opcode while it
// adds the offset, and on a page crossing the target's address in the old page.
[[gnu::always_inline]] inline void branchIf(bool taken, uint16_t& pc, uint32_t& cycles) {
    const int8_t d = static_cast<int8_t>(read(pc++, cycles));
    if (!taken) return;
    read(pc, cycles);
    const uint16_t target = static_cast<uint16_t>(pc + d);
    if (((target ^ pc) & 0xFF00) != 0) read(static_cast<uint16_t>((pc & 0xFF00) | (target & 0x00FF)), cycles);
    pc = target;
}

// A JAM opcode stops the processor where it stands; the clock runs on to the line's end, so
// the slice loop keeps passing lines and frames until a reset.
[[gnu::always_inline]] inline void jam(uint16_t& pc, uint32_t& cycles) {
    pc = static_cast<uint16_t>(pc - 1);
    cpu.jammed = 1;
    if (cycles - cpu.lineStart < cpu.cyclesPerLine) cycles = cpu.lineStart + cpu.cyclesPerLine;
}

template <Op op> constexpr bool isShiftOrStep() {
    return op == Op::Asl || op == Op::Rol || op == Op::Lsr || op == Op::Ror || op == Op::Inc || op == Op::Dec;
}

// The 65C02's opcodes without an instruction. The enhanced //e's part has no bit instructions
// either, so those rows are one-byte, one-cycle no-operations like the $x3 and $xB columns.
constexpr bool cmosOneCycle(const OpcodeRow& row) {
    return row.since == Since::BitOps || (row.op == Op::Skip && row.mode == Mode::Implied);
}

template <Chip chip, size_t opcode> [[gnu::always_inline]] inline void perform(uint16_t& pc, uint32_t& cycles) {
    constexpr OpcodeRow row = opcodeRowsOf(chip == Chip::Nmos ? 0 : 1)[opcode];
    constexpr Op op = row.op;
    constexpr Mode mode = row.mode;
    constexpr bool oneCycle = chip == Chip::Cmos && cmosOneCycle(row);
    // A one-byte instruction reads the next opcode byte in its second cycle and drops it.
    if constexpr ((mode == Mode::Implied || mode == Mode::Accumulator) && op != Op::Brk && op != Op::Jam &&
                  op != Op::Skip && !oneCycle) {
        read(pc, cycles);
    }
    if constexpr (oneCycle) {
    } else if constexpr (op == Op::Ora) {
        cpu.a |= load<chip, mode>(pc, cycles);
        setNZ(cpu.a);
    } else if constexpr (op == Op::And) {
        cpu.a &= load<chip, mode>(pc, cycles);
        setNZ(cpu.a);
    } else if constexpr (op == Op::Eor) {
        cpu.a ^= load<chip, mode>(pc, cycles);
        setNZ(cpu.a);
    } else if constexpr (op == Op::Adc || op == Op::Sbc) {
        uint16_t at;
        const uint8_t m = load<chip, mode>(pc, cycles, at);
        // The 65C02's decimal cycle reads the operand's address again.
        if constexpr (chip == Chip::Cmos) {
            if (cpu.flagD) read(at, cycles);
        }
        if constexpr (op == Op::Adc) {
            add<chip>(m);
        } else {
            subtract<chip>(m);
        }
    } else if constexpr (op == Op::Cmp) {
        compare(cpu.a, load<chip, mode>(pc, cycles));
    } else if constexpr (op == Op::Cpx) {
        compare(cpu.x, load<chip, mode>(pc, cycles));
    } else if constexpr (op == Op::Cpy) {
        compare(cpu.y, load<chip, mode>(pc, cycles));
    } else if constexpr (op == Op::Bit) {
        const uint8_t m = load<chip, mode>(pc, cycles);
        cpu.flagZ = (cpu.a & m) == 0;
        if constexpr (mode != Mode::Immediate) {   // the immediate form tests only Z
            cpu.flagN = m >> 7;
            cpu.flagV = m >> 6 & 1;
        }
    } else if constexpr (op == Op::Lda) {
        cpu.a = load<chip, mode>(pc, cycles);
        setNZ(cpu.a);
    } else if constexpr (op == Op::Ldx) {
        cpu.x = load<chip, mode>(pc, cycles);
        setNZ(cpu.x);
    } else if constexpr (op == Op::Ldy) {
        cpu.y = load<chip, mode>(pc, cycles);
        setNZ(cpu.y);
    } else if constexpr (op == Op::Lax) {
        cpu.a = cpu.x = load<chip, mode>(pc, cycles);
        setNZ(cpu.a);
    } else if constexpr (op == Op::Las) {
        cpu.a = cpu.x = cpu.s = load<chip, mode>(pc, cycles) & cpu.s;
        setNZ(cpu.a);
    } else if constexpr (op == Op::Anc) {
        cpu.a &= load<chip, mode>(pc, cycles);
        setNZ(cpu.a);
        cpu.flagC = cpu.flagN;
    } else if constexpr (op == Op::Alr) {
        cpu.a = modify<Op::Lsr>(cpu.a & load<chip, mode>(pc, cycles));
    } else if constexpr (op == Op::Arr) {
        andRotate(load<chip, mode>(pc, cycles));
    } else if constexpr (op == Op::Sbx) {
        const uint8_t m = load<chip, mode>(pc, cycles);
        const uint8_t ax = cpu.a & cpu.x;
        compare(ax, m);
        cpu.x = static_cast<uint8_t>(ax - m);
    } else if constexpr (op == Op::Ane) {   // unstable on the real part: its common form
        cpu.a = (cpu.a | 0xEE) & cpu.x & load<chip, mode>(pc, cycles);
        setNZ(cpu.a);
    } else if constexpr (op == Op::Lxa) {   // unstable on the real part: its common form
        cpu.a = cpu.x = (cpu.a | 0xEE) & load<chip, mode>(pc, cycles);
        setNZ(cpu.a);
    } else if constexpr (op == Op::Sta || op == Op::Stx || op == Op::Sty || op == Op::Stz || op == Op::Sax) {
        const uint16_t e = effective<chip, mode, true>(pc, cycles);
        uint8_t value = 0;
        if constexpr (op == Op::Sta) value = cpu.a;
        if constexpr (op == Op::Stx) value = cpu.x;
        if constexpr (op == Op::Sty) value = cpu.y;
        if constexpr (op == Op::Sax) value = cpu.a & cpu.x;
        write(e, value, cycles);
    } else if constexpr (op == Op::Sha) {
        storeAndHigh<mode>(cpu.a & cpu.x, pc, cycles);
    } else if constexpr (op == Op::Shx) {
        storeAndHigh<mode>(cpu.x, pc, cycles);
    } else if constexpr (op == Op::Shy) {
        storeAndHigh<mode>(cpu.y, pc, cycles);
    } else if constexpr (op == Op::Tas) {
        cpu.s = cpu.a & cpu.x;
        storeAndHigh<mode>(cpu.s, pc, cycles);
    } else if constexpr (op == Op::Tsb || op == Op::Trb) {
        readModifyWrite<chip, mode, true>(pc, cycles, [](uint8_t m) {
            cpu.flagZ = (cpu.a & m) == 0;
            return static_cast<uint8_t>(op == Op::Tsb ? m | cpu.a : m & ~cpu.a);
        });
    } else if constexpr (isShiftOrStep<op>() && mode == Mode::Accumulator) {
        cpu.a = modify<op>(cpu.a);
    } else if constexpr (isShiftOrStep<op>()) {
        // The 65C02 spends the carry cycle of a shift's abs,X only on a page crossing.
        constexpr bool always = chip == Chip::Nmos || op == Op::Inc || op == Op::Dec;
        readModifyWrite<chip, mode, always>(pc, cycles, [](uint8_t m) { return modify<op>(m); });
    } else if constexpr (op == Op::Slo) {
        readModifyWrite<chip, mode, true>(pc, cycles, [](uint8_t m) {
            const uint8_t r = modify<Op::Asl>(m);
            cpu.a |= r;
            setNZ(cpu.a);
            return r;
        });
    } else if constexpr (op == Op::Rla) {
        readModifyWrite<chip, mode, true>(pc, cycles, [](uint8_t m) {
            const uint8_t r = modify<Op::Rol>(m);
            cpu.a &= r;
            setNZ(cpu.a);
            return r;
        });
    } else if constexpr (op == Op::Sre) {
        readModifyWrite<chip, mode, true>(pc, cycles, [](uint8_t m) {
            const uint8_t r = modify<Op::Lsr>(m);
            cpu.a ^= r;
            setNZ(cpu.a);
            return r;
        });
    } else if constexpr (op == Op::Rra) {
        readModifyWrite<chip, mode, true>(pc, cycles, [](uint8_t m) {
            const uint8_t r = modify<Op::Ror>(m);
            add<chip>(r);
            return r;
        });
    } else if constexpr (op == Op::Dcp) {
        readModifyWrite<chip, mode, true>(pc, cycles, [](uint8_t m) {
            const uint8_t r = static_cast<uint8_t>(m - 1);
            compare(cpu.a, r);
            return r;
        });
    } else if constexpr (op == Op::Isc) {
        readModifyWrite<chip, mode, true>(pc, cycles, [](uint8_t m) {
            const uint8_t r = static_cast<uint8_t>(m + 1);
            subtract<chip>(r);
            return r;
        });
    } else if constexpr (op == Op::Nop) {
        if constexpr (mode != Mode::Implied) load<chip, mode>(pc, cycles);   // reads its operand all the same
    } else if constexpr (cpuCore::isRegisterOperation(op)) {
        cpuCore::registerOperation<op>();
    } else if constexpr (op == Op::Pha) {
        push(cpu.a, cycles);
    } else if constexpr (op == Op::Phx) {
        push(cpu.x, cycles);
    } else if constexpr (op == Op::Phy) {
        push(cpu.y, cycles);
    } else if constexpr (op == Op::Php) {
        push(cpuCore::packStatus(), cycles);
    } else if constexpr (op == Op::Pla || op == Op::Plx || op == Op::Ply || op == Op::Plp) {
        read(stackAddress(), cycles);   // while the stack pointer steps
        const uint8_t value = pull(cycles);
        if constexpr (op == Op::Pla) cpu.a = value;
        if constexpr (op == Op::Plx) cpu.x = value;
        if constexpr (op == Op::Ply) cpu.y = value;
        if constexpr (op == Op::Plp) {
            cpuCore::unpackStatus(value);
            cpuCore::lookAtIrqLine();
        } else {
            setNZ(value);
        }
    } else if constexpr (op == Op::Jmp) {
        const uint8_t low = read(pc, cycles);
        const uint16_t operand = word(low, read(static_cast<uint16_t>(pc + 1), cycles));
        if constexpr (mode == Mode::Abs) {
            pc = operand;
        } else if constexpr (mode == Mode::AbsIndirect && chip == Chip::Nmos) {
            // The pointer's second byte comes from the same page: JMP ($12FF) reads $12FF, $1200.
            const uint8_t targetLow = read(operand, cycles);
            pc = word(targetLow, read(static_cast<uint16_t>((operand & 0xFF00) | ((operand + 1) & 0x00FF)), cycles));
        } else if constexpr (mode == Mode::AbsIndirect) {
            const uint16_t second = static_cast<uint16_t>(operand + 1);
            const uint8_t targetLow = read(operand, cycles);
            const uint8_t targetHigh = read(second, cycles);
            read(second, cycles);
            pc = word(targetLow, targetHigh);
        } else {
            static_assert(mode == Mode::AbsXIndirect);
            read(pc, cycles);   // the operand's first byte again, while X is added
            const uint16_t pointer = static_cast<uint16_t>(operand + cpu.x);
            const uint8_t targetLow = read(pointer, cycles);
            pc = word(targetLow, read(static_cast<uint16_t>(pointer + 1), cycles));
        }
    } else if constexpr (op == Op::Jsr) {
        const uint8_t low = read(pc++, cycles);
        read(stackAddress(), cycles);
        // The return address pushed is that of the instruction's last byte.
        push(static_cast<uint8_t>(pc >> 8), cycles);
        push(static_cast<uint8_t>(pc), cycles);
        pc = word(low, read(pc, cycles));
    } else if constexpr (op == Op::Rts) {
        read(stackAddress(), cycles);
        const uint8_t low = pull(cycles);
        const uint16_t back = word(low, pull(cycles));
        read(back, cycles);   // while the address steps past the JSR's last byte
        pc = static_cast<uint16_t>(back + 1);
    } else if constexpr (op == Op::Rti) {
        read(stackAddress(), cycles);
        cpuCore::unpackStatus(pull(cycles));
        cpuCore::lookAtIrqLine();
        const uint8_t low = pull(cycles);
        pc = word(low, pull(cycles));
    } else if constexpr (cpuCore::isBranch(op)) {
        branchIf(cpuCore::branchTaken<op>(), pc, cycles);
    } else if constexpr (op == Op::Brk) {
        read(pc++, cycles);   // the signature byte, stepped over
        push(static_cast<uint8_t>(pc >> 8), cycles);
        push(static_cast<uint8_t>(pc), cycles);
        push(cpuCore::packStatus() | 0x10, cycles);   // the stored B stays as it is
        if constexpr (chip == Chip::Cmos) cpu.flagD = 0;   // the NMOS part leaves D alone
        cpu.flagI = 1;
        cpu.requests |= cpuRequestBrkBit;   // the vector's two reads come in the next slice
    } else if constexpr (op == Op::Jam) {
        jam(pc, cycles);
    } else if constexpr (op == Op::Skip && mode == Mode::Immediate) {
        read(pc++, cycles);
    } else if constexpr (op == Op::Skip && (mode == Mode::Zp || mode == Mode::ZpX)) {
        read(effective<chip, mode, false>(pc, cycles), cycles);
    } else if constexpr (op == Op::Skip && mode == Mode::AbsX) {
        // Four cycles with no carry cycle: the address is read without the index.
        read(effective<chip, Mode::Abs, false>(pc, cycles), cycles);
    } else if constexpr (op == Op::Skip && mode == Mode::Abs) {
        // $5C's eight cycles. The real part's idle reads have not been measured; these stay
        // in page $FF, where no switch lives.
        const uint8_t low = read(pc++, cycles);
        read(pc++, cycles);
        for (int i = 0; i < 5; ++i) read(static_cast<uint16_t>(0xFF00 | low), cycles);
    } else {
        static_assert(opcode > 0xFF, "opcode row without a routine");
    }
}

template <Chip chip> struct ExactCore {
    static constexpr uint32_t fetchCycles = 1;
    template <size_t opcode> [[gnu::always_inline]] static inline uint16_t execute(uint16_t pc, uint32_t& cycles) {
        perform<chip, opcode>(pc, cycles);
        return pc;
    }
};

}  // namespace

namespace cpuCore {
uint16_t runExactNmos(uint16_t pc) { return runLoop<ExactCore<Chip::Nmos>>(pc); }
uint16_t stepExactNmos(uint16_t pc) { return stepLoop<ExactCore<Chip::Nmos>>(pc); }
uint16_t runExactCmos(uint16_t pc) { return runLoop<ExactCore<Chip::Cmos>>(pc); }
uint16_t stepExactCmos(uint16_t pc) { return stepLoop<ExactCore<Chip::Cmos>>(pc); }
}  // namespace cpuCore
