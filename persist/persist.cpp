// persist/persist.cpp: the settings file, machine-state images and program files, in their least
// form until they are built: nothing is read or written, and an image operation reports failure.
#include "persist/persist.h"

void readSettingsFile() {}

void writeSettingsFile() {}

int saveStateImage(const char* name) {
    (void)name;
    return -1;
}

int loadStateImage(const char* name) {
    (void)name;
    return -1;
}
