// tests/display/machineTest.cpp: the display inside the running machine: a few bytes of
// 65C02 code write the screen and switch modes, and the host sees the frames the timing
// presents.
#include <gtest/gtest.h>
#include "display/displayTestSupport.h"
#include "platform/platform.h"

namespace {

uint8_t shownDot(int x, int line) {
    return platformFrame()[frameWidth * (line + frameTopRow) + frameLeftColumn + x];
}

TEST(DisplayInMachine, ProgramWritesReachTheHostFrame) {
    resetDisplayForTest();
    loadProgram(0x0300, {
        0xA9, 0xC1,         // LDA #$C1 (a normal A)
        0x8D, 0x00, 0x04,   // STA $0400
        0x4C, 0x05, 0x03,   // JMP $0305
    });
    runFrames(2);
    EXPECT_EQ(shownDot(3, 0), 25);   // the A's apex
    EXPECT_EQ(shownDot(0, 0), 24);
}

TEST(DisplayInMachine, SwitchesChangeTheShownMode) {
    resetDisplayForTest();
    loadMainRam(0x2000, {0x03});
    loadProgram(0x0300, {
        0x8D, 0x50, 0xC0,   // STA $C050 graphics
        0x8D, 0x57, 0xC0,   // STA $C057 hi-res
        0x8D, 0x52, 0xC0,   // STA $C052 full screen
        0x4C, 0x09, 0x03,   // JMP $0309
    });
    runFrames(2);
    EXPECT_EQ(shownDot(0, 0), 19);
    EXPECT_EQ(shownDot(1, 0), 19);
    EXPECT_EQ(shownDot(2, 0), 16);
}

TEST(DisplayInMachine, FloatingBusReadsTheLastFetchedByte) {
    resetDisplayForTest();
    for (uint16_t a = 0x0400; a < 0x0800; ++a) loadMainRam(a, {0xA5});
    loadProgram(0x0300, {
        0xAD, 0x58, 0xC0,   // LDA $C058: no value of its own
        0x85, 0x10,         // STA $10
        0x4C, 0x00, 0x03,   // JMP $0300
    });
    runFrames(1);
    EXPECT_EQ(memoryImage().mainRam[0x10], 0xA5);
}

}  // namespace
