// tests/firmware/screenRoutinesTest.cpp: our system ROM's Monitor routines keep their contracts:
// character output inside a text window (wrap, scroll, inverse) and WAIT's exact delay.
#include <gtest/gtest.h>

#include "bus/bus.h"
#include "cpu/cpu.h"
#include "firmwareHarness.h"
#include "support/machineForTest.h"

namespace {
std::string row(int r) { return textPage().substr(static_cast<size_t>(r) * 41, 40); }
}

// A window of 10 columns from column 5, rows 2-4: 36 characters wrap three times and scroll
// the window once; nothing outside it moves. Then an inverse "I".
TEST(ScreenRoutines, OutputStaysInTheWindow) {
    resetMachineOnOurFirmware(MachineModel::II);
    std::vector<uint8_t> code = {
        0x20, 0x93, 0xFE, 0x20, 0x84, 0xFE,   // SETVID; SETNORM
        0xA9, 0xAA, 0x8D, 0x04, 0x05, 0x8D, 0x0F, 0x05,   // "*" at row 2, columns 4 and 15
        0x8D, 0x85, 0x04, 0x8D, 0x85, 0x06,   // and at row 1 and row 5, column 5
        0xA9, 0x05, 0x85, 0x20, 0xA9, 0x0A, 0x85, 0x21,   // WNDLFT 5, WNDWDTH 10
        0xA9, 0x02, 0x85, 0x22, 0xA9, 0x05, 0x85, 0x23,   // WNDTOP 2, WNDBTM 5
        0x20, 0x58, 0xFC,                     // HOME
        0xA2, 0x00,                           // LDX #0
        0xBD, 0x60, 0x03,                     // LDA $0360,X
        0xF0, 0x06,                           // BEQ done
        0x20, 0xED, 0xFD,                     // JSR COUT
        0xE8, 0x80, 0xF5,                     // INX; BRA
        0x20, 0x80, 0xFE,                     // SETINV
        0xA9, 0xC9, 0x20, 0xED, 0xFD,         // "I"
        0x86, 0x06,                           // STX $06: COUT kept X
        0x80, 0xFE,
    };
    loadProgram(0x0300, std::initializer_list<uint8_t>{});
    loadMainRam(0x0300, code.data(), code.size());
    std::vector<uint8_t> text = appleText("ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789");
    text.push_back(0);
    loadMainRam(0x0360, text.data(), text.size());
    runFrames(2);
    EXPECT_EQ(row(1).substr(5, 1), "*");
    EXPECT_EQ(row(2).substr(4, 12), "*KLMNOPQRST*") << machineReport();
    EXPECT_EQ(row(3).substr(5, 10), "UVWXYZ0123");
    EXPECT_EQ(row(4).substr(5, 10), "456789I   ");
    EXPECT_EQ(row(5).substr(5, 1), "*");
    EXPECT_EQ(ram(0x0400 + 0x80 * 4 + 11), 0x09) << "inverse I";
    EXPECT_EQ(ram(0x06), 36);
    EXPECT_EQ(ram(0x24), 7) << "CH";
    EXPECT_EQ(ram(0x25), 4) << "CV";
}

// WAIT lasts (26 + 27A + 5A^2) / 2 cycles, JSR and RTS included. A = 0 counts as 256 but for
// the borrow of its first subtraction, which ends the passes for 256 and 255 one round early
// each: 10 cycles short of the formula, as in the routine's classic form.
TEST(ScreenRoutines, WaitTakesItsCycles) {
    struct WaitCase {
        uint8_t a;
        uint32_t cycles;
    };
    constexpr WaitCase cases[] = {{1, 29}, {10, 398}, {0, 167309 - 10}};
    for (const WaitCase& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.a));
        resetMachineOnOurFirmware(MachineModel::II);
        loadProgram(0x0300, {0xA9, c.a, 0x20, 0xA8, 0xFC, 0x80, 0xFE});   // LDA #a; JSR WAIT; BRA *
        for (int i = 0; i < 4 && cpuGetPC() != 0x0302; ++i) stepInstructions(1);   // the reset and LDA
        ASSERT_EQ(cpuGetPC(), 0x0302);
        const uint32_t start = cpuState().cycles;
        int steps = 0;
        while (cpuGetPC() != 0x0305 && steps++ < 200000) stepInstructions(1);
        EXPECT_EQ(cpuState().cycles - start, c.cycles);
        EXPECT_EQ(cpuGetA(), 0);
    }
}

// Lo-res: SETCOL, PLOT, HLINE and VLINE put colour nibbles where the blocks are (even rows in
// the low nibble), and SCRN reads them back.
TEST(ScreenRoutines, LoResBlocks) {
    resetMachineOnOurFirmware(MachineModel::II);
    loadProgram(0x0300, {
        0xA9, 0x05, 0x20, 0x64, 0xF8,         // SETCOL 5
        0xA0, 0x03, 0xA9, 0x04, 0x20, 0x00, 0xF8,   // PLOT x 3, y 4
        0xA9, 0x0C, 0x20, 0x64, 0xF8,         // SETCOL 12
        0xA9, 0x09, 0x85, 0x2C,               // H2 = 9
        0xA0, 0x06, 0xA9, 0x01, 0x20, 0x19, 0xF8,   // HLINE x 6-9, y 1
        0xA9, 0x03, 0x20, 0x64, 0xF8,         // SETCOL 3
        0xA9, 0x07, 0x85, 0x2D,               // V2 = 7
        0xA0, 0x14, 0xA9, 0x02, 0x20, 0x28, 0xF8,   // VLINE x 20, y 2-7
        0xA0, 0x03, 0xA9, 0x04, 0x20, 0x71, 0xF8, 0x85, 0x06,   // SCRN(3, 4) to $06
        0xA0, 0x07, 0xA9, 0x01, 0x20, 0x71, 0xF8, 0x85, 0x07,   // SCRN(7, 1) to $07
        0x80, 0xFE,
    });
    runFrames(2);
    const uint8_t* m = memoryImage().mainRam;
    EXPECT_EQ(m[0x0500 + 3], 0x05) << "row 4: text row 2, low nibble";
    for (int x = 6; x <= 9; ++x) EXPECT_EQ(m[0x0400 + x], 0xC0) << "row 1: text row 0, high nibble, x " << x;
    EXPECT_EQ(m[0x0400 + 5], 0x00);
    EXPECT_EQ(m[0x0400 + 10], 0x00);
    EXPECT_EQ(m[0x0480 + 20], 0x33) << "rows 2 and 3";
    EXPECT_EQ(m[0x0500 + 20], 0x33) << "rows 4 and 5";
    EXPECT_EQ(m[0x0580 + 20], 0x33) << "rows 6 and 7";
    EXPECT_EQ(m[0x0600 + 20], 0x00) << "row 8 untouched";
    EXPECT_EQ(m[0x06], 5);
    EXPECT_EQ(m[0x07], 12);
}

// MOVE copies A1 to A2 inclusive to A4; PRERR prints "ERR".
TEST(ScreenRoutines, MoveAndPrerr) {
    resetMachineOnOurFirmware(MachineModel::II);
    loadProgram(0x0300, {
        0x20, 0x93, 0xFE, 0x20, 0x84, 0xFE, 0x20, 0x2F, 0xFB, 0x20, 0x58, 0xFC,   // SETVID SETNORM INIT HOME
        0xA9, 0x00, 0x85, 0x3C, 0xA9, 0x10, 0x85, 0x3D,   // A1 = $1000
        0xA9, 0x04, 0x85, 0x3E, 0xA9, 0x11, 0x85, 0x3F,   // A2 = $1104
        0xA9, 0x00, 0x85, 0x42, 0xA9, 0x20, 0x85, 0x43,   // A4 = $2000
        0x20, 0x2C, 0xFE,                     // MOVE
        0x20, 0x2D, 0xFF,                     // PRERR
        0x80, 0xFE,
    });
    std::vector<uint8_t> source(0x106);
    for (size_t i = 0; i < source.size(); ++i) source[i] = static_cast<uint8_t>(i * 3 + 1);
    loadMainRam(0x1000, source.data(), source.size());
    runFrames(10);
    for (size_t i = 0; i < 0x105; ++i) ASSERT_EQ(ram(static_cast<uint16_t>(0x2000 + i)), source[i]) << i;
    EXPECT_EQ(ram(0x2105), 0x00) << "one past A2 stays";
    EXPECT_EQ(row(0).substr(0, 3), "ERR");
}

// The //e image's reset makes its internal $C300 page visible, so AUXMOVE and XFER can be
// reached.
TEST(ScreenRoutines, IieResetShowsTheInternalC3Page) {
    resetMachineOnOurFirmware(MachineModel::IIe);
    runFrames(3);
    EXPECT_EQ(softSwitches().slotC3Rom, 0x00);
    EXPECT_EQ(busRead(0xC311), 0x4C) << "AUXMOVE starts with a JMP";
}

// AUXMOVE at $C311: carry set copies main to auxiliary memory, clear copies back; the bank
// switches are left reading and writing main memory.
TEST(ScreenRoutines, AuxMoveCopiesBothWays) {
    resetMachineOnOurFirmware(MachineModel::IIe);
    loadProgram(0x0300, {
        0x8D, 0x0A, 0xC0,                                 // STA $C00A, as the ROM's reset does
        0xA9, 0x00, 0x85, 0x3C, 0xA9, 0x10, 0x85, 0x3D,   // A1 = $1000
        0xA9, 0x42, 0x85, 0x3E, 0xA9, 0x10, 0x85, 0x3F,   // A2 = $1042
        0xA9, 0x00, 0x85, 0x42, 0xA9, 0x20, 0x85, 0x43,   // A4 = $2000
        0x38, 0x20, 0x11, 0xC3,                           // SEC, AUXMOVE: main $1000 to aux $2000
        0xA9, 0x00, 0x85, 0x3C, 0xA9, 0x20, 0x85, 0x3D,   // A1 = $2000
        0xA9, 0x42, 0x85, 0x3E, 0xA9, 0x20, 0x85, 0x3F,   // A2 = $2042
        0xA9, 0x00, 0x85, 0x42, 0xA9, 0x30, 0x85, 0x43,   // A4 = $3000
        0x18, 0x20, 0x11, 0xC3,                           // CLC, AUXMOVE: aux $2000 to main $3000
        0x80, 0xFE,
    });
    std::vector<uint8_t> source(0x43);
    for (size_t i = 0; i < source.size(); ++i) source[i] = static_cast<uint8_t>(i * 5 + 7);
    loadMainRam(0x1000, source.data(), source.size());
    runFrames(5);
    const MemoryImage& memory = memoryImage();
    for (size_t i = 0; i < source.size(); ++i) {
        ASSERT_EQ(memory.auxRam[0x2000 + i], source[i]) << i;
        ASSERT_EQ(memory.mainRam[0x3000 + i], source[i]) << i;
    }
    EXPECT_EQ(memory.mainRam[0x2000], 0x00) << "main memory under the auxiliary copy is untouched";
    EXPECT_EQ(softSwitches().ramRead, 0x00);
    EXPECT_EQ(softSwitches().ramWrite, 0x00);
}
