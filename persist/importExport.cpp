// persist/importExport.cpp: program files in and out of the Apple's memory. Nothing here draws:
// a failure leaves its reason in importExportMessage, which the menu shows.
// Every byte goes through the bus, so the banks, ROM and screen marks apply, but never on the
// I/O page: a file's bytes there would flip switches and drive the cards' disks.
#include "persist/importExport.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include "bus/bus.h"
#include "persist/persist.h"
#include "platform/files.h"

namespace {
constexpr uint16_t ioPage = 0xC0;
constexpr size_t addressSpaceSize = 0x10000;
constexpr size_t pg2HeaderSize = 4;
constexpr size_t fpHeaderSize = 2;

// A file is read whole before any byte reaches memory, so a failed read changes nothing, and
// built whole before it is written. Room for a header, a whole address space and one byte more,
// which tells a file too long to load.
uint8_t fileBytes[pg2HeaderSize + addressSpaceSize + 1];

// The last failure, one screen line.
char message[importExportMessageSize];

bool onIoPage(uint16_t address) { return address >> 8 == ioPage; }

// A save reads $00 for the I/O page rather than reading a switch (which can flip it).
uint8_t readApple(uint16_t address) { return onIoPage(address) ? 0 : busRead(address); }

void writeApple(uint16_t address, uint8_t value) {
    if (!onIoPage(address)) busWrite(address, value);
}

uint16_t readAppleWord(uint16_t address) {
    return static_cast<uint16_t>(readApple(address) | readApple(static_cast<uint16_t>(address + 1)) << 8);
}

uint16_t fileWord(size_t offset) { return static_cast<uint16_t>(fileBytes[offset] | fileBytes[offset + 1] << 8); }

void putFileWord(size_t offset, uint16_t value) {
    fileBytes[offset] = static_cast<uint8_t>(value & 0xFF);
    fileBytes[offset + 1] = static_cast<uint8_t>(value >> 8);
}

// "name: reason" as the message. A long name loses its front so that the line fits on one
// screen row.
void report(const char* name, const char* reason) {
    char line[PATH_MAX + 128];
    std::snprintf(line, sizeof line, "%s: %s", name, reason);
    const size_t length = std::strlen(line);
    const size_t fits = sizeof message - 1;
    if (length <= fits) {
        std::memcpy(message, line, length + 1);
    } else {
        std::memcpy(message, "...", 3);
        std::memcpy(message + 3, line + length - (fits - 3), fits - 3 + 1);
    }
}

// Reads at most `limit` bytes into fileBytes; `count` tells how many there were. Only a plain
// file is read: a FIFO or a device of that name could block or never end.
bool readWholeFile(const char* name, size_t limit, size_t& count) {
    const char* reason = nullptr;
    const int fd = openPlainFileForReading(name, &reason);
    if (fd < 0) {
        report(name, reason);
        return false;
    }
    const bool whole = readAll(fd, fileBytes, limit, 0, count);
    const int error = errno;
    close(fd);
    if (!whole) {
        report(name, std::strerror(error));
        return false;
    }
    return true;
}

// Writes `count` bytes of fileBytes as the file `name`: into a fresh file beside it, which takes
// the old one's place only once every byte is safely down, so a failed save leaves the old file.
int writeWholeFile(const char* name, size_t count) {
    if (name[0] == '\0') {
        report("(no name)", std::strerror(ENOENT));
        return -1;
    }
    const char* reason = nullptr;
    if (!replaceFileWith(name, fileBytes, count, &reason)) {
        report(name, reason);
        return -1;
    }
    return 0;
}
}

uint16_t bloadPg2(const char* name) {
    message[0] = '\0';
    size_t count = 0;
    if (!readWholeFile(name, pg2HeaderSize + addressSpaceSize + 1, count)) return nothingLoaded;
    if (count < pg2HeaderSize) {
        report(name, "shorter than its 4-byte header");
        return nothingLoaded;
    }
    if (count > pg2HeaderSize + addressSpaceSize) {
        report(name, "more than 64K of data");
        return nothingLoaded;
    }
    const uint16_t address = fileWord(0);
    // The length field is not trusted: every byte after the header is the data.
    for (size_t i = pg2HeaderSize; i < count; ++i)
        writeApple(static_cast<uint16_t>(address + (i - pg2HeaderSize)), fileBytes[i]);
    return address;
}

int bsavePg2(const char* name, uint16_t address, uint16_t length, bool withHeader) {
    message[0] = '\0';
    size_t count = 0;
    if (withHeader) {
        putFileWord(0, address);
        putFileWord(2, length);
        count = pg2HeaderSize;
    }
    for (uint32_t i = 0; i < length; ++i) fileBytes[count++] = readApple(static_cast<uint16_t>(address + i));
    return writeWholeFile(name, count);
}

int bsaveAuto(const char* name) {
    return bsavePg2(name, readAppleWord(dosLastBloadAddress), readAppleWord(dosLastBloadLength), true);
}

int loadFp(const char* name) {
    message[0] = '\0';
    size_t count = 0;
    // The data holds the program's length plus one byte; anything after that is not read.
    if (!readWholeFile(name, fpHeaderSize + addressSpaceSize, count)) return -1;
    if (count < fpHeaderSize) {
        report(name, "shorter than its 2-byte length");
        return -1;
    }
    const uint32_t length = fileWord(0);
    const uint32_t start = readAppleWord(applesoftStartPointer);
    // Applesoft's pointers must describe the program that is there: a program that would pass
    // $FFFF, or a file that holds less than its length says, is refused whole.
    if (start + length > 0xFFFF) {
        report(name, "the program would run past $FFFF");
        return -1;
    }
    if (count - fpHeaderSize < length + 1) {
        char reason[64];
        std::snprintf(reason, sizeof reason, "holds %zu of the %u program bytes its length gives",
                      count - fpHeaderSize, static_cast<unsigned>(length + 1));
        report(name, reason);
        return -1;
    }
    const uint16_t end = static_cast<uint16_t>(start + length);
    writeApple(applesoftEndPointer, static_cast<uint8_t>(end & 0xFF));
    writeApple(applesoftEndPointer + 1, static_cast<uint8_t>(end >> 8));
    for (uint32_t i = 0; i <= length; ++i) writeApple(static_cast<uint16_t>(start + i), fileBytes[fpHeaderSize + i]);
    return 0;
}

int saveFp(const char* name) {
    message[0] = '\0';
    const uint16_t start = readAppleWord(applesoftStartPointer);
    const uint16_t end = readAppleWord(applesoftEndPointer);
    // Such pointers hold no program; a length of $FFFF would load back as a wrapped one.
    if (end < start) {
        char reason[80];
        std::snprintf(reason, sizeof reason, "no program: its end $%04X lies below its start $%04X", end, start);
        report(name, reason);
        return -1;
    }
    putFileWord(0, static_cast<uint16_t>(end - start));
    size_t count = fpHeaderSize;
    for (uint32_t address = start; address <= end; ++address) fileBytes[count++] = readApple(static_cast<uint16_t>(address));
    return writeWholeFile(name, count);
}

const char* importExportMessage() { return message; }

void clearImportExportMessage() { message[0] = '\0'; }
