// tests/cards/mockingboardTest.cpp: the Mockingboard's VIAs counted in cycles, its sound chips
// tick by tick against hand-worked levels, and its interrupt line through the processor.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "bus/bus.h"
#include "cards/mockingboard.h"
#include "cards/soundChip.h"
#include "cards/testCard.h"
#include "cpu/cpu.h"
#include "support/machineForTest.h"

namespace {

constexpr uint32_t loadedAt = 1000;   // the cycle a test loads its timer at

struct TimerCase {
    const char* name;
    bool freeRunning;
    uint16_t load;
    uint32_t elapsed;    // cycles after the load
    uint16_t counter;    // what timer 1 reads then
    bool flagged;        // whether its interrupt flag is up by then
};

// The counter runs N, N-1 ... 0, then $FFFF with the flag: N + 1 cycles after the load. Free
// running, it is loaded again from the latch a cycle later, a period of N + 2.
constexpr TimerCase timer1Cases[] = {
    {"loadedValueFirst", false, 10, 0, 10, false},
    {"countsDownEachCycle", false, 10, 4, 6, false},
    {"zeroIsNotYetTheEnd", false, 10, 10, 0, false},
    {"oneShotEndsAtFFFF", false, 10, 11, 0xFFFF, true},
    {"oneShotCountsOnPastTheEnd", false, 10, 13, 0xFFFD, true},
    {"freeRunningEndsLikewise", true, 10, 11, 0xFFFF, true},
    {"freeRunningReloadsFromTheLatch", true, 10, 12, 10, true},
    {"secondPeriodCountsDown", true, 10, 20, 2, true},
    {"longTimer", false, 0x1234, 0x1000, 0x0234, false},
    {"zeroLoadEndsAtOnce", false, 0, 1, 0xFFFF, true},
};

uint16_t readTimer1(int via, uint32_t cycle) {
    const uint8_t base = static_cast<uint8_t>(via * 0x80);
    const uint8_t high = mockingboardRead(base + viaTimer1High, cycle);
    const uint8_t low = mockingboardRead(base + viaTimer1Low, cycle);
    return static_cast<uint16_t>(low | (high << 8));
}

void loadTimer1(int via, uint16_t value, uint32_t cycle) {
    const uint8_t base = static_cast<uint8_t>(via * 0x80);
    mockingboardWrite(base + viaTimer1Low, value & 0xFF, cycle);
    mockingboardWrite(base + viaTimer1High, value >> 8, cycle);
}

class Mockingboard : public ::testing::Test {
protected:
    void SetUp() override { resetMachineForTest(MachineModel::IIe); }
};

TEST_F(Mockingboard, Timer1CountsTheProcessorsCycles) {
    for (const TimerCase& c : timer1Cases) {
        for (int via = 0; via < 2; ++via) {
            SCOPED_TRACE(testing::Message() << c.name << " VIA " << via);
            mockingboardReset();
            const uint8_t base = static_cast<uint8_t>(via * 0x80);
            mockingboardWrite(base + viaAuxControl, c.freeRunning ? 0x40 : 0x00, loadedAt);
            loadTimer1(via, c.load, loadedAt);
            const uint32_t at = loadedAt + c.elapsed;
            EXPECT_EQ(mockingboardRead(base + viaInterruptFlags, at) & viaFlagTimer1, c.flagged ? viaFlagTimer1 : 0);
            EXPECT_EQ(readTimer1(via, at), c.counter);
            // Reading the low counter took the flag down.
            EXPECT_EQ(mockingboardRead(base + viaInterruptFlags, at) & viaFlagTimer1, 0);
        }
    }
}

// Timer 2 is one-shot only: loaded from its low latch and the high byte written, flagged
// N + 1 cycles later, then it counts on through $FFFF without flagging again.
TEST_F(Mockingboard, Timer2IsOneShot) {
    struct Case {
        uint32_t elapsed;
        uint16_t counter;
        bool flagged;
    } cases[] = {{0, 300, false}, {300, 0, false}, {301, 0xFFFF, true}, {302 + 65535, 0xFFFF, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.elapsed);
        mockingboardReset();
        mockingboardWrite(viaTimer2Low, 300 & 0xFF, loadedAt);
        mockingboardWrite(viaTimer2High, 300 >> 8, loadedAt);
        if (c.elapsed > 302) {   // the flag of the first time out was read away meanwhile
            (void)mockingboardRead(viaTimer2Low, loadedAt + 302);
        }
        const uint32_t at = loadedAt + c.elapsed;
        EXPECT_EQ(mockingboardRead(viaInterruptFlags, at) & viaFlagTimer2, c.flagged ? viaFlagTimer2 : 0);
        const uint8_t high = mockingboardRead(viaTimer2High, at);
        EXPECT_EQ(static_cast<uint16_t>(mockingboardRead(viaTimer2Low, at) | (high << 8)), c.counter);
    }
}

// With a shift mode chosen, a write or read of the shift register starts eight shifts at half
// the clock: the flag comes 16 cycles later; the next access takes it down. Mode 0 shifts nothing.
TEST_F(Mockingboard, ShiftRegisterFlagsEightShiftsLater) {
    for (const uint8_t mode : {0x00, 0x18}) {
        SCOPED_TRACE(int(mode));
        mockingboardReset();
        mockingboardWrite(viaAuxControl, mode, 0);
        mockingboardWrite(viaShift, 0xA5, 100);
        EXPECT_EQ(mockingboardRead(viaInterruptFlags, 115) & viaFlagShift, 0);
        EXPECT_EQ(mockingboardRead(viaInterruptFlags, 116) & viaFlagShift, mode ? viaFlagShift : 0);
        EXPECT_EQ(mockingboardRead(viaShift, 117), 0xA5);
        EXPECT_EQ(mockingboardRead(viaInterruptFlags, 117) & viaFlagShift, 0);
    }
}

// The flags say bit 7 only for an enabled source; the line is held for it at the end of a
// scan line and let go when the program clears the flag; a write of $7F to the enable
// register with bit 7 clear masks every source.
TEST_F(Mockingboard, EnabledFlagsHoldTheInterruptLine) {
    mockingboardWrite(viaInterruptEnable, 0x80 | viaFlagTimer1, 0);
    EXPECT_EQ(mockingboardRead(viaInterruptEnable, 0), 0x80 | viaFlagTimer1);
    loadTimer1(0, 100, 0);
    mockingboardEndOfLine(100);
    EXPECT_EQ(cpuGetIrqLine() & mockingboardIrqBit, 0);
    mockingboardEndOfLine(101);
    EXPECT_EQ(cpuGetIrqLine() & mockingboardIrqBit, mockingboardIrqBit);
    EXPECT_EQ(mockingboardRead(viaInterruptFlags, 101), viaFlagAny | viaFlagTimer1);
    mockingboardWrite(viaInterruptFlags, viaFlagTimer1, 102);   // a written 1 clears its flag
    EXPECT_EQ(cpuGetIrqLine() & mockingboardIrqBit, 0);

    // The second VIA's timer, flagged but not enabled: no line, no bit 7.
    loadTimer1(1, 5, 200);
    mockingboardEndOfLine(300);
    EXPECT_EQ(mockingboardRead(0x80 + viaInterruptFlags, 300), viaFlagTimer1);
    EXPECT_EQ(cpuGetIrqLine() & mockingboardIrqBit, 0);
    mockingboardWrite(0x80 + viaInterruptEnable, 0x80 | viaFlagTimer1, 301);   // enabled: at once
    EXPECT_EQ(cpuGetIrqLine() & mockingboardIrqBit, mockingboardIrqBit);
    mockingboardWrite(0x80 + viaInterruptEnable, 0x7F, 302);
    EXPECT_EQ(cpuGetIrqLine() & mockingboardIrqBit, 0);
    EXPECT_EQ(mockingboardRead(0x80 + viaInterruptEnable, 302), 0x80);
}

// A program on the processor: timer 1 free-running every 2,000 cycles with its interrupt on;
// the handler counts in $10 and reads the flag away. With I set the line is held and nothing
// is taken; CLI takes it, and each period is taken once.
TEST_F(Mockingboard, TheProcessorTakesTheCardsInterruptWhenIIsClear) {
    for (const bool masked : {true, false}) {
        SCOPED_TRACE(masked ? "SEI" : "CLI");
        resetMachineForTest(MachineModel::IIe);
        uint8_t* rom = memoryImageForLoading().systemRom;
        rom[0x2FFE] = 0x00;   // the IRQ vector at $0300
        rom[0x2FFF] = 0x03;
        loadMainRam(0x0300, {
            0xE6, 0x10,         // INC $10
            0xAD, 0x04, 0xC4,   // LDA $C404: the flag goes
            0x40,               // RTI
        });
        loadProgram(0x0800, {
            0x78,               // SEI
            0xA9, 0x40,         // LDA #$40: free-running
            0x8D, 0x0B, 0xC4,   // STA $C40B
            0xA9, 0xC0,         // LDA #$C0: timer 1's interrupt on
            0x8D, 0x0E, 0xC4,   // STA $C40E
            0xA9, 0xCE,         // LDA #<1998
            0x8D, 0x04, 0xC4,   // STA $C404
            0xA9, 0x07,         // LDA #>1998
            0x8D, 0x05, 0xC4,   // STA $C405
            static_cast<uint8_t>(masked ? 0xEA : 0x58),   // NOP or CLI
            0x4C, 0x15, 0x08,   // JMP $0815
        });
        runFrames(10);
        const uint8_t taken = memoryImage().mainRam[0x10];
        if (masked) {
            EXPECT_EQ(taken, 0);
            EXPECT_EQ(cpuGetIrqLine() & mockingboardIrqBit, mockingboardIrqBit);
        } else {
            // Ten frames of 17,355 cycles or more, one interrupt every 2,000 cycles.
            const uint32_t expected = cpuState().cycles / 2000;
            EXPECT_GE(taken + 1u, expected);
            EXPECT_LE(taken, expected + 1u);
        }
    }
}

TEST_F(Mockingboard, AnEmptySlotOrAnotherSlotHasNoVias) {
    // Slot 4's page is the VIAs': a write there reads back from the direction register.
    busWrite(0xC403, 0x5A);
    EXPECT_EQ(busRead(0xC403), 0x5A);
    ASSERT_TRUE(setCardSlot(SlotCard::Mockingboard, 2));
    EXPECT_EQ(busRead(0xC403), 0xFF);   // slot 4 is empty again
    busWrite(0xC283, 0x33);
    EXPECT_EQ(busRead(0xC283), 0x33);   // the second VIA, in slot 2
    ASSERT_TRUE(setCardSlot(SlotCard::Mockingboard, 0));
    EXPECT_EQ(busRead(0xC283), 0xFF);
}

TEST_F(Mockingboard, SlotsHeldByOtherCardsAreRefused) {
    struct Case {
        SlotCard card;
        uint8_t slot;
        bool taken;
    } cases[] = {
        {SlotCard::Mockingboard, 1, false}, {SlotCard::Mockingboard, 3, false}, {SlotCard::Mockingboard, 5, false},
        {SlotCard::Mockingboard, 6, false}, {SlotCard::Mockingboard, 7, false}, {SlotCard::Mockingboard, 8, false},
        {SlotCard::Mouse, 4, false},        {SlotCard::Mouse, 2, true},         {SlotCard::Mockingboard, 2, false},
        {SlotCard::Mockingboard, 4, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << int(c.card) << " in " << int(c.slot));
        const uint8_t before = cardSlot(c.card);
        EXPECT_EQ(setCardSlot(c.card, c.slot), c.taken);
        EXPECT_EQ(slotRefusal(c.card, c.slot) == nullptr, c.taken);
        EXPECT_EQ(cardSlot(c.card), c.taken ? c.slot : before);
    }
    EXPECT_STREQ(slotRefusal(SlotCard::Mockingboard, 2), "slot 2 holds the mouse card");
    EXPECT_STREQ(slotRefusal(SlotCard::Mouse, 6), "slot 6 holds the Disk II card");
}

// The test card shares no slot either: the cards refuse its slot, and testCardRefusal names the
// card that holds the slot it was put in before the cards were set.
TEST_F(Mockingboard, TheTestCardsSlotIsNoOtherCards) {
    ASSERT_EQ(cardSlot(SlotCard::Mockingboard), 4);
    ASSERT_TRUE(setTestCardSlot(2));
    EXPECT_EQ(testCardRefusal(), nullptr);
    EXPECT_FALSE(setCardSlot(SlotCard::Mouse, 2));
    EXPECT_STREQ(slotRefusal(SlotCard::Mouse, 2), "slot 2 holds the test card");
    EXPECT_FALSE(setCardSlot(SlotCard::Mockingboard, 2));
    EXPECT_EQ(cardSlot(SlotCard::Mockingboard), 4);
    EXPECT_TRUE(setCardSlot(SlotCard::Mockingboard, 0)) << "taking a card out is never refused";
    ASSERT_TRUE(setTestCardSlot(4));
    EXPECT_STREQ(slotRefusal(SlotCard::Mockingboard, 4), "slot 4 holds the test card");
    ASSERT_TRUE(setTestCardSlot(0));
    ASSERT_TRUE(setCardSlot(SlotCard::Mockingboard, 4));
    ASSERT_TRUE(setCardSlot(SlotCard::Mouse, 2));
    struct Case {
        uint8_t slot;
        const char* refusal;
    } cases[] = {{2, "slot 2 holds the mouse card"}, {3, nullptr}, {4, "slot 4 holds the Mockingboard"}, {0, nullptr}};
    for (const Case& c : cases) {
        ASSERT_TRUE(setTestCardSlot(c.slot));
        if (c.refusal == nullptr) EXPECT_EQ(testCardRefusal(), nullptr) << int(c.slot);
        else EXPECT_STREQ(testCardRefusal(), c.refusal) << int(c.slot);
    }
}

// --- The sound chip, tick by tick.
void setRegister(SoundChip& chip, uint8_t reg, uint8_t value) {
    chip.address = reg;
    soundChipWrite(chip, value);
}

// A chip from its reset with the mixer as given and channel A at full level.
SoundChip chipSounding(uint8_t mixer) {
    SoundChip chip;
    soundChipReset(chip);
    setRegister(chip, soundChipMixer, mixer);
    setRegister(chip, soundChipAmplitudeA, 15);
    return chip;
}

std::vector<int32_t> ticks(SoundChip& chip, int count) {
    std::vector<int32_t> levels;
    for (int i = 0; i < count; ++i) levels.push_back(soundChipTick(chip));
    return levels;
}

TEST(SoundChip, VolumeStepsAreThreeDecibelsApart) {
    EXPECT_EQ(soundChipVolume(15), 3000);
    EXPECT_EQ(soundChipVolume(14), 2121);   // 3000 / sqrt 2
    EXPECT_EQ(soundChipVolume(13), 1500);
    EXPECT_EQ(soundChipVolume(1), 23);      // 3000 / 2^7
    EXPECT_EQ(soundChipVolume(0), 0);
}

// Period 3: the tone turns every 3 ticks (24 cycles), so it sounds at 1020484 / 48 Hz.
TEST(SoundChip, ToneTurnsEveryPeriodOfTicks) {
    SoundChip chip = chipSounding(0x3E);   // tone A alone
    setRegister(chip, 0, 3);
    const std::vector<int32_t> expected = {0, 0, 3000, 3000, 3000, 0, 0, 0, 3000, 3000, 3000, 0};
    EXPECT_EQ(ticks(chip, 12), expected);
    setRegister(chip, soundChipAmplitudeA, 13);
    EXPECT_EQ(ticks(chip, 3), (std::vector<int32_t>{0, 0, 1500}));
    // Period 0 sounds as period 1: a turn every tick.
    setRegister(chip, 0, 0);
    EXPECT_EQ(ticks(chip, 4), (std::vector<int32_t>{0, 1500, 0, 1500}));
}

// With both tone and noise off a channel holds its level; channels add up.
TEST(SoundChip, ASilentMixerGivesTheSteadyLevelOfEachChannel) {
    SoundChip chip = chipSounding(0x3F);
    setRegister(chip, soundChipAmplitudeA + 2, 13);
    EXPECT_EQ(ticks(chip, 3), (std::vector<int32_t>{4500, 4500, 4500}));
}

// The shift register starts at 1 and moves every 2 ticks at noise period 1: the noise is high
// on the first tick, then low until the one bit, fed back into bit 16, is back at bit 0 after
// the 17th shift, 34 ticks on.
TEST(SoundChip, NoiseFollowsItsShiftRegisterOnlyWhenMixedIn) {
    SoundChip chip = chipSounding(0x37);   // noise A alone
    setRegister(chip, 6, 1);
    const std::vector<int32_t> levels = ticks(chip, 34);
    EXPECT_EQ(levels[0], 3000);
    for (int i = 1; i < 33; ++i) EXPECT_EQ(levels[i], 0) << i;
    EXPECT_EQ(levels[33], 3000);
    // Over a long stretch about half of it is high.
    int high = 0;
    for (int32_t level : ticks(chip, 20000)) high += level != 0;
    EXPECT_GT(high, 8000);
    EXPECT_LT(high, 12000);
    setRegister(chip, soundChipMixer, 0x3F);   // noise off: steady
    for (int32_t level : ticks(chip, 100)) ASSERT_EQ(level, 3000);
}

// Envelope period 1: a step every 2 ticks, a ramp of 16 steps in 32 ticks.
struct EnvelopeCase {
    const char* name;
    uint8_t shape;
    uint8_t levels[4];   // after 1, 31, 33 and 65 ticks
};
constexpr EnvelopeCase envelopeCases[] = {
    {"decayThenSilence", 0x00, {15, 0, 0, 0}},
    {"attackThenSilence", 0x04, {0, 15, 0, 0}},
    {"sawDown", 0x08, {15, 0, 15, 15}},
    {"decayThenHoldHigh", 0x0B, {15, 0, 15, 15}},
    {"triangleDownUp", 0x0A, {15, 0, 0, 15}},
    {"sawUp", 0x0C, {0, 15, 0, 0}},
    {"attackThenHoldHigh", 0x0D, {0, 15, 15, 15}},
    {"triangleUpDown", 0x0E, {0, 15, 15, 0}},
    {"attackThenHoldLow", 0x0F, {0, 15, 0, 0}},
};

TEST(SoundChip, EnvelopeShapes) {
    for (const EnvelopeCase& c : envelopeCases) {
        SCOPED_TRACE(c.name);
        SoundChip chip;
        soundChipReset(chip);
        setRegister(chip, soundChipMixer, 0x3F);
        setRegister(chip, soundChipAmplitudeA, 0x10);   // channel A follows the envelope
        setRegister(chip, 11, 1);
        setRegister(chip, soundChipEnvelopeShape, c.shape);
        const std::vector<int32_t> levels = ticks(chip, 65);
        EXPECT_EQ(levels[0], soundChipVolume(c.levels[0]));
        EXPECT_EQ(levels[30], soundChipVolume(c.levels[1]));
        EXPECT_EQ(levels[32], soundChipVolume(c.levels[2]));
        EXPECT_EQ(levels[64], soundChipVolume(c.levels[3]));
    }
}

// --- The card: the chips reached through the VIAs' ports, and the samples they make.
void writeChip(int via, uint8_t reg, uint8_t value, uint32_t cycle) {
    const uint8_t base = static_cast<uint8_t>(via * 0x80);
    mockingboardWrite(base + viaPortA, reg, cycle);
    mockingboardWrite(base + viaPortB, 0x07, cycle);   // latch the address
    mockingboardWrite(base + viaPortB, 0x04, cycle);
    mockingboardWrite(base + viaPortA, value, cycle);
    mockingboardWrite(base + viaPortB, 0x06, cycle);   // write
    mockingboardWrite(base + viaPortB, 0x04, cycle);
}

TEST_F(Mockingboard, PortsReachTheChipsAndALowResetClearsThem) {
    for (int via = 0; via < 2; ++via) {
        const uint8_t base = static_cast<uint8_t>(via * 0x80);
        mockingboardWrite(base + viaDirectionA, 0xFF, 0);
        mockingboardWrite(base + viaDirectionB, 0x07, 0);
        writeChip(via, 8, 0x0C, 0);
        writeChip(via, 1, 0xFF, 0);
        EXPECT_EQ(mockingboardChip(via).registers[8], 0x0C);
        EXPECT_EQ(mockingboardChip(via).registers[1], 0x0F);   // a 4-bit register
        // Read back: port A as input, the chip driving it.
        mockingboardWrite(base + viaPortA, 8, 0);
        mockingboardWrite(base + viaPortB, 0x07, 0);
        mockingboardWrite(base + viaPortB, 0x04, 0);
        mockingboardWrite(base + viaDirectionA, 0x00, 0);
        mockingboardWrite(base + viaPortB, 0x05, 0);
        EXPECT_EQ(mockingboardRead(base + viaPortA, 0), 0x0C);
        mockingboardWrite(base + viaPortB, 0x00, 0);   // /RESET low
        EXPECT_EQ(mockingboardChip(via).registers[8], 0);
    }
    EXPECT_EQ(mockingboardChip(0).registers[1], 0);
}

// The left chip at a steady full level, the right one silent: the first sample is the level
// through the high-pass, 0.999 x 3000; a second makes 48,000 samples.
TEST_F(Mockingboard, SamplesFollowTheChipsLeftAndRight) {
    for (int via = 0; via < 2; ++via) {
        mockingboardWrite(static_cast<uint8_t>(via * 0x80) + viaDirectionA, 0xFF, 0);
        mockingboardWrite(static_cast<uint8_t>(via * 0x80) + viaDirectionB, 0x07, 0);
    }
    mockingboardSetListening(true);
    std::vector<int16_t> pairs((mockingboardSampleRate + 4096) * 2);
    const uint32_t start = cpuState().cycles;
    (void)mockingboardTakeSamples(start, pairs.data(), mockingboardSampleRate);
    writeChip(0, soundChipMixer, 0x3F, start);
    writeChip(0, soundChipAmplitudeA, 15, start);
    writeChip(1, soundChipMixer, 0x3F, start);
    const int made = mockingboardTakeSamples(start + appleCyclesPerSecond, pairs.data(), mockingboardSampleRate + 4096);
    EXPECT_NEAR(made, mockingboardSampleRate, 1);
    EXPECT_EQ(pairs[0], 2997);
    EXPECT_EQ(pairs[1], 0);
    EXPECT_LT(pairs[2 * (made - 1)], pairs[0]);   // a steady level fades, as a speaker's would
    mockingboardSetListening(false);
    EXPECT_EQ(mockingboardTakeSamples(start + 2 * appleCyclesPerSecond, pairs.data(), 10), 0);
}

}  // namespace
