// tests/persist/importExportTest.cpp: program files in and out of memory, on tiny files made in
// a fresh directory: round trips and the bad-file table (the menu: tests/ui/importExportMenuTest.cpp).
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "bus/bus.h"
#include "cpu/cpu.h"
#include "persist/importExport.h"
#include "persist/persist.h"
#include "platform/platform.h"
#include "support/machineForTest.h"
#include "support/scratchDir.h"

namespace {

using Bytes = std::vector<uint8_t>;

// Main RAM filled with a pattern that no file here holds, so an unwanted write shows.
void fillMainRam() {
    Bytes pattern(0xC000);
    for (size_t i = 0; i < pattern.size(); ++i) pattern[i] = static_cast<uint8_t>(0xA5 ^ (i >> 8) ^ i);
    loadMainRam(0, pattern.data(), pattern.size());
}

Bytes mainRam() {
    const uint8_t* ram = memoryImage().mainRam;
    return Bytes(ram, ram + sizeof memoryImage().mainRam);
}

Bytes switchBytes() {
    const SoftSwitches& s = softSwitches();
    return {s.store80, s.ramRead, s.ramWrite, s.intCxRom, s.altZeroPage, s.slotC3Rom, s.lcReadRam, s.lcWriteEnable,
            s.lcBank2, s.annunciator3, static_cast<uint8_t>(s.videoFlags)};
}

uint16_t wordAt(uint16_t address) {
    return static_cast<uint16_t>(memoryImage().mainRam[address] | memoryImage().mainRam[address + 1] << 8);
}

// An end-of-program pointer that no case here sets.
constexpr uint16_t oldEnd = 0x0999;

// ---- BSAVE, then BLOAD what it wrote.

struct BsaveCase {
    const char* name;
    uint16_t address, length;
    bool withHeader;
    Bytes fileStart;   // the file's first bytes
    size_t fileSize;
};

const BsaveCase bsaveCases[] = {
    {"header", 8192, 16, true, {0x00, 0x20, 0x10, 0x00}, 20},
    {"bare", 8192, 16, false, {}, 16},
    {"lengthZeroHeaderOnly", 0x0300, 0, true, {0x00, 0x03, 0x00, 0x00}, 4},
    {"lengthZeroBareIsEmpty", 0x0300, 0, false, {}, 0},
    {"wholeBank", 0x0000, 0xC000 - 1, true, {0x00, 0x00, 0xFF, 0xBF}, 4 + 0xBFFF},
};

TEST(ImportExport, BsaveWritesTheRangeAndBloadPutsItBack) {
    for (const BsaveCase& c : bsaveCases) {
        SCOPED_TRACE(c.name);
        resetMachineForTest(MachineModel::IIe);
        fillMainRam();
        const Bytes before = mainRam();
        ScratchDir dir;
        ASSERT_EQ(bsavePg2(dir.file("A.PG2").c_str(), c.address, c.length, c.withHeader), 0);
        const Bytes file = dir.read("A.PG2");
        ASSERT_EQ(file.size(), c.fileSize);
        EXPECT_TRUE(std::equal(c.fileStart.begin(), c.fileStart.end(), file.begin()));
        const size_t header = c.withHeader ? 4 : 0;
        EXPECT_TRUE(std::equal(file.begin() + static_cast<long>(header), file.end(), before.begin() + c.address));
        if (!c.withHeader) continue;
        resetMachineForTest(MachineModel::IIe);
        EXPECT_EQ(bloadPg2(dir.file("A.PG2").c_str()), c.address);
        EXPECT_TRUE(std::equal(before.begin() + c.address, before.begin() + c.address + c.length,
                               memoryImage().mainRam + c.address));
        EXPECT_STREQ(importExportMessage(), "");
    }
}

// A range that passes $FFFF goes on at $0000; ROM reads back and a reload leaves it alone.
TEST(ImportExport, RangesWrapPastTheTopOfMemory) {
    resetMachineForTest(MachineModel::IIe);
    loadMainRam(0x0000, {0x11, 0x22, 0x33});
    ScratchDir dir;
    ASSERT_EQ(bsavePg2(dir.file("W.PG2").c_str(), 0xFFFE, 5, true), 0);
    const Bytes expected = {0xFE, 0xFF, 0x05, 0x00, busRead(0xFFFE), busRead(0xFFFF), 0x11, 0x22, 0x33};
    EXPECT_EQ(dir.read("W.PG2"), expected);
    resetMachineForTest(MachineModel::IIe);
    EXPECT_EQ(bloadPg2(dir.file("W.PG2").c_str()), 0xFFFE);
    EXPECT_EQ(memoryImage().mainRam[0], 0x11);
    EXPECT_EQ(memoryImage().mainRam[2], 0x33);
    EXPECT_EQ(busRead(0xFFFE), expected[4]);
}

// Reading or writing a switch can flip it, start a disk or write a hard-disk block: the I/O
// page is neither read on a save (it saves as zeros) nor written on a load.
TEST(ImportExport, TheIoPageIsNeverTouched) {
    resetMachineForTest(MachineModel::IIe);
    loadMainRam(0xBFFE, {0x5A, 0x5B});
    const Bytes switches = switchBytes();
    ScratchDir dir;
    ASSERT_EQ(bsavePg2(dir.file("IO.PG2").c_str(), 0xBFFE, 0x102, true), 0);
    EXPECT_EQ(switchBytes(), switches);
    const Bytes saved = dir.read("IO.PG2");
    ASSERT_EQ(saved.size(), 4u + 0x102);
    EXPECT_EQ(saved[4], 0x5A);
    EXPECT_EQ(saved[5], 0x5B);
    EXPECT_EQ(std::count(saved.begin() + 6, saved.end(), 0), 0x100);

    // $C001 80STORE, $C003 RAMRD, $C005 RAMWRT, $C009 ALTZP, $C055 PAGE2, $C081 the language card
    Bytes file = {0xFE, 0xBF, 0x00, 0x00, 0x77, 0x78};
    file.resize(6 + 0x100, 0xFF);
    dir.write("SW.PG2", file);
    EXPECT_EQ(bloadPg2(dir.file("SW.PG2").c_str()), 0xBFFE);
    EXPECT_EQ(switchBytes(), switches);
    EXPECT_EQ(memoryImage().mainRam[0xBFFE], 0x77);
    EXPECT_EQ(memoryImage().mainRam[0xBFFF], 0x78);
}

// ---- PG2 files as they come: the bad ones load nothing.

struct BloadCase {
    const char* name;
    Bytes file;                // empty with `size` set: that many zero bytes after a $0800 header
    size_t size;
    uint16_t result;
    uint16_t firstWritten;     // expected bytes land from here on
    size_t written;            // how many bytes of the file's data reach memory
    bool message;
};

constexpr size_t fullSpace = 0x10000;

const BloadCase bloadCases[] = {
    {"empty", {}, 0, nothingLoaded, 0, 0, true},
    {"shorterThanHeader", {0x00, 0x20, 0x01}, 0, nothingLoaded, 0, 0, true},
    {"headerOnly", {0x00, 0x20, 0x00, 0x00}, 0, 0x2000, 0, 0, false},
    {"lengthFieldTooSmall", {0x00, 0x20, 0x01, 0x00, 1, 2, 3}, 0, 0x2000, 0x2000, 3, false},
    {"lengthFieldTooLarge", {0x00, 0x20, 0x64, 0x00, 1, 2}, 0, 0x2000, 0x2000, 2, false},
    {"loadAddressFAA6", {0xA6, 0xFA, 0x01, 0x00, 9}, 0, 0xFAA6, 0, 0, false},
    {"wholeAddressSpace", {}, 4 + fullSpace, 0x0800, 0x0800, fullSpace, false},
    {"moreThanTheAddressSpace", {}, 4 + fullSpace + 1, nothingLoaded, 0, 0, true},
};

TEST(ImportExport, BloadTakesEveryByteAfterTheHeaderAndRefusesBadFiles) {
    for (const BloadCase& c : bloadCases) {
        SCOPED_TRACE(c.name);
        resetMachineForTest(MachineModel::IIe);
        fillMainRam();
        const Bytes before = mainRam();
        ScratchDir dir;
        Bytes file = c.file;
        if (c.size != 0) {
            file.assign(c.size, 0);
            file[1] = 0x08;
        }
        dir.write("F.PG2", file);
        EXPECT_EQ(bloadPg2(dir.file("F.PG2").c_str()), c.result);
        EXPECT_EQ(importExportMessage()[0] != '\0', c.message) << importExportMessage();
        Bytes expected = before;
        for (size_t i = 0; i < c.written; ++i) {
            const uint16_t address = static_cast<uint16_t>(c.firstWritten + i);
            if (address < 0xC000) expected[address] = file[4 + i];
        }
        EXPECT_TRUE(mainRam() == expected);
    }
}

// A FIFO would block the emulator for ever in open or read: only plain files are read.
TEST(ImportExport, LoadsOfAMissingFileAFolderOrAFifoSayWhy) {
    resetMachineForTest(MachineModel::II);
    fillMainRam();
    loadMainRamWord(0xAF, oldEnd);
    const Bytes before = mainRam();
    ScratchDir dir;
    std::filesystem::create_directory(dir.file("D.PG2"));
    ASSERT_EQ(mkfifo(dir.file("F.PG2").c_str(), 0600), 0);
    for (const char* name : {"NONE.PG2", "D.PG2", "F.PG2"}) {
        SCOPED_TRACE(name);
        EXPECT_EQ(bloadPg2(dir.file(name).c_str()), nothingLoaded);
        EXPECT_NE(std::strstr(importExportMessage(), name), nullptr) << importExportMessage();
        EXPECT_EQ(loadFp(dir.file(name).c_str()), -1);
    }
    EXPECT_TRUE(mainRam() == before);
}

// ---- FP programs between the Applesoft pointers.

TEST(ImportExport, FpSaveWritesTheLengthAndTheProgramEndByteIncluded) {
    resetMachineForTest(MachineModel::IIe);
    loadMainRamWord(0x67, 0x0801);
    loadMainRamWord(0xAF, 0x0803);
    loadMainRam(0x0801, {0xB1, 0xB2, 0xB3, 0xB4});
    ScratchDir dir;
    saveFp(dir.file("P.FP").c_str());
    EXPECT_EQ(dir.read("P.FP"), (Bytes{0x02, 0x00, 0xB1, 0xB2, 0xB3}));

    resetMachineForTest(MachineModel::IIe);
    loadMainRamWord(0x67, 0x0801);
    loadMainRamWord(0x69, 0x1234);   // the other Applesoft pointers are not the loader's business
    EXPECT_EQ(loadFp(dir.file("P.FP").c_str()), 0);
    EXPECT_EQ(wordAt(0xAF), 0x0803);
    EXPECT_EQ(wordAt(0x69), 0x1234);
    EXPECT_EQ(memoryImage().mainRam[0x0801], 0xB1);
    EXPECT_EQ(memoryImage().mainRam[0x0803], 0xB3);
    EXPECT_EQ(memoryImage().mainRam[0x0804], 0x00);
}

// Such pointers hold no program: the save is refused and an existing file is kept.
TEST(ImportExport, FpSaveWithTheEndBelowTheStartIsRefused) {
    resetMachineForTest(MachineModel::IIe);
    loadMainRamWord(0x67, 0x0801);
    loadMainRamWord(0xAF, 0x0800);
    ScratchDir dir;
    EXPECT_EQ(saveFp(dir.file("E.FP").c_str()), -1);
    EXPECT_NE(std::strstr(importExportMessage(), "below"), nullptr) << importExportMessage();
    EXPECT_FALSE(dir.exists("E.FP"));
    dir.write("OLD.FP", {0x00, 0x00, 0x42});
    EXPECT_EQ(saveFp(dir.file("OLD.FP").c_str()), -1);
    EXPECT_EQ(dir.read("OLD.FP"), (Bytes{0x00, 0x00, 0x42}));
}

struct FpLoadCase {
    const char* name;
    Bytes file;
    int result;
    uint16_t endPointer;   // expected $AF-$B0 afterwards
    size_t loaded;         // program bytes that reach memory from $0801
};

const FpLoadCase fpLoadCases[] = {
    {"zeroLengthLoadsTheEndByte", {0x00, 0x00, 0xE0}, 0, 0x0801, 1},
    {"cutShortIsRefused", {0x05, 0x00, 0xE0, 0xE1}, -1, oldEnd, 0},
    {"oneByteShortIsRefused", {0x01, 0x00, 0xE0}, -1, oldEnd, 0},
    {"bytesPastTheProgramAreIgnored", {0x01, 0x00, 0xE0, 0xE1, 0xE2, 0xE3}, 0, 0x0802, 2},
    {"sumPassingFFFFIsRefused", {0x00, 0xF8, 0xE0}, -1, oldEnd, 0},
    {"empty", {}, -1, oldEnd, 0},
    {"oneByte", {0x02}, -1, oldEnd, 0},
};

TEST(ImportExport, FpLoadSetsTheEndPointerAndLoadsNoMoreThanTheFileHolds) {
    for (const FpLoadCase& c : fpLoadCases) {
        SCOPED_TRACE(c.name);
        resetMachineForTest(MachineModel::II);
        fillMainRam();
        loadMainRamWord(0x67, 0x0801);
        loadMainRamWord(0xAF, oldEnd);
        Bytes expected = mainRam();
        ScratchDir dir;
        dir.write("L.FP", c.file);
        EXPECT_EQ(loadFp(dir.file("L.FP").c_str()), c.result);
        EXPECT_EQ(wordAt(0xAF), c.endPointer);
        expected[0xAF] = static_cast<uint8_t>(c.endPointer & 0xFF);
        expected[0xB0] = static_cast<uint8_t>(c.endPointer >> 8);
        for (size_t i = 0; i < c.loaded; ++i) expected[0x0801 + i] = c.file[2 + i];
        EXPECT_TRUE(mainRam() == expected);
        EXPECT_EQ(importExportMessage()[0] != '\0', c.result != 0);
    }
}

// ---- Saving over what is there.

TEST(ImportExport, ASaveReplacesAFileWholeAndKeepsItsPermissionsAndLinks) {
    resetMachineForTest(MachineModel::IIe);
    loadMainRam(0x0300, {1, 2, 3});
    ScratchDir dir;
    dir.write("OLD.PG2", Bytes(100, 0xEE));
    ASSERT_EQ(chmod(dir.file("OLD.PG2").c_str(), 0640), 0);
    ASSERT_EQ(bsavePg2(dir.file("OLD.PG2").c_str(), 0x0300, 3, false), 0);
    EXPECT_EQ(dir.read("OLD.PG2"), (Bytes{1, 2, 3}));
    struct stat status;
    ASSERT_EQ(stat(dir.file("OLD.PG2").c_str(), &status), 0);
    EXPECT_EQ(status.st_mode & 07777, 0640u);

    std::filesystem::create_symlink(dir.file("OLD.PG2"), dir.file("LINK.PG2"));
    ASSERT_EQ(bsavePg2(dir.file("LINK.PG2").c_str(), 0x0301, 2, false), 0);
    EXPECT_TRUE(std::filesystem::is_symlink(dir.file("LINK.PG2")));
    EXPECT_EQ(dir.read("OLD.PG2"), (Bytes{2, 3}));
    EXPECT_EQ(dir.entryCount(), 2u);
}

TEST(ImportExport, AFailedSaveSaysWhyAndLeavesNothingBehind) {
    resetMachineForTest(MachineModel::IIe);
    ScratchDir dir;
    std::filesystem::create_directory(dir.file("DIR.PG2"));
    dir.write("DIR.PG2/KEEP", {7});
    for (const std::string& name : {dir.file("DIR.PG2"), dir.file("NO/SUCH.PG2"), std::string("/dev/null")}) {
        SCOPED_TRACE(name);
        EXPECT_EQ(bsavePg2(name.c_str(), 0x0300, 3, true), -1);
        EXPECT_NE(importExportMessage()[0], '\0');
    }
    loadMainRamWord(dosLastBloadAddress, 0x0300);
    EXPECT_EQ(bsaveAuto(dir.file("DIR.PG2").c_str()), -1);
    saveFp(dir.file("DIR.PG2").c_str());
    EXPECT_NE(importExportMessage()[0], '\0');
    EXPECT_EQ(dir.read("DIR.PG2/KEEP"), Bytes{7});
    EXPECT_EQ(dir.entryCount(), 1u);
    EXPECT_TRUE(std::filesystem::is_character_file("/dev/null"));
}

}  // namespace
