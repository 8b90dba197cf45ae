// cards/diskImage.cpp: image kinds, sector offsets and the nibble encoding.
// Placeholder bodies while the encoder is written.
#include "cards/diskImage.h"

ImageKind detectImageKind(uint32_t) { return ImageKind::DosOrder; }
uint32_t sectorFileOffset(ImageKind, uint16_t, uint16_t) { return 0; }
const uint8_t* sectorInterleave(bool) { static const uint8_t table[16] = {}; return table; }
uint16_t nibblizeSector(const uint8_t*, uint8_t, uint8_t, uint8_t, uint8_t*, uint16_t position) {
    return position;
}
void nibblizeTrack(const uint8_t*, bool, uint8_t, uint8_t*) {}
void denibblizeTrack(const uint8_t*, uint16_t, DecodedTrack& decoded) { decoded = {}; }
TwoMgHeader parseTwoMgHeader(const uint8_t*, size_t, uint32_t) { return {}; }
