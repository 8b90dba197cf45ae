// cards/printer.cpp: the slot-1 printer card and print screen. Placeholder bodies for now.
#include "cards/printer.h"

void printerWrite(uint16_t, uint8_t) {}
void printScreen() {}
bool setPrinterFileName(const char*) { return false; }
const char* printerFileName() { return printerDeviceName; }
const char* printerTargetPath() { return printerDeviceFile; }
void setHighParallel(bool) {}
bool highParallel() { return false; }
size_t printScreenImage(const uint8_t*, int, int, uint8_t*, size_t) { return 0; }
uint8_t printerErrorCode(int) { return 12; }
void resetPrinter() {}
