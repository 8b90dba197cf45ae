// tests/shell/headlessRunTest.cpp: the whole program run without a window, on a tiny ROM image
// made here: start-up, typed keys, the text screen and picture written at the end, shutdown.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <string>
#include <vector>

#include <zlib.h>

#include "bus/bus.h"
#include "cpu/cpu.h"
#include "display/display.h"
#include "platform/files.h"
#include "platform/platform.h"
#include "shell/desktop.h"
#include "shell/firmwareSearch.h"
#include "shell/shell.h"
#include "ui/menuScreen.h"
#include "shell/shellTestDir.h"
#include "support/golden.h"
#include "support/machineForTest.h"
#include "support/wozFiles.h"

namespace {

// A 12,288-byte ][ image ($D000-$FFFF). Its reset code writes HELLO on the first text line,
// then echoes every key it reads onto the second line, clearing the strobe each time.
std::vector<unsigned char> helloRom() {
    std::vector<unsigned char> rom(0x3000, 0xEA);
    const std::vector<unsigned char> code = {
        0xA2, 0x00,               // D000 LDX #0
        0xBD, 0x20, 0xD0,         // D002 LDA $D020,X
        0xF0, 0x07,               // D005 BEQ $D00E
        0x9D, 0x00, 0x04,         // D007 STA $0400,X
        0xE8,                     // D00A INX
        0x4C, 0x02, 0xD0,         // D00B JMP $D002
        0xA0, 0x00,               // D00E LDY #0
        0xAD, 0x00, 0xC0,         // D010 LDA $C000
        0x10, 0xFB,               // D013 BPL $D010
        0x8D, 0x10, 0xC0,         // D015 STA $C010
        0x99, 0x80, 0x04,         // D018 STA $0480,Y
        0xC8,                     // D01B INY
        0x4C, 0x10, 0xD0,         // D01C JMP $D010
        0x00,                     // D01F
        0xC8, 0xC5, 0xCC, 0xCC, 0xCF, 0x00,   // D020 "HELLO"
    };
    std::copy(code.begin(), code.end(), rom.begin());
    for (const size_t vector : {0x2FFA, 0x2FFC, 0x2FFE}) {
        rom[vector] = 0x00;
        rom[vector + 1] = 0xD0;
    }
    return rom;
}

// A ][ image whose reset code turns drive 1's motor on, reads once (which loads track 0) and
// writes one nibble, then waits with the motor on: the changed track is still in memory when
// the run ends.
// With `motorOff` it switches the motor off after the nibble, which sends the changed track to
// the file while the run goes on.
std::vector<unsigned char> trackWritingRom(bool motorOff = false) {
    std::vector<unsigned char> rom(0x3000, 0xEA);
    std::vector<unsigned char> code = {
        0xAD, 0xE9, 0xC0,   // D000 LDA $C0E9   motor on
        0xAD, 0xEC, 0xC0,   // D003 LDA $C0EC   read: the track comes in
        0xA9, 0x96,         // D006 LDA #$96
        0x8D, 0xEF, 0xC0,   // D008 STA $C0EF   write mode, the nibble stored
        0xEA, 0xEA, 0xEA,   // D00B NOP x3      (LDA $C0E8, motor off, with `motorOff`)
        0x4C, 0x0E, 0xD0,   // D00E JMP $D00E
    };
    if (motorOff) {
        code[0x0B] = 0xAD;
        code[0x0C] = 0xE8;
        code[0x0D] = 0xC0;
    }
    std::copy(code.begin(), code.end(), rom.begin());
    for (const size_t vector : {0x2FFA, 0x2FFC, 0x2FFE}) {
        rom[vector] = 0x00;
        rom[vector + 1] = 0xD0;
    }
    return rom;
}

std::string expectedScreen(const std::string& first, const std::string& second) {
    std::string text;
    for (int row = 0; row < 24; ++row) {
        std::string line = row == 0 ? first : row == 1 ? second : "";
        line.resize(40, '@');   // cleared RAM shows inverse @
        text += line + "\n";
    }
    return text;
}

struct RunResult {
    int status;
    std::string said;       // standard output
    std::string warned;     // standard error
};

RunResult runTandrel(std::vector<std::string> args) {
    ShellArgs shellArgs(std::move(args));
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    const int status = tandrelMain(shellArgs.argc(), shellArgs.argv());
    std::string warned = testing::internal::GetCapturedStderr();
    return RunResult{status, testing::internal::GetCapturedStdout(), warned};
}

// Blank slot-card ROMs, so a run says nothing of missing ones before what a test looks at.
void writeCardRoms(const ShellTestDir& folder) {
    for (const char* card : {"disk.rom", "parallel.rom", "massstor.rom"}) folder.write(card, std::vector<unsigned char>(256));
}

std::string firstLine(const std::string& text) {
    return text.substr(0, text.find('\n'));
}

class HeadlessRun : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir.ok());
        resetMachineForTest(MachineModel::II);
        platformReset();
    }
    void TearDown() override {
        platformReset();
        resetShell();
    }
    ShellTestDir dir;
};

TEST_F(HeadlessRun, TypesKeysAndWritesTheTextScreenAndPicture) {
    dir.write("apple.rom", helloRom());
    const RunResult run = runTandrel({"/HEADLESS", "/q", "/frames", "20", "/keys", "RUN{RETURN}", "/text",
                                      dir.file("screen.txt"), "/snap", dir.file("screen.png")});
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(dir.readText("screen.txt"), expectedScreen("HELLO", "RUNM"));   // Return shows as M
    EXPECT_EQ(dir.readText("screen.png").substr(0, 8), std::string("\x89PNG\r\n\x1a\n", 8));
    EXPECT_NE(run.said.find("Average speed: "), std::string::npos) << run.said;
    EXPECT_EQ(run.said.substr(run.said.size() - 2), "%\n") << run.said;
    EXPECT_TRUE(quitRequested());
}

// /snap and {SNAP} write the screenshot, the full-resolution picture with each row twice;
// /snapframe the classic frame. The frame's pixels are the screenshot's, two by two.
TEST_F(HeadlessRun, SnapWritesTheScreenshotAndSnapFrameTheFrame) {
    dir.write("apple.rom", helloRom());
    const RunResult run = runTandrel({"/headless", "/q", "/frames", "5", "/keys", "{SNAP " + dir.file("typed.png") + "}",
                                      "/snap", dir.file("shot.png"), "/snapframe", dir.file("frame.png")});
    EXPECT_EQ(run.status, 0) << run.said;
    struct { const char* name; int width, height; } files[] = {
        {"typed.png", 640, 400}, {"shot.png", 640, 400}, {"frame.png", 320, 200}};
    std::vector<uint8_t> rgb[3];
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(files[i].name);
        int width = 0, height = 0;
        ASSERT_TRUE(readPng(dir.file(files[i].name), rgb[i], width, height));
        EXPECT_EQ(width, files[i].width);
        EXPECT_EQ(height, files[i].height);
    }
    ASSERT_EQ(rgb[1].size(), 4 * rgb[2].size());
    int lit = 0;
    // The Apple's picture is at the top of the screenshot, the status row's rows below it; in
    // the frame it is four rows lower, the status row over its last rows.
    for (int y = 0; y < 400; ++y) {
        for (int x = 0; x < 640; ++x) {
            const bool apple = y < 2 * visibleLines && x >= fullPictureLeftColumn && x < fullPictureLeftColumn + fullLineDots;
            if (!apple && y >= 2 * (frameHeight - 8) - 8) continue;   // the rows that differ by their nature
            const int frameRow = apple ? y / 2 + frameTopRow : y / 2;
            const uint8_t* shot = &rgb[1][3 * (640 * y + x)];
            const uint8_t* frame = &rgb[2][3 * (320 * frameRow + x / 2)];
            ASSERT_EQ(std::vector<uint8_t>(shot, shot + 3), std::vector<uint8_t>(frame, frame + 3)) << x << ", " << y;
            lit += shot[0] != 0;
        }
    }
    EXPECT_GT(lit, 0) << "HELLO should show";
}

TEST_F(HeadlessRun, KeysAfterAPauseArriveLater) {
    dir.write("apple.rom", helloRom());
    // Three frames are not enough for the pause and both keys; eight are.
    runTandrel({"/headless", "/q", "/frames", "3", "/keys", "{WAIT 2}AB", "/text", dir.file("short.txt")});
    EXPECT_EQ(dir.readText("short.txt"), expectedScreen("HELLO", ""));
    SetUp();   // the keyboard latch outlives a run; the second run starts from power-on
    runTandrel({"/headless", "/q", "/frames", "8", "/keys", "{WAIT 2}AB", "/text", dir.file("long.txt")});
    EXPECT_EQ(dir.readText("long.txt"), expectedScreen("HELLO", "AB"));
}

enum class Stream : uint8_t { Out, Err };

// What a case needs in its folder beside the ROM image and the card ROMs.
enum class Setup : uint8_t {
    None,
    Fifo,            // a FIFO named "fifo.dsk", "fifo.rom" and "fifo.hdv"
    GoodDisk,        // "good.dsk", a whole 140K image
    DiskFillsUp,     // "good.dsk", the ROM changes its track 0 and no write succeeds
    DiskFillsUpEarly,   // as DiskFillsUp, and the ROM switches the motor off while the run goes on
};

struct StatusCase {
    const char* name;
    std::vector<std::string> args;   // "@" starts a name in the test's folder
    int status;
    Stream stream;
    std::string firstLine;           // how the first line of that stream begins
    Setup setup = Setup::None;
};

const std::string tooLongForADrive(5000, 'n');

const StatusCase statusCases[] = {
    {"help", {"--help"}, exitSuccess, Stream::Out, "Usage: tandrel [options]"},
    {"helpShort", {"-h"}, exitSuccess, Stream::Out, "Usage: tandrel [options]"},
    {"helpSlash", {"/?"}, exitSuccess, Stream::Out, "Usage: tandrel [options]"},
    {"helpAfterOtherOptions", {"/nohd", "--HELP", "/frames", "x"}, exitSuccess, Stream::Out, "Usage: tandrel"},
    {"version", {"--version"}, exitSuccess, Stream::Out, std::string("Tandrel ") + programVersion},
    // Two frames of 17,030 cycles in exact timing, the default; of 17,355 in classic.
    {"longForms", {"--headless", "--q", "--frames", "2", "--nosaveini"}, exitSuccess, Stream::Out, "Emulated 0.033 s"},
    {"longFormWithEquals", {"--headless", "--quick", "--frames=2"}, exitSuccess, Stream::Out, "Emulated 0.033 s"},
    {"classicFrames", {"--headless", "--q", "--frames", "2", "--timing", "classic"}, exitSuccess, Stream::Out,
     "Emulated 0.034 s"},
    {"classicFramesSlashForm", {"/headless", "/q", "/frames", "2", "/TIMING", "Classic"}, exitSuccess, Stream::Out,
     "Emulated 0.034 s"},
    {"exactFramesInline", {"--headless", "--q", "--frames", "2", "--timing=exact", "--nosaveini"}, exitSuccess,
     Stream::Out, "Emulated 0.033 s"},
    {"timingBad", {"/headless", "/timing", "fast"}, exitBadOption, Stream::Err,
     "Bad value for /timing: \"fast\" is neither exact nor classic"},
    {"timingMissing", {"/headless", "--timing"}, exitBadOption, Stream::Err, "--timing needs a value"},
    {"unknownArgumentWarned", {"/headless", "/q", "/frames", "1", "-x"}, exitSuccess, Stream::Err,
     "Unknown argument, ignored: -x"},
    {"partOptionWithoutName", {"/headless", "/q", "/frames", "1", "/rom"}, exitSuccess, Stream::Err,
     "/rom needs a name after it, ignored"},
    {"framesNotANumber", {"/headless", "/frames", "abc"}, exitBadOption, Stream::Err,
     "Bad value for /frames: \"abc\" is not a whole number of frames"},
    {"framesNegative", {"/headless", "/frames", "-5"}, exitBadOption, Stream::Err, "Bad value for /frames: \"-5\""},
    {"framesTooMany", {"/headless", "/frames", "99999999999"}, exitBadOption, Stream::Err, "Bad value for /frames"},
    {"framesInlineBad", {"--frames=1e3"}, exitBadOption, Stream::Err, "Bad value for --frames: \"1e3\""},
    {"framesMissing", {"/headless", "/frames"}, exitBadOption, Stream::Err, "/frames needs a value"},
    {"keysUnknownName", {"/headless", "/keys", "A{NOPE}"}, exitBadOption, Stream::Err, "Bad value for /keys"},
    {"untilEmpty", {"/headless", "--until="}, exitBadOption, Stream::Err, "Bad value for --until"},
    {"seedNotANumber", {"/headless", "/seed", "-1"}, exitBadOption, Stream::Err, "Bad value for /seed: \"-1\""},
    {"seedTooLarge", {"/headless", "--seed=4294967296"}, exitBadOption, Stream::Err, "Bad value for --seed"},
    {"seedTaken", {"/headless", "/q", "/frames", "2", "/seed", "4294967295"}, exitSuccess, Stream::Out,
     "Emulated 0.033 s"},
    {"diskLogUnwritable", {"/headless", "/q", "/frames", "1", "/disklog", "@missing/disk.log"}, exitOutputNotWritten,
     Stream::Err, "Cannot write the disk log to "},
    {"snapUnwritable", {"/headless", "/q", "/frames", "1", "/snap", "@missing/a.png"}, exitOutputNotWritten,
     Stream::Err, "Cannot write the picture to "},
    {"snapFrameUnwritable", {"/headless", "/q", "/frames", "1", "/snapframe", "@missing/a.png"}, exitOutputNotWritten,
     Stream::Err, "Cannot write the frame to "},
    {"textUnwritable", {"/headless", "/q", "/frames", "1", "/text", "@missing/a.txt"}, exitOutputNotWritten,
     Stream::Err, "Cannot write the text screen to "},
    {"typedTextUnwritable", {"/headless", "/q", "/frames", "1", "/keys", "{TEXT @missing/b.txt}"},
     exitOutputNotWritten, Stream::Err, "Cannot write the text screen to "},
    {"untilFound", {"/headless", "/q", "/frames", "600", "/keys", "RUN", "/until", "RUN"}, exitSuccess,
     Stream::Out, "Emulated 0.0"},
    {"untilNotFound", {"/headless", "/q", "/frames", "5", "/until", "GOODBYE"}, exitExpectationNotMet, Stream::Err,
     "The screen never showed \"GOODBYE\" before the run ended"},
    {"awaitNotMet", {"/headless", "/q", "/frames", "5", "/keys", "{AWAIT GOODBYE}X"}, exitExpectationNotMet,
     Stream::Err, "Still waiting for the screen to show \"GOODBYE\""},
    {"awaitNotMetInAMenu", {"/headless", "/q", "/frames", "0", "/keys", "{F10}{AWAIT GOODBYE}X"},
     exitExpectationNotMet, Stream::Err, "Still waiting for the screen to show \"GOODBYE\""},
    {"untilFoundInAMenu", {"/headless", "/q", "/frames", "0", "/keys", "{F10}", "/until", "Resume emulation"},
     exitSuccess, Stream::Err, "Warning: /until without a /frames limit"},
    {"menuWithoutKeysEndsTheRun", {"/headless", "/frames", "0"}, exitSuccess, Stream::Err, "A menu or the monitor"},
    // A misspelt long option stops a CI job; an unknown slash form is still only warned of.
    {"misspeltLongOption", {"/headless", "/q", "/frames", "1", "--untill", "NEVER"}, exitBadOption, Stream::Err,
     "Unknown option --untill (did you mean --until?)"},
    {"misspeltLongOptionWithValue", {"--frame=5", "--headless"}, exitBadOption, Stream::Err,
     "Unknown option --frame (did you mean --frames?)"},
    {"misspeltInCapitals", {"--HEADLES"}, exitBadOption, Stream::Err, "Unknown option --HEADLES (did you mean --headless?)"},
    {"longOptionGivenAValueItTakesNot", {"--nosaveini=yes"}, exitBadOption, Stream::Err,
     "--nosaveini takes no value (see --help)"},
    {"unknownLongOptionNearNothing", {"--zzzzzzzz"}, exitBadOption, Stream::Err, "Unknown option --zzzzzzzz (see --help)"},
    {"unknownSlashFormWarned", {"/headless", "/q", "/frames", "1", "/untill"}, exitSuccess, Stream::Err,
     "Unknown argument, ignored: /untill"},
    // A headless run does not start without a disk it was given.
    {"missingDiskHeadless", {"/headless", "/q", "/frames", "1", "/d1", "@gone.dsk"}, exitImageUnusable, Stream::Err,
     "Drive 1: "},
    {"folderAsDiskHeadless", {"/headless", "/q", "/frames", "1", "--d2", "@."}, exitImageUnusable, Stream::Err,
     "Drive 2: "},
    {"diskNameTooLongHeadless", {"/headless", "/q", "/frames", "1", "/d1", tooLongForADrive}, exitImageUnusable,
     Stream::Out, "Disk image name too long, ignored: nnn"},
    {"missingHardDiskHeadless", {"/headless", "/q", "/frames", "1", "/h2", "@gone.hdv"}, exitImageUnusable,
     Stream::Err, "Hard disk 2: "},
    {"fifoAsDiskDoesNotHang", {"/headless", "/q", "/frames", "1", "/d1", "@fifo.dsk"}, exitImageUnusable, Stream::Err,
     "Drive 1: ", Setup::Fifo},
    {"fifoAsHardDiskDoesNotHang", {"/headless", "/q", "/frames", "1", "/h1", "@fifo.hdv"}, exitImageUnusable,
     Stream::Err, "Hard disk 1: ", Setup::Fifo},
    {"fifoAsRomDoesNotHang", {"/headless", "/q", "/frames", "1", "/rom", "@fifo.rom"}, exitSuccess, Stream::Err,
     "ROM image: ", Setup::Fifo},
    {"goodDiskHeadless", {"/headless", "/q", "/frames", "1", "/d1", "@good.dsk"}, exitSuccess, Stream::Out,
     "Emulated 0.016 s", Setup::GoodDisk},
    {"emptyingADriveIsSaid", {"/headless", "/q", "/frames", "1", "--d1", ""}, exitSuccess, Stream::Err,
     "Drive 1: emptied, as the command line asked"},
    {"untilWithoutAFrameLimitWarned", {"/headless", "/q", "/until", "HELLO"}, exitSuccess, Stream::Err,
     "Warning: /until without a /frames limit: nothing ends the run if \"HELLO\" never shows."},
    {"untilWithFramesZeroWarned", {"/headless", "/q", "/frames", "0", "/until", "HELLO"}, exitSuccess, Stream::Err,
     "Warning: /until without a /frames limit"},
    {"untilWithAFrameLimitNotWarned", {"/headless", "/q", "/frames", "3", "/until", "HELLO"}, exitSuccess, Stream::Err,
     ""},
    // The Apple's changed track that cannot go back at quit is named, and the run fails.
    {"changedTrackLostAtQuit", {"/headless", "/q", "/frames", "2", "/nosaveini", "/d1", "@good.dsk"},
     exitOutputNotWritten, Stream::Err, "Drive 1: track 0 of ", Setup::DiskFillsUp},
    // One that cannot go back while the run goes on fails it too, though nothing is left to write at quit.
    {"changedTrackLostDuringRun", {"/headless", "/q", "/frames", "2", "/nosaveini", "/d1", "@good.dsk"},
     exitOutputNotWritten, Stream::Err, "Drive 1: track 0 of ", Setup::DiskFillsUpEarly},
    {"changedTrackWrittenAtQuit", {"/headless", "/q", "/frames", "2", "/nosaveini", "/d1", "@good.dsk"}, exitSuccess,
     Stream::Err, "", Setup::GoodDisk},
};

TEST_F(HeadlessRun, ExitStatusAndFirstLine) {
    for (const StatusCase& c : statusCases) {
        SCOPED_TRACE(c.name);
        ShellTestDir own;
        ASSERT_TRUE(own.ok());
        SetUp();
        const bool fillsUp = c.setup == Setup::DiskFillsUp || c.setup == Setup::DiskFillsUpEarly;
        own.write("apple.rom", fillsUp ? trackWritingRom(c.setup == Setup::DiskFillsUpEarly) : helloRom());
        writeCardRoms(own);
        if (c.setup == Setup::Fifo) {
            for (const char* fifo : {"fifo.dsk", "fifo.rom", "fifo.hdv"}) ASSERT_EQ(mkfifo(own.file(fifo).c_str(), 0600), 0);
        }
        if (c.setup == Setup::GoodDisk || fillsUp) own.write("good.dsk", std::vector<unsigned char>(143360, 0));
        simulateWriteFailure(fillsUp ? ENOSPC : 0);
        std::vector<std::string> args;
        for (const std::string& arg : c.args) {
            const size_t at = arg.find('@');
            args.push_back(at == std::string::npos ? arg : arg.substr(0, at) + own.file(arg.substr(at + 1)));
        }
        const RunResult run = runTandrel(args);
        simulateWriteFailure(0);
        EXPECT_EQ(run.status, c.status) << run.said << run.warned;
        const std::string& stream = c.stream == Stream::Out ? run.said : run.warned;
        EXPECT_EQ(firstLine(stream).substr(0, c.firstLine.size()), c.firstLine) << stream;
        if (c.firstLine.empty()) {
            EXPECT_EQ(run.warned, "");
        }
        // An answer, a bad value or an unusable image ends the program before it has touched anything.
        if (c.status == exitBadOption || c.status == exitImageUnusable || c.firstLine.rfind("Usage", 0) == 0) {
            EXPECT_FALSE(own.exists("tandrel.ini"));
        }
    }
}

TEST_F(HeadlessRun, UntilEndsTheRunAsSoonAsTheTextShows) {
    dir.write("apple.rom", helloRom());
    writeCardRoms(dir);
    const RunResult run = runTandrel({"/headless", "/q", "/frames", "100000", "/until", "HELLO"});
    EXPECT_EQ(run.status, exitSuccess);
    EXPECT_EQ(run.said.substr(0, 16), "Emulated 0.016 s") << run.said;   // the first frame (17,030 cycles) shows it
}

// The run that ends inside a menu writes /text with that menu on screen, then closes it.
TEST_F(HeadlessRun, TextAndSnapShowTheSubMenuOnScreenWhenTheRunEnds) {
    dir.write("apple.rom", helloRom());
    writeCardRoms(dir);
    const RunResult run = runTandrel({"/headless", "/q", "/frames", "50", "/keys",
                                      "{F10}{TEXT " + dir.file("main.txt") + "}D", "/text", dir.file("end.txt"),
                                      "/snap", dir.file("end.png")});
    EXPECT_EQ(run.status, exitSuccess) << run.warned;
    EXPECT_NE(dir.readText("main.txt").find("[D] - Disk select"), std::string::npos) << dir.readText("main.txt");
    EXPECT_EQ(dir.readText("end.txt").substr(0, 27), "[ESC] - Return to main menu");
    const std::vector<uint8_t> png = dir.read("end.png");
    ASSERT_GE(png.size(), 24u);
    EXPECT_EQ(png[18] << 8 | png[19], 640);   // the console's picture, not the frame behind the menu
    EXPECT_EQ(run.said.substr(0, 16), "Emulated 0.016 s") << run.said;   // never resumed after the first frame
}

TEST_F(HeadlessRun, NoWindowAndNoHeadlessExitsAndSaysHow) {
    dir.write("apple.rom", helloRom());
    // A display driver that draws nowhere counts as no display at all.
    setenv("SDL_VIDEODRIVER", "dummy", 1);
    const RunResult run = runTandrel({"/q", "/frames", "1"});
    unsetenv("SDL_VIDEODRIVER");
    EXPECT_EQ(run.status, exitNoWindow);
    EXPECT_NE(run.warned.find("add /headless (or --headless)"), std::string::npos) << run.warned;
    EXPECT_FALSE(dir.exists("tandrel.ini"));
    EXPECT_EQ(run.said, "");
}

struct ShutdownCase {
    const char* name;
    std::vector<std::string> args;
    std::vector<ShutdownStep> steps;
};

const ShutdownCase shutdownCases[] = {
    {"settingsWrittenAfterDrivesClosed",
     {"/headless", "/q", "/frames", "1"},
     {ShutdownStep::CloseDrives, ShutdownStep::CloseHardDisks, ShutdownStep::WriteSettings, ShutdownStep::TextMode,
      ShutdownStep::KeyboardStatus}},
    {"noSaveAndNoCapsLock",
     {"/headless", "/q", "/frames", "1", "/nosaveini", "/nocapslock"},
     {ShutdownStep::CloseDrives, ShutdownStep::CloseHardDisks, ShutdownStep::TextMode}},
};

TEST_F(HeadlessRun, ShutdownOrder) {
    for (const ShutdownCase& c : shutdownCases) {
        SCOPED_TRACE(c.name);
        dir.write("apple.rom", helloRom());
        const RunResult run = runTandrel(c.args);
        EXPECT_EQ(run.status, 0);
        ShutdownStep steps[maxShutdownSteps];
        const int count = lastShutdownSteps(steps);
        EXPECT_EQ(std::vector<ShutdownStep>(steps, steps + count), c.steps);
    }
}

// What the first main menu set up (a state loaded, a program started) must survive the start
// of the run loop: the processor is reset before that menu, never by the loop itself.
TEST_F(HeadlessRun, RunLoopDoesNotResetTheProcessor) {
    loadMainRam(0x0300, {0xEE, 0x10, 0x03, 0x4C, 0x00, 0x03});   // INC $0310; JMP $0300
    runFrames(1);                                                 // the reset is taken: at $FF00
    ASSERT_EQ(cpuGetPC(), testRomLoopAddress);
    cpuSetPC(0x0300);
    resetShell();
    ShellArgs args({"/frames", "1"});
    readCommandLine(args.argc(), args.argv());
    runLoop();
    EXPECT_NE(memoryImage().mainRam[0x0310], 0);
    EXPECT_NE(cpuGetPC(), testRomLoopAddress);
}

TEST_F(HeadlessRun, TerminationSignalEndsTheRunLoop) {
    resetShell();   // no frame limit: only the signal can end this loop
    std::raise(SIGTERM);
    runLoop();
    EXPECT_TRUE(quitRequested());
    EXPECT_GT(runLoopCycles(), 0u);
}

TEST_F(HeadlessRun, TerminationSignalBeforeTheRunStillShutsDownNormally) {
    dir.write("apple.rom", helloRom());
    std::raise(SIGTERM);
    const RunResult run = runTandrel({"/headless", "/q", "/text", dir.file("screen.txt")});
    EXPECT_EQ(run.status, 0);
    ShutdownStep steps[maxShutdownSteps];
    const int count = lastShutdownSteps(steps);
    ASSERT_GE(count, 3);
    EXPECT_EQ(steps[0], ShutdownStep::CloseDrives);
    EXPECT_EQ(steps[2], ShutdownStep::WriteSettings);
    EXPECT_EQ(run.said.find("Average speed"), std::string::npos);   // the emulation never started
    EXPECT_EQ(dir.readText("screen.txt").size(), 25u * 81u);             // so the console is what is shown
}

struct BadRomCase {
    const char* name;
    const char* directory;   // a directory of this name, or nullptr
    const char* emptyFile;   // an empty file of this name, or nullptr
    const char* file;
    size_t size;
    const char* used;        // the ROM image name the run ends with
};

const BadRomCase badRomCases[] = {
    {"namedRomIsADirectory", "apple.rom", nullptr, "apple2o.rom", 0x3000, "apple2o.rom"},
    {"emptyRomPassedOver", nullptr, "apple.rom", "apple2o.rom", 0x3000, "apple2o.rom"},
    {"hugeRom", nullptr, nullptr, "apple.rom", 1 << 20, "apple.rom"},
    {"oddLengthRom", nullptr, nullptr, "apple.rom", 1000, "apple.rom"},
};

TEST_F(HeadlessRun, BadRomImagesStillRun) {
    for (const BadRomCase& c : badRomCases) {
        SCOPED_TRACE(c.name);
        ShellTestDir own;
        ASSERT_TRUE(own.ok());
        SetUp();
        if (c.directory != nullptr) mkdir(own.file(c.directory).c_str(), 0700);
        if (c.emptyFile != nullptr) own.write(c.emptyFile, {});
        own.write(c.file, std::vector<unsigned char>(c.size, 0xEA));
        const RunResult run = runTandrel({"/headless", "/q", "/frames", "2"});
        EXPECT_EQ(run.status, 0);
        EXPECT_STREQ(romFileName(), c.used);
        EXPECT_NE(run.said.find("Average speed: "), std::string::npos) << run.said;
    }
}

// Every image named on the command line that its drive cannot use is named on the terminal
// with the reason, and the first one on the status row once the emulation shows.
struct NamedImageCase {
    const char* name;
    const char* option;
    const char* file;
    enum { Missing, Folder, Empty, Huge, Short, Good, ProtectedWoz, GoodWoz, LongDamagedWoz } make;
    const char* terminal;   // what standard error says after "<what>: <path>: ", or "" for nothing
    const char* row;        // the status row, or "" for none
    int status;             // a headless run does not start without an image it cannot use
};

const NamedImageCase namedImageCases[] = {
    {"missingDisk", "/d1", "gone.dsk", NamedImageCase::Missing, "Drive 1: %s: No such file or directory",
     "Drive 1: gone.dsk missing", exitImageUnusable},
    {"folderAsDisk", "/d2", "folder.dsk", NamedImageCase::Folder, "Drive 2: %s: it is a folder",
     "Drive 2: folder.dsk a folder", exitImageUnusable},
    {"emptyDisk", "/d1", "empty.dsk", NamedImageCase::Empty, "Drive 1: %s: the file is empty",
     "Drive 1: empty.dsk empty", exitSuccess},
    {"hugeDisk", "/d1", "huge.dsk", NamedImageCase::Huge, "Drive 1: %s: it is far too large",
     "Drive 1: huge.dsk too large", exitImageUnusable},
    {"missingHardDisk", "/h1", "gone.hdv", NamedImageCase::Missing, "Hard disk 1: %s: No such file",
     "Hard disk 1: gone.hdv missing", exitImageUnusable},
    {"folderAsHardDisk", "/h2", "folder.hdv", NamedImageCase::Folder, "Hard disk 2: %s: it is a folder",
     "Hard disk 2: folder.hdv a folder", exitImageUnusable},
    {"emptyHardDisk", "/h1", "new.hdv", NamedImageCase::Empty, "Hard disk 1: %s: the file is empty; the Apple sees a new",
     "Hard disk 1: new.hdv empty", exitSuccess},
    {"shortDiskIsReadOnly", "/d2", "short.dsk", NamedImageCase::Short, "Drive 2: %s: is not a whole disk image",
     "Drive 2: short.dsk read-only", exitSuccess},
    {"goodDiskSaysNothing", "/d1", "good.dsk", NamedImageCase::Good, "", "", exitSuccess},
    {"protectedWozIsReadOnly", "/d1", "locked.woz", NamedImageCase::ProtectedWoz,
     "Drive 1: %s: is marked write-protected in its WOZ header; opened read-only", "Drive 1: locked.woz read-only",
     exitSuccess},
    {"goodWozSaysNothing", "/d2", "good.woz", NamedImageCase::GoodWoz, "", "", exitSuccess},
    // Longer than any other kind may be, but not too long for a WOZ image: the drive's reason.
    {"longWozToldWhyTheDriveRefusedIt", "/d1", "long.woz", NamedImageCase::LongDamagedWoz,
     "Drive 1: %s: has a bad CRC", "Drive 1: long.woz not opened", exitImageUnusable},
};

TEST_F(HeadlessRun, NamedImagesThatCannotBeUsedAreToldWithTheReason) {
    for (const NamedImageCase& c : namedImageCases) {
        SCOPED_TRACE(c.name);
        ShellTestDir own;
        ASSERT_TRUE(own.ok());
        SetUp();
        own.write("apple.rom", helloRom());
        const std::string path = own.file(c.file);
        switch (c.make) {
        case NamedImageCase::Missing: break;
        case NamedImageCase::Folder: ASSERT_EQ(mkdir(path.c_str(), 0700), 0); break;
        case NamedImageCase::Empty: own.write(c.file, {}); break;
        case NamedImageCase::Huge: ASSERT_EQ(truncate(own.write(c.file, {}).c_str(), 3 << 20), 0); break;
        case NamedImageCase::Short: own.write(c.file, std::vector<unsigned char>(1000, 0)); break;
        case NamedImageCase::Good: own.write(c.file, std::vector<unsigned char>(143360, 0)); break;
        case NamedImageCase::ProtectedWoz:
        case NamedImageCase::GoodWoz:
        case NamedImageCase::LongDamagedWoz: {
            WozTestImage woz;
            woz.writeProtected = c.make == NamedImageCase::ProtectedWoz;
            woz.map = standardTrackMap(1);
            woz.tracks = {packNibbles(std::vector<uint8_t>(6000, 0xFF))};
            std::vector<uint8_t> bytes = buildWoz(woz);
            if (c.make == NamedImageCase::LongDamagedWoz) bytes.resize(2u << 20, 0);   // its CRC no longer fits
            own.write(c.file, bytes);
            break;
        }
        }
        const RunResult run = runTandrel({"/headless", "/q", "/frames", "2", "/nosaveini", c.option, path});
        EXPECT_EQ(run.status, c.status);
        if (c.terminal[0] == '\0') {
            EXPECT_EQ(run.warned.find("Drive"), std::string::npos) << run.warned;
        } else {
            char expected[512];
            std::snprintf(expected, sizeof expected, c.terminal, path.c_str());
            EXPECT_NE(run.warned.find(expected), std::string::npos) << run.warned;
        }
        EXPECT_STREQ(statusMessage(), c.row);
    }
}

// With several names unusable, the terminal names each and the status row the first with how
// many more there are; a long name is what gives way on the row, never the words around it.
TEST_F(HeadlessRun, SeveralUnusableNamesAreAllAccountedFor) {
    struct Case {
        const char* name;
        std::vector<std::string> args;   // file names are made absolute in the folder
        std::vector<std::string> terminal;   // lines on standard error that start so, in order
        const char* said;                    // on standard output, or "" for nothing asked
        const char* row;                     // nullptr: the first name cut to fill the row
    };
    const std::string longName = std::string(36, 'n') + ".dsk";   // fits the drive, not the row
    const std::string tooLong(300, 'n');                            // fits no drive
    const Case cases[] = {
        {"twoDrives", {"/d1", "gone.dsk", "/d2", "lost.dsk"}, {"Drive 1: ", "Drive 2: "}, "",
         "Drive 1: gone.dsk missing +1 more"},
        {"drivesAndHardDisks", {"/d2", "gone.dsk", "/h1", "a.hdv", "/h2", "b.hdv"},
         {"Drive 2: ", "Hard disk 1: ", "Hard disk 2: "}, "", "Drive 2: gone.dsk missing +2 more"},
        {"nameTooLongForTheCard", {"/h2", tooLong}, {}, "Hard-disk image name too long, ignored: ",
         "Hard disk 2: nnnnnnnnnnnnnnnnn name too long"},
        {"longNameAlone", {"/d1", longName}, {"Drive 1: "}, "", nullptr},
        {"longNameAndMore", {"/d1", longName, "/d2", "gone.dsk"}, {"Drive 1: ", "Drive 2: "}, "", nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ShellTestDir own;
        ASSERT_TRUE(own.ok());
        SetUp();
        own.write("apple.rom", helloRom());
        std::vector<std::string> args = {"/headless", "/q", "/frames", "2", "/nosaveini"};
        for (size_t i = 0; i < c.args.size(); ++i) args.push_back(i % 2 == 0 ? c.args[i] : own.file(c.args[i]));
        const RunResult run = runTandrel(args);
        EXPECT_EQ(run.status, exitImageUnusable);   // every case names an image that cannot be used
        size_t from = 0;
        for (const std::string& line : c.terminal) {
            from = run.warned.find(line, from);
            ASSERT_NE(from, std::string::npos) << line << " in " << run.warned;
            ++from;
        }
        EXPECT_NE(run.said.find(c.said), std::string::npos) << run.said;
        const std::string row = statusMessage();
        if (c.row != nullptr) {
            EXPECT_EQ(row, c.row);
        } else {
            const std::string end = c.terminal.size() > 1 ? " missing +1 more" : " missing";
            EXPECT_EQ(row.size(), size_t(statusRowColumns)) << row;
            EXPECT_EQ(row.rfind("Drive 1: nnn", 0), 0u) << row;
            ASSERT_GE(row.size(), end.size());
            EXPECT_EQ(row.substr(row.size() - end.size()), end) << row;
        }
    }
}

// A ROM image named with /rom that is empty or missing is refused with a message: another one
// runs, and it is that one the settings file remembers.
TEST_F(HeadlessRun, NamedRomThatCannotBeUsedIsToldAndNeverRemembered) {
    dir.write("apple.rom", helloRom());
    dir.write("empty.rom", {});
    for (const char* name : {"empty.rom", "gone.rom"}) {
        SCOPED_TRACE(name);
        SetUp();
        const RunResult run = runTandrel({"/headless", "/q", "/frames", "2", "/rom", name});
        EXPECT_EQ(run.status, 0);
        EXPECT_EQ(run.warned.rfind(std::string("ROM image: ") + name + ": ", 0), 0u) << run.warned;
        EXPECT_STREQ(romFileName(), "apple.rom");
        EXPECT_NE(dir.readText("tandrel.ini").find("\nDefaultBios=apple.rom\n"), std::string::npos);
        EXPECT_EQ(std::string(statusMessage()), std::string("ROM image: ") + name + " not used");
    }
    // With nothing else to run, the run ends as for no ROM at all, and writes no settings.
    std::remove(dir.file("apple.rom").c_str());
    std::remove(dir.file("tandrel.ini").c_str());
    SetUp();
    const RunResult run = runTandrel({"/headless", "/q", "/frames", "2", "/rom", "empty.rom"});
    EXPECT_EQ(run.status, 1);
    EXPECT_NE(run.said.find("No BIOS ROMs found."), std::string::npos);
    EXPECT_FALSE(dir.exists("tandrel.ini"));
}

// A settings file the user made read-only is kept as it was at exit; the run says so and ends
// with the status of an output not written.
TEST_F(HeadlessRun, ReadOnlySettingsAreKeptAndTheRunSaysSo) {
    dir.write("apple.rom", helloRom());
    const std::string ini = dir.write("tandrel.ini", {'[', 'T', 'a', 'n', 'd', 'r', 'e', 'l', ']', '\n'});
    ASSERT_EQ(chmod(ini.c_str(), 0444), 0);
    const RunResult run = runTandrel({"/headless", "/q", "/frames", "2"});
    EXPECT_EQ(run.status, exitOutputNotWritten);
    EXPECT_NE(run.warned.find("tandrel.ini: the file is read-only; the settings were not saved."), std::string::npos)
        << run.warned;
    EXPECT_EQ(dir.readText("tandrel.ini"), "[Tandrel]\n");
}

// The message says where the search looked and what would help.
TEST_F(HeadlessRun, NoSystemRomEndsWithTheMessage) {
    setFirmwareFolders(dir.file("run").c_str(), nullptr);
    const RunResult run = runTandrel({"/headless", "/q", "/frames", "1"});
    resetFirmwareFolders();
    EXPECT_EQ(run.status, 1);
    char here[4096];
    ASSERT_NE(getcwd(here, sizeof here), nullptr);
    EXPECT_EQ(run.said,
              "disk ][ : ROM not available\n"
              "Parallel port : ROM not available\n"
              "Mass storage devices : ROM not available\n"
              "No BIOS ROMs found.\n"
              "Looked for apple.rom, apple2o.rom, apple2m.rom, apple2eo.rom, apple2ee.rom, and our free "
              "system2plus.rom and system2e.rom, in the current folder (" + std::string(here) + "), " + dir.file("run") +
              ".\nPut a system ROM image in the current folder or name one with --rom FILE, or build Tandrel and start "
              "it from its run folder: (cd build/run && ../tandrel).\n");
}

// Started from a folder without firmware, the program takes the system and slot-card ROMs from
// the run folder beside it (or the install folder) and keeps the ROM's whole path.
TEST_F(HeadlessRun, StartedFromAnotherFolderFindsTheFirmwareBesideTheProgram) {
    ASSERT_EQ(mkdir(dir.file("run").c_str(), 0700), 0);
    ASSERT_EQ(mkdir(dir.file("elsewhere").c_str(), 0700), 0);
    dir.write("run/apple.rom", helloRom());
    for (const char* card : {"run/disk.rom", "run/parallel.rom", "run/massstor.rom"})
        dir.write(card, std::vector<unsigned char>(256));
    ASSERT_EQ(chdir(dir.file("elsewhere").c_str()), 0);
    setFirmwareFolders(dir.file("nothing").c_str(), dir.file("run").c_str());
    const RunResult run = runTandrel({"/headless", "/q", "/nosaveini", "/frames", "5", "/text", "screen.txt"});
    resetFirmwareFolders();
    ASSERT_EQ(chdir(dir.root().c_str()), 0);
    EXPECT_EQ(run.status, 0) << run.said << run.warned;
    EXPECT_EQ(firstLine(run.said), "No system ROM image in the current folder: using " + dir.file("run/apple.rom"));
    EXPECT_EQ(run.said.find("ROM not available"), std::string::npos) << run.said;
    EXPECT_EQ(romFileName(), dir.file("run/apple.rom"));
    EXPECT_EQ(firstLine(dir.readText("elsewhere/screen.txt")), firstLine(expectedScreen("HELLO", "")));
}

// A ROM for the test card in slot 2: it prints "OK", marks checkpoint 5, stores $2A at $0300,
// ends with exit code 7 and waits at $D01A.
std::vector<unsigned char> testCardRom() {
    std::vector<unsigned char> rom(0x3000, 0xEA);
    const std::vector<unsigned char> code = {
        0xA9, 0xCF, 0x8D, 0xA1, 0xC0,   // D000 LDA #"O"  STA $C0A1
        0xA9, 0xCB, 0x8D, 0xA1, 0xC0,   // D005 LDA #"K"  STA $C0A1
        0xA9, 0x05, 0x8D, 0xA2, 0xC0,   // D00A LDA #5    STA $C0A2
        0xA9, 0x2A, 0x8D, 0x00, 0x03,   // D00F LDA #$2A  STA $0300
        0xA9, 0x07, 0x8D, 0xA0, 0xC0,   // D014 LDA #7    STA $C0A0
        0x4C, 0x19, 0xD0,               // D019 JMP $D019
    };
    std::copy(code.begin(), code.end(), rom.begin());
    for (const size_t vector : {0x2FFA, 0x2FFC, 0x2FFE}) {
        rom[vector] = 0x00;
        rom[vector + 1] = 0xD0;
    }
    return rom;
}

// Under `tandrel test` the card's events, the memory asked for and the run's end go to the log
// the control file names; the run's own status stays 0, the runner judges.
TEST_F(HeadlessRun, TestControlLogsTheCardAndTheEnd) {
    dir.write("apple.rom", testCardRom());
    writeCardRoms(dir);
    const std::string control = "# for the test\nlog r.log\ntestcard 2\ndump 0300 2\ntrace t.txt\n";
    dir.write("control.txt", std::vector<unsigned char>(control.begin(), control.end()));
    const RunResult run = runTandrel({"--headless", "--q", "--nosaveini", "--frames", "30", "--testcontrol", "control.txt"});
    EXPECT_EQ(run.status, 0) << run.warned;
    const std::string log = dir.readText("r.log");
    EXPECT_EQ(log.substr(0, log.find("checkpoint")), "start 2\nprint CF\nprint CB\n") << log;
    EXPECT_NE(log.find("\nexit 7 "), std::string::npos) << log;
    EXPECT_NE(log.find("\nmemory 0300 2A00\nend exit "), std::string::npos) << log;
    const std::string trace = dir.readText("t.txt");
    EXPECT_EQ(std::count(trace.begin(), trace.end(), '\n'), 201);
    EXPECT_NE(trace.find("D019:  4C19D0"), std::string::npos) << trace.substr(0, 400);
    // Keeping the trace takes the processor's checked path: the same steps, to the cycle.
    resetShell();
    const std::string untraced = "log r.log\ntestcard 2\ndump 0300 2\n";
    dir.write("control.txt", std::vector<unsigned char>(untraced.begin(), untraced.end()));
    EXPECT_EQ(runTandrel({"--headless", "--q", "--nosaveini", "--frames", "30", "--testcontrol", "control.txt"}).status, 0);
    EXPECT_EQ(dir.readText("r.log"), log);
}

TEST_F(HeadlessRun, TestControlStopsAtAnAddressOrOnMemory) {
    struct Row {
        const char* line;
        const char* end;
    };
    for (const Row& row : {Row{"until_pc D00F", "end until_pc "}, Row{"until_memory 0300 2A", "end until_memory "}}) {
        resetShell();
        dir.write("apple.rom", testCardRom());
        const std::string control = std::string("log r.log\n") + row.line + "\n";
        dir.write("control.txt", std::vector<unsigned char>(control.begin(), control.end()));
        const RunResult run = runTandrel({"--headless", "--q", "--nosaveini", "--frames", "30", "--testcontrol", "control.txt"});
        EXPECT_EQ(run.status, 0) << run.warned;
        EXPECT_NE(dir.readText("r.log").find(row.end), std::string::npos) << row.line << ": " << dir.readText("r.log");
    }
}

// Without a control file the card speaks on the terminal, and an exit code other than 0 is a
// failed expectation.
TEST_F(HeadlessRun, TestCardAloneReportsOnTheTerminal) {
    dir.write("apple.rom", testCardRom());
    writeCardRoms(dir);
    const RunResult run = runTandrel({"--headless", "--q", "--nosaveini", "--frames", "30", "--testcard", "2"});
    EXPECT_EQ(run.status, exitExpectationNotMet);
    EXPECT_EQ(run.said.substr(0, 2), "OK") << run.said;
    EXPECT_NE(run.said.find("Test card checkpoint 5 at cycle "), std::string::npos) << run.said;
    EXPECT_NE(run.warned.find("The test card ended the run with exit code 7"), std::string::npos) << run.warned;
}

TEST_F(HeadlessRun, BadTestOptionsEndWithStatusTwo) {
    dir.write("apple.rom", testCardRom());
    const char* badLines[] = {"bogus 1", "until_pc 10000", "until_pc", "until_memory C000 01", "until_memory 0300 1",
                              "dump 0300 0", "dump BFFF 2", "testcard 5", "log"};
    for (const char* line : badLines) {
        resetShell();
        const std::string control = std::string(line) + "\n";
        dir.write("control.txt", std::vector<unsigned char>(control.begin(), control.end()));
        const RunResult run = runTandrel({"--headless", "--q", "--nosaveini", "--frames", "3", "--testcontrol", "control.txt"});
        EXPECT_EQ(run.status, exitBadOption) << line;
        EXPECT_NE(run.warned.find(std::string("(\"") + line + "\")"), std::string::npos) << run.warned;
    }
    for (const char* slot : {"1", "5", "0", "22", "x"}) {
        resetShell();
        EXPECT_EQ(runTandrel({"--headless", "--q", "--testcard", slot}).status, exitBadOption) << slot;
    }
    resetShell();
    EXPECT_EQ(runTandrel({"--headless", "--q", "--testcontrol", "missing.txt"}).status, exitBadOption);
}


// A ][ image whose reset code sets the Mockingboard's first chip to a 251 Hz tone on channel A
// at full level (period 254: 1020484 / (16 x 254)), then waits for ever.
std::vector<unsigned char> noteRom() {
    std::vector<unsigned char> rom(0x3000, 0xEA);
    std::vector<unsigned char> code = {
        0xA9, 0xFF, 0x8D, 0x03, 0xC4,   // LDA #$FF; STA $C403: port A out
        0xA9, 0x07, 0x8D, 0x02, 0xC4,   // LDA #$07; STA $C402: BC1, BDIR and /RESET out
    };
    const unsigned char writes[][2] = {{0, 0xFE}, {1, 0x00}, {7, 0x3E}, {8, 0x0F}};
    for (const auto& w : writes) {
        const unsigned char steps[][2] = {{0x01, w[0]}, {0x00, 0x07}, {0x00, 0x04}, {0x01, w[1]}, {0x00, 0x06}, {0x00, 0x04}};
        for (const auto& step : steps) code.insert(code.end(), {0xA9, step[1], 0x8D, step[0], 0xC4});   // LDA; STA $C40x
    }
    const unsigned short loop = static_cast<unsigned short>(0xD000 + code.size());
    code.insert(code.end(), {0x4C, static_cast<unsigned char>(loop & 0xFF), static_cast<unsigned char>(loop >> 8)});
    std::copy(code.begin(), code.end(), rom.begin());
    for (const size_t vector : {0x2FFA, 0x2FFC, 0x2FFE}) {
        rom[vector] = 0x00;
        rom[vector + 1] = 0xD0;
    }
    return rom;
}

uint32_t littleLong(const std::string& bytes, size_t at) {
    uint32_t value = 0;
    for (int i = 3; i >= 0; --i) value = value << 8 | static_cast<unsigned char>(bytes[at + i]);
    return value;
}

// The note in the WAV file: a 48 kHz stereo header with the lengths filled in, the tone on the
// left at its pitch, the right silent; in classic timing the samples' checksum pins the rest
// (the chip starts on the cycles of the program's writes, which the clock in use decides).
TEST_F(HeadlessRun, WavHoldsTheMockingboardsNote) {
    dir.write("apple.rom", noteRom());
    writeCardRoms(dir);
    const RunResult run = runTandrel({"/headless", "/q", "/frames", "30", "/wav", dir.file("note.wav")});
    EXPECT_EQ(run.status, 0) << run.warned;
    const std::string wav = dir.readText("note.wav");
    ASSERT_GT(wav.size(), 44u);
    EXPECT_EQ(wav.substr(0, 4), "RIFF");
    EXPECT_EQ(wav.substr(8, 8), "WAVEfmt ");
    EXPECT_EQ(littleLong(wav, 4), wav.size() - 8);
    EXPECT_EQ(littleLong(wav, 24), 48000u);
    EXPECT_EQ(static_cast<unsigned char>(wav[22]), 2);   // channels
    EXPECT_EQ(wav.substr(36, 4), "data");
    const uint32_t dataBytes = littleLong(wav, 40);
    ASSERT_EQ(dataBytes, wav.size() - 44);
    const size_t pairs = dataBytes / 4;
    // Thirty frames of either clock's length.
    EXPECT_GE(double(pairs), 30.0 * cpuExactCyclesPerFrame * 48000 / appleCyclesPerSecond - 2.0);
    EXPECT_LE(double(pairs), 30.0 * cpuCyclesPerFrame * 48000 / appleCyclesPerSecond + 2.0);
    auto sample = [&](size_t pair, int side) {
        const size_t at = 44 + pair * 4 + side * 2;
        return static_cast<int16_t>(static_cast<unsigned char>(wav[at]) | static_cast<unsigned char>(wav[at + 1]) << 8);
    };
    int rises = 0, rightLoudest = 0;
    for (size_t i = 1; i < pairs; ++i) {
        if (sample(i - 1, 0) < 0 && sample(i, 0) >= 0) ++rises;
        rightLoudest = std::max(rightLoudest, std::abs(int(sample(i, 1))));
    }
    const double seconds = double(pairs) / 48000;
    EXPECT_NEAR(rises / seconds, 251.0, 12.0);
    EXPECT_EQ(rightLoudest, 0);
    if (cpuGetTiming() == CpuTiming::classic) {
        EXPECT_EQ(crc32(0L, reinterpret_cast<const Bytef*>(wav.data() + 44), uInt(dataBytes)), 3468508899u);
    }
}

// A file that cannot be made, or written to the end, is said and ends the run with status 4;
// without /headless the sound is not written and the run says so.
TEST_F(HeadlessRun, AWavThatCannotBeWrittenIsSaid) {
    dir.write("apple.rom", noteRom());
    writeCardRoms(dir);
    const RunResult missing = runTandrel({"/headless", "/q", "/frames", "2", "/wav", dir.file("no/such/folder.wav")});
    EXPECT_EQ(missing.status, exitOutputNotWritten);
    EXPECT_NE(missing.warned.find("the sound was not written"), std::string::npos) << missing.warned;
    resetShell();
    const RunResult full = runTandrel({"/headless", "/q", "/frames", "30", "/wav", "/dev/full"});
    EXPECT_EQ(full.status, exitOutputNotWritten);
    EXPECT_NE(full.warned.find("/dev/full: No space left on device; the sound file is not complete."), std::string::npos)
        << full.warned;
    resetShell();
    const RunResult empty = runTandrel({"/headless", "/q", "/wav", ""});
    EXPECT_EQ(empty.status, exitBadOption);
}

// A card asked for a slot another card holds, or that is no slot, is refused with a message and
// status 2; the run goes on with the card where it was (a test card refused does not start it).
TEST_F(HeadlessRun, CardsRefuseTakenSlots) {
    dir.write("apple.rom", helloRom());
    writeCardRoms(dir);
    struct Case {
        std::vector<std::string> args;
        int status;
        const char* said;   // on the terminal, or "" for nothing
        uint8_t mockingboard, mouse;
    } cases[] = {
        {{"--mockingboard", "6"}, exitBadOption, "Mockingboard: slot 6 refused: slot 6 holds the Disk II card", 4, 0},
        {{"--mouse=4"}, exitBadOption, "Mouse card: slot 4 refused: slot 4 holds the Mockingboard", 4, 0},
        {{"/MOUSE", "7"}, exitBadOption, "Mouse card: slot 7 refused: slot 7 holds the hard-disk card", 4, 0},
        {{"--mouse", "x"}, exitBadOption, "Mouse card: not a slot (1 to 7, or off), ignored: x", 4, 0},
        {{"--mockingboard", "2", "--mouse", "4"}, 0, "", 2, 4},
        {{"--mouse", "2", "/mockingboard", "OFF"}, 0, "", 0, 2},
        // The test card never shares a slot either: a card asked for its slot is refused, and
        // the test card in a slot a card holds once all options are in stops the start.
        {{"--testcard", "2", "--mouse", "2"}, exitBadOption, "Mouse card: slot 2 refused: slot 2 holds the test card", 4, 0},
        {{"--testcard", "2", "--mockingboard", "2"}, exitBadOption,
         "Mockingboard: slot 2 refused: slot 2 holds the test card", 4, 0},
        {{"--testcard", "4"}, exitBadOption,
         "Test card: slot 4 refused: slot 4 holds the Mockingboard (move it with --mockingboard N or take it out with "
         "--mockingboard off); the run does not start.", 4, 0},
        {{"--mouse", "2", "--testcard", "2"}, exitBadOption, "Test card: slot 2 refused: slot 2 holds the mouse card", 4, 2},
        {{"--testcard", "4", "--mockingboard", "off"}, 0, "", 0, 0},
        {{"--mockingboard", "off", "--testcard", "4"}, 0, "", 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args[0] + " " + c.args.back());
        resetMachineForTest(MachineModel::II);
        resetShell();
        std::vector<std::string> args = {"/headless", "/q", "/nosaveini", "/frames", "1"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        const RunResult run = runTandrel(args);
        EXPECT_EQ(run.status, c.status);
        if (c.said[0] != '\0') {
            EXPECT_NE(run.warned.find(c.said), std::string::npos) << run.warned;
        }
        EXPECT_EQ(cardSlot(SlotCard::Mockingboard), c.mockingboard);
        EXPECT_EQ(cardSlot(SlotCard::Mouse), c.mouse);
    }
}

}  // namespace
