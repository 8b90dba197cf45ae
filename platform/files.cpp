// platform/files.cpp: opening plain files for reading. O_NONBLOCK lets the open of a FIFO
// return at once instead of waiting for a writer; the type check then turns it away.
#include "platform/files.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {
int simulatedWriteError = 0;
}

int openPlainFileForReading(const char* name, const char** reason, off_t* length) {
    const char* ignored = nullptr;
    const char*& why = reason != nullptr ? *reason : ignored;
    if (name == nullptr || name[0] == '\0') {
        why = std::strerror(ENOENT);
        return -1;
    }
    const int handle = open(name, O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (handle < 0) {
        why = std::strerror(errno);
        return -1;
    }
    struct stat info {};
    if (fstat(handle, &info) != 0) {
        why = std::strerror(errno);
        close(handle);
        return -1;
    }
    if (!S_ISREG(info.st_mode)) {
        why = S_ISDIR(info.st_mode) ? std::strerror(EISDIR) : "not a plain file";
        close(handle);
        return -1;
    }
    if (length != nullptr) *length = info.st_size;
    return handle;
}

bool keepFileName(char* field, size_t capacity, const char* name) {
    if (name == nullptr) return false;
    const size_t length = std::strlen(name);
    if (length >= capacity) return false;
    std::memmove(field, name, length + 1);   // the name may be the field itself
    return true;
}

const char* pathFromCurrentFolder(const char* path, char* buffer, size_t capacity) {
    if (path[0] != '/' || getcwd(buffer, capacity) == nullptr) return path;
    const size_t folderLength = std::strlen(buffer);
    if (folderLength > 1 && std::strncmp(path, buffer, folderLength) == 0 && path[folderLength] == '/' &&
        path[folderLength + 1] != '\0') {
        return path + folderLength + 1;
    }
    return path;
}

bool programFolder(char* out, size_t capacity) {
    if (capacity < 2) return false;
    const ssize_t length = readlink("/proc/self/exe", out, capacity - 1);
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
        if (n <= 0) return false;
        done += static_cast<size_t>(n);
    }
    return true;
}

void simulateWriteFailure(int error) { simulatedWriteError = error; }

bool refusedForWriting(int error) { return error == EACCES || error == EPERM || error == EROFS || error == ETXTBSY; }
