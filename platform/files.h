// platform/files.h: opening the host files the user names, with the care every reader needs:
// only plain files, never blocking on a FIFO, never reading a device that might not end; and
// keeping such a name in a fixed field.
#pragma once
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <sys/types.h>

// Opens `name` for reading if it is a plain file. Returns the descriptor (close it with
// close()), or -1 with `reason` saying why in words fit for a message ("Is a directory",
// "not a plain file", or the system's text for the error). `length`, when given, receives
// the file's length.
int openPlainFileForReading(const char* name, const char** reason, off_t* length = nullptr);

// Reads until `count` bytes or the end of the file, going on after interrupted calls; `done`
// tells how many arrived. False on a read error (the bytes before it are in place).
bool readAll(int handle, uint8_t* bytes, size_t count, off_t offset, size_t& done);
// True only when every byte was written: a full disk or an I/O error leaves it false.
bool writeAll(int handle, const uint8_t* bytes, size_t count, off_t offset);
// For tests of a failing disk: while `error` is not 0, every writeAll writes nothing and fails
// with errno set to it (ENOSPC: the file system is full; EIO: the disk broke).
void simulateWriteFailure(int error);
// Whether an open for writing failed because writing is refused here (permissions, a read-only
// file system, a running program), not because the file is missing or broken.
bool refusedForWriting(int error);

// Copies `name` with its NUL into the `capacity` bytes at `field` when it fits. A name too long
// (or none) is refused whole, leaving the field as it was: a cut name would open another file.
bool keepFileName(char* field, size_t capacity, const char* name);

// `path` as it may be named from the current folder: the part after the folder and its '/'
// when it lies in it or below, else `path` itself. `buffer` (capacity bytes) holds the folder.
const char* pathFromCurrentFolder(const char* path, char* buffer, size_t capacity);
// The folder that holds the running program, without a '/' at its end; false when the system
// cannot say or it does not fit.
bool programFolder(char* out, size_t capacity);

// --- Replacing a file safely: the bytes go to a new file in the same folder, which takes the
// old name only once it is completely written and on disk. A symbolic link is followed, so the
// file it leads to is replaced and the link stays; a file without write permission, a folder or
// a device is never replaced. No temporary file outlives a save, even a killed one: the new file
// has no name until it is whole, and the next save of the same name clears the one thing a kill
// can leave, the name "<target>.tandrel-new" it takes just before the rename.
constexpr size_t replacementPathSize = 4096 + 16;
struct FileReplacement {
    std::FILE* file;                       // the stream form's stream, nullptr otherwise
    int handle;                            // the new file's descriptor, -1 when none
    bool named;                            // the new file already has the temporary name
    off_t written;                         // bytes writeReplacement has appended
    const char* reason;                    // why the replacement failed, fit for a message
    char finalPath[replacementPathSize];   // the file replaced (a link's target)
    char tempPath[replacementPathSize];
};
// The new file's descriptor (write to it with writeAll or writeReplacement), or -1 with nothing
// created and `reason` set: the name is empty or too long, names something other than a plain
// file or a file that may not be written, or no file can be made beside it.
int beginFileReplacementHandle(const char* path, FileReplacement& replacement);
// The same as a stream, or nullptr.
std::FILE* beginFileReplacement(const char* path, FileReplacement& replacement);
// Appends the bytes after those appended before; false (with `reason`) when not all were written.
bool writeReplacement(FileReplacement& replacement, const void* bytes, size_t count);
// Closes the stream or descriptor and gives the new file the final name; true on success.
// With `writesSucceeded` false, or on any failure (then with `reason`), the new file is removed
// and the old one stays as it was.
bool finishFileReplacement(FileReplacement& replacement, bool writesSucceeded);
// The whole round for bytes already in memory: the file holds exactly them afterwards, or is as
// it was and `reason` (when not null) says why.
bool replaceFileWith(const char* path, const void* bytes, size_t count, const char** reason);
