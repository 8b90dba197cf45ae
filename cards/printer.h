// cards/printer.h: the parallel printer card in slot 1 and print screen.
#pragma once
#include <cstdint>

void printerWrite(uint16_t address, uint8_t value);
void printScreen();
bool setPrinterFileName(const char* name);
const char* printerFileName();
void setHighParallel(bool preserve);
bool highParallel();
