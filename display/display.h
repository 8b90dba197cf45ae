// display/display.h: the Apple picture. The renderer draws scan lines into a 320 x 200 frame
// of palette indices, and in the same pass into the full-resolution picture; the platform
// shows them. The bus tells it which lines a write changed. Colours, flashing and national
// letters act only through palette indices and glyph lookup.
#pragma once
#include <cstdint>
#include <cstdio>
#include "cpu/cpu.h"   // FlashPhase, renderScanLine, presentFrame, setFlashPhase

enum class LineMode : uint8_t { Text40, Text80, LoRes, DoubleLoRes, HiRes, DoubleHiRes };

constexpr int frameWidth = 320;
constexpr int frameHeight = 200;
constexpr int frameSize = frameWidth * frameHeight;
constexpr int visibleLines = 192;
constexpr int frameTopRow = 4;        // Apple line L is frame row L + 4
constexpr int frameLeftColumn = 20;   // and starts at pixel 20 of that row
constexpr int lineDots = 280;
constexpr uint16_t mixedSplitLine = 160;
constexpr uint8_t noLine = 255;       // offset-to-line value of a screen hole

// The full-resolution picture: the frame with every pixel split into two columns, so the
// Apple's 560 dots a line fit, 80-column text and double hi-res at their own width and each
// 40-column or hi-res dot two columns wide. Whatever the frame holds at pixel (x, y) outside
// the Apple's lines (border, lights, messages) the picture holds at columns 2x and 2x + 1 of
// row y; Apple line L is row L from column 40, so the status row (rows 192 to 199) lies below
// the Apple's picture and never covers its 24th text line. It is meant to be shown with each
// row twice.
constexpr int fullPictureWidth = 2 * frameWidth;     // 640
constexpr int fullPictureHeight = frameHeight;       // 200
constexpr int fullPictureSize = fullPictureWidth * fullPictureHeight;
constexpr int fullPictureLeftColumn = 2 * frameLeftColumn;
constexpr int fullPictureTopRow = 0;
constexpr int fullLineDots = 2 * lineDots;           // 560

// Palette indices the frame may hold besides the sixteen lo-res colours.
constexpr uint8_t indicatorIdle = 36;
constexpr uint8_t indicatorLit = 37;
constexpr uint8_t messageColour = 47;

constexpr int colorModeCount = 4;     // Color, Mono, Green, Amber
constexpr int paletteCount = 5;
constexpr int charsetCount = 11;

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
    uint8_t hiresColors[4][8];   // [group * 2 + column parity][right, self, left dots]
    // Renderer state.
    uint16_t lineSignatures[visibleLines];   // 0: must be redrawn
    bool frameDirty;
    uint8_t floatingBusByte;
    uint8_t frame[frameSize];
    uint8_t fullPicture[fullPictureSize];
};

const DisplayState& displayState();

// Scan-line renderer. renderScanLine, presentFrame and setFlashPhase are declared in cpu/cpu.h.
void recomputeDisplayMode();
void resetDisplaySwitches();
void setColorMode(uint8_t mode);          // 0 to 3; other values are ignored
void setHiresDisplay(uint8_t option);     // 0 Standard, anything else RGB
void toggleHiresDisplay();                // F2: Standard and RGB swap
void cycleColorMode();                    // F3: Color, Mono, Green, Amber, Color
// Both write the frame pixel and its two columns of the full-resolution picture, and clip: a
// position outside the 320 x 200 frame writes nothing.
void setIndicatorPixel(uint16_t x, uint16_t y, uint8_t index);   // and sets frameDirty
void plotPixel(uint16_t x, uint16_t y, uint8_t index);           // leaves frameDirty alone
// The menus and the debugger call this on handing back, so the whole frame is shown again.
void setFrameDirty();
// Every line is drawn anew at its next scan line, so a message drawn over the picture goes.
void redrawAllLines();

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
void setCharset(uint16_t charset);          // 0 to 10; other values are ignored
// The first line of the text row that a text-page offset belongs to, and the line of a
// hi-res-page offset; noLine for the screen holes.
uint8_t textOffsetToLine(uint16_t pageOffset);
uint8_t hiresOffsetToLine(uint16_t pageOffset);

// The video scanner, as exact timing follows it. Where it is in the processor's cycle now: the
// line (0 to the frame's last) and the cycle within that line (0 to 64), an instruction's
// access past the line's end counting in the next line.
struct ScanPosition {
    uint16_t line;
    uint8_t cycle;
};
ScanPosition scanPosition();
// The address the scanner reads at that line and cycle in the display mode in force: text or
// lo-res, or hi-res, of the page shown; it reads in horizontal and vertical blanking too.
uint16_t scannerAddress(uint16_t line, uint8_t cycle);
// The byte of main memory it reads in the processor's cycle now: what the floating bus holds.
uint8_t scannerByte();
// Drops the display switches noted as changed within lines not drawn yet (a change of timing,
// a state load, a reset of the display). In exact timing each such change is drawn from the
// column the scanner fetches after it.
void clearScanChanges();

// Display setup, palettes and character sets.
void initDisplay();
void enterGraphicsMode();
void enterTextMode();
void setPaletteEntry(uint8_t index, uint8_t r, uint8_t g, uint8_t b);
void setPaletteEntryNow(uint8_t index, uint8_t r, uint8_t g, uint8_t b);
void paletteEntry(uint8_t index, uint8_t& r, uint8_t& g, uint8_t& b);   // 8-bit master copy
void selectPalette(uint8_t n);
uint8_t currentPalette();
uint8_t colorMode();
uint8_t hiresDisplay();
uint8_t glyphFor(uint8_t code);
void drawGlyph(uint8_t code, uint16_t column, uint16_t colours);   // clipped at the frame's edge
const uint8_t (*fontGlyphs())[8];   // the built-in font, 256 glyphs of 8 rows
// The 9-byte display section of a machine-state image. Results: 0 success, -1 when the
// section ends early (the bytes read so far are applied, the rest keep their values).
constexpr int displaySectionSize = 9;
int writeDisplaySection(std::FILE* file);
int readDisplaySection(std::FILE* file);
