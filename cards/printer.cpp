// cards/printer.cpp: the slot-1 parallel card and print screen. Both append to the one printer
// file the user chose, opening and closing it around each write, so the file can be read or
// moved while the emulation runs and nothing printed waits in a buffer.
#include "cards/printer.h"

#include <cerrno>
#include <cstring>
#include <initializer_list>
#include <fcntl.h>
#include <strings.h>
#include <unistd.h>
#include "display/display.h"
#include "platform/files.h"
#include "platform/platform.h"
#include "shell/shell.h"

namespace {

constexpr uint16_t dataOffset = 0;   // $C090; the other fifteen addresses print nothing
constexpr uint16_t lightColumn = 316;
constexpr uint16_t lightRow = 199;
constexpr uint8_t lightOn = 37;
constexpr uint8_t lightOff = 0;

// DOS-style error codes the status line knows.
constexpr uint8_t dosUnknownUnit = 1;
constexpr uint8_t dosUnknownCommand = 3;
constexpr uint8_t dosOutOfPaper = 9;
constexpr uint8_t dosWriteFault = 10;
constexpr uint8_t dosGeneralFailure = 12;

struct Printer {
    char name[printerNameSize];
    bool preserveHighBit;
};

Printer printer = {"PRN", false};

// The whole frame as a bit image, built here so no print allocates.
uint8_t screenImage[printScreenImageSize(frameWidth, frameHeight)];

// Appends data[done..size) to the printer file; 0 when all of it is there, else the errno.
int appendToTarget(const uint8_t* data, size_t size, size_t& done) {
    const int handle = open(printerTargetPath(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC | O_NOCTTY, 0666);
    if (handle < 0) return errno;
    int error = 0;
    while (done < size) {
        const ssize_t n = write(handle, data + done, size - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            error = n < 0 ? errno : EIO;
            break;
        }
        done += static_cast<size_t>(n);
    }
    close(handle);
    return error;
}

// A printer in error is retried for as long as the user lets it be; a failed print is given up
// only when the user says so (or the emulator is closing).
void sendToPrinter(const uint8_t* data, size_t size) {
    size_t done = 0;
    for (;;) {
        const int error = appendToTarget(data, size, done);
        if (error == 0) return;
        if (platformQuitRequested()) return;
        if (handlePrinterError(printerErrorCode(error)) == PrinterErrorAnswer::Fail) return;
    }
}

}  // namespace

void printerWrite(uint16_t address, uint8_t value) {
    if ((address & 0x0F) != dataOffset) return;
    setIndicatorPixel(lightColumn, lightRow, lightOn);
    presentFrame();
    const uint8_t byte = printer.preserveHighBit ? value : static_cast<uint8_t>(value & 0x7F);
    sendToPrinter(&byte, 1);
    setIndicatorPixel(lightColumn, lightRow, lightOff);
}

void printScreen() {
    const size_t size = printScreenImage(displayState().frame, frameWidth, frameHeight, screenImage, sizeof screenImage);
    sendToPrinter(screenImage, size);
}

bool setPrinterFileName(const char* name) {
    return keepFileName(printer.name, sizeof printer.name, name);
}

const char* printerFileName() { return printer.name; }

const char* printerTargetPath() {
    return strcasecmp(printer.name, printerDeviceName) == 0 ? printerDeviceFile : printer.name;
}

void setHighParallel(bool preserve) { printer.preserveHighBit = preserve; }

bool highParallel() { return printer.preserveHighBit; }

size_t printScreenImage(const uint8_t* pixels, int width, int height, uint8_t* out, size_t capacity) {
    if (width < 0 || height < 0 || width > 0x7FFF) return 0;
    const size_t size = printScreenImageSize(width, height);
    if (capacity < size) return 0;
    const uint16_t columns = static_cast<uint16_t>(2 * width);
    size_t at = 0;
    auto put = [&](std::initializer_list<uint8_t> bytes) {
        for (uint8_t b : bytes) out[at++] = b;
    };
    put({0x1B, 'A', 2});   // line spacing 2/72 inch: one row of pixels is two pins high
    for (int y = 0; y < height; ++y) {
        // ESC * mode 4, the column count low byte first.
        put({0x1B, '*', 4, static_cast<uint8_t>(columns & 0xFF), static_cast<uint8_t>(columns >> 8)});
        for (int x = 0; x < width; ++x) {
            // Each pixel is two columns on the top two pins; black pixels take the ink.
            const uint8_t column = pixels[size_t(y) * size_t(width) + size_t(x)] == 0 ? 0xC0 : 0x00;
            put({column, column});
        }
        // The next row goes below this one, not over it.
        put({'\r', '\n'});
    }
    put({0x00, 0x1B, '2'});   // line spacing back to 1/6 inch
    return at;
}

uint8_t printerErrorCode(int hostErrno) {
    switch (hostErrno) {
    case ENOENT:
    case ENOTDIR:
    case EISDIR:
    case ENXIO:
    case ENODEV:
    case ENAMETOOLONG:
    case ELOOP: return dosUnknownUnit;   // there is no printer by that name
    case ENOSPC:
    case EDQUOT:
    case EFBIG: return dosOutOfPaper;   // the medium is full
    case EIO:
    case EACCES:
    case EPERM:
    case EROFS:
    case ETXTBSY: return dosWriteFault;   // the printer refused the bytes
    case EINVAL:
    case EBADF:
    case EOPNOTSUPP: return dosUnknownCommand;
    default: return dosGeneralFailure;
    }
}

void resetPrinter() {
    setPrinterFileName(printerDeviceName);
    printer.preserveHighBit = false;
}
