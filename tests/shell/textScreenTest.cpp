// tests/shell/textScreenTest.cpp: the Apple's text screen as ASCII, as "/text" writes it.
#include <gtest/gtest.h>

#include <initializer_list>
#include <string>
#include <vector>

#include "bus/bus.h"
#include "display/display.h"
#include "shell/shell.h"
#include "support/machineForTest.h"

namespace {

// Checks the text rendering of the Apple's text page. Each test resets the machine, puts character
// codes straight into RAM, flips display switches with bus writes where it needs them, and reads
// the result through screenLines, which cuts the rendered buffer into rows. The reset must come
// first, since it clears both RAM and switches.
std::vector<std::string> screenLines() {
    // Room for 24 rows of 80 characters and a newline, 24 * 81 = 1944, plus the closing NUL;
    // 40-column rows need only 24 * 41.
    char text[24 * 81 + 1];
    appleTextScreen(text, sizeof text);
    std::vector<std::string> lines;
    std::string all(text);
    size_t start = 0;
    // Only text ended by a newline counts as a row, so a missing final newline shows up as 23
    // lines.
    for (size_t end; (end = all.find('\n', start)) != std::string::npos; start = end + 1) {
        lines.push_back(all.substr(start, end - start));
    }
    return lines;
}

struct CharacterCase {
    const char* name;
    MachineModel model;
    bool altCharset;
    std::initializer_list<uint8_t> codes;
    const char* shown;
};

// Normal codes are ASCII plus $80, so $C8 is 'H'; inverse $08 is 'H' less $40. On the ][ $E1 shows
// as '!', $40 below the 'a' that the //e gives.
const CharacterCase characterCases[] = {
    {"normal", MachineModel::II, false, {0xC8, 0xC9, 0xA0, 0xB1, 0xBF}, "HI 1?"},
    {"inverse", MachineModel::II, false, {0x08, 0x09, 0x20, 0x21, 0x3F}, "HI !?"},
    {"flashing", MachineModel::II, false, {0x48, 0x49, 0x60, 0x61}, "HI !"},
    {"controlCodesShowAsCapitals", MachineModel::II, false, {0x81, 0x80, 0x9F}, "A@_"},
    {"noLowerCaseOnII", MachineModel::II, false, {0xE1, 0xFF}, "!?"},
    {"lowerCaseOnIIe", MachineModel::IIe, false, {0xE1, 0xFA}, "az"},
    {"mouseTextAndInverseLowerCase", MachineModel::IIe, true, {0x41, 0x61, 0x01}, "?aA"},
    {"flashingOnIIeWithoutAltCharset", MachineModel::IIe, false, {0x41, 0x61}, "A!"},
};

TEST(AppleTextScreen, CharacterCodes) {
    for (const CharacterCase& c : characterCases) {
        SCOPED_TRACE(c.name);
        resetMachineForTest(c.model);
        // Selects the alternate character set; it comes after the reset, which would put the
        // switch back.
        if (c.altCharset) busWrite(0xC00F, 0);
        loadMainRam(0x0400, c.codes);
        const std::vector<std::string> lines = screenLines();
        ASSERT_EQ(lines.size(), 24u);
        EXPECT_EQ(lines[0].substr(0, c.codes.size()), c.shown);
    }
}

TEST(AppleTextScreen, RowsInterleaveAsTheAppleLaysThemOut) {
    resetMachineForTest(MachineModel::II);
    loadMainRam(0x0400, {0xC1});   // row 0
    loadMainRam(0x0480, {0xC2});   // row 1
    loadMainRam(0x0428, {0xC3});   // row 8
    // Row 23 is the eighth row of the third group: $0400 + 7 * $80 + 2 * $28 = $07D0.
    loadMainRam(0x07D0 + 39, {0xC4});   // row 23, last column
    const std::vector<std::string> lines = screenLines();
    ASSERT_EQ(lines.size(), 24u);
    for (const std::string& line : lines) EXPECT_EQ(line.size(), 40u);
    EXPECT_EQ(lines[0][0], 'A');
    EXPECT_EQ(lines[1][0], 'B');
    EXPECT_EQ(lines[8][0], 'C');
    EXPECT_EQ(lines[23][39], 'D');
    EXPECT_EQ(lines[2], std::string(40, '@'));   // zeroed RAM is inverse @
}

TEST(AppleTextScreen, EightyColumnsTakeAuxiliaryBytesFirst) {
    resetMachineForTest(MachineModel::IIe);
    busWrite(0xC00D, 0);   // 80COL on
    // Columns 0 to 3 come from auxiliary $0400, main $0400, auxiliary $0401 and main $0401.
    loadAuxRam(0x0400, {0xC1, 0xC3});
    loadMainRam(0x0400, {0xC2, 0xC4});
    const std::vector<std::string> lines = screenLines();
    ASSERT_EQ(lines.size(), 24u);
    EXPECT_EQ(lines[0].size(), 80u);
    EXPECT_EQ(lines[0].substr(0, 4), "ABCD");
}

TEST(AppleTextScreen, SecondPageWhenShown) {
    resetMachineForTest(MachineModel::II);
    loadMainRam(0x0400, {0xC1});
    loadMainRam(0x0800, {0xC2});
    busWrite(0xC055, 0);   // PAGE2
    EXPECT_EQ(screenLines()[0][0], 'B');
}

}  // namespace
