// display/displayShared.h: what the display's own sources share. No other module includes it:
// everyone else reads the display through displayState() and changes it through display.h.
#pragma once
#include <cstdint>
#include "display/display.h"

DisplayState& displayForUpdate();
void clearLineSignatures();
// The 128 font codes that the character codes 0 to $7F draw with under a national set.
const uint8_t* charsetGlyphMap(uint16_t charset);
// The enhanced //e's MouseText glyphs, for the screen codes $40-$5F.
constexpr int mouseTextCount = 32;
const uint8_t (*mouseTextGlyphs())[8];
