// fuzz/programFileFuzz.cpp: any bytes as a PG2 binary image or an FP Applesoft program. The file
// is only read, the I/O page is never touched, a refused file leaves memory as it was, and an
// Applesoft program loaded saves back as the same bytes.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstring>
#include <vector>

#include "bus/bus.h"
#include "fuzz/fuzzSupport.h"
#include "persist/importExport.h"
#include "support/machineForTest.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    InScratchDir inScratch;
    FuzzedDataProvider input(data, size);
    const bool applesoft = input.ConsumeBool();
    const uint16_t start = input.ConsumeIntegral<uint16_t>();   // where Applesoft's program begins
    const std::vector<uint8_t> file = input.ConsumeRemainingBytes<uint8_t>();
    constexpr const char* name = "program";
    writeFuzzFile(name, file.data(), file.size());

    resetFuzzMachine(true);
    loadMainRam(applesoftStartPointer, {uint8_t(start & 0xFF), uint8_t(start >> 8)});
    static MemoryImage before;
    before = memoryImage();
    const SoftSwitches switchesBefore = softSwitches();
    const bool loaded = applesoft ? loadFp(name) == 0 : bloadPg2(name) != nothingLoaded;
    FUZZ_CHECK(fuzzFileHolds(name, file.data(), file.size()));
    FUZZ_CHECK(std::memcmp(&softSwitches(), &switchesBefore, sizeof switchesBefore) == 0);
    FUZZ_CHECK(std::memcmp(memoryImage().systemRom, before.systemRom, sizeof before.systemRom) == 0);
    if (loaded && applesoft && file.size() >= 2) {
        // Applesoft's pointers describe the program that came in, and saving it gives back the
        // bytes loaded: checked where the program lies in plain RAM above the pointers.
        const uint32_t length = uint32_t(file[0] | file[1] << 8);
        const uint8_t* ram = memoryImage().mainRam;
        const uint32_t end = uint32_t(ram[applesoftEndPointer] | ram[applesoftEndPointer + 1] << 8);
        if (start > applesoftEndPointer + 1 && start + length < 0xC000) {
            FUZZ_CHECK(end == start + length);
            FUZZ_CHECK(saveFp("back.fp") == 0);
            FUZZ_CHECK(fuzzFileHolds("back.fp", file.data(), length + 3));
        }
    }
    if (!loaded) {
        FUZZ_CHECK(importExportMessage()[0] != '\0');   // a refusal always says why
        FUZZ_CHECK(std::memcmp(memoryImage().mainRam, before.mainRam, sizeof before.mainRam) == 0);
        FUZZ_CHECK(std::memcmp(memoryImage().languageCardRam, before.languageCardRam,
                               sizeof before.languageCardRam) == 0);
        FUZZ_CHECK(std::memcmp(memoryImage().auxRam, before.auxRam, sizeof before.auxRam) == 0);
    }
    return 0;
}
