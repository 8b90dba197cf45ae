// shell/desktop.cpp: the window title, the status row's messages and dropped files. Everything
// here runs between slices; nothing allocates.
#include "shell/desktop.h"

#include <cstdio>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

#include "bus/bus.h"
#include "cards/diskII.h"
#include "cards/massStorage.h"
#include "display/display.h"
#include "persist/persist.h"
#include "platform/files.h"
#include "platform/platform.h"
#include "shell/machine.h"
#include "shell/shell.h"
#include "ui/fileSelector.h"
#include "ui/menuScreen.h"
#include "ui/optionMenus.h"

namespace {

constexpr uint16_t messageColours = uint16_t(0 << 8 | messageColour);   // message colour on black
constexpr uint16_t blankColours = 0;
constexpr const char* hardDiskExtension = ".HDV";
constexpr const char* prodosOrderExtension = ".PO";
// The longest image a drive takes: 40 tracks of 16 sectors of 256 bytes.
constexpr off_t largestFloppyImage = 40 * 16 * 256;
constexpr int droppedDrive = 1;
constexpr int droppedHardDiskUnit = 0;   // the card's unit 1

// The line shown first, then those that follow it, each for its own time (what a loaded state
// image did with each drive); a new message of its own clears them. No lines: the row is free.
struct StatusRow {
    char lines[1 + statusRowQueueSize][statusRowColumns + 1];
    int count;
    uint64_t untilMs;   // when the first line's time is over; 0 until its first slice
};
StatusRow status;

// A ROM's identification bytes, read where the Apple's own software reads them.
uint8_t romByte(uint16_t address) { return memoryImage().systemRom[address - 0xD000]; }

// A name without its folder; one that ends in '/' is shown whole, having nothing after it.
const char* baseName(const char* path) {
    const char* slash = std::strrchr(path, '/');
    return slash != nullptr && slash[1] != '\0' ? slash + 1 : path;
}

// Whether the frame and the full picture already show the glyph there: the row is drawn again
// every slice while a message lasts, and a glyph drawn unchanged would still have the window
// present the whole picture again.
bool glyphShown(uint8_t code, uint16_t column, uint16_t colours) {
    const DisplayState& display = displayState();
    const uint8_t* glyph = fontGlyphs()[code];
    for (int row = 0; row < 8; ++row) {
        const int y = frameHeight - 8 + row;
        for (int dot = 0; dot < 7; ++dot) {
            const int x = column * 7 + dot;
            const uint8_t want = ((glyph[row] >> (7 - dot)) & 1) ? uint8_t(colours & 0xFF) : uint8_t(colours >> 8);
            if (display.frame[y * frameWidth + x] != want || display.fullPicture[y * fullPictureWidth + 2 * x] != want ||
                display.fullPicture[y * fullPictureWidth + 2 * x + 1] != want) {
                return false;
            }
        }
    }
    return true;
}

void drawStatusRow(const char* text, uint16_t colours) {
    size_t length = std::strlen(text);
    for (uint16_t column = 0; column < statusRowColumns; ++column) {
        const unsigned char c = column < length ? static_cast<unsigned char>(text[column]) : ' ';
        const uint8_t code = c >= 0x20 && c < 0x7F ? c : '?';
        if (!glyphShown(code, column, colours)) drawGlyph(code, column, colours);
    }
}

// "<what>: <file name>" on the row, the name cut to what is left, and the whole line with the
// full path on the terminal (failures to the error stream).
void tell(bool failed, uint64_t nowMs, const char* what, const char* path, const char* detail) {
    char row[statusRowColumns + 1];
    composeStatusLine(row, what, path);
    showStatusMessage(row, nowMs);
    // Both the name and the detail (a drive's message quotes the name) may hold control bytes.
    char name[platformDroppedPathSize];
    printableText(name, sizeof name, path);
    char reason[driveMessageSize];
    printableText(reason, sizeof reason, detail);
    std::FILE* stream = failed ? stderr : stdout;
    std::fprintf(stream, "%s: %s%s%s\n", what, name, reason[0] != '\0' ? ": " : "", reason);
    std::fflush(stream);
}

void dropDiskImage(const char* path, uint64_t nowMs) {
    // A dropped name comes as a full path; a drive keeps only a short name, so one inside the
    // current folder goes in by its name from here.
    char folder[platformDroppedPathSize];
    const char* name = pathFromCurrentFolder(path, folder, sizeof folder);
    char closingProblem[driveMessageSize] = {};
    if (!insertDriveImage(droppedDrive, name, closingProblem)) {
        char detail[64];
        std::snprintf(detail, sizeof detail, "the name is too long for a drive (at most %d characters)",
                      diskFileNameSize - 1);
        tell(true, nowMs, "Name too long for drive 1", path, detail);
        return;
    }
    if (closingProblem[0] != '\0') {
        printableText(closingProblem, sizeof closingProblem, closingProblem);   // it names the old image
        std::fprintf(stderr, "%s\n", closingProblem);
    }
    if (!driveHasImage(droppedDrive)) {
        tell(true, nowMs, "Drive 1 empty, not opened", path, driveMessage(droppedDrive));
    } else if (driveMessage(droppedDrive)[0] != '\0') {
        tell(true, nowMs, "Drive 1 (read-only)", path, driveMessage(droppedDrive));
    } else {
        tell(closingProblem[0] != '\0', nowMs, closingProblem[0] != '\0' ? "Drive 1 (old disk not saved)" : "Drive 1",
             path, "");
    }
}

void dropHardDiskImage(const char* path, uint64_t nowMs) {
    if (std::strlen(path) >= size_t(hardDiskNameSize)) {
        tell(true, nowMs, "Name too long for hard disk 1", path, "");
        return;
    }
    // A bad drop costs nothing: the image that was there is put back.
    if (attachHardDiskImage(path)) {
        tell(false, nowMs, hardDiskWriteProtected(droppedHardDiskUnit) ? "Hard disk 1 (read-only)" : "Hard disk 1",
             path, "");
        return;
    }
    tell(true, nowMs, "Hard disk not opened", path, "the image cannot be opened");
}

// After a load, one row for each drive the image named and for a ROM name not kept, after the
// "State loaded" row; the terminal has every line in full.
void tellReattached(const StateImageReport& report) {
    for (int i = 0; i < report.lineCount; ++i) {
        char line[stateImageLineSize];
        printableText(line, sizeof line, report.lines[i]);
        std::printf("%s\n", line);
        if (report.verdicts[i][0] == '\0') continue;
        char row[statusRowColumns + 1];
        composeStatusLine(row, report.verdicts[i], report.names[i]);   // the terminal has the line in full above
        queueStatusMessage(row);
    }
    std::fflush(stdout);
}

void dropStateImage(const char* path, uint64_t nowMs) {
    StateImageReport report;
    switch (loadStateImage(path, report)) {
    case stateImageOk:
        tell(false, nowMs, "State loaded", path, "");
        tellReattached(report);
        return;
    case stateImageWrongMagic: tell(true, nowMs, "Not a state image", path, "not loaded"); return;
    case stateImageWrongLayout:
        tell(true, nowMs, "State image does not fit", path,
             "its length does not fit the model and language-card setting it names; not loaded");
        return;
    default: tell(true, nowMs, "State image not opened", path, "cannot be opened; not loaded"); return;
    }
}

}  // namespace

const char* appleModelName() {
    if (machineModel() == MachineModel::IIe) return enhancedIIeRom() ? "Apple //e Enhanced" : "Apple //e";
    return romByte(0xFBB3) == 0x38 ? "Apple ][" : "Apple ][ Plus";
}

void composeStatusLine(char (&row)[statusRowColumns + 1], const char* what, const char* path) {
    // Cut to the row on purpose: whoever shows the line has the whole of it on the terminal.
    if (std::snprintf(row, sizeof row, "%s: %s", what, baseName(path)) < 0) row[0] = '\0';
}

void composeWindowTitle(char* out, size_t capacity) {
    char disk[diskFileNameSize];
    printableText(disk, sizeof disk, driveHasImage(1) ? baseName(driveFileName(1)) : "no disk");
    std::snprintf(out, capacity, "Tandrel - %s - %s - F10 menu", appleModelName(), disk);
}

void updateWindowTitle() {
    char title[platformWindowTitleSize];
    composeWindowTitle(title, sizeof title);
    platformSetWindowTitle(title);
}

void showStatusMessage(const char* text, uint64_t nowMs) {
    printableText(status.lines[0], sizeof status.lines[0], text);
    status.count = 1;
    status.untilMs = nowMs + statusMessageMs;
    drawStatusRow(status.lines[0], messageColours);
}

void queueStatusMessage(const char* text) {
    if (status.count == 1 + statusRowQueueSize) return;
    // On a free row it is shown at once, from the next slice's clock.
    if (status.count == 0) status.untilMs = 0;
    printableText(status.lines[status.count], sizeof status.lines[0], text);
    ++status.count;
}

void refreshStatusRow(uint64_t nowMs) {
    if (status.count == 0) return;
    if (status.untilMs == 0) status.untilMs = nowMs + statusMessageMs;
    if (nowMs >= status.untilMs) {
        std::memmove(status.lines[0], status.lines[1], sizeof status.lines[0] * size_t(status.count - 1));
        --status.count;
        status.untilMs = nowMs + statusMessageMs;
    }
    if (status.count > 0) {
        drawStatusRow(status.lines[0], messageColours);
        return;
    }
    drawStatusRow("", blankColours);
    redrawAllLines();
}

const char* statusMessage() { return status.count > 0 ? status.lines[0] : ""; }

void showStartHint(Backend backend, uint64_t nowMs) {
    if (backend != Backend::Window) return;
    showStatusMessage(startHintText, nowMs);
    std::printf("%s\n", startHintTerminalText);
    std::fflush(stdout);
}

DropKind dropKindFor(const char* path) {
    if (fileSelectorListsName(path, fileSelectorStateImageFilter)) return DropKind::StateImage;
    if (fileSelectorListsName(path, hardDiskExtension)) return DropKind::HardDiskImage;
    if (fileSelectorListsName(path, prodosOrderExtension)) {
        struct stat info{};
        if (stat(path, &info) == 0 && info.st_size > largestFloppyImage) return DropKind::HardDiskImage;
    }
    if (fileSelectorListsName(path, fileSelectorDiskImageFilter)) return DropKind::DiskImage;
    return DropKind::Other;
}

void handleDroppedFile(const char* path, uint64_t nowMs) {
    if (path[0] == '\0') {
        tell(true, nowMs, "Dropped file ignored", "(name too long)", "");
        return;
    }
    struct stat info{};
    if (stat(path, &info) != 0 || !S_ISREG(info.st_mode)) {
        tell(true, nowMs, "Not a file, ignored", path, "");
        return;
    }
    switch (dropKindFor(path)) {
    case DropKind::DiskImage: dropDiskImage(path, nowMs); break;
    case DropKind::HardDiskImage: dropHardDiskImage(path, nowMs); break;
    case DropKind::StateImage: dropStateImage(path, nowMs); break;
    case DropKind::Other:
        tell(true, nowMs, "Not a disk or state image", path, "not a disk, hard-disk or state image; ignored");
        break;
    }
}

void takeDroppedFiles(uint64_t nowMs) {
    char path[platformDroppedPathSize];
    while (platformTakeDroppedFile(path, sizeof path)) handleDroppedFile(path, nowMs);
    const int lost = platformTakeLostDrops();
    if (lost > 0) {
        char row[statusRowColumns + 1];
        std::snprintf(row, sizeof row, "%d more dropped files ignored", lost);
        showStatusMessage(row, nowMs);
        std::fprintf(stderr, "%d more files were dropped at once than can be taken; they were ignored.\n", lost);
    }
}

void tellDiskMessages(uint64_t nowMs) {
    DiskMessage message;
    while (takeDiskMessage(message)) {
        char what[64];
        std::snprintf(what, sizeof what, "Drive %d %s", message.drive, message.brief);
        char row[statusRowColumns + 1];
        composeStatusLine(row, what, message.fileName);   // the whole line goes to the terminal below
        showStatusMessage(row, nowMs);
        char text[sizeof message.text];
        printableText(text, sizeof text, message.text);
        std::fprintf(stderr, "%s\n", text);
        std::fflush(stderr);
        // what the Apple wrote and the file never got fails the run; a track that reads badly does not
        if (message.lostData) noteExitStatus(exitOutputNotWritten);
    }
}

void serveDesktop() {
    const uint64_t now = platformWallMilliseconds();
    char notice[platformWindowNoticeSize];
    if (platformTakeWindowNotice(notice, sizeof notice)) showStatusMessage(notice, now);
    takeDroppedFiles(now);
    tellDiskMessages(now);
    refreshStatusRow(now);
    updateWindowTitle();
}

void resetDesktop() { status = StatusRow{}; }
