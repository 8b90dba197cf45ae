// persist/stateImage.cpp: machine-state images, in their least form until they are built: both
// operations report failure.
#include "persist/persist.h"

int saveStateImage(const char* name) {
    (void)name;
    return -1;
}

int loadStateImage(const char* name) {
    (void)name;
    return -1;
}
