// tests/shell/romFilesTest.cpp: which system ROM image start-up finds, and the slot ROM files.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstring>
#include <string>
#include <vector>

#include "bus/bus.h"
#include "shell/shell.h"
#include "shell/shellTestDir.h"
#include "support/machineForTest.h"

namespace {

// Checks file lookup by building small directories and comparing what the shell picks or loads
// from them. The search test runs a table of directory contents: each row gets its own directory,
// stores a wanted name, runs the search and reads the chosen name back. The slot ROM tests instead
// check the bytes that reach the memory image and the exact text printed for files that can't be
// loaded. The directory must be entered before the shell is called, because the lookups use bare
// file names.
struct RomSearchCase {
    const char* name;
    const char* romName;                 // the name asked for (DefaultBios or /rom)
    std::vector<std::string> files;      // present in the directory
    std::vector<std::string> emptyFiles; // present and empty: no ROM is in them
    std::vector<std::string> directories;
    const char* found;                   // nullptr: nothing found
};

// The fallback order is pinned by pairs of neighbours: apple.rom, apple2o.rom, apple2m.rom,
// apple2eo.rom, apple2ee.rom. A new fallback name needs a row with its neighbour present too, or a
// swap of the two would go unnoticed.
const RomSearchCase romSearchCases[] = {
    {"namedImageFirst", "mine.rom", {"mine.rom", "apple.rom"}, {}, {}, "mine.rom"},
    {"defaultNameIsAppleRom", "apple.rom", {"apple.rom", "apple2o.rom"}, {}, {}, "apple.rom"},
    {"autostartBeforeMonitor", "missing.rom", {"apple2m.rom", "apple2o.rom", "apple2eo.rom"}, {}, {}, "apple2o.rom"},
    {"monitorBeforeIIe", "missing.rom", {"apple2ee.rom", "apple2m.rom", "apple2eo.rom"}, {}, {}, "apple2m.rom"},
    {"iieBeforeEnhanced", "missing.rom", {"apple2ee.rom", "apple2eo.rom"}, {}, {}, "apple2eo.rom"},
    {"enhancedIIeLast", "missing.rom", {"apple2ee.rom"}, {}, {}, "apple2ee.rom"},
    {"directoryIsNoRom", "apple.rom", {"apple2m.rom"}, {}, {"apple.rom", "apple2o.rom"}, "apple2m.rom"},
    {"emptyFilePassedOver", "missing.rom", {"apple2ee.rom"}, {"apple2eo.rom"}, {}, "apple2ee.rom"},
    {"emptyNamedFilePassedOver", "mine.rom", {"apple.rom"}, {"mine.rom"}, {}, "apple.rom"},
    {"onlyEmptyFiles", "mine.rom", {}, {"mine.rom", "apple.rom", "apple2ee.rom"}, {}, nullptr},
    {"nothingFound", "missing.rom", {"other.rom"}, {}, {"apple2ee.rom"}, nullptr},
};

TEST(RomSearch, SearchOrder) {
    for (const RomSearchCase& c : romSearchCases) {
        SCOPED_TRACE(c.name);
        ShellTestDir dir;
        ASSERT_TRUE(dir.ok());
        resetShell();
        // Sixteen bytes are enough to be found: the search passes over empty files but doesn't ask
        // for a full ROM length.
        for (const std::string& f : c.files) dir.write(f, std::vector<unsigned char>(16, 0xEA));
        for (const std::string& f : c.emptyFiles) dir.write(f, {});
        for (const std::string& d : c.directories) mkdir(dir.file(d).c_str(), 0700);
        // findRomImage takes no argument: it starts from the name stored here, and romFileName
        // then gives the name it settled on.
        ASSERT_TRUE(setRomFileName(c.romName));
        const bool found = findRomImage();
        EXPECT_EQ(found, c.found != nullptr);
        if (c.found != nullptr) {
            EXPECT_STREQ(romFileName(), c.found);
        }
    }
}

TEST(SlotRoms, LoadedFromTheCurrentDirectory) {
    ShellTestDir dir;
    ASSERT_TRUE(dir.ok());
    resetMachineForTest(MachineModel::II);
    MemoryImage& memory = memoryImageForLoading();
    // These marks differ from the expected results, so an area that loadSlotRoms leaves alone
    // fails the comparison below.
    std::memset(memory.parallelRom, 0x11, sizeof memory.parallelRom);
    std::memset(memory.massStorageRom, 0x22, sizeof memory.massStorageRom);
    std::vector<unsigned char> shortRom = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
    std::vector<unsigned char> longRom(300);
    // The byte wraps at 256: offset 37 holds 259 - 256 = 3. As 7 is odd, the first 256 bytes all
    // differ, so a shifted load shows.
    for (size_t i = 0; i < longRom.size(); ++i) longRom[i] = static_cast<unsigned char>(i * 7);
    dir.write("disk.rom", shortRom);
    dir.write("massstor.rom", longRom);

    testing::internal::CaptureStdout();
    loadSlotRoms();
    const std::string said = testing::internal::GetCapturedStdout();
    // Only the absent file is reported; short and overlong ones load silently.
    EXPECT_EQ(said, "Parallel port : ROM not available\n");

    const MemoryImage& loaded = memoryImage();
    for (int i = 0; i < 256; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(loaded.diskRom[i], i < 10 ? i + 1 : 0);          // a short file: the rest zero
        EXPECT_EQ(loaded.parallelRom[i], 0xFF);                      // missing: reads $FF
        EXPECT_EQ(loaded.massStorageRom[i], static_cast<uint8_t>(i * 7));   // only 256 bytes taken
    }
}

// The whole output is compared, so the order of the messages counts as well as their wording.
TEST(SlotRoms, EveryMissingFileHasItsMessage) {
    ShellTestDir dir;
    ASSERT_TRUE(dir.ok());
    mkdir(dir.file("disk.rom").c_str(), 0700);   // a directory is no ROM either
    testing::internal::CaptureStdout();
    loadSlotRoms();
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "disk ][ : ROM not available\n"
              "Parallel port : ROM not available\n"
              "Mass storage devices : ROM not available\n");
    EXPECT_EQ(memoryImage().diskRom[0], 0xFF);
}

}  // namespace
