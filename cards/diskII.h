// cards/diskII.h: the Disk II controller in slot 6 with its two drives, backed by image files.
// The Apple's software finds its own sectors; this module only gives it the drive's
// mechanics and the nibbles passing under the head. Formats live in cards/diskImage.h.
#pragma once
#include <cstdint>
#include "cards/diskImage.h"

constexpr int diskFileNameSize = 4096;        // a drive's image name: any Linux path, NUL included
constexpr int diskRecordNameSize = 80;        // the name field of a drive's record, NUL included
constexpr int diskNoHandle = -1;              // never a valid descriptor
constexpr int diskDriveRecordSize = 106;      // one drive in a machine-state image
// Nothing bigger is a 5.25-inch image of any kind we know, but a WOZ file (wozLargestFile).
constexpr uint32_t diskLargestImageFile = 1u << 20;

// One drive. The state image stores it in a fixed 106-byte layout (diskSaveDriveRecord).
struct DiskDrive {
    char fileName[diskFileNameSize];
    int32_t fileHandle;        // diskNoHandle when no image is open (0 is a valid descriptor)
    uint32_t fileLength;       // raised to 143,360 when smaller
    ImageKind imageKind;
    uint16_t writeProtected;   // 1: nothing is ever written to the image
    uint16_t trackDirty;       // the track buffer was written since it was loaded
    uint16_t trackStale;       // the track buffer must be reloaded before the next data access
    uint16_t stopHit;          // a step was stopped at either end of travel
    int16_t headPosition;      // half-tracks, 0 to 70 (a drive turning as bit cells: to 79, its last quarter tracks)
    uint16_t phase;            // stepper phase last switched on, 0 to 3
    uint16_t q6;
    uint16_t motorOn;
    uint16_t q7;               // write mode
};

struct DiskController {
    uint16_t currentDrive;          // 0 drive 1, 1 drive 2
    uint8_t dataLatch;
    uint16_t streamPosition;
    uint8_t trackBuffer[trackBufferSize];
    uint16_t trackLength;           // 6250 or 6656
    uint16_t ringLength;            // nibbles in the loaded ring: trackLength, or a WOZ track's own
    uint8_t oneNibblePerAccess;     // set exactly when trackLength is 6656
    uint8_t writeAccess;
    uint32_t cycleReference;
    uint32_t elapsed;
    uint32_t leftover;
    int16_t bufferDrive;            // the drive (0, 1) whose track the buffer holds, -1 none
    uint16_t bufferTrack;
};

// Start-up: both drives get their default names ("disk6a.dsk", "disk6b.dsk") and are opened;
// drives already open are closed first, and the controller returns to its power-on state.
void diskInit();
// Opens the image named by the drive's file name (drive 1 or 2): 0 on success, negative when
// the drive is left without an image. The file is never created or changed by opening.
//  - Refused, with a message: not a regular file, larger than 1 MiB (a WOZ image: 16 MiB),
//    a 2MG header that does not describe a 140K sector image, or a WOZ image with a bad CRC,
//    an unknown version, a damaged header or chunk, a chunk cut short, or a 3.5-inch disk.
//  - Read-only, with a message: a length that is no whole image of its kind (shorter than
//    35 tracks, more than 40, or not whole tracks; SimSystem exactly 143,390 bytes), or a
//    file that cannot be opened for writing although its permissions allow it.
//  - Read-only, silently: no write permission bits, or a 2MG header's write-protect flag.
//  - Read-only, with a message: a WOZ image marked write-protected in its header, one with
//    write hints (WRIT), or one whose tracks share blocks. Other WOZ images take writes: a changed track goes back as bits into a
//    new copy of the file, which replaces it only once it is whole.
// A missing file leaves the drive empty without a message. An empty drive senses as
// write-protected and shows sixteen sectors of zeros. Messages go to the console.
// The kind, when undetermined, comes from the name and length (imageKindFor), or is 2MG when
// the file starts "2IMG".
// A file that starts like a WOZ image is one whatever kind the drive was given.
int openDrive(int drive);
// Puts the named image into the drive, as the command line, the file selector and a dropped
// file do: the old image is closed (a modified track written back first), the kind is taken
// from the new file's name and length (imageKindFor, or its 2MG header) and it is opened.
// diskNameTooLong, with the drive left as it was, when the name does not fit the drive;
// otherwise openDrive's result.
constexpr int diskNameTooLong = -2;
int insertDiskImage(int drive, const char* name);
// Writes back a modified track, then closes the file.
void closeDrive(int drive);
void closeAllDrives();
// The reset key: both motors stop (a modified track is written back), Q6 and Q7 off.
void diskReset();
uint8_t diskAccess(uint16_t address);                // a read of $C0E0-$C0EF
void diskWrite(uint16_t address, uint8_t value);     // a write of $C0E0-$C0EF
// The drive's image file name; false (old name kept) when it does not fit.
bool setDriveFileName(int drive, const char* name);
const char* driveFileName(int drive);
// A new kind for the open image: a modified track is written under the old kind first.
void setDriveImageKind(int drive, uint8_t kind);
ImageKind driveImageKind(int drive);
bool driveHasImage(int drive);
// Whether the drive's motor (drive 1 or 2) turned at any time since the last call: it turns
// now, or it was switched on (and maybe off again) since. A disk operating system may switch
// the motor off at the end of each sector call, trusting a real drive to keep turning for
// about a second, and on again for the next; this sees the whole load as one.
bool motorTurnedSinceAsked(int drive);
// The last problem reported for the drive's image since it was opened, "" when none.
const char* driveMessage(int drive);
// A problem the drives met while the Apple was working them (a track that could not be read
// or written back), which no menu or start-up line shows: the shell tells it on the terminal
// and the status row. Oldest first; the last four are kept. false when none waits.
struct DiskMessage {
    uint8_t drive;                        // 1 or 2
    char fileName[diskFileNameSize];      // the drive's image then
    char brief[32];                       // a few words for the status row: "track 5.00 not written"
    char text[160];                       // the whole sentence, as driveMessage has it
    bool lostData;                        // what the Apple wrote did not reach the file (not a reading problem)
};
bool takeDiskMessage(DiskMessage& message);
// "Like real drives" (6250) or "Like other emulators" (6656); other values are ignored.
void setDiskTrackLength(uint16_t length);
uint16_t diskTrackLength();
// Exact timing (on) or classic: in "Like real drives" a WOZ image always turns as bit cells, and
// in exact timing every other kind too (its nibbles made into cells, each sync byte ten long);
// classic timing keeps them to the old nibble every 32 cycles. The machine's timing sets it.
void setDiskCellsForEveryKind(bool on);

const DiskDrive& diskDrive(int drive);       // drive 1 or 2
// Where the drive's head is in quarter tracks: 2 x headPosition, or between, for a drive
// turning as bit cells.
uint16_t driveQuarterTrack(int drive);
const DiskController& diskController();

// Weak bits: where a track holds no flux transition for more than three cells, the drive's
// amplifier reads noise, drawn from a generator with this seed (--seed). The same seed and
// the same run give the same bits; diskInit starts the generator from the seed again.
void setDiskNoiseSeed(uint64_t seed);

// The disk trace (--disklog): from now on one line per event, "<cycle> drive <n> <event>",
// the cycle counted from the opening on: "motor on", "motor off" (the disk runs on about a
// second), "motor stopped", "head 17.25" (the quarter track), and the first "read 17.25" and
// "write 17.25" on the track under the head since it, or the motor, last moved. false when the
// file cannot be made; the run goes on without a trace.
bool openDiskLog(const char* path);
// Ends the trace; false when a line could not be written or the file not closed whole.
bool closeDiskLog();

// What a WOZ image's drives hold beyond their records when they turn as bit cells (the head's
// quarter track, its phases, the motor's run-down, the stream's place and the data register),
// for a state image's "DSK2" section, stored while a drive holds a WOZ image. An image without
// it leaves the drives as the records say.
constexpr size_t diskBitStateSize = 41;
size_t diskSaveBitState(uint8_t* out, size_t room);   // the payload's length, 0 when no room
bool diskCheckBitState(const uint8_t* payload, size_t length);
void diskLoadBitState(const uint8_t* payload, size_t length);   // a checked payload only
void diskBitStateAbsent();

// The drive's record for a machine-state image, and back. The record's descriptor field always
// holds diskNoHandle; its name field holds the drive's name when it fits, else nothing (the
// caller may put a shorter name for the same file there with diskSetRecordFileName). Loading a record closes the drive, reopens the image it names and puts
// the head, phase and latches where they were; only for a record this program made itself.
void diskSaveDriveRecord(int drive, uint8_t* record);
void diskLoadDriveRecord(int drive, const uint8_t* record);
// A record from a state image, which is outside input: the caller, who knows where the state
// image came from, has opened the file the record names (`handle`, or diskNoHandle to leave
// the drive empty) and says whether it may be written; the drive takes the descriptor over.
// The image is attached only when its length is a whole image of its kind (openDrive's other
// checks apply too), and it is then never written past its length, so never raised or
// extended; otherwise the drive stays empty. 0 when attached, -1 with driveMessage saying why.
int diskLoadDriveRecord(int drive, const uint8_t* record, int handle, bool readOnly);
// Puts `name` in the record's name field; false, with the field unchanged, when it does not fit.
bool diskSetRecordFileName(uint8_t* record, const char* name);
// The record's name field; false when it holds no terminated name.
bool diskRecordFileName(const uint8_t* record, char (&name)[diskRecordNameSize]);
// Writes a modified track back to its image now, so that the image files agree with the
// machine (a state save does this first). 0, or the drive whose track could not be written,
// with driveMessage saying why.
int diskFlushTracks();
