// ui/mainMenu.cpp: the main menu, opened by F10 and at start-up while the emulation is frozen.
// It owns nothing between openings: each command hands over to the menu or operation that
// serves it, and only leaving through ESC (or a started program) gives the screen back.
#include "ui/ui.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include "cpu/cpu.h"
#include "persist/persist.h"
#include "platform/platform.h"
#include "shell/shell.h"
#include "ui/fileSelector.h"
#include "ui/importExportMenu.h"
#include "ui/menuScreen.h"
#include "ui/optionMenus.h"

namespace {
constexpr int delayDigits = 4;

constexpr const char* commandList =
    "\r\n[ESC] - Resume emulation\r\n\r\n[B] - System ROM select\r\n[C] - Character set select\r\n"
    "[D] - Disk select\r\n[F] - File import/export\r\n[K] - Keyboard options\r\n[L] - Load image\r\n"
    "[N] - Sound options\r\n[P] - Port options\r\n[S] - Save image\r\n[V] - Video options\r\n"
    "[W] - Wait states\r\n[Q] - Quit\r\n\r\n";
constexpr const char* stateImageTitle = "Name of image (*.PGX)";
constexpr const char* stateImageFilter = fileSelectorStateImageFilter;

// What the last Save or Load image left to say, on the bottom rows below the commands: a
// failure (with the bell), or what a load did with the disk images and the ROM name the image
// named. It goes to the terminal too, and stays while the menu is open, until the next one.
constexpr int noticeLines = 1 + stateImageMaxLines;
struct Notice {
    int count;
    bool ring;
    char lines[noticeLines][stateImageLineSize];
};
Notice notice;

__attribute__((format(printf, 1, 2))) void addNotice(const char* format, ...) {
    if (notice.count >= noticeLines) return;
    va_list arguments;
    va_start(arguments, format);
    char* line = notice.lines[notice.count];
    std::vsnprintf(line, stateImageLineSize, format, arguments);
    va_end(arguments);
    // A name from a state image may hold control bytes, which would steer the terminal.
    printableText(line, stateImageLineSize, line);
    std::fprintf(stderr, "%s\n", line);
    ++notice.count;
}

void noteOutcome(int result, const StateImageReport& report, const char* done, const char* name) {
    notice.count = 0;
    notice.ring = result != stateImageOk || report.warning;
    if (result != stateImageOk) addNotice("%s", report.failure);
    else addNotice("%s %s.", done, name);
    for (int i = 0; i < report.lineCount; ++i) addNotice("%s", report.lines[i]);
}

void showNotice() {
    // A prompt (the quit question) carries on below the commands, not after the notice.
    const char* lines[noticeLines];
    for (int i = 0; i < notice.count; ++i) lines[i] = notice.lines[i];
    menuShowBottomLines(lines, notice.count, notice.ring);
    notice.ring = false;
}

void drawMainMenu() {
    menuBeginScreen();
    menuWriteBanner();
    consolePrint(commandList);
    showNotice();
}

// Save image (a new file may be named) or Load image, through the file selector.
void stateImageCommand(char* line, bool saving) {
    selectFile(stateImageTitle, line, stateImageFilter, saving);
    if (line[0] == '\0') return;
    StateImageReport report;
    const int result = saving ? saveStateImage(line, report) : loadStateImage(line, report);
    noteOutcome(result, report, saving ? "Saved" : "Loaded", line);
}

// Leading blanks, then at most four hex digits; false when there is no digit at all.
bool parseDelay(const char* text, uint16_t& value) {
    while (*text == ' ' || *text == '\t') ++text;
    uint32_t parsed = 0;
    int digits = 0;
    for (; digits < delayDigits && menuHexDigit(text[digits]) >= 0; ++digits)
        parsed = parsed * 16 + uint32_t(menuHexDigit(text[digits]));
    if (digits == 0) return false;
    value = uint16_t(parsed);
    return true;
}

void askForDelay(char* line) {
    consolePrintf("Enter delay in hex (ENTER keeps current $%04X): ", cpuGetDelay());
    consoleSetCursor(CursorShape::Normal);
    // ESC cancels: the delay stays as it was
    if (!menuReadLineOrCancel(line, menuLineSize)) return;
    uint16_t value = 0;
    if (parseDelay(line, value)) cpuSetDelay(value & cpuLargestDelay);   // the top bit is dropped, as it always was
}
}

const char* mainMenuNoticeLine(int index) { return index >= 0 && index < notice.count ? notice.lines[index] : ""; }

void runMainMenu() {
    char line[menuLineSize] = {};
    notice.count = 0;
    drawMainMenu();
    for (;;) {
        switch (menuReadKey()) {
        case menuEscapeKey: menuLeave(); return;
        case 'B': runBiosMenu(); break;
        case 'C': runCharsetMenu(); break;
        case 'D': runDiskMenu(); break;
        case 'F':
            if (runImportExportMenu()) {
                menuLeave();
                return;
            }
            break;
        case 'K': runKeyboardMenu(); break;
        case 'L': stateImageCommand(line, false); break;
        case 'N': runSoundMenu(); break;
        case 'P': runPortMenu(); break;
        case 'Q':
            // the program is about to end: shutdown gives the console back, not us
            if (menuConfirm("Quit Tandrel: Are you sure? (y/n) ")) {
                requestQuit();
                return;
            }
            break;
        case 'S': stateImageCommand(line, true); break;
        case 'V': runVideoMenu(); break;
        case 'W': askForDelay(line); break;
        default: continue;   // not a command: read the next key without drawing again
        }
        drawMainMenu();
    }
}
