// tests/firmware/eightyColumnTest.cpp: the 80-column firmware of our //e image. A program finds
// the card the standard way (the Pascal 1.1 identification in the $C300 page) and writes
// through its entries; the monitor's 3 Ctrl-P and a program's JSR $C300 switch to 80 columns
// with the hooks on the card; the picture shows MouseText under the alternate set.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "bus/bus.h"
#include "cpu/cpu.h"
#include "display/display.h"
#include "firmwareHarness.h"
#include "support/golden.h"
#include "support/machineForTest.h"

namespace {
constexpr int promptFrames = 60;

uint16_t word(uint16_t address) { return static_cast<uint16_t>(ram(address) | ram(address + 1) << 8); }

std::string row80(int r) { return textPage80().substr(static_cast<size_t>(r) * 81, 80); }

void expectEightyColumns() {
    EXPECT_EQ(displayState().col80, 0x80);
    EXPECT_EQ(displayState().altCharset, 0x80) << "MouseText, and inverse small letters";
    EXPECT_EQ(softSwitches().store80, 0x80);
}
}  // namespace

// What programs test before they use the card, and where the Pascal entries are.
TEST(EightyColumns, IdentificationBytes) {
    const std::vector<uint8_t> rom = firmwareFile("system2e.rom");
    ASSERT_EQ(rom.size(), 16128u);
    auto at = [&](uint16_t address) { return rom[address - 0xC100]; };
    EXPECT_EQ(at(0xC305), 0x38);
    EXPECT_EQ(at(0xC307), 0x18);
    EXPECT_EQ(at(0xC30B), 0x01);
    EXPECT_EQ(at(0xC30C), 0x88);
    for (uint16_t entry = 0xC30D; entry <= 0xC310; ++entry) EXPECT_GE(at(entry), 0x17) << std::hex << entry;
    EXPECT_NE(at(0xC305), 0x03) << "never a boot card to the scan";
}

// The standard search: $C305 = $38, $C307 = $18, $C30B = $01 and class 8 in the high nibble of
// $C30C; then INIT and WRITE by the offsets at $C30D and $C30F, called with X = $C3, Y = $30.
// The program stores 1 in $06 when it found the card, $FF when not.
TEST(EightyColumns, AProgramFindsTheCardByItsIdentificationAndWritesThroughIt) {
    resetMachineOnOurFirmware(MachineModel::IIe);
    ASSERT_GE(runUntilText("0801- BRK", promptFrames), 0) << machineReport();
    loadMainRam(0x0300, {
        0xAD, 0x05, 0xC3, 0xC9, 0x38, 0xD0, 0x42,   // LDA $C305; CMP #$38; BNE fail
        0xAD, 0x07, 0xC3, 0xC9, 0x18, 0xD0, 0x3B,   // LDA $C307; CMP #$18; BNE fail
        0xAD, 0x0B, 0xC3, 0xC9, 0x01, 0xD0, 0x34,   // LDA $C30B; CMP #$01; BNE fail
        0xAD, 0x0C, 0xC3, 0x29, 0xF0, 0xC9, 0x80,   // LDA $C30C; AND #$F0; CMP #$80
        0xD0, 0x2B,                                 // BNE fail
        0xAD, 0x0D, 0xC3, 0x85, 0x08,               // LDA $C30D; STA $08: INIT
        0xA9, 0xC3, 0x85, 0x09,                     // LDA #$C3; STA $09
        0x20, 0x50, 0x03,                           // JSR call
        0xAD, 0x0F, 0xC3, 0x85, 0x08,               // LDA $C30F; STA $08: WRITE
        0xA9, 0x00, 0x85, 0x07,                     // LDA #0; STA $07
        0xA6, 0x07,                                 // loop: LDX $07
        0xBD, 0x80, 0x03,                           // LDA $0380,X
        0xF0, 0x08,                                 // BEQ done
        0x20, 0x50, 0x03,                           // JSR call
        0xE6, 0x07,                                 // INC $07
        0x4C, 0x33, 0x03,                           // JMP loop
        0xA9, 0x01, 0x85, 0x06, 0x4C, 0x46, 0x03,   // done: LDA #1; STA $06; JMP *
        0xA9, 0xFF, 0x85, 0x06, 0x4C, 0x4D, 0x03,   // fail: LDA #$FF; STA $06; JMP *
        0xA2, 0xC3, 0xA0, 0x30, 0x6C, 0x08, 0x00,   // call: LDX #$C3; LDY #$30; JMP ($0008)
    });
    const char text[] = "Pascal writes 80 columns\r2nd line";   // plain ASCII, as Pascal sends it
    loadMainRam(0x0380, reinterpret_cast<const uint8_t*>(text), sizeof text);
    ASSERT_TRUE(typeKeys("300G\n"));
    runFrames(2);
    ASSERT_EQ(ram(0x06), 1) << machineReport();
    expectEightyColumns();
    EXPECT_EQ(row80(0).substr(0, 25), "Pascal writes 80 columns ") << textPage80();
    EXPECT_EQ(row80(1).substr(0, 9), "2nd line ") << textPage80();
    EXPECT_EQ(ram(0x24), 8) << "CH";
    EXPECT_EQ(ram(0x25), 1) << "CV";
    EXPECT_EQ(ram(0x057B), 8) << "OURCH";
}

// Pascal's READ waits for a key under the card's cursor and gives it as plain ASCII; STATUS
// answers in the carry: 1 "input waiting?" (no key yet), 0 "ready for output?" (always).
TEST(EightyColumns, PascalReadAndStatus) {
    resetMachineOnOurFirmware(MachineModel::IIe);
    ASSERT_GE(runUntilText("0801- BRK", promptFrames), 0) << machineReport();
    loadMainRam(0x0300, {
        0xAD, 0x0D, 0xC3, 0x85, 0x08,               // LDA $C30D; STA $08: INIT
        0xA9, 0xC3, 0x85, 0x09,                     // LDA #$C3; STA $09
        0x20, 0x40, 0x03,                           // JSR call
        0xAD, 0x10, 0xC3, 0x85, 0x08,               // LDA $C310; STA $08: STATUS
        0xA9, 0x01, 0x20, 0x40, 0x03,               // LDA #1; JSR call
        0x08, 0x68, 0x85, 0x06, 0x86, 0x0A,         // PHP; PLA; STA $06; STX $0A
        0xAD, 0x0E, 0xC3, 0x85, 0x08,               // LDA $C30E; STA $08: READ
        0x20, 0x40, 0x03, 0x85, 0x07,               // JSR call; STA $07
        0xAD, 0x10, 0xC3, 0x85, 0x08,               // STATUS again
        0xA9, 0x00, 0x20, 0x40, 0x03,               // LDA #0; JSR call
        0x08, 0x68, 0x85, 0x0B,                     // PHP; PLA; STA $0B
        0x4C, 0x34, 0x03,                           // JMP *
    });
    loadMainRam(0x0340, {0xA2, 0xC3, 0xA0, 0x30, 0x6C, 0x08, 0x00});   // call: LDX #$C3; LDY #$30; JMP ($0008)
    ASSERT_TRUE(typeKeys("300G\n"));
    runFrames(3);
    EXPECT_NE(ram(0x06), 0) << machineReport();
    EXPECT_EQ(ram(0x06) & 0x01, 0) << "no key waiting";
    EXPECT_EQ(ram(0x0A), 0) << "no error";
    EXPECT_EQ(memoryImage().auxRam[0x0400], 0x20) << "the cursor, an inverse space in column 0";
    ASSERT_TRUE(typeKeys("q"));
    EXPECT_EQ(cpuGetPC(), 0x0334) << machineReport();
    EXPECT_EQ(ram(0x07), 'q');
    EXPECT_EQ(ram(0x0B) & 0x01, 0x01) << "ready for output";
    EXPECT_EQ(memoryImage().auxRam[0x0400], 0xA0) << "the blank back under the cursor";
}

// "3" Ctrl-P sends the next character to $C300, which switches to 80 columns and hooks the
// output to $C307 and the input to $C305; the monitor then works in 80 columns. A program
// printing Ctrl-Q goes back to 40 columns and the Monitor's own hooks.
TEST(EightyColumns, ControlPAtTheMonitorSwitchesTo80Columns) {
    resetMachineOnOurFirmware(MachineModel::IIe);
    ASSERT_GE(runUntilText("0801- BRK", promptFrames), 0) << machineReport();
    ASSERT_TRUE(typeKeys("3\x10\n"));
    expectEightyColumns();
    EXPECT_EQ(word(0x36), 0xC307) << "output hook";
    EXPECT_EQ(word(0x38), 0xC305) << "input hook";
    EXPECT_EQ(ram(0x21), 80) << "WNDWDTH";
    ASSERT_TRUE(typeKeys("300: A9 91 4C ED FD\n"   // LDA #$91 (Ctrl-Q); JMP COUT
                         "300.304\n"
                         "300:X\b41\n"));          // a backspace in 80 columns
    const std::string page = textPage80();
    EXPECT_NE(page.find("*300.304"), std::string::npos) << page;
    EXPECT_NE(page.find("0300- A9 91 4C ED FD"), std::string::npos) << page;
    EXPECT_NE(page.find("*300:41 "), std::string::npos) << page;
    EXPECT_EQ(ram(0x0300), 0x41);
    loadMainRam(0x0300, {0xA9, 0x91, 0x4C, 0xED, 0xFD});
    ASSERT_TRUE(typeKeys("300G\n"));
    EXPECT_EQ(displayState().col80, 0x00);
    EXPECT_EQ(word(0x36), 0xFDF0) << "output hook";
    EXPECT_EQ(word(0x38), 0xFD1B) << "input hook";
    EXPECT_EQ(ram(0x21), 40) << "WNDWDTH";
    ASSERT_TRUE(typeKeys("300\n"));
    EXPECT_NE(textPage().find("0300- A9"), std::string::npos) << machineReport();
}

// A program's JSR $C300, then text through COUT: normal and inverse capitals and small letters,
// the 32 MouseText codes printed as they are, letters in inverse (never MouseText), a line that
// wraps at column 80, a backspace and a clear to the end of the line.
TEST(EightyColumns, ProgramOutputWithMouseTextMatchesItsPicture) {
    resetMachineOnOurFirmware(MachineModel::IIe);
    ASSERT_GE(runUntilText("0801- BRK", promptFrames), 0) << machineReport();
    loadMainRam(0x0300, {
        0xA9, 0x8D, 0x20, 0x00, 0xC3,   // LDA #$8D; JSR $C300
        0xA0, 0x00,                     // LDY #0
        0xB1, 0x06,                     // loop: LDA ($06),Y
        0xF0, 0x0B,                     // BEQ done
        0x20, 0xED, 0xFD,               // JSR COUT
        0xE6, 0x06, 0xD0, 0xF5,         // INC $06; BNE loop
        0xE6, 0x07, 0xD0, 0xF1,         // INC $07; BNE loop
        0x4C, 0x16, 0x03,               // done: JMP *
    });
    loadMainRamWord(0x06, 0x1000);
    std::vector<uint8_t> out;
    auto say = [&](const char* s) {
        for (const char* c = s; *c; ++c) out.push_back(static_cast<uint8_t>(*c | 0x80));
    };
    constexpr uint8_t inverse = 0x8F, normal = 0x8E, cr = 0x8D;
    say("TANDREL 80-COLUMN FIRMWARE: NORMAL, ");
    out.push_back(inverse);
    say("INVERSE");
    out.push_back(normal);
    say(", lower case and ");
    out.push_back(inverse);
    say("inverse lower case");
    out.push_back(normal);
    out.push_back(cr);
    say("MOUSETEXT: ");
    for (uint8_t code = 0x40; code < 0x60; ++code) out.push_back(code);
    out.push_back(cr);
    say("IN INVERSE, NEVER MOUSETEXT: ");
    out.push_back(inverse);
    say("ABCXYZ @[\\]^_");
    out.push_back(normal);
    out.push_back(cr);
    for (int i = 0; i < 8; ++i) say("1234567890");
    say("WRAPPED, ABX");
    out.push_back(0x88);
    say("C");
    out.push_back(cr);
    say("CLEARED TO THE END: XXXXXXXX");
    for (int i = 0; i < 8; ++i) out.push_back(0x88);
    out.push_back(0x9D);   // Ctrl-]
    out.push_back(0);
    loadMainRam(0x1000, out.data(), out.size());
    ASSERT_TRUE(typeKeys("300G\n"));
    for (int frame = 0; frame < 30 && cpuGetPC() != 0x0316; ++frame) runFrames(1);
    ASSERT_EQ(cpuGetPC(), 0x0316) << machineReport();
    expectEightyColumns();
    EXPECT_EQ(row80(1).substr(0, 79),
              "TANDREL 80-COLUMN FIRMWARE: NORMAL, INVERSE, lower case and inverse lower case ");
    EXPECT_EQ(row80(2).substr(0, 44), "MOUSETEXT: " + std::string(32, '?') + " ");
    EXPECT_EQ(row80(3).substr(0, 43), "IN INVERSE, NEVER MOUSETEXT: ABCXYZ @[\\]^_ ");
    std::string digits;
    for (int i = 0; i < 8; ++i) digits += "1234567890";
    EXPECT_EQ(row80(4), digits);
    EXPECT_EQ(row80(5).substr(0, 13), "WRAPPED, ABC ");
    EXPECT_EQ(row80(6), "CLEARED TO THE END: " + std::string(60, ' '));
    EXPECT_TRUE(fullPictureMatchesGolden("firmware80Columns"));
}
