// shell/textScreen.cpp: the Apple's text screen as plain text, for "/text" and for tests.
// It reads the banks directly, never through the bus, so writing it out touches no switch.
#include "shell/shell.h"

#include <cstdio>
#include <cstring>

#include "bus/bus.h"
#include "display/display.h"
#include "platform/platform.h"

namespace {

constexpr int textRows = 24;
constexpr uint16_t textPage1 = 0x0400;
constexpr uint8_t noAscii = '?';   // MouseText has no ASCII form

uint16_t rowAddress(uint16_t pageBase, int row) {
    return static_cast<uint16_t>(pageBase + 128 * (row % 8) + 40 * (row / 8));
}

// Inverse and flashing letters read as the letters they show.
char asciiFor(uint8_t code, bool iie, bool altCharset) {
    if (code < 0x40) return static_cast<char>(code < 0x20 ? code + 0x40 : code);   // inverse
    if (code < 0x80) {
        if (iie && altCharset) {
            if (code < 0x60) return static_cast<char>(noAscii);   // MouseText
            return static_cast<char>(code);                        // inverse lower case
        }
        const uint8_t base = static_cast<uint8_t>(code & 0x3F);     // flashing
        return static_cast<char>(base < 0x20 ? base + 0x40 : base);
    }
    if (code < 0xA0) return static_cast<char>(code - 0x40);   // control codes show as capitals
    if (code < 0xE0) return static_cast<char>(code - 0x80);
    return static_cast<char>(iie ? code - 0x80 : code - 0xC0);   // the ][ has no lower case
}

}  // namespace

void appleTextScreen(char* out, size_t capacity) {
    const DisplayState& display = displayState();
    const MemoryImage& memory = memoryImage();
    const bool iie = machineModel() == MachineModel::IIe;
    const bool columns80 = iie && display.col80 != 0;
    const bool altCharset = display.altCharset != 0;
    const uint16_t pageBase = display.textPageBase != 0 ? display.textPageBase : textPage1;
    size_t used = 0;
    auto put = [&](char c) {
        if (used + 1 < capacity) out[used++] = c;
    };
    for (int row = 0; row < textRows; ++row) {
        const uint16_t address = rowAddress(pageBase, row);
        for (int column = 0; column < 40; ++column) {
            if (columns80) put(asciiFor(memory.auxRam[address + column], iie, altCharset));
            put(asciiFor(memory.mainRam[address + column], iie, altCharset));
        }
        put('\n');
    }
    if (capacity > 0) out[used] = '\0';
}

bool writeTextScreen(const char* path) {
    if (!platformInGraphicsMode()) return platformWriteConsoleText(path);   // a menu is shown
    static char text[textRows * 81 + 1];
    appleTextScreen(text, sizeof text);
    std::FILE* file = std::fopen(path, "wb");
    if (file == nullptr) return false;
    const bool written = std::fputs(text, file) >= 0;
    return std::fclose(file) == 0 && written;
}

bool screenShowsText(const char* text) {
    static char shown[consoleTextSize];   // the larger of the two screens
    if (platformInGraphicsMode()) appleTextScreen(shown, sizeof shown);
    else platformConsoleText(shown);
    return std::strstr(shown, text) != nullptr;
}
