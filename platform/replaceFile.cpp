// platform/replaceFile.cpp: writing a file so that neither a failure nor a kill costs the old one.
// The new bytes go to an unnamed file in the target's folder, which gets a name only once it is
// whole and on disk, and is then renamed over the old. Where the file system has no unnamed
// files, a fixed name per target stands in; a later save of the same target clears a leftover.
// It never writes through the old file, and never replaces anything but a plain file the user
// may write. Everything after the target is found happens relative to a descriptor of its
// folder, so a folder of the path swapped for a link meanwhile cannot send the file elsewhere.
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

// A descriptor of the folder that holds `finalPath`, and where its own name starts in it.
int openFolderOf(const char* finalPath, const char*& name) {
    char folder[replacementPathSize];
    std::snprintf(folder, sizeof folder, "%s", finalPath);
    char* slash = std::strrchr(folder, '/');
    name = slash == nullptr ? finalPath : finalPath + (slash - folder) + 1;
    if (slash == nullptr) std::snprintf(folder, sizeof folder, ".");
    else if (slash == folder) slash[1] = '\0';
    else *slash = '\0';
    return open(folder, O_PATH | O_DIRECTORY | O_CLOEXEC);
}

// An unnamed file in the target's folder, when the file system and /proc allow linking it in.
int openUnnamed(int folder, mode_t mode) {
#ifdef O_TMPFILE
    if (access("/proc/self/fd", X_OK) != 0) return -1;
    return openat(folder, ".", O_TMPFILE | O_WRONLY | O_CLOEXEC, mode);
#else
    (void)folder;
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
    if (unlinkat(replacement.folder, replacement.tempName, 0) != 0 && errno != ENOENT) return false;
    return linkat(AT_FDCWD, procPath, replacement.folder, replacement.tempName, AT_SYMLINK_FOLLOW) == 0;
}

void clearReplacement(FileReplacement& replacement) {
    replacement.file = nullptr;
    replacement.handle = -1;
    replacement.folder = -1;
    replacement.named = false;
    replacement.written = 0;
    replacement.reason = "";
    replacement.finalPath[0] = '\0';
    replacement.tempPath[0] = '\0';
    replacement.finalName[0] = '\0';
    replacement.tempName[0] = '\0';
    errno = 0;
}

// Lets go of the folder and the temporary name (removing the file under it when there is one).
void dropTemporary(FileReplacement& replacement) {
    if (replacement.named && replacement.folder >= 0) unlinkat(replacement.folder, replacement.tempName, 0);
    if (replacement.folder >= 0) close(replacement.folder);
    replacement.folder = -1;
    replacement.tempPath[0] = '\0';
    replacement.tempName[0] = '\0';
}

// The failure errno tells (EIO when it tells none), once the temporary name is let go.
bool failDroppingTemporary(FileReplacement& replacement) {
    const int error = errno;
    dropTemporary(replacement);
    errno = error;
    return failWithErrno(replacement, EIO);
}

}  // namespace

namespace {
// The new file beside `replacement.finalName` in `replacement.folder`, which the replacement now
// owns; on failure the folder is let go and nothing is left behind.
bool startInFolder(FileReplacement& replacement, const struct stat& old, bool exists) {
    if (std::snprintf(replacement.tempName, sizeof replacement.tempName, "%s%s", replacement.finalName, tempSuffix) >=
            static_cast<int>(sizeof replacement.tempName) ||
        !copyPath(replacement.tempPath, replacement.finalPath, tempSuffix)) {
        dropTemporary(replacement);
        return fail(replacement, std::strerror(ENAMETOOLONG));
    }
    const mode_t mode = modeFor(old, exists);
    int handle = openUnnamed(replacement.folder, mode);
    if (handle < 0 && !unnamedUnsupported(errno) && errno != 0) {
        return failDroppingTemporary(replacement);
    }
    if (handle < 0) {
        // A leftover of a save that was killed goes; a link planted under the name is not followed.
        if (unlinkat(replacement.folder, replacement.tempName, 0) != 0 && errno != ENOENT) {
            return failDroppingTemporary(replacement);
        }
        handle = openat(replacement.folder, replacement.tempName, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                        mode);
        if (handle < 0) {
            return failDroppingTemporary(replacement);
        }
        replacement.named = true;
    }
    replacement.handle = handle;
    if (fchmod(handle, mode) != 0) {   // the umask must not narrow the old file's mode
        const int error = errno;
        close(handle);
        replacement.handle = -1;
        dropTemporary(replacement);
        errno = error;
        return failWithErrno(replacement, EIO);
    }
    return true;
}

bool startReplacement(const char* path, FileReplacement& replacement) {
    clearReplacement(replacement);
    if (path == nullptr || path[0] == '\0') return fail(replacement, std::strerror(ENOENT));
    struct stat old {};
    bool exists = false;
    if (!findTarget(path, replacement, old, exists)) return false;
    const char* name = nullptr;
    replacement.folder = openFolderOf(replacement.finalPath, name);
    if (replacement.folder < 0) return failWithErrno(replacement, ENOENT);
    if (!keepFileName(replacement.finalName, sizeof replacement.finalName, name)) {
        dropTemporary(replacement);
        return fail(replacement, std::strerror(ENAMETOOLONG));
    }
    return startInFolder(replacement, old, exists);
}

bool startReplacementInFolder(int folder, const char* name, FileReplacement& replacement) {
    clearReplacement(replacement);
    if (name == nullptr || name[0] == '\0' || std::strchr(name, '/') != nullptr)
        return fail(replacement, std::strerror(ENOENT));
    if (!keepFileName(replacement.finalName, sizeof replacement.finalName, name) ||
        !copyPath(replacement.finalPath, name, ""))
        return fail(replacement, std::strerror(ENAMETOOLONG));
    // The name itself is not followed either: it must be the plain file, here, that may be written.
    struct stat old {};
    if (fstatat(folder, name, &old, AT_SYMLINK_NOFOLLOW) != 0) return failWithErrno(replacement, ENOENT);
    if (!S_ISREG(old.st_mode)) return fail(replacement, "not a plain file");
    if ((old.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0) return fail(replacement, "the file is read-only");
    if (faccessat(folder, name, W_OK, AT_SYMLINK_NOFOLLOW) != 0) return failWithErrno(replacement, EACCES);
    replacement.folder = fcntl(folder, F_DUPFD_CLOEXEC, 0);
    if (replacement.folder < 0) return failWithErrno(replacement, EMFILE);
    return startInFolder(replacement, old, true);
}
}  // namespace

int beginFileReplacementHandle(const char* path, FileReplacement& replacement) {
    return startReplacement(path, replacement) ? replacement.handle : -1;
}

int beginFileReplacementInFolder(int folder, const char* name, FileReplacement& replacement) {
    return startReplacementInFolder(folder, name, replacement) ? replacement.handle : -1;
}

std::FILE* beginFileReplacement(const char* path, FileReplacement& replacement) {
    if (beginFileReplacementHandle(path, replacement) < 0) return nullptr;
    replacement.file = fdopen(replacement.handle, "wb");
    if (replacement.file == nullptr) {
        failWithErrno(replacement, ENOMEM);
        close(replacement.handle);
        replacement.handle = -1;
        dropTemporary(replacement);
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
    if (ok && renameat(replacement.folder, replacement.tempName, replacement.folder, replacement.finalName) != 0)
        ok = failWithErrno(replacement, EIO);
    if (ok) replacement.named = false;   // the temporary name is the file's own now
    dropTemporary(replacement);
    return ok;
}

bool replaceFileWith(const char* path, const void* bytes, size_t count, const char** reason) {
    FileReplacement replacement;
    const bool ok = beginFileReplacementHandle(path, replacement) >= 0 &&
                    finishFileReplacement(replacement, writeReplacement(replacement, bytes, count));
    if (!ok && reason != nullptr) *reason = replacement.reason;
    return ok;
}
