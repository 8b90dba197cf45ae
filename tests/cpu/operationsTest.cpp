// tests/cpu/operationsTest.cpp: what each group of operations leaves in the registers,
// flags and memory, from tables of inputs (binary and decimal arithmetic included).
#include <gtest/gtest.h>

#include "tests/support/testRam.h"

namespace {

// Each case loads a chosen register state and one instruction, steps the emulated CPU once, then
// compares registers, flags or memory with written-out values. Most cases go through runOne, which
// clears the RAM first. Tests that need a byte waiting on the stack reset and seed the RAM
// themselves and call placeAndRun. The case tables hold the flags as they sit in P, so a row can
// be compared with the masked status register directly.
constexpr uint16_t codeAt = 0x0400;
constexpr uint8_t flagC = 0x01, flagZ = 0x02, flagD = 0x08, flagV = 0x40, flagN = 0x80;
// The mask is $C3. It leaves out D, I, B and bit 5, so an expected flags value need not repeat the
// $20 or the D that a case starts with.
constexpr uint8_t nvzc = flagN | flagV | flagZ | flagC;

// One instruction at codeAt from the given A, X, Y and P, on the RAM as it is; the
// zero-page byte $80 holds m.
void placeAndRun(std::initializer_list<uint8_t> code, uint8_t a, uint8_t p, uint8_t m = 0, uint8_t x = 0,
                 uint8_t y = 0) {
    // readyAt fills in the fields not set here, S among them. The stack tests rely on S being $FF:
    // a push lands at $01FF, and a pull wraps S to $00 and reads $0100.
    CpuSection section = readyAt(codeAt);
    section.a = a;
    section.x = x;
    section.y = y;
    section.p = p;
    loadCpuSection(section);
    // Codes that work on memory name this address in their operand byte, so moving it means
    // changing the $80 in those rows too.
    testRam()[0x80] = m;
    loadBytes(codeAt, code);
    stepInstructions(1);
}

// The same on freshly cleared RAM.
void runOne(std::initializer_list<uint8_t> code, uint8_t a, uint8_t p, uint8_t m = 0, uint8_t x = 0,
            uint8_t y = 0) {
    // The reset wipes whatever a test has put in RAM, so a test that seeds the stack must use
    // placeAndRun instead.
    resetTestRam();
    placeAndRun(code, a, p, m, x, y);
}

// For SBC, carryIn true means no borrow. With it false one more is taken away: $05 - $03 - 1 gives
// $01 in binaryBorrowIn.
struct ArithmeticCase {
    const char* name;
    uint8_t opcode, a, operand;
    bool carryIn, decimal;
    uint8_t result, flags;   // flags: N, V, Z and C as they sit in P
};
// Decimal rows take N and Z from the adjusted result. 58 + 46 + 1 is 105, leaving $05 with C set;
// V is set because the sum before its high digit is adjusted is $A5, negative from two positive
// inputs. Invalid digits follow the same arithmetic: $0F + $01 is $10, and the low digit's
// correction of 6 makes $16. For $00 - $0F, $F1 less $60 and less 6 gives $8B.
constexpr ArithmeticCase arithmeticCases[] = {
    {"binaryPlain", 0x69, 0x01, 0x01, true, false, 0x03, 0},
    {"binarySignedOverflow", 0x69, 0x7F, 0x01, false, false, 0x80, flagN | flagV},
    {"binaryCarryToZero", 0x69, 0xFF, 0x01, false, false, 0x00, flagZ | flagC},
    {"binaryNegativeOverflow", 0x69, 0x80, 0x80, false, false, 0x00, flagV | flagZ | flagC},
    {"binaryBorrow", 0xE9, 0x00, 0x01, true, false, 0xFF, flagN},
    {"binarySubtractOverflow", 0xE9, 0x80, 0x01, true, false, 0x7F, flagV | flagC},
    {"binaryBorrowIn", 0xE9, 0x05, 0x03, false, false, 0x01, flagC},
    {"decimalCarryIntoTens", 0x69, 0x09, 0x01, false, true, 0x10, 0},
    {"decimalWrapToZero", 0x69, 0x99, 0x01, false, true, 0x00, flagZ | flagC},
    {"decimalBothDigitsCarry", 0x69, 0x58, 0x46, true, true, 0x05, flagV | flagC},
    {"decimalNoCarry", 0x69, 0x12, 0x34, false, true, 0x46, 0},
    {"decimalIntoBitSeven", 0x69, 0x79, 0x00, true, true, 0x80, flagN | flagV},
    {"decimalEightiesAdd", 0x69, 0x80, 0x80, false, true, 0x60, flagV | flagC},
    {"decimalInvalidLowDigit", 0x69, 0x0F, 0x01, false, true, 0x16, 0},
    {"decimalInvalidBothDigits", 0x69, 0xFF, 0xFF, false, true, 0x54, flagC},
    {"decimalBorrow", 0xE9, 0x10, 0x01, true, true, 0x09, flagC},
    {"decimalBorrowThroughZero", 0xE9, 0x00, 0x01, true, true, 0x99, flagN},
    {"decimalNoBorrow", 0xE9, 0x46, 0x12, true, true, 0x34, flagC},
    {"decimalBorrowIn", 0xE9, 0x40, 0x13, false, true, 0x26, flagC},
    {"decimalSubtractOverflow", 0xE9, 0x80, 0x01, true, true, 0x79, flagV | flagC},
    {"decimalZeroMinusBorrow", 0xE9, 0x00, 0x00, false, true, 0x99, flagN},
    {"decimalInvalidDigitSubtract", 0xE9, 0x0A, 0x00, true, true, 0x0A, flagC},
    // V and C come from the sum before its decimal adjustment; invalid digits go the same way.
    {"decimalOverflowKeptBelow180", 0x69, 0x99, 0x99, false, true, 0x98, flagN | flagV | flagC},
    {"decimalOverflowWithdrawnAt180", 0x69, 0xF0, 0x90, false, true, 0xE0, flagN | flagC},
    {"decimalSubtractOverflowAt80", 0xE9, 0x20, 0xA0, true, true, 0x20, flagV},
    {"decimalInvalidDigitBorrowWraps", 0xE9, 0x00, 0x0F, true, true, 0x8B, flagN},
};

}  // namespace

TEST(Operations, AdcAndSbcInBothModes) {
    for (const ArithmeticCase& c : arithmeticCases) {
        SCOPED_TRACE(c.name);
        // Bit 5 is set in each starting P. A decimal case with carry in therefore starts from $29.
        const uint8_t p = static_cast<uint8_t>(0x20 | (c.carryIn ? flagC : 0) | (c.decimal ? flagD : 0));
        runOne({c.opcode, c.operand}, c.a, p);
        EXPECT_EQ(cpuGetA(), c.result);
        EXPECT_EQ(cpuGetP() & nvzc, c.flags);
        // D has to come through unchanged, since the arithmetic reads the mode but must not alter
        // it.
        EXPECT_EQ(cpuGetP() & flagD, c.decimal ? flagD : 0);
    }
}

TEST(Operations, AdcDecimalFromZeroPageMatchesImmediate) {
    // Here $80 is an address, and the last argument puts the operand $01 there. 99 + 1 is 100,
    // which leaves $00 with Z and C set.
    runOne({0x65, 0x80}, 0x99, 0x20 | flagD, 0x01);   // ADC $80
    EXPECT_EQ(cpuGetA(), 0x00);
    EXPECT_EQ(cpuGetP() & nvzc, flagZ | flagC);
}

// The code member refers to an array that lives as long as the table initialised with it. A copy
// of a row kept after the table is gone would point at dead storage.
struct AccumulatorCase {
    const char* name;
    std::initializer_list<uint8_t> code;
    uint8_t a, p, m;
    uint8_t result, flags;   // N, V, Z and C after
};

// The shift rows show where the lost bit goes: ASL of $81 gives $102, so A keeps $02 and C takes
// the ninth bit. ROL of $80 with C set brings the old carry into bit 0 and gives $01.
TEST(Operations, AccumulatorResultsAndFlags) {
    const AccumulatorCase cases[] = {
        {"oraSetsN", {0x09, 0xF0}, 0x0F, 0x20, 0, 0xFF, flagN},
        {"andToZero", {0x29, 0xF0}, 0x0F, 0x20, 0, 0x00, flagZ},
        {"eorToZero", {0x49, 0xFF}, 0xFF, 0x20, 0, 0x00, flagZ},
        {"eorZeroPage", {0x45, 0x80}, 0x0F, 0x20, 0x8F, 0x80, flagN},
        {"ldaZeroKeepsCV", {0xA9, 0x00}, 0x55, 0x20 | flagC | flagV, 0, 0x00, flagZ | flagC | flagV},
        {"aslOutOfBitSeven", {0x0A}, 0x81, 0x20, 0, 0x02, flagC},
        {"rolCarryIn", {0x2A}, 0x80, 0x20 | flagC, 0, 0x01, flagC},
        {"lsrToZero", {0x4A}, 0x01, 0x20, 0, 0x00, flagZ | flagC},
        {"rorCarryIntoBitSeven", {0x6A}, 0x01, 0x20 | flagC, 0, 0x80, flagN | flagC},
        {"incAWrapsToZero", {0x1A}, 0xFF, 0x20, 0, 0x00, flagZ},
        {"decAWrapsToFF", {0x3A}, 0x00, 0x20, 0, 0xFF, flagN},
        {"plaTakesFlags", {0x68}, 0x00, 0x20, 0, 0x00, flagZ},
        {"txaCopiesX", {0x8A}, 0x11, 0x20, 0, 0x00, flagZ},
    };
    for (const AccumulatorCase& c : cases) {
        SCOPED_TRACE(c.name);
        // X and Y default to zero, which is the value TXA copies in its row. PLA likewise pulls
        // the cleared byte at $0100.
        runOne(c.code, c.a, c.p, c.m);
        EXPECT_EQ(cpuGetA(), c.result);
        EXPECT_EQ(cpuGetP() & nvzc, c.flags);
    }
}

struct CompareCase {
    const char* name;
    uint8_t opcode, r, m;
    uint8_t flags;   // N, Z and C
};

// C means r is at least m as unsigned numbers, while N is bit 7 of the difference. $80 against $01
// leaves $7F, so C is set and N clear; $FF against $01 leaves $FE, so both are set.
TEST(Operations, CompareSetsCarryZeroAndNegative) {
    const CompareCase cases[] = {
        {"cmpEqual", 0xC9, 0x40, 0x40, flagZ | flagC},
        {"cmpGreater", 0xC9, 0x41, 0x40, flagC},
        {"cmpLessNegativeDifference", 0xC9, 0x01, 0x02, flagN},
        {"cmpUnsignedNotSigned", 0xC9, 0x80, 0x01, flagC},
        {"cpxEqual", 0xE0, 0x7F, 0x7F, flagZ | flagC},
        {"cpxLess", 0xE0, 0x00, 0x01, flagN},
        {"cpyGreaterNegativeDifference", 0xC0, 0xFF, 0x01, flagN | flagC},
    };
    for (const CompareCase& c : cases) {
        SCOPED_TRACE(c.name);
        // The same r goes into A, X and Y, so one call serves CMP, CPX and CPY. V starts set so
        // that a change to it would show.
        runOne({c.opcode, c.m}, c.r, 0x20 | flagV, 0, c.r, c.r);
        EXPECT_EQ(cpuGetP() & nvzc, c.flags | flagV);   // V is never touched
    }
}

TEST(Operations, BitTakesNAndVFromMemoryButNotFromImmediate) {
    // $01 AND $C0 is zero, which sets Z, while N and V are copied from bits 7 and 6 of the memory
    // byte.
    runOne({0x24, 0x80}, 0x01, 0x20, 0xC0);   // BIT $80
    EXPECT_EQ(cpuGetP() & nvzc, flagN | flagV | flagZ);
    // N and V start set and the operand has both bits clear, so finding them still set shows that
    // the immediate form leaves them alone.
    runOne({0x89, 0x00}, 0xFF, 0x20 | flagN | flagV);   // BIT #$00
    EXPECT_EQ(cpuGetP() & nvzc, flagN | flagV | flagZ);
    runOne({0x89, 0x01}, 0x01, 0x20);
    EXPECT_EQ(cpuGetP() & nvzc, 0);
}

struct MemoryCase {
    const char* name;
    std::initializer_list<uint8_t> code;
    uint8_t a, p, m;
    uint8_t stored, flags;   // the byte at $80 afterwards; N, V, Z and C
};

// TSB and TRB take Z from A AND the old byte, not from what they store: $0F with $F0 stores $FF
// yet sets Z. The high nibble of an RMB or SMB opcode picks the bit, with 8 added for SMB, so $57
// clears bit 5 and $B7 sets bit 3. STZ stores zero without setting Z.
TEST(Operations, ReadModifyWriteOnMemory) {
    const MemoryCase cases[] = {
        {"incWraps", {0xE6, 0x80}, 0, 0x20, 0xFF, 0x00, flagZ},
        {"decToNegative", {0xC6, 0x80}, 0, 0x20, 0x00, 0xFF, flagN},
        {"aslMemory", {0x06, 0x80}, 0, 0x20, 0xC0, 0x80, flagN | flagC},
        {"rorMemory", {0x66, 0x80}, 0, 0x20, 0x02, 0x01, 0},
        {"tsbSetsBitsZFromAnd", {0x04, 0x80}, 0x0F, 0x20, 0xF0, 0xFF, flagZ},
        {"tsbOverlapClearsZ", {0x04, 0x80}, 0x11, 0x20 | flagZ, 0x10, 0x11, 0},
        {"trbClearsBits", {0x14, 0x80}, 0x81, 0x20, 0xFF, 0x7E, 0},
        {"trbNoOverlapSetsZ", {0x14, 0x80}, 0x01, 0x20, 0xFE, 0xFE, flagZ},
        {"rmb0", {0x07, 0x80}, 0, 0x20, 0xFF, 0xFE, 0},
        {"rmb5", {0x57, 0x80}, 0, 0x20, 0xFF, 0xDF, 0},
        {"smb3", {0xB7, 0x80}, 0, 0x20, 0x00, 0x08, 0},
        {"smb7KeepsFlags", {0xF7, 0x80}, 0, 0x20 | flagZ | flagC, 0x00, 0x80, flagZ | flagC},
        {"stzClears", {0x64, 0x80}, 0x55, 0x20, 0xAA, 0x00, 0},
    };
    for (const MemoryCase& c : cases) {
        SCOPED_TRACE(c.name);
        runOne(c.code, c.a, c.p, c.m);
        EXPECT_EQ(testRam()[0x80], c.stored);
        EXPECT_EQ(cpuGetP() & nvzc, c.flags);
    }
}

// Each row states all three registers afterwards, so a result written to the wrong one fails as
// well. TSX expects $FF because that is the S readyAt supplies.
TEST(Operations, RegisterTransfersAndCounts) {
    struct Case {
        const char* name;
        uint8_t opcode;
        uint8_t a, x, y;
        uint8_t wantA, wantX, wantY, flags;
    };
    const Case cases[] = {
        {"inxWraps", 0xE8, 0, 0xFF, 0, 0, 0x00, 0, flagZ},
        {"dexNegative", 0xCA, 0, 0x00, 0, 0, 0xFF, 0, flagN},
        {"inyPlain", 0xC8, 0, 0, 0x41, 0, 0, 0x42, 0},
        {"deyToZero", 0x88, 0, 0, 0x01, 0, 0, 0x00, flagZ},
        {"taxNegative", 0xAA, 0x90, 0, 0, 0x90, 0x90, 0, flagN},
        {"tayZero", 0xA8, 0x00, 0, 0x33, 0x00, 0, 0x00, flagZ},
        {"tya", 0x98, 0x00, 0, 0x22, 0x22, 0, 0x22, 0},
        {"tsxGivesS", 0xBA, 0, 0, 0, 0, 0xFF, 0, flagN},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        runOne({c.opcode}, c.a, 0x20, 0, c.x, c.y);
        EXPECT_EQ(cpuGetA(), c.wantA);
        EXPECT_EQ(cpuGetX(), c.wantX);
        EXPECT_EQ(cpuGetY(), c.wantY);
        EXPECT_EQ(cpuGetP() & nvzc, c.flags);
    }
    // X is $00, so S becomes $00 and the stack address, $0100 plus S, reads $0100.
    runOne({0x9A}, 0, 0x20 | flagZ, 0, 0x00);   // TXS: no flags
    EXPECT_EQ(cpuGetStackAddress(), 0x0100);
    EXPECT_EQ(cpuGetP() & nvzc, flagZ);
}

// The whole of P is compared here, not just the nvzc bits, so a row also fails if its instruction
// disturbs another flag. CLC, for example, must turn $FF into exactly $FE.
TEST(Operations, FlagInstructions) {
    const struct {
        uint8_t opcode, before, after;
    } cases[] = {
        {0x18, 0xFF, 0xFE}, {0x38, 0x20, 0x21}, {0x58, 0xFF, 0xFB}, {0x78, 0x20, 0x24},
        {0xB8, 0xFF, 0xBF}, {0xD8, 0xFF, 0xF7}, {0xF8, 0x20, 0x28}, {0xEA, 0xF5, 0xF5},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.opcode);
        runOne({c.opcode}, 0, c.before);
        EXPECT_EQ(cpuGetP(), c.after | 0x20);
    }
}

TEST(Operations, StatusOnTheStackKeepsTheStoredB) {
    resetTestRam();
    runInstructions({0x08}, 1);   // PHP straight after reset
    EXPECT_EQ(testRam()[0x01FF], 0x20);

    resetTestRam();
    // A pull raises S before reading, so S goes from $FF to $00 and the byte comes from $0100. It
    // must be written after the reset, which would clear it.
    testRam()[0x0100] = 0xDF;   // what PLP finds, with B set and bit 5 clear
    placeAndRun({0x28}, 0, 0x20);
    // $DF with bit 5 set is $FF, as that bit reads back set whatever was pulled.
    EXPECT_EQ(cpuGetP(), 0xFF);
    EXPECT_EQ(cpuState().flagB, 1);
    // PLP is one byte long, so PC already stands here. S is now $00, so the push overwrites the
    // $DF at $0100.
    loadBytes(codeAt + 1, {0x08});   // PHP pushes the B it was given
    stepInstructions(1);
    EXPECT_EQ(testRam()[0x0100], 0xFF);
}

TEST(Operations, PushesAndPullsOfEveryRegister) {
    runOne({0xDA}, 0, 0x20, 0, 0x12);   // PHX
    EXPECT_EQ(testRam()[0x01FF], 0x12);
    runOne({0x5A}, 0, 0x20, 0, 0, 0x34);   // PHY
    EXPECT_EQ(testRam()[0x01FF], 0x34);
    resetTestRam();
    testRam()[0x0100] = 0x00;
    // X starts at $55, so reading $00 afterwards proves the pull replaced it and set Z.
    placeAndRun({0xFA}, 0, 0x20, 0, 0x55);   // PLX
    EXPECT_EQ(cpuGetX(), 0x00);
    EXPECT_EQ(cpuGetP() & nvzc, flagZ);
    resetTestRam();
    testRam()[0x0100] = 0x80;
    placeAndRun({0x7A}, 0, 0x20);   // PLY
    EXPECT_EQ(cpuGetY(), 0x80);
    EXPECT_EQ(cpuGetP() & nvzc, flagN);
    // The pull leaves S on the byte it read, at $00 after the wrap from $FF.
    EXPECT_EQ(cpuGetStackAddress(), 0x0100);
}
