// tests/shell/printerErrorTest.cpp: a printer in error shows its two-letter code on the
// status line; a key answers Fail, and without anyone to press one the retries are bounded.
#include <gtest/gtest.h>

#include "display/display.h"
#include "platform/platform.h"
#include "shell/shell.h"
#include "support/machineForTest.h"

namespace {

// What status cell `column` shows, as the characters of the font it matches in colour 47 on 0.
bool cellShows(uint8_t column, uint8_t character) {
    const DisplayState& display = displayState();
    const uint8_t (*font)[8] = fontGlyphs();
    for (int row = 0; row < 8; ++row) {
        for (int dot = 0; dot < 7; ++dot) {
            const uint8_t pixel = display.frame[(192 + row) * frameWidth + 7 * column + dot];
            const bool lit = (font[character][row] & (0x80 >> dot)) != 0;
            if (pixel != (lit ? 47 : 0)) return false;
        }
    }
    return true;
}

struct PrinterErrorCase {
    uint8_t errorCode;
    const char* shown;
};

constexpr PrinterErrorCase printerErrorCases[] = {
    {1, "UN"}, {3, "RQ"}, {5, "PR"}, {9, "OP"}, {10, "WF"}, {2, "??"}, {0, "??"}, {255, "??"},
};

class PrinterError : public ::testing::Test {
protected:
    void SetUp() override {
        resetMachineForTest(MachineModel::II);
        platformReset();
        resetShell();
    }
};

TEST_F(PrinterError, CodeShownUntilAKeyAnswersFail) {
    for (const PrinterErrorCase& c : printerErrorCases) {
        SCOPED_TRACE(c.errorCode);
        SetUp();
        EXPECT_EQ(handlePrinterError(c.errorCode), PrinterErrorAnswer::Retry);
        EXPECT_TRUE(cellShows(0, static_cast<uint8_t>(c.shown[0])));
        EXPECT_TRUE(cellShows(1, static_cast<uint8_t>(c.shown[1])));
        EXPECT_TRUE(cellShows(2, ' '));

        platformPushKey(0x1E61);
        EXPECT_EQ(handlePrinterError(c.errorCode), PrinterErrorAnswer::Fail);
        EXPECT_FALSE(platformKeyWaiting());   // the key was the answer, not a key for the Apple
        for (uint8_t column = 0; column < 3; ++column) EXPECT_TRUE(cellShows(column, ' '));
    }
}

TEST_F(PrinterError, WithoutAKeyHeadlessRetriesAreBounded) {
    int retries = 0;
    while (handlePrinterError(9) == PrinterErrorAnswer::Retry) {
        ++retries;
        ASSERT_LT(retries, 10000) << "a printer in error must not hang a run with no one at the keyboard";
    }
    EXPECT_GT(retries, 0);
    // The next failing print call starts afresh with its own retries.
    EXPECT_EQ(handlePrinterError(9), PrinterErrorAnswer::Retry);
}

}  // namespace
