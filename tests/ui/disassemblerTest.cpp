// tests/ui/disassemblerTest.cpp: one line of disassembly per instruction, in every operand form.
#include <gtest/gtest.h>

#include <initializer_list>

#include "bus/bus.h"
#include "cpu/cpu.h"
#include "support/machineForTest.h"
#include "ui/ui.h"

namespace {

// Checks the disassembler's text and the address it returns for the next instruction. A table runs
// each operand form from $0300 under a chosen CPU variant, and two further tests cover addresses
// that wrap past $FFFF and reads of the I/O page. Each run resets the machine, picks the variant
// where it matters, puts the bytes in memory and then compares the whole line, spacing included.
struct DisassemblyCase {
    const char* name;
    uint16_t variant;
    std::initializer_list<uint8_t> bytes;   // placed at $0300
    const char* line;
    uint16_t next;
};

const DisassemblyCase disassemblyCases[] = {
    {"implied", 1, {0xEA}, "0300:  EA            NOP", 0x0301},
    {"accumulatorShowsNoOperand", 1, {0x0A}, "0300:  0A            ASL", 0x0301},
    {"immediate", 1, {0xA9, 0x7F}, "0300:  A97F          LDA #$7F", 0x0302},
    {"zeroPageY", 1, {0xB6, 0x10}, "0300:  B610          LDX $10,Y", 0x0302},
    {"indirectIndexed", 1, {0xB1, 0x3C}, "0300:  B13C          LDA ($3C),Y", 0x0302},
    {"zeroPageIndirect", 1, {0xB2, 0x3C}, "0300:  B23C          LDA ($3C)", 0x0302},
    {"absoluteX", 1, {0x9D, 0x00, 0x04}, "0300:  9D0004        STA $0400,X", 0x0303},
    {"absoluteIndexedIndirect", 1, {0x7C, 0x34, 0x12}, "0300:  7C3412        JMP ($1234,X)", 0x0303},
    {"branchBackwards", 1, {0xD0, 0xFE}, "0300:  D0FE          BNE $0300", 0x0302},
    {"branchForwards", 1, {0x80, 0x10}, "0300:  8010          BRA $0312", 0x0302},
    {"notOnThe6502", 0, {0x80, 0x10}, "0300:  80            ???", 0x0301},
    {"accumulatorRotateIsOneByte", 1, {0x2A, 0x2A}, "0300:  2A            ROL", 0x0301},
    {"zeroPageIndirectNotOnThe6502", 0, {0xB2, 0x3C}, "0300:  B2            ???", 0x0301},
    {"bitImmediate", 1, {0x89, 0x80}, "0300:  8980          BIT #$80", 0x0302},
    {"storeZeroAbsolute", 1, {0x9C, 0x00, 0xC0}, "0300:  9C00C0        STZ $C000", 0x0303},
    {"neverUsedRowOnTheFullestSet", 2, {0x02, 0x00}, "0300:  02            ???", 0x0301},
    {"bitSetOnItsVariant", 2, {0x87, 0x10}, "0300:  8710          SMB0 $10", 0x0302},
    {"unknownVariantListsThe65C02", 7, {0x02, 0x00}, "0300:  02            ???", 0x0301},
    {"unknownVariantHasNoBitInstructions", 7, {0x0F, 0x20, 0xFD}, "0300:  0F            ???", 0x0301},
    {"bitBranchOnItsVariant", 2, {0x0F, 0x20, 0xFD}, "0300:  0F20FD        BBR0 $20 $0300", 0x0303},
    {"bitBranchNotOn65C02", 1, {0x0F, 0x20, 0xFD}, "0300:  0F            ???", 0x0301},
    {"documentedOnThe6502", 0, {0x6C, 0x00, 0x10}, "0300:  6C0010        JMP ($1000)", 0x0303},
    {"undocumentedNotListedOnThe6502", 0, {0xA7, 0x10}, "0300:  A7            ???", 0x0301},
    {"jamNotListedOnThe6502", 0, {0x02, 0x10}, "0300:  02            ???", 0x0301},
};

TEST(Disassembler, OneLinePerInstruction) {
    for (const DisassemblyCase& c : disassemblyCases) {
        SCOPED_TRACE(c.name);
        resetMachineForTest(MachineModel::IIe);
        cpuSetVariant(c.variant);
        loadMainRam(0x0300, c.bytes);
        char line[128];
        EXPECT_EQ(disassembleOne(line, 0x0300), c.next);
        EXPECT_STREQ(line, c.line);
    }
}

TEST(Disassembler, OperandsAndNextAddressWrapAtTheTop) {
    resetMachineForTest(MachineModel::II);   // $FFFE-$FFFF hold $00 $FF; $0000-$0001 are zero
    cpuSetVariant(2);
    char line[128];
    // The opcode is the last byte of memory and both operands come from $0000 and $0001. The next
    // address is $FFFF + 3, cut to 16 bits as $0002, and a branch offset of zero lands there too.
    EXPECT_EQ(disassembleOne(line, 0xFFFF), 0x0002);
    EXPECT_STREQ(line, "FFFF:  FF0000        BBS7 $00 $0002");
    uint8_t* rom = memoryImageForLoading().systemRom;
    // The ROM array begins at $D000, so $FFFE is index $2FFE.
    rom[0xFFFE - 0xD000] = 0x20;   // JSR $1234, its last byte at $0000
    rom[0xFFFF - 0xD000] = 0x34;
    loadMainRam(0x0000, {0x12});
    EXPECT_EQ(disassembleOne(line, 0xFFFE), 0x0001);
    EXPECT_STREQ(line, "FFFE:  203412        JSR $1234");
}

TEST(Disassembler, ReadsTheIoPageWithoutTouchingIt) {
    resetMachineForTest(MachineModel::IIe);
    setDebuggerGuard(true);
    char line[128];
    // $0D is ORA with an absolute address, three bytes long, hence $C053.
    EXPECT_EQ(disassembleOne(line, 0xC050), 0xC053);   // $0D under the guard, and no switch moved
    EXPECT_STREQ(line, "C050:  0D0D0D        ORA $0D0D");
    setDebuggerGuard(false);
    // On an Apple II, reading $C050 to $C052 works the display switches; flags still at zero show
    // that the listing did not.
    EXPECT_EQ(softSwitches().videoFlags, 0);
}

}  // namespace
