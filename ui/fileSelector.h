// ui/fileSelector.h: the file selector as a machine that takes one key at a time. selectFile
// (ui/ui.h) is this machine fed from shellWaitKey; tests feed it directly to look at the screen
// between keys.
#pragma once
#include <cstddef>
#include <cstdint>

// The entry table, the two fixed entries included; items beyond it are not listed.
constexpr int fileSelectorMaxEntries = 2048;
constexpr const char* fileSelectorNewFileEntry = "(New File)";
// Linux has no drive letters: this entry asks for a folder to go to instead ("/", "~", a path).
constexpr const char* fileSelectorGoToFolderEntry = "(Select Path)";
// The filter that lists every kind of disk image a drive takes.
constexpr const char* fileSelectorDiskImageFilter = "._img_";
// The filter of the main menu's Save and Load image, which a dropped state image answers to too.
constexpr const char* fileSelectorStateImageFilter = ".PGX";

// Whether the selector, given this filter, lists a file of this name: its extensions in any
// letter case, the disk-image filter by its whole list; an empty filter lists everything.
bool fileSelectorListsName(const char* name, const char* filter);

// Remembers the current folder, lists it and draws the screen. `result` (128 bytes) holds the
// chosen path, the typed name or an empty string once the selector has closed.
void fileSelectorOpen(const char* title, char result[128], const char* filter, bool allowNewFile);
// The same for a caller that keeps longer paths: `result` holds `capacity` bytes.
void fileSelectorOpenFor(const char* title, char* result, size_t capacity, const char* filter, bool allowNewFile);
// The width of a cell on the page as it stands: as wide as the longest name needs (16 at least,
// 80 at most); the page holds twenty entries for each column of that width that fits.
int fileSelectorCellWidth();
// Acts on one key word as the selector does; false once it has closed (the screen cleared, the
// cursor shown and the folder of entry current again), and for every key after that.
bool fileSelectorTakeKey(uint16_t word);
