// persist/persist.h: the settings file, machine-state images, program import and export.
#pragma once
#include <cstdint>

void readSettingsFile();
void writeSettingsFile();
int saveStateImage(const char* name);
int loadStateImage(const char* name);
