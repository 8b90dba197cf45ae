// tests/shell/desktopTest.cpp: the window title, the status row's messages and files dropped on
// the window, driven through the platform's headless calls.
#include <gtest/gtest.h>

#include <sys/resource.h>
#include <algorithm>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "bus/bus.h"
#include "cards/diskBits.h"
#include "cards/diskII.h"
#include "cards/massStorage.h"
#include "display/display.h"
#include "persist/persist.h"
#include "platform/platform.h"
#include "platform/platformInternal.h"
#include "shell/desktop.h"
#include "shell/shell.h"
#include "shell/shellTestDir.h"
#include "support/golden.h"
#include "support/machineForTest.h"
#include "support/wozFiles.h"

namespace {

constexpr size_t floppyLength = 143360;
constexpr uint64_t start = 1000;   // a wall-clock moment, in milliseconds

struct DesktopTest : ::testing::Test {
    ShellTestDir dir;
    void SetUp() override {
        ASSERT_TRUE(dir.ok());
        resetMachineAndDevicesForTest(MachineModel::IIe);
        resetDesktop();
    }
    void TearDown() override {
        closeAllDrives();
        massStorageShutdown();
    }
    std::string image(const std::string& name, size_t length, uint8_t fill = 0) const {
        return dir.write(name, std::vector<uint8_t>(length, fill));
    }
};

// The frame's pixel under the status row's column and dot.
uint8_t statusPixel(int column, int dot, int row) {
    return displayState().frame[(frameHeight - 8 + row) * frameWidth + column * 7 + dot];
}

bool statusRowBlank() {
    for (int y = frameHeight - 8; y < frameHeight; ++y) {
        for (int x = 0; x < statusRowColumns * 7; ++x) {
            if (displayState().frame[y * frameWidth + x] != 0) return false;
        }
    }
    return true;
}

struct KindCase {
    const char* name;
    size_t length;
    DropKind kind;
};

// By the drive's extension list (any letter case), the state image's, and the hard disk's; a
// ProDOS-order image too long for a floppy is a hard disk.
const KindCase kindCases[] = {
    {"game.dsk", floppyLength, DropKind::DiskImage},
    {"GAME.DSK", floppyLength, DropKind::DiskImage},
    {"game.Nib", 232960, DropKind::DiskImage},
    {"game.do", floppyLength, DropKind::DiskImage},
    {"game.po", floppyLength, DropKind::DiskImage},
    {"game.2mg", floppyLength + 64, DropKind::DiskImage},
    {"game.iie", floppyLength, DropKind::DiskImage},
    {"game.woz", 256, DropKind::DiskImage},
    {"big.po", 819200, DropKind::HardDiskImage},
    {"system.hdv", 65536, DropKind::HardDiskImage},
    {"saved.pgx", 100, DropKind::StateImage},
    {"SAVED.PGX", 100, DropKind::StateImage},
    {"notes.txt", 10, DropKind::Other},
    {"dsk", 10, DropKind::Other},
    {"game.dsk.txt", 10, DropKind::Other},
};

TEST_F(DesktopTest, DroppedFilesAreToldApartByTheirNames) {
    for (const KindCase& c : kindCases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(dropKindFor(image(c.name, c.length).c_str()), c.kind);
    }
}

// A disk image goes into drive 1 in place of the one there, by its short name when it lies in
// the current folder, and the row and the terminal say so; drive 2 is not touched.
TEST_F(DesktopTest, ADroppedDiskImageLandsInDriveOne) {
    const std::string first = image("first.dsk", floppyLength);
    const std::string second = image("second.dsk", floppyLength, 0x11);
    ASSERT_TRUE(setDriveFileName(1, first.c_str()));
    ASSERT_EQ(openDrive(1), 0);
    platformDropFile(second.c_str());
    testing::internal::CaptureStdout();
    takeDroppedFiles(start);
    const std::string said = testing::internal::GetCapturedStdout();
    EXPECT_TRUE(driveHasImage(1));
    EXPECT_STREQ(driveFileName(1), "second.dsk");
    EXPECT_FALSE(driveHasImage(2));
    EXPECT_STREQ(statusMessage(), "Drive 1: second.dsk");
    EXPECT_NE(said.find("Drive 1: " + second), std::string::npos) << said;
    // one elsewhere, with a long path, is kept by its whole path
    ScratchDir elsewhere;
    const std::string far = elsewhere.write(std::string(200, 'f') + ".dsk", std::vector<uint8_t>(floppyLength));
    testing::internal::CaptureStdout();
    handleDroppedFile(far.c_str(), start);
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(std::string(driveFileName(1)), far);
    EXPECT_TRUE(driveHasImage(1));
    // one too long for any Linux path is refused whole
    const std::string beyond = elsewhere.root() + "/" + std::string(size_t(diskFileNameSize), 'f') + ".dsk";
    testing::internal::CaptureStderr();
    handleDroppedFile(beyond.c_str(), start);
    const std::string complained = testing::internal::GetCapturedStderr();
    EXPECT_EQ(std::string(driveFileName(1)), far);
    EXPECT_TRUE(driveHasImage(1));
    EXPECT_NE(complained.find("ignored"), std::string::npos) << complained;
}

// Each kind of floppy image a drop takes opens in drive 1 as the disk menu would open it: the
// sector order by the name, a WOZ image as its bits; a ProDOS-order image too long for a floppy
// becomes hard disk 1 and leaves drive 1 alone.
TEST_F(DesktopTest, EachKindOfDroppedImageOpensAsItsKind) {
    const std::vector<uint8_t> sectors(sectorImageLength, 0x5A);
    struct OpenCase {
        const char* name;
        std::vector<uint8_t> bytes;
        ImageKind kind;
    };
    const OpenCase cases[] = {
        {"dos.dsk", sectors, ImageKind::DosOrder},
        {"dos.do", sectors, ImageKind::DosOrder},
        {"prodos.po", sectors, ImageKind::ProdosOrder},
        {"nibbles.nib", std::vector<uint8_t>(size_t(diskTracks) * nibbleTrackLength, 0xFF), ImageKind::Nibble},
        {"bits1.woz", wozFromSectorImage(1, sectors), ImageKind::Woz},
        {"bits2.WOZ", wozFromSectorImage(2, sectors), ImageKind::Woz},
    };
    for (const OpenCase& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = dir.write(c.name, c.bytes);
        testing::internal::CaptureStdout();
        handleDroppedFile(path.c_str(), start);
        testing::internal::GetCapturedStdout();
        ASSERT_TRUE(driveHasImage(1));
        EXPECT_EQ(driveImageKind(1), c.kind);
        EXPECT_STREQ(statusMessage(), ("Drive 1: " + std::string(c.name)).c_str());
    }
    const std::string volume = image("volume.po", 1600 * 512);
    testing::internal::CaptureStdout();
    handleDroppedFile(volume.c_str(), start);
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(std::string(hardDiskFileName(0)), volume);
    EXPECT_TRUE(hardDiskOpen(0));
    EXPECT_STREQ(statusMessage(), "Hard disk 1: volume.po");
    EXPECT_EQ(driveImageKind(1), ImageKind::Woz) << "drive 1 keeps the last floppy";
}

// A modified track of the image in drive 1 that cannot be written back is told, not lost
// behind the new image's success.
TEST_F(DesktopTest, ATrackThatCannotBeWrittenBackIsTold) {
    resetShell();
    const std::string first = image("first.dsk", floppyLength);
    const std::string second = image("second.dsk", floppyLength);
    ASSERT_TRUE(setDriveFileName(1, first.c_str()));
    ASSERT_EQ(openDrive(1), 0);
    diskAccess(0xC0E9);                     // motor on
    diskAccess(0xC0EC);                     // Q6 off
    diskWrite(0xC0EF, 0xFF);                // write mode: the track is modified
    diskAccess(0xC0EE);
    ASSERT_EQ(diskDrive(1).trackDirty, 1);
    // No file may grow past its first kilobyte, so the track's 4,096 bytes cannot be written
    // whole (the signal is ignored so the write reports the error instead); the captured
    // messages stay below that.
    std::signal(SIGXFSZ, SIG_IGN);
    rlimit saved{};
    getrlimit(RLIMIT_FSIZE, &saved);
    rlimit tight = saved;
    tight.rlim_cur = 1024;
    setrlimit(RLIMIT_FSIZE, &tight);
    testing::internal::CaptureStderr();
    handleDroppedFile(second.c_str(), start);
    const std::string complained = testing::internal::GetCapturedStderr();
    setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, SIG_DFL);
    EXPECT_STREQ(driveFileName(1), "second.dsk");
    EXPECT_NE(complained.find("could not be written"), std::string::npos) << complained;
    EXPECT_EQ(std::string(statusMessage()).rfind("Drive 1 (old disk not saved)", 0), 0u) << statusMessage();
    EXPECT_EQ(exitStatus(), exitOutputNotWritten);
    resetShell();
}

// What the drives meet while the Apple works them has no menu to show it: the terminal gets
// the whole sentence and the row its gist with the file's name. A problem found on opening is
// the opener's to tell, and is not told again.
TEST_F(DesktopTest, WhatTheDrivesMeetWhileTheAppleRunsIsTold) {
    const std::vector<uint8_t> sectors(sectorImageLength, 0x5A);
    WozTestImage woz;
    woz.map = standardTrackMap(2);
    WozTestTrack flux;
    flux.bits.assign(512, 40);
    flux.bitCount = 512;
    flux.flux = 1;
    woz.tracks = {flux, packNibbles(sectorTrackNibbles(sectors.data() + diskTrackBytes, 1))};
    const std::string fluxDisk = dir.write("flux.woz", buildWoz(woz));
    const std::string plainDisk = dir.write("moved.woz", wozFromSectorImage(2, sectors));
    std::vector<uint8_t> longTrack;   // longer than any track held, as bits or as nibbles
    for (uint32_t i = 0; i < bitTrackBytes + 256; ++i) longTrack.push_back(uint8_t(0x96 + (i & 1)));
    woz.tracks = {packNibbles(longTrack), packNibbles(sectorTrackNibbles(sectors.data() + diskTrackBytes, 1))};
    const std::string longDisk = dir.write("long.woz", buildWoz(woz));
    struct TellCase {
        const char* name;
        const std::string& path;
        bool write;       // write mode at track 0, then the file is renamed away before the motor stops
        const char* row;
        const char* terminal;
        int status;       // what the Apple wrote and lost fails the run; a track read short does not
    };
    const TellCase cases[] = {
        {"fluxTrackWritten", fluxDisk, true, "Drive 1 track 0.00 is flux only: flux.woz",
         "stored as flux timing, which is read but never written", exitOutputNotWritten},
        {"trackNotWritten", plainDisk, true, "Drive 1 track 0.00 not written: moved.woz",
         "was replaced or removed since it was opened; track 0.00 is not written", exitOutputNotWritten},
        {"longTrackRead", longDisk, false, "Drive 1 track 0.00 cut short: long.woz", "the rest is cut", exitSuccess},
    };
    for (const TellCase& c : cases) {
        SCOPED_TRACE(c.name);
        resetShell();
        resetDesktop();
        ASSERT_TRUE(setDriveFileName(1, c.path.c_str()));
        ASSERT_EQ(openDrive(1), 0);
        tellDiskMessages(start);
        EXPECT_STREQ(statusMessage(), "") << "opening told nothing new";
        diskAccess(0xC0E9);   // motor on
        diskAccess(0xC0EC);   // a read loads track 0
        if (c.write) {
            diskWrite(0xC0EF, 0xFF);
            diskAccess(0xC0EE);
            ASSERT_EQ(std::rename(c.path.c_str(), (c.path + ".old").c_str()), 0);
        }
        diskAccess(0xC0E8);   // motor off: a changed track goes out now
        testing::internal::CaptureStderr();
        tellDiskMessages(start);
        const std::string said = testing::internal::GetCapturedStderr();
        EXPECT_STREQ(statusMessage(), c.row);
        EXPECT_NE(said.find(c.terminal), std::string::npos) << said;
        EXPECT_EQ(said.find('\n'), said.size() - 1) << "told once: " << said;
        EXPECT_EQ(exitStatus(), c.status);
        testing::internal::CaptureStderr();
        tellDiskMessages(start);
        EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
        closeDrive(1);
    }
    resetShell();
    // a damaged image dropped on the window: the drop's own line, nothing after it
    std::vector<uint8_t> damaged = buildWoz(woz);
    damaged[200] ^= 1;
    const std::string bad = dir.write("bad.woz", damaged);
    testing::internal::CaptureStderr();
    handleDroppedFile(bad.c_str(), start);
    tellDiskMessages(start);
    const std::string said = testing::internal::GetCapturedStderr();
    EXPECT_STREQ(statusMessage(), "Drive 1 empty, not opened: bad.woz");
    EXPECT_NE(said.find("has a bad CRC"), std::string::npos) << said;
    EXPECT_EQ(said.find('\n'), said.size() - 1) << "told once: " << said;
}

// Whatever cannot go anywhere gets its one line and changes nothing.
TEST_F(DesktopTest, WhatCannotBeTakenIsToldAndChangesNothing) {
    const std::string disk = image("kept.dsk", floppyLength);
    ASSERT_TRUE(setDriveFileName(1, disk.c_str()));
    ASSERT_EQ(openDrive(1), 0);
    std::filesystem::create_directory(dir.file("folder.dsk"));
    struct RefusedCase {
        const char* name;
        std::string path;
        const char* row;
    };
    const RefusedCase cases[] = {
        {"otherFile", image("notes.txt", 10), "Not a disk or state image: notes.txt"},
        {"folder", dir.file("folder.dsk"), "Not a file, ignored: folder.dsk"},
        {"missing", dir.file("gone.dsk"), "Not a file, ignored: gone.dsk"},
        {"nameTooLong", "", "Dropped file ignored: (name too long)"},
        {"notAState", image("bad.pgx", 64, 'x'), "Not a state image: bad.pgx"},
    };
    for (const RefusedCase& c : cases) {
        SCOPED_TRACE(c.name);
        testing::internal::CaptureStderr();
        handleDroppedFile(c.path.c_str(), start);
        const std::string complained = testing::internal::GetCapturedStderr();
        EXPECT_STREQ(statusMessage(), c.row);
        EXPECT_FALSE(complained.empty());
        EXPECT_TRUE(driveHasImage(1));
        EXPECT_EQ(std::string(driveFileName(1)), disk);
    }
    // more drops at once than the queue holds: the lost ones are counted and told
    for (int i = 0; i < platformDropQueueSize + 2; ++i) platformDropFile(dir.file("gone.dsk").c_str());
    testing::internal::CaptureStderr();
    takeDroppedFiles(start);
    testing::internal::GetCapturedStderr();
    EXPECT_STREQ(statusMessage(), "2 more dropped files ignored");
}

// A dropped name with control bytes reaches the terminal without them, also where the drive's
// own message quotes it.
TEST_F(DesktopTest, ADroppedNameWithControlBytesIsToldWithoutThem) {
    const std::string odd = image("odd\x1b[2J.dsk", 1000);   // too short for a whole disk
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    handleDroppedFile(odd.c_str(), start);
    const std::string told = testing::internal::GetCapturedStdout() + testing::internal::GetCapturedStderr();
    EXPECT_NE(told.find("odd?[2J.dsk"), std::string::npos) << told;
    EXPECT_EQ(told.find('\x1b'), std::string::npos) << told;
}

TEST_F(DesktopTest, ADroppedHardDiskImageBecomesUnitOne) {
    const std::string hd = image("system.hdv", 64 * 512);
    setHardDiskEnabled(false);
    testing::internal::CaptureStdout();
    handleDroppedFile(hd.c_str(), start);
    testing::internal::GetCapturedStdout();
    EXPECT_TRUE(hardDiskEnabled());
    EXPECT_EQ(std::string(hardDiskFileName(0)), hd);
    EXPECT_TRUE(hardDiskOpen(0));
    EXPECT_STREQ(statusMessage(), "Hard disk 1: system.hdv");
}

// A state image is loaded as the menu loads it; one that does not fit loads nothing.
TEST_F(DesktopTest, ADroppedStateImageIsLoadedWithTheMenusChecks) {
    loadMainRam(0x0300, {0x42});
    ASSERT_EQ(saveStateImage(dir.file("saved.pgx").c_str()), stateImageOk);
    std::vector<uint8_t> bytes = dir.read("saved.pgx");
    bytes.pop_back();
    dir.write("short.pgx", bytes);
    loadMainRam(0x0300, {0x00});
    testing::internal::CaptureStderr();
    handleDroppedFile(dir.file("short.pgx").c_str(), start);
    testing::internal::GetCapturedStderr();
    EXPECT_STREQ(statusMessage(), "State image does not fit: short.pgx");
    EXPECT_EQ(busRead(0x0300), 0x00);
    testing::internal::CaptureStdout();
    handleDroppedFile(dir.file("saved.pgx").c_str(), start);
    testing::internal::GetCapturedStdout();
    EXPECT_STREQ(statusMessage(), "State loaded: saved.pgx");
    EXPECT_EQ(busRead(0x0300), 0x42);
}

// What a dropped state image did with each drive it named follows its row, one row each for
// its own time; the terminal has every line in full.
TEST_F(DesktopTest, ADroppedStateImageTellsWhatBecameOfEachDrive) {
    ScratchDir away;
    ASSERT_TRUE(away.ok());
    const std::string outside = away.write("precious.dsk", std::vector<uint8_t>(floppyLength, 0));
    ASSERT_TRUE(setDriveFileName(1, outside.c_str()));
    ASSERT_EQ(openDrive(1), 0);
    ASSERT_TRUE(setDriveFileName(2, image("own.dsk", floppyLength).c_str()));
    ASSERT_EQ(openDrive(2), 0);
    ASSERT_EQ(saveStateImage(dir.file("saved.pgx").c_str()), stateImageOk);
    closeAllDrives();
    testing::internal::CaptureStdout();
    handleDroppedFile(dir.file("saved.pgx").c_str(), start);
    const std::string told = testing::internal::GetCapturedStdout();
    EXPECT_NE(told.find("Drive 1: " + outside + " reattached write-protected"), std::string::npos) << told;
    EXPECT_NE(told.find(" reattached."), std::string::npos) << told;
    const char* rows[] = {"State loaded: saved.pgx", "Drive 1 write-protected: precious.dsk", "Drive 2: own.dsk", ""};
    uint64_t now = start;
    for (const char* row : rows) {
        refreshStatusRow(now);
        EXPECT_STREQ(statusMessage(), row);
        now += statusMessageMs;
    }
    EXPECT_TRUE(diskDrive(1).writeProtected);
    EXPECT_FALSE(diskDrive(2).writeProtected);
    // A message of its own clears what was waiting.
    testing::internal::CaptureStdout();
    handleDroppedFile(dir.file("saved.pgx").c_str(), start);
    testing::internal::GetCapturedStdout();
    showStatusMessage("Other", start);
    refreshStatusRow(start + statusMessageMs);
    EXPECT_STREQ(statusMessage(), "");
}

// The row shows the message over the picture's foot for its time, drawn again each slice, then
// goes blank and the picture is drawn anew under it.
TEST_F(DesktopTest, AStatusMessageLastsItsTimeThenThePictureComesBack) {
    showStatusMessage("F10", start);
    const uint8_t* f = fontGlyphs()[uint8_t('F')];
    for (int row = 0; row < 8; ++row) {
        for (int dot = 0; dot < 7; ++dot) {
            ASSERT_EQ(statusPixel(0, dot, row), ((f[row] >> (7 - dot)) & 1) ? messageColour : 0)
                << "row " << row << " dot " << dot;
        }
    }
    presentFrame();
    refreshStatusRow(start + 1);
    EXPECT_FALSE(displayState().frameDirty) << "a row that shows its message already is not shown again";
    plotPixel(0, frameHeight - 8, 5);   // the Apple draws over the row's upper half
    refreshStatusRow(start + statusMessageMs - 1);
    EXPECT_EQ(statusPixel(0, 0, 0), (f[0] & 0x80) ? messageColour : 0);
    EXPECT_TRUE(displayState().frameDirty);
    EXPECT_STREQ(statusMessage(), "F10");
    runFrames(1);   // the picture's lines are drawn and remembered
    refreshStatusRow(start + statusMessageMs);
    EXPECT_STREQ(statusMessage(), "");
    EXPECT_TRUE(statusRowBlank());
    for (int line = 0; line < visibleLines; ++line) ASSERT_EQ(displayState().lineSignatures[line], 0) << line;
    // long text is cut to the row
    showStatusMessage(std::string(100, 'x').c_str(), start);
    EXPECT_EQ(std::string(statusMessage()), std::string(statusRowColumns, 'x'));
    EXPECT_EQ(statusPixel(statusRowColumns, 3, 3), 0) << "the corner beyond the row stays clear";
}

// The status row lies below the Apple's picture in the full-resolution picture, so a message
// leaves the 24th text line whole, in the picture the window shows and in the screenshot.
TEST_F(DesktopTest, TheStatusRowLeavesTheTwentyFourthLineWhole) {
    for (uint16_t address = 0x07D0; address < 0x07F8; ++address) loadMainRam(address, {0x20});   // inverse blanks
    for (uint16_t line = 0; line < visibleLines; ++line) renderScanLine(line);
    presentFrame();
    const std::vector<uint8_t> before(platformFullPicture(), platformFullPicture() + fullPictureSize);
    ASSERT_TRUE(platformWriteScreenshot(dir.file("before.png").c_str()));
    showStatusMessage("A message over the last line?", start);
    refreshStatusRow(start + 1);
    presentFrame();
    const uint8_t* after = platformFullPicture();
    int lit = 0;
    for (int row = 0; row < fullPictureHeight; ++row) {
        for (int column = 0; column < fullPictureWidth; ++column) {
            const int at = row * fullPictureWidth + column;
            if (row < fullPictureTopRow + visibleLines) {
                ASSERT_EQ(after[at], before[at]) << "column " << column << ", row " << row;
            }
            if (row >= fullPictureTopRow + visibleLines - 8 && row < fullPictureTopRow + visibleLines &&
                column >= fullPictureLeftColumn && column < fullPictureLeftColumn + fullLineDots) {
                lit += after[at] != 0;
            }
        }
    }
    EXPECT_EQ(lit, fullLineDots * 8) << "the 24th line is one bar of inverse blanks";
    const uint8_t* a = fontGlyphs()[uint8_t('A')];
    EXPECT_EQ(after[(frameHeight - 8) * fullPictureWidth + 0], (a[0] & 0x80) ? messageColour : 0);
    EXPECT_EQ(after[(frameHeight - 8 + 3) * fullPictureWidth + 2], ((a[3] >> 6) & 1) ? messageColour : 0);
    // The screenshot is that picture with every row twice: the Apple's rows as they were.
    ASSERT_TRUE(platformWriteScreenshot(dir.file("shot.png").c_str()));
    std::vector<uint8_t> rgb[2];
    int width = 0, height = 0;
    ASSERT_TRUE(readPng(dir.file("before.png"), rgb[0], width, height));
    ASSERT_TRUE(readPng(dir.file("shot.png"), rgb[1], width, height));
    ASSERT_EQ(width, 640);
    ASSERT_EQ(height, 400);
    const size_t appleBytes = size_t(3 * width * 2 * visibleLines);
    EXPECT_TRUE(std::equal(rgb[0].begin(), rgb[0].begin() + long(appleBytes), rgb[1].begin()));
}

// In the window the hint names its keys on the row for the message's time, and in full on the
// terminal; without a window there are no window keys to tell.
TEST_F(DesktopTest, TheStartHintIsTheWindowsOnlyAndLastsItsTime) {
    testing::internal::CaptureStdout();
    showStartHint(Backend::Headless, start);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    EXPECT_STREQ(statusMessage(), "");
    testing::internal::CaptureStdout();
    showStartHint(Backend::Window, start);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), std::string(startHintTerminalText) + "\n");
    EXPECT_STREQ(statusMessage(), startHintText);
    EXPECT_LE(std::strlen(startHintText), size_t(statusRowColumns));
    refreshStatusRow(start + statusMessageMs - 1);
    EXPECT_STREQ(statusMessage(), startHintText);
    refreshStatusRow(start + statusMessageMs);
    EXPECT_STREQ(statusMessage(), "");
}

// What the window could not do for the user reaches the status row with the next slice.
TEST_F(DesktopTest, TheWindowsNoticeIsShownOnTheStatusRow) {
    hostPostWindowNotice("Full screen could not be switched on");
    serveDesktop();
    EXPECT_STREQ(statusMessage(), "Full screen could not be switched on");
}

struct ModelCase {
    const char* name;
    MachineModel model;
    uint16_t address;
    uint8_t value;
    const char* title;
};

// The model by the ROM's identification bytes, the disk by its file name without the folder.
constexpr ModelCase modelCases[] = {
    {"appleII", MachineModel::II, 0xFBB3, 0x38, "Tandrel - Apple ][ - no disk - F10 menu"},
    {"applePlus", MachineModel::II, 0xFBB3, 0xEA, "Tandrel - Apple ][ Plus - no disk - F10 menu"},
    {"appleIIe", MachineModel::IIe, 0xFBC0, 0xEA, "Tandrel - Apple //e - no disk - F10 menu"},
    {"enhanced", MachineModel::IIe, 0xFBC0, 0xE0, "Tandrel - Apple //e Enhanced - no disk - F10 menu"},
};

TEST_F(DesktopTest, TheTitleNamesTheModelTheDiskAndTheMenuKey) {
    for (const ModelCase& c : modelCases) {
        SCOPED_TRACE(c.name);
        std::vector<uint8_t> rom(0x3000, 0);
        rom[size_t(c.address - 0xD000)] = c.value;
        resetMachineForTest(c.model, rom.data(), rom.size());
        closeAllDrives();
        updateWindowTitle();
        EXPECT_STREQ(platformWindowTitle(), c.title);
    }
    const std::string disk = image("Choplifter\x01.dsk", floppyLength);
    ASSERT_TRUE(setDriveFileName(1, disk.c_str()));
    ASSERT_EQ(openDrive(1), 0);
    updateWindowTitle();
    EXPECT_STREQ(platformWindowTitle(), "Tandrel - Apple //e Enhanced - Choplifter?.dsk - F10 menu");
}

}  // namespace
