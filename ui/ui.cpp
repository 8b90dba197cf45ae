// ui/ui.cpp: the text-mode menus, the file selector and the debugger monitor, in their least form
// until they are built: each returns at once, so the emulation simply carries on.
// None of them reads the console yet, so none can wait or spin on a console that has ended.
#include "ui/ui.h"

#include <cstdio>

void runMainMenu() {}

void runMonitor() {}

void selectFile(const char* title, char result[128], const char* filter, bool allowNewFile) {
    (void)title;
    (void)filter;
    (void)allowNewFile;
    result[0] = '\0';   // nothing chosen: the caller treats it as a cancelled selection
}

uint16_t disassembleOne(char* text, uint16_t address) {
    std::snprintf(text, 128, "%04X-", static_cast<unsigned>(address));
    return static_cast<uint16_t>(address + 1);
}
