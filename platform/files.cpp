// platform/files.cpp: opening plain files for reading. O_NONBLOCK lets the open of a FIFO
// return at once instead of waiting for a writer; the type check then turns it away.
#include "platform/files.h"

#include <linux/openat2.h>
#include <sys/syscall.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {
// Host files are opened, named and checked here mostly through descriptors, so that a check covers
// the very file that was opened and not a name that may lead elsewhere by then. An opener returns
// a descriptor the caller must close, or -1. readAll and writeAll then move bytes at explicit
// offsets and leave the file position alone. The two variables are process-wide switches: the
// simulate functions set them, and writeAll and openInFolder look at them on each call.
int simulatedWriteError = 0;
bool openat2Absent = false;
}

// An inode number is unique only within its device, so both must match.
bool sameFile(const struct stat& a, const struct stat& b) { return a.st_dev == b.st_dev && a.st_ino == b.st_ino; }

int openPlainFileForReading(const char* name, const char** reason, off_t* length) {
    const char* ignored = nullptr;
    // Binding to a local when the caller passes no reason lets each failure below store its text
    // without a null test.
    const char*& why = reason != nullptr ? *reason : ignored;
    if (name == nullptr || name[0] == '\0') {
        why = std::strerror(ENOENT);
        return -1;
    }
    const int handle = open(name, O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (handle < 0) {
        // The text is taken from errno before anything else, close included, can change it.
        why = std::strerror(errno);
        return -1;
    }
    struct stat info {};
    if (fstat(handle, &info) != 0) {
        why = std::strerror(errno);
        close(handle);
        return -1;
    }
    // The type comes from the open descriptor, so swapping the name after the open cannot slip
    // another kind of file past this test.
    if (!S_ISREG(info.st_mode)) {
        why = S_ISDIR(info.st_mode) ? std::strerror(EISDIR) : "not a plain file";
        close(handle);
        return -1;
    }
    if (length != nullptr) *length = info.st_size;
    return handle;
}

// Works out the length from the lead byte, then cuts it to 1 if a continuation byte does not fit.
// The terminating NUL never fits, so a character cut short at the end of the string is not read
// past. Called at the NUL itself it would return 1, stepping over the end.
size_t nextNameCharacter(const char* text, bool& control) {
    const auto* p = reinterpret_cast<const uint8_t*>(text);
    control = p[0] < 0x20 || p[0] == 0x7F || (p[0] >= 0x80 && p[0] <= 0x9F);
    // A well-formed UTF-8 character is taken whole: its continuation bytes ($80-$BF) are no
    // controls of their own, and only U+0080-U+009F (written $C2 $80-$9F) is one.
    size_t length = p[0] >= 0xC2 && p[0] <= 0xDF ? 2 : p[0] >= 0xE0 && p[0] <= 0xEF ? 3 : p[0] >= 0xF0 && p[0] <= 0xF4 ? 4 : 1;
    const uint8_t low = p[0] == 0xE0 ? 0xA0 : p[0] == 0xF0 ? 0x90 : 0x80;   // no overlong forms
    const uint8_t high = p[0] == 0xED ? 0x9F : p[0] == 0xF4 ? 0x8F : 0xBF;   // no surrogates, nothing past U+10FFFF
    for (size_t i = 1; i < length; ++i) {
        // Only the second byte has the narrowed range: $E0 $80 is refused as overlong, while $E0
        // $A0 goes on to the third byte.
        const bool fits = i == 1 ? p[i] >= low && p[i] <= high : p[i] >= 0x80 && p[i] <= 0xBF;
        if (!fits) {
            length = 1;   // a lone lead byte: one byte of its own (it is no control)
            break;
        }
    }
    // $C2 $85 is U+0085, a control, though its lead byte alone is none; $C2 $A0 is not.
    if (length == 2 && p[0] == 0xC2 && p[1] <= 0x9F) control = true;
    return length;
}

bool holdsControlCharacter(const char* name) {
    bool control = false;
    for (const char* p = name; *p != '\0' && !control;) p += nextNameCharacter(p, control);
    return control;
}

int openInFolder(int folder, const char* name, int flags) {
    // One name only: a "/" or ".." could reach another folder whatever the resolution says.
    if (name == nullptr || name[0] == '\0' || std::strchr(name, '/') != nullptr || std::strcmp(name, ".") == 0 ||
        std::strcmp(name, "..") == 0) {
        errno = EINVAL;
        return -1;
    }
    const int always = O_CLOEXEC | O_NOCTTY | O_NONBLOCK;
#ifdef SYS_openat2
    if (!openat2Absent) {
        open_how how{};
        how.flags = static_cast<uint64_t>(flags | always);
        how.resolve = RESOLVE_BENEATH | RESOLVE_NO_SYMLINKS;
        const long handle = syscall(SYS_openat2, folder, name, &how, sizeof how);
        // Only ENOSYS leads to the fallback. Any other error, such as ELOOP for a link, is the
        // answer itself and must not be retried the other way.
        if (handle >= 0 || errno != ENOSYS) return static_cast<int>(handle);
    }
#endif
    return openat(folder, name, flags | always | O_NOFOLLOW);
}

void simulateNoOpenat2(bool absent) { openat2Absent = absent; }

int openFolderHolding(const char* name, int handle, char* fileName, size_t capacity) {
    char resolved[PATH_MAX];
    struct stat held {}, named {};
    if (name == nullptr || realpath(name, resolved) == nullptr || fstat(handle, &held) != 0) return -1;
    char* slash = std::strrchr(resolved, '/');
    // The last part is copied out before the cut below, which may overwrite it. A name that
    // resolves to "/" leaves an empty part and is refused. A later failure leaves fileName already
    // filled.
    if (slash == nullptr || !keepFileName(fileName, capacity, slash + 1) || fileName[0] == '\0') return -1;
    if (slash == resolved) slash[1] = '\0';   // a file at the root
    else *slash = '\0';
    const int folder = open(resolved, O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (folder < 0) return -1;
    // Looks the name up again inside the opened folder: if the file was renamed or replaced since
    // `handle` was opened, device or inode differ and the folder is given up.
    if (fstatat(folder, fileName, &named, AT_SYMLINK_NOFOLLOW) != 0 || !sameFile(named, held)) {
        close(folder);
        return -1;
    }
    return folder;
}

bool keepFileName(char* field, size_t capacity, const char* name) {
    if (name == nullptr) return false;
    const size_t length = std::strlen(name);
    // The NUL needs a byte too: with capacity 256, a length of 255 fits and 256 is refused.
    if (length >= capacity) return false;
    std::memmove(field, name, length + 1);   // the name may be the field itself
    return true;
}

const char* pathFromCurrentFolder(const char* path, char* buffer, size_t capacity) {
    if (path[0] != '/' || getcwd(buffer, capacity) == nullptr) return path;
    const size_t folderLength = std::strlen(buffer);
    // The '/' test keeps "/home/ab/x" from counting as inside "/home/a". A current folder of "/"
    // is left out by the length test. The result points into `path`, not `buffer`.
    if (folderLength > 1 && std::strncmp(path, buffer, folderLength) == 0 && path[folderLength] == '/' &&
        path[folderLength + 1] != '\0') {
        return path + folderLength + 1;
    }
    return path;
}

bool programFolder(char* out, size_t capacity) {
    if (capacity < 2) return false;
    const ssize_t length = readlink("/proc/self/exe", out, capacity - 1);
    // readlink adds no NUL and cuts silently, so a completely filled space is treated as cut: with
    // capacity 16, 14 bytes pass and 15 are refused.
    if (length <= 0 || size_t(length) >= capacity - 1) return false;
    out[length] = '\0';
    char* slash = std::strrchr(out, '/');
    if (slash == nullptr) return false;
    if (slash == out) slash[1] = '\0';   // a program at the root
    else *slash = '\0';
    return true;
}

bool readAll(int handle, uint8_t* bytes, size_t count, off_t offset, size_t& done) {
    done = 0;
    while (done < count) {
        const ssize_t n = pread(handle, bytes + done, count - done, offset + static_cast<off_t>(done));
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return false;
        // End of file is still success, so a caller that needs all bytes must compare `done` with
        // `count`.
        if (n == 0) break;
        done += static_cast<size_t>(n);
    }
    return true;
}

bool writeAll(int handle, const uint8_t* bytes, size_t count, off_t offset) {
    if (simulatedWriteError != 0) {
        errno = simulatedWriteError;
        return false;
    }
    size_t done = 0;
    while (done < count) {
        const ssize_t n = pwrite(handle, bytes + done, count - done, offset + static_cast<off_t>(done));
        if (n < 0 && errno == EINTR) continue;
        // Zero counts as failure here, since retrying without progress could loop forever.
        if (n <= 0) return false;
        done += static_cast<size_t>(n);
    }
    return true;
}

// The error stays in force for later writeAll calls until 0 is passed.
void simulateWriteFailure(int error) { simulatedWriteError = error; }

bool refusedForWriting(int error) { return error == EACCES || error == EPERM || error == EROFS || error == ETXTBSY; }
