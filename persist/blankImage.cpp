// persist/blankImage.cpp: the bytes of a blank image of each kind, written once to a new file.
// They are laid out in one fixed buffer; nothing here runs while the Apple does.
#include "persist/blankImage.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <strings.h>
#include <unistd.h>
#include <zlib.h>

#include "cards/diskImage.h"
#include "platform/files.h"

namespace {

// A WOZ 2 file: the 12-byte header, INFO (60 bytes) and TMAP (160 bytes) chunks, then TRKS with
// its 160-entry table filling the file up to block 3, where the first track's bits begin.
constexpr uint32_t wozBlock = 512;
constexpr uint32_t wozTrackBits = 51200;                  // one revolution at 4 microseconds a bit
constexpr uint32_t wozTrackBlocks = (wozTrackBits / 8 + wozBlock - 1) / wozBlock;   // 13
constexpr uint32_t wozFirstTrackBlock = 3;
constexpr uint32_t wozLength = (wozFirstTrackBlock + diskTracks * wozTrackBlocks) * wozBlock;
constexpr uint32_t wozInfoAt = 12, wozMapAt = wozInfoAt + 8 + 60, wozTracksAt = wozMapAt + 8 + 160;

uint8_t blank[wozLength > nibbleImageLength ? wozLength : nibbleImageLength];

void putLe16(uint8_t* at, uint32_t value) {
    at[0] = uint8_t(value);
    at[1] = uint8_t(value >> 8);
}

void putLe32(uint8_t* at, uint32_t value) {
    for (int i = 0; i < 4; ++i) at[i] = uint8_t(value >> (8 * i));
}

void putChunkHeader(uint32_t at, const char* id, uint32_t length) {
    std::memcpy(blank + at, id, 4);
    putLe32(blank + at + 4, length);
}

// Track t at quarter tracks 4t - 1 to 4t + 1, as a drive's head finds a standard disk's tracks.
uint32_t layOutWoz() {
    std::memset(blank, 0, wozLength);
    std::memcpy(blank, "WOZ2\xFF\n\r\n", 8);
    putChunkHeader(wozInfoAt, "INFO", 60);
    uint8_t* info = blank + wozInfoAt + 8;
    info[0] = 2;      // INFO version
    info[1] = 1;      // a 5.25-inch disk
    std::memcpy(info + 5, "Tandrel                         ", 32);
    info[37] = 1;     // one side
    info[39] = 32;    // the standard bit timing, in 125 ns units
    putLe16(info + 44, wozTrackBlocks);
    putChunkHeader(wozMapAt, "TMAP", 160);
    uint8_t* map = blank + wozMapAt + 8;
    std::memset(map, 0xFF, 160);
    for (uint32_t track = 0; track < diskTracks; ++track) {
        for (int quarter = int(4 * track) - 1; quarter <= int(4 * track) + 1; ++quarter)
            if (quarter >= 0 && quarter < 160) map[quarter] = uint8_t(track);
    }
    putChunkHeader(wozTracksAt, "TRKS", wozLength - wozTracksAt - 8);
    uint8_t* table = blank + wozTracksAt + 8;
    for (uint32_t track = 0; track < diskTracks; ++track) {
        const uint32_t block = wozFirstTrackBlock + track * wozTrackBlocks;
        putLe16(table + 8 * track, block);
        putLe16(table + 8 * track + 2, wozTrackBlocks);
        putLe32(table + 8 * track + 4, wozTrackBits);
        std::memset(blank + block * wozBlock, 0xFF, wozTrackBits / 8);
    }
    putLe32(blank + 8, uint32_t(crc32(crc32(0L, Z_NULL, 0), blank + 12, wozLength - 12)));
    return wozLength;
}

uint32_t layOut(BlankImageKind kind) {
    switch (kind) {
    case BlankImageKind::Sectors: std::memset(blank, 0, sectorImageLength); return sectorImageLength;
    case BlankImageKind::Nibbles: std::memset(blank, 0, nibbleImageLength); return nibbleImageLength;
    case BlankImageKind::Woz: return layOutWoz();
    case BlankImageKind::HardDisk:
    case BlankImageKind::None: break;
    }
    return 0;
}

bool endsWith(const char* name, const char* extension) {
    const size_t length = std::strlen(name), extensionLength = std::strlen(extension);
    return length > extensionLength && strcasecmp(name + length - extensionLength, extension) == 0;
}

}  // namespace

BlankImageKind blankImageKindFor(const char* name) {
    struct Extension {
        const char* text;
        BlankImageKind kind;
    };
    constexpr Extension extensions[] = {
        {".dsk", BlankImageKind::Sectors}, {".do", BlankImageKind::Sectors}, {".po", BlankImageKind::Sectors},
        {".nib", BlankImageKind::Nibbles}, {".woz", BlankImageKind::Woz},    {".hdv", BlankImageKind::HardDisk},
    };
    for (const Extension& extension : extensions)
        if (endsWith(name, extension.text)) return extension.kind;
    return BlankImageKind::None;
}

bool makeBlankImage(const char* path, BlankImageKind kind, const char** reason) {
    const char* ignored = nullptr;
    const char*& why = reason != nullptr ? *reason : ignored;
    if (kind == BlankImageKind::None) {
        why = "no blank image is made for that kind of name";
        return false;
    }
    const int handle = open(path, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOCTTY, 0666);
    if (handle < 0) {
        why = std::strerror(errno);
        return false;
    }
    const uint32_t length = layOut(kind);
    const bool written = writeAll(handle, blank, length, 0);
    const int writeError = errno;
    const bool closed = close(handle) == 0;
    if (written && closed) return true;
    why = std::strerror(written ? errno : writeError);
    unlink(path);
    return false;
}
