// tests/display/fullPictureTest.cpp: the full-resolution picture beside the frame: the same
// colour at the same Apple dot wherever the frame can show the dot, every dot of 80-column
// text, and the half-dot delay of monochrome hi-res bytes with bit 7 set.
#include <gtest/gtest.h>
#include <cstdint>
#include <cstring>
#include <vector>
#include "display/displayTestSupport.h"
#include "platform/platform.h"

namespace {

uint8_t fullAt(int column, int row) { return displayState().fullPicture[fullPictureWidth * row + column]; }

// Column c (0 to 559) of Apple line L.
uint8_t fullDotAt(int column, int line) { return fullAt(fullPictureLeftColumn + column, line + fullPictureTopRow); }

bool inAppleRect(int x, int y, int top, int left, int dots) { return y >= top && y < top + visibleLines && x >= left && x < left + dots; }

void fillVideoPages(uint8_t mainMask) {
    uint32_t seed = 2024;
    for (uint32_t a = 0x0400; a < 0x6000; ++a) {
        seed = seed * 1103515245u + 12345u;
        loadMainRam(static_cast<uint16_t>(a), {static_cast<uint8_t>((seed >> 16) & mainMask)});
        loadAuxRam(static_cast<uint16_t>(a), {static_cast<uint8_t>(seed >> 24)});
    }
}

// Which columns of the picture show the same Apple dot as frame pixel x (0 to 279) of a line:
// both of its columns; only the first (double lo-res, whose 80-column cells of seven dots the
// frame splits four and three); only the second (monochrome hi-res, where a byte with bit 7
// set moves its dots one column later and the frame does not); or, for 80-column text, the
// column of the glyph dot the frame samples: glyph-row bits 6, 4, 2 of the auxiliary character
// (its dots 1, 3, 5; the frame's fourth pixel, bit 0, is right of the seven dots the picture
// shows, so -1), then bits 6, 4, 2 of the main one.
enum class Agree : uint8_t { Both, Even, Odd, Samples80 };

int sameDotColumn(Agree agree, int x, int half) {
    switch (agree) {
    case Agree::Both: return 2 * x + half;
    case Agree::Even: return 2 * x;
    case Agree::Odd: return 2 * x + 1;
    case Agree::Samples80: {
        const int cell = x / 7, pixel = x % 7;
        if (pixel == 3) return -1;
        return 14 * cell + (pixel < 3 ? 2 * pixel + 1 : 7 + 2 * (pixel - 4) + 1);
    }
    }
    return 2 * x;
}

// Every mode from busy memory, with the drive lights and a message in the border.
TEST(FullPicture, AgreesWithTheFrameAtTheSameDot) {
    struct Case {
        const char* name; uint16_t flags; bool col80, doubleHires; uint8_t colorMode, rule;
        bool altCharset; uint8_t mainMask; Agree agree;
    };
    const Case cases[] = {
        {"text40",             0, false, false, 0, 0, false, 0xFF, Agree::Both},
        {"text40AltGreen",     0, false, false, 2, 0, true,  0xFF, Agree::Both},
        {"lores",              fullLores, false, false, 0, 0, false, 0xFF, Agree::Both},
        {"hiresStandard",      fullHires, false, false, 0, 0, false, 0xFF, Agree::Both},
        {"hiresRgb",           fullHires, false, false, 0, 1, false, 0xFF, Agree::Both},
        {"hiresMonoBit7Clear", fullHires, false, false, 1, 0, false, 0x7F, Agree::Both},
        {"hiresAmberMixed40",  textHiresMixed, false, false, 3, 0, false, 0x7F, Agree::Both},
        {"doubleHires",        fullHires, true, true, 0, 0, false, 0xFF, Agree::Both},
        {"doubleHiresMono",    fullHires, true, true, 1, 0, false, 0xFF, Agree::Both},
        {"doubleLores",        fullLores, true, true, 0, 0, false, 0xFF, Agree::Even},
        {"text80",             0, true, false, 0, 0, false, 0xFF, Agree::Samples80},
        {"text80AltAmber",     0, true, false, 3, 0, true,  0xFF, Agree::Samples80},
        {"hiresMonoBit7Set",   fullHires, false, false, 1, 0, false, 0xFF, Agree::Odd},
        {"hiresGreenBit7Set",  fullHires, false, false, 2, 0, false, 0xFF, Agree::Odd},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        resetDisplayForTest();
        setColorMode(c.colorMode);
        setHiresDisplay(c.rule);
        setAltCharset(c.altCharset ? switchOn : switchOff);
        fillVideoPages(c.mainMask);
        showMode(c.flags, c.col80, c.doubleHires);
        renderAllLines();
        setIndicatorPixel(314, 4, indicatorLit);     // drive 1's light
        setIndicatorPixel(319, 199, indicatorIdle);  // the last pixel of all
        drawGlyph('E', 1, messageColour);            // the message row, in the left border
        // The Apple's dots sit higher in the picture than in the frame (the status row is below
        // them there); everything else lies at the same row in both, where neither holds the Apple.
        for (int y = 0; y < frameHeight; ++y) {
            for (int x = 0; x < frameWidth; ++x) {
                const uint8_t pixel = displayState().frame[frameWidth * y + x];
                const bool appleDot = inAppleRect(x, y, frameTopRow, frameLeftColumn, lineDots);
                for (int half = 0; half < 2; ++half) {
                    const int dotColumn = appleDot ? sameDotColumn(c.agree, x - frameLeftColumn, half) : 0;
                    if (dotColumn < 0) continue;
                    const int column = appleDot ? fullPictureLeftColumn + dotColumn : 2 * x + half;
                    const int row = appleDot ? y - frameTopRow + fullPictureTopRow : y;
                    if (!appleDot && inAppleRect(column, row, fullPictureTopRow, fullPictureLeftColumn, fullLineDots)) continue;
                    ASSERT_EQ(fullAt(column, row), pixel) << "column " << column << ", row " << row;
                }
            }
        }
    }
}

// Eighty columns in 560 dots: each character is its glyph row's seven dots, auxiliary first.
TEST(FullPicture, Text80ShowsEveryDotOfBothCharacters) {
    resetDisplayForTest();
    loadAuxRam(0x0400, {static_cast<uint8_t>('M' | 0x80)});   // normal
    loadMainRam(0x0400, {static_cast<uint8_t>('W' & 0x3F)});   // inverse
    loadAuxRam(0x0401, {static_cast<uint8_t>('#' | 0x80)});
    showMode(0, true);
    renderAllLines();
    const DisplayState& d = displayState();
    const char shown[3] = {'M', 'W', '#'};
    const bool inverse[3] = {false, true, false};
    for (int line = 0; line < 8; ++line) {
        for (int character = 0; character < 3; ++character) {
            const uint8_t row = fontGlyphs()[glyphFor(static_cast<uint8_t>(shown[character]))][line];
            for (int dot = 0; dot < 7; ++dot) {
                const bool lit = ((row >> (7 - dot)) & 1) != inverse[character];
                ASSERT_EQ(fullDotAt(7 * character + dot, line), lit ? d.textFg : d.textBg)
                    << "character " << character << ", dot " << dot << ", line " << line;
            }
        }
    }
}

// Monochrome hi-res: which of the first columns of line 0 are lit (the rest are unlit), from
// the first bytes of the line; the frame shows the same dots undelayed.
TEST(FullPicture, MonochromeBit7DelaysTheByteByHalfADot) {
    struct Case { const char* name; std::vector<uint8_t> bytes; std::vector<int> litColumns; };
    const Case cases[] = {
        {"plainDotIsTwoColumns",          {0x01}, {0, 1}},
        {"delayedDotStartsOneLater",      {0x81}, {1, 2}},
        {"delayedByteAtStartHoldsUnlit",  {0x80}, {}},
        {"delayKeepsTheDotBeforeLit",     {0x40, 0x81}, {12, 13, 14, 15, 16}},
        {"plainByteCutsTheDelayedDot",    {0xC0, 0x00}, {13}},
        {"delayedAfterDelayedJoins",      {0xC0, 0x80}, {13, 14}},
        {"plainAfterDelayedStartsOnTime", {0xC0, 0x01}, {13, 14, 15}},
        {"wholeDelayedByte",              {0xFF}, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        resetDisplayForTest();
        setColorMode(1);
        loadMainRam(0x2000, c.bytes.data(), c.bytes.size());
        showMode(fullHires);
        renderScanLine(0);
        std::vector<int> lit;
        for (int column = 0; column < fullLineDots; ++column) {
            const uint8_t index = fullDotAt(column, 0);
            ASSERT_TRUE(index == 24 || index == 25) << "column " << column;
            if (index == 25) lit.push_back(column);
        }
        EXPECT_EQ(lit, c.litColumns);
        for (int dot = 0; dot < 7 * static_cast<int>(c.bytes.size()); ++dot) {
            const bool on = (c.bytes[dot / 7] >> (dot % 7)) & 1;
            EXPECT_EQ(dotAt(dot, 0), on ? 25 : 24) << "frame dot " << dot;
        }
    }
}

// The second half of the last dot of a delayed last byte falls off the line: the border
// beside it stays as it was.
TEST(FullPicture, DelayedLastByteStaysInsideTheLine) {
    resetDisplayForTest();
    setColorMode(1);
    loadMainRam(0x2000 + 39, {0xC0});
    showMode(fullHires);
    renderScanLine(0);
    EXPECT_EQ(fullDotAt(fullLineDots - 2, 0), 24);
    EXPECT_EQ(fullDotAt(fullLineDots - 1, 0), 25);
    EXPECT_EQ(fullDotAt(fullLineDots, 0), 0);
}

// What presentFrame hands over is the frame and the picture of the same moment.
TEST(FullPicture, PresentHandsOverBothPictures) {
    resetDisplayForTest();
    fillVideoPages(0xFF);
    showMode(0, true);
    renderAllLines();
    presentFrame();
    EXPECT_EQ(std::memcmp(platformFrame(), displayState().frame, frameSize), 0);
    EXPECT_EQ(std::memcmp(platformFullPicture(), displayState().fullPicture, fullPictureSize), 0);
}

}  // namespace
