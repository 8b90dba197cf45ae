// tests/firmware/mouseFirmwareTest.cpp: a program that reads the mouse card through our
// firmware's entry points, in slot 2 and in slot 4, the mouse moved by {MOUSE} keys.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "bus/bus.h"
#include "cards/mouseCard.h"
#include "cpu/cpu.h"
#include "shell/shell.h"
#include "support/machineForTest.h"

namespace {

enum Entry : uint8_t { SetMouse, ServeMouse, ReadMouse, ClearMouse, PosMouse, ClampMouse, HomeMouse, InitMouse };

class MouseFirmware : public ::testing::Test {
protected:
    void SetUp() override {
        rom = builtFirmware("mouse.rom");
        ASSERT_EQ(rom.size(), 256u);
    }
    void TearDown() override { resetShell(); }

    // A machine with the card in `slot` (the Mockingboard moved out of its way).
    void start(uint8_t cardSlotNumber) {
        resetMachineForTest(MachineModel::IIe);
        resetShell();
        std::copy(rom.begin(), rom.end(), mouseCardRomForLoading());
        ASSERT_TRUE(setCardSlot(SlotCard::Mockingboard, cardSlotNumber == 4 ? 2 : 4));
        ASSERT_TRUE(setCardSlot(SlotCard::Mouse, cardSlotNumber));
        slot = cardSlotNumber;
    }
    // LDX #$Cn; LDY #$n0; JSR entry, as the entry points are to be called.
    std::vector<uint8_t> call(Entry entry) const {
        return {0xA2, static_cast<uint8_t>(0xC0 | slot), 0xA0, static_cast<uint8_t>(slot << 4),
                0x20, rom[0x12 + entry], static_cast<uint8_t>(0xC0 | slot)};
    }
    // Runs `code` at $0800, followed by a loop that reads the mouse for ever.
    void runProgram(std::vector<uint8_t> code) {
        const std::vector<uint8_t> read = call(ReadMouse);
        const uint16_t loop = static_cast<uint16_t>(0x0800 + code.size());
        code.insert(code.end(), read.begin(), read.end());
        code.insert(code.end(), {0x4C, static_cast<uint8_t>(loop & 0xFF), static_cast<uint8_t>(loop >> 8)});
        loadMainRam(0x0800, code.data(), code.size());
        setTestResetVector(0x0800);
        cpuRequestReset();
        runFrames(2);
    }
    // Types the keys and runs on until they are taken and read.
    void typeMouseKeys(const char* keys) {
        ASSERT_TRUE(queueTypedText(keys));
        for (int frame = 0; frame < 20 && typedKeysPending() > 0; ++frame) {
            runFrames(1);
            pollKeyboard();
        }
        runFrames(2);
    }
    int hole(uint16_t base) const { return memoryImage().mainRam[base + slot]; }
    int x() const { return hole(0x0478) | hole(0x0578) << 8; }
    int y() const { return hole(0x04F8) | hole(0x05F8) << 8; }
    int status() const { return hole(0x0778); }

    std::vector<uint8_t> rom;
    uint8_t slot = 2;
};

TEST_F(MouseFirmware, IdentificationBytesAreThoseProgramsLookFor) {
    const struct { uint8_t offset, value; } bytes[] = {{0x05, 0x38}, {0x07, 0x18}, {0x0B, 0x01}, {0x0C, 0x20}, {0xFB, 0xD6}};
    for (uint8_t n : {2, 4}) {
        start(n);
        for (const auto& b : bytes) EXPECT_EQ(busRead(static_cast<uint16_t>(0xC000 | n << 8 | b.offset)), b.value);
    }
}

TEST_F(MouseFirmware, ReadMouseFollowsTheMouseKeysInEitherSlot) {
    for (uint8_t n : {2, 4}) {
        SCOPED_TRACE(int(n));
        start(n);
        std::vector<uint8_t> code = call(InitMouse);
        code.insert(code.end(), {0xA9, 0x01});   // LDA #1: the mouse on
        const std::vector<uint8_t> set = call(SetMouse);
        code.insert(code.end(), set.begin(), set.end());
        runProgram(code);
        EXPECT_EQ(hole(0x07F8), 0x01);   // the mode
        EXPECT_EQ(x(), 0);
        typeMouseKeys("{MOUSE 300,517}");
        EXPECT_EQ(x(), 300);
        EXPECT_EQ(y(), 517);
        EXPECT_EQ(status(), 0x00);   // the move was seen by the READMOUSE after it, then gone
        typeMouseKeys("{MOUSEDOWN}");
        EXPECT_EQ(status() & 0xC0, 0xC0);   // down now, and down at the read before
        EXPECT_FALSE(typedTextIsValid("{MOUSE 2000,40000}"));   // beyond the card's range
        EXPECT_FALSE(typedTextIsValid("{MOUSE 20}"));
        typeMouseKeys("{MOUSEUP}{MOUSE 2000,4}");
        EXPECT_EQ(x(), 1023);   // held to the window INITMOUSE set
        EXPECT_EQ(y(), 4);
        EXPECT_EQ(status() & 0x80, 0);
    }
}

// CLAMPMOUSE takes its bounds from slot 0's holes; POSMOUSE, HOMEMOUSE and CLEARMOUSE place it.
TEST_F(MouseFirmware, ClampPositionHomeAndClear) {
    start(2);
    std::vector<uint8_t> code = call(InitMouse);
    code.insert(code.end(), {
        0xA9, 0x0A, 0x8D, 0x78, 0x04,   // min 266 ($010A)
        0xA9, 0x01, 0x8D, 0x78, 0x05,
        0xA9, 0x2C, 0x8D, 0xF8, 0x04,   // max 300 ($012C)
        0xA9, 0x01, 0x8D, 0xF8, 0x05,
        0xA9, 0x00,                     // A = 0: X
    });
    const std::vector<uint8_t> clamp = call(ClampMouse);
    code.insert(code.end(), clamp.begin(), clamp.end());
    code.insert(code.end(), {0xA9, 0x01});   // mouse on
    const std::vector<uint8_t> set = call(SetMouse);
    code.insert(code.end(), set.begin(), set.end());
    runProgram(code);
    EXPECT_EQ(x(), 266);   // the clamp moved it into the window
    typeMouseKeys("{MOUSE 5,5}");
    EXPECT_EQ(x(), 266);
    typeMouseKeys("{MOUSE 999,5}");
    EXPECT_EQ(x(), 300);

    const auto runCall = [&](Entry entry, std::vector<uint8_t> before) {
        const std::vector<uint8_t> c = call(entry);
        before.insert(before.end(), c.begin(), c.end());
        runProgram(before);   // from a reset, with the card as it was
    };
    // POSMOUSE from the slot's holes: X 280, Y 7.
    runCall(PosMouse, {0xA9, 0x18, 0x8D, static_cast<uint8_t>(0x78 + slot), 0x04, 0xA9, 0x01, 0x8D,
                       static_cast<uint8_t>(0x78 + slot), 0x05, 0xA9, 0x07, 0x8D, static_cast<uint8_t>(0xF8 + slot),
                       0x04, 0xA9, 0x00, 0x8D, static_cast<uint8_t>(0xF8 + slot), 0x05});
    EXPECT_EQ(x(), 280);
    EXPECT_EQ(y(), 7);
    runCall(HomeMouse, {});
    EXPECT_EQ(x(), 266);
    EXPECT_EQ(y(), 0);
    runCall(ClearMouse, {});
    EXPECT_EQ(x(), 0);   // CLEARMOUSE sets 0 whatever the window
}

// SETMOUSE refuses modes above $0F with C set.
TEST_F(MouseFirmware, SetMouseRefusesAModeItDoesNotHave) {
    start(2);
    std::vector<uint8_t> code = {0xA9, 0x10};
    const std::vector<uint8_t> set = call(SetMouse);
    code.insert(code.end(), set.begin(), set.end());
    code.insert(code.end(), {0xA9, 0x00, 0x2A, 0x85, 0x20});   // LDA #0; ROL; STA $20: the carry
    runProgram(code);
    EXPECT_EQ(memoryImage().mainRam[0x20], 1);
    EXPECT_EQ(mouseCard().mode, 0);
}

// Interrupts: the handler at $0300 asks SERVEMOUSE and counts the mouse's in $10, its cause in $11.
TEST_F(MouseFirmware, InterruptsOnVerticalBlankingMovementAndButton) {
    struct Case {
        const char* name;
        uint8_t mode;
        const char* keys;
        int least, most;    // interrupts over the run
        uint8_t cause;      // the status hole's interrupt bits after the last
    } cases[] = {
        {"vbl", 0x09, "", 10, 14, 0x08},
        {"movement", 0x03, "{MOUSE 10,10}{WAIT 2}{MOUSE 20,10}", 2, 2, 0x02},
        {"button", 0x05, "{MOUSEDOWN}{WAIT 2}{MOUSEUP}", 2, 2, 0x04},
        {"off", 0x02, "{MOUSE 10,10}", 0, 0, 0x00},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        start(2);
        uint8_t* systemRom = memoryImageForLoading().systemRom;
        systemRom[0x2FFE] = 0x00;
        systemRom[0x2FFF] = 0x03;
        std::vector<uint8_t> handler = call(ServeMouse);
        handler.insert(handler.end(), {
            0xB0, 0x07,                     // BCS not ours
            0xE6, 0x10,                     // INC $10
            0xAD, 0x7A, 0x07, 0x85, 0x11,   // LDA $077A; STA $11
            0x40,                           // RTI
        });
        loadMainRam(0x0300, handler.data(), handler.size());
        std::vector<uint8_t> code = call(InitMouse);
        code.insert(code.end(), {0xA9, c.mode});
        const std::vector<uint8_t> set = call(SetMouse);
        code.insert(code.end(), set.begin(), set.end());
        code.insert(code.end(), {0x58, 0x4C, static_cast<uint8_t>(0x00 + code.size() + 1), 0x08});   // CLI; JMP *
        loadMainRam(0x0800, code.data(), code.size());
        setTestResetVector(0x0800);
        runFrames(2);
        const uint8_t before = memoryImage().mainRam[0x10];
        typeMouseKeys(c.keys);
        while (cpuState().frameCount < 14) runFrames(1);
        const int taken = memoryImage().mainRam[0x10] - (c.mode == 0x09 ? 0 : before);
        EXPECT_GE(taken, c.least);
        EXPECT_LE(taken, c.most);
        EXPECT_EQ(memoryImage().mainRam[0x11] & 0x0E, c.cause);
        EXPECT_EQ(cpuGetIrqLine() & mouseCardIrqBit, 0);   // served, let go
    }
}

}  // namespace
