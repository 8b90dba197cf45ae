// display/renderer.cpp: the display's state and the scan-line renderer. It reads video memory
// straight from the banks (never through busRead, which has side effects) and writes palette
// indices into the frame and the full-resolution picture, one line of each per call; it never
// computes a colour, and reaches the host only through platformShowPictures.
#include <bit>
#include <cstring>
#include "bus/bus.h"
#include "display/displayShared.h"
#include "platform/platform.h"

namespace {

DisplayState display{
    .col80 = switchOff, .altCharset = switchOff, .doubleHires = switchOff, .iouFlag = switchOn,
    .colorMode = 0, .hiresRgb = 0, .paletteIndex = 1, .charset = 0,
    .topMode = LineMode::Text40, .bottomMode = LineMode::Text40, .splitLine = 0,
    .textPageBase = 0x0400, .hiresPageBase = 0x2000, .pageWord = 0,
    .textBg = 24, .textFg = 25, .flashDot = 26, .flashGround = 27, .hiresMono = false,
    .hiresColors = {{16, 16, 18, 19, 16, 17, 19, 19}, {16, 16, 17, 19, 16, 18, 19, 19},
                    {20, 20, 22, 23, 20, 21, 23, 23}, {20, 20, 21, 23, 20, 22, 23, 23}},
    .lineSignatures = {}, .frameDirty = false, .floatingBusByte = 0, .frame = {}, .fullPicture = {}};

constexpr uint16_t textPage1 = 0x0400;
constexpr uint16_t textPage2 = 0x0800;
constexpr uint16_t hiresPage1 = 0x2000;
constexpr uint16_t hiresPage2 = 0x4000;
constexpr uint16_t pageShownBit = 0x0001;

// What each mode ORs into a line's signature, so a mode change alone redraws the line.
constexpr uint16_t modeTags[6] = {0x0100, 0x0400, 0x0800, 0x1000, 0x2000, 0x8000};

struct AddressTables {
    uint16_t textRowBase[24];
    uint16_t hiresLineBase[visibleLines];
    uint8_t textLine[1024];
    uint8_t hiresLine[8192];
};

constexpr AddressTables buildAddressTables() {
    AddressTables t{};
    for (int row = 0; row < 24; ++row) t.textRowBase[row] = static_cast<uint16_t>(128 * (row % 8) + 40 * (row / 8));
    for (int line = 0; line < visibleLines; ++line) {
        t.hiresLineBase[line] = static_cast<uint16_t>(1024 * (line % 8) + 128 * ((line / 8) % 8) + 40 * (line / 64));
    }
    for (int o = 0; o < 1024; ++o) {
        t.textLine[o] = (o % 128 >= 120) ? noLine : static_cast<uint8_t>(8 * ((o / 128) + 8 * ((o % 128) / 40)));
    }
    for (int o = 0; o < 8192; ++o) {
        t.hiresLine[o] = (o % 128 >= 120)
            ? noLine : static_cast<uint8_t>((o / 1024) + 8 * ((o % 1024) / 128) + 64 * ((o % 128) / 40));
    }
    return t;
}

constexpr AddressTables tables = buildAddressTables();

// Double hi-res: a 4-dot pattern (first dot in bit 0) is the lo-res colour of the pattern
// rotated left by one bit.
constexpr uint8_t doubleHiresColours[16] = {0, 2, 4, 6, 8, 10, 12, 14, 1, 3, 5, 7, 9, 11, 13, 15};

// Hi-res colour rule, by the 3-dot window v (bit 0 left neighbour, bit 1 the dot, bit 2 right
// neighbour) and the column set: group 0 even, group 0 odd, group 1 even, group 1 odd.
constexpr uint8_t standardRule[8][4] = {
    {16, 16, 20, 20}, {16, 16, 20, 20}, {18, 17, 22, 21}, {19, 19, 23, 23},
    {16, 16, 20, 20}, {17, 18, 21, 22}, {19, 19, 23, 23}, {19, 19, 23, 23}};
constexpr uint8_t rgbRule[8][4] = {
    {16, 16, 20, 20}, {16, 16, 20, 20}, {18, 17, 22, 21}, {19, 19, 23, 23},
    {16, 16, 20, 20}, {16, 16, 20, 20}, {18, 17, 22, 21}, {19, 19, 23, 23}};

struct TextColours { uint8_t bg, fg, flashDot, flashGround; };
constexpr TextColours colourModeIndices[colorModeCount] = {
    {24, 25, 26, 27}, {24, 25, 26, 27}, {28, 29, 30, 31}, {32, 33, 34, 35}};

// Lit-dot masks, one byte per pixel (first pixel in the lowest byte), so a glyph row or a
// hi-res byte becomes its pixels in a few word operations instead of a test per dot.
struct DotMasks {
    uint64_t glyphRow[256];     // bits 7 down to 1: seven pixels
    uint32_t auxSamples[256];   // bits 6, 4, 2, 0: four pixels
    uint32_t mainSamples[256];  // bits 6, 4, 2: three pixels
    uint64_t hiresByte[128];    // bits 0 up to 6: seven pixels
};

constexpr DotMasks buildDotMasks() {
    DotMasks m{};
    for (int v = 0; v < 256; ++v) {
        for (int i = 0; i < 7; ++i) {
            if ((v >> (7 - i)) & 1) m.glyphRow[v] |= uint64_t{0xFF} << (8 * i);
        }
        for (int i = 0; i < 4; ++i) {
            if ((v >> (6 - 2 * i)) & 1) m.auxSamples[v] |= uint32_t{0xFF} << (8 * i);
        }
        for (int i = 0; i < 3; ++i) {
            if ((v >> (6 - 2 * i)) & 1) m.mainSamples[v] |= uint32_t{0xFF} << (8 * i);
        }
        if (v < 128) {
            for (int i = 0; i < 7; ++i) {
                if ((v >> i) & 1) m.hiresByte[v] |= uint64_t{0xFF} << (8 * i);
            }
        }
    }
    return m;
}

constexpr DotMasks dotMasks = buildDotMasks();
constexpr uint64_t everyByte = 0x0101010101010101ull;
static_assert(std::endian::native == std::endian::little, "pixel words are stored first pixel lowest");

// The seven pixels of one hi-res byte under the colour rule, by column set (group * 2 +
// parity of the byte's first column) and the byte's 11-bit window; rebuilt with hiresColors
// by setHiresDisplay, which initDisplay calls before anything is drawn.
uint64_t hiresColourPixels[4][2048];

// Stores seven pixels. All but a line's last cell may write an eighth byte, which the next
// cell overwrites; the last must not, its eighth byte is the border.
inline void putSeven(uint8_t* out, uint64_t pixels, bool last) {
    if (last) {
        std::memcpy(out, &pixels, 4);
        const uint32_t high = static_cast<uint32_t>(pixels >> 32);
        std::memcpy(out + 4, &high, 3);
    } else {
        std::memcpy(out, &pixels, 8);
    }
}

// Sixteen picture columns at once; the compiler keeps them in one vector register. Words
// move in and out as the two halves, never through memory, which would stall the load.
typedef uint8_t Columns16 __attribute__((vector_size(16)));
typedef uint64_t ColumnWords __attribute__((vector_size(16)));
typedef uint8_t UnalignedColumns16 __attribute__((vector_size(16), aligned(1), may_alias));

// Stores fourteen columns; all but a line's last cell may write two more, which the next cell
// overwrites.
inline void putColumns(uint8_t* out, Columns16 columns, bool last) {
    if (last) {
        const ColumnWords words = reinterpret_cast<ColumnWords>(columns);
        const uint64_t low = words[0], high = words[1];
        std::memcpy(out, &low, 8);
        std::memcpy(out + 8, &high, 6);
    } else {
        *reinterpret_cast<UnalignedColumns16*>(out) = columns;
    }
}

// Seven frame pixels as the fourteen columns of the full-resolution picture, each pixel twice.
inline void putFourteen(uint8_t* out, uint64_t pixels, bool last) {
    const Columns16 seven = reinterpret_cast<Columns16>(ColumnWords{pixels, 0});
    putColumns(out, __builtin_shufflevector(seven, seven, 0, 0, 1, 1, 2, 2, 3, 3, 4, 4, 5, 5, 6, 6, 7, 7), last);
}

inline uint64_t choose(uint64_t mask, uint8_t lit, uint8_t unlit) {
    return ((lit * everyByte) & mask) | ((unlit * everyByte) & ~mask);
}

uint8_t* lineStart(uint16_t line) {
    return display.frame + frameWidth * (line + frameTopRow) + frameLeftColumn;
}

uint8_t* fullLineStart(uint16_t line) {
    return display.fullPicture + fullPictureWidth * (line + fullPictureTopRow) + fullPictureLeftColumn;
}

// Where one line goes: its pixels in the frame and its columns in the full-resolution picture.
struct LineOut { uint8_t* frame; uint8_t* full; };

// What a text byte shows: the font code before national replacement, and its kind. 40
// columns know three kinds (normal, inverse, flashing; ALTCHARSET turns flashing into
// inverse), 80 columns two (normal, inverse).
enum TextKind : uint8_t { Normal, Inverse, Flashing };
struct TextCodes {
    uint8_t code40[2][256];   // [ALTCHARSET on]
    uint8_t kind40[2][256];
    uint8_t code80[256];   // any byte below $80 is inverse
};

constexpr TextCodes buildTextCodes() {
    TextCodes t{};
    for (int ch = 0; ch < 256; ++ch) {
        if (ch >= 0x80) {
            t.code40[0][ch] = t.code40[1][ch] = static_cast<uint8_t>((ch < 0xA0 ? ch + 0x40 : ch) & 0x7F);
            t.kind40[0][ch] = t.kind40[1][ch] = Normal;
        } else if (ch < 0x40) {
            t.code40[0][ch] = t.code40[1][ch] = static_cast<uint8_t>(ch < 0x20 ? ch + 0x40 : ch);
            t.kind40[0][ch] = t.kind40[1][ch] = Inverse;
        } else {
            t.code40[0][ch] = static_cast<uint8_t>(ch >= 0x60 ? ch - 0x40 : ch);   // flashing
            t.kind40[0][ch] = Flashing;
            t.code40[1][ch] = static_cast<uint8_t>(ch);   // ALTCHARSET: inverse, lower case too
            t.kind40[1][ch] = Inverse;
        }
        t.code80[ch] = ch >= 0x80 ? t.code40[0][ch] : static_cast<uint8_t>((ch < 0x20 ? ch + 0x40 : ch) & 0x7F);
    }
    return t;
}

constexpr TextCodes textCodes = buildTextCodes();

// The glyph row each text byte shows, by glyph row: 40 columns with ALTCHARSET off and on,
// then 80 columns with ALTCHARSET off and on. It folds the code, the national set and the font
// into one lookup, and is rebuilt whenever the set it was made for is no longer the current one.
// With ALTCHARSET on, 80-column codes $40-$5F are the enhanced //e's MouseText, which shows as
// drawn: its rows are stored inverted here, so the inversion of a byte below $80 undoes it.
uint8_t textRowDots[4][8][256];
uint16_t textRowDotsCharset = 0xFFFF;

void refreshTextRowDots() {
    if (textRowDotsCharset == display.charset) return;
    const uint8_t(*font)[8] = fontGlyphs();
    const uint8_t(*mouseText)[8] = mouseTextGlyphs();
    const uint8_t* glyphMap = charsetGlyphMap(display.charset);
    for (int row = 0; row < 8; ++row) {
        for (int ch = 0; ch < 256; ++ch) {
            textRowDots[0][row][ch] = font[glyphMap[textCodes.code40[0][ch]]][row];
            textRowDots[1][row][ch] = font[glyphMap[textCodes.code40[1][ch]]][row];
            textRowDots[2][row][ch] = font[glyphMap[textCodes.code80[ch]]][row];
            const bool isMouseText = ch >= 0x40 && ch < 0x40 + mouseTextCount;
            textRowDots[3][row][ch] = isMouseText ? static_cast<uint8_t>(~mouseText[ch - 0x40][row])
                                                  : textRowDots[2][row][ch];
        }
    }
    textRowDotsCharset = display.charset;
}

// 40 columns: each of a glyph row's seven dots is a frame pixel and two picture columns.
void drawText40(LineOut out, const uint8_t* source, uint16_t line) {
    refreshTextRowDots();
    const int alt = display.altCharset ? 1 : 0;
    const uint8_t* dots = textRowDots[alt][line & 7];
    const uint8_t* kinds = textCodes.kind40[alt];
    const uint8_t lit[3] = {display.textFg, display.textBg, display.flashDot};
    const uint8_t unlit[3] = {display.textBg, display.textFg, display.flashGround};
    for (int column = 0; column < 40; ++column) {
        const uint8_t ch = source[column];
        const uint8_t kind = kinds[ch];
        const uint64_t pixels = choose(dotMasks.glyphRow[dots[ch]], lit[kind], unlit[kind]);
        putSeven(out.frame + 7 * column, pixels, column == 39);
        putFourteen(out.full + 14 * column, pixels, column == 39);
    }
}

// 80 columns in the frame's 280 pixels: the auxiliary character gets four samples of its
// glyph row and the main one three. The picture has room for all seven dots of both. Neither
// flashes; ALTCHARSET turns $40-$5F into MouseText (only the //e has the switch).
void drawText80(LineOut out, const uint8_t* mainSource, const uint8_t* auxSource, uint16_t line) {
    refreshTextRowDots();
    const uint8_t* dots = textRowDots[display.altCharset ? 3 : 2][line & 7];
    const uint64_t fg = display.textFg * everyByte, bg = display.textBg * everyByte;
    for (int column = 0; column < 40; ++column) {
        const uint8_t a = auxSource[column];
        const uint8_t m = mainSource[column];
        // Inverse swaps the colours, which is the same as inverting the mask.
        const uint64_t auxInvert = (a & 0x80) ? 0 : ~uint64_t{0};
        const uint64_t mainInvert = (m & 0x80) ? 0 : ~uint64_t{0};
        const uint64_t auxMask = (dotMasks.auxSamples[dots[a]] ^ auxInvert) & 0xFFFFFFFFull;
        const uint64_t mainMask = ((dotMasks.mainSamples[dots[m]] ^ mainInvert) & 0xFFFFFFull) << 32;
        const uint64_t mask = auxMask | mainMask;
        const bool last = column == 39;
        putSeven(out.frame + 7 * column, (fg & mask) | (bg & ~mask), last);
        const uint64_t auxDots = dotMasks.glyphRow[dots[a]] ^ auxInvert;
        const uint64_t mainDots = dotMasks.glyphRow[dots[m]] ^ mainInvert;
        uint8_t* full = out.full + 14 * column;
        putSeven(full, (fg & auxDots) | (bg & ~auxDots), false);
        putSeven(full + 7, (fg & mainDots) | (bg & ~mainDots), last);
    }
}

void drawLoRes(LineOut out, const uint8_t* source, uint16_t line) {
    const unsigned shift = (line & 7) < 4 ? 0 : 4;
    for (int column = 0; column < 40; ++column) {
        const uint8_t colour = (source[column] >> shift) & 0x0F;
        std::memset(out.frame + 7 * column, colour, 7);
        std::memset(out.full + 14 * column, colour, 14);
    }
}

// Each byte is one 80-column cell: four frame pixels for the auxiliary one and three for the
// main one, seven picture columns each.
void drawDoubleLoRes(LineOut out, const uint8_t* mainSource, const uint8_t* auxSource, uint16_t line) {
    const unsigned shift = (line & 7) < 4 ? 0 : 4;
    for (int column = 0; column < 40; ++column) {
        const uint8_t aux = (auxSource[column] >> shift) & 0x0F;
        const uint8_t main = (mainSource[column] >> shift) & 0x0F;
        std::memset(out.frame + 7 * column, aux, 4);
        std::memset(out.frame + 7 * column + 4, main, 3);
        std::memset(out.full + 14 * column, aux, 7);
        std::memset(out.full + 14 * column + 7, main, 7);
    }
}

// The fourteen picture columns of a monochrome hi-res byte as lit-column masks, one byte a
// column, first column lowest: each dot two columns wide, and a byte with bit 7 set one column
// later, its first column left for the dot before it.
struct WideMonoMasks { uint64_t halves[256][2]; };
constexpr WideMonoMasks buildWideMonoMasks() {
    WideMonoMasks m{};
    for (int v = 0; v < 256; ++v) {
        const int delay = v >> 7;
        for (int k = 0; k < 7; ++k) {
            if (!((v >> k) & 1)) continue;
            for (int half = 0; half < 2; ++half) {
                const int column = 2 * k + half + delay;
                if (column < 14) m.halves[v][column / 8] |= uint64_t{0xFF} << (8 * (column % 8));
            }
        }
    }
    return m;
}
constexpr WideMonoMasks wideMonoMasks = buildWideMonoMasks();

// The pixels of every monochrome hi-res byte in the colours of the current mode, so a byte
// costs one load and one store in each picture: seven frame pixels by the byte without bit 7,
// and fourteen picture columns by the byte and whether its delayed first column holds a lit
// dot from the byte before. Rebuilt by setColorMode, which initDisplay calls before anything
// is drawn.
struct MonoPixels {
    uint64_t frame[128];
    Columns16 full[2][256];   // [first column held lit][byte]
};
MonoPixels monoPixels;

void buildMonoPixels() {
    const uint8_t fg = display.textFg, bg = display.textBg;
    const Columns16 fgColumns = reinterpret_cast<Columns16>(ColumnWords{fg * everyByte, fg * everyByte});
    const Columns16 bgColumns = reinterpret_cast<Columns16>(ColumnWords{bg * everyByte, bg * everyByte});
    for (int v = 0; v < 128; ++v) monoPixels.frame[v] = choose(dotMasks.hiresByte[v], fg, bg);
    for (int held = 0; held < 2; ++held) {
        for (int v = 0; v < 256; ++v) {
            const uint64_t first = held && (v & 0x80) ? 0xFFu : 0u;
            const Columns16 lit = reinterpret_cast<Columns16>(
                ColumnWords{wideMonoMasks.halves[v][0] | first, wideMonoMasks.halves[v][1]});
            monoPixels.full[held][v] = (fgColumns & lit) | (bgColumns & ~lit);
        }
    }
}

// In the frame a dot is a pixel and bit 7 is ignored. In the picture a dot is two columns,
// and a byte with bit 7 set comes half a dot late, as on the Apple: its first column still
// shows the dot before it (the last one of the byte before, unlit at the line's start), and
// the second half of its last dot is hidden by the next byte, or falls off the line's end.
// The frame and the picture take a pass each: with their stores apart the line is drawn
// measurably faster than with both in one loop.
void drawHiResMono(LineOut out, const uint8_t* source) {
    for (int column = 0; column < 39; ++column) {
        std::memcpy(out.frame + 7 * column, &monoPixels.frame[source[column] & 0x7F], 8);
    }
    putSeven(out.frame + 7 * 39, monoPixels.frame[source[39] & 0x7F], true);
    unsigned before = 0;
    for (int column = 0; column < 40; ++column) {
        const uint8_t b = source[column];
        putColumns(out.full + 14 * column, monoPixels.full[(before >> 6) & 1][b], column == 39);
        before = b;
    }
}

// Each dot is judged with its two neighbours on a sliding 11-bit window: two dots of the byte
// before, the byte's seven, two of the byte after. Dots beyond the line's ends are unlit.
void drawHiResColour(LineOut out, const uint8_t* source) {
    unsigned before = 0;
    for (int column = 0; column < 40; ++column) {
        const uint8_t b = source[column];
        const unsigned after = column < 39 ? source[column + 1] : 0;
        const unsigned window = ((before >> 5) & 3) | ((b & 0x7Fu) << 2) | ((after & 3) << 9);
        const uint64_t pixels = hiresColourPixels[(b >> 7) * 2 + (column & 1)][window];
        putSeven(out.frame + 7 * column, pixels, column == 39);
        putFourteen(out.full + 14 * column, pixels, column == 39);
        before = b;
    }
}

// Two 4-dot patterns (one byte of the dot stream) as four pixels.
struct PatternPairs { uint32_t pixels[256]; };
constexpr PatternPairs buildPatternPairs() {
    PatternPairs p{};
    for (int v = 0; v < 256; ++v) {
        const uint32_t first = doubleHiresColours[v & 0x0F], second = doubleHiresColours[v >> 4];
        p.pixels[v] = first * 0x0101u | (second * 0x0101u) << 16;
    }
    return p;
}
constexpr PatternPairs patternPairs = buildPatternPairs();

// The picture shows each 4-dot pattern as four columns of its colour, twice its frame pixels.
void drawDoubleHiRes(LineOut out, const uint8_t* mainSource, const uint8_t* auxSource) {
    for (int group = 0; group < 20; ++group) {
        const uint32_t dots = (auxSource[2 * group] & 0x7Fu) | ((mainSource[2 * group] & 0x7Fu) << 7) |
                              ((auxSource[2 * group + 1] & 0x7Fu) << 14) |
                              ((mainSource[2 * group + 1] & 0x7Fu) << 21);
        // 28 dots are seven patterns of two pixels each: three pairs and a last one alone,
        // in sixteen bytes so the picture can take them seven at a time.
        const uint32_t pairs[4] = {patternPairs.pixels[dots & 0xFF], patternPairs.pixels[(dots >> 8) & 0xFF],
                                   patternPairs.pixels[(dots >> 16) & 0xFF], patternPairs.pixels[dots >> 24] & 0xFFFFu};
        std::memcpy(out.frame + 14 * group, pairs, 14);
        uint64_t first, second;
        std::memcpy(&first, pairs, 8);
        std::memcpy(&second, reinterpret_cast<const uint8_t*>(pairs) + 7, 8);
        putFourteen(out.full + 28 * group, first, false);
        putFourteen(out.full + 28 * group + 14, second, group == 19);
    }
}

void buildHiresColours() {
    const uint8_t(*rule)[4] = display.hiresRgb ? rgbRule : standardRule;
    for (int set = 0; set < 4; ++set) {
        for (int v = 0; v < 8; ++v) display.hiresColors[set][v] = rule[v][set];
    }
    // Dot k of a byte whose first column has parity p lies in a column of parity p ^ (k & 1).
    for (int group = 0; group < 2; ++group) {
        for (int parity = 0; parity < 2; ++parity) {
            for (unsigned window = 0; window < 2048; ++window) {
                uint64_t pixels = 0;
                for (int k = 0; k < 7; ++k) {
                    const uint8_t* set = display.hiresColors[group * 2 + (parity ^ (k & 1))];
                    pixels |= uint64_t{set[(window >> (k + 1)) & 7]} << (8 * k);
                }
                hiresColourPixels[group * 2 + parity][window] = pixels;
            }
        }
    }
}

// --- Display switches changed in the middle of a line (exact timing only).
// What the drawing of a line takes from the switches.
struct ShownModes {
    LineMode topMode, bottomMode;
    uint16_t textPageBase, hiresPageBase;
    uint8_t altCharset;
    bool operator==(const ShownModes&) const = default;
};

ShownModes currentModes() {
    return {display.topMode, display.bottomMode, display.textPageBase, display.hiresPageBase, display.altCharset};
}

void useModes(const ShownModes& modes) {
    display.topMode = modes.topMode;
    display.bottomMode = modes.bottomMode;
    display.textPageBase = modes.textPageBase;
    display.hiresPageBase = modes.hiresPageBase;
    display.altCharset = modes.altCharset;
}

// One change: the line it fell in, the first column the scanner fetched after it, and the
// modes that held before it. Kept in the order they happened, until their line is drawn.
struct ScanChange {
    uint16_t line;
    uint8_t column;
    ShownModes before;
};
// A change takes four cycles at least, so two lines (the one drawn next and the one after,
// which an instruction crossing the boundary reaches) hold far fewer than this.
constexpr int maxScanChanges = 64;
constexpr uint8_t firstFetchCycle = 25;   // the cycle that fetches column 0
struct ScanChanges {
    ScanChange changes[maxScanChanges];
    int count;
    ShownModes shown;   // the modes as last recomputed
};
ScanChanges scan{};

// The byte fetched in the cycle of the change is already under way; the next one shows it.
uint8_t columnAfter(uint8_t cycle) {
    const int column = int(cycle) + 1 - firstFetchCycle;
    return static_cast<uint8_t>(column < 0 ? 0 : (column > 40 ? 40 : column));
}

void noteModesChanged() {
    const ShownModes now = currentModes();
    if (now == scan.shown) return;
    const ShownModes before = scan.shown;
    scan.shown = now;
    if (cpuGetTiming() != CpuTiming::exact) return;
    const ScanPosition at = scanPosition();
    // Changes in vertical blanking draw nothing, except the first one after a drawn line's
    // change: that line ends with the modes from before it.
    const bool afterDrawnChange = scan.count > 0 && scan.changes[scan.count - 1].line < visibleLines;
    if (at.line >= visibleLines && !afterDrawnChange) return;
    if (scan.count == maxScanChanges) return;
    scan.changes[scan.count++] = {at.line, columnAfter(at.cycle), before};
}

// Each scan line's own columns, with room for the eighth byte and two columns that the cells
// may write past their end.
struct ScratchLine {
    uint8_t frame[lineDots + 8];
    uint8_t full[fullLineDots + 16];
};
ScratchLine scratch;

}  // namespace

DisplayState& displayForUpdate() { return display; }

void clearLineSignatures() {
    std::memset(display.lineSignatures, 0, sizeof display.lineSignatures);
}

const DisplayState& displayState() { return display; }

namespace {
[[gnu::always_inline]] inline void drawLine(uint16_t line, const LineOut* piece);

// A line with switches changed in it is drawn in pieces: the columns before each change with
// the modes before it, the rest with the modes after. It is drawn again next frame whatever
// happens, since its signature cannot tell the pieces.
void drawChangedLine(uint16_t line) {
    int kept = 0;
    for (int i = 0; i < scan.count; ++i) {   // changes of lines long gone (a load, a reset) go
        if (scan.changes[i].line == line || scan.changes[i].line == line + 1) scan.changes[kept++] = scan.changes[i];
    }
    scan.count = kept;
    int mine = 0;
    while (mine < scan.count && scan.changes[mine].line == line) ++mine;
    if (scan.count == 0) {
        drawLine(line, nullptr);
        return;
    }
    const ShownModes after = currentModes();
    // The line ends with the modes in force before the next line's first change.
    const ShownModes end = mine < scan.count ? scan.changes[mine].before : after;
    uint8_t* frameOut = lineStart(line);
    uint8_t* fullOut = fullLineStart(line);
    for (int piece = 0; piece <= mine; ++piece) {
        const int from = piece == 0 ? 0 : scan.changes[piece - 1].column;
        const int to = piece < mine ? scan.changes[piece].column : 40;
        if (from >= to) continue;
        useModes(piece < mine ? scan.changes[piece].before : end);
        const LineOut scratchOut{scratch.frame, scratch.full};
        drawLine(line, &scratchOut);
        std::memcpy(frameOut + 7 * from, scratch.frame + 7 * from, size_t(7 * (to - from)));
        std::memcpy(fullOut + 14 * from, scratch.full + 14 * from, size_t(14 * (to - from)));
    }
    useModes(after);
    display.lineSignatures[line] = 0;
    display.frameDirty = true;
    scan.count -= mine;
    std::memmove(scan.changes, scan.changes + mine, sizeof(ScanChange) * size_t(scan.count));
}
}  // namespace

void renderScanLine(uint16_t line) {
    if (line >= visibleLines) return;
    if (scan.count != 0) [[unlikely]] {
        drawChangedLine(line);
        return;
    }
    drawLine(line, nullptr);
}

namespace {
// The line in the modes in force: into its own place in the frame and the picture, skipped when
// its signature says it is drawn already, or whole into `piece`, the scratch of a pieced line.
// Kept inline, so the line that is drawn already costs what it always did.
[[gnu::always_inline]] inline void drawLine(uint16_t line, const LineOut* piece) {
    const LineMode mode = line >= mixedSplitLine ? display.bottomMode : display.topMode;
    const MemoryImage& memory = memoryImage();
    const bool hires = mode == LineMode::HiRes || mode == LineMode::DoubleHiRes;
    const uint16_t address = hires ? static_cast<uint16_t>(display.hiresPageBase + tables.hiresLineBase[line])
                                   : static_cast<uint16_t>(display.textPageBase + tables.textRowBase[line / 8]);
    const uint8_t* mainSource = memory.mainRam + address;
    const uint8_t* auxSource = memory.auxRam + address;
    const bool fromAux = mode == LineMode::Text80 || mode == LineMode::DoubleLoRes || mode == LineMode::DoubleHiRes;
    display.floatingBusByte = fromAux ? *auxSource : *mainSource;

    if (piece == nullptr) {
        const uint16_t signature = display.pageWord | modeTags[static_cast<int>(mode)];
        if (display.lineSignatures[line] == signature) return;
        display.lineSignatures[line] = signature;
        display.frameDirty = true;
    }
    const LineOut out = piece != nullptr ? *piece : LineOut{lineStart(line), fullLineStart(line)};

    switch (mode) {
    case LineMode::Text40: drawText40(out, mainSource, line); break;
    case LineMode::Text80: drawText80(out, mainSource, auxSource, line); break;
    case LineMode::LoRes: drawLoRes(out, mainSource, line); break;
    case LineMode::DoubleLoRes: drawDoubleLoRes(out, mainSource, auxSource, line); break;
    case LineMode::HiRes:
        if (display.hiresMono) {
            drawHiResMono(out, mainSource);
        } else {
            drawHiResColour(out, mainSource);
        }
        break;
    case LineMode::DoubleHiRes: drawDoubleHiRes(out, mainSource, auxSource); break;
    }
}
}  // namespace

void presentFrame() {
    if (!display.frameDirty) return;
    platformShowPictures(display.frame, display.fullPicture);
    display.frameDirty = false;
}

void recomputeDisplayMode() {
    const SoftSwitches& switches = softSwitches();
    const uint16_t flags = switches.videoFlags;
    const bool col80 = display.col80 != 0;
    const bool doubled = col80 && display.doubleHires != 0;
    const LineMode textMode = col80 ? LineMode::Text80 : LineMode::Text40;
    if (!(flags & videoGraphics)) {
        display.topMode = display.bottomMode = textMode;
        display.splitLine = 0;
    } else if (!(flags & videoHires)) {
        display.splitLine = 0;
        display.topMode = doubled ? LineMode::DoubleLoRes : LineMode::LoRes;
        display.bottomMode = (flags & videoMixed) ? textMode : display.topMode;
    } else {
        display.topMode = doubled ? LineMode::DoubleHiRes : LineMode::HiRes;
        display.bottomMode = (flags & videoMixed) ? textMode : display.topMode;
        display.splitLine = (flags & videoMixed) ? mixedSplitLine : visibleLines;
    }
    if (!switches.store80 && (flags & videoPage2)) {
        display.pageWord |= pageShownBit;
        display.textPageBase = textPage2;
        display.hiresPageBase = hiresPage2;
    } else {
        display.pageWord &= static_cast<uint16_t>(~pageShownBit);
        display.textPageBase = textPage1;
        display.hiresPageBase = hiresPage1;
    }
    noteModesChanged();
}

void resetDisplaySwitches() {
    setVideoFlags(0);
    display.col80 = switchOff;
    display.altCharset = switchOff;
    display.iouFlag = switchOn;
    display.doubleHires = switchOff;
    clearLineSignatures();
    recomputeDisplayMode();
    clearScanChanges();
}

void setColorMode(uint8_t mode) {
    if (mode >= colorModeCount) return;
    display.colorMode = mode;
    const TextColours& c = colourModeIndices[mode];
    display.textBg = c.bg;
    display.textFg = c.fg;
    display.flashDot = c.flashDot;
    display.flashGround = c.flashGround;
    display.hiresMono = mode != 0;
    buildMonoPixels();
    clearLineSignatures();
}

void setHiresDisplay(uint8_t option) {
    display.hiresRgb = option ? 1 : 0;
    buildHiresColours();
    clearLineSignatures();
}

void toggleHiresDisplay() { setHiresDisplay(display.hiresRgb ? 0 : 1); }

void cycleColorMode() { setColorMode(static_cast<uint8_t>((display.colorMode + 1) % colorModeCount)); }

void setIndicatorPixel(uint16_t x, uint16_t y, uint8_t index) {
    plotPixel(x, y, index);
    if (x < frameWidth && y < frameHeight) display.frameDirty = true;
}

void plotPixel(uint16_t x, uint16_t y, uint8_t index) {
    if (x >= frameWidth || y >= frameHeight) return;
    display.frame[frameWidth * y + x] = index;
    display.fullPicture[fullPictureWidth * y + 2 * x] = index;
    display.fullPicture[fullPictureWidth * y + 2 * x + 1] = index;
}

void setFrameDirty() { display.frameDirty = true; }
void redrawAllLines() { clearLineSignatures(); }

bool setCol80(uint8_t value) {
    value = value ? switchOn : switchOff;
    if (display.col80 == value) return false;
    display.col80 = value;
    return true;
}

bool setAltCharset(uint8_t value) {
    value = value ? switchOn : switchOff;
    if (display.altCharset == value) return false;
    display.altCharset = value;
    // Flashing and inverse letters trade places, and the signature does not carry the switch.
    clearLineSignatures();
    return true;
}

bool setDoubleHires(uint8_t value) {
    value = value ? switchOn : switchOff;
    if (display.doubleHires == value) return false;
    display.doubleHires = value;
    return true;
}

void setIouFlag(uint8_t value) { display.iouFlag = value ? switchOn : switchOff; }

void advancePageGeneration() {
    const uint16_t low = static_cast<uint16_t>((((display.pageWord & 0xFE) + 2) & 0xFE));
    display.pageWord = static_cast<uint16_t>((display.pageWord & 0xFF00) | low);
}

void markTextLines(uint16_t pageOffset) {
    const uint8_t line = tables.textLine[pageOffset & 0x03FF];
    if (line == noLine || line < display.splitLine) return;
    std::memset(display.lineSignatures + line, 0, 8 * sizeof display.lineSignatures[0]);
}

void markHiresLine(uint16_t pageOffset) {
    const uint8_t line = tables.hiresLine[pageOffset & 0x1FFF];
    if (line < display.splitLine) display.lineSignatures[line] = 0;
}

ScanPosition scanPosition() {
    const CpuState& c = cpuState();
    const uint32_t into = c.cycles - c.lineStart;
    const uint32_t lines = c.linesPerFrame != 0 ? c.linesPerFrame : cpuLinesPerFrame;
    // A line past the frame's last (the timing changed mid-frame) is the last: the frame ends
    // at its boundary.
    const uint32_t current = c.scanLine < lines ? c.scanLine : lines - 1;
    const uint32_t line = (current + into / cpuCyclesPerLine) % lines;
    return {static_cast<uint16_t>(line), static_cast<uint8_t>(into % cpuCyclesPerLine)};
}

uint16_t scannerAddress(uint16_t line, uint8_t cycle) {
    const uint16_t h = cycle == 0 ? 0 : static_cast<uint16_t>(0x40 + (cycle - 1));
    const uint16_t v = line & 0xFF;
    const uint16_t row = v >> 3;
    const uint16_t v3 = (row >> 3) & 1, v4 = (row >> 4) & 1;
    const uint16_t sum = (((h >> 3) & 7) + (v4 << 3 | v3 << 2 | v4 << 1 | v3) + 0xD) & 0xF;
    uint16_t address = static_cast<uint16_t>((h & 7) | sum << 3 | (row & 7) << 7);
    const bool page2 = display.pageWord & pageShownBit;
    const uint16_t flags = softSwitches().videoFlags;
    // Mixed mode shows text where V4 and V2 are both set: lines 160-191 (and 224-255 unseen).
    const bool mixedText = (flags & videoMixed) && (v & 0xA0) == 0xA0;
    if ((flags & videoGraphics) && (flags & videoHires) && !mixedText) {
        address = static_cast<uint16_t>(address | (v & 7) << 10 | (page2 ? hiresPage2 : hiresPage1));
    } else {
        address = static_cast<uint16_t>(address | (page2 ? textPage2 : textPage1));
        // The ][ and ][ Plus raise A12 while the beam is in horizontal blanking.
        constexpr uint16_t firstDisplayedH = 0x58;
        if (machineModel() == MachineModel::II && h < firstDisplayedH) address |= 0x1000;
    }
    return address;
}

uint8_t scannerByte() {
    const ScanPosition at = scanPosition();
    return memoryImage().mainRam[scannerAddress(at.line, at.cycle)];
}

void clearScanChanges() {
    scan.count = 0;
    scan.shown = currentModes();
}

uint8_t textOffsetToLine(uint16_t pageOffset) { return tables.textLine[pageOffset & 0x03FF]; }

uint8_t hiresOffsetToLine(uint16_t pageOffset) { return tables.hiresLine[pageOffset & 0x1FFF]; }
