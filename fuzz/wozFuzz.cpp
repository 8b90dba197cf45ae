// fuzz/wozFuzz.cpp: any bytes as a WOZ image. The reader checks the file and, when it takes it,
// every quarter track loads within the buffer; the bit decoder also gets the raw bytes as a
// track. The file is only read.
#include <fcntl.h>
#include <unistd.h>

#include "cards/diskImage.h"
#include "cards/wozImage.h"
#include "fuzz/fuzzSupport.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    InScratchDir inScratch;
    static uint8_t nibbles[trackBufferSize];
    // The raw bytes as one revolution of bits, whatever the file around them.
    uint32_t startBit = 0;
    bool cut = false;
    const uint32_t bits = size > wozLargestTrackBytes ? wozLargestTrackBytes * 8 : uint32_t(size * 8);
    FUZZ_CHECK(wozBitsToNibbles(data, bits, nibbles, trackBufferSize, startBit, cut) <= trackBufferSize);
    FUZZ_CHECK(bits == 0 || startBit < bits);

    constexpr const char* name = "image.woz";
    writeFuzzFile(name, data, size);
    const int handle = open(name, O_RDONLY | O_CLOEXEC);
    FUZZ_CHECK(handle >= 0);
    static WozImage image;
    image = WozImage{};
    const WozStatus status = readWozImage(handle, uint32_t(size), image);
    char why[128];
    describeWozStatus(status, image, why, sizeof why);
    FUZZ_CHECK(why[0] != '\0' || status == WozStatus::Ok);
    if (status == WozStatus::Ok) {
        FUZZ_CHECK(image.version == 1 || image.version == 2);
        for (uint16_t quarter = 0; quarter < wozQuarterTracks; ++quarter) {
            const uint8_t track = image.map[quarter];
            FUZZ_CHECK(track == wozNoTrack || track < image.trackCount);
            const WozTrackLoad load = loadWozTrack(handle, image, quarter, nibbles, trackBufferSize);
            FUZZ_CHECK(load.nibbles <= trackBufferSize);
        }
    }
    close(handle);
    FUZZ_CHECK(fuzzFileHolds(name, data, size));
    return 0;
}
