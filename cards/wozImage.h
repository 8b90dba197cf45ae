// cards/wozImage.h: WOZ 1, 2 and 2.1 images of 5.25-inch disks, the format that keeps each
// track as the bits (or the flux timing) a drive's head saw. The drive module owns the file;
// this module checks it when it is opened, finds each quarter track's bits, and for "Like other
// emulators" turns them into the nibbles the controller's data latch would collect.
#pragma once
#include <cstddef>
#include <cstdint>

constexpr uint16_t wozQuarterTracks = 160;            // 0.00 to 39.75
constexpr uint8_t wozNoTrack = 0xFF;                  // nothing recorded at that quarter track
constexpr uint32_t wozHeaderLength = 12;
constexpr uint32_t wozLargestFile = 16u << 20;        // far beyond any 5.25-inch disk
constexpr uint32_t wozLargestTrackBytes = 64 * 512;   // a longer track is cut

struct WozTrack {
    uint32_t bitsOffset;   // where its bits start in the file
    uint32_t byteCount;    // bytes stored there
    uint32_t bitCount;     // one revolution; 0: nothing recorded
    uint8_t flux;          // holds flux timing (WOZ 2.1) instead of bits
};

struct WozImage {
    uint8_t version;                         // 1 or 2
    uint8_t writeProtected;                  // INFO's flag: the original disk was protected
    uint8_t writeHints;                      // a WRIT chunk, which holds each track's CRC
    uint8_t sharedBlocks;                    // WOZ 2: two tracks' bits share blocks of the file
    uint8_t map[wozQuarterTracks];           // quarter track to track, wozNoTrack when none
    uint8_t fluxOnly[wozQuarterTracks];      // recorded, but only as flux timing
    uint8_t fluxMap[wozQuarterTracks];       // quarter track to a flux track, wozNoTrack when none
    uint8_t bitTiming;                       // INFO's cell length in 125 ns ticks (32 when not given)
    uint16_t trackCount;
    WozTrack tracks[wozQuarterTracks];
    char chunk[5];                           // the chunk a refusal is about, "" when none
};

enum class WozStatus : uint8_t {
    Ok,
    UnknownVersion,   // "WOZ" and the marker bytes, then a version we do not know
    BadHeader,        // the marker bytes after "WOZ1"/"WOZ2" were changed in transfer
    BadCrc,
    Truncated,        // a chunk (named in `chunk`) runs past the end of the file
    Damaged,          // a chunk's contents contradict themselves (named in `chunk`)
    Missing,          // INFO, TMAP or TRKS is absent (the first one missing in `chunk`)
    NotFiveInch,      // a 3.5-inch disk
    ReadError,
};

// Whether the first bytes of a file (`length` of them) mark it as a WOZ image of any version.
bool looksLikeWoz(const uint8_t* bytes, size_t length);
// Checks the whole file (header, CRC, chunks) and fills `image`. Anything but Ok refuses it.
WozStatus readWozImage(int handle, uint32_t fileLength, WozImage& image);
// A sentence for a refusal, such as "has a bad CRC" (the caller puts the file name first).
void describeWozStatus(WozStatus status, const WozImage& image, char* text, size_t size);

// One revolution as the ring of nibbles the latch collects, with what it takes to lay the
// ring back into the same bits: where it starts and the zero bits before each nibble.
struct WozRing {
    uint8_t* nibbles;        // `capacity` of them
    uint32_t* zerosBefore;   // the same count: zero bits the latch skipped before each nibble
    uint16_t capacity;
    uint16_t count;          // nibbles stored
    uint32_t startBit;       // where nibble 0's leading zeros start
    uint8_t cut;             // the track held more nibbles than `capacity`
};

// Turns one revolution of bits (most significant bit first) into nibbles: zeros before a
// nibble's first 1 are skipped, and a nibble is complete when its top bit is set. The ring
// starts where a nibble starts once the latch has fallen into the track's framing.
void wozBitsToNibbles(const uint8_t* bits, uint32_t bitCount, WozRing& ring);
// The reverse: each nibble's leading zeros, then its eight bits, from `startBit` round the
// track's `bitCount` bits (cleared first, so bits no nibble covers are zero). The track keeps
// its length, so unchanged nibbles come back as the very bits they were read from.
void wozNibblesToBits(const WozRing& ring, uint32_t bitCount, uint8_t* bits);

struct WozTrackLoad {
    uint8_t track;      // the TRKS entry read, wozNoTrack when none
    uint8_t flux;       // read from flux timing, so never written back
    uint8_t readFailed;
    uint8_t cut;        // longer than the room given: the rest is cut
    uint32_t bitCount;  // cells read
};
// Loads a quarter track (0-159) into `ring`; a count of 0 means no data there.
WozTrackLoad loadWozTrack(int handle, const WozImage& image, uint16_t quarterTrack, WozRing& ring);
// The cells of a quarter track into `bits` (`capacity` bytes): a bit track as stored, a flux
// track (which a FLUX chunk names for that quarter track first) turned into cells of the image's
// bit timing, each transition in the cell its time falls in. bitCount 0: nothing recorded there.
WozTrackLoad loadWozTrackBits(int handle, const WozImage& image, uint16_t quarterTrack, uint8_t* bits,
                              uint32_t capacity);

enum class WozWrite : uint8_t { Ok, CannotReplace, ReadFailed, WriteFailed };
// Writes `ring` back as the bits of TRKS entry `track` into a new copy of the file called `name`
// in the folder open at `folder` (the file's open descriptor is `handle`), with the CRC made
// anew, and gives the copy the file's name only once it is whole on disk: on any failure the
// file is as it was.
WozWrite writeWozTrack(int handle, int folder, const char* name, const WozImage& image, uint8_t track,
                       const WozRing& ring);
// The same with the track's cells themselves, its own bit count of them.
WozWrite writeWozTrackBits(int handle, int folder, const char* name, const WozImage& image, uint8_t track,
                           const uint8_t* bits);
