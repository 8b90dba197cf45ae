// display/renderer.cpp: the display's state and the scan-line renderer (first placeholder
// bodies so that the machine links; the drawing follows).
#include "display/display.h"
#include "platform/platform.h"

namespace {
DisplayState display;
uint8_t font[256][8];
}

const DisplayState& displayState() { return display; }
void renderScanLine(uint16_t) {}
void presentFrame() {
    if (display.frameDirty) {
        platformShowFrame(display.frame);
        display.frameDirty = false;
    }
}
void setFlashPhase(FlashPhase) {}
void recomputeDisplayMode() {}
void resetDisplaySwitches() {}
void setColorMode(uint8_t) {}
void setHiresDisplay(uint8_t) {}
void toggleHiresDisplay() {}
void cycleColorMode() {}
void setIndicatorPixel(uint16_t, uint16_t, uint8_t) {}
void plotPixel(uint16_t, uint16_t, uint8_t) {}
void setFrameDirty() { display.frameDirty = true; }
bool setCol80(uint8_t) { return false; }
bool setAltCharset(uint8_t) { return false; }
bool setDoubleHires(uint8_t) { return false; }
void setIouFlag(uint8_t) {}
void advancePageGeneration() {}
void markTextLines(uint16_t) {}
void markHiresLine(uint16_t) {}
void setCharset(uint16_t) {}
uint8_t textOffsetToLine(uint16_t) { return noLine; }
uint8_t hiresOffsetToLine(uint16_t) { return noLine; }
void initDisplay() {}
void enterGraphicsMode() {}
void enterTextMode() {}
void setPaletteEntry(uint8_t, uint8_t, uint8_t, uint8_t) {}
void setPaletteEntryNow(uint8_t, uint8_t, uint8_t, uint8_t) {}
void paletteEntry(uint8_t, uint8_t& r, uint8_t& g, uint8_t& b) { r = g = b = 0; }
void selectPalette(uint8_t) {}
uint8_t currentPalette() { return 1; }
uint8_t colorMode() { return 0; }
uint8_t hiresDisplay() { return 0; }
uint8_t glyphFor(uint8_t code) { return code; }
void drawGlyph(uint8_t, uint16_t, uint16_t) {}
const uint8_t (*fontGlyphs())[8] { return font; }
int writeDisplaySection(std::FILE*) { return 0; }
int readDisplaySection(std::FILE*) { return 0; }
