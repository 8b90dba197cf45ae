// fuzz/settingsFuzz.cpp: any bytes as the settings file. Every option stays in range, the file
// is only read, and what was read is written so that it reads back to the same file.
#include <cstring>
#include <vector>

#include "bus/devices.h"
#include "cpu/cpu.h"
#include "fuzz/fuzzSupport.h"
#include "persist/persist.h"
#include "shell/shell.h"
#include "cards/printer.h"
#include "support/wholeFiles.h"

namespace {

std::vector<uint8_t> settingsFile() {
    FUZZ_CHECK(fuzzFileLength(settingsFileName) >= 0);
    return readFile(settingsFileName);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    InScratchDir inScratch;
    writeFuzzFile(settingsFileName, data, size);
    resetFuzzMachine(true);
    readSettingsFile();
    FUZZ_CHECK(fuzzFileHolds(settingsFileName, data, size));
    checkMachineInRange();
    FUZZ_CHECK(std::strlen(romFileName()) < romFileNameSize);
    FUZZ_CHECK(std::strlen(printerFileName()) < size_t(printerNameSize));

    writeSettingsFile();
    const std::vector<uint8_t> written = settingsFile();
    resetFuzzMachine(true);
    readSettingsFile();
    writeSettingsFile();
    FUZZ_CHECK(settingsFile() == written);
    return 0;
}
