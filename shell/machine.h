// shell/machine.h: which Apple this is, and bringing it up from a ROM image file.
#pragma once
#include <cstdint>

enum class MachineModel : uint16_t { II = 0, IIe = 1 };

MachineModel machineModel();
void setMachineModel(MachineModel model);
// Loads the ROM image and puts the machine into its power-on state. false when the name is
// empty or the file cannot be opened (the machine is then unchanged).
bool initMachine(const char* romFileName);
