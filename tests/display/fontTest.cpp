// tests/display/fontTest.cpp: the built-in font's conventions and the national sets.
#include <gtest/gtest.h>
#include <bit>
#include <set>
#include <vector>
#include "display/displayTestSupport.h"

namespace {

// Checks the built-in font by reading glyph rows straight from fontGlyphs(), and the national sets
// by asking glyphFor() which glyph a character code maps to under the current set. Glyphs are
// eight rows of one byte, so counting set bits tells a blank from a drawn one. The set is shared
// display state, so tests that change it reset the display first and then call setCharset, as the
// reset selects set 0.
int dotCount(uint8_t code) {
    int n = 0;
    for (int row = 0; row < 8; ++row) n += std::popcount(fontGlyphs()[code][row]);
    return n;
}

TEST(Font, BlankAndCheckerboardGlyphs) {
    for (uint8_t code : {0x00, 0x20, 0xFF}) EXPECT_EQ(dotCount(code), 0) << static_cast<int>(code);
    for (int row = 0; row < 8; ++row) EXPECT_EQ(fontGlyphs()[0x7F][row], row % 2 ? 0x55 : 0xAA) << row;
}

TEST(Font, PrintableAsciiSitsInItsCell) {
    const std::set<uint8_t> descenders = {'g', 'j', 'p', 'q', 'y'};
    // A set drops duplicates, so two identical glyphs would leave it smaller than the 94 codes
    // from $21 to $7E.
    std::set<std::vector<uint8_t>> shapes;
    for (int code = 0x21; code <= 0x7E; ++code) {
        SCOPED_TRACE(code);
        const uint8_t* g = fontGlyphs()[code];
        EXPECT_GT(dotCount(static_cast<uint8_t>(code)), 0);
        shapes.insert(std::vector<uint8_t>(g, g + 8));
        if (code == '_') {
            for (int row = 0; row < 7; ++row) EXPECT_EQ(g[row], 0);
            EXPECT_EQ(g[7], 0xFE);   // bits 7 to 1
            // The underscore spans nearly the full width: $FE & $83 is $82, which would fail the
            // margin check below.
            continue;
        }
        for (int row = 0; row < 8; ++row) EXPECT_EQ(g[row] & 0x83, 0) << "row " << row;   // bits 6 to 2 only
        EXPECT_EQ(g[7] != 0, descenders.count(static_cast<uint8_t>(code)) == 1);
    }
    EXPECT_EQ(shapes.size(), 0x7Eu - 0x21u + 1u);   // no two printable characters look alike
}

TEST(Font, AppleSymbols) {
    EXPECT_GT(dotCount(0x01), 0);
    EXPECT_GT(dotCount(0x02), dotCount(0x01));   // the solid apple fills the outline
}

TEST(Font, EveryNationalReplacementIsDrawn) {
    resetDisplayForTest();
    for (uint16_t set = 0; set < charsetCount; ++set) {
        setCharset(set);
        for (uint8_t code = 0x20; code < 0x80; ++code) {
            const uint8_t glyph = glyphFor(code);
            // Unreplaced codes are skipped because one of them, the space, is rightly blank.
            if (glyph != code) {
                EXPECT_GT(dotCount(glyph), 0) << "set " << set << " code " << static_cast<int>(code);
            }
        }
    }
}

TEST(Font, NationalSetLookup) {
    struct { const char* name; uint16_t set; uint8_t code, glyph; } cases[] = {
        {"usaKeepsBackslash", 0, 0x5C, 0x5C},  {"germanyOUmlaut", 2, 0x5C, 0x99},
        {"germanySharpS", 2, 0x7E, 0xE1},      {"germanySection", 2, 0x40, 0xE8},
        {"japanYen", 8, 0x5C, 0x9D},           {"japanKeepsHash", 8, 0x23, 0x23},
        {"ukPound", 3, 0x23, 0x9C},            {"franceDiaeresis", 1, 0x7E, 0xF9},
        {"swedenCurrency", 5, 0x24, 0xF1},     {"denmark1OStroke", 4, 0x7C, 0xF3},
        {"spainKeepsBrace", 7, 0x7D, 0x7D},    {"letterUntouched", 2, 0x41, 0x41},
        {"fontCodesPassThrough", 2, 0xDB, 0xDB},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        resetDisplayForTest();
        setCharset(c.set);
        EXPECT_EQ(glyphFor(c.code), c.glyph);
    }
}

TEST(Font, SetsReplaceOnlyTheirCodes) {
    struct { uint16_t set; int replaced; } cases[] = {{0, 0}, {1, 8}, {2, 8}, {3, 1}, {5, 11}, {7, 6}, {8, 1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.set);
        resetDisplayForTest();
        setCharset(c.set);
        int replaced = 0;
        // Each code whose glyph differs adds one; set 3 gives 1, from $23 mapping to $9C.
        for (uint8_t code = 0; code < 0x80; ++code) replaced += glyphFor(code) != code;
        EXPECT_EQ(replaced, c.replaced);
    }
}

TEST(Font, InverseFoldedCodeShowsNationalGlyph) {
    resetDisplayForTest();
    setCharset(2);
    loadMainRam(0x0400, {0x1B});   // inverse $5B, which Germany draws as A with diaeresis
    // No showMode call here: the test relies on the reset leaving 40-column text showing from
    // $0400.
    renderAllLines();
    for (int row = 0; row < 8; ++row) {
        for (int dot = 0; dot < 7; ++dot) {
            // Bit 7 is the leftmost dot, so dot 0 shifts by 7 and dot 6 by 1; bit 0 is not
            // compared.
            const bool on = (fontGlyphs()[0x8E][row] >> (7 - dot)) & 1;
            // Inverse swaps the colours: a set glyph bit gives 24, a clear one 25.
            ASSERT_EQ(dotAt(dot, row), on ? 24 : 25) << row << ", " << dot;
        }
    }
}

}  // namespace
