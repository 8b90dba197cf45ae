// cards/wozImage.h: WOZ 1 and WOZ 2 images of 5.25-inch disks, the format that keeps each
// track as the bits a drive's head saw. The drive module owns the file; this module checks it
// when it is opened, finds each quarter track's bits and turns them into the nibbles the
// controller's data latch would collect.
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
    uint8_t flux;          // holds flux timing, which we do not read, instead of bits
};

struct WozImage {
    uint8_t version;                         // 1 or 2
    uint8_t writeProtected;                  // INFO's flag: the original disk was protected
    uint8_t map[wozQuarterTracks];           // quarter track to track, wozNoTrack when none
    uint8_t fluxOnly[wozQuarterTracks];      // recorded, but only as flux timing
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

// Turns one revolution of bits (most significant bit first) into the nibbles the latch
// collects: leading zeros are skipped, and a nibble is complete when its top bit is set.
// The ring starts where a nibble starts once the latch has fallen into the track's framing,
// which is returned in `startBit`. Returns the nibbles stored, at most `capacity`; `cut` is
// set when the track holds more.
uint16_t wozBitsToNibbles(const uint8_t* bits, uint32_t bitCount, uint8_t* nibbles, uint16_t capacity,
                          uint32_t& startBit, bool& cut);

struct WozTrackLoad {
    uint16_t nibbles;   // 0: no data at this quarter track
    uint8_t flux;       // recorded only as flux timing
    uint8_t cut;        // longer than the buffer
    uint8_t readFailed;
};
// Loads the nibbles of a quarter track (0-159) into `nibbles`.
WozTrackLoad loadWozTrack(int handle, const WozImage& image, uint16_t quarterTrack, uint8_t* nibbles,
                          uint16_t capacity);
