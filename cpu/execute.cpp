// cpu/execute.cpp: one routine per opcode, each derived at compile time from its row of
// opcodeRows, so every routine is straight-line code with a constant cycle count, and the
// loop that fetches each opcode and jumps to its routine.
// Memory is reached only through busRead and busWrite, since any address may be a switch.
#include <array>
#include <cstddef>
#include <utility>

#include "cpu/cpuCore.h"
#include "cpu/opcodeTable.h"

using cpuCore::cpu;
using cpuCore::pull;
using cpuCore::push;

namespace {

inline void setNZ(uint8_t value) {
    cpu.flagZ = value == 0;
    cpu.flagN = value >> 7;
}

inline uint16_t word(uint8_t low, uint8_t high) { return static_cast<uint16_t>(high << 8 | low); }

// A zero-page pointer: its second byte wraps within page zero.
inline uint16_t readZpPointer(uint8_t t) {
    const uint8_t low = busRead(t);
    return word(low, busRead(static_cast<uint8_t>(t + 1)));
}

// The effective address of a memory operand, fetching the operand bytes at pc. The program
// counter travels through the routines in a register; each routine stores it when done.
template <Mode mode> inline uint16_t effectiveAddress(uint16_t& pc) {
    uint16_t e = 0;
    if constexpr (mode == Mode::Zp) {
        e = busRead(pc++);
    } else if constexpr (mode == Mode::ZpX) {
        e = static_cast<uint8_t>(busRead(pc++) + cpu.x);
    } else if constexpr (mode == Mode::ZpY) {
        e = static_cast<uint8_t>(busRead(pc++) + cpu.y);
    } else if constexpr (mode == Mode::Abs || mode == Mode::AbsX || mode == Mode::AbsY) {
        const uint8_t low = busRead(pc++);
        e = word(low, busRead(pc++));
        if constexpr (mode == Mode::AbsX) e = static_cast<uint16_t>(e + cpu.x);
        if constexpr (mode == Mode::AbsY) e = static_cast<uint16_t>(e + cpu.y);
    } else if constexpr (mode == Mode::ZpXIndirect) {
        const uint8_t t = static_cast<uint8_t>(busRead(pc++) + cpu.x);
        e = readZpPointer(t);
    } else if constexpr (mode == Mode::ZpIndirectY) {
        const uint8_t t = busRead(pc++);
        e = static_cast<uint16_t>(readZpPointer(t) + cpu.y);
    } else if constexpr (mode == Mode::ZpIndirect) {
        const uint8_t t = busRead(pc++);
        e = readZpPointer(t);
    } else {
        static_assert(mode == Mode::Zp, "no memory operand in this mode");
    }
    cpu.effectiveAddress = e;
    return e;
}

// M of a read instruction: the immediate byte or one read at the effective address.
template <Mode mode> inline uint8_t readOperand(uint16_t& pc) {
    uint8_t m;
    if constexpr (mode == Mode::Immediate) {
        m = busRead(pc++);
    } else {
        m = busRead(effectiveAddress<mode>(pc));
    }
    cpu.operand = m;
    return m;
}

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

// A branch not taken never reads its offset byte.
inline void branchIf(bool taken, uint16_t& pc, uint32_t& cycles) {
    if (taken) {
        const int8_t d = static_cast<int8_t>(busRead(pc));
        pc = static_cast<uint16_t>(pc + 1 + d);
        cycles += 1;
    } else {
        pc = static_cast<uint16_t>(pc + 1);
    }
}

// `cycles` is the clock as the loop carries it in a register; only a taken branch adds to it
// here, after its last access.
template <Op op, Mode mode, uint8_t opcode> inline void perform(uint16_t& pc, [[maybe_unused]] uint32_t& cycles) {
    constexpr uint8_t bit = static_cast<uint8_t>(1u << (opcode >> 4 & 7));
    if constexpr (op == Op::Ora) {
        cpu.a |= readOperand<mode>(pc);
        setNZ(cpu.a);
    } else if constexpr (op == Op::And) {
        cpu.a &= readOperand<mode>(pc);
        setNZ(cpu.a);
    } else if constexpr (op == Op::Eor) {
        cpu.a ^= readOperand<mode>(pc);
        setNZ(cpu.a);
    } else if constexpr (op == Op::Adc) {
        addWithCarry(readOperand<mode>(pc));
    } else if constexpr (op == Op::Sbc) {
        subtractWithBorrow(readOperand<mode>(pc));
    } else if constexpr (op == Op::Cmp) {
        const uint8_t m = readOperand<mode>(pc);
        compare(cpu.a, m);
    } else if constexpr (op == Op::Cpx) {
        const uint8_t m = readOperand<mode>(pc);
        compare(cpu.x, m);
    } else if constexpr (op == Op::Cpy) {
        const uint8_t m = readOperand<mode>(pc);
        compare(cpu.y, m);
    } else if constexpr (op == Op::Bit) {
        const uint8_t m = readOperand<mode>(pc);
        cpu.flagZ = (cpu.a & m) == 0;
        if constexpr (mode != Mode::Immediate) {   // the immediate form tests only Z
            cpu.flagN = m >> 7;
            cpu.flagV = m >> 6 & 1;
        }
    } else if constexpr (op == Op::Lda) {
        cpu.a = readOperand<mode>(pc);
        setNZ(cpu.a);
    } else if constexpr (op == Op::Ldx) {
        cpu.x = readOperand<mode>(pc);
        setNZ(cpu.x);
    } else if constexpr (op == Op::Ldy) {
        cpu.y = readOperand<mode>(pc);
        setNZ(cpu.y);
    } else if constexpr (op == Op::Sta) {
        const uint16_t e = effectiveAddress<mode>(pc);
        busWrite(e, cpu.a);
    } else if constexpr (op == Op::Stx) {
        const uint16_t e = effectiveAddress<mode>(pc);
        busWrite(e, cpu.x);
    } else if constexpr (op == Op::Sty) {
        const uint16_t e = effectiveAddress<mode>(pc);
        busWrite(e, cpu.y);
    } else if constexpr (op == Op::Stz) {
        busWrite(effectiveAddress<mode>(pc), 0);
    } else if constexpr (op == Op::Tsb || op == Op::Trb || op == Op::Rmb || op == Op::Smb) {
        const uint16_t e = effectiveAddress<mode>(pc);
        const uint8_t m = busRead(e);
        cpu.operand = m;
        if constexpr (op == Op::Tsb) {
            cpu.flagZ = (cpu.a & m) == 0;
            busWrite(e, m | cpu.a);
        } else if constexpr (op == Op::Trb) {
            cpu.flagZ = (cpu.a & m) == 0;
            busWrite(e, static_cast<uint8_t>(m & ~cpu.a));
        } else if constexpr (op == Op::Rmb) {
            busWrite(e, static_cast<uint8_t>(m & ~bit));
        } else {
            busWrite(e, m | bit);
        }
    } else if constexpr (op == Op::Asl || op == Op::Rol || op == Op::Lsr || op == Op::Ror || op == Op::Inc ||
                         op == Op::Dec) {
        if constexpr (mode == Mode::Accumulator) {
            cpu.a = modify<op>(cpu.a);
        } else {
            const uint16_t e = effectiveAddress<mode>(pc);
            const uint8_t m = busRead(e);
            cpu.operand = m;
            busWrite(e, modify<op>(m));
        }
    } else if constexpr (op == Op::Clc) {
        cpu.flagC = 0;
    } else if constexpr (op == Op::Sec) {
        cpu.flagC = 1;
    } else if constexpr (op == Op::Cli) {
        cpu.flagI = 0;
        cpuCore::lookAtIrqLine();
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
    } else if constexpr (op == Op::Pha) {
        push(cpu.a);
    } else if constexpr (op == Op::Phx) {
        push(cpu.x);
    } else if constexpr (op == Op::Phy) {
        push(cpu.y);
    } else if constexpr (op == Op::Php) {
        push(cpuCore::packStatus());
    } else if constexpr (op == Op::Pla) {
        cpu.a = pull();
        setNZ(cpu.a);
    } else if constexpr (op == Op::Plx) {
        cpu.x = pull();
        setNZ(cpu.x);
    } else if constexpr (op == Op::Ply) {
        cpu.y = pull();
        setNZ(cpu.y);
    } else if constexpr (op == Op::Plp) {
        cpuCore::unpackStatus(pull());
        cpuCore::lookAtIrqLine();
    } else if constexpr (op == Op::Nop) {
    } else if constexpr (op == Op::Jmp) {
        const uint8_t low = busRead(pc);
        uint16_t target = word(low, busRead(static_cast<uint16_t>(pc + 1)));
        if constexpr (mode == Mode::AbsIndirect || mode == Mode::AbsXIndirect) {
            if constexpr (mode == Mode::AbsXIndirect) target = static_cast<uint16_t>(target + cpu.x);
            cpu.effectiveAddress = target;
            const uint8_t targetLow = busRead(target);
            target = word(targetLow, busRead(static_cast<uint16_t>(target + 1)));
        }
        pc = target;
    } else if constexpr (op == Op::Jsr) {
        const uint8_t low = busRead(pc++);
        // The return address pushed is that of the instruction's last byte.
        push(static_cast<uint8_t>(pc >> 8));
        push(static_cast<uint8_t>(pc));
        pc = word(low, busRead(pc));
    } else if constexpr (op == Op::Rts) {
        const uint8_t low = pull();
        pc = static_cast<uint16_t>(word(low, pull()) + 1);
    } else if constexpr (op == Op::Rti) {
        cpuCore::unpackStatus(pull());
        cpuCore::lookAtIrqLine();
        const uint8_t low = pull();
        pc = word(low, pull());
    } else if constexpr (op == Op::Bpl) {
        branchIf(!cpu.flagN, pc, cycles);
    } else if constexpr (op == Op::Bmi) {
        branchIf(cpu.flagN, pc, cycles);
    } else if constexpr (op == Op::Bvc) {
        branchIf(!cpu.flagV, pc, cycles);
    } else if constexpr (op == Op::Bvs) {
        branchIf(cpu.flagV, pc, cycles);
    } else if constexpr (op == Op::Bcc) {
        branchIf(!cpu.flagC, pc, cycles);
    } else if constexpr (op == Op::Bcs) {
        branchIf(cpu.flagC, pc, cycles);
    } else if constexpr (op == Op::Bne) {
        branchIf(!cpu.flagZ, pc, cycles);
    } else if constexpr (op == Op::Beq) {
        branchIf(cpu.flagZ, pc, cycles);
    } else if constexpr (op == Op::Bra) {
        branchIf(true, pc, cycles);
    } else if constexpr (op == Op::Brk) {
        const uint16_t ret = static_cast<uint16_t>(pc + 1);
        push(static_cast<uint8_t>(ret >> 8));
        push(static_cast<uint8_t>(ret));
        push(cpuCore::packStatus() | 0x10);   // the stored B stays as it is
        cpu.flagD = 0;
        cpu.flagI = 1;
        cpu.requests |= cpuRequestBrkBit;   // the slice loop sees this and ends the slice
    } else if constexpr (op == Op::Skip) {
        pc = static_cast<uint16_t>(pc + modeLength(mode) - 1);
    } else {
        static_assert(op == Op::Skip, "opcode row without a routine");
    }
}

// One instruction's work after its opcode byte, with its constant cycle count.
template <size_t opcode> [[gnu::always_inline]] inline uint16_t execute(uint16_t pc, uint32_t& cycles) {
    constexpr OpcodeRow row = opcodeRows[opcode];
    perform<row.op, row.mode, static_cast<uint8_t>(opcode)>(pc, cycles);
    if constexpr (row.cycles != 0) cycles += row.cycles;
    return pc;
}

// The loop keeps the program counter, the clock and the line's start in registers: nothing
// an instruction does moves the line (only the slice loop passes boundaries), nothing but the
// routines changes the clock while they run, and `pc` and `cycles` are stored after every
// instruction, so a device sees the clock as it was when the instruction began, and `pc`
// holds the instruction's own address while it runs.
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
    TANDREL_JUMP
#define TANDREL_ROUTINE(h, l)               \
    op##h##l:                               \
    pc = execute<0x##h##l>(pc, cycles);     \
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

[[gnu::flatten]] uint16_t run(uint16_t pc) {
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
template <size_t opcode> uint16_t stepOne(uint16_t pc) {
    uint32_t cycles = cpu.cycles;
    pc = execute<opcode>(pc, cycles);
    cpu.cycles = cycles;
    cpu.pc = pc;
    return pc;
}

using Step = uint16_t (*)(uint16_t pc);
template <size_t... opcode> constexpr std::array<Step, 256> makeSteps(std::index_sequence<opcode...>) {
    return {&stepOne<opcode>...};
}
constexpr std::array<Step, 256> steps = makeSteps(std::make_index_sequence<256>{});

}  // namespace

namespace cpuCore {
uint16_t runInstructions(uint16_t pc) { return run(pc); }
uint16_t runOneInstruction(uint16_t pc) {
    const uint8_t opcode = busRead(pc);
    return steps[opcode](static_cast<uint16_t>(pc + 1));
}
}  // namespace cpuCore
