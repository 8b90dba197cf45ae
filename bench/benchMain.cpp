// bench/benchMain.cpp: the one entry point of tandrelBench; every bench/*Bench.cpp only registers.
#include <benchmark/benchmark.h>

BENCHMARK_MAIN();
