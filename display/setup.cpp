// display/setup.cpp: display initialisation, the palette with its presets and fixed entries,
// flashing by palette, the host's graphics and text modes, message glyphs and the display's
// part of a machine-state image. The frame holds indices only; colours live here.
#include "bus/bus.h"
#include "display/displayShared.h"
#include "platform/platform.h"

namespace {

struct Rgb { uint8_t r, g, b; };

// The master copy, 8 bits a component; the host's colour registers get the top six bits.
Rgb palette[256];

constexpr int presetEntries = 24;
// Entries 0-15 the lo-res colours, 16-19 hi-res with bit 7 clear (black, green, violet,
// white), 20-23 hi-res with bit 7 set (black, orange, blue, white).
constexpr Rgb palettePresets[paletteCount][presetEntries] = {
    {   // IIgs
        {0, 0, 0}, {221, 0, 51}, {0, 0, 153}, {221, 34, 221}, {0, 119, 34}, {85, 85, 85},
        {34, 34, 255}, {102, 170, 255}, {136, 85, 0}, {255, 102, 0}, {170, 170, 170},
        {255, 153, 136}, {17, 221, 0}, {255, 255, 0}, {68, 255, 153}, {255, 255, 255},
        {0, 0, 0}, {17, 221, 0}, {221, 34, 221}, {255, 255, 255},
        {0, 0, 0}, {255, 102, 0}, {34, 34, 255}, {255, 255, 255}},
    {   // Standard
        {0, 0, 0}, {227, 30, 96}, {96, 78, 189}, {255, 68, 253}, {0, 163, 96}, {156, 156, 156},
        {20, 207, 253}, {208, 195, 255}, {96, 114, 3}, {255, 106, 60}, {156, 156, 156},
        {255, 160, 208}, {20, 245, 60}, {208, 221, 141}, {114, 255, 208}, {255, 255, 255},
        {0, 0, 0}, {20, 245, 60}, {255, 68, 253}, {255, 255, 255},
        {0, 0, 0}, {255, 106, 60}, {20, 207, 253}, {255, 255, 255}},
    {   // ApplePC-like
        {0, 0, 0}, {124, 32, 64}, {32, 48, 124}, {188, 80, 188}, {0, 92, 60}, {124, 124, 124},
        {64, 140, 184}, {188, 172, 248}, {60, 76, 0}, {184, 108, 64}, {124, 124, 124},
        {248, 156, 188}, {60, 168, 60}, {188, 200, 124}, {124, 216, 188}, {255, 255, 255},
        {0, 0, 0}, {60, 168, 60}, {188, 80, 188}, {224, 224, 224},
        {0, 0, 0}, {184, 108, 64}, {64, 140, 184}, {224, 224, 224}},
    {   // MESS-like
        {0, 0, 0}, {208, 0, 48}, {0, 0, 144}, {208, 32, 208}, {0, 112, 32}, {80, 80, 80},
        {32, 32, 240}, {96, 160, 240}, {128, 80, 0}, {240, 96, 0}, {160, 160, 160},
        {240, 144, 128}, {16, 208, 0}, {240, 240, 0}, {64, 240, 144}, {240, 240, 240},
        {0, 0, 0}, {16, 208, 0}, {208, 32, 208}, {240, 240, 240},
        {0, 0, 0}, {240, 96, 0}, {32, 32, 240}, {240, 240, 240}},
    {   // PC-like 16-colour
        {0, 0, 0}, {168, 0, 0}, {0, 0, 168}, {168, 0, 168}, {0, 168, 168}, {168, 168, 168},
        {0, 0, 168}, {0, 0, 255}, {168, 84, 0}, {255, 255, 0}, {84, 84, 84},
        {255, 0, 0}, {0, 255, 0}, {255, 255, 0}, {0, 255, 255}, {255, 255, 255},
        {0, 0, 0}, {0, 255, 0}, {255, 0, 255}, {255, 255, 255},
        {0, 0, 0}, {255, 0, 0}, {0, 255, 255}, {255, 255, 255}},
};

struct FixedEntry { uint8_t index; Rgb rgb; };
constexpr FixedEntry fixedEntries[] = {
    {24, {0, 0, 0}}, {25, {255, 255, 255}}, {26, {0, 0, 0}}, {27, {255, 255, 255}},   // Color, Mono
    {28, {0, 0, 0}}, {29, {0, 175, 0}}, {30, {0, 0, 0}}, {31, {0, 175, 0}},           // Green
    {32, {0, 0, 0}}, {33, {191, 95, 0}}, {34, {0, 0, 0}}, {35, {191, 95, 0}},         // Amber
    {indicatorIdle, {127, 127, 127}}, {indicatorLit, {255, 0, 0}}, {messageColour, {255, 0, 0}},
};

// Phase A shows flashing letters inverse, phase B normal: the lit and unlit entries swap.
constexpr FixedEntry flashPhaseA[] = {
    {26, {0, 0, 0}}, {27, {255, 255, 255}}, {30, {0, 0, 0}}, {31, {0, 175, 0}},
    {34, {0, 0, 0}}, {35, {191, 95, 0}}};
constexpr FixedEntry flashPhaseB[] = {
    {26, {255, 255, 255}}, {27, {0, 0, 0}}, {30, {0, 175, 0}}, {31, {0, 0, 0}},
    {34, {191, 95, 0}}, {35, {0, 0, 0}}};

void loadColourRegister(uint8_t index) {
    const Rgb& c = palette[index];
    platformSetColorRegister(index, c.r >> 2, c.g >> 2, c.b >> 2);
}

}  // namespace

void setFlashPhase(FlashPhase phase) {
    for (const FixedEntry& e : phase == FlashPhase::A ? flashPhaseA : flashPhaseB) {
        setPaletteEntryNow(e.index, e.rgb.r, e.rgb.g, e.rgb.b);
    }
}

void initDisplay() {
    DisplayState& display = displayForUpdate();
    for (uint8_t& pixel : display.frame) pixel = 0;
    for (uint8_t& pixel : display.fullPicture) pixel = 0;
    clearLineSignatures();
    display.pageWord = 0;
    display.frameDirty = false;
    setColorMode(display.colorMode);
    setHiresDisplay(display.hiresRgb);
    selectPalette(display.paletteIndex);
    for (const FixedEntry& e : fixedEntries) setPaletteEntry(e.index, e.rgb.r, e.rgb.g, e.rgb.b);
    resetDisplaySwitches();
    platformSetFont(fontGlyphs());
}

void enterGraphicsMode() {
    platformEnterGraphicsMode();
    for (int i = 0; i < 256; ++i) loadColourRegister(static_cast<uint8_t>(i));
}

void enterTextMode() {
    platformSetFont(fontGlyphs());
    platformEnterTextMode();
}

void setPaletteEntry(uint8_t index, uint8_t r, uint8_t g, uint8_t b) { palette[index] = {r, g, b}; }

void setPaletteEntryNow(uint8_t index, uint8_t r, uint8_t g, uint8_t b) {
    setPaletteEntry(index, r, g, b);
    loadColourRegister(index);
}

void paletteEntry(uint8_t index, uint8_t& r, uint8_t& g, uint8_t& b) {
    r = palette[index].r;
    g = palette[index].g;
    b = palette[index].b;
}

void selectPalette(uint8_t n) {
    if (n >= paletteCount) return;
    displayForUpdate().paletteIndex = n;
    for (int i = 0; i < presetEntries; ++i) palette[i] = palettePresets[n][i];
}

uint8_t currentPalette() { return displayState().paletteIndex; }

uint8_t colorMode() { return displayState().colorMode; }

uint8_t hiresDisplay() { return displayState().hiresRgb; }

void drawGlyph(uint8_t code, uint16_t column, uint16_t colours) {
    const uint8_t lit = static_cast<uint8_t>(colours & 0xFF);
    const uint8_t unlit = static_cast<uint8_t>(colours >> 8);
    const uint8_t* glyph = fontGlyphs()[code];
    const uint32_t left = 7u * column;
    // Columns past the frame's right edge would spill into the next rows and beyond the
    // frame, so dots outside are dropped.
    for (uint32_t dot = 0; dot < 7 && left + dot < frameWidth; ++dot) {
        for (int row = 0; row < 8; ++row) {
            const bool on = (glyph[row] >> (7 - dot)) & 1;
            plotPixel(static_cast<uint16_t>(left + dot), static_cast<uint16_t>(frameHeight - 8 + row), on ? lit : unlit);
        }
    }
    setFrameDirty();
}

int writeDisplaySection(std::FILE* file) {
    const DisplayState& display = displayState();
    const uint16_t flags = softSwitches().videoFlags;
    const uint8_t bytes[displaySectionSize] = {
        static_cast<uint8_t>(flags & 0xFF), static_cast<uint8_t>(flags >> 8), display.col80,
        display.altCharset, display.iouFlag, display.doubleHires, display.hiresRgb,
        display.colorMode, display.paletteIndex};
    return std::fwrite(bytes, 1, sizeof bytes, file) == sizeof bytes ? 0 : -1;
}

int readDisplaySection(std::FILE* file) {
    DisplayState& display = displayForUpdate();
    const uint16_t oldFlags = softSwitches().videoFlags;
    // A section that ends early replaces only the bytes that are there.
    uint8_t bytes[displaySectionSize] = {
        static_cast<uint8_t>(oldFlags & 0xFF), static_cast<uint8_t>(oldFlags >> 8), display.col80,
        display.altCharset, display.iouFlag, display.doubleHires, display.hiresRgb,
        display.colorMode, display.paletteIndex};
    const size_t got = std::fread(bytes, 1, sizeof bytes, file);
    // Only the four video bits exist; switch bytes hold $00 or $80 whatever the file says.
    setVideoFlags(static_cast<uint16_t>((bytes[0] | (bytes[1] << 8)) & (videoHires | videoPage2 | videoGraphics | videoMixed)));
    display.col80 = bytes[2] ? switchOn : switchOff;
    display.altCharset = bytes[3] ? switchOn : switchOff;
    display.iouFlag = bytes[4] ? switchOn : switchOff;
    display.doubleHires = bytes[5] ? switchOn : switchOff;
    setHiresDisplay(bytes[6]);
    setColorMode(bytes[7]);
    selectPalette(bytes[8]);
    recomputeDisplayMode();
    clearLineSignatures();
    clearScanChanges();
    return got == sizeof bytes ? 0 : -1;
}
