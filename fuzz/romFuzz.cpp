// fuzz/romFuzz.cpp: any bytes as the system ROM image. The model follows from the length alone,
// the file is only read, and the Apple then runs whatever the image's vectors point at.
#include <cstring>

#include "bus/bus.h"
#include "cpu/cpu.h"
#include "fuzz/fuzzSupport.h"
#include "shell/machine.h"
#include "shell/shell.h"
#include "support/machineForTest.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    InScratchDir inScratch;
    constexpr const char* romName = "fuzz.rom";
    writeFuzzFile(romName, data, size);
    resetFuzzMachine(size % 2 == 0);
    const bool loaded = initMachine(romName);
    FUZZ_CHECK(fuzzFileHolds(romName, data, size));
    FUZZ_CHECK(size != 0 || !loaded);   // an empty file holds no ROM to take
    if (!loaded) return 0;   // an image the loader refuses, and says so
    const bool iie = size == 16128 || size == 32768;
    FUZZ_CHECK(machineModel() == (iie ? MachineModel::IIe : MachineModel::II));
    FUZZ_CHECK(std::strcmp(romFileName(), romName) == 0);
    runFrames(2);
    checkMachineInRange();
    return 0;
}
