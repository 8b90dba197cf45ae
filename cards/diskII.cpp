// cards/diskII.cpp: the Disk II controller and its two drives.
// Placeholder bodies while the controller is written.
#include "cards/diskII.h"

namespace {
DiskDrive drives[2];
DiskController controller;
}

void diskInit() {}
int openDrive(int) { return -1; }
void closeDrive(int) {}
void closeAllDrives() {}
void diskReset() {}
uint8_t diskAccess(uint16_t) { return controller.dataLatch; }
void diskWrite(uint16_t, uint8_t) {}
bool setDriveFileName(int, const char*) { return false; }
const char* driveFileName(int drive) { return drives[drive == 2 ? 1 : 0].fileName; }
void setDriveImageKind(int, uint8_t) {}
ImageKind driveImageKind(int drive) { return drives[drive == 2 ? 1 : 0].imageKind; }
bool driveHasImage(int) { return false; }
void setDiskTrackLength(uint16_t) {}
uint16_t diskTrackLength() { return controller.trackLength; }
const DiskDrive& diskDrive(int drive) { return drives[drive == 2 ? 1 : 0]; }
const DiskController& diskController() { return controller; }
void diskSaveDriveRecord(int, uint8_t*) {}
void diskLoadDriveRecord(int, const uint8_t*) {}
