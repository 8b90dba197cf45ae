// tests/platform/headlessTest.cpp: the headless backend as tests and scripts use it: the key
// queue and its end, pasted text, the scripted joystick, the picture and the console as files.
#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/platform.h"
#include "platform/platformInternal.h"
#include "support/golden.h"
#include "support/scratchDir.h"

namespace {

TEST(Headless, KeysComeOutInOrderAndThenNoKeyCanCome) {
    platformReset();
    EXPECT_EQ(platformBackend(), Backend::Headless);
    EXPECT_FALSE(platformKeyWaiting());
    platformPushKey(0x1E61);
    platformPushKey(0x0000);   // Ctrl+Break is a real word, not "no key"
    platformPushKey(0x011B);
    EXPECT_TRUE(platformKeyWaiting());
    uint16_t word = 0xFFFF;
    ASSERT_TRUE(platformPollKey(word));
    EXPECT_EQ(word, 0x1E61);
    ASSERT_TRUE(platformWaitKey(word));
    EXPECT_EQ(word, 0x0000);
    ASSERT_TRUE(platformWaitKey(word));
    EXPECT_EQ(word, 0x011B);
    EXPECT_FALSE(platformPollKey(word));
    EXPECT_FALSE(platformWaitKey(word));   // end of input: the menus act as ESC
}

TEST(Headless, AFullKeyQueueDropsTheNewestKey) {
    platformReset();
    for (int i = 0; i < 300; i++) platformPushKey(uint16_t(i));
    uint16_t word = 0;
    int taken = 0;
    while (platformPollKey(word)) {
        EXPECT_EQ(word, taken);
        taken++;
    }
    EXPECT_EQ(taken, 256);
}

struct PasteCase {
    const char* name;
    const char* text;
    const char* expected;
};

constexpr PasteCase pasteCases[] = {
    {"plain",                 "PRINT 1",         "PRINT 1"},
    {"unixLineEnds",          "10 A\n20 B\n",    "10 A\r20 B\r"},
    {"dosLineEndsCountOnce",  "10 A\r\n\r\nX",   "10 A\r\rX"},
    {"oldMacLineEnds",        "A\rB",            "A\rB"},
    {"tabKept",               "A\tB",            "A\tB"},
    {"utf8AndControlsDropped", "caf\xC3\xA9\x01!", "caf!"},
};

TEST(Headless, PastedTextIsFilteredAndTakenInPieces) {
    for (const PasteCase& c : pasteCases) {
        SCOPED_TRACE(c.name);
        platformReset();
        platformPasteText(c.text);
        char buffer[64];
        const size_t n = platformTakePastedText(buffer, sizeof buffer);
        EXPECT_EQ(std::string(buffer, n), c.expected);
        EXPECT_EQ(platformTakePastedText(buffer, sizeof buffer), 0u);
    }
    platformReset();
    platformPasteText("HELLO");
    char buffer[3];
    ASSERT_EQ(platformTakePastedText(buffer, 3), 3u);
    EXPECT_EQ(std::string(buffer, 3), "HEL");
    ASSERT_EQ(platformTakePastedText(buffer, 3), 2u);
    EXPECT_EQ(std::string(buffer, 2), "LO");
}

TEST(Headless, AWindowThatCannotOpenFallsBackToHeadless) {
    // No display to open, or only a host driver that draws nowhere: the emulator still runs,
    // headless (unpaced, keys from scripts) rather than in a window nobody can see.
    unsetenv("DISPLAY");
    unsetenv("WAYLAND_DISPLAY");
    for (const char* driver : {"x11", "offscreen", "dummy"}) {
        SCOPED_TRACE(driver);
        setenv("SDL_VIDEODRIVER", driver, 1);
        EXPECT_EQ(platformInit(true), Backend::Headless);
        EXPECT_EQ(platformBackend(), Backend::Headless);
    }
    unsetenv("SDL_VIDEODRIVER");
    EXPECT_EQ(platformInit(false), Backend::Headless);
    platformShutdown();
}

TEST(Headless, TermHangUpAndInterruptAskToQuit) {
    for (const int signalNumber : {SIGTERM, SIGHUP, SIGINT}) {
        SCOPED_TRACE(signalNumber);
        platformInit(false);
        platformReset();
        ASSERT_FALSE(platformQuitRequested());
        std::raise(signalNumber);   // handled: the process goes on to its normal shutdown
        EXPECT_TRUE(platformQuitRequested());
    }
    platformReset();
}

TEST(HeadlessDeathTest, ASecondSignalEndsTheProgramAtOnce) {
    // For a shutdown that hangs: the user's second Ctrl+C still gets out, whatever came first.
    for (const int first : {SIGINT, SIGTERM, SIGHUP}) {
        SCOPED_TRACE(first);
        EXPECT_EXIT(
            {
                platformInit(false);
                platformReset();
                std::raise(first);
                if (!platformQuitRequested()) std::exit(3);
                std::raise(SIGINT);
                std::exit(4);
            },
            ::testing::KilledBySignal(SIGINT), "");
    }
}

TEST(HeadlessDeathTest, MoreTermsAndHangUpsLetTheShutdownFinish) {
    // Supervisors send SIGTERM twice, or SIGTERM and then SIGHUP: the shutdown runs to its end.
    EXPECT_EXIT(
        {
            platformInit(false);
            platformReset();
            for (const int signalNumber : {SIGTERM, SIGTERM, SIGHUP, SIGTERM}) std::raise(signalNumber);
            std::exit(platformQuitRequested() ? 0 : 3);
        },
        ::testing::ExitedWithCode(0), "");
}

TEST(Headless, JoystickIsAbsentUnlessScripted) {
    platformReset();
    uint8_t buttons = 0xAA;
    uint16_t x = 1, y = 2;
    EXPECT_FALSE(platformJoystickButtons(buttons));
    EXPECT_FALSE(platformJoystickPosition(x, y));
    platformSetScriptedJoystick(true, 300, 12, 0x02);
    ASSERT_TRUE(platformJoystickButtons(buttons));
    EXPECT_EQ(buttons, 0x02);
    ASSERT_TRUE(platformJoystickPosition(x, y));
    EXPECT_EQ(x, 300);
    EXPECT_EQ(y, 12);
    platformReset();
    EXPECT_FALSE(platformJoystickPosition(x, y));
}

TEST(Headless, KeyboardStatusQuitAndFullSpeed) {
    platformReset();
    platformSetKeyboardStatus(0x60);
    EXPECT_EQ(platformKeyboardStatus(), 0x60);
    EXPECT_FALSE(platformLeftAltHeld());
    EXPECT_FALSE(platformRightAltHeld());
    EXPECT_FALSE(platformQuitRequested());
    platformRequestQuit();
    EXPECT_TRUE(platformQuitRequested());
    platformSetFullSpeed(true);
    EXPECT_TRUE(platformFullSpeed());
    platformPace(17355);   // unpaced: returns at once
    platformReset();
    EXPECT_FALSE(platformQuitRequested());
    EXPECT_FALSE(platformFullSpeed());
}

// Headless holds a key only while told to; the window's count of held keys adds to it, and
// a reset lets both go.
TEST(Headless, KeyHeldOnlyWhileToldAndResetLetsGo) {
    platformReset();
    EXPECT_FALSE(platformAnyKeyHeld());
    platformSetKeyHeld(true);
    EXPECT_TRUE(platformAnyKeyHeld());
    platformSetKeyHeld(false);
    hostSetKeysDown(2);
    EXPECT_TRUE(platformAnyKeyHeld());
    platformSetKeyHeld(true);
    platformReset();
    EXPECT_FALSE(platformAnyKeyHeld());
}

TEST(Headless, ModesAndColourRegisters) {
    platformReset();
    EXPECT_FALSE(platformInGraphicsMode());
    platformEnterGraphicsMode();
    EXPECT_TRUE(platformInGraphicsMode());
    platformSetColorRegister(5, 63, 70, 1);   // components keep their six bits
    uint8_t r = 0, g = 0, b = 0;
    platformColorRegister(5, r, g, b);
    EXPECT_EQ(r, 63);
    EXPECT_EQ(g, 70 & 0x3F);
    EXPECT_EQ(b, 1);
    platformEnterTextMode();
    EXPECT_FALSE(platformInGraphicsMode());
}

// A scratch directory of our own: tests may run in parallel in the same working directory.
class PlatformFiles : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(dir.ok()); }
    std::string file(const char* name) const { return dir.file(name); }
    ScratchDir dir;
};

struct Picture {
    int width = 0, height = 0;
    std::vector<uint8_t> rgb;
    uint32_t pixel(int x, int y) const {
        const uint8_t* p = &rgb[3 * (size_t(y) * size_t(width) + size_t(x))];
        return uint32_t(p[0] << 16 | p[1] << 8 | p[2]);
    }
};

// The PNG the backend wrote at `path`, read back; it must be `width` by `height`.
::testing::AssertionResult readPicture(const std::string& path, int width, int height, Picture& picture) {
    if (!readPng(path, picture.rgb, picture.width, picture.height))
        return ::testing::AssertionFailure() << path << " cannot be read as a PNG";
    if (picture.width != width || picture.height != height)
        return ::testing::AssertionFailure() << path << " is " << picture.width << " x " << picture.height
                                             << ", not " << width << " x " << height;
    return ::testing::AssertionSuccess();
}

TEST_F(PlatformFiles, FramePngGoesThroughTheColourRegisters) {
    platformReset();
    platformSetColorRegister(1, 63, 0, 0);
    platformSetColorRegister(2, 0, 32, 0);
    platformSetColorRegister(255, 1, 62, 63);
    static uint8_t frame[320 * 200];
    for (int i = 0; i < 320 * 200; i++) frame[i] = uint8_t(i % 3);
    frame[0] = 255;
    frame[320 * 200 - 1] = 1;
    platformShowFrame(frame);
    const std::string path = file("frame.png");
    ASSERT_TRUE(platformWriteFramePng(path.c_str()));
    Picture picture;
    ASSERT_TRUE(readPicture(path, 320, 200, picture));
    EXPECT_EQ(picture.pixel(0, 0), 0x04FAFFu);     // 1, 62, 63 scaled by 255/63, rounded down
    EXPECT_EQ(picture.pixel(1, 0), 0xFF0000u);
    EXPECT_EQ(picture.pixel(2, 0), 0x008100u);     // 32 * 255 / 63 = 129
    EXPECT_EQ(picture.pixel(3, 0), 0x000000u);
    EXPECT_EQ(picture.pixel(319, 199), 0xFF0000u);
    EXPECT_EQ(platformFrame()[4], 1);
}

// The screenshot is the full picture with every row twice, through the colour registers.
TEST_F(PlatformFiles, ScreenshotIsTheFullPictureWithEachRowTwice) {
    platformReset();
    platformSetColorRegister(1, 63, 0, 0);
    platformSetColorRegister(2, 0, 32, 0);
    static uint8_t frame[320 * 200];
    static uint8_t full[fullPictureColumns * fullPictureRows];
    for (int i = 0; i < fullPictureColumns * fullPictureRows; i++) full[i] = uint8_t((i / fullPictureColumns) % 3);
    full[0] = 1;
    full[1] = 2;
    full[fullPictureColumns * fullPictureRows - 1] = 2;
    platformShowPictures(frame, full);
    const std::string path = file("shot.png");
    ASSERT_TRUE(platformWriteScreenshot(path.c_str()));
    Picture picture;
    ASSERT_TRUE(readPicture(path, 640, 400, picture));
    EXPECT_EQ(picture.pixel(0, 0), 0xFF0000u);
    EXPECT_EQ(picture.pixel(0, 1), 0xFF0000u);
    EXPECT_EQ(picture.pixel(1, 0), 0x008100u);
    EXPECT_EQ(picture.pixel(1, 1), 0x008100u);
    EXPECT_EQ(picture.pixel(0, 2), 0xFF0000u);     // picture row 1 is index 1 throughout
    EXPECT_EQ(picture.pixel(5, 4), 0x008100u);     // row 2: index 2
    EXPECT_EQ(picture.pixel(5, 6), 0x000000u);     // row 3: index 0
    EXPECT_EQ(picture.pixel(638, 399), 0xFF0000u); // row 199: index 1 but for its last column
    EXPECT_EQ(picture.pixel(639, 398), 0x008100u);
    EXPECT_EQ(picture.pixel(639, 399), 0x008100u);
    EXPECT_FALSE(platformWriteScreenshot(dir.file("no/such/dir/x.png").c_str()));
    EXPECT_FALSE(platformWriteScreenshot(""));
}

// A caller with only a frame still gets a full picture: each pixel in two columns.
TEST(Headless, AFrameAloneBecomesTheFullPictureDoubled) {
    platformReset();
    static uint8_t frame[320 * 200];
    for (int i = 0; i < 320 * 200; i++) frame[i] = uint8_t(i % 7);
    platformShowFrame(frame);
    for (int i = 0; i < 320 * 200; i++) {
        ASSERT_EQ(platformFullPicture()[2 * i], frame[i]);
        ASSERT_EQ(platformFullPicture()[2 * i + 1], frame[i]);
    }
}

// The window's pixels are the screenshot's colours as 0x00RRGGBB words, row by row at the
// texture's pitch, whatever lies between the rows left alone.
TEST(Headless, TheWindowsPixelsAreTheScreenshotsColours) {
    platformReset();
    platformSetColorRegister(1, 63, 0, 0);
    platformSetColorRegister(2, 0, 32, 0);
    platformSetColorRegister(3, 10, 20, 63);
    static uint8_t frame[320 * 200];
    static uint8_t full[640 * 200];
    for (int i = 0; i < 320 * 200; i++) frame[i] = uint8_t(i % 5);
    for (int i = 0; i < 640 * 200; i++) full[i] = uint8_t((i / 3) % 4);
    platformShowPictures(frame, full);
    struct Case {
        const char* name;
        int width;
        void (*render)(uint32_t*, int);
    };
    const Case cases[] = {{"frame", 320, hostRenderFramePixels}, {"fullPicture", 640, hostRenderFullPicturePixels}};
    static uint8_t rgb[640 * 200 * 3];
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.width == 320) {
            hostRenderFrame(rgb);
        } else {
            hostRenderFullPicture(rgb, 1);
        }
        const int pitchWords = c.width + 3;
        std::vector<uint32_t> pixels(size_t(pitchWords) * 200, 0xDEADBEEF);
        c.render(pixels.data(), pitchWords * 4);
        for (int y = 0; y < 200; y++) {
            for (int x = 0; x < c.width; x++) {
                const uint8_t* p = rgb + 3 * (y * c.width + x);
                const uint32_t expected = uint32_t(p[0]) << 16 | uint32_t(p[1]) << 8 | p[2];
                ASSERT_EQ(pixels[size_t(y * pitchWords + x)], expected) << x << ", " << y;
            }
            ASSERT_EQ(pixels[size_t(y * pitchWords + c.width)], 0xDEADBEEFu) << "row " << y;
        }
    }
}

TEST(Headless, TheWindowShowsTheFullPictureUntilToldOtherwise) {
    platformReset();
    EXPECT_EQ(platformWindowPicture(), WindowPicture::Full);
    platformSetWindowPicture(WindowPicture::Classic);
    EXPECT_EQ(platformWindowPicture(), WindowPicture::Classic);
    platformReset();
    EXPECT_EQ(platformWindowPicture(), WindowPicture::Full);
}

TEST_F(PlatformFiles, ConsolePngDrawsGlyphsInTheTextColours) {
    platformReset();
    static uint8_t font[256][8] = {};
    font[uint8_t('#')][0] = 0x80;   // top-left dot only
    font[uint8_t('#')][7] = 0x01;   // bottom-right dot only
    platformSetFont(font);
    consoleGotoXY(1, 2);
    consoleSetAttribute(0x1E);   // yellow on blue
    consolePutChar('#');
    const std::string path = file("console.png");
    ASSERT_TRUE(platformWriteConsolePng(path.c_str()));
    Picture picture;
    ASSERT_TRUE(readPicture(path, 640, 200, picture));
    EXPECT_EQ(picture.pixel(8, 16), 0xFFFF55u);
    EXPECT_EQ(picture.pixel(9, 16), 0x0000AAu);
    EXPECT_EQ(picture.pixel(15, 23), 0xFFFF55u);
    EXPECT_EQ(picture.pixel(0, 0), 0x000000u);
}

TEST_F(PlatformFiles, ConsoleTextHasOneLinePerRow) {
    platformReset();
    consolePrint("[ESC] - Resume emulation");
    const std::string path = file("console.txt");
    ASSERT_TRUE(platformWriteConsoleText(path.c_str()));
    ASSERT_TRUE(std::filesystem::exists(path));
    const std::string text = readTextFile(path);
    ASSERT_EQ(text.size(), 81u * 25u);
    EXPECT_EQ(text.substr(0, 24), "[ESC] - Resume emulation");
    EXPECT_EQ(text[80], '\n');
}

TEST_F(PlatformFiles, UnwritablePathFailsCleanly) {
    platformReset();
    const std::string missingDir = dir.file("no/such/dir/x.png");
    EXPECT_FALSE(platformWriteFramePng(missingDir.c_str()));
    EXPECT_FALSE(platformWriteFramePng(""));
    EXPECT_FALSE(platformWriteConsoleText(missingDir.c_str()));
}

}  // namespace
