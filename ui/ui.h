// ui/ui.h: the text-mode menus, the file selector and the debugger monitor.
#pragma once
#include <cstdint>

void runMainMenu();
void runMonitor();
void selectFile(const char* title, char result[128], const char* filter, bool allowNewFile);
// One line of disassembly into `text` (at most 128 bytes); returns the next address.
uint16_t disassembleOne(char* text, uint16_t address);
