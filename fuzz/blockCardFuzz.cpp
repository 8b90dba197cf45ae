// fuzz/blockCardFuzz.cpp: any bytes as a hard-disk image and a floppy image, driven through the
// two block cards' registers by a script that the input also holds. A read-only image never
// changes, a floppy image never changes its length, and a hard-disk image only by a format
// (or, when it was empty, by the blocks written into it).
#include <fuzzer/FuzzedDataProvider.h>

#include <vector>

#include "bus/bus.h"
#include "bus/devices.h"
#include "cards/floppyCard.h"
#include "cards/massStorage.h"
#include "fuzz/fuzzSupport.h"
#include "support/machineForTest.h"

namespace {

constexpr const char* hardDiskName = "hdv1.hdv";
constexpr const char* lockedName = "hdv2.hdv";
constexpr const char* floppyName = "floppy.img";
constexpr uint16_t hardDiskCard = 0xC0F0;
constexpr uint16_t floppyCard = 0xC0D0;

std::vector<uint8_t> lockedImage() {
    std::vector<uint8_t> bytes(8 * blockSize);
    for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = uint8_t(i * 7 + i / blockSize);
    return bytes;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    InScratchDir inScratch;
    FuzzedDataProvider input(data, size);
    struct Step { bool floppy; uint8_t offset, value; };
    std::vector<Step> script(input.ConsumeIntegralInRange<size_t>(0, 48));
    for (Step& step : script) {
        step.floppy = input.ConsumeBool();
        step.offset = input.ConsumeIntegralInRange<uint8_t>(0, 15);
        step.value = input.ConsumeIntegral<uint8_t>();
    }
    const bool floppyReadOnly = input.ConsumeBool();
    const std::vector<uint8_t> image = input.ConsumeRemainingBytes<uint8_t>();
    static const std::vector<uint8_t> locked = lockedImage();
    writeFuzzFile(hardDiskName, image.data(), image.size());
    writeFuzzFile(floppyName, image.data(), image.size(), floppyReadOnly);
    writeFuzzFile(lockedName, locked.data(), locked.size(), true);

    resetFuzzMachine(true);
    resetMassStorage();
    resetFloppyCard();
    setHardDiskEnabled(true);
    massStorageInit();
    for (const Step& step : script) {
        const uint16_t card = step.floppy ? floppyCard : hardDiskCard;
        busWrite(uint16_t(card + step.offset), step.value);
        (void)busRead(uint16_t(card + (step.value & 0x0F)));
    }
    massStorageShutdown();

    FUZZ_CHECK(fuzzFileHolds(lockedName, locked.data(), locked.size()));
    if (floppyReadOnly) FUZZ_CHECK(fuzzFileHolds(floppyName, image.data(), image.size()));
    FUZZ_CHECK(fuzzFileLength(floppyName) == long(image.size()));
    const long hardDiskLength = fuzzFileLength(hardDiskName);
    // An empty image is a new hard disk that grows as it is written, up to the largest size.
    if (image.empty()) FUZZ_CHECK(hardDiskLength >= 0 && hardDiskLength <= long(hardDiskFormatLength));
    // A format may also be asked by a transfer of the other card landing on the hard disk's
    // command register, so the length is the image's or, after any format, the formatted one.
    else FUZZ_CHECK(hardDiskLength == long(image.size()) || hardDiskLength == long(hardDiskFormatLength));
    return 0;
}
