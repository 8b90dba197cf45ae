// tests/shell/commandLineTest.cpp: the option table, read without starting the machine.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "bus/bus.h"
#include "bus/devices.h"
#include "cards/diskII.h"
#include "cards/massStorage.h"
#include "display/display.h"
#include "shell/shell.h"
#include "shell/shellTestDir.h"
#include "support/machineForTest.h"

namespace {

// Checks how argument lists turn into shell, display, disk and hard disk settings. A table pairs
// each argument list with the state expected afterwards, and one test feeds the rows in turn to
// readCommandLine and compares the results through the getters. The settings are global to the
// program, so they must be put back to known values before each row, or one row's options would
// show up in the next. The remaining tests cover what a row cannot express: names at the length
// limit, a name copied onto itself, and image order.
struct CommandLineCase {
    const char* name;
    std::vector<std::string> args;
    const char* rom;          // expected ROM image name
    uint8_t quickStart, noSave;
    // The last option decides: /nohd then /h1 a.hdv gives true, while /h1 a.hdv then /nohd gives
    // false yet keeps the name.
    bool hardDisk;
    uint8_t colour;
    bool speaker;
    // Signed because /nocapslock is expected to leave -1 here, while capsDisabled becomes 1.
    int16_t capsOffForRun;
    uint16_t capsDisabled;
    const char* drive1;       // nullptr: not looked at
    const char* hardDisk1;    // nullptr: not looked at
    uint8_t headless;
    // Stays 0 when the text is not wholly a number: 12x does not count as 12, and -3 is refused
    // too.
    uint32_t frames;
    const char* snap;
    const char* text;
    // Keys still waiting to be typed. RUN and its newline make 4; one unknown name in braces drops
    // the whole text, so AB{NOPE}C gives 0 rather than 3.
    size_t typedKeys;
};

// Values are matched to the fields by position, so a field added in the middle of the struct must
// be added at the same place in every row.
const CommandLineCase commandLineCases[] = {
    {"noArguments", {}, "apple.rom", 0, 0, false, 0, true, 0, 0, nullptr, nullptr, 0, 0, nullptr, nullptr, 0},
    {"optionsInCapitals", {"/Q", "/NoSaveIni", "/AMBER", "/NOSPEAKER"}, "apple.rom", 1, 1, false, 3, false, 0, 0,
     nullptr, nullptr, 0, 0, nullptr, nullptr, 0},
    {"romNameKeptAsTyped", {"/ROM", "My.Rom"}, "My.Rom", 0, 0, false, 0, true, 0, 0, nullptr, nullptr, 0, 0,
     nullptr, nullptr, 0},
    {"consumedNameIsNotAnOption", {"/rom", "/q"}, "/q", 0, 0, false, 0, true, 0, 0, nullptr, nullptr, 0, 0,
     nullptr, nullptr, 0},
    {"nameOptionLastIsIgnored", {"/q", "/rom"}, "apple.rom", 1, 0, false, 0, true, 0, 0, nullptr, nullptr, 0, 0,
     nullptr, nullptr, 0},
    {"laterColourWins", {"/green", "/white", "/color", "/green"}, "apple.rom", 0, 0, false, 2, true, 0, 0,
     nullptr, nullptr, 0, 0, nullptr, nullptr, 0},
    {"unknownArgumentsIgnored", {"hello", "/x", "-q", "/qq", "q"}, "apple.rom", 0, 0, false, 0, true, 0, 0,
     nullptr, nullptr, 0, 0, nullptr, nullptr, 0},
    {"hardDiskNameEnables", {"/nohd", "/h1", "a.hdv"}, "apple.rom", 0, 0, true, 0, true, 0, 0, nullptr, "a.hdv",
     0, 0, nullptr, nullptr, 0},
    {"noHardDiskAfterName", {"/h1", "a.hdv", "/nohd"}, "apple.rom", 0, 0, false, 0, true, 0, 0, nullptr,
     "a.hdv", 0, 0, nullptr, nullptr, 0},
    {"noCapsLockSetsBothWords", {"/nocapslock"}, "apple.rom", 0, 0, false, 0, true, -1, 1, nullptr, nullptr, 0,
     0, nullptr, nullptr, 0},
    {"driveNames", {"/d1", "x.dsk", "/D2", "y.dsk"}, "apple.rom", 0, 0, false, 0, true, 0, 0, "x.dsk", nullptr,
     0, 0, nullptr, nullptr, 0},
    {"automation", {"/headless", "/frames", "120", "/snap", "a.png", "/text", "a.txt", "/keys", "RUN\n"},
     "apple.rom", 0, 0, false, 0, true, 0, 0, nullptr, nullptr, 1, 120, "a.png", "a.txt", 4},
    {"framesNotANumber", {"/frames", "12x", "/frames", "-3"}, "apple.rom", 0, 0, false, 0, true, 0, 0, nullptr,
     nullptr, 0, 0, nullptr, nullptr, 0},
    {"keysWithUnknownNameTypeNothing", {"/keys", "AB{NOPE}C"}, "apple.rom", 0, 0, false, 0, true, 0, 0, nullptr,
     nullptr, 0, 0, nullptr, nullptr, 0},
    {"automationNamesAreConsumed", {"/text", "/q", "/snap", "/headless"}, "apple.rom", 0, 0, false, 0, true, 0,
     0, nullptr, nullptr, 0, 0, "/headless", "/q", 0},
};

class CommandLine : public ::testing::Test {
protected:
    // Sets the colour, speaker and hard disk values that the noArguments row expects to find
    // unchanged.
    void SetUp() override {
        ASSERT_TRUE(dir.ok());
        resetMachineForTest(MachineModel::II);
        resetShell();
        setColorMode(0);
        setSpeakerEnabled(true);
        setHardDiskEnabled(false);
        diskInit();
    }
    void TearDown() override {
        closeAllDrives();
        resetShell();
    }
    // Built with the fixture, so all rows of the table share one directory, and it still exists
    // when TearDown closes the drives.
    ShellTestDir dir;
};

TEST_F(CommandLine, OptionTable) {
    for (const CommandLineCase& c : commandLineCases) {
        SCOPED_TRACE(c.name);
        // The framework has already run this once for the whole test; running it again here gives
        // each row a fresh start.
        SetUp();
        ShellArgs args(c.args);
        testing::internal::CaptureStdout();
        readCommandLine(args.argc(), args.argv());
        testing::internal::GetCapturedStdout();
        const CommandLineState& line = commandLineState();
        EXPECT_STREQ(romFileName(), c.rom);
        EXPECT_EQ(line.quickStart, c.quickStart);
        EXPECT_EQ(line.noSaveSettings, c.noSave);
        EXPECT_EQ(hardDiskEnabled(), c.hardDisk);
        EXPECT_EQ(colorMode(), c.colour);
        EXPECT_EQ(speakerEnabled(), c.speaker);
        EXPECT_EQ(capsLockManipulationOffForRun(), c.capsOffForRun);
        EXPECT_EQ(capsLockManipulationDisabled(), c.capsDisabled);
        // A row that names drive 1 must also name y.dsk for drive 2, since that name is fixed
        // here.
        if (c.drive1 != nullptr) {
            EXPECT_STREQ(driveFileName(1), c.drive1);
            EXPECT_STREQ(driveFileName(2), "y.dsk");
        }
        if (c.hardDisk1 != nullptr) {
            EXPECT_STREQ(hardDiskFileName(0), c.hardDisk1);
        }
        EXPECT_EQ(line.headless, c.headless);
        // This separate query must agree with the full reader about consumed names: in /snap
        // /headless the second word is a file name, so both answer no.
        EXPECT_EQ(commandLineWantsHeadless(args.argc(), args.argv()), c.headless != 0);
        EXPECT_EQ(line.frames, c.frames);
        // Two null pointers compare equal here, so nullptr in the table demands that no path was
        // set; an empty string would fail.
        EXPECT_STREQ(line.snapPath, c.snap);
        EXPECT_STREQ(line.textPath, c.text);
        EXPECT_EQ(typedKeysPending(), c.typedKeys);
        TearDown();
    }
}

TEST_F(CommandLine, RomNameThatDoesNotFitIsRefusedAndTheOldNameKept) {
    // The size includes the terminating zero, so the longest name that fits is one character
    // shorter.
    const std::string fits(romFileNameSize - 1, 'a');
    const std::string tooLong(romFileNameSize, 'b');
    // The fitting name comes first, so the refusal must leave that name in place and not the
    // default one.
    ShellArgs args({"/rom", fits, "/rom", tooLong});
    testing::internal::CaptureStdout();
    readCommandLine(args.argc(), args.argv());
    const std::string said = testing::internal::GetCapturedStdout();
    EXPECT_EQ(std::string(romFileName()), fits);
    EXPECT_NE(said.find("too long"), std::string::npos) << said;
}

TEST_F(CommandLine, RomNameCopiedOntoItselfStaysTheSame) {
    ASSERT_TRUE(setRomFileName("apple2ee.rom"));
    EXPECT_TRUE(setRomFileName(romFileName()));
    EXPECT_STREQ(romFileName(), "apple2ee.rom");
    // Skipping the five letters of apple leaves 2ee.rom. Source and destination share one buffer,
    // so the copy must cope with overlap, which strcpy does not allow.
    EXPECT_TRUE(setRomFileName(romFileName() + 5));   // an overlapping tail of the field
    EXPECT_STREQ(romFileName(), "2ee.rom");
}

// A name on the command line opens in the order its extension says, as the file selector does.
TEST_F(CommandLine, DriveImageOrderComesFromTheName) {
    // Both files hold the same zero bytes, so only the extension can tell them apart, and the
    // capital PO must count as well.
    const std::vector<uint8_t> image(143360, 0);
    dir.write("game.PO", image);
    dir.write("game.dsk", image);
    ShellArgs args({"/d1", "game.PO", "/d2", "game.dsk"});
    readCommandLine(args.argc(), args.argv());
    EXPECT_EQ(driveImageKind(1), ImageKind::ProdosOrder);
    EXPECT_EQ(driveImageKind(2), ImageKind::DosOrder);
}

TEST_F(CommandLine, DriveNameThatDoesNotFitIsRefusedAndReported) {
    const std::string tooLong(4096, 'd');
    // No short.dsk is written by this test: the drive keeps the name even without an image to
    // open.
    ShellArgs args({"/d1", "short.dsk", "/d1", tooLong});
    testing::internal::CaptureStdout();
    readCommandLine(args.argc(), args.argv());
    const std::string said = testing::internal::GetCapturedStdout();
    EXPECT_STREQ(driveFileName(1), "short.dsk");
    EXPECT_NE(said.find("too long"), std::string::npos) << said;
}

}  // namespace
