// cards/diskImage.h: the disk image formats behind the Disk II drives and the 16-sector
// nibble encoding (4-and-4 address fields, 6-and-2 data fields). Pure conversions: the
// drive module owns the files, the track buffer and the decision of when to convert.
#pragma once
#include <cstddef>
#include <cstdint>

enum class ImageKind : uint16_t {
    Undetermined = 0,   // replaced when the image is opened
    Nibble = 1,         // 35 tracks of 6,656 nibbles
    DosOrder = 2,       // 35 x 16 x 256 bytes, DOS 3.3 sector order
    ProdosOrder = 3,    // the same bytes in ProDOS sector order
    SimSystem = 4,      // 30-byte header, then ProDOS order
    TwoMg = 5,          // 2MG/XGS: 64-byte header (or the one it describes), then the sectors
    Woz = 6,            // WOZ 1 or 2: each track as the bits the drive's head saw
};

constexpr uint32_t diskSectorSize = 256;
constexpr uint32_t diskSectorsPerTrack = 16;
constexpr uint32_t diskTrackBytes = diskSectorSize * diskSectorsPerTrack;   // 4,096
constexpr uint32_t diskTracks = 35;
constexpr uint32_t sectorImageLength = diskTracks * diskTrackBytes;         // 143,360
constexpr uint32_t simSystemHeaderLength = 30;
constexpr uint32_t twoMgHeaderLength = 64;
constexpr uint32_t nibbleTrackLength = 6656;                                // bytes per track in a .nib
constexpr uint32_t nibbleImageLength = diskTracks * nibbleTrackLength;      // 232,960
constexpr uint32_t nibbleKindThreshold = 200000;
constexpr uint16_t trackBufferSize = 6656;
constexpr uint16_t nibblesPerSector = 374;
constexpr uint16_t realTrackLength = 6250;                                  // "Like real drives"
constexpr uint8_t diskVolume = 254;

// The names a Disk II image goes by: the file selector lists these for a drive, and a state
// image reattaches nothing else. Compared without regard to case.
inline constexpr const char* diskImageExtensions[] = {".DSK", ".NIB", ".IIE", ".DO", ".PO", ".2MG", ".WOZ"};
// Whether the name (a path may come with it) ends in one of them.
bool hasDiskImageExtension(const char* name);

// The kind an image of this length is taken for.
ImageKind detectImageKind(uint32_t fileLength);
// The kind an image file is taken for when nothing chose one: its length decides, and for a
// plain sector image its name picks the order, ".po" (any case) ProDOS order and anything else
// (".do", ".dsk") DOS order. The drive lets a 2MG header win over both.
ImageKind imageKindFor(const char* fileName, uint32_t fileLength);
// Byte offset of physical sector `sector` (0-15) of `track` in an image of this kind.
uint32_t sectorFileOffset(ImageKind kind, uint16_t track, uint16_t sector);
// Sector position in the file of each physical sector, for the two sector orders.
const uint8_t* sectorInterleave(bool prodosOrder);

// Appends the 374 nibbles of one sector at buffer[position] and returns the position after them.
// The buffer must hold position + 374 bytes.
uint16_t nibblizeSector(const uint8_t* sector, uint8_t volume, uint8_t track, uint8_t sectorNumber,
                        uint8_t* buffer, uint16_t position);
// Builds a whole sector track from the 4,096 bytes of the track in file order for the given
// sector order, spread over a ring of `ringLength` nibbles (at most trackBufferSize; the rest
// of the buffer is $FF) as a freshly formatted disk has them: gap 1 of sync before sector 0,
// and after each data field a gap 3 of sync long enough for DOS to ask for the sector after
// next in time. Of the nibbles the 16 sectors leave, each gap 3 takes one share of 19 (on top
// of the six sync bytes every sector starts with) and gap 1 the rest.
void nibblizeTrack(const uint8_t* trackBytes, bool prodosOrder, uint8_t track, uint8_t* buffer,
                   uint16_t ringLength);
// Where sector s (0-15) of such a track starts: its six sync bytes, then its address field.
uint16_t sectorStart(uint16_t ringLength, uint8_t s);

// What decoding one nibble track found: for each sector number, whether a whole, valid data
// field was found, and its 256 bytes.
struct DecodedTrack {
    uint8_t found[diskSectorsPerTrack];
    uint8_t bytes[diskSectorsPerTrack][diskSectorSize];
};
// Finds the sectors on a ring of `trackLength` nibbles. A sector whose address field, data
// prologue, data nibbles or data checksum is damaged is not found, so its old bytes stay.
void denibblizeTrack(const uint8_t* buffer, uint16_t trackLength, DecodedTrack& decoded);

// The 2MG header, when a file carries one.
struct TwoMgHeader {
    uint8_t present;        // the file starts with "2IMG"
    uint8_t valid;          // a 5.25-inch sector image we can use
    uint8_t prodosOrder;    // 1 ProDOS order, 0 DOS order
    uint8_t locked;         // the header's write-protect flag
    uint32_t dataOffset;
    uint32_t dataLength;
};
// Reads the header from the first bytes of a file (`length` of them available) whose total
// length is `fileLength`.
TwoMgHeader parseTwoMgHeader(const uint8_t* bytes, size_t length, uint32_t fileLength);
