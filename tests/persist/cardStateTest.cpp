// tests/persist/cardStateTest.cpp: the Mockingboard and the mouse card in a state image's
// trailing sections: kept across a save and a load, absent from an image made without the
// card (which then starts as at power-on), refused whole when a section is damaged.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "bus/bus.h"
#include "cards/mockingboard.h"
#include "cards/mouseCard.h"
#include "cpu/cpu.h"
#include "persist/persist.h"
#include "shell/shellTestDir.h"
#include "support/machineForTest.h"
#include "support/wholeFiles.h"

namespace {

using Bytes = std::vector<uint8_t>;

// Timer 1 free-running with its interrupt on, and a register of each chip set.
void setUpMockingboard() {
    const uint32_t now = cpuState().cycles;
    mockingboardWrite(viaAuxControl, 0x40, now);
    mockingboardWrite(viaInterruptEnable, 0xC0, now);
    mockingboardWrite(viaTimer1Low, 0x34, now);
    mockingboardWrite(viaTimer1High, 0x12, now);
    for (uint8_t base : {0x00, 0x80}) {
        mockingboardWrite(base + viaDirectionA, 0xFF, now);
        mockingboardWrite(base + viaDirectionB, 0x07, now);
        mockingboardWrite(base + viaPortA, 8, now);
        mockingboardWrite(base + viaPortB, 0x07, now);
        mockingboardWrite(base + viaPortB, 0x04, now);
        mockingboardWrite(base + viaPortA, static_cast<uint8_t>(base ? 0x0A : 0x1F), now);
        mockingboardWrite(base + viaPortB, 0x06, now);
        mockingboardWrite(base + viaPortB, 0x04, now);
    }
}

bool sameVia(const Via& a, const Via& b) {
    return a.outputA == b.outputA && a.outputB == b.outputB && a.directionA == b.directionA &&
           a.directionB == b.directionB && a.auxControl == b.auxControl && a.enable == b.enable &&
           a.flags == b.flags && a.latch1 == b.latch1 && a.load1 == b.load1 && a.start1 == b.start1 &&
           a.due1 == b.due1 && a.armed1 == b.armed1;
}

class CardState : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir.ok());
        resetMachineAndDevicesForTest(MachineModel::IIe);
        runFrames(1);
    }
    ShellTestDir dir;
};

TEST_F(CardState, BothCardsComeBackAsTheyWere) {
    ASSERT_TRUE(setCardSlot(SlotCard::Mouse, 2));
    setUpMockingboard();
    mouseCardMoveTo(321, 123);
    mouseCardSetButton(true);
    mouseCardWrite(mouseRegisterMode, 0x09);
    const Via via = mockingboardVia(0);
    const SoundChip chip = mockingboardChip(1);
    const MouseCard mouse = mouseCard();
    const std::string path = dir.file("cards.pgx");
    ASSERT_EQ(saveStateImage(path.c_str()), stateImageOk);
    const Bytes saved = readFile(path);
    EXPECT_EQ(std::string(saved.end() - 8 - mouseCardStateSize, saved.end() - mouseCardStateSize - 4), "MOUS");

    mockingboardReset();
    mouseCardReset();
    runFrames(3);
    ASSERT_EQ(loadStateImage(path.c_str()), stateImageOk);
    EXPECT_TRUE(sameVia(mockingboardVia(0), via));
    EXPECT_EQ(std::memcmp(mockingboardChip(1).registers, chip.registers, sizeof chip.registers), 0);
    EXPECT_EQ(mockingboardChip(1).registers[8], 0x0A);
    EXPECT_EQ(mouseCard().x, mouse.x);
    EXPECT_EQ(mouseCard().y, 123);
    EXPECT_EQ(mouseCard().button, 1);
    EXPECT_EQ(mouseCard().mode, 0x09);
    // Saved again at once, the sections are the same bytes.
    ASSERT_EQ(saveStateImage(path.c_str()), stateImageOk);
    EXPECT_EQ(readFile(path), saved);
}

// A flag that holds the line at the save holds it again after the load.
TEST_F(CardState, TheInterruptLineComesBackWithTheFlags) {
    const uint32_t now = cpuState().cycles;
    mockingboardWrite(viaInterruptEnable, 0xC0, now);
    mockingboardWrite(viaTimer1Low, 10, now);
    mockingboardWrite(viaTimer1High, 0, now);
    mockingboardEndOfLine(now + 20);
    ASSERT_EQ(cpuGetIrqLine() & mockingboardIrqBit, mockingboardIrqBit);
    const std::string path = dir.file("held.pgx");
    ASSERT_EQ(saveStateImage(path.c_str()), stateImageOk);
    mockingboardReset();
    ASSERT_EQ(cpuGetIrqLine() & mockingboardIrqBit, 0);
    ASSERT_EQ(loadStateImage(path.c_str()), stateImageOk);
    EXPECT_EQ(cpuGetIrqLine() & mockingboardIrqBit, mockingboardIrqBit);
    EXPECT_EQ(mockingboardVia(0).flags & viaFlagTimer1, viaFlagTimer1);
}

// Without the cards the image is the fixed layout alone, as older images are; loading it puts
// the cards in the machine as at power-on.
TEST_F(CardState, AnImageWithoutTheSectionsResetsTheCards) {
    ASSERT_TRUE(setCardSlot(SlotCard::Mockingboard, 0));
    const std::string path = dir.file("plain.pgx");
    ASSERT_EQ(saveStateImage(path.c_str()), stateImageOk);
    EXPECT_EQ(readFile(path).size(), stateImageLength(true, true));
    ASSERT_TRUE(setCardSlot(SlotCard::Mockingboard, 4));
    ASSERT_TRUE(setCardSlot(SlotCard::Mouse, 2));
    setUpMockingboard();
    mouseCardMoveTo(50, 60);
    ASSERT_EQ(loadStateImage(path.c_str()), stateImageOk);
    EXPECT_EQ(mockingboardChip(0).registers[8], 0);
    EXPECT_EQ(mockingboardVia(0).enable, 0);
    EXPECT_EQ(mouseCard().x, 0);
    EXPECT_EQ(cpuGetIrqLine() & (mockingboardIrqBit | mouseCardIrqBit), 0);
}

// A section of the wrong length or with a value its card never holds refuses the whole image.
TEST_F(CardState, ADamagedSectionRefusesTheImage) {
    ASSERT_TRUE(setCardSlot(SlotCard::Mouse, 2));
    const std::string path = dir.file("cards.pgx");
    ASSERT_EQ(saveStateImage(path.c_str()), stateImageOk);
    const Bytes good = readFile(path);
    const size_t fixed = stateImageLength(true, true);
    const size_t mousePayload = fixed + 8 + mockingboardStateSize + 8;
    struct Case {
        const char* name;
        size_t at;
        uint8_t value;
    } cases[] = {
        {"mockingboardVersion", fixed + 8, 2},
        {"mockingboardLength", fixed + 4, static_cast<uint8_t>(mockingboardStateSize - 1)},
        {"envelopeStepPast15", fixed + 8 + 1 + 2 * 39 + 16 + 1 + 6 + 3 + 2 + 4 + 4, 16},
        {"mouseVersion", mousePayload, 0},
        {"mouseOutsideItsWindow", mousePayload + 2, 0x80},   // X high byte: negative, below the minimum
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Bytes bad = good;
        bad[c.at] = c.value;
        ASSERT_TRUE(writeFile(path, bad));
        mouseCardMoveTo(7, 8);
        EXPECT_NE(loadStateImage(path.c_str()), stateImageOk);
        EXPECT_EQ(mouseCard().x, 7);   // nothing changed
    }
}

}  // namespace
