// cards/diskII.cpp: the Disk II controller in slot 6, its two drives and their image files.
// One track of the selected drive lives in a fixed nibble buffer, or, in "Like real drives", as
// bit cells in the stream (cards/diskBits.h): a WOZ image's always, every other kind's in exact
// timing. It goes back to its own image, and only there, before anything else replaces it and
// whenever a motor is switched off.
#include "cards/diskII.h"
#include "cards/diskBits.h"
#include "cards/wozImage.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "cpu/cpu.h"
#include "display/display.h"
#include "platform/files.h"
#include "platform/platform.h"

namespace {

constexpr int16_t maxHeadPosition = 70;   // track 35, the stop at the inner end
constexpr uint32_t cyclesPerNibble = 32;
constexpr uint32_t lateWriteLimit = 40;   // a writer this late still lays one nibble, no drift
constexpr uint16_t lightRow = 4;
constexpr uint16_t lightColumns[2] = {314, 316};
constexpr uint8_t lightOn = 37;
constexpr uint8_t lightOff = 36;
constexpr uint8_t lightUnknown = 0xFF;
constexpr uint16_t otherEmulatorsTrackLength = trackBufferSize;
constexpr uint32_t maxTracksInFile = 40;
const char* const defaultFileNames[2] = {"disk6a.dsk", "disk6b.dsk"};

// What a drive knows about its file beyond the stored record.
struct DriveFile {
    uint8_t fileReadOnly;   // attribute, permission, read-only file system, 2MG lock
    uint32_t actualLength;  // the file's real length (fileLength is raised)
    TwoMgHeader twoMg;
    uint8_t wozNoted;       // WozNote bits already reported for this image
    WozImage woz;
    // Where the WOZ file really is, found when it was opened: the folder that held the very
    // file opened, and its name there. A changed track goes into a new copy made in that folder
    // that takes this name, and the path is never looked up again, so a later change of folder
    // or a link cannot misdirect it. -1 for an image that must not be written: that is what
    // keeps it write-protected.
    int wozFolder = -1;
    char wozName[256];
    uint8_t fixedLength;    // reattached from a state image: written only within its length
};

// What a WOZ image's tracks may need to tell the user, once per image.
enum WozNote : uint8_t { wozNoteFlux = 1, wozNoteCut = 2, wozNoteRead = 4, wozNoteNoTrack = 8 };

constexpr DiskDrive emptyDrive() {
    DiskDrive d{};
    d.fileHandle = diskNoHandle;
    d.writeProtected = 1;   // an empty drive cannot take writes, and says so
    d.trackStale = 1;
    return d;
}

constexpr DiskController powerOnController() {
    DiskController c{};
    c.trackLength = realTrackLength;
    c.ringLength = realTrackLength;
    c.bufferDrive = -1;
    return c;
}

DiskDrive drives[2] = {emptyDrive(), emptyDrive()};
DriveFile files[2];
DiskController controller = powerOnController();
// The processor's state lives as long as the program: its clock is read on every access.
const CpuState* processor = &cpuState();
// Whether a read of $C0EC may take the short way, and which: the selected drive's motor
// runs, it reads data (Q6 and Q7 off) and its head is on the loaded whole track. Every
// operation that can change one of these recomputes it.
enum class Poll : uint8_t { Full, Timed, OneNibble, Bits };
Poll pollReady = Poll::Full;
uint8_t lightShown[2] = {lightUnknown, lightUnknown};
// Scratch for conversions, fixed so that no track load or save allocates.
uint8_t trackBytes[diskTrackBytes];
DecodedTrack decodedTrack;
// A WOZ track in the buffer: the bits' layout beside its nibbles, and the TRKS entry it came
// from (wozNoTrack: nothing recorded there, so nothing can be written there either).
uint32_t wozZeros[trackBufferSize];
WozRing wozRing{controller.trackBuffer, wozZeros, trackBufferSize, 0, 0, 0};
uint8_t wozRingTrack = wozNoTrack;
// A sector or nibble track on its way into cells or back out of them, apart from the buffer,
// which the other drive may hold.
constexpr uint16_t cellNibbleRoom = 8192;   // more than any track's cells make
constexpr uint32_t fewestSyncBytes = 5;     // what a gap keeps when it gives nibbles up
uint8_t cellNibbles[cellNibbleRoom];
uint32_t cellZeros[cellNibbleRoom];
uint8_t wozRingFlux = 0;   // the ring was read from flux timing
// Whether each drive's motor was switched on since the shell last asked: a motor switched on
// and off again between two looks still turned.
uint8_t motorRan[2] = {0, 0};

// A WOZ image in "Like real drives" turns under the head as bit cells (cards/diskBits.h): the
// selected drive's track is in `stream`, and each drive keeps its head, magnets and motor here.
constexpr uint32_t runDownCycles = appleCyclesPerSecond;   // the motor's timer runs about a second
constexpr int lastQuarterTrack = int(wozQuarterTracks) - 1;
constexpr uint16_t noStreamKey = 0xFFFF;
struct DriveBits {
    uint8_t quarter;       // the head, in quarter tracks (0-159)
    uint8_t magnets;       // the stepper's phases that are on, bit n for phase n
    uint32_t position;     // where its track stood when the stream last held it
    uint32_t bitCount;     // that track's length, for the next track's proportional position
    uint8_t runningDown;   // switched off, still turning
    uint32_t offCycle;     // when it was switched off
};
DriveBits driveBits[2];
uint8_t streamCells[bitTrackBytes];
BitStream stream{streamCells, nominalTrackBits, 0, 0, 0, standardBitTiming, StreamMode::Read, 0, 0, 0, 0, 0, 0,
                 noiseStateFromSeed(defaultNoiseSeed)};
int16_t streamDrive = -1;        // the drive whose track `stream` holds, -1 none
uint16_t streamKey = noStreamKey;  // what it holds (trackKeyAt)
uint8_t streamTrack = wozNoTrack;  // its TRKS entry when it can be written back, else wozNoTrack
uint8_t streamFlux = 0;           // read from flux timing
uint64_t noiseSeed = defaultNoiseSeed;
// Exact timing: sector and nibble images turn as bit cells in "Like real drives" too.
bool cellsForEveryKind = false;

// The disk trace (--disklog): one line per event, numbered by the cycle it happened at.
std::FILE* diskLog = nullptr;
bool diskLogFailed = false;
uint64_t logClock = 0;   // cycles since the log was opened, on past the 32-bit count's wrap
uint32_t logLast = 0;
// What the trace has told of the track under each drive's head since the head last moved.
enum LoggedUse : uint8_t { loggedRead = 1, loggedWrite = 2 };
uint8_t loggedUse[2] = {0, 0};

bool validDrive(int drive) { return drive == 1 || drive == 2; }

// The last problem reported for each drive's image, for the disk menu to show again.
char driveMessages[2][160];

// Problems met while the Apple works the drives (a track that cannot be read or written back)
// have no menu or start-up line to show them: they wait here, the last few, for the shell.
constexpr int heldMessageCount = 4;
DiskMessage heldMessages[heldMessageCount];
int heldCount;
uint8_t appleAtWork;   // inside a register access or a reset

void reportLine(int index, const char* format, va_list arguments) {
    char* line = driveMessages[index];
    std::vsnprintf(line, sizeof driveMessages[index], format, arguments);
    consolePrint(line);
    consolePrint("\r\n");
}

// Problems with an image file go to the console, where the disk menu and start-up show them.
__attribute__((format(printf, 2, 3))) void report(int index, const char* format, ...) {
    va_list arguments;
    va_start(arguments, format);
    reportLine(index, format, arguments);
    va_end(arguments);
}

// A problem with a track, which the Apple's own disk access may meet: `brief` is its gist in a
// few words ("track 5.00 not written") for the status row, beside the file's name; `lostData`
// when something the Apple wrote did not reach the file, which the run's exit status says.
void holdTrackMessage(int index, const char* brief, bool lostData, const char* format, va_list arguments) {
    reportLine(index, format, arguments);
    if (!appleAtWork) return;   // whoever asked (a menu, a dropped file) shows it
    if (heldCount == heldMessageCount) {
        std::memmove(heldMessages, heldMessages + 1, sizeof heldMessages[0] * (heldMessageCount - 1));
        --heldCount;
    }
    DiskMessage& held = heldMessages[heldCount++];
    held.drive = uint8_t(index + 1);
    std::snprintf(held.fileName, sizeof held.fileName, "%s", drives[index].fileName);
    std::snprintf(held.brief, sizeof held.brief, "%s", brief);
    std::snprintf(held.text, sizeof held.text, "%s", driveMessages[index]);
    held.lostData = lostData;
}

// A track that reads short or not at all: nothing the Apple wrote is lost by it.
__attribute__((format(printf, 3, 4))) void reportTrack(int index, const char* brief, const char* format, ...) {
    va_list arguments;
    va_start(arguments, format);
    holdTrackMessage(index, brief, false, format, arguments);
    va_end(arguments);
}

// What the Apple wrote that cannot go into the file.
__attribute__((format(printf, 3, 4))) void reportLostWrite(int index, const char* brief, const char* format, ...) {
    va_list arguments;
    va_start(arguments, format);
    holdTrackMessage(index, brief, true, format, arguments);
    va_end(arguments);
}

bool onWholeTrack(const DiskDrive& d) { return (d.headPosition & 1) == 0; }
uint16_t trackOf(const DiskDrive& d) { return uint16_t(d.headPosition / 2); }
// An open WOZ file. Opening gives the kind Woz to a file that is one, whatever kind the drive
// was given, and to no other file; an empty drive may keep that kind.
bool isWoz(int index) { return drives[index].fileHandle >= 0 && drives[index].imageKind == ImageKind::Woz; }
// A drive turns as bit cells unless "Like other emulators" asks for a nibble per read: a WOZ
// image always, the other kinds in exact timing (classic timing keeps them to a nibble every 32
// cycles, as it always did). An empty drive shows its sectors of zeros as nibbles.
bool bitLevel(int index) {
    return drives[index].fileHandle >= 0 && !controller.oneNibblePerAccess && (isWoz(index) || cellsForEveryKind);
}
uint16_t quarterOf(int index) {
    return bitLevel(index) ? driveBits[index].quarter : uint16_t(2 * drives[index].headPosition);
}
// A WOZ image can hold a track at any head position; the other kinds only at whole tracks.
bool onDataPosition(int index) { return onWholeTrack(drives[index]) || isWoz(index); }
// What the track buffer is loaded for: a whole track, or a WOZ image's head position.
uint16_t placeOf(int index) {
    const DiskDrive& d = drives[index];
    return isWoz(index) ? uint16_t(d.headPosition) : trackOf(d);
}

bool prodosOrder(int index) {
    switch (drives[index].imageKind) {
    case ImageKind::ProdosOrder:
    case ImageKind::SimSystem: return true;
    case ImageKind::TwoMg: return files[index].twoMg.valid ? files[index].twoMg.prodosOrder != 0 : true;
    default: return false;
    }
}

// Where the track's bytes start in the file: physical sector 0 is first in both orders.
uint32_t trackStart(int index, uint16_t track) {
    const DiskDrive& d = drives[index];
    if (d.imageKind == ImageKind::TwoMg && files[index].twoMg.valid)
        return files[index].twoMg.dataOffset + uint32_t(track) * diskTrackBytes;
    return sectorFileOffset(d.imageKind, track, 0);
}

// Headered images hold exactly their tracks: writing past them would change the file's
// length, and the next open would take it for another kind with every sector shifted.
bool trackInImage(int index, uint16_t track) {
    const ImageKind kind = drives[index].imageKind;
    const bool inImage = (kind == ImageKind::SimSystem || kind == ImageKind::TwoMg) ? track < diskTracks
                                                                                  : track < maxTracksInFile;
    if (!inImage || !files[index].fixedLength) return inImage;
    // An image a state image named is never extended: only tracks the file already holds.
    const uint32_t end = kind == ImageKind::Nibble ? (uint32_t(track) + 1) * nibbleTrackLength
                                                   : trackStart(index, track) + diskTrackBytes;
    return end <= files[index].actualLength;
}

// Whether the file's real length is one this kind can be written back to without damage.
bool lengthFits(int index) {
    const uint32_t length = files[index].actualLength;
    switch (drives[index].imageKind) {
    case ImageKind::Nibble:
        return length % nibbleTrackLength == 0 && length >= nibbleImageLength &&
               length <= maxTracksInFile * nibbleTrackLength;
    case ImageKind::SimSystem: return length == simSystemHeaderLength + sectorImageLength;
    case ImageKind::TwoMg:
        return files[index].twoMg.valid || length >= twoMgHeaderLength + sectorImageLength;
    case ImageKind::Woz: return isWoz(index);   // checked whole when it was opened
    default:
        return length % diskTrackBytes == 0 && length >= sectorImageLength &&
               length <= maxTracksInFile * diskTrackBytes;
    }
}

void updateProtection(int index) {
    DiskDrive& d = drives[index];
    // A WOZ image is written only through the path found for it at opening, and only one that
    // may be written is given a path.
    const bool locked = (d.imageKind == ImageKind::TwoMg && files[index].twoMg.locked) ||
                        (isWoz(index) && files[index].wozFolder < 0);
    d.writeProtected = (d.fileHandle < 0 || files[index].fileReadOnly || locked || !lengthFits(index)) ? 1 : 0;
}

// The file's own length, and the one the drive works with: never less than a whole 140K image.
void setActualLength(int index, uint32_t length) {
    files[index].actualLength = length;
    drives[index].fileLength = length < sectorImageLength ? sectorImageLength : length;
}

// Reads as much of `count` bytes at `offset` as the file supplies; returns the bytes read.
size_t readAt(int handle, uint8_t* bytes, size_t count, uint32_t offset) {
    size_t done = 0;
    readAll(handle, bytes, count, off_t(offset), done);   // an error keeps what came before it
    return done;
}

void readTwoMgHeader(int index) {
    uint8_t header[twoMgHeaderLength];
    const size_t got = readAt(drives[index].fileHandle, header, sizeof header, 0);
    files[index].twoMg = parseTwoMgHeader(header, got, files[index].actualLength);
}

// A quarter track as "17.25", for messages.
void describeQuarterTrack(uint16_t quarter, char* text, size_t size) {
    std::snprintf(text, size, "%u.%02u", unsigned(quarter / 4), unsigned(quarter % 4) * 25);
}

__attribute__((format(printf, 3, 4))) void logEvent(int index, uint32_t at, const char* format, ...) {
    if (diskLog == nullptr) return;
    logClock += uint32_t(at - logLast);
    logLast = at;
    va_list arguments;
    va_start(arguments, format);
    bool ok = std::fprintf(diskLog, "%llu drive %d ", static_cast<unsigned long long>(logClock), index + 1) > 0;
    ok = ok && std::vfprintf(diskLog, format, arguments) >= 0 && std::fputc('\n', diskLog) != EOF;
    va_end(arguments);
    if (!ok) diskLogFailed = true;
}

// The head's place for the trace: a WOZ image's quarter track, or the half-track of the others.
uint16_t quarterOf(int index);

// The first read or write on the track under the head since it moved there, for the trace.
void logUse(int index, uint8_t use, uint32_t at) {
    if (diskLog == nullptr || (loggedUse[index] & use)) return;
    loggedUse[index] |= use;
    char where[12];
    describeQuarterTrack(quarterOf(index), where, sizeof where);
    logEvent(index, at, "%s %s", use == loggedRead ? "read" : "write", where);
}

void logHead(int index, uint32_t at) {
    loggedUse[index] = 0;
    if (diskLog == nullptr) return;
    char where[12];
    describeQuarterTrack(quarterOf(index), where, sizeof where);
    logEvent(index, at, "head %s", where);
}

// Says what a WOZ track needs to tell the user, each thing once per image.
void noteWozTrack(int index, uint8_t notes) {
    DriveFile& file = files[index];
    const DiskDrive& d = drives[index];
    const uint8_t fresh = uint8_t(notes & ~file.wozNoted);
    file.wozNoted |= notes;
    if (fresh == 0) return;
    char where[12];   // the longest a quarter track can be: "16383.75"
    describeQuarterTrack(quarterOf(index), where, sizeof where);
    char brief[32];
    if (fresh & wozNoteFlux) {
        std::snprintf(brief, sizeof brief, "track %s is flux only", where);
        reportLostWrite(index, brief,
                        "Drive %d: track %s of %s is stored as flux timing, which is read but never written; what the "
                        "Apple writes there is lost.", index + 1, where, d.fileName);
    }
    if (fresh & wozNoteCut) {
        std::snprintf(brief, sizeof brief, "track %s cut short", where);
        if (bitLevel(index))
            reportTrack(index, brief, "Drive %d: track %s of %s is longer than %u bits; the rest is cut, and it is not "
                        "written.", index + 1, where, d.fileName, unsigned(bitTrackBytes * 8));
        else
            reportTrack(index, brief,
                        "Drive %d: track %s of %s is longer than %u nibbles; the rest is cut, and it is not written.",
                        index + 1, where, d.fileName, unsigned(trackBufferSize));
    }
    if (fresh & wozNoteRead) {
        std::snprintf(brief, sizeof brief, "track %s unreadable", where);
        reportTrack(index, brief, "Drive %d: track %s of %s could not be read; it reads as no data.", index + 1, where,
                    d.fileName);
    }
    if (fresh & wozNoteNoTrack) {
        std::snprintf(brief, sizeof brief, "write lost at %s", where);
        reportLostWrite(index, brief,
                        "Drive %d: %s holds no track at %s to write on; what the Apple writes there is lost.",
                        index + 1, d.fileName, where);
    }
}

// The head sits on quarter track 2 x its half-track position. The ring keeps the track's own
// length in nibbles; where nothing readable is recorded, the latch never fills (all $00).
void loadWozRing(int index) {
    DiskDrive& d = drives[index];
    DriveFile& file = files[index];
    const uint16_t quarter = uint16_t(2 * d.headPosition);
    const WozTrackLoad load = loadWozTrack(d.fileHandle, file.woz, quarter, wozRing);
    wozRingTrack = load.flux ? wozNoTrack : load.track;   // read from flux timing: nothing to write back into
    wozRingFlux = load.flux;
    if (wozRing.count == 0) {
        std::memset(controller.trackBuffer, 0x00, trackBufferSize);
        controller.ringLength = controller.trackLength;
        wozRingTrack = wozNoTrack;
    } else {
        controller.ringLength = wozRing.count;
    }
    noteWozTrack(index, uint8_t((wozRing.cut ? wozNoteCut : 0) | (load.readFailed ? wozNoteRead : 0)));
}

// Whether what the Apple writes can go into the WOZ track in the buffer: only a track that is
// recorded as bits and was read whole.
bool wozRingWritable() { return wozRingTrack != wozNoTrack && !wozRing.cut; }

// The WOZ track in the buffer, or in the bit stream (`cells`), goes into a new copy of the
// file, which then takes its name. false when it told the user of a problem, as saveTrack does.
bool saveWozRing(int index, bool cells) {
    DiskDrive& d = drives[index];
    DriveFile& file = files[index];
    if (cells ? streamTrack == wozNoTrack : !wozRingWritable()) return true;
    char where[12];
    describeQuarterTrack(cells ? driveBits[index].quarter : uint16_t(2 * controller.bufferTrack), where, sizeof where);
    char brief[32];
    std::snprintf(brief, sizeof brief, "track %s not written", where);
    // The name must still lead to the file we read: one put there since is not ours to replace.
    struct stat named{}, held{};
    if (fstatat(file.wozFolder, file.wozName, &named, AT_SYMLINK_NOFOLLOW) != 0 || fstat(d.fileHandle, &held) != 0 ||
        !sameFile(named, held)) {
        reportLostWrite(index, brief,
                        "Drive %d: %s was replaced or removed since it was opened; track %s is not written.", index + 1,
                        d.fileName, where);
        return false;
    }
    const WozWrite result = cells ? writeWozTrackBits(d.fileHandle, file.wozFolder, file.wozName, file.woz, streamTrack, streamCells)
                                  : writeWozTrack(d.fileHandle, file.wozFolder, file.wozName, file.woz, wozRingTrack, wozRing);
    if (result != WozWrite::Ok) {
        const char* why = result == WozWrite::CannotReplace ? "no new copy of it can be made beside it"
                          : result == WozWrite::ReadFailed ? "it could not be read" : "the new copy could not be written";
        reportLostWrite(index, brief, "Drive %d: track %s of %s is not written (%s); the file is as it was.",
                        index + 1, where, d.fileName, why);
        return false;
    }
    // The descriptor still reads the old file, which has lost its name: read the new one from now on.
    const int handle = openInFolder(file.wozFolder, file.wozName, O_RDWR);
    if (handle < 0) {
        reportTrack(index, "written, now read-only",
                    "Drive %d: %s was written but cannot be opened again; nothing more is written to it.", index + 1,
                    d.fileName);
        d.writeProtected = 1;
        return false;
    }
    close(d.fileHandle);
    d.fileHandle = handle;
    return true;
}

// Where a sector or nibble image's track lies under a head that moves in quarter tracks: track t
// from quarter track 4t - 1 to 4t + 1, as a Disk II writes it; nothing at 4t + 2, between two.
uint16_t imageTrackAt(uint8_t quarter) {
    const uint16_t track = uint16_t((quarter + 1) / 4);
    return quarter % 4 == 2 || track >= maxTracksInFile ? noStreamKey : track;
}

// What lies under the head at a quarter track: a flux track (0x100 on), a bit track, or nothing.
uint16_t trackKeyAt(int index, uint8_t quarter) {
    if (!isWoz(index)) return imageTrackAt(quarter);
    const WozImage& woz = files[index].woz;
    if (woz.fluxMap[quarter] != wozNoTrack) return uint16_t(0x100 | woz.fluxMap[quarter]);
    return woz.map[quarter] != wozNoTrack ? woz.map[quarter] : noStreamKey;
}

// A sector or nibble image's track as cells in the stream: its nibbles, laid out as in "Like real
// drives" (a sector track over 6,250 nibbles with a formatted disk's gaps, a nibble track as its
// 6,656 are stored), with each sync byte ten cells long. Where no track lies, nothing.
WozTrackLoad loadImageTrackCells(int index, uint8_t quarter) {
    WozTrackLoad load{wozNoTrack, 0, 0, 0, 0};
    const uint16_t track = imageTrackAt(quarter);
    if (track == noStreamKey) return load;
    const DiskDrive& d = drives[index];
    uint32_t count = realTrackLength;
    if (d.imageKind == ImageKind::Nibble) {
        std::memset(cellNibbles, 0xFF, sizeof cellNibbles);
        readAt(d.fileHandle, cellNibbles, nibbleTrackLength, uint32_t(track) * nibbleTrackLength);
        count = nibbleTrackLength;
    } else {
        std::memset(trackBytes, 0, sizeof trackBytes);
        if (trackInImage(index, track)) readAt(d.fileHandle, trackBytes, sizeof trackBytes, trackStart(index, track));
        nibblizeTrack(trackBytes, prodosOrder(index), uint8_t(track), cellNibbles, realTrackLength);
    }
    load.bitCount = cellsFromNibbles(cellNibbles, count, streamCells, sizeof streamCells);
    load.track = trackInImage(index, track) ? uint8_t(track) : wozNoTrack;
    return load;
}

// The track under the drive's head into the stream. Its position keeps the same share of the
// revolution as on the track before, as on a disk that kept turning while the head moved.
// Where nothing is recorded the cells are all quiet, which the amplifier reads as noise.
void loadStreamTrack(int index) {
    DiskDrive& d = drives[index];
    DriveBits& b = driveBits[index];
    if (streamDrive >= 0 && streamDrive != index) {
        driveBits[streamDrive].position = stream.position;
        driveBits[streamDrive].bitCount = stream.bitCount;
    } else if (streamDrive == index) {
        b.position = stream.position;
        b.bitCount = stream.bitCount;
    }
    // no length known (a fresh drive, a state image's place): the position is taken as it stands
    const uint32_t oldLength = b.bitCount;
    const WozTrackLoad load = isWoz(index) ? loadWozTrackBits(d.fileHandle, files[index].woz, b.quarter, streamCells,
                                                               sizeof streamCells)
                                           : loadImageTrackCells(index, b.quarter);
    if (load.bitCount == 0) std::memset(streamCells, 0, sizeof streamCells);
    stream.bitCount = load.bitCount != 0 ? load.bitCount : (oldLength != 0 ? oldLength : nominalTrackBits);
    stream.bitTiming = isWoz(index) ? files[index].woz.bitTiming : standardBitTiming;
    stream.position = oldLength != 0 ? uint32_t(uint64_t(b.position % oldLength) * stream.bitCount / oldLength)
                                     : b.position % stream.bitCount;
    stream.lastCycle = processor->cycles;
    streamForgetAhead(stream);
    streamTrack = load.bitCount != 0 && !load.flux && !load.cut ? load.track : wozNoTrack;
    streamFlux = load.flux;
    stream.writeEnabled = streamTrack != wozNoTrack && !d.writeProtected;
    streamDrive = int16_t(index);
    streamKey = trackKeyAt(index, b.quarter);
    b.position = stream.position;
    b.bitCount = stream.bitCount;
    d.trackDirty = 0;
    d.trackStale = 0;
    d.stopHit = 0;
    noteWozTrack(index, uint8_t((load.cut ? wozNoteCut : 0) | (load.readFailed ? wozNoteRead : 0)));
}

void loadTrack(int index) {
    DiskDrive& d = drives[index];
    if (bitLevel(index)) {
        loadStreamTrack(index);
        return;
    }
    const uint16_t track = trackOf(d);
    uint8_t* buffer = controller.trackBuffer;
    controller.ringLength = controller.trackLength;
    if (isWoz(index)) {
        loadWozRing(index);
    } else if (d.imageKind == ImageKind::Nibble) {
        std::memset(buffer, 0xFF, trackBufferSize);
        readAt(d.fileHandle, buffer, nibbleTrackLength, uint32_t(track) * nibbleTrackLength);
    } else {
        std::memset(trackBytes, 0, sizeof trackBytes);
        if (trackInImage(index, track)) readAt(d.fileHandle, trackBytes, sizeof trackBytes, trackStart(index, track));
        nibblizeTrack(trackBytes, prodosOrder(index), uint8_t(track), buffer, controller.trackLength);
    }
    d.trackDirty = 0;
    d.trackStale = 0;
    d.stopHit = 0;
    controller.bufferDrive = int16_t(index);
    controller.bufferTrack = placeOf(index);
}

// The cells of a sector or nibble track in the stream back as the nibbles a reader's latch
// gathers from them, into cellNibbles, `length` of them: a nibble track's 6,656 from the cell
// its first nibble was laid at (what no nibble fills is sync), a sector track's as the ring
// they make. false, with the user told and nothing to write, when they do not fit the kind.
bool nibblesFromCells(int index, uint16_t track, uint16_t& length) {
    WozRing ring{cellNibbles, cellZeros, cellNibbleRoom, 0, 0, 0};
    wozBitsToNibbles(streamCells, stream.bitCount, ring);
    length = uint16_t(ring.count < trackBufferSize ? ring.count : trackBufferSize);
    if (drives[index].imageKind != ImageKind::Nibble) return true;
    // the nibble whose first cell lies nearest after cell 0 is the file's first, as it was read
    uint32_t first = 0, nearest = UINT32_MAX, at = ring.startBit;
    for (uint32_t k = 0; k < ring.count; ++k) {
        at = uint32_t((at + ring.zerosBefore[k]) % stream.bitCount);
        if (at < nearest) {
            nearest = at;
            first = k;
        }
        at = (at + 8) % stream.bitCount;
    }
    uint32_t count = ring.count;
    std::rotate(cellNibbles, cellNibbles + first, cellNibbles + count);
    // A write's splices can leave a nibble more or fewer than the file's 6,656: the longest run
    // of sync bytes gives or takes them, as the gaps between a disk's sectors do.
    uint32_t runStart = 0, runLength = 0;
    for (uint32_t k = 0; k < count;) {
        uint32_t end = k;
        while (end < count && cellNibbles[end] == 0xFF) ++end;
        if (end - k > runLength) {
            runStart = k;
            runLength = end - k;
        }
        k = end == k ? k + 1 : end;
    }
    if (ring.cut || (count > nibbleTrackLength && runLength < count - nibbleTrackLength + fewestSyncBytes)) {
        char brief[32];
        std::snprintf(brief, sizeof brief, "track %u not written", unsigned(track));
        reportLostWrite(index, brief, "Drive %d: what the Apple wrote on track %u of %s makes more nibbles than the %u "
                    "of a track of its nibble image, even with sync bytes left out; the track is not written.",
                    index + 1, unsigned(track), drives[index].fileName, unsigned(nibbleTrackLength));
        return false;
    }
    if (count > nibbleTrackLength) {
        const uint32_t excess = count - nibbleTrackLength;
        std::memmove(cellNibbles + runStart, cellNibbles + runStart + excess, count - runStart - excess);
    } else if (count < nibbleTrackLength) {
        const uint32_t missing = nibbleTrackLength - count;
        const uint32_t where = runLength != 0 ? runStart : count;
        std::memmove(cellNibbles + where + missing, cellNibbles + where, count - where);
        std::memset(cellNibbles + where, 0xFF, missing);
    }
    length = trackBufferSize;
    return true;
}

// Writes the track back to the drive and track it was loaded for, never to another: the buffer,
// or the stream's cells as nibbles. false when it had a problem to tell (driveMessage has it): a
// track not written, or not all of it, or an image that can take no more writes.
bool saveTrack(int index) {
    DiskDrive& d = drives[index];
    if (!d.trackDirty) return true;
    d.trackDirty = 0;
    const bool cells = streamDrive == index;
    if (cells && isWoz(index)) return d.writeProtected || saveWozRing(index, true);
    if ((!cells && controller.bufferDrive != index) || d.writeProtected || d.fileHandle < 0) return true;
    if (isWoz(index)) return saveWozRing(index, false);
    const uint16_t track = cells ? streamTrack : controller.bufferTrack;
    if (track == wozNoTrack || !trackInImage(index, track)) return true;
    uint8_t* buffer = controller.trackBuffer;
    uint16_t length = controller.trackLength;
    if (cells) {
        if (!nibblesFromCells(index, track, length)) return false;
        buffer = cellNibbles;
    } else {
        for (uint16_t p = controller.trackLength; p < trackBufferSize; ++p) buffer[p] = 0xFF;
    }
    bool written = true;
    uint32_t missing = 0;
    if (d.imageKind == ImageKind::Nibble) {
        written = writeAll(d.fileHandle, buffer, nibbleTrackLength, uint32_t(track) * nibbleTrackLength);
    } else {
        denibblizeTrack(buffer, length, decodedTrack);
        // Sectors in file order, so that each run of found sectors is one write; a sector
        // not found is left as it is in the file.
        const uint8_t* order = sectorInterleave(prodosOrder(index));
        uint8_t foundAt[diskSectorsPerTrack] = {};
        for (uint16_t s = 0; s < diskSectorsPerTrack; ++s) {
            if (!decodedTrack.found[s]) {
                ++missing;
                continue;
            }
            foundAt[order[s]] = 1;
            std::memcpy(trackBytes + order[s] * diskSectorSize, decodedTrack.bytes[s], diskSectorSize);
        }
        const uint32_t start = trackStart(index, track);
        for (uint32_t first = 0; first < diskSectorsPerTrack;) {
            if (!foundAt[first]) {
                ++first;
                continue;
            }
            uint32_t end = first;
            while (end < diskSectorsPerTrack && foundAt[end]) ++end;
            written &= writeAll(d.fileHandle, trackBytes + first * diskSectorSize, (end - first) * diskSectorSize,
                               start + first * diskSectorSize);
            first = end;
        }
    }
    // the Apple cannot be told, but the user can
    char brief[32];
    if (!written) {
        std::snprintf(brief, sizeof brief, "track %u not written", unsigned(track));
        reportLostWrite(index, brief, "Drive %d: track %u of %s could not be written.", index + 1, track, d.fileName);
    } else if (cells && missing != 0) {
        // bits the Apple wrote that make no sector of ours cannot go into a sector image
        std::snprintf(brief, sizeof brief, "track %u partly written", unsigned(track));
        reportLostWrite(index, brief, "Drive %d: %u of the 16 sectors of track %u of %s cannot be read from what the "
                    "Apple wrote there; they stay in the file as they were.", index + 1, unsigned(missing),
                    unsigned(track), d.fileName);
    }
    struct stat info{};
    if (fstat(d.fileHandle, &info) == 0) setActualLength(index, uint32_t(info.st_size));
    return written && (!cells || missing == 0);
}

void stopMotor(int index, uint32_t at) {
    DiskDrive& d = drives[index];
    // a finished write reaches the file now, not when the head next moves
    if (d.motorOn) {
        saveTrack(index);
        logEvent(index, at, "motor stopped");
    }
    d.motorOn = 0;
    driveBits[index].runningDown = 0;
}

void updateLights(bool force) {
    for (int i = 0; i < 2; ++i) {
        const uint8_t colour = drives[i].motorOn ? lightOn : lightOff;
        if (force || lightShown[i] != colour) {
            setIndicatorPixel(lightColumns[i], lightRow, colour);
            lightShown[i] = colour;
        }
    }
}

void resetController() { controller = powerOnController(); }

// The drive's head back at track 0 with no phase on and no track in the stream.
void forgetStream(int index) {
    driveBits[index] = DriveBits{};
    loggedUse[index] = 0;
    if (streamDrive == index) {
        streamDrive = -1;
        streamKey = noStreamKey;
        streamTrack = wozNoTrack;
    }
}

void clearDrive(int index) {
    DiskDrive& d = drives[index];
    d.fileHandle = diskNoHandle;
    d.fileLength = 0;
    d.writeProtected = 1;
    d.trackDirty = 0;
    d.trackStale = 1;
    if (files[index].wozFolder >= 0) close(files[index].wozFolder);
    files[index] = DriveFile{};
}

// The conditions every store into the track buffer obeys.
bool mayStore(int index) {
    const DiskDrive& d = drives[index];
    return d.motorOn && !d.writeProtected && onDataPosition(index) && controller.bufferDrive == index &&
           controller.bufferTrack == placeOf(index) && !d.trackStale && (!isWoz(index) || wozRingWritable());
}

// The stream turns one nibble per 32 cycles; a writer that falls behind leaves $00 nibbles.
uint32_t advanceStream(int index, uint32_t now) {
    const DiskDrive& d = drives[index];
    int32_t passed = int32_t(now - controller.cycleReference);
    if (passed < 0) {   // the clock went back (processor reset, state load): start afresh
        controller.cycleReference = now;
        passed = 0;
    }
    uint32_t elapsed = uint32_t(passed);
    if (elapsed == cyclesPerNibble - 1) elapsed = cyclesPerNibble;
    controller.elapsed = elapsed;
    const uint32_t nibbles = elapsed / cyclesPerNibble;
    controller.leftover = elapsed % cyclesPerNibble;
    if (nibbles == 0) return 0;
    const uint16_t length = controller.ringLength;
    uint32_t position = controller.streamPosition % length;
    if (d.q7 && nibbles > 1 && mayStore(index)) {
        const uint32_t fill = nibbles - 1 < length ? nibbles - 1 : length;
        for (uint32_t k = 1; k <= fill; ++k) controller.trackBuffer[(position + k) % length] = 0x00;
        drives[index].trackDirty = 1;
    }
    controller.streamPosition = uint16_t((position + nibbles % length) % length);
    return nibbles;
}

void dataAccess(int index, uint8_t n, uint32_t now) {
    DiskDrive& d = drives[index];
    if (d.trackStale && onDataPosition(index)) {
        loadTrack(index);
        controller.streamPosition = 0;
    }
    const uint16_t length = controller.ringLength;
    controller.streamPosition = uint16_t(controller.streamPosition % length);
    uint8_t* buffer = controller.trackBuffer;
    switch (n) {
    case 12: d.q6 = 0; break;
    case 13: d.q6 = 1; break;
    case 14:
        // write mode ends before the nibble time is over: the rest of the cell is sync
        if (d.q7 && controller.elapsed < cyclesPerNibble) {
            if (mayStore(index)) {
                buffer[controller.streamPosition] = 0xFF;
                d.trackDirty = 1;
            }
            controller.elapsed = cyclesPerNibble;
            controller.leftover = 0;
        }
        d.q7 = 0;
        break;
    default:
        // The first nibble written starts a fresh cell: otherwise a writer that switches on
        // soon after its last read would find two cells passed at its second store and leave
        // a $00 nibble after its first.
        if (!d.q7) {
            controller.leftover = 0;
            controller.cycleReference = now;
        }
        d.q7 = 1;
        break;
    }
    if (!d.motorOn) {
        // an idle drive's data register reads as changing garbage
        if (!controller.writeAccess) controller.dataLatch = uint8_t(now & 0xFF);
        return;
    }
    if (d.q7) {
        if (!controller.writeAccess || !mayStore(index)) {
            if (controller.writeAccess && isWoz(index) && !d.writeProtected && !d.trackStale && wozRingTrack == wozNoTrack)
                noteWozTrack(index, wozRingFlux ? wozNoteFlux : wozNoteNoTrack);
            return;
        }
        if (controller.oneNibblePerAccess) {
            buffer[controller.streamPosition] = controller.dataLatch;
            controller.streamPosition = uint16_t((controller.streamPosition + 1) % length);
        } else {
            if (controller.elapsed >= cyclesPerNibble) {
                if (controller.elapsed <= lateWriteLimit) controller.leftover = 0;
                controller.cycleReference = now - controller.leftover;
            }
            buffer[controller.streamPosition] = controller.dataLatch;
        }
        d.trackDirty = 1;
        return;
    }
    if (d.q6) {
        controller.dataLatch = d.writeProtected ? 0xFF : 0x00;
        return;
    }
    if (controller.oneNibblePerAccess) {
        controller.dataLatch = buffer[controller.streamPosition];
        controller.streamPosition = uint16_t((controller.streamPosition + 1) % length);
    } else if (controller.elapsed < cyclesPerNibble) {
        controller.dataLatch = 0x00;   // no new nibble yet: bit 7 clear
    } else {
        controller.dataLatch = buffer[controller.streamPosition];
        controller.cycleReference = now - controller.leftover;
    }
}

void selectDrive(int index) {
    const int old = controller.currentDrive;
    if (index == old) return;
    saveTrack(old);
    controller.currentDrive = uint16_t(index);
    // the running motor, and its timer if it is running down, go to the drive now enabled
    if (drives[old].motorOn) {
        drives[index].motorOn = 1;
        motorRan[index] = 1;
        driveBits[index].runningDown = driveBits[old].runningDown;
        driveBits[index].offCycle = driveBits[old].offCycle;
        logEvent(index, processor->cycles, "motor on");
    }
    drives[old].motorOn = 0;
    driveBits[old].runningDown = 0;
    loadTrack(index);
    controller.streamPosition = 0;
}

void moveHead(int index, int16_t position) {
    DiskDrive& d = drives[index];
    if (position < 0) {
        position = 0;
        d.stopHit = 1;
    } else if (position > maxHeadPosition) {
        position = maxHeadPosition;
        d.stopHit = 1;
    }
    if (position == d.headPosition) return;
    saveTrack(index);
    d.headPosition = position;
    d.trackStale = 1;
    logHead(index, processor->cycles);
}

// The stream brought to `now` while the drive's motor turns (a stopped disk does not move), and
// what the cells written meanwhile mean for the track.
void turnStream(int index, uint32_t now) {
    if (streamDrive != index) return;
    if (!drives[index].motorOn) {
        stream.lastCycle = now;
        streamForgetAhead(stream);
        return;
    }
    streamCatchUp(stream, now);
    if (stream.wrote) {
        stream.wrote = 0;
        drives[index].trackDirty = 1;
        logUse(index, loggedWrite, now);
    }
}

// The motor's timer runs out a second after the motor-off access: the disk stops there.
void finishRunDown(int index, uint32_t now) {
    DriveBits& b = driveBits[index];
    if (!b.runningDown || uint32_t(now - b.offCycle) < runDownCycles) return;
    const uint32_t stopped = b.offCycle + runDownCycles;
    turnStream(index, stopped);
    b.runningDown = 0;
    stopMotor(index, stopped);
    stream.lastCycle = now;
    streamForgetAhead(stream);
}

// The stepper's magnets pull the head (in quarter tracks) towards the phases that are on: one
// phase holds it on its own half-track, two neighbours between them; a phase two half-tracks
// away pulls it neither way. Phase n holds half-tracks n, n + 4, n + 8 and so on.
int pulledQuarter(int quarter, uint8_t magnets) {
    for (int settle = 0; settle < 4; ++settle) {
        int pull = 0, count = 0;
        for (int phase = 0; phase < 4; ++phase) {
            if (!(magnets & (1 << phase))) continue;
            int distance = (2 * phase - (quarter & 7) + 8) & 7;
            if (distance > 4) distance -= 8;
            if (distance == 4) continue;
            pull += distance;
            ++count;
        }
        if (count == 0) break;
        const int step = (2 * pull + (pull > 0 ? count : -count)) / (2 * count);   // rounded
        if (step == 0) break;
        quarter += step;
    }
    return quarter < 0 ? 0 : (quarter > lastQuarterTrack ? lastQuarterTrack : quarter);
}

void stepBitHead(int index, uint32_t now) {
    DiskDrive& d = drives[index];
    DriveBits& b = driveBits[index];
    const int quarter = pulledQuarter(b.quarter, b.magnets);
    if (quarter == b.quarter) return;
    b.quarter = uint8_t(quarter);
    d.headPosition = int16_t(quarter / 2);
    logHead(index, now);
    // a quarter track that holds the same track keeps streaming it, cell for cell
    if (trackKeyAt(index, b.quarter) == streamKey && streamDrive == index) return;
    saveTrack(index);
    loadStreamTrack(index);
}

// Every access to a drive that turns as bit cells: the disk has turned since the last one, then
// the switch acts, and the data register answers as the card's sequencer leaves it.
void bitAccess(int index, uint8_t n, uint32_t now) {
    DiskDrive& d = drives[index];
    DriveBits& b = driveBits[index];
    finishRunDown(index, now);
    if (streamDrive != index || d.trackStale) loadStreamTrack(index);
    turnStream(index, now);
    if (n < 8) {
        const uint8_t bit = uint8_t(1 << (n >> 1));
        b.magnets = (n & 1) ? uint8_t(b.magnets | bit) : uint8_t(b.magnets & ~bit);
        if (n & 1) d.phase = uint16_t(n >> 1);
        // the stepper has power while the drive is enabled, run-down included
        if (d.motorOn) stepBitHead(index, now);
        return;
    }
    if (n == 8) {
        if (d.motorOn && !b.runningDown) {
            b.runningDown = 1;
            b.offCycle = now;
            logEvent(index, now, "motor off");
            saveTrack(index);   // a finished write reaches the file now; the disk runs on
        }
        return;
    }
    if (n == 9) {
        if (!d.motorOn) {
            d.motorOn = 1;
            stream.lastCycle = now;
            streamForgetAhead(stream);
            loggedUse[index] = 0;
            logEvent(index, now, "motor on");
        } else if (b.runningDown) {
            logEvent(index, now, "motor on");
        }
        b.runningDown = 0;
        motorRan[index] = 1;
        return;
    }
    switch (n) {
    case 12: d.q6 = 0; break;
    case 13: d.q6 = 1; break;
    case 14: d.q7 = 0; break;
    default: d.q7 = 1; break;
    }
    streamSetMode(stream, d.q7 ? StreamMode::Write : (d.q6 ? StreamMode::Sense : StreamMode::Read));
    stream.writeEnabled = streamTrack != wozNoTrack && !d.writeProtected ? 1 : 0;
    if (!d.motorOn) {
        // an idle drive's data register reads as changing garbage
        if (!controller.writeAccess) controller.dataLatch = uint8_t(now & 0xFF);
        return;
    }
    if (d.q7) {
        if (!controller.writeAccess) {
            controller.dataLatch = stream.shift;
            return;
        }
        streamLoad(stream, controller.dataLatch);
        if (stream.writeEnabled) {
            d.trackDirty = 1;   // whatever the next cells hold, the track may have changed
            logUse(index, loggedWrite, now);
        } else if (!d.writeProtected) {
            noteWozTrack(index, streamFlux ? wozNoteFlux : wozNoteNoTrack);
        }
        return;
    }
    if (d.q6) {
        controller.dataLatch = d.writeProtected ? 0xFF : 0x00;
        return;
    }
    controller.dataLatch = streamRegister(stream);
    if (!controller.writeAccess) logUse(index, loggedRead, now);
}

void writeWord(uint8_t* at, uint16_t value) {
    at[0] = uint8_t(value & 0xFF);
    at[1] = uint8_t(value >> 8);
}

uint16_t readWord(const uint8_t* at) { return uint16_t(at[0] | at[1] << 8); }

void refreshPollReady() {
    const int index = controller.currentDrive;
    const DiskDrive& d = drives[index];
    const bool reading = d.motorOn && !d.q6 && !d.q7 && !d.trackStale && onDataPosition(index);
    if (bitLevel(index)) {
        // the short way for cells: nothing to tell the trace, no motor timer to watch
        const bool quiet = diskLog == nullptr || (loggedUse[index] & loggedRead);
        pollReady = reading && streamDrive == index && !driveBits[index].runningDown && quiet ? Poll::Bits : Poll::Full;
        return;
    }
    pollReady = !reading ? Poll::Full : (controller.oneNibblePerAccess ? Poll::OneNibble : Poll::Timed);
}

// Every access but the common poll: the whole sequence of stream, action, data path, head.
__attribute__((noinline)) uint8_t fullAccess(uint8_t n, uint32_t now) {
    const int index = controller.currentDrive;
    DiskDrive& d = drives[index];
    if (bitLevel(index)) {
        if (n == 10 || n == 11) {
            finishRunDown(index, now);
            turnStream(index, now);
            selectDrive(n - 10);
        } else {
            bitAccess(index, n, now);
        }
        updateLights(false);
        refreshPollReady();
        return controller.dataLatch;
    }
    const bool timed = !controller.oneNibblePerAccess && onDataPosition(index);
    const uint32_t referenceBefore = controller.cycleReference;
    const bool loadDue = d.trackStale;
    const uint32_t passed = timed ? advanceStream(index, now) : 0;
    const int16_t oldPosition = d.headPosition;
    int16_t newPosition = oldPosition;
    if (n < 8) {
        if (n & 1) {
            const uint16_t p = uint16_t((n - 1) / 2);
            if (d.motorOn) {
                // The magnet pulls the head from where it really sits, not from the phase last
                // switched on: after a phase opposite the head (which leaves it in place) the
                // next neighbouring phase must still step from the head. ProDOS's own driver
                // does exactly that when it starts out believing the head is on track 0.
                const uint16_t headPhase = uint16_t(oldPosition & 3);
                if (p == ((headPhase + 1) & 3)) ++newPosition;
                else if (p == ((headPhase + 3) & 3)) --newPosition;
                d.phase = p;
            }
        }
    } else if (n == 8) {
        if (d.motorOn) logEvent(index, now, "motor off");
        stopMotor(index, now);
    } else if (n == 9) {
        if (!d.motorOn) {
            loggedUse[index] = 0;
            logEvent(index, now, "motor on");
        }
        d.motorOn = 1;
        motorRan[index] = 1;
    } else if (n < 12) {
        selectDrive(n - 10);
    } else {
        dataAccess(index, n, now);
    }
    if (newPosition != oldPosition) moveHead(index, newPosition);
    // An access that took no nibble (a switch, a sense, a refused store) has counted the
    // nibbles that passed: the last of them stays due, so the next access neither counts them
    // again, which would turn the disk faster than time, nor misses the one under the head.
    if (passed > 0 && !loadDue && !d.trackStale && controller.cycleReference == referenceBefore) {
        const uint16_t length = controller.ringLength;
        controller.streamPosition = uint16_t((controller.streamPosition + length - 1) % length);
        controller.cycleReference = now - controller.leftover - cyclesPerNibble;
    }
    updateLights(false);
    refreshPollReady();
    return controller.dataLatch;
}

// What every opening starts with: the old image closed (its modified track written back) and
// the drive's file and message cleared.
void emptyForOpening(int index) {
    if (drives[index].fileHandle >= 0) closeDrive(index + 1);
    clearDrive(index);
    driveMessages[index][0] = '\0';
    if (controller.bufferDrive == index) controller.bufferDrive = -1;
    forgetStream(index);
}

// The second half of opening, with the file open (or `handle` negative): the checks, the kind
// and the protection. With `wholeImageOnly`, a length that is no whole image of its kind leaves
// the drive empty rather than read-only, and the file is never written past its length.
int attachImage(int index, int handle, bool readOnly, bool wholeImageOnly) {
    const int drive = index + 1;
    DiskDrive& d = drives[index];
    struct stat info{};
    // A WOZ file is known by its first bytes, whatever kind the drive was given: read as any
    // other kind, its bits would make nonsense sectors, and writing them would ruin it.
    const bool plainFile = handle >= 0 && fstat(handle, &info) == 0 && S_ISREG(info.st_mode);
    bool woz = false;
    if (plainFile) {
        uint8_t start[wozHeaderLength];
        woz = looksLikeWoz(start, readAt(handle, start, sizeof start, 0));
    }
    const off_t largest = off_t(woz ? wozLargestFile : diskLargestImageFile);
    if (handle >= 0 && (!plainFile || info.st_size > largest)) {
        report(index, "Drive %d: %s is not a disk image file.", drive, d.fileName);
        close(handle);
        handle = diskNoHandle;
    }
    if (handle >= 0) {
        d.fileHandle = handle;
        files[index].fileReadOnly = readOnly ? 1 : 0;
        setActualLength(index, uint32_t(info.st_size));
    }
    if (handle >= 0 && woz) {
        const WozStatus status = readWozImage(handle, files[index].actualLength, files[index].woz);
        if (status != WozStatus::Ok) {
            char why[96];
            describeWozStatus(status, files[index].woz, why, sizeof why);
            report(index, "Drive %d: %s %s; not opened.", drive, d.fileName, why);
            close(handle);
            clearDrive(index);
            handle = diskNoHandle;
        } else {
            DriveFile& file = files[index];
            d.imageKind = ImageKind::Woz;
            if (file.woz.writeProtected)
                report(index, "Drive %d: %s is marked write-protected in its WOZ header; opened read-only.", drive,
                       d.fileName);
            else if (file.woz.writeHints)
                report(index, "Drive %d: %s holds write hints for real floppies (a WRIT chunk) that writing would "
                       "make wrong; opened read-only.", drive, d.fileName);
            else if (file.woz.sharedBlocks)
                report(index, "Drive %d: %s has tracks that share blocks, so writing one would change another; "
                       "opened read-only.", drive, d.fileName);
            else if (!readOnly &&
                     (file.wozFolder = openFolderHolding(d.fileName, handle, file.wozName, sizeof file.wozName)) < 0) {
                report(index, "Drive %d: cannot tell where %s lies, to write it back safely; opened read-only.", drive,
                       d.fileName);
            }
        }
    } else if (d.imageKind == ImageKind::Undetermined || uint16_t(d.imageKind) >= uint16_t(ImageKind::Woz)) {
        d.imageKind = imageKindFor(d.fileName, d.fileLength);
        if (handle >= 0) {
            readTwoMgHeader(index);
            if (files[index].twoMg.present) d.imageKind = ImageKind::TwoMg;
        }
    } else if (handle >= 0 && d.imageKind == ImageKind::TwoMg) {
        readTwoMgHeader(index);
        // A kind that was given (a state image's record, say) is not believed over the file: with
        // no 2MG header, its name and length decide, and the length checks below are theirs.
        if (!files[index].twoMg.present) d.imageKind = imageKindFor(d.fileName, d.fileLength);
    }
    if (handle >= 0 && d.imageKind == ImageKind::TwoMg && files[index].twoMg.present && !files[index].twoMg.valid) {
        report(index, "Drive %d: %s is not a 140K 2MG disk image.", drive, d.fileName);
        close(handle);
        clearDrive(index);
        handle = diskNoHandle;
    }
    if (handle >= 0 && !lengthFits(index) && wholeImageOnly) {
        report(index, "Drive %d: %s is not a whole disk image of its kind.", drive, d.fileName);
        close(handle);
        clearDrive(index);
        handle = diskNoHandle;
    } else if (handle >= 0 && !lengthFits(index)) {
        report(index, "Drive %d: %s is not a whole disk image of its kind; opened read-only.", drive, d.fileName);
    }
    if (handle >= 0) files[index].fixedLength = wholeImageOnly ? 1 : 0;
    updateProtection(index);
    d.stopHit = 1;
    d.headPosition = 0;
    d.phase = 0;
    d.q6 = 0;
    d.motorOn = 0;
    motorRan[index] = 0;
    d.q7 = 0;
    refreshPollReady();
    return handle >= 0 ? 0 : -1;
}

// A record's name and kind into the drive; a name without its terminator within the field is
// not a name we can trust.
void takeRecordName(int index, const uint8_t* record) {
    DiskDrive& d = drives[index];
    char name[diskRecordNameSize];
    if (diskRecordFileName(record, name)) std::memcpy(d.fileName, name, sizeof name);
    else d.fileName[0] = '\0';
    const uint16_t kind = readWord(record + 86);
    d.imageKind = kind <= uint16_t(ImageKind::Woz) ? ImageKind(kind) : ImageKind::Undetermined;
}

// The head, phase and latches of a record, tamed to what a drive can hold.
void takeRecordMechanics(int index, const uint8_t* record) {
    DiskDrive& d = drives[index];
    const int16_t position = int16_t(readWord(record + 96));
    d.headPosition = position < 0 ? 0 : (position > maxHeadPosition ? maxHeadPosition : position);
    d.phase = readWord(record + 98) & 3;
    driveBits[index].quarter = uint8_t(2 * d.headPosition);
    driveBits[index].magnets = 0;
    d.q6 = readWord(record + 100) ? 1 : 0;
    d.motorOn = readWord(record + 102) ? 1 : 0;
    d.q7 = readWord(record + 104) ? 1 : 0;
    d.trackStale = 1;
    updateLights(true);
    refreshPollReady();
}

}  // namespace

void diskInit() {
    closeAllDrives();
    heldCount = 0;
    resetController();
    stream.noise = noiseStateFromSeed(noiseSeed);
    streamForgetAhead(stream);
    stream.mode = StreamMode::Read;
    stream.shift = 0;
    stream.holdCells = 0;
    for (int i = 0; i < 2; ++i) {
        motorRan[i] = 0;
        drives[i] = emptyDrive();
        std::strcpy(drives[i].fileName, defaultFileNames[i]);
        drives[i].imageKind = ImageKind::Undetermined;
    }
    openDrive(1);
    openDrive(2);   // drive 1 selected, latch and stream cleared: resetController did it
    updateLights(true);
}

int openDrive(int drive) {
    if (!validDrive(drive)) return -1;
    const int index = drive - 1;
    DiskDrive& d = drives[index];
    emptyForOpening(index);
    int handle = diskNoHandle;
    bool readOnly = false;
    struct stat info{};
    if (d.fileName[0] != '\0') {
        // The file is never created. A file without write permission bits is read-only, like
        // a file with the read-only attribute; one we still cannot open for writing, too.
        const bool exists = stat(d.fileName, &info) == 0;
        if (exists && !S_ISREG(info.st_mode)) {
            report(index, "Drive %d: %s is not a disk image file.", drive, d.fileName);
        } else {
            readOnly = exists && (info.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0;
            const int flags = O_CLOEXEC | O_NOCTTY | O_NONBLOCK;
            if (!readOnly) handle = open(d.fileName, O_RDWR | flags);
            if (handle < 0 && (readOnly || errno != ENOENT)) {
                handle = open(d.fileName, O_RDONLY | flags);
                if (handle >= 0 && !readOnly)
                    report(index, "Drive %d: %s cannot be written; opened read-only.", drive, d.fileName);
                readOnly = true;
            }
            if (handle < 0 && errno != ENOENT) report(index, "Drive %d: cannot open %s.", drive, d.fileName);
        }
    }
    return attachImage(index, handle, readOnly, false);
}

int insertDiskImage(int drive, const char* name) {
    if (!validDrive(drive)) return -1;
    if (name == nullptr || std::strlen(name) >= size_t(diskFileNameSize)) return diskNameTooLong;
    closeDrive(drive);
    setDriveFileName(drive, name);
    drives[drive - 1].imageKind = ImageKind::Undetermined;
    return openDrive(drive);
}

void closeDrive(int drive) {
    if (!validDrive(drive)) return;
    const int index = drive - 1;
    saveTrack(index);
    if (drives[index].fileHandle >= 0) close(drives[index].fileHandle);
    clearDrive(index);
    if (controller.bufferDrive == index) controller.bufferDrive = -1;
    forgetStream(index);
    refreshPollReady();
}

void closeAllDrives() {
    closeDrive(1);
    closeDrive(2);
}

void diskReset() {
    appleAtWork = 1;
    for (int i = 0; i < 2; ++i) {
        stopMotor(i, processor->cycles);
        drives[i].q6 = 0;
        drives[i].q7 = 0;
    }
    appleAtWork = 0;
    updateLights(true);
    refreshPollReady();
}

uint8_t diskAccess(uint16_t address) {
    const uint8_t n = uint8_t(address & 0x0F);
    const uint32_t now = processor->cycles;
    // A read loop polls $C0EC every few cycles: that case takes the short way, with the same
    // result as the full one below.
    if (n == 12 && pollReady == Poll::Bits) {
        controller.dataLatch = streamPoll(stream, now);
        return controller.dataLatch;
    }
    if (n == 12 && pollReady == Poll::OneNibble) {
        const uint16_t position = controller.streamPosition;
        controller.dataLatch = controller.trackBuffer[position];
        controller.streamPosition = uint16_t(position + 1 >= controller.ringLength ? 0 : position + 1);
        return controller.dataLatch;
    }
    if (n == 12 && pollReady == Poll::Timed) {
        const int32_t passed = int32_t(now - controller.cycleReference);
        if (passed >= 0 && passed < int32_t(2 * cyclesPerNibble)) {
            // Whether a nibble is due changes from poll to poll with no pattern a branch
            // predictor can follow, so both outcomes are computed and one is kept.
            const uint32_t elapsed = uint32_t(passed) + (passed == int32_t(cyclesPerNibble - 1) ? 1 : 0);
            const bool due = elapsed >= cyclesPerNibble;
            const uint16_t next = uint16_t(controller.streamPosition + 1 >= controller.ringLength
                                               ? 0 : controller.streamPosition + 1);
            const uint16_t position = due ? next : controller.streamPosition;
            const uint32_t leftover = due ? elapsed - cyclesPerNibble : elapsed;
            const uint8_t nibble = controller.trackBuffer[position];
            controller.elapsed = elapsed;
            controller.leftover = leftover;
            controller.streamPosition = position;
            controller.cycleReference = due ? now - leftover : controller.cycleReference;
            controller.dataLatch = due ? nibble : 0x00;   // bit 7 clear: no new nibble yet
            return controller.dataLatch;
        }
    }
    appleAtWork = 1;
    const uint8_t value = fullAccess(n, now);
    appleAtWork = 0;
    return value;
}

void diskWrite(uint16_t address, uint8_t value) {
    controller.writeAccess = 1;
    appleAtWork = 1;
    if ((address & 0x0C) == 0x0C) controller.dataLatch = value;
    fullAccess(uint8_t(address & 0x0F), processor->cycles);
    appleAtWork = 0;
    controller.writeAccess = 0;
}

bool takeDiskMessage(DiskMessage& message) {
    if (heldCount == 0) return false;
    message = heldMessages[0];
    --heldCount;
    std::memmove(heldMessages, heldMessages + 1, sizeof heldMessages[0] * size_t(heldCount));
    return true;
}

bool setDriveFileName(int drive, const char* name) {
    return validDrive(drive) && keepFileName(drives[drive - 1].fileName, sizeof drives[drive - 1].fileName, name);
}

const char* driveFileName(int drive) { return validDrive(drive) ? drives[drive - 1].fileName : ""; }

void setDriveImageKind(int drive, uint8_t kind) {
    if (!validDrive(drive) || kind > uint8_t(ImageKind::Woz)) return;
    const int index = drive - 1;
    DiskDrive& d = drives[index];
    // a WOZ image is nothing else, and nothing else is a WOZ image
    if (isWoz(index)) return;
    if (kind == uint8_t(ImageKind::Woz) && d.fileHandle >= 0) kind = uint8_t(ImageKind::Undetermined);
    // what the Apple wrote goes out in the layout it was loaded under
    saveTrack(index);
    d.imageKind = ImageKind(kind);
    if (d.fileHandle >= 0) {
        if (d.imageKind == ImageKind::Undetermined) d.imageKind = imageKindFor(d.fileName, d.fileLength);
        if (d.imageKind == ImageKind::TwoMg) readTwoMgHeader(index);
        updateProtection(index);
    }
    d.trackStale = 1;
    if (controller.bufferDrive == index) controller.bufferDrive = -1;
    refreshPollReady();
}

ImageKind driveImageKind(int drive) { return validDrive(drive) ? drives[drive - 1].imageKind : ImageKind::Undetermined; }

bool driveHasImage(int drive) { return validDrive(drive) && drives[drive - 1].fileHandle >= 0; }

bool motorTurnedSinceAsked(int drive) {
    if (!validDrive(drive)) return false;
    const int index = drive - 1;
    if (index == controller.currentDrive && drives[index].motorOn) {
        finishRunDown(index, processor->cycles);
        refreshPollReady();
    }
    const bool turned = motorRan[index] != 0 || drives[index].motorOn != 0;
    motorRan[index] = 0;
    return turned;
}

const char* driveMessage(int drive) { return validDrive(drive) ? driveMessages[drive - 1] : ""; }

namespace {
// The track-length mode or the timing changes to these: what the Apple wrote goes out the way it
// was loaded, and a drive that changes between bit cells and nibbles (a WOZ image between cells
// and its ring of nibbles) reads its track again the new way, from the head's place.
void changeDriveModes(uint16_t length, bool everyKind) {
    const int current = controller.currentDrive;
    if (streamDrive >= 0) turnStream(streamDrive, processor->cycles);
    if (streamDrive >= 0 && streamDrive != current) saveTrack(streamDrive);
    saveTrack(current);
    bool wasCells[2];
    for (int i = 0; i < 2; ++i) wasCells[i] = bitLevel(i);
    // a track written on the old ring is decoded on that ring; a sector track is laid out
    // again over the new one
    DiskDrive& d = drives[current];
    if (length != controller.trackLength && d.imageKind != ImageKind::Nibble && !isWoz(current)) d.trackStale = 1;
    controller.trackLength = length;
    controller.oneNibblePerAccess = length == otherEmulatorsTrackLength ? 1 : 0;
    cellsForEveryKind = everyKind;
    if (streamDrive >= 0) {
        driveBits[streamDrive].position = stream.position;
        driveBits[streamDrive].bitCount = stream.bitCount;
        streamDrive = -1;
        streamKey = noStreamKey;
    }
    for (int i = 0; i < 2; ++i) {
        if (!isWoz(i) && wasCells[i] == bitLevel(i)) continue;
        if (driveBits[i].quarter / 2 != drives[i].headPosition) driveBits[i].quarter = uint8_t(2 * drives[i].headPosition);
        drives[i].trackStale = 1;
        if (controller.bufferDrive == i) controller.bufferDrive = -1;
    }
    // a WOZ track keeps its own length in either mode
    const bool holdsWozTrack = controller.bufferDrive >= 0 && isWoz(controller.bufferDrive);
    if (!holdsWozTrack) controller.ringLength = length;
    controller.streamPosition = uint16_t(controller.streamPosition % controller.ringLength);
    refreshPollReady();
}
}  // namespace

void setDiskTrackLength(uint16_t length) {
    if (length != realTrackLength && length != otherEmulatorsTrackLength) return;
    if (length == controller.trackLength) return;
    changeDriveModes(length, cellsForEveryKind);
}

void setDiskCellsForEveryKind(bool on) {
    if (on != cellsForEveryKind) changeDriveModes(controller.trackLength, on);
}

uint16_t diskTrackLength() { return controller.trackLength; }

const DiskDrive& diskDrive(int drive) { return drives[drive == 2 ? 1 : 0]; }

uint16_t driveQuarterTrack(int drive) { return quarterOf(drive == 2 ? 1 : 0); }

const DiskController& diskController() { return controller; }

void diskSaveDriveRecord(int drive, uint8_t* record) {
    std::memset(record, 0, diskDriveRecordSize);
    if (!validDrive(drive)) return;
    const DiskDrive& d = drives[drive - 1];
    diskSetRecordFileName(record, d.fileName);   // a name too long for the field is left out, never cut
    // A descriptor means nothing to a later run, and storing it would make two identical runs
    // give different images: the field always holds "none".
    writeWord(record + 80, uint16_t(int16_t(diskNoHandle)));
    writeWord(record + 82, uint16_t(d.fileLength & 0xFFFF));
    writeWord(record + 84, uint16_t(d.fileLength >> 16));
    writeWord(record + 86, uint16_t(d.imageKind));
    writeWord(record + 88, d.writeProtected);
    writeWord(record + 90, d.trackDirty);
    writeWord(record + 92, d.trackStale);
    writeWord(record + 94, d.stopHit);
    writeWord(record + 96, uint16_t(d.headPosition));
    writeWord(record + 98, d.phase);
    writeWord(record + 100, d.q6);
    writeWord(record + 102, d.motorOn);
    writeWord(record + 104, d.q7);
}

void diskLoadDriveRecord(int drive, const uint8_t* record) {
    if (!validDrive(drive)) return;
    const int index = drive - 1;
    closeDrive(drive);
    takeRecordName(index, record);
    openDrive(drive);
    takeRecordMechanics(index, record);
}

int diskLoadDriveRecord(int drive, const uint8_t* record, int handle, bool readOnly) {
    if (!validDrive(drive)) {
        if (handle >= 0) close(handle);
        return -1;
    }
    const int index = drive - 1;
    closeDrive(drive);
    takeRecordName(index, record);
    emptyForOpening(index);
    const int result = attachImage(index, handle, readOnly, true);
    takeRecordMechanics(index, record);
    return result;
}

bool diskSetRecordFileName(uint8_t* record, const char* name) {
    const size_t length = std::strlen(name);
    if (length >= size_t(diskRecordNameSize)) return false;
    std::memset(record, 0, diskRecordNameSize);
    std::memcpy(record, name, length);
    return true;
}

bool diskRecordFileName(const uint8_t* record, char (&name)[diskRecordNameSize]) {
    if (std::memchr(record, '\0', diskRecordNameSize) == nullptr) return false;
    std::memcpy(name, record, diskRecordNameSize);
    return true;
}

int diskFlushTracks() {
    int failed = 0;
    const int turning = streamDrive;
    if (turning >= 0) {
        turnStream(turning, processor->cycles);   // the cells written up to now are in the track
        if (!saveTrack(turning)) failed = turning + 1;
    }
    const int index = controller.bufferDrive;
    if (index >= 0 && !saveTrack(index) && failed == 0) failed = index + 1;
    return failed;
}

void setDiskNoiseSeed(uint64_t seed) {
    noiseSeed = seed;
    stream.noise = noiseStateFromSeed(seed);
    streamForgetAhead(stream);
}

bool openDiskLog(const char* path) {
    closeDiskLog();
    diskLog = std::fopen(path, "w");
    diskLogFailed = false;
    logClock = 0;
    logLast = processor->cycles;
    loggedUse[0] = loggedUse[1] = 0;
    refreshPollReady();
    return diskLog != nullptr;
}

bool closeDiskLog() {
    if (diskLog == nullptr) return true;
    const bool ok = !diskLogFailed && std::fflush(diskLog) == 0 && std::ferror(diskLog) == 0;
    const bool closed = std::fclose(diskLog) == 0;
    diskLog = nullptr;
    refreshPollReady();
    return ok && closed;
}

namespace {
void putLong(uint8_t* at, uint32_t value) {
    for (int i = 0; i < 4; ++i) at[i] = uint8_t(value >> (8 * i));
}
uint32_t takeLong(const uint8_t* at) {
    return uint32_t(at[0]) | uint32_t(at[1]) << 8 | uint32_t(at[2]) << 16 | uint32_t(at[3]) << 24;
}
constexpr uint8_t bitStateVersion = 1;
constexpr size_t bitStateDriveSize = 11;
constexpr size_t bitStateStreamAt = 1 + 2 * bitStateDriveSize;
}  // namespace

// Layout: version; per drive quarter track, magnets, position (4), running down, cycles of the
// run-down left (4); then the stream's drive (0xFF none), fraction (4), mode, register,
// nibble held, cells it lasts, amplifier window, generator state (8).
size_t diskSaveBitState(uint8_t* out, size_t room) {
    // a machine with no drive turning as bit cells saves the layout it always did
    if (room < diskBitStateSize || (!bitLevel(0) && !bitLevel(1))) return 0;
    const uint32_t now = processor->cycles;
    if (streamDrive >= 0) driveBits[streamDrive].position = stream.position;
    out[0] = bitStateVersion;
    for (int i = 0; i < 2; ++i) {
        const DriveBits& b = driveBits[i];
        uint8_t* at = out + 1 + i * bitStateDriveSize;
        at[0] = b.quarter;
        at[1] = b.magnets;
        putLong(at + 2, b.position);
        at[6] = b.runningDown;
        const uint32_t passed = now - b.offCycle;
        putLong(at + 7, b.runningDown && passed < runDownCycles ? runDownCycles - passed : 0);
    }
    uint8_t* at = out + bitStateStreamAt;
    at[0] = streamDrive >= 0 ? uint8_t(streamDrive) : 0xFF;
    putLong(at + 1, stream.fraction);
    at[5] = uint8_t(stream.mode);
    at[6] = stream.shift;
    at[7] = stream.held;
    at[8] = stream.holdCells;
    at[9] = stream.window;
    for (int i = 0; i < 8; ++i) at[10 + i] = uint8_t(stream.noise >> (8 * i));
    return diskBitStateSize;
}

bool diskCheckBitState(const uint8_t* payload, size_t length) {
    if (length != diskBitStateSize || payload[0] != bitStateVersion) return false;
    for (int i = 0; i < 2; ++i) {
        const uint8_t* at = payload + 1 + i * bitStateDriveSize;
        if (at[0] > lastQuarterTrack || at[1] > 0x0F || at[6] > 1 || takeLong(at + 7) > runDownCycles) return false;
    }
    const uint8_t* at = payload + bitStateStreamAt;
    uint64_t noise = 0;
    for (int i = 0; i < 8; ++i) noise |= uint64_t(at[10 + i]) << (8 * i);
    const bool drive = at[0] <= 1 || at[0] == 0xFF;
    return drive && at[5] <= uint8_t(StreamMode::Write) && at[8] <= nibbleHoldCells && at[9] <= 0x0F &&
           takeLong(at + 1) < 255u * (appleCyclesPerSecond / 4) && noise != 0;
}

void diskLoadBitState(const uint8_t* payload, size_t) {
    const uint32_t now = processor->cycles;
    for (int i = 0; i < 2; ++i) {
        const uint8_t* at = payload + 1 + i * bitStateDriveSize;
        DriveBits& b = driveBits[i];
        b.quarter = at[0];
        b.magnets = at[1];
        b.position = takeLong(at + 2);
        b.bitCount = 0;   // the position is taken as it stands on the track read again
        b.runningDown = drives[i].motorOn ? at[6] : 0;
        b.offCycle = now - (runDownCycles - takeLong(at + 7));
        drives[i].headPosition = int16_t(b.quarter / 2);
        drives[i].trackStale = 1;
    }
    const uint8_t* at = payload + bitStateStreamAt;
    streamDrive = -1;
    streamKey = noStreamKey;
    stream.fraction = takeLong(at + 1);
    streamForgetAhead(stream);
    stream.mode = StreamMode(at[5]);
    stream.shift = at[6];
    stream.held = at[7];
    stream.holdCells = at[8];
    stream.window = at[9];
    stream.noise = 0;
    for (int i = 0; i < 8; ++i) stream.noise |= uint64_t(at[10 + i]) << (8 * i);
    stream.lastCycle = now;
    refreshPollReady();
}

void diskBitStateAbsent() {
    for (int i = 0; i < 2; ++i) {
        driveBits[i] = DriveBits{};
        driveBits[i].quarter = uint8_t(2 * drives[i].headPosition);
    }
    streamDrive = -1;
    streamKey = noStreamKey;
    stream.noise = noiseStateFromSeed(noiseSeed);
    streamForgetAhead(stream);
    stream.mode = StreamMode::Read;
    stream.shift = 0;
    stream.holdCells = 0;
    stream.lastCycle = processor->cycles;
    refreshPollReady();
}
