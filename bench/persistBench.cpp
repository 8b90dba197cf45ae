// bench/persistBench.cpp: what the menu waits for when it saves or loads a //e state image, and
// a settings file read and written, all in a temporary directory of their own.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <string>

#include "benchSupport.h"
#include "bus/bus.h"
#include "cards/diskII.h"
#include "cpu/cpu.h"
#include "display/display.h"
#include "persist/persist.h"
#include "platform/platform.h"

namespace {

// A //e with empty drives, working inside a fresh directory until the benchmark ends.
class PersistBench {
public:
    PersistBench() {
        powerOnHeadlessIIe();
        setLanguageCardDisabled(false);
        cpuReset();
        diskInit();
    }
    ~PersistBench() { closeAllDrives(); }
    std::string file(const char* name) const { return dir_.file(name); }

private:
    BenchDir dir_{BenchDir::Current::Enter};
};

void BM_StateImageSave(benchmark::State& state) {
    PersistBench bench;
    const std::string path = bench.file("bench.pgx");
    for (auto _ : state) benchmark::DoNotOptimize(saveStateImage(path.c_str()));
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(stateImageMaxLength));
}
BENCHMARK(BM_StateImageSave)->Unit(benchmark::kMicrosecond);

void BM_StateImageLoad(benchmark::State& state) {
    PersistBench bench;
    const std::string path = bench.file("bench.pgx");
    if (saveStateImage(path.c_str()) != stateImageOk) std::abort();
    for (auto _ : state) benchmark::DoNotOptimize(loadStateImage(path.c_str()));
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(stateImageMaxLength));
}
BENCHMARK(BM_StateImageLoad)->Unit(benchmark::kMicrosecond);

void BM_SettingsWriteThenRead(benchmark::State& state) {
    PersistBench bench;
    for (auto _ : state) {
        writeSettingsFile();
        readSettingsFile();
    }
}
BENCHMARK(BM_SettingsWriteThenRead)->Unit(benchmark::kMicrosecond);

}  // namespace
