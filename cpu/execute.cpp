// cpu/execute.cpp: the 65C02 of classic timing: one routine per opcode, each derived at
// compile time from its row of opcodeRows, so every routine is straight-line code with a
// constant cycle count, run by the shared instruction loop of cpu/dispatch.h.
// Memory is reached only through busRead and busWrite, since any address may be a switch.
#include <cstddef>

#include "cpu/alu.h"
#include "cpu/cpuCore.h"
#include "cpu/dispatch.h"
#include "cpu/opcodeTable.h"

using cpuCore::compare;
using cpuCore::cpu;
using cpuCore::modify;
using cpuCore::pull;
using cpuCore::push;
using cpuCore::setNZ;
using cpuCore::word;

namespace {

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
        cpuCore::addWithCarry(readOperand<mode>(pc));
    } else if constexpr (op == Op::Sbc) {
        cpuCore::subtractWithBorrow(readOperand<mode>(pc));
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
    } else if constexpr (cpuCore::isRegisterOperation(op)) {
        cpuCore::registerOperation<op>();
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
    } else if constexpr (cpuCore::isBranch(op)) {
        branchIf(cpuCore::branchTaken<op>(), pc, cycles);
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

// The 65C02 of classic timing: each routine adds its row's constant cycle count after its
// last access, so a device sees the clock as it was when the instruction began.
struct ClassicCore {
    static constexpr uint32_t fetchCycles = 0;
    template <size_t opcode> [[gnu::always_inline]] static inline uint16_t execute(uint16_t pc, uint32_t& cycles) {
        constexpr OpcodeRow row = opcodeRows[opcode];
        perform<row.op, row.mode, static_cast<uint8_t>(opcode)>(pc, cycles);
        if constexpr (row.cycles != 0) cycles += row.cycles;
        return pc;
    }
};

}  // namespace

namespace cpuCore {
uint16_t runClassic(uint16_t pc) { return runLoop<ClassicCore>(pc); }
uint16_t stepClassic(uint16_t pc) { return stepLoop<ClassicCore>(pc); }
}  // namespace cpuCore
