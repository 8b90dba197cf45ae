// cards/massStorage.h: the mass-storage card in slot 7, two hard-disk image files of 512-byte blocks.
#pragma once
#include <cstdint>

void massStorageInit();
uint8_t massStorageRead(uint16_t address);
void massStorageWrite(uint16_t address, uint8_t value);
// The image name of unit 0 or 1; false (old name kept) when it does not fit.
bool setHardDiskFileName(int unit, const char* name);
const char* hardDiskFileName(int unit);
void massStorageShutdown();
