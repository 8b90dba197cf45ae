// shell/firmwareSearch.cpp: the folders beside the program that hold our own firmware. They
// are worked out once, from the executable's own path, so a program started from any folder
// finds the ROM images it was built or installed with.
#include "shell/firmwareSearch.h"

#include <cstdio>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/files.h"

#ifndef TANDREL_INSTALL_DATA_DIR
#define TANDREL_INSTALL_DATA_DIR ""
#endif

namespace {

struct FirmwareFolders {
    bool known;   // worked out (or set by a test)
    char paths[firmwareFolderCount][firmwareFolderSize];
};
FirmwareFolders folders;

void keepFolder(int index, const char* path) {
    std::snprintf(folders.paths[index], firmwareFolderSize, "%s", path != nullptr ? path : "");
}

// The build leaves the program in build/ and our firmware in build/run/; an install puts the
// program in <prefix>/bin and the firmware in <prefix>/share/tandrel, which is found from the
// program's own folder first, so an installed tree that was moved still works.
void workOutFolders() {
    if (folders.known) return;
    folders.known = true;
    char program[firmwareFolderSize];
    if (!programFolder(program, sizeof program - 32)) {
        keepFolder(0, "");
        keepFolder(1, TANDREL_INSTALL_DATA_DIR);
        return;
    }
    // programFolder left room for the suffixes.
    std::snprintf(folders.paths[0], firmwareFolderSize, "%.*s/run", int(firmwareFolderSize - 8), program);
    const char* slash = std::strrchr(program, '/');
    struct stat info;
    char moved[firmwareFolderSize];
    if (slash != nullptr && std::strcmp(slash, "/bin") == 0) {
        std::snprintf(moved, sizeof moved, "%.*s/share/tandrel", int(slash - program), program);
        if (stat(moved, &info) == 0 && S_ISDIR(info.st_mode)) {
            keepFolder(1, moved);
            return;
        }
    }
    keepFolder(1, TANDREL_INSTALL_DATA_DIR);
}

bool isPlainFile(const char* path) {
    struct stat info;
    return stat(path, &info) == 0 && S_ISREG(info.st_mode);
}

}  // namespace

const char* firmwareFolder(int index) {
    workOutFolders();
    return index >= 0 && index < firmwareFolderCount ? folders.paths[index] : "";
}

void setFirmwareFolders(const char* runFolder, const char* installFolder) {
    folders.known = true;
    keepFolder(0, runFolder);
    keepFolder(1, installFolder);
}

void resetFirmwareFolders() { folders = FirmwareFolders{}; }

bool firmwareFolderFile(int index, const char* name, char* path, size_t capacity) {
    const char* folder = firmwareFolder(index);
    if (folder[0] == '\0') return false;
    const int written = std::snprintf(path, capacity, "%s/%s", folder, name);
    return written > 0 && size_t(written) < capacity;
}

bool findFirmwareFile(const char* name, char* path, size_t capacity) {
    if (isPlainFile(name)) return keepFileName(path, capacity, name);
    for (int index = 0; index < firmwareFolderCount; ++index) {
        if (firmwareFolderFile(index, name, path, capacity) && isPlainFile(path)) return true;
    }
    return false;
}

void describeFirmwareSearch(char* out, size_t capacity) {
    char current[firmwareFolderSize];
    if (getcwd(current, sizeof current) == nullptr) std::snprintf(current, sizeof current, "%s", ".");
    int used = std::snprintf(out, capacity, "the current folder (%s)", current);
    for (int index = 0; index < firmwareFolderCount && used >= 0 && size_t(used) < capacity; ++index) {
        if (firmwareFolder(index)[0] == '\0') continue;
        used += std::snprintf(out + used, capacity - size_t(used), ", %s", firmwareFolder(index));
    }
}
