// cards/printer.h: the parallel printer card in slot 1 and print screen. Everything printed goes
// to the printer file the user chose ("PRN", in any case, is "tandrel.prn" in the current
// directory), opened for appending around each write, so nothing printed is lost.
#pragma once
#include <cstddef>
#include <cstdint>

constexpr int printerNameSize = 128;   // bytes, NUL included; the state image keeps 128
constexpr const char* printerDeviceName = "PRN";
constexpr const char* printerDeviceFile = "tandrel.prn";

void printerWrite(uint16_t address, uint8_t value);
void printScreen();
// The "ParallelOutput" name; false (old name kept) when it does not fit. Default "PRN".
bool setPrinterFileName(const char* name);
const char* printerFileName();
// The file the bytes go to: the name, or "tandrel.prn" for the device name.
const char* printerTargetPath();
void setHighParallel(bool preserve);
bool highParallel();

// The Epson bit image of a picture of palette indices (row-major): line spacing 2/72 inch, then
// per row one graphics line of two columns per pixel on the top two pins, then CR LF; then the
// spacing back to 1/6 inch. Returns the byte count, 0 when `capacity` is too small.
size_t printScreenImage(const uint8_t* pixels, int width, int height, uint8_t* out, size_t capacity);
constexpr size_t printScreenImageSize(int width, int height) {
    return 3 + size_t(height) * (5 + 2 * size_t(width) + 2) + 3;
}
// The DOS-style error code shown for a host errno when the printer file fails.
uint8_t printerErrorCode(int hostErrno);
// Power-on state: "PRN", high bit not preserved.
void resetPrinter();
