// cards/massStorage.cpp: the slot-7 mass-storage card. Placeholder bodies until the card lands.
#include "cards/massStorage.h"

void resetBlockCard(BlockCard& card) { card = BlockCard{}; }
uint8_t blockCardRead(const BlockCard&, const BlockMedium&, uint16_t) { return 0xFF; }
void blockCardWrite(BlockCard&, const BlockMedium&, uint16_t, uint8_t) {}
void massStorageInit() {}
uint8_t massStorageRead(uint16_t) { return 0xFF; }
void massStorageWrite(uint16_t, uint8_t) {}
bool setHardDiskFileName(int, const char*) { return false; }
const char* hardDiskFileName(int) { return ""; }
bool hardDiskOpen(int) { return false; }
bool hardDiskWriteProtected(int) { return false; }
void massStorageShutdown() {}
void resetMassStorage() {}
