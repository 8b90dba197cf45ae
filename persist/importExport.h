// persist/importExport.h: program files in and out of the Apple's memory: binary images (PG2,
// a load address and a length before the bytes; BIN, the bytes alone) and Applesoft programs (FP,
// the program's length before it). The menu that offers them is runImportExportMenu
// (ui/importExportMenu.h); these operations never draw, they leave a message for it.
#pragma once
#include <cstddef>
#include <cstdint>

// What bloadPg2 answers, and what the menu remembers, when nothing was loaded.
constexpr uint16_t nothingLoaded = 0xFAA6;

// Where Applesoft and DOS 3.3 keep what these operations need, low byte first.
constexpr uint16_t applesoftStartPointer = 0x67;
constexpr uint16_t applesoftEndPointer = 0xAF;
constexpr uint16_t dosLastBloadAddress = 0xAA72;
constexpr uint16_t dosLastBloadLength = 0xAA60;

// Every byte after the four-byte header goes to the load address onwards (wrapping past $FFFF);
// the header's length field is not read. Returns the load address, or nothingLoaded when the
// file cannot be read, is shorter than its header or holds more than 64K of data (memory is then
// unchanged). Bytes that fall on the I/O page ($C000-$C0FF) are skipped.
uint16_t bloadPg2(const char* name);
// Writes `length` bytes from `address` onwards (wrapping past $FFFF), after the header when
// asked; the I/O page is not read, and saves as zeros. 0, or -1 when the file cannot be written
// (an existing file is then left as it was).
int bsavePg2(const char* name, uint16_t address, uint16_t length, bool withHeader);
// bsavePg2 with the header, for the address and length of DOS 3.3's last BLOAD.
int bsaveAuto(const char* name);
// Sets the end-of-program pointer to the start pointer plus the file's length and loads the
// program from the start pointer on. 0, or -1, with the pointers and memory unchanged, when the
// file cannot be read, is shorter than its length field, holds fewer than length + 1 program
// bytes, or would load past $FFFF.
int loadFp(const char* name);
// Writes the program between the start and end pointers, end byte included. 0, or -1 when the
// end lies below the start (nothing is written) or the file cannot be written (an existing file
// is then left as it was).
int saveFp(const char* name);

// The last failure, "name: reason", at most one screen row; empty when the last operation
// succeeded.
constexpr size_t importExportMessageSize = 80;
const char* importExportMessage();
void clearImportExportMessage();
