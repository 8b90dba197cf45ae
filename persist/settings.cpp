// persist/settings.cpp: the settings file, in its least form until it is built: nothing is read
// or written.
#include "persist/persist.h"

void readSettingsFile() {}

void writeSettingsFile() {}
