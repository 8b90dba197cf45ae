// persist/blankImage.h: new, blank disk images, for a name typed at the file selector's
// "(New File)": a disk of the kind the name's extension says, unformatted, which the Apple
// formats as it would a new floppy or hard disk.
#pragma once
#include <cstdint>

enum class BlankImageKind : uint8_t {
    None,        // an extension no blank image is made for
    Sectors,     // .dsk, .do, .po: 35 tracks of 16 sectors, all zero
    Nibbles,     // .nib: 35 tracks of 6,656 nibbles, all zero
    Woz,         // .woz: a WOZ 2 image of 35 tracks of 51,200 bits, all ones (no sector on them)
    HardDisk,    // .hdv: an empty file, which the hard-disk card takes as a new disk
};
// By the name's extension, in any letter case.
BlankImageKind blankImageKindFor(const char* name);
// Makes `path` a new file holding a blank image of `kind`. An existing file is never touched:
// false, with `reason` saying why in words for a message, for that and for any failure (a
// half-made file is removed).
bool makeBlankImage(const char* path, BlankImageKind kind, const char** reason);
