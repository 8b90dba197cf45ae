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

// Disk images and other files a state image's drive names can reach, planted in the working
// folder (the scratch folder, which is both the image's folder and the current one): a nibble
// image there, one in the folder "away" and a link to it, a short one and a text file of a
// disk's length. Only the first lies where a state image may reattach it for writing.
constexpr const char* plantedHome = "mine.nib";
constexpr const char* plantedNames[] = {"mine.nib", "away/theirs.nib", "link.nib", "short.nib", "notes.txt"};
// Makes them all anew (the seed maker and each target's first input).
void plantReachableFiles();
// Checks that none but the first has changed, and makes the first anew when it has.
void checkPlantedFilesUnchanged();

// The whole machine in its power-on state, as the tests start it, with the headless platform.
void resetFuzzMachine(bool iie);
// The switches, display fields, processor flags and delay, and drive records, all within their
// ranges.
void checkMachineInRange();
