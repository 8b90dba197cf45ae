// tests/display/displayTestSupport.h: a power-on machine with the display options at their
// defaults, and short ways to pick a screen mode and read back a line of the frame.
#pragma once
#include <cstdint>
#include "bus/bus.h"
#include "display/display.h"
#include "support/machineForTest.h"

// Options survive initDisplay on purpose, so a test that changed them would leak them.
inline void resetDisplayForTest() {
    resetMachineForTest(MachineModel::IIe);
    setColorMode(0);
    setHiresDisplay(0);
    selectPalette(1);
    setCharset(0);
    initDisplay();
}

// videoFlags as the bus holds them, 80COL and double hi-res, then the mode follows.
inline void showMode(uint16_t flags, bool col80 = false, bool doubleHires = false) {
    setVideoFlags(flags);
    setCol80(col80 ? switchOn : switchOff);
    setDoubleHires(doubleHires ? switchOn : switchOff);
    recomputeDisplayMode();
}

inline void renderAllLines() {
    for (uint16_t line = 0; line < visibleLines; ++line) renderScanLine(line);
}

// The palette index of dot x (0 to 279) of Apple line L.
inline uint8_t dotAt(int x, int line) {
    return displayState().frame[frameWidth * (line + frameTopRow) + frameLeftColumn + x];
}

constexpr uint16_t textHiresMixed = videoGraphics | videoHires | videoMixed;
constexpr uint16_t fullHires = videoGraphics | videoHires;
constexpr uint16_t fullLores = videoGraphics;
