// fuzz/fuzzSupport.h: what every fuzz target shares. Each process gets a scratch folder of its
// own (in memory when the host has /dev/shm), and every input is handled inside it, so the
// readers that look in the current folder find the fuzzer's file and nothing of the user's.
#pragma once
#include <cstddef>
#include <cstdint>

// The scratch folder, made on first use and removed with its files when the process ends.
const char* fuzzScratchDir();

// While one of these lives, the scratch folder is the working folder; the old one comes back
// after, so libFuzzer's own relative paths (corpus, artefacts) keep working.
class InScratchDir {
public:
    InScratchDir();
    ~InScratchDir();
    InScratchDir(const InScratchDir&) = delete;
    InScratchDir& operator=(const InScratchDir&) = delete;

private:
    int previous_;
};

// Writes `name` in the working folder anew with exactly these bytes, and makes it writable
// (or read-only for nobody's writes). Aborts when the scratch folder cannot take it.
void writeFuzzFile(const char* name, const uint8_t* bytes, size_t size, bool readOnly = false);
// The file's length, or -1 when there is none.
long fuzzFileLength(const char* name);
// Whether the file holds exactly these bytes.
bool fuzzFileHolds(const char* name, const uint8_t* bytes, size_t size);

// A property that must hold for every input. A broken one stops the run, so libFuzzer keeps
// the input that broke it.
#define FUZZ_CHECK(condition) \
    do { \
        if (!(condition)) fuzzCheckFailed(#condition, __FILE__, __LINE__); \
    } while (0)
[[noreturn]] void fuzzCheckFailed(const char* condition, const char* file, int line);

// The whole machine in its power-on state, as the tests start it, with the headless platform.
void resetFuzzMachine(bool iie);
// The switches, display fields, processor flags and drive records all within their ranges.
void checkMachineInRange();
