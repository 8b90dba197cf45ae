// display/font.cpp: the built-in font and the eleven national character sets. The font is
// kept as rows of dots in font.inc and turned into bytes at compile time, so a bad row is a
// build error rather than a wrong letter on screen.
#include "display/displayShared.h"

namespace {

constexpr const char* fontRows[256 * 8] = {
#include "display/font.inc"
};

constexpr const char* mouseTextRows[mouseTextCount * 8] = {
#include "display/mouseText.inc"
};

template <int count> struct Glyphs { uint8_t glyphs[count][8]; };

template <int count> constexpr Glyphs<count> buildGlyphs(const char* const (&rows)[count * 8]) {
    Glyphs<count> built{};
    for (int code = 0; code < count; ++code) {
        for (int row = 0; row < 8; ++row) {
            const char* dots = rows[code * 8 + row];
            uint8_t bits = 0;
            for (int dot = 0; dot < 8; ++dot) {
                if (dots[dot] == '#') {
                    bits |= static_cast<uint8_t>(0x80 >> dot);
                } else if (dots[dot] != '.') {
                    throw "a font row holds something other than '#' and '.'";
                }
            }
            if (dots[8] != '\0') throw "a font row is not eight dots long";
            built.glyphs[code][row] = bits;
        }
    }
    return built;
}

constexpr Glyphs<256> font = buildGlyphs<256>(fontRows);
constexpr Glyphs<mouseTextCount> mouseText = buildGlyphs<mouseTextCount>(mouseTextRows);

// The twelve codes a national set may replace, in the order of the rows below.
constexpr uint8_t replaceableCodes[12] = {0x23, 0x24, 0x40, 0x5B, 0x5C, 0x5D, 0x5E, 0x60, 0x7B, 0x7C, 0x7D, 0x7E};
// 0 keeps the code's own glyph.
constexpr uint8_t nationalSets[charsetCount][12] = {
    //  #     $     @     [     \     ]     ^     `     {     |     }     ~
    {0,    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,    0   },   // USA
    {0,    0,    0x85, 0xF8, 0x87, 0xE8, 0,    0,    0x82, 0x97, 0x8A, 0xF9},   // France
    {0,    0,    0xE8, 0x8E, 0x99, 0x9A, 0,    0,    0x84, 0x94, 0x81, 0xE1},   // Germany
    {0x9C, 0,    0,    0,    0,    0,    0,    0,    0,    0,    0,    0   },   // UK
    {0,    0,    0,    0x92, 0xF2, 0x8F, 0,    0,    0x91, 0xF3, 0x86, 0   },   // Denmark 1
    {0,    0xF1, 0x90, 0x8E, 0x99, 0x8F, 0x9A, 0x82, 0x84, 0x94, 0x86, 0x81},   // Sweden
    {0,    0,    0,    0xF8, 0,    0x82, 0,    0x97, 0x85, 0x95, 0x8A, 0x8D},   // Italy
    {0x9E, 0,    0,    0xAD, 0xA5, 0xA8, 0,    0,    0xF9, 0xA4, 0,    0   },   // Spain
    {0,    0,    0,    0,    0x9D, 0,    0,    0,    0,    0,    0,    0   },   // Japan
    {0,    0xF1, 0x90, 0x92, 0xF2, 0x8F, 0x9A, 0x82, 0x91, 0xF3, 0x86, 0x81},   // Norway
    {0,    0,    0x90, 0x92, 0xF2, 0x8F, 0x9A, 0x82, 0x91, 0xF3, 0x86, 0x81},   // Denmark 2
};

struct GlyphMaps { uint8_t map[charsetCount][128]; };

constexpr GlyphMaps buildGlyphMaps() {
    GlyphMaps maps{};
    for (int set = 0; set < charsetCount; ++set) {
        for (int code = 0; code < 128; ++code) maps.map[set][code] = static_cast<uint8_t>(code);
        for (int i = 0; i < 12; ++i) {
            if (nationalSets[set][i] != 0) maps.map[set][replaceableCodes[i]] = nationalSets[set][i];
        }
    }
    return maps;
}

constexpr GlyphMaps glyphMaps = buildGlyphMaps();

}  // namespace

const uint8_t* charsetGlyphMap(uint16_t charset) {
    return glyphMaps.map[charset < charsetCount ? charset : 0];
}

void setCharset(uint16_t charset) {
    if (charset >= charsetCount) return;
    DisplayState& display = displayForUpdate();
    if (display.charset == charset) return;
    display.charset = charset;
    // The signature does not carry the set, so the shown text would keep the old letters.
    clearLineSignatures();
}

uint8_t glyphFor(uint8_t code) {
    if (code >= 0x80) return code;
    return charsetGlyphMap(displayState().charset)[code];
}

const uint8_t (*fontGlyphs())[8] { return font.glyphs; }

const uint8_t (*mouseTextGlyphs())[8] { return mouseText.glyphs; }
