// cards/floppyCard.h: the block-device card in slot 5 that reaches a 1.44 MB floppy image.
#pragma once
#include <cstdint>

uint8_t floppyCardRead(uint16_t address);
void floppyCardWrite(uint16_t address, uint8_t value);
bool setFloppyImageFileName(const char* name);
const char* floppyImageFileName();
