// cards/floppyCard.cpp: the slot-5 floppy card. Placeholder bodies until the card lands.
#include "cards/floppyCard.h"

FloppySector floppySectorForBlock(uint16_t) { return FloppySector{}; }
uint8_t floppyCardRead(uint16_t) { return 0xFF; }
void floppyCardWrite(uint16_t, uint8_t) {}
bool setFloppyImageFileName(const char*) { return false; }
const char* floppyImageFileName() { return "floppy.img"; }
void resetFloppyCard() {}
