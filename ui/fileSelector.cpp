// ui/fileSelector.cpp: the file selector, in its least form until it is built: nothing is chosen.
#include "ui/ui.h"

void selectFile(const char* title, char result[128], const char* filter, bool allowNewFile) {
    (void)title;
    (void)filter;
    (void)allowNewFile;
    result[0] = '\0';   // nothing chosen: the caller treats it as a cancelled selection
}
