// cards/diskII.h: the Disk II controller in slot 6 with its two drives, backed by image files.
#pragma once
#include <cstdint>

void diskInit();
int openDrive(int drive);       // drive 1 or 2
void closeDrive(int drive);
void closeAllDrives();
void diskReset();
uint8_t diskAccess(uint16_t address);                // a read of $C0E0-$C0EF
void diskWrite(uint16_t address, uint8_t value);     // a write of $C0E0-$C0EF
// The drive's image file name; false (old name kept) when it does not fit.
bool setDriveFileName(int drive, const char* name);
const char* driveFileName(int drive);
void setDriveImageKind(int drive, uint8_t kind);
