// bench/displayBench.cpp: what drawing costs per emulated frame: all 192 lines of a full
// screen when every line changed (a page flip) and when nothing did. Each line is drawn into
// the classic frame and the full-resolution picture in one pass, and presentFrame hands both
// over, so the figures are the cost of the two together.
#include <benchmark/benchmark.h>
#include <cstdint>
#include "bus/bus.h"
#include "display/display.h"
#include "platform/platform.h"

namespace {

void prepareScreen(uint16_t flags, bool col80, bool doubleHires) {
    static bool started = false;
    if (!started) {
        platformInit(false);
        started = true;
    }
    MemoryImage& memory = memoryImageForLoading();
    uint32_t seed = 12345;
    for (uint32_t a = 0x0400; a < 0x6000; ++a) {   // text and hi-res pages, main and aux
        seed = seed * 1103515245u + 12345u;
        memory.mainRam[a] = static_cast<uint8_t>(seed >> 16);
        memory.auxRam[a] = static_cast<uint8_t>(seed >> 24);
    }
    initDisplay();
    setVideoFlags(flags);
    setCol80(col80 ? switchOn : switchOff);
    setDoubleHires(doubleHires ? switchOn : switchOff);
    recomputeDisplayMode();
}

void drawFrame() {
    for (uint16_t line = 0; line < visibleLines; ++line) renderScanLine(line);
    presentFrame();
}

// A page generation step changes every line's signature, as returning to page 1 does.
void everyLineChanged(benchmark::State& state) {
    for (auto _ : state) {
        advancePageGeneration();
        recomputeDisplayMode();
        drawFrame();
        benchmark::DoNotOptimize(displayState().frame[frameSize / 2]);
    }
}

void nothingChanged(benchmark::State& state) {
    drawFrame();
    for (auto _ : state) {
        drawFrame();
        benchmark::DoNotOptimize(displayState().floatingBusByte);
    }
}

void hiresAllChanged(benchmark::State& state) {
    prepareScreen(videoGraphics | videoHires, false, false);
    everyLineChanged(state);
}
void hiresUnchanged(benchmark::State& state) {
    prepareScreen(videoGraphics | videoHires, false, false);
    nothingChanged(state);
}
void hiresMonoAllChanged(benchmark::State& state) {
    prepareScreen(videoGraphics | videoHires, false, false);
    setColorMode(1);
    everyLineChanged(state);
    setColorMode(0);
}
void text80AllChanged(benchmark::State& state) {
    prepareScreen(0, true, false);
    everyLineChanged(state);
}
void text80Unchanged(benchmark::State& state) {
    prepareScreen(0, true, false);
    nothingChanged(state);
}
void text40AllChanged(benchmark::State& state) {
    prepareScreen(0, false, false);
    everyLineChanged(state);
}
void doubleHiresAllChanged(benchmark::State& state) {
    prepareScreen(videoGraphics | videoHires, true, true);
    everyLineChanged(state);
}
void doubleHiresUnchanged(benchmark::State& state) {
    prepareScreen(videoGraphics | videoHires, true, true);
    nothingChanged(state);
}
void presentOnly(benchmark::State& state) {
    prepareScreen(0, false, false);
    for (auto _ : state) {
        setFrameDirty();
        presentFrame();
    }
}

}  // namespace

BENCHMARK(hiresAllChanged);
BENCHMARK(hiresUnchanged);
BENCHMARK(hiresMonoAllChanged);
BENCHMARK(text80AllChanged);
BENCHMARK(text80Unchanged);
BENCHMARK(text40AllChanged);
BENCHMARK(doubleHiresAllChanged);
BENCHMARK(doubleHiresUnchanged);
BENCHMARK(presentOnly);
