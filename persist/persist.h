// persist/persist.h: the settings file and machine-state images (program files: importExport.h).
// Everything here reads outside files: it checks before it changes anything, and it replaces
// a file only once the new one is whole on disk.
#pragma once
#include <cstddef>
#include <cstdint>
#include <cstdio>

#include "platform/files.h"

// --- The settings file "tandrel.ini" in the current directory.
constexpr const char* settingsFileName = "tandrel.ini";
// Lines longer than this (line end not counted) are skipped whole: no option is read from a
// piece of one. The longest line the writer makes is "ParallelOutput=" and 127 characters.
constexpr size_t settingsMaxLineLength = 255;
// Only this much of a settings file is read; what lies beyond is ignored.
constexpr size_t settingsMaxFileLength = 65536;

// Sets the options the file names; anything it cannot read leaves its option as it was.
void readSettingsFile();
// One line for every option; silently nothing when the file cannot be replaced.
void writeSettingsFile();

// --- Machine-state images (".PGX").
constexpr int stateImageOk = 0;
constexpr int stateImageNotOpened = -1;    // cannot be opened or created, or not a plain file
constexpr int stateImageWrongMagic = -2;   // the first four bytes are not "TNDR"
// The length does not fit the model the file names and the language-card setting in force
// (a truncated or overlong file, or one saved with the other setting), or the model word is
// neither 0 nor 1. Nothing is loaded.
constexpr int stateImageWrongLayout = -3;

constexpr size_t stateImageMaxLength = 147978;   // a //e with the language card
// The file length for a model and language-card setting.
size_t stateImageLength(bool iie, bool languageCardPresent);
// 0, or stateImageNotOpened when the file cannot be written whole (any earlier file of that
// name is then left as it was).
int saveStateImage(const char* name);
// 0, or one of the failures above; on failure the machine is left exactly as it was.
int loadStateImage(const char* name);

// Files are replaced through platform/files.h's safe replacement.
