// ui/mainMenu.cpp: the main menu, in its least form until it is built: it returns at once, so
// the emulation simply carries on.
#include "ui/ui.h"

void runMainMenu() {}
