// tests/ui/optionMenusTest.cpp: the option menus driven by typed keys: each screen against
// golden text, each key's effect on the setting it owns, and the menus that open files or
// bring the machine up again.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstring>
#include <filesystem>
#include <string>
#include "cards/massStorage.h"
#include "cpu/cpu.h"
#include "bus/bus.h"
#include "shell/firmwareSearch.h"
#include "ui/optionMenus.h"
#include "menuTestSupport.h"
#include "support/wozFiles.h"

namespace {
constexpr size_t sectorImageBytes = 143360;
constexpr size_t iieRomBytes = 0x3F00;
constexpr size_t iiRomBytes = 0x3000;

struct ScreenCase {
    const char* name;   // also the golden's name
    void (*prepare)(const MenuTestDir& dir);
    void (*run)();
};

const ScreenCase screenCases[] = {
    {"biosMenu",
     [](const MenuTestDir&) {
         setRomFileName("apple2ee.rom");
         setLanguageCardDisabled(true);
     },
     runBiosMenu},
    {"charsetMenu", [](const MenuTestDir&) { setCharset(10); }, runCharsetMenu},
    {"diskMenu",
     [](const MenuTestDir& dir) {
         dir.write("GAME.DSK", sectorImageBytes);
         setDriveFileName(1, "GAME.DSK");
         openDrive(1);
         setDriveImageKind(1, uint8_t(ImageKind::Nibble));
     },
     runDiskMenu},
    {"keyboardMenu", [](const MenuTestDir&) {}, runKeyboardMenu},
    {"portMenu", [](const MenuTestDir&) {}, runPortMenu},
    {"soundMenu", [](const MenuTestDir&) {}, runSoundMenu},
    {"videoMenu",
     [](const MenuTestDir&) {
         setColorMode(3);
         setHiresDisplay(1);
         selectPalette(4);
     },
     runVideoMenu},
};

class OptionMenuScreen : public ::testing::TestWithParam<ScreenCase> {};
}

// Each menu as it is drawn, with the keys run out at once (which returns as ESC does).
TEST_P(OptionMenuScreen, MatchesGolden) {
    const ScreenCase& c = GetParam();
    MenuTestDir dir;
    ASSERT_TRUE(dir.ok());
    resetForMenuTest();
    c.prepare(dir);
    c.run();
    EXPECT_EQ(consoleCell(0, 0) >> 8, 0x07);
    EXPECT_TRUE(consoleMatchesGolden(c.name));
}

INSTANTIATE_TEST_SUITE_P(Menus, OptionMenuScreen, ::testing::ValuesIn(screenCases),
                         [](const ::testing::TestParamInfo<ScreenCase>& screen) { return std::string(screen.param.name); });

TEST(SoundMenu, SpeakerTypeStepsRoundAndSpeakerToggles) {
    struct SoundCase {
        const char* keys;
        uint8_t type;
        bool enabled;
        const char* line;
    };
    const SoundCase cases[] = {
        {"q", 0, true, "[Q] - Speaker Type (Tandrel Standard (fast, raspy))"},
        {"qQ", 1, true, "[Q] - Speaker Type (Tandrel TC2 (slower but cleaner))"},
        {"qqq", 2, true, "[Q] - Speaker Type (Velmorn's speaker code)"},
        {"s", 2, false, "[S] - Speaker      (disabled)"},
        {"ss", 2, true, "[S] - Speaker      (enabled)"},
    };
    for (const SoundCase& c : cases) {
        SCOPED_TRACE(c.keys);
        resetForMenuTest();
        pushKeys(c.keys);
        runSoundMenu();
        EXPECT_EQ(speakerType(), c.type);
        EXPECT_EQ(speakerEnabled(), c.enabled);
        EXPECT_TRUE(consoleShows(c.line)) << consoleText();
    }
}

// M steps the Mockingboard from its slot 4 to slot 2, off and back, passing over the mouse
// card's slot.
TEST(SoundMenu, MockingboardSlotInTurn) {
    const struct {
        const char* keys;
        uint8_t mouse, mockingboard;
        const char* line;
    } cases[] = {
        {"m", 0, 2, "[M] - Mockingboard (Slot 2)"},
        {"mm", 0, 0, "[M] - Mockingboard (Off)"},
        {"mmm", 0, 4, "[M] - Mockingboard (Slot 4)"},
        {"m", 2, 0, "[M] - Mockingboard (Off)"},
        {"mm", 2, 4, "[M] - Mockingboard (Slot 4)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.keys);
        resetForMenuTest();
        ASSERT_TRUE(setCardSlot(SlotCard::Mouse, c.mouse));
        pushKeys(c.keys);
        runSoundMenu();
        EXPECT_EQ(cardSlot(SlotCard::Mockingboard), c.mockingboard);
        EXPECT_TRUE(consoleShows(c.line)) << consoleText();
    }
}

TEST(KeyboardMenu, EachKeyInvertsItsSetting) {
    struct KeyCase {
        const char* keys;
        const char* line;   // as shown afterwards
        bool (*changed)();
    };
    const KeyCase cases[] = {
        {"c", "[C] - Reverse Caps Lock: No", [] { return keyboardOptions().reverseCapsLock == 0; }},
        {"M", "[M] - Manipulate Caps Lock: No", [] { return capsLockManipulationDisabled() == 1; }},
        {"s", "[S] - Switch keys 'Y' and 'Z': Yes", [] { return keyboardOptions().swapYZ == 1; }},
        {"B", "[B] - Backspace is Apple DELETE key: Yes", [] { return keyboardOptions().backspaceIsDelete == 1; }},
        {"p", "[P] - Print screen on F8: Yes", [] { return keyboardOptions().printScreenF8Disabled == 0; }},
        {"cc", "[C] - Reverse Caps Lock: Yes", [] { return keyboardOptions().reverseCapsLock == 1; }},
        {"MM", "[M] - Manipulate Caps Lock: Yes", [] { return capsLockManipulationDisabled() == 0; }},
    };
    for (const KeyCase& c : cases) {
        SCOPED_TRACE(c.keys);
        resetForMenuTest();
        pushKeyWord(f10Word);   // a function key is no item
        pushKeys("x");
        pushKeys(c.keys);
        runKeyboardMenu();
        EXPECT_TRUE(c.changed());
        EXPECT_TRUE(consoleShows(c.line)) << consoleText();
    }
}

TEST(PortMenu, EachKeyChangesItsSetting) {
    struct PortCase {
        const char* keys;
        const char* line;
        bool (*changed)();
    };
    const PortCase cases[] = {
        {"6", "[6] - Disk ][ emulation mode: Like other emulators",
         [] { return diskTrackLength() == 6656 && diskController().oneNibblePerAccess == 1; }},
        {"66", "[6] - Disk ][ emulation mode: Like real drives",
         [] { return diskTrackLength() == 6250 && diskController().oneNibblePerAccess == 0; }},
        {"f", "[F] - Fast disk loading: Off", [] { return !fastDiskLoading(); }},
        {"FF", "[F] - Fast disk loading: On", [] { return fastDiskLoading(); }},
        {"7", "[7] - Hard Disk Interface: On", [] { return hardDiskEnabled(); }},
        {"a", "[A] - Preserve High Parallel: Yes", [] { return highParallel(); }},
        {"J", "[J] - Joystick: Disabled", [] { return !joystickEnabled(); }},
        {"s", "[S] - Shift Key Modification: On", [] { return !shiftModDisabled(); }},
        {"m", "[M] - Mouse card: Slot 2", [] { return cardSlot(SlotCard::Mouse) == 2; }},
        // Slot 4 is the Mockingboard's: the next press takes the card out.
        {"mm", "[M] - Mouse card: Off", [] { return cardSlot(SlotCard::Mouse) == 0; }},
        {"1\x1b", "[1] - Parallel Port File: tandrel.prn (PRN)", [] { return std::strcmp(printerFileName(), "PRN") == 0; }},
    };
    for (const PortCase& c : cases) {
        SCOPED_TRACE(c.keys);
        resetForMenuTest();
        pushKeys(c.keys);
        runPortMenu();
        EXPECT_TRUE(c.changed());
        EXPECT_TRUE(consoleShows(c.line)) << consoleText();
    }
}

// A device name typed as a new file becomes the printer's name as it stands.
TEST(PortMenu, ParallelPortFileFromTheSelector) {
    resetForMenuTest();
    pushKeys("1\rLPT1\r");
    runPortMenu();
    EXPECT_STREQ(printerFileName(), "LPT1");
    EXPECT_TRUE(consoleShows("[1] - Parallel Port File: LPT1")) << consoleText();
}

TEST(VideoMenu, KeysSetModeRuleAndPalette) {
    struct VideoCase {
        char key;
        uint8_t mode, rgb, palette;
    };
    const VideoCase cases[] = {
        {'M', 1, 0, 1}, {'g', 2, 0, 1}, {'A', 3, 0, 1}, {'r', 0, 1, 1},
        {'0', 0, 0, 0}, {'2', 0, 0, 2}, {'3', 0, 0, 3}, {'4', 0, 0, 4},
    };
    for (const VideoCase& c : cases) {
        SCOPED_TRACE(c.key);
        resetForMenuTest();
        const char keys[] = {c.key, '\0'};
        pushKeys(keys);
        runVideoMenu();
        EXPECT_EQ(colorMode(), c.mode);
        EXPECT_EQ(hiresDisplay(), c.rgb);
        EXPECT_EQ(currentPalette(), c.palette);
    }
    // and back: colour and standard hi-res from amber and RGB
    resetForMenuTest();
    setColorMode(3);
    setHiresDisplay(1);
    pushKeys("cS");
    runVideoMenu();
    EXPECT_EQ(colorMode(), 0);
    EXPECT_EQ(hiresDisplay(), 0);
    EXPECT_TRUE(consoleShows("[C] - Color screen                  *")) << consoleText();
    EXPECT_TRUE(consoleShows("[A] - Amber screen")) << consoleText();
}

// W swaps the window's picture between the full one and the classic frame, and the menu says
// which is chosen.
TEST(VideoMenu, WindowPictureKeySwapsFullAndClassic) {
    resetForMenuTest();
    ASSERT_EQ(platformWindowPicture(), WindowPicture::Full);
    pushKeys("w");
    runVideoMenu();
    EXPECT_EQ(platformWindowPicture(), WindowPicture::Classic);
    EXPECT_TRUE(consoleShows("[W] - Window picture: Classic frame (320 x 200)")) << consoleText();
    pushKeys("W");
    runVideoMenu();
    EXPECT_EQ(platformWindowPicture(), WindowPicture::Full);
    EXPECT_TRUE(consoleShows("[W] - Window picture: Full resolution (560 x 192)")) << consoleText();
    EXPECT_EQ(colorMode(), 0);
    EXPECT_EQ(currentPalette(), 1);
}

TEST(CharsetMenu, EachKeyChoosesItsSet) {
    const char keys[] = "AFGEDWISJNK";
    for (uint16_t set = 0; set < charsetCount; ++set) {
        SCOPED_TRACE(keys[set]);
        resetForMenuTest();
        setCharset(set == 0 ? 1 : 0);
        const char typed[] = {char(keys[set] + ('a' - 'A')), '\0'};   // lower case works too
        pushKeys(typed);
        runCharsetMenu();
        EXPECT_EQ(displayState().charset, set);
    }
}

TEST(BiosMenu, ModelMarksFollowTheRomName) {
    struct MarkCase {
        const char* romName;
        int marked;   // 1 to 5, 0 for none
    };
    const MarkCase cases[] = {
        {"apple.rom", 3}, {"apple2ee.rom", 5}, {"apple2m.rom", 1}, {"roms/apple2o.rom", 2},
        {"apple2eo.rom.bak", 4}, {"system2e.rom", 5}, {"/opt/tandrel/system2plus.rom", 3},
        // a name of no model: the machine's identification bytes tell (a ][ Plus here)
        {"/HOME/APPLE.ROM", 3},
    };
    const char* const lines[] = {
        "[1] - Apple ][ - Monitor    ", "[2] - Apple ][ - Autostart  ", "[3] - Apple ][ Plus         ",
        "[4] - Apple //e - ][ Title  ", "[5] - Apple //e Enhanced    ",
    };
    for (const MarkCase& c : cases) {
        SCOPED_TRACE(c.romName);
        resetForMenuTest();
        ASSERT_TRUE(setRomFileName(c.romName));
        runBiosMenu();
        for (int model = 1; model <= 5; ++model) {
            std::string line = std::string(lines[model - 1]) + (model == c.marked ? "*" : "");
            while (line.back() == ' ') line.pop_back();   // rows are read without trailing blanks
            EXPECT_TRUE(consoleShows(line)) << line << "\n" << consoleText();
        }
    }
}

TEST(BiosMenu, MaximumRamToggles) {
    resetForMenuTest();
    pushKeys("m");
    runBiosMenu();
    EXPECT_TRUE(languageCardDisabled());
    EXPECT_TRUE(consoleShows("[M] - Maximum ][/][+ RAM [48K]")) << consoleText();
    pushKeys("M");
    runBiosMenu();
    EXPECT_FALSE(languageCardDisabled());
    EXPECT_TRUE(consoleShows("[M] - Maximum ][/][+ RAM [64K]")) << consoleText();
}

// T swaps the machine's clock, and the processor of the model follows: the test ROM is no
// enhanced //e's, so exact timing runs the NMOS 6502 on it.
TEST(BiosMenu, TimingKeySwapsExactAndClassic) {
    struct Step { const char* key; CpuTiming timing; uint16_t variant; uint32_t frameCycles; const char* line; };
    const Step steps[] = {
        {"t", CpuTiming::exact, 0, cpuExactCyclesPerFrame, "[T] - Timing [Exact: the Apple's own clock]"},
        {"T", CpuTiming::classic, 1, cpuCyclesPerFrame, "[T] - Timing [Classic: fixed cycle counts]"},
    };
    resetForMenuTest();
    for (const Step& step : steps) {
        SCOPED_TRACE(step.key);
        pushKeys(step.key);
        runBiosMenu();
        EXPECT_EQ(cpuGetTiming(), step.timing);
        EXPECT_EQ(cpuGetVariant(), step.variant);
        EXPECT_EQ(cpuFrameCycles(), step.frameCycles);
        EXPECT_TRUE(consoleShows(step.line)) << consoleText();
    }
}

// A model key or a chosen file brings the machine up from that ROM: memory cleared, model by
// length, the name kept. A file that cannot be opened, or a cancelled choice, changes nothing.
TEST(BiosMenu, InitialisesTheMachineFromTheChosenRom) {
    MenuTestDir dir;
    ASSERT_TRUE(dir.ok());
    dir.write("apple2ee.rom", iieRomBytes, 0xEA);
    dir.write("apple2m.rom", iiRomBytes, 0xEA);
    const std::string other = dir.write("OTHER.ROM", iieRomBytes, 0xEA);
    struct RomCase {
        const char* name;
        MachineModel startModel;
        std::string keys;
        bool initialised;
        MachineModel model;
        std::string romName;
    };
    const RomCase cases[] = {
        {"enhancedIIe", MachineModel::II, "5", true, MachineModel::IIe, "apple2ee.rom"},
        {"monitorII", MachineModel::IIe, "1", true, MachineModel::II, "apple2m.rom"},
        {"missingFile", MachineModel::II, "2", false, MachineModel::II, "apple.rom"},
        {"selectorCancelled", MachineModel::II, "S\x1b", false, MachineModel::II, "apple.rom"},
        // the settings file keeps a ROM in the current folder by its name from there
        {"selectorTypedName", MachineModel::II, "s\r" + other + "\r", true, MachineModel::IIe, "OTHER.ROM"},
    };
    for (const RomCase& c : cases) {
        SCOPED_TRACE(c.name);
        resetForMenuTest(c.startModel);
        loadMainRam(0x0300, {0x5A});
        pushKeys(c.keys.c_str());
        runBiosMenu();
        EXPECT_EQ(machineModel(), c.model);
        EXPECT_EQ(busRead(0x0300) == 0x00, c.initialised);
        EXPECT_EQ(romFileName(), c.romName);
        EXPECT_EQ(busRead(0xFFF0), c.initialised ? 0xEA : 0x00);
    }
}

// Without the Apple's file for the ][ Plus or the enhanced //e, the model key brings up our own
// firmware for it (here in the run folder beside the program), says so in one line and marks
// the model. A model we have no firmware for still says it cannot open the file.
TEST(BiosMenu, AModelWithoutItsAppleFileRunsOurFirmware) {
    MenuTestDir dir;
    ASSERT_TRUE(dir.ok());
    ASSERT_EQ(mkdir(dir.file("run").c_str(), 0700), 0);
    dir.write("run/system2e.rom", iieRomBytes, 0xEA);
    dir.write("run/system2plus.rom", iiRomBytes, 0xEA);
    setFirmwareFolders(dir.file("run").c_str(), nullptr);
    struct FreeCase {
        const char* keys;
        MachineModel model;
        const char* file;
        const char* line;
        int marked;
    };
    const FreeCase cases[] = {
        {"5", MachineModel::IIe, "run/system2e.rom", "apple2ee.rom not here: our free enhanced //e firmware runs: ", 5},
        {"3", MachineModel::II, "run/system2plus.rom", "apple.rom not here: our free ][ Plus firmware runs: ", 3},
    };
    for (const FreeCase& c : cases) {
        SCOPED_TRACE(c.keys);
        resetForMenuTest(c.model == MachineModel::IIe ? MachineModel::II : MachineModel::IIe);
        pushKeys(c.keys);
        testing::internal::CaptureStdout();
        runBiosMenu();
        const std::string said = testing::internal::GetCapturedStdout();
        EXPECT_EQ(machineModel(), c.model);
        EXPECT_EQ(romFileName(), std::string(c.file));
        EXPECT_EQ(said.rfind(c.line, 0), 0u) << said;
        EXPECT_TRUE(consoleShows(std::string(c.line) + c.file)) << consoleText();
        for (int model = 1; model <= 5; ++model) {
            const std::string row = consoleText().substr(size_t(2 + model) * 81, 80);
            EXPECT_EQ(row[28] == '*', model == c.marked) << row;
        }
    }
    resetForMenuTest(MachineModel::II);
    pushKeys("4");
    std::string warned;
    testing::internal::CaptureStderr();
    runBiosMenu();
    warned = testing::internal::GetCapturedStderr();
    EXPECT_EQ(machineModel(), MachineModel::II);
    EXPECT_NE(warned.find("apple2eo.rom: "), std::string::npos);
    resetFirmwareFolders();
}

TEST(DiskMenu, KindKeyCyclesTheSectorKinds) {
    struct KindCase {
        const char* name;
        ImageKind before, after;
        const char* line;
    };
    const KindCase cases[] = {
        {"nibbleToDos", ImageKind::Nibble, ImageKind::DosOrder, "[C] - Disk type: DOS Order"},
        {"dosToProdos", ImageKind::DosOrder, ImageKind::ProdosOrder, "[C] - Disk type: ProDOS Order"},
        {"prodosToNibble", ImageKind::ProdosOrder, ImageKind::Nibble, "[C] - Disk type: Nibble"},
        {"undeterminedToNibble", ImageKind::Undetermined, ImageKind::Nibble, "[C] - Disk type: Nibble"},
        {"simSystemKept", ImageKind::SimSystem, ImageKind::SimSystem, "[C] - Disk type: SimSystem"},
        {"twoMgKept", ImageKind::TwoMg, ImageKind::TwoMg, "[C] - Disk type: 2MG/XGS"},
        {"wozKept", ImageKind::Woz, ImageKind::Woz, "[C] - Disk type: WOZ"},
    };
    for (const KindCase& c : cases) {
        SCOPED_TRACE(c.name);
        resetForMenuTest();
        setDriveImageKind(1, uint8_t(c.before));
        setDriveImageKind(2, uint8_t(c.before));
        pushKeys("c");
        runDiskMenu();
        EXPECT_EQ(driveImageKind(1), c.after);
        EXPECT_EQ(driveImageKind(2), c.before);   // D is drive 2's key, not C
        EXPECT_TRUE(consoleShows(c.line)) << consoleText();
        resetForMenuTest();
        setDriveImageKind(2, uint8_t(c.before));
        pushKeys("D");
        runDiskMenu();
        EXPECT_EQ(driveImageKind(2), c.after);
    }
}

// A new image for a drive that holds one: the old one is closed (its modified track written
// back), the new one opened with its kind found afresh, and its name shown at once.
TEST(DiskMenu, ChoosingAnImageReplacesTheOldOne) {
    MenuTestDir dir;
    ASSERT_TRUE(dir.ok());
    const std::string first = dir.write("FIRST.DSK", sectorImageBytes);
    const std::string second = dir.write("SECOND.NIB", 35 * 6656);
    resetForMenuTest();
    ASSERT_TRUE(setDriveFileName(2, first.c_str()));
    ASSERT_EQ(openDrive(2), 0);
    setDriveImageKind(2, uint8_t(ImageKind::ProdosOrder));
    pushKeys(("2\r" + second + "\r").c_str());
    runDiskMenu();
    EXPECT_EQ(driveFileName(2), std::string("SECOND.NIB"));   // in the current folder: by its name from there
    EXPECT_TRUE(driveHasImage(2));
    EXPECT_EQ(driveImageKind(2), ImageKind::Nibble);
    EXPECT_TRUE(consoleShows("[2] - Drive 2: SECOND.NIB")) << consoleText();
    EXPECT_TRUE(consoleShows("[D] - Disk type: Nibble")) << consoleText();
    EXPECT_FALSE(driveHasImage(1));
}

// A long new name is made and kept whole; a file that opens nothing (a folder) leaves the drive
// empty; a new name where no file can be made, and a cancelled choice, change nothing.
TEST(DiskMenu, RefusedAndCancelledChoicesKeepTheDrive) {
    MenuTestDir dir;
    ASSERT_TRUE(dir.ok());
    const std::string first = dir.write("FIRST.DSK", sectorImageBytes);
    const std::string longName = dir.file(std::string(diskRecordNameSize, 'L') + ".DSK");   // made anew, kept whole
    struct ChoiceCase {
        const char* name;
        std::string keys;
        bool open;
        std::string fileName;
    };
    const ChoiceCase cases[] = {
        {"longNewName", "1\r" + longName + "\r", true, std::string(diskRecordNameSize, 'L') + ".DSK"},
        {"cancelled", "1\x1b", true, first},
        {"aFolder", "1\r" + dir.file("FOLDER.DSK") + "\r", false, "FOLDER.DSK"},
        {"newInAMissingFolder", "1\r" + dir.file("gone/NONE.DSK") + "\r", true, first},
    };
    std::filesystem::create_directory(dir.file("FOLDER.DSK"));
    for (const ChoiceCase& c : cases) {
        SCOPED_TRACE(c.name);
        resetForMenuTest();
        ASSERT_TRUE(setDriveFileName(1, first.c_str()));
        ASSERT_EQ(openDrive(1), 0);
        pushKeys(c.keys.c_str());
        runDiskMenu();
        EXPECT_EQ(driveHasImage(1), c.open);
        EXPECT_EQ(driveFileName(1), c.fileName);
        const std::string shown = c.fileName.size() > 64 ? "..." + c.fileName.substr(c.fileName.size() - 61) : c.fileName;
        EXPECT_TRUE(consoleShows(c.open ? "[1] - Drive 1: " + shown : std::string("[1] - Drive 1: (Empty)")))
            << consoleText();
    }
}

// "(New File)" for a drive makes a blank, unformatted image of the kind the name says, mounts
// it and says so; a .hdv becomes the hard-disk card's unit 1. A name of another kind makes
// nothing and says why; an existing file is opened as it is, never made anew.
TEST(DiskMenu, ANewFileIsMadeBlankOfItsKindAndMounted) {
    MenuTestDir dir;
    ASSERT_TRUE(dir.ok());
    struct NewCase {
        const char* name;
        long length;        // -1: no file made
        ImageKind kind;     // drive 1's kind afterwards (Undetermined: no image there)
        const char* said;   // the start of the line under the menu
    };
    const NewCase cases[] = {
        {"new.dsk", 143360, ImageKind::DosOrder, "Made a blank, unformatted disk in drive 1: "},
        {"NEW.DO", 143360, ImageKind::DosOrder, "Made a blank, unformatted disk in drive 1: "},
        {"new.po", 143360, ImageKind::ProdosOrder, "Made a blank, unformatted disk in drive 1: "},
        {"new.nib", 232960, ImageKind::Nibble, "Made a blank, unformatted disk in drive 1: "},
        {"new.woz", 234496, ImageKind::Woz, "Made a blank, unformatted disk in drive 1: "},
        {"new.hdv", 0, ImageKind::Undetermined, "Made a blank hard disk, now hard disk 1: "},
        {"new.2mg", -1, ImageKind::Undetermined, "No image made: a new disk image's name ends in .dsk, .do, .po, .nib"},
        {"plain", -1, ImageKind::Undetermined, "No image made: a new disk image's name ends in .dsk, .do, .po, .nib"},
    };
    for (const NewCase& c : cases) {
        SCOPED_TRACE(c.name);
        resetForMenuTest();
        setHardDiskEnabled(false);
        pushKeys((std::string("1\r") + c.name + "\r").c_str());
        testing::internal::CaptureStdout();
        testing::internal::CaptureStderr();
        runDiskMenu();
        const std::string said = testing::internal::GetCapturedStdout() + testing::internal::GetCapturedStderr();
        EXPECT_EQ(said.rfind(c.said, 0), 0u) << said;
        EXPECT_EQ(dir.exists(c.name), c.length >= 0);
        if (c.length >= 0) {
            EXPECT_EQ(long(std::filesystem::file_size(dir.file(c.name))), c.length);
        }
        EXPECT_EQ(driveHasImage(1), c.kind != ImageKind::Undetermined);
        if (c.kind != ImageKind::Undetermined) {
            EXPECT_EQ(driveImageKind(1), c.kind);
            EXPECT_STREQ(driveMessage(1), "") << "opened read-only or with a problem";
        }
        if (c.length == 0) {
            EXPECT_TRUE(hardDiskEnabled());
            EXPECT_TRUE(hardDiskOpen(0));
            EXPECT_STREQ(hardDiskFileName(0), c.name);
        }
    }
    // A name already taken is opened, not made again.
    const std::string kept = dir.write("kept.dsk", sectorImageBytes, 0x5A);
    resetForMenuTest();
    pushKeys("1\rkept.dsk\r");
    runDiskMenu();
    EXPECT_TRUE(driveHasImage(1));
    EXPECT_EQ(dir.read("kept.dsk"), std::vector<uint8_t>(sectorImageBytes, 0x5A));
    massStorageShutdown();
    setHardDiskFileName(0, "hdv1.hdv");
}

// What the drive says about an image it refuses or opens read-only stays on the screen until
// a key is pressed: that key is taken by the message, so the C typed after it steps nothing.
TEST(DiskMenu, AProblemOpeningIsShownUntilAKey) {
    MenuTestDir dir;
    ASSERT_TRUE(dir.ok());
    std::filesystem::create_directory(dir.file("FOLDER.DSK"));
    WozTestImage woz;
    woz.map = standardTrackMap(1);
    woz.tracks = {packNibbles(std::vector<uint8_t>(6000, 0xFF))};
    std::vector<uint8_t> badCrc = buildWoz(woz);
    badCrc.back() ^= 1;
    const std::string badWoz = dir.ScratchDir::write("BAD.WOZ", badCrc);
    struct OpenCase {
        const char* name;
        std::string path;
        bool open;
        ImageKind kind;       // after the C typed last
        const char* terminal;  // also said on the terminal; "" for nothing
    };
    const OpenCase cases[] = {
        {"wholeImageNoMessage", dir.write("GOOD.DSK", sectorImageBytes), true, ImageKind::ProdosOrder, ""},
        {"folderRefused", dir.file("FOLDER.DSK"), false, ImageKind::DosOrder, "is not a disk image file"},
        {"shortFileReadOnly", dir.write("SHORT.DSK", 1000), true, ImageKind::DosOrder,
         "is not a whole disk image of its kind; opened read-only"},
        {"badWozRefused", badWoz, false, ImageKind::Undetermined, "has a bad CRC: the WOZ image is damaged; not opened"},
    };
    for (const OpenCase& c : cases) {
        SCOPED_TRACE(c.name);
        resetForMenuTest();
        pushKeys(("1\r" + c.path + "\rc").c_str());
        testing::internal::CaptureStderr();
        runDiskMenu();
        const std::string said = testing::internal::GetCapturedStderr();
        EXPECT_EQ(driveHasImage(1), c.open);
        EXPECT_EQ(driveImageKind(1), c.kind);
        if (c.terminal[0] == '\0') {
            EXPECT_EQ(said, "");
        } else {
            EXPECT_NE(said.find(c.terminal), std::string::npos) << said;
        }
    }
}

// A control character in a name (a newline would start another line and rewrite the menu's
// next one) shows as "?" in every menu that shows a name.
TEST(OptionMenus, ControlCharactersInNamesShowAsQuestionMarks) {
    MenuTestDir dir;
    ASSERT_TRUE(dir.ok());
    const std::string image = dir.write("two\nlines.dsk", sectorImageBytes);
    struct NameCase {
        const char* name;
        void (*prepare)(const std::string& image);
        void (*run)();
        std::string line;
        std::string next;   // the menu's line after it, untouched
    };
    const NameCase cases[] = {
        {"driveName", [](const std::string& path) {
             setDriveFileName(1, path.c_str());
             openDrive(1);
         }, runDiskMenu, "[1] - Drive 1: " + dir.file("two?lines.dsk"), "[C] - Disk type: DOS Order"},
        {"printerFile", [](const std::string&) { setPrinterFileName("out\r\x1b[2J.prn"); }, runPortMenu,
         "[1] - Parallel Port File: out??[2J.prn", "[6] - Disk ][ emulation mode: Like real drives"},
        {"romName", [](const std::string&) { setRomFileName("my\n\x7f.rom"); }, runBiosMenu,
         "[S] - Select ROM file (my??.rom)", "[1] - Apple ][ - Monitor"},
    };
    for (const NameCase& c : cases) {
        SCOPED_TRACE(c.name);
        resetForMenuTest();
        c.prepare(image);
        c.run();
        EXPECT_TRUE(consoleShows(c.line)) << consoleText();
        EXPECT_TRUE(consoleShows(c.next)) << consoleText();
    }
}
