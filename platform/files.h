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

// Whether two stats are of the very same file (its device and inode), whatever its names.
bool sameFile(const struct stat& a, const struct stat& b);

// One character of a name from outside, at `text` (not at its end): its length in bytes, and in
// `control` whether it is a control character, one that a terminal may act on instead of
// showing: C0 (below $20), DEL, and C1, both as U+0080-U+009F in UTF-8 and as a byte $80-$9F
// that is no part of a UTF-8 character. A letter beyond ASCII in UTF-8 is one character.
size_t nextNameCharacter(const char* text, bool& control);
// Whether `name` holds any such control character.
bool holdsControlCharacter(const char* name);

// Opens `name`, a single name with no folder part, in the folder open at `folder` (a descriptor
// of it, O_PATH will do), never following a link and never leaving that folder: with openat2
// and RESOLVE_BENEATH | RESOLVE_NO_SYMLINKS, or where the kernel has no openat2, with openat and
// O_NOFOLLOW, which for one name is the same. Never blocks (O_NONBLOCK). -1 with errno.
int openInFolder(int folder, const char* name, int flags);
// For tests of kernels without openat2: while set, openInFolder takes the other way.
void simulateNoOpenat2(bool absent);
// A descriptor (O_PATH) of the folder that holds the file open at `handle`, found from `name`
// with every link resolved; the folder must hold that very file (the same device and inode)
// under the resolved name's last part, which `fileName` receives, so that what is found by
// the name is checked against what was opened. -1 when that cannot be made sure of.
int openFolderHolding(const char* name, int handle, char* fileName, size_t capacity);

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
// a device is never replaced. A failed save leaves no temporary file. A killed one can leave at
// most one, "<target>.tandrel-new": the new file has no name until it is whole and takes that
// one just before the rename, so what a kill leaves there is a whole copy (only on a file system
// without unnamed files is it named from the start, and may be cut short). The next save of the
// same name removes it.
constexpr size_t replacementPathSize = 4096 + 16;
struct FileReplacement {
    std::FILE* file;                       // the stream form's stream, nullptr otherwise
    int handle;                            // the new file's descriptor, -1 when none
    int folder;                            // the folder both names are in, -1 when none
    bool named;                            // the new file already has the temporary name
    off_t written;                         // bytes writeReplacement has appended
    const char* reason;                    // why the replacement failed, fit for a message
    char finalPath[replacementPathSize];   // the file replaced (a link's target)
    char tempPath[replacementPathSize];
    char finalName[256];                   // the two names within `folder`
    char tempName[256 + 16];
};
// The new file's descriptor (write to it with writeAll or writeReplacement), or -1 with nothing
// created and `reason` set: the name is empty or too long, names something other than a plain
// file or a file that may not be written, or no file can be made beside it.
int beginFileReplacementHandle(const char* path, FileReplacement& replacement);
// The same for the file called `name` (one name, no folder part, not followed if it is a link)
// in the folder open at `folder`: for a file found once, whose path must not be looked up again.
int beginFileReplacementInFolder(int folder, const char* name, FileReplacement& replacement);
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
