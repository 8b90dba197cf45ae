// platform/replaceFile.cpp: writing a file so that a failure never costs the old one. The new
// bytes go to a fresh file beside it, which is renamed over the old only once it is complete.
// It never writes through the old file, and never replaces anything but a plain file.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/files.h"

namespace {

constexpr char tempSuffix[] = ".XXXXXX";

// The mode the new file takes: the old file's, or what a freshly created file would get.
mode_t modeFor(const struct stat& old, bool exists) {
    if (exists) return old.st_mode & 07777;
    const mode_t mask = umask(0);
    umask(mask);
    return 0666 & ~mask;
}

}  // namespace

int beginFileReplacementHandle(const char* path, FileReplacement& replacement) {
    replacement.file = nullptr;
    replacement.handle = -1;
    replacement.finalPath[0] = '\0';
    replacement.tempPath[0] = '\0';
    if (path == nullptr || path[0] == '\0') return -1;
    const size_t length = std::strlen(path);
    if (length + sizeof tempSuffix > replacementPathSize) return -1;
    struct stat old {};
    const bool exists = stat(path, &old) == 0;
    if (exists && !S_ISREG(old.st_mode)) return -1;   // a directory or a device is never replaced
    std::memcpy(replacement.finalPath, path, length + 1);
    std::memcpy(replacement.tempPath, path, length);
    std::memcpy(replacement.tempPath + length, tempSuffix, sizeof tempSuffix);
    const int handle = mkostemp(replacement.tempPath, O_CLOEXEC);
    if (handle < 0) {
        replacement.tempPath[0] = '\0';
        return -1;
    }
    if (fchmod(handle, modeFor(old, exists)) != 0) {
        close(handle);
        unlink(replacement.tempPath);
        replacement.tempPath[0] = '\0';
        return -1;
    }
    replacement.handle = handle;
    return handle;
}

std::FILE* beginFileReplacement(const char* path, FileReplacement& replacement) {
    const int handle = beginFileReplacementHandle(path, replacement);
    if (handle < 0) return nullptr;
    std::FILE* file = fdopen(handle, "wb");
    if (file == nullptr) {
        replacement.handle = -1;
        close(handle);
        unlink(replacement.tempPath);
        replacement.tempPath[0] = '\0';
        return nullptr;
    }
    replacement.file = file;
    return file;
}

bool finishFileReplacement(FileReplacement& replacement, bool writesSucceeded) {
    if (replacement.file == nullptr && replacement.handle < 0) return false;
    bool ok = writesSucceeded;
    // On disk before it takes the name, so a crash leaves the old file or the whole new one.
    if (replacement.file != nullptr) {
        ok = std::fflush(replacement.file) == 0 && ok;
        ok = fsync(fileno(replacement.file)) == 0 && ok;
        ok = std::fclose(replacement.file) == 0 && ok;
    } else {
        ok = fsync(replacement.handle) == 0 && ok;
        ok = close(replacement.handle) == 0 && ok;
    }
    replacement.file = nullptr;
    replacement.handle = -1;
    if (ok) ok = std::rename(replacement.tempPath, replacement.finalPath) == 0;
    if (!ok) unlink(replacement.tempPath);
    replacement.tempPath[0] = '\0';
    return ok;
}
