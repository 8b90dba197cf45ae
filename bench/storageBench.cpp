// bench/storageBench.cpp: what a block costs on the block-device cards (served from the buffer,
// read from or written to the image, a floppy sector with its open and close), a printed byte,
// and the print-screen bit image.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <string>
#include <fcntl.h>
#include <unistd.h>
#include "benchSupport.h"
#include "bus/bus.h"
#include "cards/floppyCard.h"
#include "cards/massStorage.h"
#include "cards/printer.h"
#include "display/display.h"
#include "platform/platform.h"

namespace {

constexpr uint16_t bufferAt = 0x2000;
constexpr uint16_t hardDiskBlocks = 64;

// A quiet //e with the two cards pointed at fresh images in a temporary directory.
class StorageBench {
public:
    StorageBench() {
        powerOnHeadlessIIe();
        setHardDiskEnabled(true);
        makeImage(file("bench.hdv"), uint64_t{hardDiskBlocks} * blockSize);
        makeImage(file("floppy.img"), uint64_t{floppyBlocks} * blockSize);
        resetMassStorage();
        setHardDiskFileName(0, file("bench.hdv").c_str());
        massStorageInit();
        resetFloppyCard();
        setFloppyImageFileName(file("floppy.img").c_str());
        resetPrinter();
        setPrinterFileName(file("bench.prn").c_str());
    }
    ~StorageBench() {
        resetMassStorage();
        resetFloppyCard();
        resetPrinter();
    }
    std::string file(const char* name) const { return dir_.file(name); }

private:
    static void makeImage(const std::string& path, uint64_t size) {
        const int handle = open(path.c_str(), O_CREAT | O_TRUNC | O_WRONLY, 0644);
        if (handle < 0 || ftruncate(handle, off_t(size)) != 0) std::abort();
        close(handle);
    }
    BenchDir dir_;
};

void setUp(uint16_t base, uint16_t block) {
    busWrite(base + 1, 0);
    busWrite(base + 2, bufferAt & 0xFF);
    busWrite(base + 3, bufferAt >> 8);
    busWrite(base + 4, static_cast<uint8_t>(block));
    busWrite(base + 5, static_cast<uint8_t>(block >> 8));
}

void massStorageReadFromBuffer(benchmark::State& state) {
    StorageBench bench;
    setUp(0xC0F0, 3);
    busWrite(0xC0F0, blockCommandRead);
    for (auto _ : state) busWrite(0xC0F0, blockCommandRead);
    state.SetBytesProcessed(int64_t(state.iterations()) * blockSize);
}
BENCHMARK(massStorageReadFromBuffer);

// A new block number each time, so the image itself is read or written, not the buffer.
void blocksThroughTheImage(benchmark::State& state, uint16_t base, uint8_t command, uint16_t blocks) {
    StorageBench bench;
    uint16_t block = 0;
    for (auto _ : state) {
        setUp(base, block);
        busWrite(base, command);
        block = static_cast<uint16_t>((block + 1) % blocks);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * blockSize);
}

void massStorageReadFromImage(benchmark::State& state) { blocksThroughTheImage(state, 0xC0F0, blockCommandRead, hardDiskBlocks); }
BENCHMARK(massStorageReadFromImage);

void massStorageWriteToImage(benchmark::State& state) { blocksThroughTheImage(state, 0xC0F0, blockCommandWrite, hardDiskBlocks); }
BENCHMARK(massStorageWriteToImage);

void floppyReadFromImage(benchmark::State& state) {
    blocksThroughTheImage(state, 0xC0D0, blockCommandRead, floppyBlocks);
}
BENCHMARK(floppyReadFromImage);

void printerByte(benchmark::State& state) {
    StorageBench bench;
    for (auto _ : state) busWrite(0xC090, 'A');
    state.SetItemsProcessed(int64_t(state.iterations()));
}
BENCHMARK(printerByte);

void printScreenImageOfTheFrame(benchmark::State& state) {
    static uint8_t out[printScreenImageSize(frameWidth, frameHeight)];
    const uint8_t* frame = displayState().frame;
    for (auto _ : state) {
        benchmark::DoNotOptimize(printScreenImage(frame, frameWidth, frameHeight, out, sizeof out));
        benchmark::ClobberMemory();
    }
}
BENCHMARK(printScreenImageOfTheFrame);

}  // namespace
