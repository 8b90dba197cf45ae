// tests/ui/menuTestSupport.h: what the menu tests share: a machine and its options at their
// starting values, keys typed into the headless console, the console read back as text and
// compared with golden text, and a scratch directory to run in.
#pragma once
#include <cstdint>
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
#include "support/consoleText.h"
#include "support/golden.h"
#include "support/machineForTest.h"
#include "support/scratchDir.h"

constexpr uint16_t escapeWord = 0x011B;
constexpr uint16_t enterWord = 0x1C0D;
constexpr uint16_t backspaceWord = 0x0E08;
constexpr uint16_t f10Word = 0x4400;
constexpr uint16_t upWord = 0x48E0;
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

// The console against tests/golden/<name>.txt; a mismatch writes <name>.actual.txt beside it,
// GOLDEN_UPDATE=1 rewrites the golden.
inline ::testing::AssertionResult consoleMatchesGolden(const char* name) {
    const std::string actual = consoleText();
    ::testing::AssertionResult result = textMatchesGolden(name, actual, "console");
    if (!result) result << actual;
    return result;
}

// A fresh directory, made current for the test's lifetime; the drives let go of its images
// before it is removed.
struct MenuTestDir : ScratchDir {
    MenuTestDir() : ScratchDir(Current::Enter) {}
    ~MenuTestDir() { closeAllDrives(); }
    MenuTestDir(const MenuTestDir&) = delete;
    MenuTestDir& operator=(const MenuTestDir&) = delete;
    using ScratchDir::write;
    // A file of `length` bytes, all `fill`.
    std::string write(const std::string& name, size_t length, uint8_t fill = 0) const {
        return ScratchDir::write(name, std::vector<uint8_t>(length, fill));
    }
};
