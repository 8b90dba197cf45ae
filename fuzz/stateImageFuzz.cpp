// fuzz/stateImageFuzz.cpp: any bytes as a machine-state image. A refused image changes nothing,
// a loaded one leaves every field in range, and the machine then runs from it.
#include <fuzzer/FuzzedDataProvider.h>

#include <vector>

#include "bus/bus.h"
#include "bus/devices.h"
#include "cards/diskII.h"
#include "fuzz/fuzzSupport.h"
#include "persist/persist.h"
#include "support/machineForTest.h"

namespace {

constexpr const char* imageName = "image.pgx";
constexpr const char* snapshotName = "snapshot.pgx";

// Everything a load can change, as the machine saves it.
std::vector<uint8_t> snapshot() {
    FUZZ_CHECK(saveStateImage(snapshotName) == stateImageOk);
    std::vector<uint8_t> bytes(stateImageMaxLength + 1);
    std::FILE* file = std::fopen(snapshotName, "rb");
    FUZZ_CHECK(file != nullptr);
    bytes.resize(std::fread(bytes.data(), 1, bytes.size(), file));
    std::fclose(file);
    return bytes;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    InScratchDir inScratch;
    FuzzedDataProvider input(data, size);
    // Two choices from the end of the input; the rest is the file.
    const bool iie = input.ConsumeBool();
    const bool languageCardDisabled = input.ConsumeBool();
    const std::vector<uint8_t> file = input.ConsumeRemainingBytes<uint8_t>();
    writeFuzzFile(imageName, file.data(), file.size());

    resetFuzzMachine(iie);
    setLanguageCardDisabled(languageCardDisabled);
    const std::vector<uint8_t> before = snapshot();
    const int result = loadStateImage(imageName);
    FUZZ_CHECK(fuzzFileHolds(imageName, file.data(), file.size()));
    if (result != stateImageOk) {
        FUZZ_CHECK(snapshot() == before);
        return 0;
    }
    checkMachineInRange();
    // The names in the image are the fuzzer's: they could be any file of this host, so the
    // drives are emptied before the loaded code runs. The disk target drives the images.
    closeAllDrives();
    runFrames(1);
    checkMachineInRange();
    return 0;
}
