// display/display.h: the Apple picture. The renderer draws scan lines into a 320 x 200 frame
// of palette indices; the platform shows it. The bus tells it which lines a write changed.
#pragma once
#include <cstdint>
#include <cstdio>
#include "cpu/cpu.h"   // FlashPhase, renderScanLine, presentFrame, setFlashPhase

enum class LineMode : uint8_t { Text40, Text80, LoRes, DoubleLoRes, HiRes, DoubleHiRes };

constexpr int frameWidth = 320;
constexpr int frameHeight = 200;
constexpr int frameSize = frameWidth * frameHeight;
constexpr int visibleLines = 192;

struct DisplayState {
    // Switches the bus sets and the display keeps: $00 or $80.
    uint8_t col80;
    uint8_t altCharset;
    uint8_t doubleHires;
    uint8_t iouFlag;
    // Options.
    uint8_t colorMode;      // 0 Color, 1 Mono, 2 Green, 3 Amber
    uint8_t hiresRgb;       // 0 Standard, 1 RGB
    uint8_t paletteIndex;   // 0 to 4
    uint16_t charset;       // 0 to 10
    // Derived by recomputeDisplayMode.
    LineMode topMode;
    LineMode bottomMode;
    uint16_t splitLine;     // 0, 160 or 192
    uint16_t textPageBase;  // $0400 or $0800
    uint16_t hiresPageBase; // $2000 or $4000
    uint16_t pageWord;      // bit 0 page 2 shown; bits 1-7 page generation count
    // Colour indices chosen by setColorMode.
    uint8_t textBg, textFg, flashDot, flashGround;
    bool hiresMono;
    uint8_t hiresColors[4][8];
    // Renderer state.
    uint16_t lineSignatures[visibleLines];   // 0: must be redrawn
    bool frameDirty;
    uint8_t floatingBusByte;
    uint8_t frame[frameSize];
};

const DisplayState& displayState();

// Scan-line renderer.
void recomputeDisplayMode();
void resetDisplaySwitches();
void setColorMode(uint8_t mode);
void setHiresDisplay(uint8_t option);
void setIndicatorPixel(uint16_t x, uint16_t y, uint8_t index);
void plotPixel(uint16_t x, uint16_t y, uint8_t index);

// What the bus does to the display: the four switches it keeps here (value $00 or $80;
// each returns true when the value changed, and the caller recomputes as its table says),
// the page generation count, and the lines a changed byte of a shown page affects.
bool setCol80(uint8_t value);
bool setAltCharset(uint8_t value);
bool setDoubleHires(uint8_t value);
void setIouFlag(uint8_t value);
void advancePageGeneration();
void markTextLines(uint16_t pageOffset);    // offset 0 to 1023 within a text page
void markHiresLine(uint16_t pageOffset);    // offset 0 to 8191 within a hi-res page
void setCharset(uint16_t charset);

// Display setup, palettes and character sets.
void initDisplay();
void enterGraphicsMode();
void enterTextMode();
void setPaletteEntry(uint8_t index, uint8_t r, uint8_t g, uint8_t b);
void setPaletteEntryNow(uint8_t index, uint8_t r, uint8_t g, uint8_t b);
void selectPalette(uint8_t n);
uint8_t currentPalette();
uint8_t colorMode();
uint8_t hiresDisplay();
uint8_t glyphFor(uint8_t code);
void drawGlyph(uint8_t code, uint16_t column, uint16_t colours);
const uint8_t (*fontGlyphs())[8];   // the built-in font, 256 glyphs of 8 rows
int writeDisplaySection(std::FILE* file);
int readDisplaySection(std::FILE* file);
