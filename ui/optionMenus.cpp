// ui/optionMenus.cpp: the option menus, in their least form until they are built: each
// returns at once, changing nothing.
#include "ui/optionMenus.h"

void runBiosMenu() {}
void runCharsetMenu() {}
void runDiskMenu() {}
void runKeyboardMenu() {}
void runSoundMenu() {}
void runPortMenu() {}
void runVideoMenu() {}
