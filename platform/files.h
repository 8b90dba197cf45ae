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
// Whether an open for writing failed because writing is refused here (permissions, a read-only
// file system, a running program), not because the file is missing or broken.
bool refusedForWriting(int error);

// Copies `name` with its NUL into the `capacity` bytes at `field` when it fits. A name too long
// (or none) is refused whole, leaving the field as it was: a cut name would open another file.
bool keepFileName(char* field, size_t capacity, const char* name);

// --- Replacing a file safely: the bytes go to a fresh file in the same directory, which takes
// the old name only once it is completely written and flushed to disk.
constexpr size_t replacementPathSize = 4096 + 16;
struct FileReplacement {
    std::FILE* file;                      // nullptr when no stream is open
    int handle;                           // the new file's descriptor, -1 when none
    char finalPath[replacementPathSize];
    char tempPath[replacementPathSize];
};
// The stream to write to, or nullptr (nothing created) when the name is too long, names
// something that is not a plain file, or no file can be made beside it.
std::FILE* beginFileReplacement(const char* path, FileReplacement& replacement);
// The same without a stream, for writers that must not allocate: the new file's descriptor
// (write to it with writeAll), or -1 with nothing created.
int beginFileReplacementHandle(const char* path, FileReplacement& replacement);
// Closes the stream or descriptor and gives the new file the final name; true on success.
// With `writesSucceeded` false, or on any failure, the new file is removed and the old one stays.
bool finishFileReplacement(FileReplacement& replacement, bool writesSucceeded);
