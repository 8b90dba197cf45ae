// tests/cards/printerTest.cpp: the slot-1 printer card's byte stream into the printer file, the
// print-screen bit image, and a printer file that cannot be written.
#include <gtest/gtest.h>

#include <cerrno>
#include <string>
#include <utility>
#include <vector>
#include <unistd.h>
#include "bus/bus.h"
#include "cards/printer.h"
#include "cards/storageFiles.h"
#include "display/display.h"
#include "platform/platform.h"
#include "support/machineForTest.h"

namespace {

// Feeds the printer card through bus writes and direct calls, then compares the printer file byte
// for byte, and checks the error path and the print-screen image. The fixture resets the machine,
// then the printer, and only then names a file in a scratch directory, since resetting the printer
// puts the default name back. TearDown resets again so that no name or high-bit setting carries
// over. The error-code and tiny-image tests call functions that need no machine, so they do
// without the fixture.
class Printer : public ::testing::Test {
protected:
    void SetUp() override {
        resetMachineForTest(MachineModel::IIe);
        resetPrinter();
        output = dir.file("out.prn");
        ASSERT_TRUE(setPrinterFileName(output.c_str()));
    }
    void TearDown() override { resetPrinter(); }
    ScratchDir dir;
    std::string output;
};

// Only the five writes to $C090 reach the file: 0x42 at $C091 and 0x43 at $C09F are in neither
// expected list. With the high bit cleared, 0xC1 becomes 0x41, 0x8D becomes 0x0D and 0xFF becomes
// 0x7F.
TEST_F(Printer, EveryByteAtTheDataAddressIsAppended) {
    const std::vector<std::pair<uint16_t, uint8_t>> writes = {
        {0xC090, 0xC1}, {0xC091, 0x42}, {0xC09F, 0x43}, {0xC090, 0x8D}, {0xC090, 0x00}, {0xC090, 0xFF}, {0xC090, 0x0A}};
    struct Case { const char* name; bool preserveHighBit; std::vector<uint8_t> expected; };
    const Case cases[] = {
        {"highBitCleared", false, {'o', 'l', 'd', 0x41, 0x0D, 0x00, 0x7F, 0x0A}},
        {"highBitPreserved", true, {'o', 'l', 'd', 0xC1, 0x8D, 0x00, 0xFF, 0x0A}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        writeFile(output, {'o', 'l', 'd'});   // what earlier runs printed stays
        setHighParallel(c.preserveHighBit);
        for (const auto& [address, value] : writes) busWrite(address, value);
        EXPECT_EQ(readFile(output), c.expected);
    }
}

TEST_F(Printer, LightIsShownWhilePrintingAndOffAfter) {
    printerWrite(0xC090, 'A');
    const size_t light = 199 * frameWidth + 316;
    // The platform's last frame still has the light, while the display's own frame is already
    // restored and marked dirty, so that the next one shown can be without it.
    EXPECT_EQ(platformFrame()[light], 37);
    EXPECT_EQ(displayState().frame[light], 0);
    EXPECT_TRUE(displayState().frameDirty);
}

TEST_F(Printer, DeviceNameInAnyCaseIsTheDefaultFile) {
    char saved[4096];
    ASSERT_NE(getcwd(saved, sizeof saved), nullptr);
    // The default file is a relative path, so the test works inside the scratch directory and
    // looks for files before it changes back.
    ASSERT_EQ(chdir(dir.root().c_str()), 0);
    const char* names[] = {"PRN", "prn", "Prn"};
    for (const char* name : names) {
        ASSERT_TRUE(setPrinterFileName(name));
        EXPECT_STREQ(printerTargetPath(), "tandrel.prn");
        printerWrite(0xC090, static_cast<uint8_t>(name[1]));
    }
    const std::vector<uint8_t> printed = readFile("tandrel.prn");
    const bool strayFile = fileExists("prn") || fileExists("PRN") || fileExists("Prn");
    ASSERT_EQ(chdir(saved), 0);
    EXPECT_EQ(printed, (std::vector<uint8_t>{'R', 'r', 'r'}));
    EXPECT_FALSE(strayFile);
}

TEST_F(Printer, Names) {
    resetPrinter();
    EXPECT_STREQ(printerFileName(), "PRN");
    EXPECT_FALSE(highParallel());
    ASSERT_TRUE(setPrinterFileName("PRN.TXT"));
    EXPECT_STREQ(printerTargetPath(), "PRN.TXT");
    // The longest name accepted is one character short of printerNameSize. A refused name, too
    // long or null, leaves the previous one in place.
    const std::string fits(printerNameSize - 1, 'p');
    const std::string tooLong(printerNameSize, 'q');
    EXPECT_TRUE(setPrinterFileName(fits.c_str()));
    EXPECT_FALSE(setPrinterFileName(tooLong.c_str()));
    EXPECT_FALSE(setPrinterFileName(nullptr));
    EXPECT_EQ(printerFileName(), fits);
}

TEST_F(Printer, UnwritableFileGoesToTheErrorHandlerUntilAKeyAnswers) {
    const std::string nowhere = dir.file("missing/out.prn");
    ASSERT_TRUE(setPrinterFileName(nowhere.c_str()));
    // Queued before the write, because the error handler takes its answer from the keyboard while
    // printerWrite is still running.
    platformPushKey(0x011B);   // Esc: the user gives up on the printer
    printerWrite(0xC090, 'A');
    EXPECT_FALSE(platformKeyWaiting()) << "the key answered the error";
    EXPECT_FALSE(fileExists(nowhere));
    EXPECT_EQ(displayState().frame[199 * frameWidth + 316], 0);
}

TEST(PrinterErrors, HostErrorsMapToDosCodes) {
    struct Case { int hostErrno; uint8_t dosCode; };
    constexpr Case cases[] = {
        {ENOENT, 1}, {ENOTDIR, 1}, {EISDIR, 1}, {ENOSPC, 9}, {EDQUOT, 9}, {EFBIG, 9},
        {EIO, 10}, {EACCES, 10}, {EROFS, 10}, {EINVAL, 3}, {EAGAIN, 12}, {0, 12}};
    for (const Case& c : cases) EXPECT_EQ(printerErrorCode(c.hostErrno), c.dosCode) << c.hostErrno;
}

TEST(PrintScreenImage, TinyFrameByHand) {
    const uint8_t pixels[] = {0, 5, 0,
                              7, 0, 0};
    // Each pixel becomes two columns, 0xC0 for colour 0 and 0x00 for the others here, so 3 pixels
    // give the count 0x06 0x00. The size is 3 + 2 * (5 + 6 + 2) + 3 = 32 bytes.
    const std::vector<uint8_t> expected = {
        0x1B, 'A', 0x02,
        0x1B, '*', 0x04, 0x06, 0x00, 0xC0, 0xC0, 0x00, 0x00, 0xC0, 0xC0, '\r', '\n',
        0x1B, '*', 0x04, 0x06, 0x00, 0x00, 0x00, 0xC0, 0xC0, 0xC0, 0xC0, '\r', '\n',
        0x00, 0x1B, '2'};
    ASSERT_EQ(printScreenImageSize(3, 2), expected.size());
    // The 4 spare bytes tell the image's length from the buffer's, and 0xEE occurs nowhere in the
    // image, so a byte left unwritten shows.
    std::vector<uint8_t> out(expected.size() + 4, 0xEE);
    ASSERT_EQ(printScreenImage(pixels, 3, 2, out.data(), out.size()), expected.size());
    out.resize(expected.size());
    EXPECT_EQ(out, expected);
    EXPECT_EQ(printScreenImage(pixels, 3, 2, out.data(), expected.size() - 1), 0u);
}

TEST_F(Printer, PrintScreenSendsTheFrameToThePrinterFile) {
    for (uint16_t y = 0; y < frameHeight; ++y)
        for (uint16_t x = 0; x < frameWidth; ++x) plotPixel(x, y, 0);
    plotPixel(5, 0, 15);
    plotPixel(319, 199, 3);
    printScreen();
    const std::vector<uint8_t> printed = readFile(output);
    ASSERT_EQ(printed.size(), 129406u);
    const size_t rowBytes = 5 + 640 + 2;
    std::vector<uint8_t> row0 = {0x1B, '*', 0x04, 0x80, 0x02};
    for (int x = 0; x < frameWidth; ++x) {
        // The high bit must survive here although the reset printer clears it from bytes written
        // at $C090.
        const uint8_t column = x == 5 ? 0x00 : 0xC0;
        row0.insert(row0.end(), {column, column});
    }
    row0.insert(row0.end(), {'\r', '\n'});
    EXPECT_EQ(std::vector<uint8_t>(printed.begin(), printed.begin() + 3), (std::vector<uint8_t>{0x1B, 'A', 0x02}));
    EXPECT_EQ(std::vector<uint8_t>(printed.begin() + 3, printed.begin() + 3 + rowBytes), row0);
    const size_t lastRow = 3 + 199 * rowBytes;
    // Two columns a pixel: 636 belongs to pixel 318, still colour 0, and 638 and 639 to the
    // plotted pixel 319.
    EXPECT_EQ(printed[lastRow + 5 + 636], 0xC0);
    EXPECT_EQ(printed[lastRow + 5 + 638], 0x00);
    EXPECT_EQ(printed[lastRow + 5 + 639], 0x00);
    EXPECT_EQ(std::vector<uint8_t>(printed.end() - 5, printed.end()), (std::vector<uint8_t>{'\r', '\n', 0x00, 0x1B, '2'}));
}

}  // namespace
