// fuzz/stateImageFuzz.cpp: any bytes as a machine-state image. A refused image changes nothing
// and says why, a loaded one leaves every field in range, and the machine then runs from it.
// A shared image is outside input: whatever it names, a disk is reattached for writing only
// from the image's own folder, and no other file it can reach ever changes.
#include <fuzzer/FuzzedDataProvider.h>

#include <fcntl.h>
#include <limits.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "bus/bus.h"
#include "bus/devices.h"
#include "cards/diskII.h"
#include "fuzz/fuzzSupport.h"
#include "persist/persist.h"
#include "shell/shell.h"
#include "support/machineForTest.h"
#include "support/wholeFiles.h"

namespace {

constexpr const char* imageName = "image.pgx";
constexpr const char* snapshotName = "snapshot.pgx";

// Everything a load can change, as the machine saves it.
std::vector<uint8_t> snapshot() {
    FUZZ_CHECK(saveStateImage(snapshotName) == stateImageOk);
    FUZZ_CHECK(fuzzFileLength(snapshotName) >= 0);
    return readFile(snapshotName);
}

// The scratch folder with its links resolved, as the loader compares folders.
const std::string& scratchFolder() {
    static std::string folder;
    if (folder.empty()) {
        char resolved[PATH_MAX];
        FUZZ_CHECK(realpath(fuzzScratchDir(), resolved) != nullptr);
        folder = resolved;
    }
    return folder;
}

// Where the drive's open image really lies, or "" when that cannot be told.
std::string openedPath(int handle) {
    char link[64];
    std::snprintf(link, sizeof link, "/proc/self/fd/%d", handle);
    char path[PATH_MAX];
    const ssize_t got = readlink(link, path, sizeof path - 1);
    return got > 0 ? std::string(path, size_t(got)) : std::string();
}

// Checks what the load reattached, and says whether every image lies inside the scratch folder
// (so that running the machine with them can touch no file but the fuzzer's).
bool reattachedOnlyWhatItMay() {
    bool allInside = true;
    for (int drive = 1; drive <= 2; ++drive) {
        const DiskDrive& d = diskDrive(drive);
        if (d.fileHandle == diskNoHandle) continue;
        const std::string path = openedPath(d.fileHandle);
        const size_t slash = path.rfind('/');
        const bool home = slash != std::string::npos && path.substr(0, slash) == scratchFolder();
        if (!home) {
            // Anywhere else, nothing may be written: not by the drive, not through the descriptor.
            FUZZ_CHECK(d.writeProtected == 1);
            FUZZ_CHECK((fcntl(d.fileHandle, F_GETFL) & O_ACCMODE) == O_RDONLY);
        }
        allInside = allInside && path.rfind(scratchFolder() + "/", 0) == 0;
    }
    return allInside;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    InScratchDir inScratch;
    static const bool planted = (plantReachableFiles(), true);
    (void)planted;
    FuzzedDataProvider input(data, size);
    // Two choices from the end of the input; the rest is the file.
    const bool iie = input.ConsumeBool();
    const bool languageCardDisabled = input.ConsumeBool();
    const std::vector<uint8_t> file = input.ConsumeRemainingBytes<uint8_t>();
    writeFuzzFile(imageName, file.data(), file.size());

    resetFuzzMachine(iie);
    setLanguageCardDisabled(languageCardDisabled);
    const std::vector<uint8_t> before = snapshot();
    const std::string romBefore = romFileName();
    StateImageReport report;
    const int result = loadStateImage(imageName, report);
    FUZZ_CHECK(fuzzFileHolds(imageName, file.data(), file.size()));
    FUZZ_CHECK(report.lineCount >= 0 && report.lineCount <= stateImageMaxLines);
    if (result != stateImageOk) {
        FUZZ_CHECK(report.failure[0] != '\0');   // a refusal never looks like success
        FUZZ_CHECK(snapshot() == before);
        return 0;
    }
    FUZZ_CHECK(report.failure[0] == '\0');
    checkMachineInRange();
    // The ROM remembered for the next start is the old one or a plain name in this folder.
    FUZZ_CHECK(romFileName() == romBefore || std::strchr(romFileName(), '/') == nullptr);
    // A name could be any file of this host: the loaded code runs with the drives only when
    // every image in them is one of the fuzzer's own. The disk target drives images further.
    if (!reattachedOnlyWhatItMay()) closeAllDrives();
    runFrames(1);
    checkMachineInRange();
    closeAllDrives();   // a changed track goes back to its image now
    checkPlantedFilesUnchanged();
    return 0;
}
