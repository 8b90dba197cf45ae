// tests/persist/settingsTest.cpp: the settings file read into the options and written back.
// Each case reads a file and then writes it again, so the written lines show every option.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <filesystem>
#include <string>
#include <vector>

#include "bus/bus.h"
#include "bus/devices.h"
#include "cards/printer.h"
#include "cpu/cpu.h"
#include "display/display.h"
#include "persist/persist.h"
#include "shell/shell.h"
#include "shell/shellTestDir.h"
#include "support/machineForTest.h"

namespace {

const std::vector<std::string> defaultLines = {
    "[Tandrel]",        "Sound=Yes",      "HardDisk=No",     "Video=Color",
    "LanguageCard=Yes", "HighParallel=No", "Charset=USA",    "ParallelOutput=PRN",
    "DefaultBios=apple.rom", "Delay=$0000", "ShiftMod=No",   "ShiftManip=Yes",
    "Joystick=Yes",     "Palette=Sorvick", "PrtScF8=No",     "TweakBksp=No",
    "WindowPicture=Full", "FastDisk=Yes", "Timing=Exact", "Mockingboard=4", "Mouse=Off",
};

std::string keyOf(const std::string& line) { return line.substr(0, line.find('=')); }

// The file the writer should make: the default lines with the given ones in place of their key's.
std::string fileWith(const std::vector<std::string>& changed) {
    std::string text;
    for (const std::string& line : defaultLines) {
        std::string chosen = line;
        for (const std::string& c : changed)
            if (keyOf(c) == keyOf(line)) chosen = c;
        text += chosen + "\n";
    }
    return text;
}

// Every option the file stores back at its program-start value.
void resetOptions() {
    resetMachineForTest(MachineModel::IIe);
    resetShell();
    resetPrinter();
    setMachineTiming(CpuTiming::exact);   // the program starts on the Apple's own clock
    setColorMode(0);
    selectPalette(1);
    setCharset(0);
}

std::vector<unsigned char> bytesOf(const std::string& text) { return {text.begin(), text.end()}; }

struct SettingsCase {
    const char* name;
    std::string input;
    std::vector<std::string> expected;   // the written lines that differ from the defaults
};

const std::string longName(127, 'n');

const std::vector<SettingsCase> settingsCases = {
    {"emptyFileChangesNothing", "", {}},
    {"lowerCase", "sound=no\n", {"Sound=No"}},
    {"upperCase", "SOUND=NO\n", {"Sound=No"}},
    {"blanksAroundEqualsIgnored", "Sound = No\n", {}},
    {"unknownValueIgnored", "Sound=Off\nVideo=Purple\nCharset=Mars\n", {}},
    {"consoleAmberWrittenAsVideo", "Console=Amber\n", {"Video=Amber"}},
    {"lastVideoLineWins", "Video=Green\nConsole=Color\n", {}},
    {"lastPaletteWins", "Palette=Sorvick\nPalette=EGA\n", {"Palette=EGA"}},
    {"emptyParallelOutput", "ParallelOutput=\n", {"ParallelOutput="}},
    {"prefixIgnoresCase", "parallELOUTPUT=Out.Txt\ndefaultbios=my.rom\n",
     {"ParallelOutput=Out.Txt", "DefaultBios=my.rom"}},
    {"longestNameKeptWhole", "ParallelOutput=" + longName + "\n", {"ParallelOutput=" + longName}},
    {"nameTooLongForItsField", "ParallelOutput=" + longName + "x\n", {}},
    {"delayLowerCaseDigits", "Delay=$1a2b\n", {"Delay=$1A2B"}},
    {"delaySingleDigit", "Delay=$5\n", {"Delay=$0005"}},
    {"delayLargestTheMenuOffers", "delay=$7fff\n", {"Delay=$7FFF"}},
    {"delayBeyondTheMenuIsHeldToIt", "delay=$FFFF\n", {"Delay=$7FFF"}},
    {"delayWithoutDigits", "Delay=$\n", {}},
    {"delayTooLarge", "Delay=$10000\n", {}},
    {"delayWithJunk", "Delay=$12zz\n", {}},
    {"lastLineWithoutLineEnd", "Joystick=No\nHardDisk=Yes", {"Joystick=No", "HardDisk=Yes"}},
    {"carriageReturnLineEnds", "[Tandrel]\r\nSound=No\r\nParallelOutput=out.prn\r\n",
     {"Sound=No", "ParallelOutput=out.prn"}},
    // A carriage return ends a line wherever it stands, so a name never keeps one.
    {"carriageReturnAloneEndsLines", "Sound=No\rJoystick=No\rParallelOutput=out.prn\r",
     {"Sound=No", "Joystick=No", "ParallelOutput=out.prn"}},
    {"carriageReturnInsideName", "ParallelOutput=out\r.prn\nDefaultBios=my.rom\r\r\n",
     {"ParallelOutput=out", "DefaultBios=my.rom"}},
    {"sectionAndStrangersSkipped", "[Other]\n\nColour=Mono\n;Sound=No\nSound=No \n", {}},
    {"everyOptionChanged",
     "Sound=No\nHardDisk=Yes\nVideo=Mono\nLanguageCard=No\nHighParallel=Yes\nCharset=Denmark2\n"
     "ParallelOutput=lp.txt\nDefaultBios=apple2ee.rom\nDelay=$0100\nShiftMod=Yes\nShiftManip=No\n"
     "Joystick=No\nPalette=IIgs\nPrtScF8=Yes\nTweakBksp=Yes\nWindowPicture=Classic\nFastDisk=No\n"
     "Timing=Classic\n",
     {"Sound=No", "HardDisk=Yes", "Video=Mono", "LanguageCard=No", "HighParallel=Yes",
      "Charset=Denmark2", "ParallelOutput=lp.txt", "DefaultBios=apple2ee.rom", "Delay=$0100",
      "ShiftMod=Yes", "ShiftManip=No", "Joystick=No", "Palette=IIgs", "PrtScF8=Yes", "TweakBksp=Yes",
      "WindowPicture=Classic", "FastDisk=No", "Timing=Classic"}},
    // A long line is dropped whole: neither its start nor its tail is read as a setting.
    {"overlongLineDroppedWhole", "ParallelOutput=" + std::string(300, 'p') + "Sound=No\nJoystick=No\n",
     {"Joystick=No"}},
    {"nulInsideLineDropsIt", std::string("Sound=No\0x\nJoystick=No\n", 23), {"Joystick=No"}},
    // The window's picture: a file from before the line existed keeps the full picture.
    {"windowPictureClassic", "WindowPicture=Classic\n", {"WindowPicture=Classic"}},
    {"windowPictureAnyCase", "windowpicture=CLASSIC\nwindowPicture=full\nWINDOWPICTURE=classic\n",
     {"WindowPicture=Classic"}},
    {"windowPictureUnknownValue", "WindowPicture=Small\nWindowPicture = Classic\n", {}},
    // Fast disk loading: a file from before the line existed keeps it on.
    {"fastDiskOff", "fastdisk=NO\n", {"FastDisk=No"}},
    {"fastDiskLastLineWins", "FastDisk=No\nFastDisk=Yes\n", {}},
    {"fastDiskUnknownValue", "FastDisk=Off\n", {}},
    // The machine's clock: a file from before the line existed keeps exact timing.
    {"timingClassic", "Timing=Classic\n", {"Timing=Classic"}},
    {"timingAnyCaseLastLineWins", "timing=CLASSIC\nTIMING=exact\ntiming=classic\n", {"Timing=Classic"}},
    {"timingUnknownValue", "Timing=Fast\nTiming = Classic\nTiming=\n", {}},
    // The cards' slots: a file from before the lines keeps the Mockingboard in slot 4 and no
    // mouse card; a slot the other card holds leaves the card where it was.
    {"cardsSwapSlots", "Mockingboard=2\nMouse=4\n", {"Mockingboard=2", "Mouse=4"}},
    {"mockingboardOff", "mockingboard=OFF\n", {"Mockingboard=Off"}},
    {"mouseInTheMockingboardsSlot", "Mouse=4\n", {}},
    {"cardInAnotherCardsSlot", "Mockingboard=6\nMouse=1\n", {}},
    {"binaryJunk", std::string("\x01\xFF\r\r\x80=\0\0\n\n=\xFE", 13), {}},
};

TEST(SettingsFile, FileOfLinesGivesTheOptionsWrittenBack) {
    for (const SettingsCase& c : settingsCases) {
        SCOPED_TRACE(c.name);
        ShellTestDir dir;
        ASSERT_TRUE(dir.ok());
        resetOptions();
        dir.write(settingsFileName, bytesOf(c.input));
        readSettingsFile();
        writeSettingsFile();
        EXPECT_EQ(dir.readText(settingsFileName), fileWith(c.expected));
    }
}

TEST(SettingsFile, NoFileKeepsDefaultsAndWritesTheDefaultFile) {
    ShellTestDir dir;
    ASSERT_TRUE(dir.ok());
    resetOptions();
    readSettingsFile();
    EXPECT_TRUE(speakerEnabled());
    EXPECT_EQ(currentPalette(), 1);
    writeSettingsFile();
    EXPECT_EQ(dir.readText(settingsFileName), fileWith({}));
}

// The options reach their holders, including the ones the writer does not show.
TEST(SettingsFile, LinesReachTheirHolders) {
    ShellTestDir dir;
    ASSERT_TRUE(dir.ok());
    resetOptions();
    dir.write(settingsFileName, bytesOf("Video=Amber\nPalette=MESS\nCharset=Japan\nShiftManip=No\n"
                                        "LanguageCard=No\nHardDisk=Yes\nDelay=$00C8\nTweakBksp=Yes\nTiming=Classic\n"));
    readSettingsFile();
    EXPECT_EQ(colorMode(), 3);
    EXPECT_EQ(displayState().colorMode, 3);
    EXPECT_EQ(currentPalette(), 3);
    EXPECT_EQ(displayState().charset, 8);
    EXPECT_EQ(capsLockManipulationOffForRun(), 1);
    EXPECT_EQ(capsLockManipulationDisabled(), 1);
    EXPECT_TRUE(languageCardDisabled());
    EXPECT_TRUE(hardDiskEnabled());
    EXPECT_EQ(cpuGetDelay(), 0xC8);
    EXPECT_EQ(keyboardOptions().backspaceIsDelete, 1);
    EXPECT_EQ(cpuGetTiming(), CpuTiming::classic);
    EXPECT_EQ(cpuGetVariant(), 1);   // classic keeps the 65C02 on every model
}

// Options set in the program, written, and read back into a fresh start, give the same file.
TEST(SettingsFile, WrittenFileReadsBackToTheSameOptions) {
    ShellTestDir dir;
    ASSERT_TRUE(dir.ok());
    resetOptions();
    setSpeakerEnabled(false);
    setColorMode(2);
    selectPalette(4);
    setCharset(5);
    setPrinterFileName("print out.txt");
    setRomFileName("roms/apple2eo.rom");
    cpuSetDelay(0x3EEF);
    setJoystickEnabled(false);
    setShiftModDisabled(false);
    setCapsLockManipulationDisabled(1);
    setMachineTiming(CpuTiming::classic);
    writeSettingsFile();
    const std::string written = dir.readText(settingsFileName);
    resetOptions();
    readSettingsFile();
    EXPECT_EQ(colorMode(), 2);
    EXPECT_EQ(std::string(printerFileName()), "print out.txt");
    EXPECT_EQ(std::string(romFileName()), "roms/apple2eo.rom");
    writeSettingsFile();
    EXPECT_EQ(dir.readText(settingsFileName), written);
    EXPECT_EQ(written, fileWith({"Sound=No", "Video=Green", "Palette=EGA", "Charset=Sweden",
                                 "ParallelOutput=print out.txt", "DefaultBios=roms/apple2eo.rom",
                                 "Delay=$3EEF", "Joystick=No", "ShiftMod=Yes", "ShiftManip=No", "Timing=Classic"}));
}

// A name with a line break would otherwise add lines that read back as other options.
TEST(SettingsFile, LineBreakInANameEndsTheName) {
    ShellTestDir dir;
    ASSERT_TRUE(dir.ok());
    resetOptions();
    setPrinterFileName("out.txt\nSound=No");
    writeSettingsFile();
    EXPECT_EQ(dir.readText(settingsFileName), fileWith({"ParallelOutput=out.txt"}));
}

// The name used in the run is the one written back: a carriage return inside it ends it.
TEST(SettingsFile, CarriageReturnEndsANameAsRead) {
    ShellTestDir dir;
    ASSERT_TRUE(dir.ok());
    resetOptions();
    dir.write(settingsFileName, bytesOf("ParallelOutput=out\r.prn\nDefaultBios=my.rom\rSound=No\n"));
    readSettingsFile();
    EXPECT_STREQ(printerFileName(), "out");
    EXPECT_STREQ(romFileName(), "my.rom");
    EXPECT_FALSE(speakerEnabled());
}

// Only the first part of an oversized file is read; the line the limit cuts is dropped.
TEST(SettingsFile, OversizedFileReadOnlyUpToItsLimit) {
    ShellTestDir dir;
    ASSERT_TRUE(dir.ok());
    resetOptions();
    std::string text = "Sound=No\n";
    while (text.size() < settingsMaxFileLength - 4) text += "; filler line\n";
    text.resize(settingsMaxFileLength - 4);
    text += "\nDelay=$0042\nJoystick=No\n";   // the limit falls inside the Delay line
    dir.write(settingsFileName, bytesOf(text));
    readSettingsFile();
    EXPECT_FALSE(speakerEnabled());
    EXPECT_EQ(cpuGetDelay(), 0);
    EXPECT_TRUE(joystickEnabled());
}

// Something that is not a plain file is no settings file: nothing is read, nothing blocks.
TEST(SettingsFile, FifoOrDirectoryIsNotRead) {
    for (bool fifo : {true, false}) {
        SCOPED_TRACE(fifo ? "fifo" : "directory");
        ShellTestDir dir;
        ASSERT_TRUE(dir.ok());
        resetOptions();
        ASSERT_EQ(fifo ? mkfifo(settingsFileName, 0600) : mkdir(settingsFileName, 0700), 0);
        readSettingsFile();
        writeSettingsFile();   // refuses to replace it
        EXPECT_TRUE(speakerEnabled());
        struct stat info {};
        ASSERT_EQ(stat(settingsFileName, &info), 0);
        EXPECT_EQ(fifo ? S_ISFIFO(info.st_mode) : S_ISDIR(info.st_mode), true);
        EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.file("")),
                                std::filesystem::directory_iterator{}), 1);
    }
}

// A write that fails part-way leaves the old file exactly as it was, and no stray file.
TEST(SettingsFile, FailedWriteKeepsTheOldFile) {
    ShellTestDir dir;
    ASSERT_TRUE(dir.ok());
    resetOptions();
    const std::string old = "[Tandrel]\nSound=No\n";
    dir.write(settingsFileName, bytesOf(old));
    setJoystickEnabled(false);
    struct rlimit saved {};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
    const auto previousHandler = signal(SIGXFSZ, SIG_IGN);   // a write past the limit then just fails
    struct rlimit small = saved;
    small.rlim_cur = 64;   // shorter than the settings text
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    writeSettingsFile();
    setrlimit(RLIMIT_FSIZE, &saved);
    signal(SIGXFSZ, previousHandler);
    EXPECT_EQ(dir.readText(settingsFileName), old);
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.file("")),
                            std::filesystem::directory_iterator{}), 1);
}

}  // namespace
