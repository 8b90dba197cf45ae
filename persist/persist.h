// persist/persist.h: the settings file, machine-state images, program import and export.
#pragma once
#include <cstdint>

void readSettingsFile();
void writeSettingsFile();
int saveStateImage(const char* name);
int loadStateImage(const char* name);

// The import/export menu: true when the user started a loaded program (the main menu then
// leaves at once), false on ESC.
bool runImportExportMenu();
