// fuzz/fuzzSupport.cpp: the scratch folder, the file helpers and the range checks.
#include "fuzz/fuzzSupport.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <vector>

#include "bus/bus.h"
#include "cards/diskII.h"
#include "cards/diskImage.h"
#include "cpu/cpu.h"
#include "display/display.h"
#include "support/machineForTest.h"
#include "support/wholeFiles.h"

namespace {

// Gives fuzz targets a private folder to work in, files with known contents, and checks that the
// machine's state is still in range. The folder is made once per process, its path is kept here,
// and it is removed at normal exit. File names are relative, so the file helpers belong inside the
// lifetime of an InScratchDir. Setup failures and broken properties both end in abort, which the
// fuzzer reports as a crash, and exit handlers do not run then.
char scratch[4096];

// Runs at exit, so the error_code overload is used: a failed removal is dropped rather than
// thrown.
void removeScratch() {
    std::error_code ignored;
    if (scratch[0] != '\0') std::filesystem::remove_all(scratch, ignored);
}

bool isSwitch(uint8_t value) { return value == switchOn || value == switchOff; }

// A planted file and the bytes it holds; `home` is the one a state image may write.
struct PlantedFile {
    const char* name;
    std::vector<uint8_t> bytes;
    bool home;
};

// Built on the first call and kept, so planting and checking compare against the same bytes.
std::vector<PlantedFile>& plantedFiles() {
    static std::vector<PlantedFile> files;
    if (files.empty()) {
        const auto bytes = [](size_t length, uint8_t seed) {
            std::vector<uint8_t> b(length);
            // Values stay within 0x96 to 0xFE, so the high bit is always set. With seed 1 the
            // bytes start 0x97, 0x9E, 0xA5 and repeat every 15; another seed shifts them, so one
            // file's contents never pass for another's.
            for (size_t i = 0; i < length; ++i) b[i] = uint8_t(0x96 + (i * 7 + seed) % 0x69);
            return b;
        };
        files.push_back({"mine.nib", bytes(nibbleImageLength, 1), true});
        // The three files that are not home differ from mine.nib in one respect each: folder,
        // length or extension.
        files.push_back({"away/theirs.nib", bytes(nibbleImageLength, 2), false});
        files.push_back({"short.nib", bytes(1000, 3), false});
        files.push_back({"notes.txt", bytes(nibbleImageLength, 4), false});
    }
    return files;
}

}  // namespace

const char* fuzzScratchDir() {
    if (scratch[0] == '\0') {
        const char* base = std::filesystem::is_directory("/dev/shm") ? "/dev/shm" : std::getenv("TMPDIR");
        if (base == nullptr || base[0] == '\0') base = "/tmp";
        // The process number in the name lets the run script clear up after a target that stopped.
        std::snprintf(scratch, sizeof scratch, "%s/tandrel-fuzz-%d-XXXXXX", base, int(getpid()));
        // mkdtemp replaces the X's in place, so scratch holds the real path afterwards and later
        // calls return it unchanged.
        if (mkdtemp(scratch) == nullptr) {
            std::perror("tandrel fuzz: no scratch folder");
            std::abort();
        }
        std::atexit(removeScratch);
    }
    return scratch;
}

// The old folder is held as an open descriptor, so the destructor can return to it without knowing
// its path. Nested objects unwind in reverse order.
InScratchDir::InScratchDir() : previous_(open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC)) {
    if (previous_ < 0 || chdir(fuzzScratchDir()) != 0) {
        std::perror("tandrel fuzz: cannot enter the scratch folder");
        std::abort();
    }
}

InScratchDir::~InScratchDir() {
    if (fchdir(previous_) != 0) std::abort();
    close(previous_);
}

void writeFuzzFile(const char* name, const uint8_t* bytes, size_t size, bool readOnly) {
    chmod(name, 0644);   // a read-only copy from the last input is replaced like any other
    const int handle = open(name, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    size_t done = 0;
    // write may take only part of the data, so the loop goes on from where it stopped. With size 0
    // it is not entered, and bytes may then be null.
    while (handle >= 0 && done < size) {
        const ssize_t n = write(handle, bytes + done, size - done);
        if (n <= 0) break;
        done += static_cast<size_t>(n);
    }
    if (handle < 0 || done != size || close(handle) != 0) {
        std::perror("tandrel fuzz: cannot write an input file");
        std::abort();
    }
    if (readOnly) chmod(name, 0444);
}

// A missing file gives -1, which equals no real size, so a length comparison fails for it too.
long fuzzFileLength(const char* name) {
    struct stat info;
    return stat(name, &info) == 0 ? static_cast<long>(info.st_size) : -1;
}

bool fuzzFileHolds(const char* name, const uint8_t* bytes, size_t size) {
    if (fuzzFileLength(name) != static_cast<long>(size)) return false;   // missing, or another length
    const std::vector<uint8_t> held = readFile(name);
    // The size test keeps memcmp away from the possibly null pointers of empty data.
    return held.size() == size && (size == 0 || std::memcmp(held.data(), bytes, size) == 0);
}

void plantReachableFiles() {
    mkdir("away", 0755);
    for (const PlantedFile& file : plantedFiles()) writeFuzzFile(file.name, file.bytes.data(), file.bytes.size());
    // symlink fails on an existing name, so the link from the previous input goes first. Its
    // target is relative to the link's own folder, and a write through it would show up as a
    // change in away/theirs.nib.
    unlink("link.nib");
    if (symlink("away/theirs.nib", "link.nib") != 0) {
        std::perror("tandrel fuzz: cannot plant a link");
        std::abort();
    }
}

void checkPlantedFilesUnchanged() {
    for (const PlantedFile& file : plantedFiles()) {
        if (fuzzFileHolds(file.name, file.bytes.data(), file.bytes.size())) continue;
        FUZZ_CHECK(file.home);   // a state image wrote into a file it may not write
        // Only a changed home file gets this far; it is put back so that the next input starts
        // from the same bytes.
        writeFuzzFile(file.name, file.bytes.data(), file.bytes.size());
    }
}

void fuzzCheckFailed(const char* condition, const char* file, int line) {
    std::fprintf(stderr, "%s:%d: property broken: %s\n", file, line, condition);
    std::abort();
}

void resetFuzzMachine(bool iie) { resetMachineAndDevicesForTest(iie ? MachineModel::IIe : MachineModel::II); }

void checkMachineInRange() {
    const SoftSwitches& s = softSwitches();
    for (auto field : switchByteFields) FUZZ_CHECK(isSwitch(s.*field));
    // Only the low four bits may be set: 0x0F passes, 0x10 does not.
    FUZZ_CHECK((s.videoFlags & ~0x0F) == 0);
    const DisplayState& d = displayState();
    FUZZ_CHECK(isSwitch(d.col80) && isSwitch(d.altCharset) && isSwitch(d.doubleHires) && isSwitch(d.iouFlag));
    FUZZ_CHECK(d.colorMode < colorModeCount);
    FUZZ_CHECK(d.hiresRgb <= 1);
    FUZZ_CHECK(d.paletteIndex < paletteCount);
    FUZZ_CHECK(d.charset < charsetCount);
    const CpuState& c = cpuState();
    for (uint8_t flag : {c.flagN, c.flagV, c.flagB, c.flagD, c.flagI, c.flagZ, c.flagC}) FUZZ_CHECK(flag <= 1);
    // The cycle count itself may be any value; what is bounded is its distance from lineStart,
    // less than one frame.
    FUZZ_CHECK(c.cycles - c.lineStart < cpuCyclesPerFrame);
    FUZZ_CHECK(c.delay <= cpuLargestDelay);   // the menu's range, whatever file set it
    for (int drive = 1; drive <= 2; ++drive) {
        const DiskDrive& dd = diskDrive(drive);
        // A zero must lie inside the array, or using the name as a C string would run past its
        // end.
        FUZZ_CHECK(std::memchr(dd.fileName, '\0', sizeof dd.fileName) != nullptr);
        // Track 35 on the nibble path; a drive turning as bit cells reaches its map's last quarter tracks.
        FUZZ_CHECK(dd.headPosition >= 0 && dd.headPosition <= 79);
        FUZZ_CHECK(driveQuarterTrack(drive) <= 159);
        FUZZ_CHECK(dd.phase <= 3);
        // One test covers three flags: the OR exceeds 1 as soon as one of them has a bit above bit
        // 0, as 2 | 1 | 0 = 3.
        FUZZ_CHECK((dd.q6 | dd.q7 | dd.motorOn) <= 1);
        FUZZ_CHECK(uint16_t(dd.imageKind) <= uint16_t(ImageKind::Woz));
    }
}
