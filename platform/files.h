// platform/files.h: opening the host files the user names, with the care every reader needs:
// only plain files, never blocking on a FIFO, never reading a device that might not end; and
// keeping such a name in a fixed field.
#pragma once
#include <cstddef>
#include <sys/types.h>

// Opens `name` for reading if it is a plain file. Returns the descriptor (close it with
// close()), or -1 with `reason` saying why in words fit for a message ("Is a directory",
// "not a plain file", or the system's text for the error). `length`, when given, receives
// the file's length.
int openPlainFileForReading(const char* name, const char** reason, off_t* length = nullptr);

// Copies `name` with its NUL into the `capacity` bytes at `field` when it fits. A name too long
// (or none) is refused whole, leaving the field as it was: a cut name would open another file.
bool keepFileName(char* field, size_t capacity, const char* name);
