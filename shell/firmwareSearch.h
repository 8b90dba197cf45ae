// shell/firmwareSearch.h: where the program finds its own firmware when the current folder
// holds none: the run/ folder the build lays out beside the executable, and the folder that
// `cmake --install` fills. The current folder always comes first, so the user's files win.
#pragma once
#include <cstddef>

// Our own free system ROMs under the names the build gives them.
constexpr const char* freePlusRomName = "system2plus.rom";   // an Apple ][ Plus
constexpr const char* freeIieRomName = "system2e.rom";       // an enhanced //e
// Our demo disk, under drive 1's own default name: found the same way when drive 1 has none.
constexpr const char* demoDiskName = "disk6a.dsk";

constexpr int firmwareFolderCount = 2;
constexpr size_t firmwareFolderSize = 4096;
// The folders looked in after the current one, in order; "" for one that is not known.
const char* firmwareFolder(int index);
// Tests name their own folders (nullptr or "" for none); resetFirmwareFolders goes back to the
// program's own.
void setFirmwareFolders(const char* runFolder, const char* installFolder);
void resetFirmwareFolders();
// `name` as it stands when the current folder holds a plain file of that name, else the path of
// the first firmware folder's plain file of that name. false when there is none, or its path
// does not fit `capacity`.
bool findFirmwareFile(const char* name, char* path, size_t capacity);
// The firmware folder's path for `name`, without looking whether it is there; false when the
// folder is not known or the path does not fit.
bool firmwareFolderFile(int index, const char* name, char* path, size_t capacity);
// "the current folder (<path>), <run folder>, <install folder>": where the search looks, for a
// message.
void describeFirmwareSearch(char* out, size_t capacity);
