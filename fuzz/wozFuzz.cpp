// fuzz/wozFuzz.cpp: any bytes as a WOZ image. The reader checks the file and, when it takes it,
// every quarter track loads within the buffer; the bit decoder also gets the raw bytes as a
// track. The file is only read.
#include <fcntl.h>
#include <unistd.h>

#include <cstring>

#include "cards/diskBits.h"
#include "cards/diskImage.h"
#include "cards/wozImage.h"
#include "fuzz/fuzzSupport.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    InScratchDir inScratch;
    static uint8_t nibbles[trackBufferSize], again[trackBufferSize];
    static uint32_t zeros[trackBufferSize], zerosAgain[trackBufferSize];
    static uint8_t bits[wozLargestTrackBytes];
    // The raw bytes as one revolution of bits, whatever the file around them: the nibbles fit
    // the ring, and laid back into bits they read as the same nibbles.
    const uint32_t bitCount = size > wozLargestTrackBytes ? wozLargestTrackBytes * 8 : uint32_t(size * 8);
    WozRing ring{nibbles, zeros, trackBufferSize, 0, 0, 0};
    wozBitsToNibbles(data, bitCount, ring);
    FUZZ_CHECK(ring.count <= ring.capacity);
    FUZZ_CHECK(bitCount == 0 || ring.startBit < bitCount);
    if (ring.cut == 0 && ring.count > 0) {
        wozNibblesToBits(ring, bitCount, bits);
        WozRing back{again, zerosAgain, trackBufferSize, 0, 0, 0};
        wozBitsToNibbles(bits, bitCount, back);
        FUZZ_CHECK(back.count == ring.count);
        FUZZ_CHECK(std::memcmp(again, nibbles, ring.count) == 0);
    }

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
            WozRing loaded{nibbles, zeros, trackBufferSize, 0, 0, 0};
            const WozTrackLoad load = loadWozTrack(handle, image, quarter, loaded);
            FUZZ_CHECK(loaded.count <= loaded.capacity);
            // A map entry past the track list reads as nothing recorded.
            FUZZ_CHECK(load.track == wozNoTrack || load.track < image.trackCount);
            // The same quarter track as cells (a flux track's timing turned into cells), turning
            // under the head for a few revolutions' worth of polls and a long pause.
            static uint8_t cells[bitTrackBytes];
            const WozTrackLoad asCells = loadWozTrackBits(handle, image, quarter, cells, sizeof cells);
            FUZZ_CHECK(asCells.bitCount <= bitTrackBytes * 8);
            if (asCells.bitCount == 0) continue;
            BitStream stream{cells, asCells.bitCount, 0, 0, 0, image.bitTiming, StreamMode::Read, 0, 0, 0, 0, 0, 0,
                             noiseStateFromSeed(quarter)};
            for (uint32_t now = 7; now < 7000; now += 7) streamCatchUp(stream, now);
            // polls, some answered from the cells worked out ahead, read what catching up reads
            for (uint32_t now = 7000; now < 14000; now += 3 + now % 11) {
                BitStream caughtUp = stream;
                streamCatchUp(caughtUp, now);
                FUZZ_CHECK(streamPoll(stream, now) == streamRegister(caughtUp));
            }
            streamCatchUp(stream, 5000000);
            FUZZ_CHECK(stream.position < stream.bitCount && stream.holdCells <= nibbleHoldCells);
        }
    }
    close(handle);
    FUZZ_CHECK(fuzzFileHolds(name, data, size));
    return 0;
}
