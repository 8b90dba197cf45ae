// ui/importExportMenu.cpp: the import/export menu. The operations it calls leave the reason for
// a failure in importExportMessage; the menu puts it on the bottom row, with the bell when it
// is new, and again whenever it draws itself.
#include "ui/importExportMenu.h"

#include <strings.h>

#include <cstdint>
#include "cpu/cpu.h"
#include "persist/importExport.h"
#include "platform/platform.h"
#include "ui/menuScreen.h"
#include "ui/ui.h"

namespace {
static_assert(importExportMessageSize <= consoleColumns, "the message fits on one row");

void showMessage(bool ring) {
    // It may quote a file name; a prompt or the menu's own message carries on where it was.
    const char* const lines[] = {importExportMessage()};
    if (lines[0][0] != '\0') menuShowBottomLines(lines, 1, ring);
}

// After an operation: its failure, if any, at once and with the bell.
void reportOutcome() { showMessage(true); }

// Decimal as the prompts take it: blanks, an optional sign, digits up to the first other
// character, no digits giving 0; the low 16 bits of the number.
uint16_t parseDecimal(const char* text) {
    while (*text == ' ' || *text == '\t') ++text;
    bool negative = false;
    if (*text == '+' || *text == '-') negative = *text++ == '-';
    uint16_t value = 0;
    for (; *text >= '0' && *text <= '9'; ++text) value = static_cast<uint16_t>(value * 10 + (*text - '0'));
    return negative ? static_cast<uint16_t>(0 - value) : value;
}

void drawMenu() {
    menuClearScreen();
    consolePrint(
        "[ESC] - Return to main menu\r\n\r\n"
        "[R] - BLOAD PG2 file\r\n"
        "[W] - BSAVE PG2 or BIN file\r\n"
        "[X] - Execute last PG2 file loaded\r\n"
        "[L] - LOAD FP file (imperfect)\r\n"
        "[S] - SAVE FP file (imperfect)\r\n\r\n");
    showMessage(false);
}

// The file selector's answer, or false when nothing was chosen.
bool chooseFile(const char* title, const char* filter, bool allowNewFile, char (&name)[menuLineSize]) {
    selectFile(title, name, filter, allowNewFile);
    return name[0] != '\0';
}
}

void runBsaveDialogue(const char* name) {
    char line[menuLineSize];
    consoleSetCursor(CursorShape::Normal);
    consolePrint("Enter address (or 'AUTO' to ask DOS 3.3): ");
    menuReadLine(line, sizeof line);
    // An empty answer backs out rather than replacing the chosen file with an empty one.
    if (line[0] == '\0') return;
    if (strcasecmp(line, "AUTO") == 0) {
        (void)bsaveAuto(name);
        reportOutcome();
        return;
    }
    const uint16_t address = parseDecimal(line);
    consolePrint("Enter length: ");
    menuReadLine(line, sizeof line);
    if (line[0] == '\0') return;
    const uint16_t length = parseDecimal(line);
    consolePrint("Add PG2 header? (y/n) ");
    uint8_t key = 0;
    do {
        key = menuReadKey();
        if (key == menuEscapeKey) return;   // ESC, or no answer can come: nothing is written
    } while (key != 'Y' && key != 'N');
    consolePrint("\r\n");
    (void)bsavePg2(name, address, length, key == 'Y');
    reportOutcome();
}

bool runImportExportMenu() {
    uint16_t loaded = nothingLoaded;   // Execute starts only what this visit loaded
    clearImportExportMessage();
    char name[menuLineSize];
    for (;;) {
        drawMenu();
        uint8_t key = menuReadKey();   // ESC also when no key can ever come
        while (key == 'X') {
            if (loaded != nothingLoaded) {
                cpuSetPC(loaded);
                return true;
            }
            // \r and no redraw: pressed again, the message writes over itself
            consolePrint("A file must first be loaded.\r");
            key = menuReadKey();
        }
        switch (key) {
        case menuEscapeKey:
            return false;
        case 'R':
            if (chooseFile("Name of image (*.PG2)", ".PG2", false, name)) {
                loaded = bloadPg2(name);
                reportOutcome();
            }
            break;
        case 'W':
            if (chooseFile("Name of image (*.PG2)", ".PG2", true, name)) {
                drawMenu();
                runBsaveDialogue(name);
            }
            break;
        case 'L':
            if (chooseFile("Name of program (*.FP)", ".FP", false, name)) {
                (void)loadFp(name);
                reportOutcome();
            }
            break;
        case 'S':
            if (chooseFile("Name of program (*.FP)", ".FP", true, name)) {
                (void)saveFp(name);
                reportOutcome();
            }
            break;
        default:
            break;
        }
    }
}
