// fuzz/diskImageFuzz.cpp: any bytes as a Disk II image, opened under a kind the input picks and
// then read and written through the controller's switches by a script the input also holds.
// The nibble decoder and the 2MG header reader also get the raw bytes. A read-only image never
// changes, and no image ever changes its length.
#include <fuzzer/FuzzedDataProvider.h>

#include <vector>

#include "cards/diskII.h"
#include "cards/diskImage.h"
#include "fuzz/fuzzSupport.h"

namespace {

constexpr const char* imageName = "image.dsk";
constexpr uint16_t phaseBase = 0xC0E0;   // phase n off at +2n, on at +2n+1
constexpr uint16_t motorOff = 0xC0E8, motorOn = 0xC0E9, selectDrive1 = 0xC0EA, selectDrive2 = 0xC0EB;
constexpr uint16_t q6Off = 0xC0EC, q6On = 0xC0ED, q7Off = 0xC0EE, q7On = 0xC0EF;

enum class Op : uint8_t { Phase, ReadNibbles, WriteNibbles, WriteSector, Switch, Kind, TrackLength, Count };

// A whole sector the way DOS writes one, so that the write-back path finds and decodes it.
void writeSector(FuzzedDataProvider& input) {
    uint8_t sector[diskSectorSize];
    for (uint8_t& b : sector) b = input.ConsumeIntegral<uint8_t>();
    const uint8_t track = input.ConsumeIntegralInRange<uint8_t>(0, 40);
    const uint8_t number = input.ConsumeIntegralInRange<uint8_t>(0, 15);
    uint8_t nibbles[nibblesPerSector];
    nibblizeSector(sector, diskVolume, track, number, nibbles, 0);
    (void)diskAccess(q6On);
    diskWrite(q7On, 0xFF);
    for (uint8_t nibble : nibbles) diskWrite(q6On, nibble);
    (void)diskAccess(q7Off);
    (void)diskAccess(q6Off);
}

void runStep(FuzzedDataProvider& input) {
    switch (Op(input.ConsumeIntegralInRange<uint8_t>(0, uint8_t(Op::Count) - 1))) {
    case Op::Phase: (void)diskAccess(uint16_t(phaseBase + input.ConsumeIntegralInRange<uint8_t>(0, 7))); break;
    case Op::ReadNibbles:
        for (int i = input.ConsumeIntegralInRange<int>(1, 7000); i > 0; --i) (void)diskAccess(q6Off);
        break;
    case Op::WriteNibbles: {
        (void)diskAccess(q6On);
        diskWrite(q7On, 0xFF);
        for (int i = input.ConsumeIntegralInRange<int>(1, 400); i > 0; --i) diskWrite(q6On, input.ConsumeIntegral<uint8_t>());
        (void)diskAccess(q7Off);
        break;
    }
    case Op::WriteSector: writeSector(input); break;
    case Op::Switch: {
        constexpr uint16_t switches[] = {motorOff, motorOn, selectDrive1, selectDrive2, q6Off, q6On, q7Off, q7On};
        const uint16_t address = switches[input.ConsumeIntegralInRange<uint8_t>(0, 7)];
        if (input.ConsumeBool()) diskWrite(address, input.ConsumeIntegral<uint8_t>());
        else (void)diskAccess(address);
        break;
    }
    case Op::Kind: setDriveImageKind(1, input.ConsumeIntegralInRange<uint8_t>(0, 7)); break;
    case Op::TrackLength: setDiskTrackLength(input.ConsumeBool() ? 6656 : 6250); break;
    case Op::Count: break;
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    InScratchDir inScratch;
    // The pure readers first, on the bytes as they come.
    TwoMgHeader header = parseTwoMgHeader(data, size, uint32_t(size));
    FUZZ_CHECK(header.valid <= header.present);
    static DecodedTrack decoded;
    for (size_t at = 0; at + 1 < size && at < 4 * trackBufferSize; at += trackBufferSize) {
        const size_t ring = size - at < trackBufferSize ? size - at : trackBufferSize;
        denibblizeTrack(data + at, uint16_t(ring), decoded);
    }

    FuzzedDataProvider input(data, size);
    const uint8_t kind = input.ConsumeIntegralInRange<uint8_t>(0, 7);   // 0: from the file, 7: no such kind
    const bool readOnly = input.ConsumeBool();
    const bool longTracks = input.ConsumeBool();
    const size_t scriptBytes = input.ConsumeIntegralInRange<size_t>(0, 4096);
    std::vector<uint8_t> script = input.ConsumeBytes<uint8_t>(scriptBytes);
    const std::vector<uint8_t> image = input.ConsumeRemainingBytes<uint8_t>();
    writeFuzzFile(imageName, image.data(), image.size(), readOnly);

    resetFuzzMachine(true);
    setDiskTrackLength(longTracks ? 6656 : 6250);
    FUZZ_CHECK(setDriveFileName(1, imageName));
    setDriveImageKind(1, kind);
    openDrive(1);
    (void)diskAccess(selectDrive1);
    (void)diskAccess(motorOn);
    FuzzedDataProvider steps(script.data(), script.size());
    for (int step = 0; step < 64 && steps.remaining_bytes() > 0; ++step) runStep(steps);
    closeAllDrives();
    checkMachineInRange();

    FUZZ_CHECK(fuzzFileLength(imageName) == long(image.size()));
    if (readOnly) FUZZ_CHECK(fuzzFileHolds(imageName, image.data(), image.size()));
    return 0;
}
