// bench/platformBench.cpp: what the platform layer costs per emulated frame: taking the frame
// and turning it into the window's pixels through the colour registers, a frame of speaker
// sound, and a menu's worth of console output.
#include <benchmark/benchmark.h>

#include <cstring>

#include "platform/platform.h"
#include "platform/platformInternal.h"
#include "platform/speakerWave.h"

namespace {

void showAndRenderFrame(benchmark::State& state) {
    platformReset();
    static uint8_t frame[hostFrameSize];
    for (int i = 0; i < hostFrameSize; i++) frame[i] = uint8_t(i % 38);
    static uint8_t rgb[hostFrameSize * 3];
    for (auto _ : state) {
        platformShowFrame(frame);
        hostRenderFrame(rgb);
        benchmark::DoNotOptimize(rgb[12345]);
    }
}
BENCHMARK(showAndRenderFrame);

// What the window does with a changed picture before drawing it: the full picture into its
// texture's 32-bit pixels.
void showAndRenderWindowPicture(benchmark::State& state) {
    platformReset();
    static uint8_t frame[hostFrameSize];
    static uint8_t full[hostPictureSize];
    for (int i = 0; i < hostPictureSize; i++) full[i] = uint8_t(i % 38);
    static uint32_t pixels[hostPictureSize];
    for (auto _ : state) {
        platformShowPictures(frame, full);
        hostRenderFullPicturePixels(pixels, fullPictureColumns * 4);
        benchmark::DoNotOptimize(pixels[12345]);
    }
}
BENCHMARK(showAndRenderWindowPicture);

void printMenuScreen(benchmark::State& state) {
    platformReset();
    for (auto _ : state) {
        consoleClear();
        for (int line = 0; line < 24; line++) consolePrint("[X] - A menu line of the usual length\r\n");
        benchmark::DoNotOptimize(consoleCell(0, 0));
    }
}
BENCHMARK(printMenuScreen);

// One emulated frame of sound with a click every 100 cycles, as busy music clicks.
void speakerFrame(benchmark::State& state) {
    platformReset();
    static int16_t samples[speakerSampleRate];
    uint32_t cycles = 0;
    for (auto _ : state) {
        for (uint32_t c = 0; c < 17355; c += 100) speakerWaveEdge(cycles + c);
        cycles += 17355;
        benchmark::DoNotOptimize(speakerWaveRender(cycles, samples, speakerSampleRate));
    }
}
BENCHMARK(speakerFrame);

}  // namespace
