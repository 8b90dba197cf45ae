// platform/files.h: opening the host files the user names, with the care every reader needs:
// only plain files, never blocking on a FIFO, never reading a device that might not end; and
// keeping such a name in a fixed field.
#pragma once
#include <cstddef>
#include <cstdint>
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
