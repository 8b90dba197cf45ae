// cards/floppyCard.h: the block-device card in slot 5. What was the PC's drive A: is an image
// file of 2,880 blocks (a 1.44 MB floppy), opened for each sector, so the user may swap it.
#pragma once
#include <cstdint>

constexpr uint16_t floppyBlocks = 2880;
constexpr int floppyNameSize = 260;   // bytes, NUL included

// A block's place on the 80-cylinder, 2-head, 18-sector disk.
struct FloppySector {
    uint8_t cylinder;
    uint8_t head;
    uint8_t sector;   // 1 to 18
};
FloppySector floppySectorForBlock(uint16_t block);   // blocks 0 to 2,879

uint8_t floppyCardRead(uint16_t address);
void floppyCardWrite(uint16_t address, uint8_t value);
// false (old name kept) when the name does not fit; default "floppy.img".
bool setFloppyImageFileName(const char* name);
const char* floppyImageFileName();
// Power-on state: registers and the buffer cleared, the default image name.
void resetFloppyCard();
