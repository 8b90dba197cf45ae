// shell/machine.h: bringing the Apple up from a ROM image file. The model it picks lives with the
// bus (bus/bus.h), which owns the memory map the model decides.
#pragma once
#include "bus/bus.h"

// Loads the ROM image and puts the machine into its power-on state. false when the name is
// empty, or the file cannot be opened or read or is empty (the machine is then unchanged, and
// the reason is on standard error and the console).
bool initMachine(const char* romFileName);
// Why initMachine would refuse this file before reading it (not a plain file, cannot be
// opened, empty, a name too long to keep), in words for a message; nullptr when it would not.
const char* romImageProblem(const char* name);
constexpr const char* romImageEmpty = "the file is empty";
