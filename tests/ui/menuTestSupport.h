// tests/ui/menuTestSupport.h: what the menu tests share: a machine and its options at their
// starting values, keys typed into the headless console, the console read back as text and
// compared with golden text, and a scratch directory to run in.
#pragma once
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>
#include <gtest/gtest.h>

#include "bus/bus.h"
#include "bus/devices.h"
#include "cards/diskII.h"
#include "cards/printer.h"
#include "display/display.h"
#include "platform/platform.h"
#include "shell/shell.h"
#include "support/machineForTest.h"
#include "support/scratchDir.h"

constexpr uint16_t escapeWord = 0x011B;
constexpr uint16_t enterWord = 0x1C0D;
constexpr uint16_t backspaceWord = 0x0E08;
constexpr uint16_t f10Word = 0x4400;
constexpr uint16_t downWord = 0x50E0;
constexpr uint16_t pageDownWord = 0x51E0;
constexpr uint16_t endWord = 0x4FE0;

// A machine of the given model with every option the menus change at a known value, both
// drives empty, and the platform's key queue empty (so a menu that reads past the typed keys
// sees "no key can ever come" and leaves as for ESC).
inline void resetForMenuTest(MachineModel model = MachineModel::II) {
    resetShell();
    resetMachineForTest(model);
    resetPrinter();
    closeAllDrives();
    for (int drive : {1, 2}) {
        setDriveFileName(drive, "");
        setDriveImageKind(drive, 0);
    }
    setDiskTrackLength(6250);
    setColorMode(0);
    setHiresDisplay(0);
    selectPalette(1);
    setCharset(0);
}

inline void pushKeyWord(uint16_t word) { platformPushKey(word); }

// Plain characters as a menu would get them from the console: Enter, ESC and Backspace with
// their scan codes, everything else as a bare character.
inline void pushKeys(const char* text) {
    for (const char* c = text; *c != '\0'; ++c) {
        if (*c == '\r' || *c == '\n') pushKeyWord(enterWord);
        else if (*c == '\x1b') pushKeyWord(escapeWord);
        else if (*c == '\b') pushKeyWord(backspaceWord);
        else pushKeyWord(uint16_t(uint8_t(*c)));
    }
}

// One console row as text, all 80 cells, or with trailing blanks dropped.
inline std::string consoleRow(int row, bool trimmed = true) {
    std::string text;
    for (int column = 0; column < consoleColumns; ++column) text += char(consoleCell(column, row) & 0xFF);
    while (trimmed && !text.empty() && text.back() == ' ') text.pop_back();
    return text;
}

// The whole console, one line of 80 characters per row, so padding is compared too.
inline std::string consoleText() {
    std::string text;
    for (int row = 0; row < consoleRows; ++row) text += consoleRow(row, false) + "\n";
    return text;
}

inline bool consoleShows(const std::string& line) {
    for (int row = 0; row < consoleRows; ++row)
        if (consoleRow(row) == line) return true;
    return false;
}

// The console against tests/golden/<name>.txt; a mismatch writes <name>.actual.txt beside it,
// GOLDEN_UPDATE=1 rewrites the golden.
inline ::testing::AssertionResult consoleMatchesGolden(const char* name) {
    const std::string golden = std::string(TANDREL_SOURCE_DIR) + "/tests/golden/" + name + ".txt";
    const std::string actual = consoleText();
    if (const char* update = std::getenv("GOLDEN_UPDATE"); update && std::strcmp(update, "1") == 0) {
        std::ofstream(golden) << actual;
        return ::testing::AssertionSuccess();
    }
    std::ifstream in(golden);
    const std::string expected((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (expected == actual) return ::testing::AssertionSuccess();
    const std::string actualPath = std::string(TANDREL_SOURCE_DIR) + "/tests/golden/" + name + ".actual.txt";
    std::ofstream(actualPath) << actual;
    return ::testing::AssertionFailure() << "console differs from " << golden << " (written to " << actualPath
                                         << ")\n" << actual;
}

// A fresh directory, made current for the test's lifetime; the drives let go of its images
// before it is removed.
struct MenuTestDir : ScratchDir {
    MenuTestDir() : ScratchDir(Current::Enter) {}
    ~MenuTestDir() { closeAllDrives(); }
    MenuTestDir(const MenuTestDir&) = delete;
    MenuTestDir& operator=(const MenuTestDir&) = delete;
    // A file of `length` bytes, all `fill`.
    std::string write(const std::string& name, size_t length, uint8_t fill = 0) const {
        return ScratchDir::write(name, std::vector<uint8_t>(length, fill));
    }
};
