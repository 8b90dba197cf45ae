// bench/runnerBench.cpp: `tandrel test` on a collection of cases, each an emulator process of its
// own: how many cases a second the machine's processors get through, and what a case costs the
// runner beyond its emulation (folder, copies, process start, verdict).
#include <benchmark/benchmark.h>

#include <chrono>
#include <fstream>
#include <string>
#include <unistd.h>
#include <vector>

#include "bench/benchSupport.h"
#include "runner/runner.h"

namespace {

// `count` cases of `frames` frames each on the demo disk, each a budget that is expected to run out.
std::vector<TestCase> demoCases(const BenchDir& dir, int count, uint32_t frames) {
    std::ofstream file(dir.file("bench.toml"));
    for (int i = 0; i < count; ++i)
        file << "[[case]]\nname = \"c" << i << "\"\nd1 = \"demo\"\nframes = " << frames << "\nexpect_budget = true\n";
    file.close();
    std::vector<TestCase> cases;
    std::vector<ManifestError> errors;
    if (!loadCaseFile(dir.file("bench.toml"), cases, errors)) std::abort();
    return cases;
}

RunnerOptions benchOptions(int jobs) {
    RunnerOptions options;
    options.emulator = TANDREL_BINARY;
    options.firmware = TANDREL_RUN_DIR;
    options.jobs = jobs;
    options.progress = false;
    return options;
}

void countPassed(benchmark::State& state, const std::vector<CaseResult>& results) {
    for (const CaseResult& result : results)
        if (result.outcome != Outcome::Passed) state.SkipWithError(("a case did not pass: " + result.reason).c_str());
}

// 200 cases of 10 emulated seconds (600 frames) on every processor.
void RunnerDemoCollection(benchmark::State& state) {
    BenchDir dir;
    const std::vector<TestCase> cases = demoCases(dir, 200, 600);
    const RunnerOptions options = benchOptions(static_cast<int>(sysconf(_SC_NPROCESSORS_ONLN)));
    for (auto _ : state) {
        const std::vector<CaseResult> results = runCases(cases, options);
        countPassed(state, results);
    }
    state.counters["cases/s"] = benchmark::Counter(double(cases.size()) * double(state.iterations()), benchmark::Counter::kIsRate);
    state.counters["jobs"] = double(options.jobs);
}
BENCHMARK(RunnerDemoCollection)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

// One frame each, one at a time: nearly all of a case's time is the runner's own.
void RunnerOverheadPerCase(benchmark::State& state) {
    BenchDir dir;
    const std::vector<TestCase> cases = demoCases(dir, 50, 1);
    const RunnerOptions options = benchOptions(1);
    double seconds = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        const std::vector<CaseResult> results = runCases(cases, options);
        seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        countPassed(state, results);
    }
    state.counters["msPerCase"] = seconds * 1000.0 / (double(cases.size()) * double(state.iterations()));
}
BENCHMARK(RunnerOverheadPerCase)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
