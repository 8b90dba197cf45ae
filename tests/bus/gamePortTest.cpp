// tests/bus/gamePortTest.cpp: push buttons and paddle timers against a scripted joystick.
// Timers are measured in processor cycles by stepping a loop of NOPs after the trigger.
#include <gtest/gtest.h>

#include <cstdio>
#include <initializer_list>
#include "bus/bus.h"
#include "bus/devices.h"
#include "cpu/cpu.h"
#include "platform/platform.h"
#include "support/machineForTest.h"

namespace {

struct ButtonCase {
    const char* name;
    bool leftAlt, rightAlt;
    bool joystick;
    uint8_t pressedMask;
    bool shiftModDisabled;
    uint8_t keyboardStatus;
    uint16_t address;
    uint8_t reads;
};

constexpr ButtonCase buttonCases[] = {
    {"leftAltWithoutJoystick", true, false, false, 0, true, 0, 0xC061, 0x80},
    {"leftAltMirror", true, false, false, 0, true, 0, 0xC069, 0x80},
    {"leftAltIsNotButton1", true, false, false, 0, true, 0, 0xC062, 0x00},
    {"rightAltButton1", false, true, false, 0, true, 0, 0xC062, 0x80},
    {"rightAltMirror", false, true, false, 0, true, 0, 0xC06A, 0x80},
    {"releasedWithoutJoystick", false, false, false, 0, true, 0, 0xC061, 0x00},
    {"joystickButton1", false, false, true, 0x01, true, 0, 0xC061, 0x80},
    {"joystickButton2", false, false, true, 0x02, true, 0, 0xC062, 0x80},
    {"joystickButton2NotButton0", false, false, true, 0x02, true, 0, 0xC061, 0x00},
    {"joystickReleased", false, false, true, 0x00, true, 0, 0xC062, 0x00},
    {"shiftModOffShiftHeld", false, false, false, 0, true, 0x01, 0xC063, 0x80},
    {"shiftModOnRightShift", false, false, false, 0, false, 0x01, 0xC063, 0x00},
    {"shiftModOnLeftShift", false, false, false, 0, false, 0x02, 0xC06B, 0x00},
    {"shiftModOnNoShift", false, false, false, 0, false, 0x04, 0xC063, 0x80},
};

TEST(GamePort, Buttons) {
    for (const ButtonCase& c : buttonCases) {
        SCOPED_TRACE(c.name);
        resetMachineForTest(MachineModel::IIe);
        platformSetAltHeld(c.leftAlt, c.rightAlt);
        platformSetScriptedJoystick(c.joystick, 100, 100, c.pressedMask);
        setShiftModDisabled(c.shiftModDisabled);
        platformSetKeyboardStatus(c.keyboardStatus);
        EXPECT_EQ(busRead(c.address), c.reads);
        setJoystickEnabled(false);   // the joystick setting gates only the paddles
        EXPECT_EQ(busRead(c.address), c.reads);
    }
    platformSetAltHeld(false, false);
    platformSetKeyboardStatus(0);
}

constexpr uint16_t nopLoop = 0x0300;

// Runs a NOP loop to the first instruction, so the reset request is out of the way.
void startNopLoop() {
    loadProgram(nopLoop, {0xEA, 0xEA, 0xEA, 0xEA, 0x4C, 0x00, 0x03});
    stepInstructions(1);
}

// After a trigger the bus read $FF up to `lastRunning` cycles and $00 from `firstExpired` on.
struct TimerSpan {
    uint32_t lastRunning, firstExpired;
};

TimerSpan measureAfterTrigger(uint16_t paddle) {
    const uint32_t start = cpuState().cycles;
    busRead(0xC070);
    TimerSpan span{0, 0};
    for (int step = 0; step < 4000; ++step) {
        const uint32_t elapsed = cpuState().cycles - start;
        if (busRead(paddle) != 0xFF) {
            span.firstExpired = elapsed;
            return span;
        }
        span.lastRunning = elapsed;
        stepInstructions(1);
    }
    return span;
}

void expectTimer(const TimerSpan& span, uint32_t length) {
    EXPECT_LE(span.lastRunning, length);
    EXPECT_GT(span.firstExpired, length);
    EXPECT_LE(span.firstExpired - span.lastRunning, 3u);   // one NOP or JMP between samples
}

constexpr uint32_t timerFor(uint32_t scaled) { return scaled * 11 + 7; }

struct PaddleCase {
    const char* name;
    std::initializer_list<std::pair<uint16_t, uint16_t>> readings;   // raw x, y at each trigger
    uint32_t scaledX, scaledY;                                        // after the last one
};

const PaddleCase paddleCases[] = {
    {"firstTriggerAtStartingMinimum", {{26, 27}}, 0, 256},
    {"wideRangeScalesIn32Bits", {{60000, 26}}, 256, 0},
    {"middleOfWidenedRange", {{100, 100}, {26, 26}, {63, 63}}, 128, 128},
    {"belowMinimumWidens", {{10, 26}, {27, 26}}, 256, 0},
    {"rangeOnlyWidens", {{1000, 1000}, {26, 513}}, 0, 128},
};

TEST(GamePort, PaddleTimers) {
    for (const PaddleCase& c : paddleCases) {
        SCOPED_TRACE(c.name);
        for (uint16_t paddle : {0xC064, 0xC065}) {
            SCOPED_TRACE(paddle);
            resetMachineForTest(MachineModel::II);
            startNopLoop();
            uint16_t lastX = 0, lastY = 0;
            for (const auto& [x, y] : c.readings) {
                platformSetScriptedJoystick(true, x, y, 0);
                busWrite(0xC070, 0);   // a write triggers too
                lastX = x;
                lastY = y;
            }
            platformSetScriptedJoystick(true, lastX, lastY, 0);
            expectTimer(measureAfterTrigger(paddle), timerFor(paddle == 0xC064 ? c.scaledX : c.scaledY));
        }
    }
}

TEST(GamePort, PaddlesWithoutJoystick) {
    resetMachineForTest(MachineModel::IIe);
    startNopLoop();
    busRead(0xC070);
    EXPECT_EQ(busRead(0xC064), 0x00);
    // A failed position request leaves an earlier timer as it was.
    platformSetScriptedJoystick(true, 26, 26, 0);
    busRead(0xC070);
    stepInstructions(5);
    platformSetScriptedJoystick(false, 0, 0, 0);
    busRead(0xC070);
    EXPECT_EQ(busRead(0xC064), 0x00);
}

TEST(GamePort, DisabledJoystickIsNotAsked) {
    resetMachineForTest(MachineModel::IIe);
    startNopLoop();
    setJoystickEnabled(false);
    platformSetScriptedJoystick(true, 1000, 1000, 0);
    busRead(0xC070);
    EXPECT_EQ(busRead(0xC064), 0x00);
    // Had the disabled trigger asked, the range would reach 1000 and 500 would scale to 124.
    setJoystickEnabled(true);
    platformSetScriptedJoystick(true, 500, 26, 0);
    expectTimer(measureAfterTrigger(0xC064), timerFor(256));
}

// Moves the processor's clock through its state section, as a state load does.
void setCycles(uint32_t cycles) {
    uint8_t section[cpuStateSectionSize] = {};
    section[3] = static_cast<uint8_t>(nopLoop & 0xFF);
    section[4] = static_cast<uint8_t>(nopLoop >> 8);
    section[5] = 0xFF;
    section[6] = 0x24;
    for (int i = 0; i < 4; ++i) {
        section[8 + i] = static_cast<uint8_t>(cycles >> (8 * i));
        section[12 + i] = static_cast<uint8_t>(cycles >> (8 * i));
    }
    std::FILE* file = fmemopen(section, sizeof section, "rb");
    ASSERT_NE(file, nullptr);
    ASSERT_EQ(cpuLoadState(file), 0);
    std::fclose(file);
}

TEST(GamePort, TimerAcrossTheCycleWrap) {
    resetMachineForTest(MachineModel::IIe);
    startNopLoop();
    setCycles(0xFFFFFF00u);   // the deadline lands past the wrap
    platformSetScriptedJoystick(true, 27, 26, 0);
    const TimerSpan span = measureAfterTrigger(0xC064);
    EXPECT_LT(cpuState().cycles, 0x1000u);
    expectTimer(span, timerFor(256));
}

TEST(GamePort, OldTimerStaysRunOutLater) {
    resetMachineForTest(MachineModel::IIe);
    startNopLoop();
    platformSetScriptedJoystick(true, 26, 26, 0);
    busRead(0xC070);
    for (uint32_t cycles : {0x7FFFFFF0u, 0x90000000u, 0xFFFFFFF0u}) {
        SCOPED_TRACE(cycles);
        setCycles(cycles);
        EXPECT_EQ(busRead(0xC064), 0x00);
        EXPECT_EQ(busRead(0xC065), 0x00);
    }
}

TEST(GamePort, SpeakerAndLatchSettings) {
    resetMachineForTest(MachineModel::IIe);
    EXPECT_TRUE(speakerEnabled());
    EXPECT_EQ(speakerType(), 2);
    setSpeakerType(7);   // not a speaker type: kept as it was
    EXPECT_EQ(speakerType(), 2);
    for (uint8_t type : {0, 1, 2}) {
        setSpeakerType(type);
        setKeyboardLatch(0xC1);
        EXPECT_EQ(busRead(0xC030), 0x41);   // a click returns the latch and leaves the strobe
        busWrite(0xC03F, 0);
        EXPECT_EQ(keyboardLatch(), 0xC1);
    }
}

}  // namespace
