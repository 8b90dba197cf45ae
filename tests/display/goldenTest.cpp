// tests/display/goldenTest.cpp: whole screens built by hand in video memory, drawn and
// compared pixel for pixel with the PNG files under tests/golden/.
#include <gtest/gtest.h>
#include <cstring>
#include <ostream>
#include "display/displayTestSupport.h"
#include "support/golden.h"

namespace {

enum class Look { Normal, Inverse, Flashing };

uint16_t textRowAddress(int row) { return static_cast<uint16_t>(0x0400 + 128 * (row % 8) + 40 * (row / 8)); }

uint8_t screenCode(char c, Look look) {
    const uint8_t ch = static_cast<uint8_t>(c);
    switch (look) {
    case Look::Normal: return static_cast<uint8_t>(ch | 0x80);
    case Look::Inverse: return static_cast<uint8_t>(ch >= 0x60 ? ch : ch & 0x3F);   // lower case needs ALTCHARSET
    case Look::Flashing: return static_cast<uint8_t>(ch < 0x40 ? ch + 0x40 : ch);
    }
    return ch;
}

void putText(int row, int column, const char* text, Look look) {
    for (int i = 0; text[i]; ++i) loadMainRam(static_cast<uint16_t>(textRowAddress(row) + column + i), {screenCode(text[i], look)});
}

// 80 columns: even columns live in auxiliary memory, odd ones in main.
void putCode80(int row, int column, uint8_t code) {
    const uint16_t address = static_cast<uint16_t>(textRowAddress(row) + column / 2);
    if (column % 2 == 0) {
        loadAuxRam(address, {code});
    } else {
        loadMainRam(address, {code});
    }
}

void putText80(int row, int column, const char* text, Look look) {
    for (int i = 0; text[i]; ++i) putCode80(row, column + i, screenCode(text[i], look));
}

void fillTextPage(uint8_t value) {
    for (int row = 0; row < 24; ++row) {
        for (int column = 0; column < 40; ++column) loadMainRam(static_cast<uint16_t>(textRowAddress(row) + column), {value});
    }
}

uint16_t hiresLineAddress(int line) {
    return static_cast<uint16_t>(0x2000 + 1024 * (line % 8) + 128 * ((line / 8) % 8) + 40 * (line / 64));
}

// A hi-res line of one byte in the even columns and another in the odd ones.
void putHiresLine(int line, uint8_t even, uint8_t odd) {
    for (int column = 0; column < 40; ++column) {
        loadMainRam(static_cast<uint16_t>(hiresLineAddress(line) + column), {column % 2 ? odd : even});
    }
}

void buildText40() {
    fillTextPage(0xA0);
    putText(0, 10, "TANDREL TEXT PAGE", Look::Normal);
    putText(2, 0, "NORMAL:  ABCDEFGHIJKLMNOPQRSTUVWXYZ", Look::Normal);
    putText(3, 0, "LOWER:   abcdefghijklmnopqrstuvwxyz", Look::Normal);
    putText(4, 0, "DIGITS:  0123456789 !\"#$%&'()*+,-./", Look::Normal);
    putText(5, 0, "MORE:    :;<=>?@[\\]^_`{|}~", Look::Normal);
    putText(7, 0, "INVERSE:", Look::Normal);
    putText(7, 9, "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123", Look::Inverse);
    putText(8, 0, "FLASHING:", Look::Normal);
    putText(8, 9, "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123", Look::Flashing);
    putText(10, 0, "EVERY BYTE $00-$FF:", Look::Normal);
    for (int i = 0; i < 256; ++i) {
        const int row = 12 + i / 32, column = 4 + i % 32;
        loadMainRam(static_cast<uint16_t>(textRowAddress(row) + column), {static_cast<uint8_t>(i)});
    }
    putText(21, 0, "]", Look::Normal);
    putText(21, 1, " ", Look::Inverse);   // the cursor
    showMode(0);
}

void buildText40FlashPhaseB() {
    buildText40();
    setFlashPhase(FlashPhase::B);
}

void buildLoresBars() {
    for (int row = 0; row < 24; ++row) {
        for (int column = 0; column < 40; ++column) {
            uint8_t colour;
            if (column < 32) {
                colour = static_cast<uint8_t>(column / 2);
                colour = static_cast<uint8_t>(colour | (colour << 4));
            } else {   // a column of stacked blocks: each byte shows two colours
                const int top = (2 * row) % 16, bottom = (2 * row + 1) % 16;
                colour = static_cast<uint8_t>(top | (bottom << 4));
            }
            loadMainRam(static_cast<uint16_t>(textRowAddress(row) + column), {colour});
        }
    }
    showMode(fullLores);
}

// Twelve bands of sixteen lines, each a byte pattern for even and odd columns, chosen to show
// where the two colour rules differ: gaps between dots, pairs, and the bit-7 group change.
void buildHiresPatterns() {
    struct Band { uint8_t even, odd; };
    constexpr Band bands[12] = {
        {0x55, 0x2A}, {0x2A, 0x55}, {0xD5, 0xAA}, {0xAA, 0xD5}, {0x7F, 0x7F}, {0x33, 0x66},
        {0x11, 0x22}, {0x05, 0x05}, {0x55, 0xAA}, {0x01, 0x01}, {0x0F, 0x78}, {0x85, 0x85},
    };
    for (int line = 0; line < visibleLines; ++line) {
        const Band& band = bands[line / 16];
        putHiresLine(line, band.even, band.odd);
        // A diagonal through everything, so single dots on any background show too.
        const int dot = line + 40;
        const uint16_t at = static_cast<uint16_t>(hiresLineAddress(line) + dot / 7);
        const uint8_t old = memoryImage().mainRam[at];
        loadMainRam(at, {static_cast<uint8_t>(old ^ (1 << (dot % 7)))});
    }
    showMode(fullHires);
}

void buildHiresStandard() {
    buildHiresPatterns();
    setHiresDisplay(0);
}

void buildHiresRgb() {
    buildHiresPatterns();
    setHiresDisplay(1);
}

void buildHiresGreen() {
    buildHiresPatterns();
    setColorMode(2);
}

// Double hi-res dot d (0 to 559) of a line: byte d / 7 alternates aux, main, aux, main.
void setDoubleHiresDot(int line, int dot) {
    const int byte = dot / 7;
    const uint16_t address = static_cast<uint16_t>(hiresLineAddress(line) + byte / 2);
    const uint8_t bit = static_cast<uint8_t>(1 << (dot % 7));
    if (byte % 2 == 0) {
        loadAuxRam(address, {static_cast<uint8_t>(memoryImage().auxRam[address] | bit)});
    } else {
        loadMainRam(address, {static_cast<uint8_t>(memoryImage().mainRam[address] | bit)});
    }
}

void buildDoubleHires() {
    // A colour c is the 4-dot pattern rotated right by one bit.
    auto patternOf = [](int colour) { return ((colour >> 1) | (colour << 3)) & 0x0F; };
    for (int line = 0; line < visibleLines; ++line) {
        for (int cell = 0; cell < 140; ++cell) {
            int colour;
            if (line < 128) {
                colour = (cell * 16) / 140;                  // sixteen bars
            } else {
                colour = ((cell / 4) + (line - 128) / 8) % 16;   // a diagonal weave
            }
            const int pattern = patternOf(colour);
            for (int i = 0; i < 4; ++i) {
                if (pattern & (1 << i)) setDoubleHiresDot(line, 4 * cell + i);
            }
        }
    }
    showMode(fullHires, true, true);
}

void buildMixed() {
    buildHiresPatterns();
    fillTextPage(0xA0);
    putText(20, 0, "]HGR", Look::Normal);
    putText(21, 0, "]PRINT \"MIXED HI-RES WITH FOUR LINES\"", Look::Normal);
    putText(22, 0, "MIXED HI-RES WITH FOUR LINES", Look::Normal);
    putText(23, 0, "]", Look::Normal);
    putText(23, 1, " ", Look::Inverse);
    putText(2, 0, "THIS TEXT IS HIDDEN BEHIND THE PICTURE", Look::Normal);
    showMode(textHiresMixed);
}

void buildText80() {
    for (int row = 0; row < 24; ++row) {
        for (int column = 0; column < 80; ++column) putText80(row, column, " ", Look::Normal);
    }
    putText80(0, 26, "TANDREL EIGHTY-COLUMN TEXT PAGE", Look::Normal);
    putText80(2, 0, "ABCDEFGHIJKLMNOPQRSTUVWXYZ abcdefghijklmnopqrstuvwxyz 0123456789 !\"#$%&'()*+,-./", Look::Normal);
    putText80(3, 0, ":;<=>?@[\\]^_`{|}~", Look::Normal);
    putText80(5, 0, "INVERSE:", Look::Normal);
    putText80(5, 9, "ABCDEFGHIJKLMNOPQRSTUVWXYZ 0123456789 abcdefghijklmnopqrstuvwxyz", Look::Inverse);
    putText80(7, 0, "EIGHTY COLUMNS NEVER FLASH:", Look::Normal);
    putText80(7, 28, "ABCDEFGHIJKLMNOPQRSTUVWXYZ", Look::Flashing);
    const char* listing[] = {
        "DISK VOLUME 254", "", " A 002 HELLO", " B 034 TANDREL SCREEN TESTS", " T 005 NOTES",
        " I 012 APPLESOFT PROGRAM WITH A RATHER LONG NAME", "", "]",
    };
    for (int i = 0; i < 8; ++i) putText80(9 + i, 0, listing[i], Look::Normal);
    putText80(16, 1, " ", Look::Inverse);   // the cursor after the prompt
    putText80(20, 0, " FILE   EDIT   VIEW   SPECIAL                                                    ", Look::Inverse);
    putText80(22, 0, "abcdefghijklmnopqrstuvwxyz{|}~", Look::Inverse);
    showMode(0, true);
}

void buildDoubleLores() {
    for (int row = 0; row < 24; ++row) {
        for (int column = 0; column < 40; ++column) {
            const uint8_t a = static_cast<uint8_t>((column / 5) * 2), m = static_cast<uint8_t>((column / 5) * 2 + 1);
            loadAuxRam(static_cast<uint16_t>(textRowAddress(row) + column), {static_cast<uint8_t>((a & 15) * 0x11)});
            loadMainRam(static_cast<uint16_t>(textRowAddress(row) + column), {static_cast<uint8_t>(((m + row / 6) & 15) * 0x11)});
        }
    }
    showMode(fullLores, true, true);
}

// The eleven national sets, one text row each; a set applies to the whole screen, so each row
// is drawn while its own set is in force, and the screen is not drawn again afterwards.
void buildNationalSets() {
    const char* names[charsetCount] = {"USA", "FRANCE", "GERMANY", "UK", "DENMARK 1", "SWEDEN",
                                       "ITALY", "SPAIN", "JAPAN", "NORWAY", "DENMARK 2"};
    fillTextPage(0xA0);
    putText(0, 4, "NATIONAL CHARACTER SETS", Look::Normal);
    for (int set = 0; set < charsetCount; ++set) {
        putText(2 + 2 * set, 0, names[set], Look::Normal);
        putText(2 + 2 * set, 11, "#$@[\\]^`{|}~", Look::Normal);
        putText(2 + 2 * set, 26, "#$@[\\]^", Look::Inverse);   // the rest need ALTCHARSET
    }
    showMode(0);
    renderAllLines();
    for (int set = 0; set < charsetCount; ++set) {
        setCharset(static_cast<uint16_t>(set));
        for (int line = 0; line < 8; ++line) renderScanLine(static_cast<uint16_t>(8 * (2 + 2 * set) + line));
    }
}

// The screens below are drawn for the full-resolution picture only.

// 80 columns with the codes $40 to $5F that MouseText programs store with ALTCHARSET on; the
// catalog listing above them is what DOS shows after PR#3 and CATALOG.
void buildFullText80() {
    buildText80();
    putText80(18, 0, "MOUSETEXT:", Look::Normal);
    for (int i = 0; i < 32; ++i) putCode80(18, 11 + i, static_cast<uint8_t>(0x40 + i));
    setAltCharset(switchOn);
}

// Monochrome hi-res, twelve bands of sixteen lines. In the bands that alternate, the same
// dots are drawn with bit 7 clear on two lines and set on the next two, so every edge steps
// by half a dot; the others keep their bytes, bit 7 as given.
void buildHiresMonoHalfDot() {
    struct Band { uint8_t even, odd; bool alternate; };
    constexpr Band bands[12] = {
        {0x01, 0x00, true}, {0x08, 0x08, true}, {0x7F, 0x7F, true}, {0x55, 0x2A, true},
        {0x2A, 0x55, true}, {0x0F, 0x70, true}, {0x40, 0x01, true}, {0x33, 0x66, true},
        {0x40, 0x81, false}, {0xC0, 0x00, false}, {0x7F, 0x80, false}, {0xD5, 0xAA, false},
    };
    for (int line = 0; line < visibleLines; ++line) {
        const Band& band = bands[line / 16];
        const uint8_t delay = band.alternate && (line / 2) % 2 ? 0x80 : 0x00;
        putHiresLine(line, static_cast<uint8_t>(band.even | delay), static_cast<uint8_t>(band.odd | delay));
    }
    setColorMode(1);
    showMode(fullHires);
}

// The border around a 40-column screen: drive 1's light lit and drive 2's idle where the
// Disk II card puts them, and a message on the status row.
void buildBorderLights() {
    fillTextPage(0xA0);
    putText(0, 0, "]CATALOG", Look::Normal);
    putText(2, 0, "DISK VOLUME 254", Look::Normal);
    putText(4, 0, " A 002 HELLO", Look::Normal);
    putText(6, 0, "]", Look::Normal);
    putText(6, 1, " ", Look::Inverse);
    showMode(0);
    renderAllLines();
    setIndicatorPixel(314, 4, indicatorLit);
    setIndicatorPixel(316, 4, indicatorIdle);
    const char* message = "Drive 1: MASTER.DSK";
    for (int i = 0; message[i]; ++i) drawGlyph(static_cast<uint8_t>(message[i]), static_cast<uint16_t>(i), messageColour);
}

struct GoldenScreen { const char* name; void (*build)(); bool drawsItself = false; };
void PrintTo(const GoldenScreen& screen, std::ostream* out) { *out << screen.name; }
const GoldenScreen goldenScreens[] = {
    {"text40", buildText40},
    {"text40FlashPhaseB", buildText40FlashPhaseB},
    {"loresBars", buildLoresBars},
    {"hiresStandard", buildHiresStandard},
    {"hiresRgb", buildHiresRgb},
    {"hiresGreen", buildHiresGreen},
    {"doubleHires", buildDoubleHires},
    {"doubleLores", buildDoubleLores},
    {"mixedHires", buildMixed},
    {"text80", buildText80},
    {"nationalSets", buildNationalSets, true},
};

// Each screen starts from a reset display; those that do not draw themselves are drawn whole.
void drawScreen(const GoldenScreen& screen) {
    resetDisplayForTest();
    screen.build();
    if (!screen.drawsItself) renderAllLines();
}

std::string screenName(const ::testing::TestParamInfo<GoldenScreen>& screen) { return screen.param.name; }

class GoldenScreenTest : public ::testing::TestWithParam<GoldenScreen> {};

TEST_P(GoldenScreenTest, MatchesGolden) {
    drawScreen(GetParam());
    EXPECT_TRUE(frameMatchesGolden(GetParam().name));
}

INSTANTIATE_TEST_SUITE_P(Screens, GoldenScreenTest, ::testing::ValuesIn(goldenScreens), screenName);

// The full-resolution picture, written as the screenshot is: 640 x 400.
const GoldenScreen fullPictureScreens[] = {
    {"fullText80", buildFullText80},
    {"fullText40", buildText40},
    {"fullHiresStandard", buildHiresStandard},
    {"fullHiresMonoHalfDot", buildHiresMonoHalfDot},
    {"fullDoubleHires", buildDoubleHires},
    {"fullMixedHires", buildMixed},
    {"fullBorderLights", buildBorderLights, true},
};

class FullPictureGoldenTest : public ::testing::TestWithParam<GoldenScreen> {};

TEST_P(FullPictureGoldenTest, MatchesGolden) {
    drawScreen(GetParam());
    EXPECT_TRUE(fullPictureMatchesGolden(GetParam().name));
}

INSTANTIATE_TEST_SUITE_P(Screens, FullPictureGoldenTest, ::testing::ValuesIn(fullPictureScreens), screenName);

}  // namespace
