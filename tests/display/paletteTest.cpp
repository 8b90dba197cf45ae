// tests/display/paletteTest.cpp: presets, fixed entries, the colour registers, flashing by
// palette, and options that survive display initialisation.
#include <gtest/gtest.h>
#include "display/displayTestSupport.h"
#include "platform/platform.h"

namespace {

// The same three bytes serve two scales: 8-bit components when read by entry(), 6-bit ones when
// read by colourRegister().
struct Rgb { uint8_t r, g, b; };

Rgb entry(uint8_t index) {
    Rgb c;
    paletteEntry(index, c.r, c.g, c.b);
    return c;
}

// Reads the colour the platform holds, not the stored palette. Registers keep the top six bits of
// each component, so an entry of 252 is expected here as 252 >> 2 = 63.
Rgb colourRegister(uint8_t index) {
    Rgb c;
    platformColorRegister(index, c.r, c.g, c.b);
    return c;
}

// The checks are non-fatal and separate, so one bad entry reports each wrong component. The
// caller's SCOPED_TRACE, where there is one, names the case.
void expectRgb(const Rgb& actual, uint8_t r, uint8_t g, uint8_t b) {
    EXPECT_EQ(actual.r, r);
    EXPECT_EQ(actual.g, g);
    EXPECT_EQ(actual.b, b);
}

TEST(Palette, PresetsLoadEntries0To23) {
    struct { const char* name; uint8_t preset, index, r, g, b; } cases[] = {
        {"iigsRed", 0, 1, 221, 0, 51},         {"standardMediumBlue", 1, 6, 20, 207, 253},
        {"applePcWhiteHires", 2, 19, 224, 224, 224}, {"messWhite", 3, 15, 240, 240, 240},
        {"pcLikeViolet", 4, 18, 255, 0, 255},  {"pcLikeBlueHires", 4, 22, 0, 255, 255},
        {"blackEverywhere", 3, 20, 0, 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Resetting for each case keeps the preset of the case before from satisfying the checks.
        resetDisplayForTest();
        selectPalette(c.preset);
        EXPECT_EQ(currentPalette(), c.preset);
        expectRgb(entry(c.index), c.r, c.g, c.b);
    }
}

TEST(Palette, ChosenPresetReachesRegistersOnEnteringGraphics) {
    resetDisplayForTest();
    enterGraphicsMode();
    EXPECT_TRUE(platformInGraphicsMode());
    expectRgb(colourRegister(1), 227 >> 2, 30 >> 2, 96 >> 2);
    // Selecting a preset changes the stored entries only. The register keeps 56, 7, 24 until
    // enterGraphicsMode() loads it again, which then gives 31, 8, 16.
    selectPalette(2);
    expectRgb(colourRegister(1), 227 >> 2, 30 >> 2, 96 >> 2);   // not yet
    expectRgb(entry(1), 124, 32, 64);
    enterGraphicsMode();
    expectRgb(colourRegister(1), 124 >> 2, 32 >> 2, 64 >> 2);
    enterTextMode();
    EXPECT_FALSE(platformInGraphicsMode());
}

TEST(Palette, OutOfRangePresetIsIgnored) {
    resetDisplayForTest();
    // A preset other than the initial one is chosen first, so that ignoring 5 can be told apart
    // from falling back to a default.
    selectPalette(3);
    selectPalette(5);
    EXPECT_EQ(currentPalette(), 3);
    expectRgb(entry(1), 208, 0, 48);
}

TEST(Palette, FixedEntriesAfterInitialisation) {
    // These entries must be the same whichever preset is selected, since presets are expected to
    // fill 0 to 23 only.
    struct { uint8_t index, r, g, b; } cases[] = {
        {24, 0, 0, 0}, {25, 255, 255, 255}, {29, 0, 175, 0}, {33, 191, 95, 0},
        {36, 127, 127, 127}, {37, 255, 0, 0}, {47, 255, 0, 0}, {40, 0, 0, 0}, {255, 0, 0, 0},
    };
    resetDisplayForTest();
    for (uint8_t preset = 0; preset < paletteCount; ++preset) {
        selectPalette(preset);
        initDisplay();
        for (const auto& c : cases) {
            SCOPED_TRACE(static_cast<int>(c.index));
            expectRgb(entry(c.index), c.r, c.g, c.b);
        }
    }
}

TEST(Palette, FlashPhasesSwapAnimatedEntriesAtOnce) {
    // Column a is the colour in phase A and b the colour in phase B. Each pair of neighbours, such
    // as 26 and 27, holds opposite colours, so a flashing character's dots and ground trade
    // places.
    struct { uint8_t index; Rgb a, b; } cases[] = {
        {26, {0, 0, 0}, {255, 255, 255}}, {27, {255, 255, 255}, {0, 0, 0}},
        {30, {0, 0, 0}, {0, 175, 0}},     {31, {0, 175, 0}, {0, 0, 0}},
        {34, {0, 0, 0}, {191, 95, 0}},    {35, {191, 95, 0}, {0, 0, 0}},
    };
    resetDisplayForTest();
    enterGraphicsMode();
    // B comes first so that the step to A has to change the entries back.
    for (FlashPhase phase : {FlashPhase::B, FlashPhase::A}) {
        setFlashPhase(phase);
        for (const auto& c : cases) {
            SCOPED_TRACE(static_cast<int>(c.index));
            const Rgb& want = phase == FlashPhase::A ? c.a : c.b;
            expectRgb(entry(c.index), want.r, want.g, want.b);
            // No enterGraphicsMode() call comes between, so in graphics mode setFlashPhase()
            // itself has to update the registers as well as the entries.
            expectRgb(colourRegister(c.index), want.r >> 2, want.g >> 2, want.b >> 2);
        }
    }
}

TEST(Palette, FlashingCostsNoRedraw) {
    resetDisplayForTest();
    // 0x41 is a flashing A in the primary character set. Its pixels hold indices 26 and 27 in both
    // phases, so only the palette has to change.
    loadMainRam(0x0400, {0x41});
    renderAllLines();
    // Presenting clears the dirty flag left by the first drawing. Without it the final check would
    // fail whatever the flash did.
    presentFrame();
    setFlashPhase(FlashPhase::B);
    renderAllLines();
    EXPECT_FALSE(displayState().frameDirty);
}

TEST(Palette, EntryNowWritesTheRegisterAndEntryDoesNot) {
    resetDisplayForTest();
    enterGraphicsMode();
    // The register stays black even in graphics mode, because this call stores the entry without
    // passing it on.
    setPaletteEntry(100, 252, 128, 4);
    expectRgb(entry(100), 252, 128, 4);
    expectRgb(colourRegister(100), 0, 0, 0);
    setPaletteEntryNow(101, 252, 128, 4);
    expectRgb(colourRegister(101), 63, 32, 1);
}

TEST(Palette, OptionsSurviveInitialisation) {
    resetDisplayForTest();
    setColorMode(2);   // as "/green" does before the machine is initialised
    setHiresDisplay(1);
    selectPalette(3);
    // Initialisation must keep the three options and also apply them: mode 2 has to yield text
    // index 29 and monochrome hi-res, not just read back as 2.
    initDisplay();
    EXPECT_EQ(colorMode(), 2);
    EXPECT_EQ(hiresDisplay(), 1);
    EXPECT_EQ(currentPalette(), 3);
    EXPECT_EQ(displayState().textFg, 29);
    EXPECT_TRUE(displayState().hiresMono);
    expectRgb(entry(1), 208, 0, 48);
}

TEST(Palette, ColourModesChooseTheirIndices) {
    // Modes 0 and 1 share the same four indices and differ only in mono, which decides whether
    // hi-res is drawn in colour or in the two text indices.
    struct { uint8_t mode, bg, fg, flashDot, flashGround; bool mono; } cases[] = {
        {0, 24, 25, 26, 27, false}, {1, 24, 25, 26, 27, true}, {2, 28, 29, 30, 31, true}, {3, 32, 33, 34, 35, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.mode));
        resetDisplayForTest();
        setColorMode(c.mode);
        const DisplayState& d = displayState();
        EXPECT_EQ(d.textBg, c.bg);
        EXPECT_EQ(d.textFg, c.fg);
        EXPECT_EQ(d.flashDot, c.flashDot);
        EXPECT_EQ(d.flashGround, c.flashGround);
        EXPECT_EQ(d.hiresMono, c.mono);
    }
}

}  // namespace
