// ui/optionMenus.h: the seven option menus the main menu opens. Each shows a handful of
// settings that other modules own, changes one per key through their setters, and returns
// on ESC. They keep nothing of their own between openings.
#pragma once

void runBiosMenu();
void runCharsetMenu();
void runDiskMenu();
void runKeyboardMenu();
void runSoundMenu();
void runPortMenu();
void runVideoMenu();
