// shell/machine.h: bringing the Apple up from a ROM image file. The model it picks lives with the
// bus (bus/bus.h), which owns the memory map the model decides.
#pragma once
#include "bus/bus.h"

// Loads the ROM image and puts the machine into its power-on state. false when the name is
// empty or the file cannot be opened (the machine is then unchanged).
bool initMachine(const char* romFileName);
