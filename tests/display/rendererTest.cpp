// tests/display/rendererTest.cpp: the scan-line renderer: mode selection, the dots of every
// mode, the split line, signatures and write notifications, presenting, and the clipped
// pixel writers.
#include <gtest/gtest.h>
#include <cstring>
#include <set>
#include <vector>
#include "display/displayTestSupport.h"
#include "platform/platform.h"

namespace {

constexpr uint8_t marker = 99;   // an index the renderer never writes

// Plants a marker on dot 0 of every visible line. plotPixel() neither sets the dirty flag nor
// tells the renderer, so a line that is skipped keeps its marker and a line that is redrawn loses
// it.
void markEveryLine() {
    for (uint16_t line = 0; line < visibleLines; ++line) {
        plotPixel(frameLeftColumn, static_cast<uint16_t>(line + frameTopRow), marker);
    }
}

// Renders once, then reports the lines whose marker has gone. Call markEveryLine() before each
// use: without fresh markers, lines redrawn earlier would be counted again.
std::set<int> redrawnLines() {
    renderAllLines();
    std::set<int> lines;
    for (int line = 0; line < visibleLines; ++line) {
        if (dotAt(0, line) != marker) lines.insert(line);
    }
    return lines;
}

// Gives first up to first + count - 1, so lineRange(64, 8) is 64 to 71, the eight lines of one
// text row.
std::set<int> lineRange(int first, int count) {
    std::set<int> lines;
    for (int i = 0; i < count; ++i) lines.insert(first + i);
    return lines;
}

// Changes one switch in a copy and writes the whole set back, so the other switches keep their
// state.
void setStore80(bool on) {
    SoftSwitches s = softSwitches();
    s.store80 = on ? switchOn : switchOff;
    setSoftSwitches(s);
}

// The first fields are the switches to set, the rest the state expected from them. split is 160
// for mixed hi-res, 192 for full-screen hi-res, and 0 whenever the top mode is text or lo-res,
// mixed or not.
struct ModeCase {
    const char* name;
    uint16_t flags; bool col80, doubleHires, store80;
    LineMode top, bottom; uint16_t split, textBase, hiresBase;
};
// The double modes need both col80 and doubleHires; either one alone leaves the plain mode. Page 2
// moves both bases together, to 0x0800 and 0x4000, except under 80STORE, where they stay on page
// 1.
constexpr ModeCase modeCases[] = {
    {"text40",                 0, false, false, false, LineMode::Text40, LineMode::Text40, 0, 0x0400, 0x2000},
    {"text80",                 0, true,  false, false, LineMode::Text80, LineMode::Text80, 0, 0x0400, 0x2000},
    {"textIgnoresDoubleHires", 0, true,  true,  false, LineMode::Text80, LineMode::Text80, 0, 0x0400, 0x2000},
    {"textPage2",              videoPage2, false, false, false, LineMode::Text40, LineMode::Text40, 0, 0x0800, 0x4000},
    {"page2Under80Store",      videoPage2, false, false, true,  LineMode::Text40, LineMode::Text40, 0, 0x0400, 0x2000},
    {"lores",                  fullLores, false, false, false, LineMode::LoRes, LineMode::LoRes, 0, 0x0400, 0x2000},
    {"loresMixed",             fullLores | videoMixed, false, false, false, LineMode::LoRes, LineMode::Text40, 0, 0x0400, 0x2000},
    {"doubleLores",            fullLores, true, true, false, LineMode::DoubleLoRes, LineMode::DoubleLoRes, 0, 0x0400, 0x2000},
    {"doubleLoresMixed",       fullLores | videoMixed, true, true, false, LineMode::DoubleLoRes, LineMode::Text80, 0, 0x0400, 0x2000},
    {"loresWith80ColOnly",     fullLores, true, false, false, LineMode::LoRes, LineMode::LoRes, 0, 0x0400, 0x2000},
    {"hires",                  fullHires, false, false, false, LineMode::HiRes, LineMode::HiRes, 192, 0x0400, 0x2000},
    {"hiresMixed",             textHiresMixed, false, false, false, LineMode::HiRes, LineMode::Text40, 160, 0x0400, 0x2000},
    {"hiresMixed80",           textHiresMixed, true, false, false, LineMode::HiRes, LineMode::Text80, 160, 0x0400, 0x2000},
    {"doubleHiresNeeds80Col",  fullHires, false, true, false, LineMode::HiRes, LineMode::HiRes, 192, 0x0400, 0x2000},
    {"doubleHires",            fullHires, true, true, false, LineMode::DoubleHiRes, LineMode::DoubleHiRes, 192, 0x0400, 0x2000},
    {"doubleHiresMixedPage2",  textHiresMixed | videoPage2, true, true, false, LineMode::DoubleHiRes, LineMode::Text80, 160, 0x0800, 0x4000},
};

TEST(Renderer, ModeSelection) {
    for (const ModeCase& c : modeCases) {
        SCOPED_TRACE(c.name);
        resetDisplayForTest();
        setStore80(c.store80);
        showMode(c.flags, c.col80, c.doubleHires);
        const DisplayState& d = displayState();
        EXPECT_EQ(d.topMode, c.top);
        EXPECT_EQ(d.bottomMode, c.bottom);
        EXPECT_EQ(d.splitLine, c.split);
        EXPECT_EQ(d.textPageBase, c.textBase);
        EXPECT_EQ(d.hiresPageBase, c.hiresBase);
        // Bit 0 of pageWord follows the page really shown, so it is 0 in the page2Under80Store
        // case although PAGE2 is on.
        EXPECT_EQ(d.pageWord & 1, c.textBase == 0x0800 ? 1 : 0);
    }
}

TEST(Renderer, OffsetToLineTables) {
    struct { uint16_t offset; uint8_t text, hires; } cases[] = {
        {0x0000, 0, 0}, {0x0028, 64, 64}, {0x0050, 128, 128}, {0x0080, 8, 8}, {0x0077, 128, 128},
        {0x0078, noLine, noLine}, {0x007F, noLine, noLine}, {0x03D0, 184, 184}, {0x03F8, noLine, noLine},
        {0x0400, 0, 1}, {0x05E5, 136, 153}, {0x1FF8, noLine, noLine}, {0x1FF7, 191, 191}, {0x1FD0, 184, 191},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.offset);
        EXPECT_EQ(hiresOffsetToLine(c.offset), c.hires);
        // A text page is only 0x0400 bytes long, so the text column of the later rows is not used.
        if (c.offset < 0x0400) {
            EXPECT_EQ(textOffsetToLine(c.offset), c.text);
        }
    }
}

// Hi-res dots of line 0 from the first bytes of the page; the rest of the page is zero.
struct HiresCase {
    const char* name; uint8_t colorMode, rule; std::vector<uint8_t> bytes;
    // firstDots lists the expected indices from dot 0 on; rest is expected for every dot after
    // them, up to 279.
    std::vector<uint8_t> firstDots; uint8_t rest;
};
// Under rule 0 a lone dot is 18 in an even column and 17 in an odd one, neighbours are 19, and a
// gap between two lit dots is filled: 0x05 gives 18, 18, 18. Under rule 1 that gap stays 16, and
// the first dot of a run keeps its colour, so 0x03 gives 18, 19. Bit 7 moves all seven dots of its
// byte to indices 20 to 22, the unlit ones included.
const HiresCase hiresCases[] = {
    {"loneDotTakesColumnColour", 0, 0, {0x01}, {18, 16}, 16},
    {"loneOddDotIsGreen",        0, 0, {0x02}, {16, 17, 16}, 16},
    {"twoDotsAreWhite",          0, 0, {0x03}, {19, 19, 16}, 16},
    {"gapBetweenDotsFilled",     0, 0, {0x05}, {18, 18, 18, 16}, 16},
    {"highBitEvenIsBlue",        0, 0, {0x81}, {22, 20, 20, 20, 20, 20, 20, 16}, 16},
    {"highBitOddIsOrange",       0, 0, {0x82}, {20, 21, 20, 20, 20, 20, 20, 16}, 16},
    {"whiteAcrossByteBoundary",  0, 0, {0x40, 0x01}, {16, 16, 16, 16, 16, 16, 19, 19, 16}, 16},
    {"rgbFirstKeepsColour",      0, 1, {0x03}, {18, 19, 16}, 16},
    {"rgbGapStaysBlack",         0, 1, {0x05}, {18, 16, 18, 16}, 16},
    {"lastDotHasNoRightNeighbour", 0, 0, {}, {}, 16},
    {"monoIgnoresColourAndBit7", 1, 0, {0x85}, {25, 24, 25, 24}, 24},
    {"greenMonochrome",          2, 0, {0x01}, {29, 28}, 28},
    {"amberMonochrome",          3, 1, {0x03}, {33, 33, 32}, 32},
};

TEST(Renderer, HiresDots) {
    for (const HiresCase& c : hiresCases) {
        SCOPED_TRACE(c.name);
        resetDisplayForTest();
        setColorMode(c.colorMode);
        setHiresDisplay(c.rule);
        // One case has no bytes and tests an empty line. The data pointer of an empty vector may
        // be null, so the load is skipped.
        if (!c.bytes.empty()) loadMainRam(0x2000, c.bytes.data(), c.bytes.size());
        showMode(fullHires);
        renderScanLine(0);
        for (int x = 0; x < lineDots; ++x) {
            const uint8_t want = x < static_cast<int>(c.firstDots.size()) ? c.firstDots[x] : c.rest;
            // A fatal check stops the test at the first wrong dot, where a non-fatal one could
            // report the same error 280 times.
            ASSERT_EQ(dotAt(x, 0), want) << "dot " << x;
        }
    }
}

TEST(Renderer, HiresLastDotOfLine) {
    // Dot 279 lit alone has no right neighbour: violet or green by its column (odd: green).
    resetDisplayForTest();
    // Byte 39 is the last of the line and bit 6 its rightmost dot: 39 * 7 + 6 = 279.
    loadMainRam(0x2000 + 39, {0x40});
    showMode(fullHires);
    renderScanLine(0);
    EXPECT_EQ(dotAt(278, 0), 16);
    EXPECT_EQ(dotAt(279, 0), 17);
}

// Text: the seven dots of every glyph row must be the expected glyph in the expected colours.
struct TextCase {
    // ch is the byte in screen memory, and code the glyph it must select in fontGlyphs(). Inverse
    // characters are expressed by swapping lit and unlit, not by another glyph.
    const char* name; uint8_t ch; bool alt; uint8_t code, lit, unlit;
};
// Without the alternate set, bytes below 0x40 are inverse, 0x40 to 0x7F flash and 0x80 upwards are
// normal. Flashing bytes fold to the upper-case and digit glyphs, so 0x7F shows 0x3F. With the
// alternate set the flashing range turns inverse and keeps its own codes, so 0x61 shows 0x61.
constexpr TextCase text40Cases[] = {
    {"normalA",               0xC1, false, 0x41, 25, 24},
    {"normalFoldsControls",   0x81, false, 0x41, 25, 24},
    {"normalLowerCase",       0xE1, false, 0x61, 25, 24},
    {"inverseA",              0x01, false, 0x41, 24, 25},
    {"inverseDigit",          0x31, false, 0x31, 24, 25},
    {"flashingA",             0x41, false, 0x41, 26, 27},
    {"flashingLowHalfOfPage", 0x7F, false, 0x3F, 26, 27},
    {"altCharsetInverseA",    0x41, true,  0x41, 24, 25},
    {"altCharsetInverseSmall", 0x61, true, 0x61, 24, 25},
    {"altCharsetLeavesNormal", 0xC1, true, 0x41, 25, 24},
};

// Compares one 7 by 8 cell with the font. Its fatal checks leave only this helper, so the caller
// still goes on to its next case.
void expectGlyph(int line0, int x0, uint8_t code, uint8_t lit, uint8_t unlit) {
    for (int row = 0; row < 8; ++row) {
        for (int dot = 0; dot < 7; ++dot) {
            // The leftmost dot is bit 7 of the glyph row and the seventh is bit 1. Bit 0 does not
            // appear in 40 columns.
            const bool on = (fontGlyphs()[code][row] >> (7 - dot)) & 1;
            ASSERT_EQ(dotAt(x0 + dot, line0 + row), on ? lit : unlit) << "row " << row << " dot " << dot;
        }
    }
}

TEST(Renderer, Text40Characters) {
    for (const TextCase& c : text40Cases) {
        SCOPED_TRACE(c.name);
        resetDisplayForTest();
        loadMainRam(0x0400 + 5, {c.ch});   // row 0, column 5
        setAltCharset(c.alt ? switchOn : switchOff);
        showMode(0);
        renderAllLines();
        // Column 5 starts at dot 5 * 7 = 35.
        expectGlyph(0, 35, c.code, c.lit, c.unlit);
    }
}

// Two 80-column characters share the seven dots of one 40-column cell: the aux character gets four
// samples, the main one three. There is no flashing in this mode, so 0x41 is plain inverse.
TEST(Renderer, Text80SamplesAuxThenMain) {
    struct { const char* name; uint8_t aux, main; uint8_t auxCode, mainCode; bool auxInverse, mainInverse; } cases[] = {
        {"normalPair", 0xC1, 0xC2, 0x41, 0x42, false, false},
        {"inverseAux", 0x01, 0xE2, 0x41, 0x62, true, false},
        {"noFlashing", 0x41, 0x61, 0x41, 0x61, true, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        resetDisplayForTest();
        loadAuxRam(0x0400, {c.aux});
        loadMainRam(0x0400, {c.main});
        showMode(0, true);
        renderAllLines();
        for (int row = 0; row < 8; ++row) {
            const uint8_t a = fontGlyphs()[c.auxCode][row];
            const uint8_t m = fontGlyphs()[c.mainCode][row];
            // The aux samples take every second bit from 6 down to 0. Main takes 6, 4 and 2, so
            // the two together fill dots 0 to 6.
            const int auxBits[4] = {6, 4, 2, 0};
            for (int i = 0; i < 4; ++i) {
                const bool on = (a >> auxBits[i]) & 1;
                // The comparison is an exclusive or: inversion flips which samples are drawn as
                // 25.
                EXPECT_EQ(dotAt(i, row), on != c.auxInverse ? 25 : 24) << "aux row " << row << " sample " << i;
            }
            for (int i = 0; i < 3; ++i) {
                const bool on = (m >> (6 - 2 * i)) & 1;
                EXPECT_EQ(dotAt(4 + i, row), on != c.mainInverse ? 25 : 24) << "main row " << row << " sample " << i;
            }
        }
    }
}

TEST(Renderer, LoresAndDoubleLoresNibbles) {
    resetDisplayForTest();
    loadMainRam(0x0400, {0x3C, 0x54});
    loadAuxRam(0x0400, {0x00, 0x21});
    showMode(fullLores);
    renderAllLines();
    for (int line : {0, 3}) {
        for (int x = 0; x < 7; ++x) EXPECT_EQ(dotAt(x, line), 12);
        EXPECT_EQ(dotAt(7, line), 4);
    }
    for (int line : {4, 7}) EXPECT_EQ(dotAt(0, line), 3);
    EXPECT_EQ(dotAt(14, 0), 0);

    showMode(fullLores, true, true);
    renderAllLines();
    // The same memory read as double lo-res goes aux, main, aux, main in widths of 4, 3, 4 and 3
    // dots. The low nibbles of 0x00, 0x3C, 0x21 and 0x54 give 0, 12, 1 and 4, and the high ones
    // give 0, 3, 2 and 5.
    const uint8_t top[14] = {0, 0, 0, 0, 12, 12, 12, 1, 1, 1, 1, 4, 4, 4};
    const uint8_t bottom[14] = {0, 0, 0, 0, 3, 3, 3, 2, 2, 2, 2, 5, 5, 5};
    for (int x = 0; x < 14; ++x) {
        EXPECT_EQ(dotAt(x, 2), top[x]) << x;
        EXPECT_EQ(dotAt(x, 6), bottom[x]) << x;
    }
}

TEST(Renderer, DoubleHiresPatterns) {
    // Four bytes, in the order a0, m0, a1, m1, give 28 bits, low bit first and without bit 7. Each
    // four bits choose one colour for two dots, so a group covers 14 dots. In lastPatternOfGroup,
    // m1 sets bits 21 to 27: the sixth pattern gets three of its bits and becomes 13, the seventh
    // gets all four and becomes 15.
    struct { const char* name; uint8_t a0, m0, a1, m1; std::vector<uint8_t> dots; } cases[] = {
        {"firstAuxDot",      0x01, 0x00, 0x00, 0x00, {2, 2, 0}},
        {"patternSpansBytes", 0x40, 0x01, 0x00, 0x00, {0, 0, 9, 9, 0}},   // a0 bit 6 and m0 bit 0: pattern 1100
        {"lastPatternOfGroup", 0x00, 0x00, 0x00, 0x7F, {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 13, 13, 15, 15}},
        {"allLitIsWhite",    0x7F, 0x7F, 0x7F, 0x7F, std::vector<uint8_t>(14, 15)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        resetDisplayForTest();
        loadAuxRam(0x2000, {c.a0, c.a1});
        loadMainRam(0x2000, {c.m0, c.m1});
        showMode(fullHires, true, true);
        renderScanLine(0);
        for (int x = 0; x < lineDots; ++x) {
            const uint8_t want = x < static_cast<int>(c.dots.size()) ? c.dots[x] : 0;
            ASSERT_EQ(dotAt(x, 0), want) << "dot " << x;
        }
    }
}

TEST(Renderer, SplitLineBetween159And160) {
    resetDisplayForTest();
    loadMainRam(0x2000 + 0x1DD0, {0x7F});   // line 159: 1024 * 7 + 128 * 3 + 80
    loadMainRam(0x2000 + 0x0250, {0x7F});            // line 160 in hi-res memory, not shown
    loadMainRam(0x0400 + 0x0250, {0xA0});            // text row 20, a normal blank
    showMode(textHiresMixed);
    renderScanLine(159);
    renderScanLine(160);
    EXPECT_EQ(dotAt(0, 159), 19);
    EXPECT_EQ(dotAt(6, 159), 19);
    // 24 is the unlit text index. Had the hi-res byte been used, these dots would be 19.
    for (int x = 0; x < 7; ++x) EXPECT_EQ(dotAt(x, 160), 24);
}

TEST(Renderer, FloatingBusByteComesFromTheLinesSource) {
    struct { const char* name; uint16_t flags; bool col80, dhr; uint16_t line, address; bool aux; } cases[] = {
        {"text40Row1", 0, false, false, 8, 0x0480, false},
        {"text80FromAux", 0, true, false, 8, 0x0480, true},
        {"hiresLine1", fullHires, false, false, 1, 0x2400, false},
        {"doubleHiresFromAux", fullHires, true, true, 1, 0x2400, true},
        {"mixedBottomIsText", textHiresMixed, false, false, 160, 0x0650, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        resetDisplayForTest();
        showMode(c.flags, c.col80, c.dhr);
        loadMainRam(c.address, {0x5A});
        // The banks get different values at the same address, so a fetch from the wrong one shows.
        loadAuxRam(c.address, {0xA5});
        renderScanLine(c.line);
        EXPECT_EQ(displayState().floatingBusByte, c.aux ? 0xA5 : 0x5A);
    }
}

TEST(Renderer, UnchangedLineWritesNothingButFetches) {
    resetDisplayForTest();
    renderAllLines();
    presentFrame();
    markEveryLine();
    loadMainRam(0x0400, {0x77});   // straight into the bank: no notification
    renderScanLine(0);
    EXPECT_EQ(dotAt(0, 0), marker);
    EXPECT_FALSE(displayState().frameDirty);
    // The fetch is separate from the drawing: the skipped line still reports the byte now in
    // memory, which a program reading the floating bus would see.
    EXPECT_EQ(displayState().floatingBusByte, 0x77);
}

// lines is the exact set that must be redrawn; an empty set means that the write must not touch
// the picture.
struct WriteCase {
    const char* name; uint16_t flags; bool col80;
    uint16_t address; uint8_t value; std::set<int> lines;
};
const WriteCase writeCases[] = {
    {"textRow0",                 0, false, 0x0400, 0xC1, lineRange(0, 8)},
    {"textRow23",                0, false, 0x07D0, 0xC1, lineRange(184, 8)},
    {"textScreenHole",           0, false, 0x0478, 0xC1, {}},
    {"textPage2NotShown",        0, false, 0x0800, 0xC1, {}},
    {"sameValueWritesNothing",   0, false, 0x0400, 0x00, {}},
    {"loresRowMarksItsLines",    fullLores, false, 0x0428, 0x11, lineRange(64, 8)},
    {"mixedTopTextIsHidden",     textHiresMixed, false, 0x0400, 0xC1, {}},
    {"mixedBottomText",          textHiresMixed, false, 0x0650, 0xC1, lineRange(160, 8)},
    {"hiresLine0",               fullHires, false, 0x2000, 0x7F, {0}},
    {"hiresLine153",             fullHires, false, 0x25E5, 0x7F, {153}},
    {"hiresLine170",             fullHires, false, 0x2AD0, 0x7F, {170}},
    {"mixedHidesHiresLine170",   textHiresMixed, false, 0x2AD0, 0x7F, {}},
    {"hiresHidesText",           fullHires, false, 0x0650, 0xC1, {}},
    {"hiresPage2NotShown",       fullHires, false, 0x4000, 0x7F, {}},
};

TEST(Renderer, WriteRedrawsExactlyTheAffectedLines) {
    for (const WriteCase& c : writeCases) {
        SCOPED_TRACE(c.name);
        resetDisplayForTest();
        showMode(c.flags, c.col80);
        // The first rendering uses up the redraws caused by the reset and the mode change. Only
        // then are the markers set, so that what disappears later is due to the write alone.
        renderAllLines();
        markEveryLine();
        // The write has to go through the bus, because loadMainRam() does not notify the renderer.
        busWrite(c.address, c.value);
        EXPECT_EQ(redrawnLines(), c.lines);
    }
}

// In 40 columns the aux bank is not displayed, so a write there must reach memory without costing
// a redraw.
TEST(Renderer, AuxTextWriteRedrawsOnlyIn80Columns) {
    for (bool col80 : {false, true}) {
        SCOPED_TRACE(col80);
        resetDisplayForTest();
        showMode(0, col80);
        busWrite(0xC001, 0);   // 80STORE on, then PAGE2 routes $0400-$07FF to aux
        busWrite(0xC055, 0);
        // The switch writes may themselves ask for redraws, so they are made before this rendering
        // and before the markers.
        renderAllLines();
        markEveryLine();
        busWrite(0x0400, 0xC1);
        EXPECT_EQ(redrawnLines(), col80 ? lineRange(0, 8) : std::set<int>{});
        EXPECT_EQ(memoryImage().auxRam[0x0400], 0xC1);
    }
}

TEST(Renderer, PageSwitchRedrawsEverythingOnce) {
    resetDisplayForTest();
    showMode(0);
    renderAllLines();
    markEveryLine();
    busWrite(0xC055, 0);   // page 2 shown
    EXPECT_EQ(redrawnLines().size(), 192u);
    // The second round has no change in between, so it shows that the page switch is not counted
    // twice.
    markEveryLine();
    EXPECT_TRUE(redrawnLines().empty());
    // The hidden change is picked up only because switching the page redraws every line, whatever
    // was or was not notified.
    loadMainRam(0x0400, {0xC1});   // page 1 changed while hidden, unannounced
    busWrite(0xC054, 0);
    EXPECT_EQ(redrawnLines().size(), 192u);
    EXPECT_EQ(dotAt(3, 0), 25);    // the A's apex, from page 1 again
}

TEST(Renderer, Page2Under80StoreLeavesThePicture) {
    resetDisplayForTest();
    showMode(0);
    busWrite(0xC001, 0);
    renderAllLines();
    markEveryLine();
    // With 80STORE on, PAGE2 chooses the bank that accesses go to, not the page on show. The base
    // stays at 0x0400 and no line is redrawn.
    busWrite(0xC055, 0);
    EXPECT_TRUE(redrawnLines().empty());
    EXPECT_EQ(displayState().textPageBase, 0x0400);
}

TEST(Renderer, UnchangedFramePresentsNothing) {
    resetDisplayForTest();
    loadMainRam(0x0400, {0xC1});
    renderAllLines();
    EXPECT_TRUE(displayState().frameDirty);
    presentFrame();
    EXPECT_FALSE(displayState().frameDirty);
    // The pointer is taken once and read again after later calls, so the platform must keep
    // presenting into the same buffer.
    const uint8_t* shown = platformFrame();
    const int probe = frameWidth * 100 + 100;
    const uint8_t before = shown[probe];
    plotPixel(100, 100, marker);   // changes the frame without making it dirty
    // No line has changed, so the marker survives in the frame and the dirty flag stays clear.
    // presentFrame() must then leave the host's copy as it was.
    renderAllLines();
    presentFrame();
    EXPECT_EQ(shown[probe], before);
    // With the flag set by hand the same pixel does get through, which shows that only the flag
    // held it back.
    setFrameDirty();
    presentFrame();
    EXPECT_EQ(shown[probe], marker);
}

TEST(Renderer, ColourModeChangeRedrawsInNewIndices) {
    resetDisplayForTest();
    loadMainRam(0x0400, {0xA0});   // a normal blank: all unlit dots
    loadMainRam(0x0401, {0x20});   // an inverse blank: all lit dots
    renderAllLines();
    markEveryLine();
    // The bytes on screen stay the same, but the indices drawn for them differ, so every line has
    // to be redrawn.
    setColorMode(2);
    EXPECT_EQ(redrawnLines().size(), 192u);
    EXPECT_EQ(dotAt(1, 0), 28);
    // Dot 8 lies in column 1, the inverse blank, and so takes the lit index of mode 2; dot 1 lies
    // in the normal blank.
    EXPECT_EQ(dotAt(8, 0), 29);
    markEveryLine();
    setColorMode(7);   // ignored
    EXPECT_TRUE(redrawnLines().empty());
    EXPECT_EQ(colorMode(), 2);
}

// The monochrome modes change text and hi-res only. Lo-res and double hi-res keep their colour
// indices, here 12 and 2.
TEST(Renderer, ColourGraphicsStayInColourUnderMonochrome) {
    resetDisplayForTest();
    setColorMode(2);
    loadMainRam(0x0400, {0x3C});
    loadAuxRam(0x2000, {0x01});
    showMode(fullLores);
    renderScanLine(0);
    EXPECT_EQ(dotAt(0, 0), 12);
    showMode(fullHires, true, true);
    renderScanLine(0);
    EXPECT_EQ(dotAt(0, 0), 2);
}

TEST(Renderer, HotKeysCycleOptions) {
    resetDisplayForTest();
    // Starting from 0, the modes run 1, 2, 3 and wrap to 0. The fifth step shows that the cycle
    // carries on after the wrap.
    const uint8_t expectedModes[] = {1, 2, 3, 0, 1};
    for (uint8_t want : expectedModes) {
        cycleColorMode();
        EXPECT_EQ(colorMode(), want);
    }
    setColorMode(3);
    cycleColorMode();
    EXPECT_EQ(colorMode(), 0);   // Amber goes to Color
    toggleHiresDisplay();
    EXPECT_EQ(hiresDisplay(), 1);
    toggleHiresDisplay();
    EXPECT_EQ(hiresDisplay(), 0);
    setHiresDisplay(7);          // any non-zero option is RGB
    EXPECT_EQ(hiresDisplay(), 1);
}

TEST(Renderer, AltCharsetAndNationalSetChangesRedraw) {
    resetDisplayForTest();
    renderAllLines();
    markEveryLine();
    // Either kind of character set change alters the glyphs behind unchanged bytes, so it must
    // invalidate every line even though memory was not written.
    setAltCharset(switchOn);
    EXPECT_EQ(redrawnLines().size(), 192u);
    markEveryLine();
    setCharset(2);
    EXPECT_EQ(redrawnLines().size(), 192u);
    markEveryLine();
    // Choosing the set already in use must not cost a redraw either.
    setCharset(2);
    setCharset(11);   // out of range: ignored
    EXPECT_TRUE(redrawnLines().empty());
    EXPECT_EQ(displayState().charset, 2);
}

// Every pixel writer must stay inside the 64,000 bytes, whatever position it is given.
TEST(Renderer, PixelWritersClipToTheFrame) {
    // x needs a check of its own: 320, 0 works out as offset 320, which is inside the buffer but
    // is the first pixel of row 1.
    struct { const char* name; uint16_t x, y; bool inside; } cases[] = {
        {"lastPixel", 319, 199, true}, {"origin", 0, 0, true}, {"pastRightEdge", 320, 0, false},
        {"pastBottom", 0, 200, false}, {"farAway", 65535, 65535, false}, {"rightEdgeLastRow", 320, 199, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        for (bool indicator : {false, true}) {
            resetDisplayForTest();
            // The whole frame is copied, so a pixel written to a wrong position is noticed too,
            // not just a missing one.
            std::vector<uint8_t> before(displayState().frame, displayState().frame + frameSize);
            if (indicator) {
                setIndicatorPixel(c.x, c.y, indicatorLit);
            } else {
                plotPixel(c.x, c.y, indicatorLit);
            }
            int changed = 0;
            for (int i = 0; i < frameSize; ++i) changed += displayState().frame[i] != before[i];
            EXPECT_EQ(changed, c.inside ? 1 : 0);
            if (c.inside) {
                EXPECT_EQ(displayState().frame[frameWidth * c.y + c.x], indicatorLit);
            }
            // Only setIndicatorPixel() asks for the frame to be presented, and only if it really
            // wrote. plotPixel() leaves that to its caller.
            EXPECT_EQ(displayState().frameDirty, indicator && c.inside);
        }
    }
}

TEST(Renderer, DrawGlyphPlacesAndClips) {
    // A column is seven pixels wide, so column 45 starts at 315 and has room for five dots, 315 to
    // 319. Column 46 starts at 322 and draws nothing.
    struct { const char* name; uint16_t column; int firstX, width; } cases[] = {
        {"column2", 2, 14, 7}, {"lastWholeColumn", 44, 308, 7}, {"straddlesRightEdge", 45, 315, 5},
        {"offTheFrame", 46, 322, 0}, {"farOff", 60000, 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        resetDisplayForTest();
        std::vector<uint8_t> before(displayState().frame, displayState().frame + frameSize);
        drawGlyph(0xDB, c.column, messageColour);   // the solid block: every dot lit
        // The flag is expected in every case, also where the glyph lies wholly outside the frame.
        EXPECT_TRUE(displayState().frameDirty);
        for (int i = 0; i < frameSize; ++i) {
            const int x = i % frameWidth, y = i / frameWidth;
            // The glyph fills the bottom eight rows, 192 to 199. Everything else must equal the
            // copy, so clipped dots may not wrap to the next row.
            const bool inGlyph = y >= 192 && c.width > 0 && x >= c.firstX && x < c.firstX + c.width;
            ASSERT_EQ(displayState().frame[i], inGlyph ? messageColour : before[i]) << x << ", " << y;
        }
    }
}

TEST(Renderer, DrawGlyphUsesBothColours) {
    resetDisplayForTest();
    // The low byte is the colour of lit dots and the high byte that of unlit ones. The pattern is
    // reversed from one row to the next, so dot 0 is lit on row 192 and unlit on row 193.
    drawGlyph(0x7F, 0, static_cast<uint16_t>(messageColour | (5 << 8)));   // checkerboard
    EXPECT_EQ(displayState().frame[frameWidth * 192 + 0], messageColour);
    EXPECT_EQ(displayState().frame[frameWidth * 192 + 1], 5);
    EXPECT_EQ(displayState().frame[frameWidth * 193 + 0], 5);
}

}  // namespace

namespace {

// Drawing any mode from any memory leaves the border alone: every mode writes whole pixel
// words, and none may spill past dot 279 into the right border.
TEST(Renderer, EveryModeKeepsToItsLines) {
    struct { const char* name; uint16_t flags; bool col80, dhr; uint8_t colorMode; } cases[] = {
        {"text40", 0, false, false, 0}, {"text80", 0, true, false, 0}, {"lores", fullLores, false, false, 0},
        {"doubleLores", fullLores, true, true, 0}, {"hiresColour", fullHires, false, false, 0},
        {"hiresMono", fullHires, false, false, 1}, {"doubleHires", fullHires, true, true, 0},
        {"mixedHires80", textHiresMixed, true, false, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        resetDisplayForTest();
        setColorMode(c.colorMode);
        // The range covers both text pages and both hi-res pages, so each mode finds varied data
        // whichever of them it reads.
        for (uint32_t a = 0x0400; a < 0x6000; ++a) {
            // The value changes with both column and page, and aux gets its complement: at 0x0400
            // main holds 0x04 and aux 0xFB. Dots at the right edge are thus lit on many lines,
            // where a spill would show.
            const uint8_t v = static_cast<uint8_t>(a * 37 + (a >> 8));
            loadMainRam(static_cast<uint16_t>(a), {v});
            loadAuxRam(static_cast<uint16_t>(a), {static_cast<uint8_t>(~v)});
        }
        showMode(c.flags, c.col80, c.dhr);
        renderAllLines();
        for (int y = 0; y < frameHeight; ++y) {
            for (int x = 0; x < frameWidth; ++x) {
                // The picture is visibleLines high and lineDots wide, placed at frameTopRow and
                // frameLeftColumn. All pixels outside it must still be 0 after a full rendering.
                const bool picture = y >= frameTopRow && y < frameTopRow + visibleLines &&
                                     x >= frameLeftColumn && x < frameLeftColumn + lineDots;
                if (!picture) {
                    ASSERT_EQ(displayState().frame[frameWidth * y + x], 0) << x << ", " << y;
                }
            }
        }
    }
}

}  // namespace
