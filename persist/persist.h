// persist/persist.h: the settings file and machine-state images (program files: importExport.h).
// Everything here reads outside files: it checks before it changes anything, and it replaces
// a file only once the new one is whole on disk.
#pragma once
#include <cstddef>
#include <cstdint>

// --- The settings file "tandrel.ini" in the current directory.
constexpr const char* settingsFileName = "tandrel.ini";
// Lines longer than this (line end not counted) are skipped whole: no option is read from a
// piece of one. The longest line the writer makes is "ParallelOutput=" and 127 characters.
constexpr size_t settingsMaxLineLength = 255;
// Only this much of a settings file is read; what lies beyond is ignored.
constexpr size_t settingsMaxFileLength = 65536;

// Sets the options the file names; anything it cannot read leaves its option as it was.
void readSettingsFile();
// One line for every option. false, with the old file kept and the reason (fit for a message)
// in `reason` when given, when the file cannot be replaced: a read-only file, a folder, a full
// disk. A symbolic link is written through to its target.
bool writeSettingsFile(const char** reason = nullptr);

// --- Machine-state images (".PGX").
constexpr int stateImageOk = 0;
constexpr int stateImageNotOpened = -1;    // cannot be opened or created, or not a plain file
constexpr int stateImageWrongMagic = -2;   // the first four bytes are not "TNDR"
// The length does not fit the model the file names and the language-card setting in force
// (a truncated or overlong file, or one saved with the other setting), or the model word is
// neither 0 nor 1. Nothing is loaded.
constexpr int stateImageWrongLayout = -3;

constexpr size_t stateImageMaxLength = 147978;   // a //e with the language card
// The file length for a model and language-card setting, before any trailing section.
size_t stateImageLength(bool iie, bool languageCardPresent);

// Devices that older images lack keep their state after that fixed layout, one section each:
// a four-letter tag, the payload's length (32 bits, low byte first), then the payload. A load
// skips a tag it does not know, so a newer image still opens in an older Tandrel's sense of
// the machine, and a device whose section is missing is left as a reset leaves it. A tail
// that is not whole sections is a wrong layout.
constexpr size_t stateImageTrailingRoom = 0x10000;   // all sections together, headers included
constexpr size_t stateImageSectionHeaderSize = 8;

// What a save or load tells the user: the failure, and after a load what became of the disk
// images and the ROM name the image named. The menu and a dropped file show the same lines.
constexpr size_t stateImageLineSize = 192;
constexpr int stateImageMaxLines = 3;   // drive 1, drive 2, the ROM name
constexpr size_t stateImageVerdictSize = 32;
struct StateImageReport {
    char failure[stateImageLineSize];   // "NAME: reason" when the save or load failed, else ""
    int lineCount;
    char lines[stateImageMaxLines][stateImageLineSize];
    // Each line again for a narrow status row: the verdict ("Drive 1 write-protected", "" for
    // a drive the image left empty) and the name it is about.
    char verdicts[stateImageMaxLines][stateImageVerdictSize];
    char names[stateImageMaxLines][stateImageLineSize];
    // The save was made, but a line says what it could not do (a changed track that could not
    // be written back to its disk image): shown as a failure is.
    bool warning;
};

// 0, or stateImageNotOpened when the file cannot be written whole: a read-only folder or file,
// a full disk. Any earlier file of that name is then left as it was. A modified disk track is
// written back to its image first; when it cannot be, the state is still saved and a line (with
// `warning`) says so.
int saveStateImage(const char* name, StateImageReport& report);
int saveStateImage(const char* name);
// 0, or one of the failures above; on failure the machine is left exactly as it was. A disk
// image the state image names is reattached only when, with its links resolved, it is a plain
// file with a disk image's extension and a whole image's length for its kind; it may be written
// only when it lies in the state image's folder or the current folder, and is write-protected
// otherwise. Its ROM name is remembered only when it is a file name without a folder of a plain
// file in the current folder. Delays beyond the menu's range are held to it.
int loadStateImage(const char* name, StateImageReport& report);
int loadStateImage(const char* name);
