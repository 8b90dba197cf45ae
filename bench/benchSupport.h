// bench/benchSupport.h: what the benchmarks share: a //e at power-on to measure on, a fresh
// temporary directory for the files they read and write, removed with everything in it, and
// where the build put our firmware and where the shared ProDOS disk lies.
#pragma once
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <unistd.h>
#include <vector>

#include "bus/bus.h"
#include "cards/diskII.h"
#include "display/display.h"
#include "platform/platform.h"
#include "shell/machine.h"
#include "shell/shell.h"
#include "tests/support/wholeFiles.h"

// The run loop's limit as a headless command line sets it: /headless /frames N.
inline void readHeadlessFrames(uint32_t frames) {
    char program[] = "tandrel", headless[] = "/headless", framesOption[] = "/frames";
    std::string count = std::to_string(frames);
    char* argv[] = {program, headless, framesOption, count.data(), nullptr};
    readCommandLine(4, argv);
}

// A //e with cleared memory and soft switches, headless; each bench adds what it measures.
inline void powerOnHeadlessIIe() {
    platformInit(false);
    setMachineModel(MachineModel::IIe);
    clearMemory();
    resetSoftSwitches();
    initDisplay();
}

// Made with mkdtemp under the system's temporary directory; a bench cannot run without it, so
// failing to make it stops the program. With Current::Enter it is also the working directory
// until it goes.
class BenchDir {
public:
    enum class Current : uint8_t { Keep, Enter };
    explicit BenchDir(Current current = Current::Keep) {
        std::error_code failed;
        std::string pattern = (std::filesystem::temp_directory_path(failed) / "tandrelBenchXXXXXX").string();
        if (failed) pattern = "/tmp/tandrelBenchXXXXXX";
        if (mkdtemp(pattern.data()) == nullptr) std::abort();
        root_ = pattern;
        if (current == Current::Enter) {
            previous_ = std::filesystem::current_path();
            std::filesystem::current_path(root_);
        }
    }
    ~BenchDir() {
        if (!previous_.empty()) std::filesystem::current_path(previous_);
        std::error_code ignored;
        std::filesystem::remove_all(root_, ignored);
    }
    BenchDir(const BenchDir&) = delete;
    BenchDir& operator=(const BenchDir&) = delete;

    std::string file(const std::string& name) const { return root_ + "/" + name; }
    // Writes file(name) and hands back its path.
    std::string write(const std::string& name, const std::vector<uint8_t>& bytes) const {
        const std::string path = file(name);
        writeFile(path, bytes);
        return path;
    }

private:
    std::string root_;
    std::filesystem::path previous_;
};

// A file of our firmware as the build assembled it.
inline std::string firmwareFile(const char* name) { return std::string(TANDREL_FIRMWARE_DIR) + "/" + name; }

// A file of the shared test data beside the source tree; it may be absent.
inline std::string testDataFile(const char* name) { return std::string(TANDREL_TESTDATA_DIR) + "/" + name; }

// The ProDOS disk of the shared test data; it may be absent.
inline std::string prodosDisk() { return testDataFile("prodos-2.4.3.po"); }

// A headless machine on the system ROM file and the Disk II boot ROM file (256 bytes), both
// drives empty; false when either cannot be used. The caller puts in its disk and resets the
// processor.
inline bool startOnRomFiles(const std::string& systemRom, const std::string& diskRomFile) {
    const std::vector<uint8_t> diskRom = readFile(diskRomFile);
    if (diskRom.size() != 256) return false;
    platformInit(false);
    if (!initMachine(systemRom.c_str())) return false;
    std::memcpy(memoryImageForLoading().diskRom, diskRom.data(), diskRom.size());
    diskInit();
    closeAllDrives();
    return true;
}

// Whether the Apple's text screen, as the headless run's /text writes it, holds `text`.
inline bool screenShows(const char* text) {
    char screen[24 * 81];
    appleTextScreen(screen, sizeof screen);
    return std::strstr(screen, text) != nullptr;
}
