// ui/disassembler.cpp: one line of disassembly, read through the bus for the processor variant
// in use: the NMOS 6502's documented set for variant 0, the 65C02's for the others. It reads
// the processor's own opcode rows, so the two never disagree.
#include "ui/ui.h"

#include <cstdio>

#include "cpu/cpu.h"
#include "cpu/opcodeTable.h"

namespace {

constexpr size_t lineCapacity = 128;
constexpr uint16_t variant65C02 = 1;
constexpr uint16_t lastKnownVariant = 2;

// There are opcode lists for three variants only. Any other value shows the 65C02's set, the
// one this processor executes, rather than taking the never-used rows for instructions.
uint16_t listedVariant() {
    const uint16_t variant = cpuGetVariant();
    return variant <= lastKnownVariant ? variant : variant65C02;
}

// The operand as the instruction is written, filled with its bytes; `address` is the opcode's.
void operandText(char* out, size_t capacity, Mode mode, uint16_t address, uint8_t low, uint8_t high) {
    const unsigned word = static_cast<unsigned>(low | high << 8);
    switch (mode) {
    case Mode::Implied:
    case Mode::Accumulator: out[0] = '\0'; break;
    case Mode::Immediate: std::snprintf(out, capacity, " #$%02X", low); break;
    case Mode::Zp: std::snprintf(out, capacity, " $%02X", low); break;
    case Mode::ZpX: std::snprintf(out, capacity, " $%02X,X", low); break;
    case Mode::ZpY: std::snprintf(out, capacity, " $%02X,Y", low); break;
    case Mode::ZpXIndirect: std::snprintf(out, capacity, " ($%02X,X)", low); break;
    case Mode::ZpIndirectY: std::snprintf(out, capacity, " ($%02X),Y", low); break;
    case Mode::ZpIndirect: std::snprintf(out, capacity, " ($%02X)", low); break;
    case Mode::Abs: std::snprintf(out, capacity, " $%04X", word); break;
    case Mode::AbsX: std::snprintf(out, capacity, " $%04X,X", word); break;
    case Mode::AbsY: std::snprintf(out, capacity, " $%04X,Y", word); break;
    case Mode::AbsIndirect: std::snprintf(out, capacity, " ($%04X)", word); break;
    case Mode::AbsXIndirect: std::snprintf(out, capacity, " ($%04X,X)", word); break;
    case Mode::Relative: {
        const uint16_t target = static_cast<uint16_t>(address + 2 + static_cast<int8_t>(low));
        std::snprintf(out, capacity, " $%04X", static_cast<unsigned>(target));
        break;
    }
    case Mode::ZpRelative: {
        const uint16_t target = static_cast<uint16_t>(address + 3 + static_cast<int8_t>(high));
        std::snprintf(out, capacity, " $%02X $%04X", low, static_cast<unsigned>(target));
        break;
    }
    }
}

}  // namespace

uint16_t disassembleOne(char* text, uint16_t address) {
    const uint8_t opcode = busRead(address);
    const uint16_t variant = listedVariant();
    const OpcodeRow& row = opcodeRowsOf(variant)[opcode];
    if (!opcodeInVariant(opcode, variant)) {
        std::snprintf(text, lineCapacity, "%04X:  %02X            ???", static_cast<unsigned>(address), opcode);
        return static_cast<uint16_t>(address + 1);
    }
    const uint8_t length = modeLength(row.mode);
    const uint8_t low = length > 1 ? busRead(static_cast<uint16_t>(address + 1)) : 0;
    const uint8_t high = length > 2 ? busRead(static_cast<uint16_t>(address + 2)) : 0;
    char operand[24];
    operandText(operand, sizeof operand, row.mode, address, low, high);
    const unsigned at = address;
    if (length == 1) {
        std::snprintf(text, lineCapacity, "%04X:  %02X            %s%s", at, opcode, row.mnemonic, operand);
    } else if (length == 2) {
        std::snprintf(text, lineCapacity, "%04X:  %02X%02X          %s%s", at, opcode, low, row.mnemonic, operand);
    } else {
        std::snprintf(text, lineCapacity, "%04X:  %02X%02X%02X        %s%s", at, opcode, low, high, row.mnemonic,
                      operand);
    }
    return static_cast<uint16_t>(address + length);
}
