// ui/optionMenus.h: the seven option menus the main menu opens. Each shows a handful of
// settings that other modules own, changes one per key through their setters, and returns
// on ESC. They keep nothing of their own between openings.
#pragma once
#include <cstddef>

void runBiosMenu();
void runCharsetMenu();
void runDiskMenu();
void runKeyboardMenu();
void runSoundMenu();
void runPortMenu();
void runVideoMenu();

// Puts an image into drive 1 or 2 as the disk menu does: the image there is closed first (a
// modified track written back), then the new one is opened with its kind found from the file.
// false, with the drive as it was, when the name does not fit a drive. Otherwise
// `closingProblem` holds what went wrong writing the old image back ("" when nothing) and the
// drive's message (driveMessage) what went wrong opening the new one.
constexpr size_t driveMessageSize = 160;
bool insertDriveImage(int drive, const char* name, char closingProblem[driveMessageSize]);
// Makes `name` the hard-disk card's unit 1 and switches the card on, as a dropped .hdv does.
// false, with the card and its units as they were, when the name does not fit or the image
// cannot be opened.
bool attachHardDiskImage(const char* name);
