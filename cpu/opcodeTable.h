// cpu/opcodeTable.h: the opcodes of each processor as data, one table of 256 rows per
// processor (the 65C02, the NMOS 6502), in opcode order. The execution engines derive their
// routines from these rows at compile time and the disassembler reads the same rows;
// nothing here runs.
#pragma once
#include <cstdint>

enum class Op : uint8_t {
    Adc, And, Asl, Bcc, Bcs, Beq, Bit, Bmi, Bne, Bpl, Bra, Brk, Bvc, Bvs, Clc, Cld, Cli, Clv,
    Cmp, Cpx, Cpy, Dec, Dex, Dey, Eor, Inc, Inx, Iny, Jmp, Jsr, Lda, Ldx, Ldy, Lsr, Nop, Ora,
    Pha, Php, Phx, Phy, Pla, Plp, Plx, Ply, Rmb, Rol, Ror, Rti, Rts, Sbc, Sec, Sed, Sei, Smb,
    Sta, Stx, Sty, Stz, Tax, Tay, Trb, Tsb, Tsx, Txa, Txs, Tya,
    // The NMOS part's undocumented instructions: a shift or step and an operation in one
    // (Slo to Isc), operations on the immediate byte (Anc to Sbx), the unstable ones (Ane to
    // Las) in one fixed form, and the opcodes that stop the processor.
    Slo, Rla, Sre, Rra, Sax, Lax, Dcp, Isc, Anc, Alr, Arr, Sbx, Ane, Lxa, Sha, Shx, Shy, Tas, Las, Jam,
    Skip,   // no instruction here: steps over its operand bytes without touching the bus
};

enum class Mode : uint8_t {
    Implied, Accumulator, Immediate, Zp, ZpX, ZpY, Abs, AbsX, AbsY,
    ZpXIndirect,    // (zp,X)
    ZpIndirectY,    // (zp),Y
    ZpIndirect,     // (zp)
    AbsIndirect,    // (abs)
    AbsXIndirect,   // (abs,X)
    Relative,       // one signed offset byte
    ZpRelative,     // a zero-page byte, then a signed offset byte
};

// The first instruction set that has the opcode, in the order of the processor variants
// (0 6502, 1 65C02, 2 the one labelled 65SC02, which has the bit instructions): a row
// belongs to variant v when its `since` is at most v.
enum class Since : uint8_t { Nmos, Cmos, BitOps, Never };

struct OpcodeRow {
    Op op;
    Mode mode;
    // The 65C02's rows: the fixed count of classic timing, with no page-crossing or decimal
    // extras. The NMOS rows: the part's base count (no page crossed, branch not taken); in
    // exact timing the cycles are the bus accesses each routine makes.
    uint8_t cycles;
    Since since;
    char mnemonic[5];
};

constexpr uint8_t modeLength(Mode mode) {
    switch (mode) {
    case Mode::Implied:
    case Mode::Accumulator: return 1;
    case Mode::Abs:
    case Mode::AbsX:
    case Mode::AbsY:
    case Mode::AbsIndirect:
    case Mode::AbsXIndirect:
    case Mode::ZpRelative: return 3;
    default: return 2;
    }
}

// How a disassembler writes a mode's operand after the mnemonic and a blank; empty when
// there is none. The relative forms take the branch target, not the offset byte.
constexpr const char* modeOperandFormat(Mode mode) {
    switch (mode) {
    case Mode::Immediate: return "#$%02X";
    case Mode::Zp: return "$%02X";
    case Mode::ZpX: return "$%02X,X";
    case Mode::ZpY: return "$%02X,Y";
    case Mode::Abs: return "$%04X";
    case Mode::AbsX: return "$%04X,X";
    case Mode::AbsY: return "$%04X,Y";
    case Mode::ZpXIndirect: return "($%02X,X)";
    case Mode::ZpIndirectY: return "($%02X),Y";
    case Mode::ZpIndirect: return "($%02X)";
    case Mode::AbsIndirect: return "($%04X)";
    case Mode::AbsXIndirect: return "($%04X,X)";
    case Mode::Relative: return "$%04X";
    case Mode::ZpRelative: return "$%02X $%04X";
    default: return "";
    }
}

// The 65C02, as classic timing runs it for every model and exact timing for the enhanced //e.
inline constexpr OpcodeRow opcodeRows[256] = {
    {Op::Brk,   Mode::Implied,       0, Since::Nmos,    "BRK"},  // 00 its 7 cycles come with the vector, in the next slice
    {Op::Ora,   Mode::ZpXIndirect,   6, Since::Nmos,    "ORA"},  // 01
    {Op::Skip,  Mode::Immediate,     2, Since::Never,   "???"},  // 02
    {Op::Skip,  Mode::Implied,       2, Since::Never,   "???"},  // 03
    {Op::Tsb,   Mode::Zp,            5, Since::Cmos,    "TSB"},  // 04
    {Op::Ora,   Mode::Zp,            3, Since::Nmos,    "ORA"},  // 05
    {Op::Asl,   Mode::Zp,            5, Since::Nmos,    "ASL"},  // 06
    {Op::Rmb,   Mode::Zp,            5, Since::BitOps,  "RMB0"}, // 07
    {Op::Php,   Mode::Implied,       3, Since::Nmos,    "PHP"},  // 08
    {Op::Ora,   Mode::Immediate,     2, Since::Nmos,    "ORA"},  // 09
    {Op::Asl,   Mode::Accumulator,   2, Since::Nmos,    "ASL"},  // 0A
    {Op::Skip,  Mode::Implied,       1, Since::Never,   "???"},  // 0B one cycle, unlike its neighbours
    {Op::Tsb,   Mode::Abs,           6, Since::Cmos,    "TSB"},  // 0C
    {Op::Ora,   Mode::Abs,           4, Since::Nmos,    "ORA"},  // 0D
    {Op::Asl,   Mode::Abs,           6, Since::Nmos,    "ASL"},  // 0E
    {Op::Skip,  Mode::ZpRelative,    0, Since::BitOps,  "BBR0"}, // 0F three bytes in no time
    {Op::Bpl,   Mode::Relative,      2, Since::Nmos,    "BPL"},  // 10 one more cycle when taken
    {Op::Ora,   Mode::ZpIndirectY,   5, Since::Nmos,    "ORA"},  // 11
    {Op::Ora,   Mode::ZpIndirect,    5, Since::Cmos,    "ORA"},  // 12
    {Op::Skip,  Mode::Implied,       2, Since::Never,   "???"},  // 13
    {Op::Trb,   Mode::Zp,            5, Since::Cmos,    "TRB"},  // 14
    {Op::Ora,   Mode::ZpX,           4, Since::Nmos,    "ORA"},  // 15
    {Op::Asl,   Mode::ZpX,           6, Since::Nmos,    "ASL"},  // 16
    {Op::Rmb,   Mode::Zp,            5, Since::BitOps,  "RMB1"}, // 17
    {Op::Clc,   Mode::Implied,       2, Since::Nmos,    "CLC"},  // 18
    {Op::Ora,   Mode::AbsY,          4, Since::Nmos,    "ORA"},  // 19
    {Op::Inc,   Mode::Accumulator,   2, Since::Cmos,    "INC"},  // 1A
    {Op::Skip,  Mode::Implied,       2, Since::Never,   "???"},  // 1B
    {Op::Trb,   Mode::Abs,           6, Since::Cmos,    "TRB"},  // 1C
    {Op::Ora,   Mode::AbsX,          4, Since::Nmos,    "ORA"},  // 1D
    {Op::Asl,   Mode::AbsX,          7, Since::Nmos,    "ASL"},  // 1E
    {Op::Skip,  Mode::ZpRelative,    0, Since::BitOps,  "BBR1"}, // 1F
    {Op::Jsr,   Mode::Abs,           6, Since::Nmos,    "JSR"},  // 20
    {Op::And,   Mode::ZpXIndirect,   6, Since::Nmos,    "AND"},  // 21
    {Op::Skip,  Mode::Immediate,     2, Since::Never,   "???"},  // 22
    {Op::Skip,  Mode::Implied,       2, Since::Never,   "???"},  // 23
    {Op::Bit,   Mode::Zp,            3, Since::Nmos,    "BIT"},  // 24
    {Op::And,   Mode::Zp,            3, Since::Nmos,    "AND"},  // 25
    {Op::Rol,   Mode::Zp,            5, Since::Nmos,    "ROL"},  // 26
    {Op::Rmb,   Mode::Zp,            5, Since::BitOps,  "RMB2"}, // 27
    {Op::Plp,   Mode::Implied,       4, Since::Nmos,    "PLP"},  // 28
    {Op::And,   Mode::Immediate,     2, Since::Nmos,    "AND"},  // 29
    {Op::Rol,   Mode::Accumulator,   2, Since::Nmos,    "ROL"},  // 2A
    {Op::Skip,  Mode::Implied,       2, Since::Never,   "???"},  // 2B
    {Op::Bit,   Mode::Abs,           4, Since::Nmos,    "BIT"},  // 2C
    {Op::And,   Mode::Abs,           4, Since::Nmos,    "AND"},  // 2D
    {Op::Rol,   Mode::Abs,           6, Since::Nmos,    "ROL"},  // 2E
    {Op::Skip,  Mode::ZpRelative,    0, Since::BitOps,  "BBR2"}, // 2F
    {Op::Bmi,   Mode::Relative,      2, Since::Nmos,    "BMI"},  // 30
    {Op::And,   Mode::ZpIndirectY,   5, Since::Nmos,    "AND"},  // 31
    {Op::And,   Mode::ZpIndirect,    5, Since::Cmos,    "AND"},  // 32
    {Op::Skip,  Mode::Implied,       2, Since::Never,   "???"},  // 33
    {Op::Bit,   Mode::ZpX,           4, Since::Cmos,    "BIT"},  // 34
    {Op::And,   Mode::ZpX,           4, Since::Nmos,    "AND"},  // 35
    {Op::Rol,   Mode::ZpX,           6, Since::Nmos,    "ROL"},  // 36
    {Op::Rmb,   Mode::Zp,            5, Since::BitOps,  "RMB3"}, // 37
    {Op::Sec,   Mode::Implied,       2, Since::Nmos,    "SEC"},  // 38
    {Op::And,   Mode::AbsY,          4, Since::Nmos,    "AND"},  // 39
    {Op::Dec,   Mode::Accumulator,   2, Since::Cmos,    "DEC"},  // 3A
    {Op::Skip,  Mode::Implied,       2, Since::Never,   "???"},  // 3B
    {Op::Bit,   Mode::AbsX,          4, Since::Cmos,    "BIT"},  // 3C
    {Op::And,   Mode::AbsX,          4, Since::Nmos,    "AND"},  // 3D
    {Op::Rol,   Mode::AbsX,          7, Since::Nmos,    "ROL"},  // 3E
    {Op::Skip,  Mode::ZpRelative,    0, Since::BitOps,  "BBR3"}, // 3F
    {Op::Rti,   Mode::Implied,       6, Since::Nmos,    "RTI"},  // 40
    {Op::Eor,   Mode::ZpXIndirect,   6, Since::Nmos,    "EOR"},  // 41
    {Op::Skip,  Mode::Immediate,     2, Since::Never,   "???"},  // 42
    {Op::Skip,  Mode::Implied,       2, Since::Never,   "???"},  // 43
    {Op::Skip,  Mode::Zp,            3, Since::Never,   "???"},  // 44
    {Op::Eor,   Mode::Zp,            3, Since::Nmos,    "EOR"},  // 45
    {Op::Lsr,   Mode::Zp,            5, Since::Nmos,    "LSR"},  // 46
    {Op::Rmb,   Mode::Zp,            5, Since::BitOps,  "RMB4"}, // 47
    {Op::Pha,   Mode::Implied,       3, Since::Nmos,    "PHA"},  // 48
    {Op::Eor,   Mode::Immediate,     2, Since::Nmos,    "EOR"},  // 49
    {Op::Lsr,   Mode::Accumulator,   2, Since::Nmos,    "LSR"},  // 4A
    {Op::Skip,  Mode::Implied,       2, Since::Never,   "???"},  // 4B
    {Op::Jmp,   Mode::Abs,           3, Since::Nmos,    "JMP"},  // 4C
    {Op::Eor,   Mode::Abs,           4, Since::Nmos,    "EOR"},  // 4D
    {Op::Lsr,   Mode::Abs,           6, Since::Nmos,    "LSR"},  // 4E
    {Op::Skip,  Mode::ZpRelative,    0, Since::BitOps,  "BBR4"}, // 4F
    {Op::Bvc,   Mode::Relative,      2, Since::Nmos,    "BVC"},  // 50
    {Op::Eor,   Mode::ZpIndirectY,   5, Since::Nmos,    "EOR"},  // 51
    {Op::Eor,   Mode::ZpIndirect,    5, Since::Cmos,    "EOR"},  // 52
    {Op::Skip,  Mode::Implied,       2, Since::Never,   "???"},  // 53
    {Op::Skip,  Mode::ZpX,           4, Since::Never,   "???"},  // 54
    {Op::Eor,   Mode::ZpX,           4, Since::Nmos,    "EOR"},  // 55
    {Op::Lsr,   Mode::ZpX,           6, Since::Nmos,    "LSR"},  // 56
    {Op::Rmb,   Mode::Zp,            5, Since::BitOps,  "RMB5"}, // 57
    {Op::Cli,   Mode::Implied,       2, Since::Nmos,    "CLI"},  // 58
    {Op::Eor,   Mode::AbsY,          4, Since::Nmos,    "EOR"},  // 59
    {Op::Phy,   Mode::Implied,       3, Since::Cmos,    "PHY"},  // 5A
    {Op::Skip,  Mode::Implied,       2, Since::Never,   "???"},  // 5B
    {Op::Skip,  Mode::Abs,           8, Since::Never,   "???"},  // 5C three bytes in eight cycles
    {Op::Eor,   Mode::AbsX,          4, Since::Nmos,    "EOR"},  // 5D
    {Op::Lsr,   Mode::AbsX,          7, Since::Nmos,    "LSR"},  // 5E
    {Op::Skip,  Mode::ZpRelative,    0, Since::BitOps,  "BBR5"}, // 5F
    {Op::Rts,   Mode::Implied,       6, Since::Nmos,    "RTS"},  // 60
    {Op::Adc,   Mode::ZpXIndirect,   6, Since::Nmos,    "ADC"},  // 61
    {Op::Skip,  Mode::Immediate,     2, Since::Never,   "???"},  // 62
    {Op::Skip,  Mode::Implied,       2, Since::Never,   "???"},  // 63
    {Op::Stz,   Mode::Zp,            3, Since::Cmos,    "STZ"},  // 64
    {Op::Adc,   Mode::Zp,            3, Since::Nmos,    "ADC"},  // 65
    {Op::Ror,   Mode::Zp,            5, Since::Nmos,    "ROR"},  // 66
    {Op::Rmb,   Mode::Zp,            5, Since::BitOps,  "RMB6"}, // 67
    {Op::Pla,   Mode::Implied,       4, Since::Nmos,    "PLA"},  // 68
    {Op::Adc,   Mode::Immediate,     2, Since::Nmos,    "ADC"},  // 69
    {Op::Ror,   Mode::Accumulator,   2, Since::Nmos,    "ROR"},  // 6A
    {Op::Skip,  Mode::Implied,       2, Since::Never,   "???"},  // 6B
    {Op::Jmp,   Mode::AbsIndirect,   5, Since::Nmos,    "JMP"},  // 6C the pointer's second byte comes from the next address, across pages too
    {Op::Adc,   Mode::Abs,           4, Since::Nmos,    "ADC"},  // 6D
    {Op::Ror,   Mode::Abs,           6, Since::Nmos,    "ROR"},  // 6E
    {Op::Skip,  Mode::ZpRelative,    0, Since::BitOps,  "BBR6"}, // 6F
    {Op::Bvs,   Mode::Relative,      2, Since::Nmos,    "BVS"},  // 70
    {Op::Adc,   Mode::ZpIndirectY,   5, Since::Nmos,    "ADC"},  // 71
    {Op::Adc,   Mode::ZpIndirect,    5, Since::Cmos,    "ADC"},  // 72
    {Op::Skip,  Mode::Implied,       2, Since::Never,   "???"},  // 73
    {Op::Stz,   Mode::ZpX,           4, Since::Cmos,    "STZ"},  // 74
    {Op::Adc,   Mode::ZpX,           4, Since::Nmos,    "ADC"},  // 75
    {Op::Ror,   Mode::ZpX,           6, Since::Nmos,    "ROR"},  // 76
    {Op::Rmb,   Mode::Zp,            5, Since::BitOps,  "RMB7"}, // 77
    {Op::Sei,   Mode::Implied,       2, Since::Nmos,    "SEI"},  // 78
    {Op::Adc,   Mode::AbsY,          4, Since::Nmos,    "ADC"},  // 79
    {Op::Ply,   Mode::Implied,       4, Since::Cmos,    "PLY"},  // 7A
    {Op::Skip,  Mode::Implied,       2, Since::Never,   "???"},  // 7B
    {Op::Jmp,   Mode::AbsXIndirect,  5, Since::Cmos,    "JMP"},  // 7C
    {Op::Adc,   Mode::AbsX,          4, Since::Nmos,    "ADC"},  // 7D
    {Op::Ror,   Mode::AbsX,          7, Since::Nmos,    "ROR"},  // 7E
    {Op::Skip,  Mode::ZpRelative,    0, Since::BitOps,  "BBR7"}, // 7F
    {Op::Bra,   Mode::Relative,      2, Since::Cmos,    "BRA"},  // 80
    {Op::Sta,   Mode::ZpXIndirect,   6, Since::Nmos,    "STA"},  // 81
    {Op::Skip,  Mode::Immediate,     2, Since::Never,   "???"},  // 82
    {Op::Skip,  Mode::Implied,       2, Since::Never,   "???"},  // 83
    {Op::Sty,   Mode::Zp,            3, Since::Nmos,    "STY"},  // 84
    {Op::Sta,   Mode::Zp,            3, Since::Nmos,    "STA"},  // 85
    {Op::Stx,   Mode::Zp,            3, Since::Nmos,    "STX"},  // 86
    {Op::Smb,   Mode::Zp,            5, Since::BitOps,  "SMB0"}, // 87
    {Op::Dey,   Mode::Implied,       2, Since::Nmos,    "DEY"},  // 88
    {Op::Bit,   Mode::Immediate,     2, Since::Cmos,    "BIT"},  // 89 sets only Z
    {Op::Txa,   Mode::Implied,       2, Since::Nmos,    "TXA"},  // 8A
    {Op::Skip,  Mode::Implied,       2, Since::Never,   "???"},  // 8B
    {Op::Sty,   Mode::Abs,           4, Since::Nmos,    "STY"},  // 8C
    {Op::Sta,   Mode::Abs,           4, Since::Nmos,    "STA"},  // 8D
    {Op::Stx,   Mode::Abs,           4, Since::Nmos,    "STX"},  // 8E
    {Op::Skip,  Mode::ZpRelative,    0, Since::BitOps,  "BBS0"}, // 8F
    {Op::Bcc,   Mode::Relative,      2, Since::Nmos,    "BCC"},  // 90
    {Op::Sta,   Mode::ZpIndirectY,   6, Since::Nmos,    "STA"},  // 91
    {Op::Sta,   Mode::ZpIndirect,    6, Since::Cmos,    "STA"},  // 92
    {Op::Skip,  Mode::Implied,       2, Since::Never,   "???"},  // 93
    {Op::Sty,   Mode::ZpX,           4, Since::Nmos,    "STY"},  // 94
    {Op::Sta,   Mode::ZpX,           4, Since::Nmos,    "STA"},  // 95
    {Op::Stx,   Mode::ZpY,           4, Since::Nmos,    "STX"},  // 96
    {Op::Smb,   Mode::Zp,            5, Since::BitOps,  "SMB1"}, // 97
    {Op::Tya,   Mode::Implied,       2, Since::Nmos,    "TYA"},  // 98
    {Op::Sta,   Mode::AbsY,          5, Since::Nmos,    "STA"},  // 99
    {Op::Txs,   Mode::Implied,       2, Since::Nmos,    "TXS"},  // 9A
    {Op::Skip,  Mode::Implied,       2, Since::Never,   "???"},  // 9B
    {Op::Stz,   Mode::Abs,           4, Since::Cmos,    "STZ"},  // 9C
    {Op::Sta,   Mode::AbsX,          5, Since::Nmos,    "STA"},  // 9D
    {Op::Stz,   Mode::AbsX,          5, Since::Cmos,    "STZ"},  // 9E
    {Op::Skip,  Mode::ZpRelative,    0, Since::BitOps,  "BBS1"}, // 9F
    {Op::Ldy,   Mode::Immediate,     2, Since::Nmos,    "LDY"},  // A0
    {Op::Lda,   Mode::ZpXIndirect,   6, Since::Nmos,    "LDA"},  // A1
    {Op::Ldx,   Mode::Immediate,     2, Since::Nmos,    "LDX"},  // A2
    {Op::Skip,  Mode::Implied,       2, Since::Never,   "???"},  // A3
    {Op::Ldy,   Mode::Zp,            3, Since::Nmos,    "LDY"},  // A4
    {Op::Lda,   Mode::Zp,            3, Since::Nmos,    "LDA"},  // A5
    {Op::Ldx,   Mode::Zp,            3, Since::Nmos,    "LDX"},  // A6
    {Op::Smb,   Mode::Zp,            5, Since::BitOps,  "SMB2"}, // A7
    {Op::Tay,   Mode::Implied,       2, Since::Nmos,    "TAY"},  // A8
    {Op::Lda,   Mode::Immediate,     2, Since::Nmos,    "LDA"},  // A9
    {Op::Tax,   Mode::Implied,       2, Since::Nmos,    "TAX"},  // AA
    {Op::Skip,  Mode::Implied,       2, Since::Never,   "???"},  // AB
    {Op::Ldy,   Mode::Abs,           4, Since::Nmos,    "LDY"},  // AC
    {Op::Lda,   Mode::Abs,           4, Since::Nmos,    "LDA"},  // AD
    {Op::Ldx,   Mode::Abs,           4, Since::Nmos,    "LDX"},  // AE
    {Op::Skip,  Mode::ZpRelative,    0, Since::BitOps,  "BBS2"}, // AF
    {Op::Bcs,   Mode::Relative,      2, Since::Nmos,    "BCS"},  // B0
    {Op::Lda,   Mode::ZpIndirectY,   5, Since::Nmos,    "LDA"},  // B1
    {Op::Lda,   Mode::ZpIndirect,    5, Since::Cmos,    "LDA"},  // B2
    {Op::Skip,  Mode::Implied,       2, Since::Never,   "???"},  // B3
    {Op::Ldy,   Mode::ZpX,           4, Since::Nmos,    "LDY"},  // B4
    {Op::Lda,   Mode::ZpX,           4, Since::Nmos,    "LDA"},  // B5
    {Op::Ldx,   Mode::ZpY,           4, Since::Nmos,    "LDX"},  // B6
    {Op::Smb,   Mode::Zp,            5, Since::BitOps,  "SMB3"}, // B7
    {Op::Clv,   Mode::Implied,       2, Since::Nmos,    "CLV"},  // B8
    {Op::Lda,   Mode::AbsY,          4, Since::Nmos,    "LDA"},  // B9
    {Op::Tsx,   Mode::Implied,       2, Since::Nmos,    "TSX"},  // BA
    {Op::Skip,  Mode::Implied,       2, Since::Never,   "???"},  // BB
    {Op::Ldy,   Mode::AbsX,          4, Since::Nmos,    "LDY"},  // BC
    {Op::Lda,   Mode::AbsX,          4, Since::Nmos,    "LDA"},  // BD
    {Op::Ldx,   Mode::AbsY,          4, Since::Nmos,    "LDX"},  // BE
    {Op::Skip,  Mode::ZpRelative,    0, Since::BitOps,  "BBS3"}, // BF
    {Op::Cpy,   Mode::Immediate,     2, Since::Nmos,    "CPY"},  // C0
    {Op::Cmp,   Mode::ZpXIndirect,   6, Since::Nmos,    "CMP"},  // C1
    {Op::Skip,  Mode::Immediate,     2, Since::Never,   "???"},  // C2
    {Op::Skip,  Mode::Implied,       2, Since::Never,   "???"},  // C3
    {Op::Cpy,   Mode::Zp,            3, Since::Nmos,    "CPY"},  // C4
    {Op::Cmp,   Mode::Zp,            3, Since::Nmos,    "CMP"},  // C5
    {Op::Dec,   Mode::Zp,            5, Since::Nmos,    "DEC"},  // C6
    {Op::Smb,   Mode::Zp,            5, Since::BitOps,  "SMB4"}, // C7
    {Op::Iny,   Mode::Implied,       2, Since::Nmos,    "INY"},  // C8
    {Op::Cmp,   Mode::Immediate,     2, Since::Nmos,    "CMP"},  // C9
    {Op::Dex,   Mode::Implied,       2, Since::Nmos,    "DEX"},  // CA
    {Op::Skip,  Mode::Implied,       2, Since::Never,   "???"},  // CB
    {Op::Cpy,   Mode::Abs,           4, Since::Nmos,    "CPY"},  // CC
    {Op::Cmp,   Mode::Abs,           4, Since::Nmos,    "CMP"},  // CD
    {Op::Dec,   Mode::Abs,           6, Since::Nmos,    "DEC"},  // CE
    {Op::Skip,  Mode::ZpRelative,    0, Since::BitOps,  "BBS4"}, // CF
    {Op::Bne,   Mode::Relative,      2, Since::Nmos,    "BNE"},  // D0
    {Op::Cmp,   Mode::ZpIndirectY,   5, Since::Nmos,    "CMP"},  // D1
    {Op::Cmp,   Mode::ZpIndirect,    5, Since::Cmos,    "CMP"},  // D2
    {Op::Skip,  Mode::Implied,       2, Since::Never,   "???"},  // D3
    {Op::Skip,  Mode::ZpX,           4, Since::Never,   "???"},  // D4
    {Op::Cmp,   Mode::ZpX,           4, Since::Nmos,    "CMP"},  // D5
    {Op::Dec,   Mode::ZpX,           6, Since::Nmos,    "DEC"},  // D6
    {Op::Smb,   Mode::Zp,            5, Since::BitOps,  "SMB5"}, // D7
    {Op::Cld,   Mode::Implied,       2, Since::Nmos,    "CLD"},  // D8
    {Op::Cmp,   Mode::AbsY,          4, Since::Nmos,    "CMP"},  // D9
    {Op::Phx,   Mode::Implied,       3, Since::Cmos,    "PHX"},  // DA
    {Op::Skip,  Mode::Implied,       2, Since::Never,   "???"},  // DB
    {Op::Skip,  Mode::AbsX,          4, Since::Never,   "???"},  // DC
    {Op::Cmp,   Mode::AbsX,          4, Since::Nmos,    "CMP"},  // DD
    {Op::Dec,   Mode::AbsX,          7, Since::Nmos,    "DEC"},  // DE
    {Op::Skip,  Mode::ZpRelative,    0, Since::BitOps,  "BBS5"}, // DF
    {Op::Cpx,   Mode::Immediate,     2, Since::Nmos,    "CPX"},  // E0
    {Op::Sbc,   Mode::ZpXIndirect,   6, Since::Nmos,    "SBC"},  // E1
    {Op::Skip,  Mode::Immediate,     2, Since::Never,   "???"},  // E2
    {Op::Skip,  Mode::Implied,       2, Since::Never,   "???"},  // E3
    {Op::Cpx,   Mode::Zp,            3, Since::Nmos,    "CPX"},  // E4
    {Op::Sbc,   Mode::Zp,            3, Since::Nmos,    "SBC"},  // E5
    {Op::Inc,   Mode::Zp,            5, Since::Nmos,    "INC"},  // E6
    {Op::Smb,   Mode::Zp,            5, Since::BitOps,  "SMB6"}, // E7
    {Op::Inx,   Mode::Implied,       2, Since::Nmos,    "INX"},  // E8
    {Op::Sbc,   Mode::Immediate,     2, Since::Nmos,    "SBC"},  // E9
    {Op::Nop,   Mode::Implied,       2, Since::Nmos,    "NOP"},  // EA
    {Op::Skip,  Mode::Implied,       2, Since::Never,   "???"},  // EB
    {Op::Cpx,   Mode::Abs,           4, Since::Nmos,    "CPX"},  // EC
    {Op::Sbc,   Mode::Abs,           4, Since::Nmos,    "SBC"},  // ED
    {Op::Inc,   Mode::Abs,           6, Since::Nmos,    "INC"},  // EE
    {Op::Skip,  Mode::ZpRelative,    0, Since::BitOps,  "BBS6"}, // EF
    {Op::Beq,   Mode::Relative,      2, Since::Nmos,    "BEQ"},  // F0
    {Op::Sbc,   Mode::ZpIndirectY,   5, Since::Nmos,    "SBC"},  // F1
    {Op::Sbc,   Mode::ZpIndirect,    5, Since::Cmos,    "SBC"},  // F2
    {Op::Skip,  Mode::Implied,       2, Since::Never,   "???"},  // F3
    {Op::Skip,  Mode::ZpX,           4, Since::Never,   "???"},  // F4
    {Op::Sbc,   Mode::ZpX,           4, Since::Nmos,    "SBC"},  // F5
    {Op::Inc,   Mode::ZpX,           6, Since::Nmos,    "INC"},  // F6
    {Op::Smb,   Mode::Zp,            5, Since::BitOps,  "SMB7"}, // F7
    {Op::Sed,   Mode::Implied,       2, Since::Nmos,    "SED"},  // F8
    {Op::Sbc,   Mode::AbsY,          4, Since::Nmos,    "SBC"},  // F9
    {Op::Plx,   Mode::Implied,       4, Since::Cmos,    "PLX"},  // FA
    {Op::Skip,  Mode::Implied,       2, Since::Never,   "???"},  // FB
    {Op::Skip,  Mode::AbsX,          4, Since::Never,   "???"},  // FC
    {Op::Sbc,   Mode::AbsX,          4, Since::Nmos,    "SBC"},  // FD
    {Op::Inc,   Mode::AbsX,          7, Since::Nmos,    "INC"},  // FE
    {Op::Skip,  Mode::ZpRelative,    0, Since::BitOps,  "BBS7"}, // FF
};

// The NMOS 6502 of the ][, the ][ Plus and the unenhanced //e, as exact timing runs it. Its
// documented set is `since` Nmos; the undocumented rows are `since` Never (the disassembler
// shows them as "???") but keep their names, and the processor runs every one of them.
inline constexpr OpcodeRow nmosOpcodeRows[256] = {
    {Op::Brk,  Mode::Implied,       7, Since::Nmos,   "BRK"},  // 00 the vector's two cycles come in the next slice
    {Op::Ora,  Mode::ZpXIndirect,   6, Since::Nmos,   "ORA"},  // 01
    {Op::Jam,  Mode::Implied,       0, Since::Never,  "JAM"},  // 02 stops the processor until reset
    {Op::Slo,  Mode::ZpXIndirect,   8, Since::Never,  "SLO"},  // 03
    {Op::Nop,  Mode::Zp,            3, Since::Never,  "NOP"},  // 04
    {Op::Ora,  Mode::Zp,            3, Since::Nmos,   "ORA"},  // 05
    {Op::Asl,  Mode::Zp,            5, Since::Nmos,   "ASL"},  // 06
    {Op::Slo,  Mode::Zp,            5, Since::Never,  "SLO"},  // 07
    {Op::Php,  Mode::Implied,       3, Since::Nmos,   "PHP"},  // 08
    {Op::Ora,  Mode::Immediate,     2, Since::Nmos,   "ORA"},  // 09
    {Op::Asl,  Mode::Accumulator,   2, Since::Nmos,   "ASL"},  // 0A
    {Op::Anc,  Mode::Immediate,     2, Since::Never,  "ANC"},  // 0B
    {Op::Nop,  Mode::Abs,           4, Since::Never,  "NOP"},  // 0C
    {Op::Ora,  Mode::Abs,           4, Since::Nmos,   "ORA"},  // 0D
    {Op::Asl,  Mode::Abs,           6, Since::Nmos,   "ASL"},  // 0E
    {Op::Slo,  Mode::Abs,           6, Since::Never,  "SLO"},  // 0F
    {Op::Bpl,  Mode::Relative,      2, Since::Nmos,   "BPL"},  // 10
    {Op::Ora,  Mode::ZpIndirectY,   5, Since::Nmos,   "ORA"},  // 11
    {Op::Jam,  Mode::Implied,       0, Since::Never,  "JAM"},  // 12
    {Op::Slo,  Mode::ZpIndirectY,   8, Since::Never,  "SLO"},  // 13
    {Op::Nop,  Mode::ZpX,           4, Since::Never,  "NOP"},  // 14
    {Op::Ora,  Mode::ZpX,           4, Since::Nmos,   "ORA"},  // 15
    {Op::Asl,  Mode::ZpX,           6, Since::Nmos,   "ASL"},  // 16
    {Op::Slo,  Mode::ZpX,           6, Since::Never,  "SLO"},  // 17
    {Op::Clc,  Mode::Implied,       2, Since::Nmos,   "CLC"},  // 18
    {Op::Ora,  Mode::AbsY,          4, Since::Nmos,   "ORA"},  // 19
    {Op::Nop,  Mode::Implied,       2, Since::Never,  "NOP"},  // 1A
    {Op::Slo,  Mode::AbsY,          7, Since::Never,  "SLO"},  // 1B
    {Op::Nop,  Mode::AbsX,          4, Since::Never,  "NOP"},  // 1C
    {Op::Ora,  Mode::AbsX,          4, Since::Nmos,   "ORA"},  // 1D
    {Op::Asl,  Mode::AbsX,          7, Since::Nmos,   "ASL"},  // 1E
    {Op::Slo,  Mode::AbsX,          7, Since::Never,  "SLO"},  // 1F
    {Op::Jsr,  Mode::Abs,           6, Since::Nmos,   "JSR"},  // 20
    {Op::And,  Mode::ZpXIndirect,   6, Since::Nmos,   "AND"},  // 21
    {Op::Jam,  Mode::Implied,       0, Since::Never,  "JAM"},  // 22
    {Op::Rla,  Mode::ZpXIndirect,   8, Since::Never,  "RLA"},  // 23
    {Op::Bit,  Mode::Zp,            3, Since::Nmos,   "BIT"},  // 24
    {Op::And,  Mode::Zp,            3, Since::Nmos,   "AND"},  // 25
    {Op::Rol,  Mode::Zp,            5, Since::Nmos,   "ROL"},  // 26
    {Op::Rla,  Mode::Zp,            5, Since::Never,  "RLA"},  // 27
    {Op::Plp,  Mode::Implied,       4, Since::Nmos,   "PLP"},  // 28
    {Op::And,  Mode::Immediate,     2, Since::Nmos,   "AND"},  // 29
    {Op::Rol,  Mode::Accumulator,   2, Since::Nmos,   "ROL"},  // 2A
    {Op::Anc,  Mode::Immediate,     2, Since::Never,  "ANC"},  // 2B
    {Op::Bit,  Mode::Abs,           4, Since::Nmos,   "BIT"},  // 2C
    {Op::And,  Mode::Abs,           4, Since::Nmos,   "AND"},  // 2D
    {Op::Rol,  Mode::Abs,           6, Since::Nmos,   "ROL"},  // 2E
    {Op::Rla,  Mode::Abs,           6, Since::Never,  "RLA"},  // 2F
    {Op::Bmi,  Mode::Relative,      2, Since::Nmos,   "BMI"},  // 30
    {Op::And,  Mode::ZpIndirectY,   5, Since::Nmos,   "AND"},  // 31
    {Op::Jam,  Mode::Implied,       0, Since::Never,  "JAM"},  // 32
    {Op::Rla,  Mode::ZpIndirectY,   8, Since::Never,  "RLA"},  // 33
    {Op::Nop,  Mode::ZpX,           4, Since::Never,  "NOP"},  // 34
    {Op::And,  Mode::ZpX,           4, Since::Nmos,   "AND"},  // 35
    {Op::Rol,  Mode::ZpX,           6, Since::Nmos,   "ROL"},  // 36
    {Op::Rla,  Mode::ZpX,           6, Since::Never,  "RLA"},  // 37
    {Op::Sec,  Mode::Implied,       2, Since::Nmos,   "SEC"},  // 38
    {Op::And,  Mode::AbsY,          4, Since::Nmos,   "AND"},  // 39
    {Op::Nop,  Mode::Implied,       2, Since::Never,  "NOP"},  // 3A
    {Op::Rla,  Mode::AbsY,          7, Since::Never,  "RLA"},  // 3B
    {Op::Nop,  Mode::AbsX,          4, Since::Never,  "NOP"},  // 3C
    {Op::And,  Mode::AbsX,          4, Since::Nmos,   "AND"},  // 3D
    {Op::Rol,  Mode::AbsX,          7, Since::Nmos,   "ROL"},  // 3E
    {Op::Rla,  Mode::AbsX,          7, Since::Never,  "RLA"},  // 3F
    {Op::Rti,  Mode::Implied,       6, Since::Nmos,   "RTI"},  // 40
    {Op::Eor,  Mode::ZpXIndirect,   6, Since::Nmos,   "EOR"},  // 41
    {Op::Jam,  Mode::Implied,       0, Since::Never,  "JAM"},  // 42
    {Op::Sre,  Mode::ZpXIndirect,   8, Since::Never,  "SRE"},  // 43
    {Op::Nop,  Mode::Zp,            3, Since::Never,  "NOP"},  // 44
    {Op::Eor,  Mode::Zp,            3, Since::Nmos,   "EOR"},  // 45
    {Op::Lsr,  Mode::Zp,            5, Since::Nmos,   "LSR"},  // 46
    {Op::Sre,  Mode::Zp,            5, Since::Never,  "SRE"},  // 47
    {Op::Pha,  Mode::Implied,       3, Since::Nmos,   "PHA"},  // 48
    {Op::Eor,  Mode::Immediate,     2, Since::Nmos,   "EOR"},  // 49
    {Op::Lsr,  Mode::Accumulator,   2, Since::Nmos,   "LSR"},  // 4A
    {Op::Alr,  Mode::Immediate,     2, Since::Never,  "ALR"},  // 4B
    {Op::Jmp,  Mode::Abs,           3, Since::Nmos,   "JMP"},  // 4C
    {Op::Eor,  Mode::Abs,           4, Since::Nmos,   "EOR"},  // 4D
    {Op::Lsr,  Mode::Abs,           6, Since::Nmos,   "LSR"},  // 4E
    {Op::Sre,  Mode::Abs,           6, Since::Never,  "SRE"},  // 4F
    {Op::Bvc,  Mode::Relative,      2, Since::Nmos,   "BVC"},  // 50
    {Op::Eor,  Mode::ZpIndirectY,   5, Since::Nmos,   "EOR"},  // 51
    {Op::Jam,  Mode::Implied,       0, Since::Never,  "JAM"},  // 52
    {Op::Sre,  Mode::ZpIndirectY,   8, Since::Never,  "SRE"},  // 53
    {Op::Nop,  Mode::ZpX,           4, Since::Never,  "NOP"},  // 54
    {Op::Eor,  Mode::ZpX,           4, Since::Nmos,   "EOR"},  // 55
    {Op::Lsr,  Mode::ZpX,           6, Since::Nmos,   "LSR"},  // 56
    {Op::Sre,  Mode::ZpX,           6, Since::Never,  "SRE"},  // 57
    {Op::Cli,  Mode::Implied,       2, Since::Nmos,   "CLI"},  // 58
    {Op::Eor,  Mode::AbsY,          4, Since::Nmos,   "EOR"},  // 59
    {Op::Nop,  Mode::Implied,       2, Since::Never,  "NOP"},  // 5A
    {Op::Sre,  Mode::AbsY,          7, Since::Never,  "SRE"},  // 5B
    {Op::Nop,  Mode::AbsX,          4, Since::Never,  "NOP"},  // 5C
    {Op::Eor,  Mode::AbsX,          4, Since::Nmos,   "EOR"},  // 5D
    {Op::Lsr,  Mode::AbsX,          7, Since::Nmos,   "LSR"},  // 5E
    {Op::Sre,  Mode::AbsX,          7, Since::Never,  "SRE"},  // 5F
    {Op::Rts,  Mode::Implied,       6, Since::Nmos,   "RTS"},  // 60
    {Op::Adc,  Mode::ZpXIndirect,   6, Since::Nmos,   "ADC"},  // 61
    {Op::Jam,  Mode::Implied,       0, Since::Never,  "JAM"},  // 62
    {Op::Rra,  Mode::ZpXIndirect,   8, Since::Never,  "RRA"},  // 63
    {Op::Nop,  Mode::Zp,            3, Since::Never,  "NOP"},  // 64
    {Op::Adc,  Mode::Zp,            3, Since::Nmos,   "ADC"},  // 65
    {Op::Ror,  Mode::Zp,            5, Since::Nmos,   "ROR"},  // 66
    {Op::Rra,  Mode::Zp,            5, Since::Never,  "RRA"},  // 67
    {Op::Pla,  Mode::Implied,       4, Since::Nmos,   "PLA"},  // 68
    {Op::Adc,  Mode::Immediate,     2, Since::Nmos,   "ADC"},  // 69
    {Op::Ror,  Mode::Accumulator,   2, Since::Nmos,   "ROR"},  // 6A
    {Op::Arr,  Mode::Immediate,     2, Since::Never,  "ARR"},  // 6B AND, then ROR with its own flags
    {Op::Jmp,  Mode::AbsIndirect,   5, Since::Nmos,   "JMP"},  // 6C the pointer's second byte from the same page
    {Op::Adc,  Mode::Abs,           4, Since::Nmos,   "ADC"},  // 6D
    {Op::Ror,  Mode::Abs,           6, Since::Nmos,   "ROR"},  // 6E
    {Op::Rra,  Mode::Abs,           6, Since::Never,  "RRA"},  // 6F
    {Op::Bvs,  Mode::Relative,      2, Since::Nmos,   "BVS"},  // 70
    {Op::Adc,  Mode::ZpIndirectY,   5, Since::Nmos,   "ADC"},  // 71
    {Op::Jam,  Mode::Implied,       0, Since::Never,  "JAM"},  // 72
    {Op::Rra,  Mode::ZpIndirectY,   8, Since::Never,  "RRA"},  // 73
    {Op::Nop,  Mode::ZpX,           4, Since::Never,  "NOP"},  // 74
    {Op::Adc,  Mode::ZpX,           4, Since::Nmos,   "ADC"},  // 75
    {Op::Ror,  Mode::ZpX,           6, Since::Nmos,   "ROR"},  // 76
    {Op::Rra,  Mode::ZpX,           6, Since::Never,  "RRA"},  // 77
    {Op::Sei,  Mode::Implied,       2, Since::Nmos,   "SEI"},  // 78
    {Op::Adc,  Mode::AbsY,          4, Since::Nmos,   "ADC"},  // 79
    {Op::Nop,  Mode::Implied,       2, Since::Never,  "NOP"},  // 7A
    {Op::Rra,  Mode::AbsY,          7, Since::Never,  "RRA"},  // 7B
    {Op::Nop,  Mode::AbsX,          4, Since::Never,  "NOP"},  // 7C
    {Op::Adc,  Mode::AbsX,          4, Since::Nmos,   "ADC"},  // 7D
    {Op::Ror,  Mode::AbsX,          7, Since::Nmos,   "ROR"},  // 7E
    {Op::Rra,  Mode::AbsX,          7, Since::Never,  "RRA"},  // 7F
    {Op::Nop,  Mode::Immediate,     2, Since::Never,  "NOP"},  // 80
    {Op::Sta,  Mode::ZpXIndirect,   6, Since::Nmos,   "STA"},  // 81
    {Op::Nop,  Mode::Immediate,     2, Since::Never,  "NOP"},  // 82
    {Op::Sax,  Mode::ZpXIndirect,   6, Since::Never,  "SAX"},  // 83
    {Op::Sty,  Mode::Zp,            3, Since::Nmos,   "STY"},  // 84
    {Op::Sta,  Mode::Zp,            3, Since::Nmos,   "STA"},  // 85
    {Op::Stx,  Mode::Zp,            3, Since::Nmos,   "STX"},  // 86
    {Op::Sax,  Mode::Zp,            3, Since::Never,  "SAX"},  // 87
    {Op::Dey,  Mode::Implied,       2, Since::Nmos,   "DEY"},  // 88
    {Op::Nop,  Mode::Immediate,     2, Since::Never,  "NOP"},  // 89
    {Op::Txa,  Mode::Implied,       2, Since::Nmos,   "TXA"},  // 8A
    {Op::Ane,  Mode::Immediate,     2, Since::Never,  "ANE"},  // 8B unstable: here (A OR $EE) AND X AND #
    {Op::Sty,  Mode::Abs,           4, Since::Nmos,   "STY"},  // 8C
    {Op::Sta,  Mode::Abs,           4, Since::Nmos,   "STA"},  // 8D
    {Op::Stx,  Mode::Abs,           4, Since::Nmos,   "STX"},  // 8E
    {Op::Sax,  Mode::Abs,           4, Since::Never,  "SAX"},  // 8F
    {Op::Bcc,  Mode::Relative,      2, Since::Nmos,   "BCC"},  // 90
    {Op::Sta,  Mode::ZpIndirectY,   6, Since::Nmos,   "STA"},  // 91
    {Op::Jam,  Mode::Implied,       0, Since::Never,  "JAM"},  // 92
    {Op::Sha,  Mode::ZpIndirectY,   6, Since::Never,  "SHA"},  // 93 stores A AND X AND (base high + 1)
    {Op::Sty,  Mode::ZpX,           4, Since::Nmos,   "STY"},  // 94
    {Op::Sta,  Mode::ZpX,           4, Since::Nmos,   "STA"},  // 95
    {Op::Stx,  Mode::ZpY,           4, Since::Nmos,   "STX"},  // 96
    {Op::Sax,  Mode::ZpY,           4, Since::Never,  "SAX"},  // 97
    {Op::Tya,  Mode::Implied,       2, Since::Nmos,   "TYA"},  // 98
    {Op::Sta,  Mode::AbsY,          5, Since::Nmos,   "STA"},  // 99
    {Op::Txs,  Mode::Implied,       2, Since::Nmos,   "TXS"},  // 9A
    {Op::Tas,  Mode::AbsY,          5, Since::Never,  "TAS"},  // 9B S := A AND X, then stores it as SHA does
    {Op::Shy,  Mode::AbsX,          5, Since::Never,  "SHY"},  // 9C stores Y as SHA stores A AND X
    {Op::Sta,  Mode::AbsX,          5, Since::Nmos,   "STA"},  // 9D
    {Op::Shx,  Mode::AbsY,          5, Since::Never,  "SHX"},  // 9E stores X as SHA stores A AND X
    {Op::Sha,  Mode::AbsY,          5, Since::Never,  "SHA"},  // 9F as $93
    {Op::Ldy,  Mode::Immediate,     2, Since::Nmos,   "LDY"},  // A0
    {Op::Lda,  Mode::ZpXIndirect,   6, Since::Nmos,   "LDA"},  // A1
    {Op::Ldx,  Mode::Immediate,     2, Since::Nmos,   "LDX"},  // A2
    {Op::Lax,  Mode::ZpXIndirect,   6, Since::Never,  "LAX"},  // A3
    {Op::Ldy,  Mode::Zp,            3, Since::Nmos,   "LDY"},  // A4
    {Op::Lda,  Mode::Zp,            3, Since::Nmos,   "LDA"},  // A5
    {Op::Ldx,  Mode::Zp,            3, Since::Nmos,   "LDX"},  // A6
    {Op::Lax,  Mode::Zp,            3, Since::Never,  "LAX"},  // A7
    {Op::Tay,  Mode::Implied,       2, Since::Nmos,   "TAY"},  // A8
    {Op::Lda,  Mode::Immediate,     2, Since::Nmos,   "LDA"},  // A9
    {Op::Tax,  Mode::Implied,       2, Since::Nmos,   "TAX"},  // AA
    {Op::Lxa,  Mode::Immediate,     2, Since::Never,  "LXA"},  // AB unstable: here A, X := (A OR $EE) AND #
    {Op::Ldy,  Mode::Abs,           4, Since::Nmos,   "LDY"},  // AC
    {Op::Lda,  Mode::Abs,           4, Since::Nmos,   "LDA"},  // AD
    {Op::Ldx,  Mode::Abs,           4, Since::Nmos,   "LDX"},  // AE
    {Op::Lax,  Mode::Abs,           4, Since::Never,  "LAX"},  // AF
    {Op::Bcs,  Mode::Relative,      2, Since::Nmos,   "BCS"},  // B0
    {Op::Lda,  Mode::ZpIndirectY,   5, Since::Nmos,   "LDA"},  // B1
    {Op::Jam,  Mode::Implied,       0, Since::Never,  "JAM"},  // B2
    {Op::Lax,  Mode::ZpIndirectY,   5, Since::Never,  "LAX"},  // B3
    {Op::Ldy,  Mode::ZpX,           4, Since::Nmos,   "LDY"},  // B4
    {Op::Lda,  Mode::ZpX,           4, Since::Nmos,   "LDA"},  // B5
    {Op::Ldx,  Mode::ZpY,           4, Since::Nmos,   "LDX"},  // B6
    {Op::Lax,  Mode::ZpY,           4, Since::Never,  "LAX"},  // B7
    {Op::Clv,  Mode::Implied,       2, Since::Nmos,   "CLV"},  // B8
    {Op::Lda,  Mode::AbsY,          4, Since::Nmos,   "LDA"},  // B9
    {Op::Tsx,  Mode::Implied,       2, Since::Nmos,   "TSX"},  // BA
    {Op::Las,  Mode::AbsY,          4, Since::Never,  "LAS"},  // BB
    {Op::Ldy,  Mode::AbsX,          4, Since::Nmos,   "LDY"},  // BC
    {Op::Lda,  Mode::AbsX,          4, Since::Nmos,   "LDA"},  // BD
    {Op::Ldx,  Mode::AbsY,          4, Since::Nmos,   "LDX"},  // BE
    {Op::Lax,  Mode::AbsY,          4, Since::Never,  "LAX"},  // BF
    {Op::Cpy,  Mode::Immediate,     2, Since::Nmos,   "CPY"},  // C0
    {Op::Cmp,  Mode::ZpXIndirect,   6, Since::Nmos,   "CMP"},  // C1
    {Op::Nop,  Mode::Immediate,     2, Since::Never,  "NOP"},  // C2
    {Op::Dcp,  Mode::ZpXIndirect,   8, Since::Never,  "DCP"},  // C3
    {Op::Cpy,  Mode::Zp,            3, Since::Nmos,   "CPY"},  // C4
    {Op::Cmp,  Mode::Zp,            3, Since::Nmos,   "CMP"},  // C5
    {Op::Dec,  Mode::Zp,            5, Since::Nmos,   "DEC"},  // C6
    {Op::Dcp,  Mode::Zp,            5, Since::Never,  "DCP"},  // C7
    {Op::Iny,  Mode::Implied,       2, Since::Nmos,   "INY"},  // C8
    {Op::Cmp,  Mode::Immediate,     2, Since::Nmos,   "CMP"},  // C9
    {Op::Dex,  Mode::Implied,       2, Since::Nmos,   "DEX"},  // CA
    {Op::Sbx,  Mode::Immediate,     2, Since::Never,  "SBX"},  // CB X := (A AND X) - #, C as CMP
    {Op::Cpy,  Mode::Abs,           4, Since::Nmos,   "CPY"},  // CC
    {Op::Cmp,  Mode::Abs,           4, Since::Nmos,   "CMP"},  // CD
    {Op::Dec,  Mode::Abs,           6, Since::Nmos,   "DEC"},  // CE
    {Op::Dcp,  Mode::Abs,           6, Since::Never,  "DCP"},  // CF
    {Op::Bne,  Mode::Relative,      2, Since::Nmos,   "BNE"},  // D0
    {Op::Cmp,  Mode::ZpIndirectY,   5, Since::Nmos,   "CMP"},  // D1
    {Op::Jam,  Mode::Implied,       0, Since::Never,  "JAM"},  // D2
    {Op::Dcp,  Mode::ZpIndirectY,   8, Since::Never,  "DCP"},  // D3
    {Op::Nop,  Mode::ZpX,           4, Since::Never,  "NOP"},  // D4
    {Op::Cmp,  Mode::ZpX,           4, Since::Nmos,   "CMP"},  // D5
    {Op::Dec,  Mode::ZpX,           6, Since::Nmos,   "DEC"},  // D6
    {Op::Dcp,  Mode::ZpX,           6, Since::Never,  "DCP"},  // D7
    {Op::Cld,  Mode::Implied,       2, Since::Nmos,   "CLD"},  // D8
    {Op::Cmp,  Mode::AbsY,          4, Since::Nmos,   "CMP"},  // D9
    {Op::Nop,  Mode::Implied,       2, Since::Never,  "NOP"},  // DA
    {Op::Dcp,  Mode::AbsY,          7, Since::Never,  "DCP"},  // DB
    {Op::Nop,  Mode::AbsX,          4, Since::Never,  "NOP"},  // DC
    {Op::Cmp,  Mode::AbsX,          4, Since::Nmos,   "CMP"},  // DD
    {Op::Dec,  Mode::AbsX,          7, Since::Nmos,   "DEC"},  // DE
    {Op::Dcp,  Mode::AbsX,          7, Since::Never,  "DCP"},  // DF
    {Op::Cpx,  Mode::Immediate,     2, Since::Nmos,   "CPX"},  // E0
    {Op::Sbc,  Mode::ZpXIndirect,   6, Since::Nmos,   "SBC"},  // E1
    {Op::Nop,  Mode::Immediate,     2, Since::Never,  "NOP"},  // E2
    {Op::Isc,  Mode::ZpXIndirect,   8, Since::Never,  "ISC"},  // E3
    {Op::Cpx,  Mode::Zp,            3, Since::Nmos,   "CPX"},  // E4
    {Op::Sbc,  Mode::Zp,            3, Since::Nmos,   "SBC"},  // E5
    {Op::Inc,  Mode::Zp,            5, Since::Nmos,   "INC"},  // E6
    {Op::Isc,  Mode::Zp,            5, Since::Never,  "ISC"},  // E7
    {Op::Inx,  Mode::Implied,       2, Since::Nmos,   "INX"},  // E8
    {Op::Sbc,  Mode::Immediate,     2, Since::Nmos,   "SBC"},  // E9
    {Op::Nop,  Mode::Implied,       2, Since::Nmos,   "NOP"},  // EA
    {Op::Sbc,  Mode::Immediate,     2, Since::Never,  "SBC"},  // EB the same as $E9
    {Op::Cpx,  Mode::Abs,           4, Since::Nmos,   "CPX"},  // EC
    {Op::Sbc,  Mode::Abs,           4, Since::Nmos,   "SBC"},  // ED
    {Op::Inc,  Mode::Abs,           6, Since::Nmos,   "INC"},  // EE
    {Op::Isc,  Mode::Abs,           6, Since::Never,  "ISC"},  // EF
    {Op::Beq,  Mode::Relative,      2, Since::Nmos,   "BEQ"},  // F0
    {Op::Sbc,  Mode::ZpIndirectY,   5, Since::Nmos,   "SBC"},  // F1
    {Op::Jam,  Mode::Implied,       0, Since::Never,  "JAM"},  // F2
    {Op::Isc,  Mode::ZpIndirectY,   8, Since::Never,  "ISC"},  // F3
    {Op::Nop,  Mode::ZpX,           4, Since::Never,  "NOP"},  // F4
    {Op::Sbc,  Mode::ZpX,           4, Since::Nmos,   "SBC"},  // F5
    {Op::Inc,  Mode::ZpX,           6, Since::Nmos,   "INC"},  // F6
    {Op::Isc,  Mode::ZpX,           6, Since::Never,  "ISC"},  // F7
    {Op::Sed,  Mode::Implied,       2, Since::Nmos,   "SED"},  // F8
    {Op::Sbc,  Mode::AbsY,          4, Since::Nmos,   "SBC"},  // F9
    {Op::Nop,  Mode::Implied,       2, Since::Never,  "NOP"},  // FA
    {Op::Isc,  Mode::AbsY,          7, Since::Never,  "ISC"},  // FB
    {Op::Nop,  Mode::AbsX,          4, Since::Never,  "NOP"},  // FC
    {Op::Sbc,  Mode::AbsX,          4, Since::Nmos,   "SBC"},  // FD
    {Op::Inc,  Mode::AbsX,          7, Since::Nmos,   "INC"},  // FE
    {Op::Isc,  Mode::AbsX,          7, Since::Never,  "ISC"},  // FF
};

// Length in bytes of the instruction at this opcode, opcode byte included.
constexpr uint8_t opcodeLength(uint8_t opcode) { return modeLength(opcodeRows[opcode].mode); }

// The rows of a processor variant: the NMOS 6502's for variant 0, the 65C02's for the others.
constexpr const OpcodeRow* opcodeRowsOf(uint16_t variant) { return variant == 0 ? nmosOpcodeRows : opcodeRows; }

// Whether the opcode is an instruction of the given processor variant.
constexpr bool opcodeInVariant(uint8_t opcode, uint16_t variant) {
    return static_cast<uint16_t>(opcodeRowsOf(variant)[opcode].since) <= variant;
}
