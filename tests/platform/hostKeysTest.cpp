// tests/platform/hostKeysTest.cpp: a key as a window hands it in: the platform's own hot keys
// are taken, every other key is queued as its BIOS word.
#include <gtest/gtest.h>

#include <cstring>
#include <sys/stat.h>
#include <unistd.h>
#include <string>
#include <vector>

#include "platform/platform.h"
#include "platform/platformInternal.h"
#include "support/golden.h"
#include "support/scratchDir.h"

namespace {

TEST(HostKeys, OrdinaryKeysAreQueuedAndHotKeysAreNot) {
    platformReset();
    EXPECT_EQ(hostKeyPressed(HostKey::C, hostCtrl), HostHotKey::None);
    EXPECT_EQ(hostKeyPressed(HostKey::F11, 0), HostHotKey::ToggleFullSpeed);
    EXPECT_TRUE(platformFullSpeed());
    EXPECT_EQ(hostKeyPressed(HostKey::Insert, hostShift), HostHotKey::Paste);
    EXPECT_EQ(hostKeyPressed(HostKey::Digit1, hostCtrl), HostHotKey::None);   // no word at all
    EXPECT_EQ(hostKeyPressed(HostKey::F11, 0), HostHotKey::ToggleFullSpeed);
    EXPECT_FALSE(platformFullSpeed());
    uint16_t word = 0;
    ASSERT_TRUE(platformPollKey(word));
    EXPECT_EQ(word, 0x2E03);
    EXPECT_FALSE(platformPollKey(word));
}

TEST(HostKeys, AltHeldFlagsFollowTheWindow) {
    platformReset();
    hostSetAltHeld(true, false);
    EXPECT_TRUE(platformLeftAltHeld());
    EXPECT_FALSE(platformRightAltHeld());
    hostSetAltHeld(false, true);
    EXPECT_FALSE(platformLeftAltHeld());
    EXPECT_TRUE(platformRightAltHeld());
    platformSetAltHeld(true, true);
    EXPECT_TRUE(platformLeftAltHeld());
    EXPECT_TRUE(platformRightAltHeld());
    platformReset();
    EXPECT_FALSE(platformRightAltHeld());
}

TEST(HostKeys, ShiftF12SavesTheNextFreeNumberedScreenshot) {
    ScratchDir dir(ScratchDir::Current::Enter);
    ASSERT_TRUE(dir.ok());
    platformReset();
    dir.write("tandrel-0001.png", {});   // a shot from an earlier run
    EXPECT_EQ(hostKeyPressed(HostKey::F12, hostShift), HostHotKey::SaveScreenshot);
    EXPECT_TRUE(dir.exists("tandrel-0002.png"));
    EXPECT_FALSE(dir.exists("tandrel-0003.png"));
    EXPECT_FALSE(platformKeyWaiting());
    char notice[platformWindowNoticeSize];   // the status row says which file it became
    ASSERT_TRUE(platformTakeWindowNotice(notice, sizeof notice));
    EXPECT_STREQ(notice, "Screenshot saved: tandrel-0002.png");
    // the screenshot, the full picture with every row twice, as /snap writes it
    std::vector<uint8_t> rgb;
    int width = 0, height = 0;
    ASSERT_TRUE(readPng(dir.file("tandrel-0002.png"), rgb, width, height));
    EXPECT_EQ(width, 640);
    EXPECT_EQ(height, 400);
}

// A screenshot that cannot be written (here the current folder is gone) is said on the terminal
// and handed to the status row as the window's notice, not dropped in silence.
TEST(HostKeys, AShiftF12ScreenshotThatCannotBeWrittenIsSaid) {
    ScratchDir dir(ScratchDir::Current::Enter);
    ASSERT_TRUE(dir.ok());
    platformReset();
    ASSERT_EQ(mkdir("gone", 0700), 0);
    ASSERT_EQ(chdir("gone"), 0);
    ASSERT_EQ(rmdir(dir.file("gone").c_str()), 0);
    testing::internal::CaptureStderr();
    EXPECT_EQ(hostKeyPressed(HostKey::F12, hostShift), HostHotKey::SaveScreenshot);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "Cannot write a screenshot in the current folder\n");
    ASSERT_EQ(chdir(dir.root().c_str()), 0);
    char notice[platformWindowNoticeSize];
    ASSERT_TRUE(platformTakeWindowNotice(notice, sizeof notice));
    EXPECT_STREQ(notice, "Screenshot not written");
    EXPECT_FALSE(platformKeyWaiting());
}

}  // namespace

namespace {

// The Apple's keyboard follows the Caps Lock the emulator set; the console's menus take letters as
// the user typed them (the host's own Caps Lock). Alt never reaches a key word but for Alt+F12.
struct QueuedKeyCase {
    const char* name;
    HostKey key;
    uint8_t modifiers;
    uint16_t appleWord;
    uint16_t consoleWord;
};

constexpr QueuedKeyCase queuedKeyCases[] = {
    {"emulatorCapsOnly",      HostKey::A,   hostCapsLock,                     0x1E41, 0x1E61},
    {"hostCapsOnly",          HostKey::A,   hostTypedCapsLock,                0x1E61, 0x1E41},
    {"bothCapsWithShift",     HostKey::D,   hostCapsLock | hostTypedCapsLock | hostShift, 0x2064, 0x2064},
    {"capsLeavesSlashAlone",  HostKey::Slash, hostCapsLock,                   0x352F, 0x352F},
    {"altLetterIsThePlainLetter", HostKey::S, hostAlt | hostCapsLock,         0x1F53, 0x1F73},
    {"altF12IsTheResetWord",  HostKey::F12, hostAlt,                          0x8C00, 0x8C00},
    {"ctrlF12",               HostKey::F12, hostCtrl,                         0x8A00, 0x8A00},
    {"altF4ArrivesAsF4",      HostKey::F4,  hostAlt,                          0x3E00, 0x3E00},
};

TEST(HostKeys, TheAppleAndTheConsoleEachGetTheirWord) {
    for (const QueuedKeyCase& c : queuedKeyCases) {
        SCOPED_TRACE(c.name);
        platformReset();
        EXPECT_EQ(hostKeyPressed(c.key, c.modifiers), HostHotKey::None);
        EXPECT_EQ(hostKeyPressed(c.key, c.modifiers), HostHotKey::None);
        uint16_t word = 0;
        ASSERT_TRUE(platformPollKey(word));
        EXPECT_EQ(word, c.appleWord);
        ASSERT_TRUE(platformWaitKey(word));
        EXPECT_EQ(word, c.consoleWord);
        EXPECT_FALSE(platformKeyWaiting());
    }
}

TEST(HostKeys, AltEnterIsTheWindowsAndTypesNothing) {
    platformReset();
    EXPECT_EQ(hostKeyPressed(HostKey::Enter, hostAlt), HostHotKey::ToggleFullScreen);
    EXPECT_FALSE(platformKeyWaiting());
    EXPECT_EQ(hostKeyPressed(HostKey::Enter, 0), HostHotKey::None);
    uint16_t word = 0;
    ASSERT_TRUE(platformPollKey(word));
    EXPECT_EQ(word, 0x1C0D);
}

struct FitCase {
    int width, height;
    HostRect expected;
};

constexpr FitCase fitCases[] = {
    {960, 720, {0, 0, 960, 720}},        // already 4:3
    {1920, 1080, {240, 0, 1440, 1080}},  // wide: bars left and right
    {800, 1000, {0, 200, 800, 600}},     // tall: bars above and below
    {641, 480, {0, 0, 640, 480}},        // one spare column goes to the right-hand bar
    {3, 1, {1, 0, 1, 1}},                // a sliver still gets its one dot
    {0, 480, {0, 0, 0, 0}},              // a minimised window
    {2000000000, 2000000000, {0, 250000000, 2000000000, 1500000000}},   // no overflow
};

TEST(HostWindow, ThePictureKeepsFourToThreeWhateverTheWindowsShape) {
    for (const FitCase& c : fitCases) {
        SCOPED_TRACE(testing::Message() << c.width << " x " << c.height);
        const HostRect got = hostFitPicture(c.width, c.height);
        EXPECT_EQ(got.x, c.expected.x);
        EXPECT_EQ(got.y, c.expected.y);
        EXPECT_EQ(got.width, c.expected.width);
        EXPECT_EQ(got.height, c.expected.height);
    }
}

bool overlap(const HostRect& a, const HostRect& b) {
    return a.x < b.x + b.width && b.x < a.x + a.width && a.y < b.y + b.height && b.y < a.y + a.height;
}

// The bars and the picture cover every pixel of the window exactly once.
TEST(HostWindow, TheBarsAndThePictureTileTheWindow) {
    for (const FitCase& c : fitCases) {
        SCOPED_TRACE(testing::Message() << c.width << " x " << c.height);
        HostRect bars[2];
        const int count = hostPictureBars(c.width, c.height, bars);
        const HostRect picture = hostFitPicture(c.width, c.height);
        if (picture.width == 0) {
            EXPECT_EQ(count, 0);
            continue;
        }
        int64_t area = int64_t{picture.width} * picture.height;
        for (int i = 0; i < count; i++) {
            const HostRect& bar = bars[i];
            EXPECT_GT(bar.width, 0);
            EXPECT_GT(bar.height, 0);
            EXPECT_GE(bar.x, 0);
            EXPECT_GE(bar.y, 0);
            EXPECT_LE(int64_t{bar.x} + bar.width, c.width);
            EXPECT_LE(int64_t{bar.y} + bar.height, c.height);
            EXPECT_FALSE(overlap(bar, picture));
            if (i == 1) {
                EXPECT_FALSE(overlap(bars[0], bar));
            }
            area += int64_t{bar.width} * bar.height;
        }
        EXPECT_EQ(area, int64_t{c.width} * c.height);
    }
}

TEST(HostWindow, AWindowNoticeIsTakenOnceTheLatestWinning) {
    platformReset();
    char text[platformWindowNoticeSize];
    EXPECT_FALSE(platformTakeWindowNotice(text, sizeof text));
    hostPostWindowNotice("first");
    hostPostWindowNotice("Full screen could not be switched on");
    ASSERT_TRUE(platformTakeWindowNotice(text, sizeof text));
    EXPECT_STREQ(text, "Full screen could not be switched on");
    EXPECT_FALSE(platformTakeWindowNotice(text, sizeof text));
    hostPostWindowNotice(std::string(200, 'n').c_str());
    char small[5];
    ASSERT_TRUE(platformTakeWindowNotice(small, sizeof small));
    EXPECT_STREQ(small, "nnnn");
    hostPostWindowNotice("gone at reset");
    platformReset();
    EXPECT_FALSE(platformTakeWindowNotice(text, sizeof text));
}

TEST(HostWindow, TitleChangesAreCountedAndLongTitlesCut) {
    platformReset();
    EXPECT_STREQ(platformWindowTitle(), "Tandrel");
    const uint32_t before = hostTitleGeneration();
    platformSetWindowTitle("Tandrel");
    EXPECT_EQ(hostTitleGeneration(), before);   // the same title again is no change
    platformSetWindowTitle("Apple //e - game.dsk");
    EXPECT_EQ(hostTitleGeneration(), before + 1);
    const std::string longTitle(platformWindowTitleSize + 10, 'x');
    platformSetWindowTitle(longTitle.c_str());
    EXPECT_EQ(std::strlen(platformWindowTitle()), platformWindowTitleSize - 1);
}

TEST(HostWindow, DroppedFilesWaitInOrderAndOverlongOrLostOnesAreTold) {
    platformReset();
    const std::string overlong(platformDroppedPathSize, 'd');
    platformDropFile("/home/user/disks/game.dsk");
    platformDropFile(overlong.c_str());
    platformDropFile("/b");
    platformDropFile("/c");
    platformDropFile("/lost1");
    platformDropFile("/lost2");
    EXPECT_EQ(platformTakeLostDrops(), 2);
    EXPECT_EQ(platformTakeLostDrops(), 0);
    char path[platformDroppedPathSize];
    ASSERT_TRUE(platformTakeDroppedFile(path, sizeof path));
    EXPECT_STREQ(path, "/home/user/disks/game.dsk");
    ASSERT_TRUE(platformTakeDroppedFile(path, sizeof path));
    EXPECT_STREQ(path, "");   // refused whole, never cut to another file's name
    char small[3];
    ASSERT_TRUE(platformTakeDroppedFile(small, sizeof small));
    EXPECT_STREQ(small, "/b");
    ASSERT_TRUE(platformTakeDroppedFile(small, 2));
    EXPECT_STREQ(small, "");  // "/c" does not fit two bytes
    EXPECT_FALSE(platformTakeDroppedFile(path, sizeof path));
    platformDropFile("/again");
    platformReset();
    EXPECT_FALSE(platformTakeDroppedFile(path, sizeof path));
}

}  // namespace
