// tests/ui/importExportMenuTest.cpp: the import/export menu and its BSAVE questions, driven by
// typed keys over tiny files made in a fresh directory.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "bus/bus.h"
#include "cpu/cpu.h"
#include "persist/importExport.h"
#include "platform/platform.h"
#include "support/machineForTest.h"
#include "ui/importExportMenu.h"
#include "ui/menuTestSupport.h"

namespace {

using Bytes = std::vector<uint8_t>;

// ---- The BSAVE questions, answered with typed keys.

struct DialogueCase {
    const char* name;
    const char* keys;
    Bytes file;   // what the file holds afterwards; "untouched" cases keep the old {0x42}
};

const Bytes untouched = {0x42};

const DialogueCase dialogueCases[] = {
    {"decimalAddressWithHeader", "2000\r3\ry", {0xD0, 0x07, 0x03, 0x00, 0x61, 0x62, 0x63}},
    {"bareAndAnswersIgnoredUntilYOrN", "2001\r2\rxqN", {0x62, 0x63}},
    {"digitsEndAtTheFirstOtherCharacter", "2002x5\r1\ry", {0xD2, 0x07, 0x01, 0x00, 0x63}},
    {"backspaceEdits", "20009\b\r1\rn", {0x61}},
    {"minusOneIsFFFF", "-1\r0\ry", {0xFF, 0xFF, 0x00, 0x00}},
    {"autoInAnyCase", "aUtO\r", {0xD1, 0x07, 0x02, 0x00, 0x62, 0x63}},
    {"emptyAddressCancels", "\r", untouched},
    {"emptyLengthCancels", "2000\r\r", untouched},
    {"noAnswerCancels", "2000\r3\r", untouched},
    {"escAtTheHeaderQuestionCancels", "2000\r3\r\x1b", untouched},
    {"noKeysAtAll", "", untouched},
};

TEST(ImportExportMenu, BsaveDialogue) {
    for (const DialogueCase& c : dialogueCases) {
        SCOPED_TRACE(c.name);
        resetMachineForTest(MachineModel::IIe);
        loadMainRam(2000, {0x61, 0x62, 0x63});
        loadMainRamWord(dosLastBloadAddress, 2001);
        loadMainRamWord(dosLastBloadLength, 2);
        ScratchDir dir;
        dir.write("B.PG2", untouched);
        pushKeys(c.keys);
        runBsaveDialogue(dir.file("B.PG2").c_str());
        EXPECT_EQ(dir.read("B.PG2"), c.file);
        EXPECT_EQ(dir.entryCount(), 1u);
        EXPECT_FALSE(platformKeyWaiting());
    }
}

// ---- The menu, with the file selector in a fresh folder (listed sorted: "(Select Path)", ".",
// "..", then the files).

TEST(ImportExportMenu, ExecuteStartsWhatThisVisitLoadedAndNothingElse) {
    resetForMenuTest(MachineModel::IIe);
    MenuTestDir dir;
    ASSERT_TRUE(dir.ok());
    dir.write("GAME.PG2", {0x00, 0x03, 0x02, 0x00, 0xA9, 0x07});   // $0300: LDA #$07
    cpuSetPC(0x1234);
    const uint8_t a = cpuGetA(), p = cpuGetP();
    const uint16_t stack = cpuGetStackAddress();
    pushKeys("r");
    pushKeyWord(endWord);
    pushKeys("\rx");
    EXPECT_TRUE(runImportExportMenu());
    EXPECT_EQ(cpuGetPC(), 0x0300);
    EXPECT_EQ(memoryImage().mainRam[0x0301], 0x07);
    EXPECT_EQ(cpuGetA(), a);
    EXPECT_EQ(cpuGetP(), p);
    EXPECT_EQ(cpuGetStackAddress(), stack);

    // Opened again, the menu has forgotten that load.
    pushKeys("x\x1b");
    EXPECT_FALSE(runImportExportMenu());
    EXPECT_TRUE(consoleShows("A file must first be loaded."));
    EXPECT_EQ(cpuGetPC(), 0x0300);
}

// A failed load forgets the one before; its reason stays on the bottom row as the menu is
// drawn again, and pressing X twice writes the message over itself.
TEST(ImportExportMenu, MenuAfterAFailedLoad) {
    resetForMenuTest(MachineModel::IIe);
    MenuTestDir dir;
    ASSERT_TRUE(dir.ok());
    dir.write("BAD.PG2", 3);
    dir.write("GOOD.PG2", 5);
    cpuSetPC(0x1234);
    pushKeys("r");
    pushKeyWord(endWord);
    pushKeys("\rr");
    pushKeyWord(endWord);
    pushKeyWord(upWord);
    pushKeys("\rxX\x1b");
    EXPECT_FALSE(runImportExportMenu());
    EXPECT_EQ(cpuGetPC(), 0x1234);
    const char* expected[] = {
        "[ESC] - Return to main menu", "", "[R] - BLOAD PG2 file", "[W] - BSAVE PG2 or BIN file",
        "[X] - Execute last PG2 file loaded", "[L] - LOAD FP file (imperfect)", "[S] - SAVE FP file (imperfect)",
        "", "A file must first be loaded.",
    };
    for (int row = 0; row < consoleRows - 1; ++row)
        EXPECT_EQ(consoleRow(row), row < 9 ? expected[row] : "") << "row " << row;
    // The selector answers with the whole path, which is the temporary folder's.
    EXPECT_EQ(consoleRow(consoleRows - 1), dir.file("BAD.PG2") + ": shorter than its 4-byte header");
}

TEST(ImportExportMenu, MenuSavesThroughTheSelectorIntoTheFolderOfEntry) {
    resetForMenuTest(MachineModel::IIe);
    MenuTestDir dir;
    ASSERT_TRUE(dir.ok());
    loadMainRam(0x0300, {0x10, 0x20, 0x30});
    loadMainRamWord(0x67, 0x0300);
    loadMainRamWord(0xAF, 0x0301);
    pushKeys("w\rOUT.PG2\r768\r3\rys\rPROG.FP\r\x1b");   // Enter on "(New File)", the first entry
    EXPECT_FALSE(runImportExportMenu());
    EXPECT_EQ(dir.read("OUT.PG2"), (Bytes{0x00, 0x03, 0x03, 0x00, 0x10, 0x20, 0x30}));
    EXPECT_EQ(dir.read("PROG.FP"), (Bytes{0x01, 0x00, 0x10, 0x20}));
}

TEST(ImportExportMenu, MenuActsAsForEscWhenNoKeyCanCome) {
    resetForMenuTest(MachineModel::IIe);
    cpuSetPC(0x1234);
    pushKeys("q");   // not a command: the menu is drawn again and waits
    EXPECT_FALSE(runImportExportMenu());
    EXPECT_EQ(cpuGetPC(), 0x1234);
}

}  // namespace
