// platform/replaceFile.cpp: writing a file so that neither a failure nor a kill costs the old one.
// The new bytes go to an unnamed file in the target's folder, which gets a name only once it is
// whole and on disk, and is then renamed over the old. Where the file system has no unnamed
// files, a fixed name per target stands in; a later save of the same target clears a leftover.
// It never writes through the old file, and never replaces anything but a plain file the user
// may write.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/files.h"

namespace {

constexpr char tempSuffix[] = ".tandrel-new";

// The mode the new file takes: the old file's, or what a freshly created file would get.
mode_t modeFor(const struct stat& old, bool exists) {
    if (exists) return old.st_mode & 07777;
    const mode_t mask = umask(0);
    umask(mask);
    return 0666 & ~mask;
}

bool fail(FileReplacement& replacement, const char* reason) {
    replacement.reason = reason;
    return false;
}

bool failWithErrno(FileReplacement& replacement, int fallback) {
    return fail(replacement, std::strerror(errno != 0 ? errno : fallback));
}

bool copyPath(char (&field)[replacementPathSize], const char* path, const char* suffix) {
    return std::snprintf(field, sizeof field, "%s%s", path, suffix) < static_cast<int>(sizeof field);
}

// The file a save replaces: the one a symbolic link leads to, so that the link stays a link.
bool findTarget(const char* path, FileReplacement& replacement, struct stat& old, bool& exists) {
    exists = false;
    struct stat status {};
    if (lstat(path, &status) != 0) {
        if (errno != ENOENT) return failWithErrno(replacement, EIO);
        if (!copyPath(replacement.finalPath, path, "")) return fail(replacement, std::strerror(ENAMETOOLONG));
        return true;
    }
    if (S_ISLNK(status.st_mode)) {
        char resolved[PATH_MAX];
        if (realpath(path, resolved) == nullptr) return failWithErrno(replacement, ENOENT);
        if (!copyPath(replacement.finalPath, resolved, "")) return fail(replacement, std::strerror(ENAMETOOLONG));
        if (stat(resolved, &status) != 0) return failWithErrno(replacement, ENOENT);
    } else if (!copyPath(replacement.finalPath, path, "")) {
        return fail(replacement, std::strerror(ENAMETOOLONG));
    }
    if (!S_ISREG(status.st_mode)) return fail(replacement, "not a plain file");
    // The rename that ends a replacement would go round a read-only file's permissions (and
    // root's writes always would): a file without write permission is kept.
    if ((status.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0) return fail(replacement, "the file is read-only");
    if (access(replacement.finalPath, W_OK) != 0) return failWithErrno(replacement, EACCES);
    old = status;
    exists = true;
    return true;
}

// An unnamed file in the target's folder, when the file system and /proc allow linking it in.
int openUnnamed(const char* finalPath, mode_t mode) {
#ifdef O_TMPFILE
    if (access("/proc/self/fd", X_OK) != 0) return -1;
    char folder[replacementPathSize];
    std::snprintf(folder, sizeof folder, "%s", finalPath);
    char* slash = std::strrchr(folder, '/');
    if (slash == nullptr) std::snprintf(folder, sizeof folder, ".");
    else if (slash == folder) slash[1] = '\0';
    else *slash = '\0';
    return open(folder, O_TMPFILE | O_WRONLY | O_CLOEXEC, mode);
#else
    (void)finalPath;
    (void)mode;
    errno = EOPNOTSUPP;
    return -1;
#endif
}

bool unnamedUnsupported(int error) { return error == EOPNOTSUPP || error == EISDIR || error == EINVAL; }

// Gives the unnamed file the fixed temporary name, replacing a leftover of an earlier kill.
bool linkUnnamed(FileReplacement& replacement) {
    char procPath[64];
    std::snprintf(procPath, sizeof procPath, "/proc/self/fd/%d", replacement.handle);
    if (unlink(replacement.tempPath) != 0 && errno != ENOENT) return false;
    return linkat(AT_FDCWD, procPath, AT_FDCWD, replacement.tempPath, AT_SYMLINK_FOLLOW) == 0;
}

}  // namespace

namespace {
bool startReplacement(const char* path, FileReplacement& replacement) {
    replacement.file = nullptr;
    replacement.handle = -1;
    replacement.named = false;
    replacement.written = 0;
    replacement.reason = "";
    replacement.finalPath[0] = '\0';
    replacement.tempPath[0] = '\0';
    errno = 0;
    if (path == nullptr || path[0] == '\0') return fail(replacement, std::strerror(ENOENT));
    struct stat old {};
    bool exists = false;
    if (!findTarget(path, replacement, old, exists)) return false;
    if (!copyPath(replacement.tempPath, replacement.finalPath, tempSuffix)) {
        replacement.tempPath[0] = '\0';
        return fail(replacement, std::strerror(ENAMETOOLONG));
    }
    const mode_t mode = modeFor(old, exists);
    int handle = openUnnamed(replacement.finalPath, mode);
    if (handle < 0 && !unnamedUnsupported(errno) && errno != 0) {
        replacement.tempPath[0] = '\0';
        return failWithErrno(replacement, EIO);
    }
    if (handle < 0) {
        // A leftover of a save that was killed goes; a link planted under the name is not followed.
        if (unlink(replacement.tempPath) != 0 && errno != ENOENT) {
            replacement.tempPath[0] = '\0';
            return failWithErrno(replacement, EIO);
        }
        handle = open(replacement.tempPath, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
        if (handle < 0) {
            replacement.tempPath[0] = '\0';
            return failWithErrno(replacement, EIO);
        }
        replacement.named = true;
    }
    replacement.handle = handle;
    if (fchmod(handle, mode) != 0) {   // the umask must not narrow the old file's mode
        const int error = errno;
        close(handle);
        if (replacement.named) unlink(replacement.tempPath);
        replacement.handle = -1;
        replacement.tempPath[0] = '\0';
        errno = error;
        return failWithErrno(replacement, EIO);
    }
    return true;
}
}  // namespace

int beginFileReplacementHandle(const char* path, FileReplacement& replacement) {
    return startReplacement(path, replacement) ? replacement.handle : -1;
}

std::FILE* beginFileReplacement(const char* path, FileReplacement& replacement) {
    if (beginFileReplacementHandle(path, replacement) < 0) return nullptr;
    replacement.file = fdopen(replacement.handle, "wb");
    if (replacement.file == nullptr) {
        failWithErrno(replacement, ENOMEM);
        close(replacement.handle);
        replacement.handle = -1;
        if (replacement.named) unlink(replacement.tempPath);
        replacement.tempPath[0] = '\0';
    }
    return replacement.file;
}

bool writeReplacement(FileReplacement& replacement, const void* bytes, size_t count) {
    if (replacement.handle < 0) return false;
    errno = 0;
    if (!writeAll(replacement.handle, static_cast<const uint8_t*>(bytes), count, replacement.written)) {
        failWithErrno(replacement, ENOSPC);
        return false;
    }
    replacement.written += static_cast<off_t>(count);
    return true;
}

bool finishFileReplacement(FileReplacement& replacement, bool writesSucceeded) {
    if (replacement.handle < 0) return false;
    bool ok = writesSucceeded;
    errno = 0;
    if (replacement.file != nullptr && std::fflush(replacement.file) != 0) ok = ok && failWithErrno(replacement, EIO);
    // On disk before it takes a name, so a crash leaves the old file or the whole new one.
    if (ok && fsync(replacement.handle) != 0) ok = failWithErrno(replacement, EIO);
    if (ok && !replacement.named) {
        if (linkUnnamed(replacement)) replacement.named = true;
        else ok = failWithErrno(replacement, EIO);
    }
    const bool closed = replacement.file != nullptr ? std::fclose(replacement.file) == 0 : close(replacement.handle) == 0;
    if (!closed && ok) ok = failWithErrno(replacement, EIO);
    replacement.file = nullptr;
    replacement.handle = -1;
    if (ok && std::rename(replacement.tempPath, replacement.finalPath) != 0) ok = failWithErrno(replacement, EIO);
    if (!ok && replacement.named) unlink(replacement.tempPath);
    replacement.tempPath[0] = '\0';
    return ok;
}

bool replaceFileWith(const char* path, const void* bytes, size_t count, const char** reason) {
    FileReplacement replacement;
    const bool ok = beginFileReplacementHandle(path, replacement) >= 0 &&
                    finishFileReplacement(replacement, writeReplacement(replacement, bytes, count));
    if (!ok && reason != nullptr) *reason = replacement.reason;
    return ok;
}
