// shell/machineInit.cpp: choosing the model from the ROM image and bringing the machine up.
// Placeholder bodies while initialisation is written.
#include "shell/machine.h"
#include "bus/bus.h"

namespace {
MachineModel model = MachineModel::II;
}

MachineModel machineModel() { return model; }
void setMachineModel(MachineModel m) { model = m; refreshMemoryMap(); }
bool initMachine(const char* romFileName) { return romFileName != nullptr && false; }
