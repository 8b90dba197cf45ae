// tests/cards/badInputTest.cpp: seeded random files and register traffic for the Disk II and the
// two block cards, hunting for what the tables miss. Whatever the bytes, nothing may crash, the
// drives stay in range, and a file the Apple could not or did not write is byte for byte as it was.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <random>
#include <string>
#include <vector>
#include <sys/stat.h>

#include "bus/bus.h"
#include "cards/diskII.h"
#include "cards/diskIISwitches.h"
#include "cards/diskImageFiles.h"
#include "cards/floppyCard.h"
#include "cards/massStorage.h"
#include "cards/printer.h"
#include "cards/storageFiles.h"
#include "cpu/cpu.h"
#include "platform/platform.h"
#include "support/machineForTest.h"
#include "support/randomInput.h"
#include "support/scratchDir.h"
#include "support/wozFiles.h"

namespace {

using Bytes = std::vector<uint8_t>;

// A file for a loader: random bytes of an interesting length, or a valid image with some bytes
// flipped, or cut short or run long by a little.
Bytes mangled(std::mt19937& rng, const Bytes& valid, const std::vector<size_t>& lengths) {
    switch (rng() % 3) {
    case 0: {
        size_t length = lengths[rng() % lengths.size()];
        if (length > 1 && rng() % 2) length += size_t(rng() % 3) - 1;
        return randomBytes(rng, length);
    }
    case 1: {
        Bytes bytes = valid;
        if (bytes.empty()) return bytes;
        for (uint32_t i = rng() % 16; i > 0; --i) bytes[rng() % bytes.size()] ^= uint8_t(1 + rng() % 255);
        return bytes;
    }
    default: {
        Bytes bytes = valid;
        bytes.resize(rng() % 2 ? bytes.size() - std::min<size_t>(bytes.size(), rng() % 600)
                               : bytes.size() + rng() % 600,
                     uint8_t(rng()));
        return bytes;
    }
    }
}

bool writable(const std::string& path) {
    struct stat info;
    return stat(path.c_str(), &info) == 0 && (info.st_mode & S_IWUSR) != 0;
}

void expectDriveInRange(int drive) {
    const DiskDrive& d = diskDrive(drive);
    EXPECT_GE(d.headPosition, 0);
    // a WOZ image's head reaches each of the 160 quarter tracks its map may name
    EXPECT_LE(d.headPosition, driveImageKind(drive) == ImageKind::Woz ? 79 : 70);
    EXPECT_LE(d.phase, 3);
    EXPECT_LE(d.q6, 1);
    EXPECT_LE(d.q7, 1);
    EXPECT_LE(d.motorOn, 1);
    EXPECT_LE(diskController().currentDrive, 1);
    EXPECT_LT(diskController().streamPosition, trackBufferSize);
}

class BadDisk : public ::testing::Test {
protected:
    void SetUp() override {
        resetMachineForTest(MachineModel::IIe);
        stepInstructions(1);
        diskInit();
        closeAllDrives();
        // NOPs, so the processor's clock can move between timed accesses.
        for (uint16_t a = 0x6000; a < 0x7000; ++a) loadMainRam(a, {0xEA});
    }
    void TearDown() override {
        closeAllDrives();
        consoleClear();
    }
    void runCycles(int pairs) {
        cpuSetPC(0x6000);
        stepInstructions(pairs);
    }
    // Moves over every half-track in and back out, reading a stretch of nibbles at each and
    // writing a few where `writeOn` says so. True when anything was written.
    bool exercise(std::mt19937& rng, int writePercent) {
        bool wrote = false;
        diskAccess(motorOn);
        int phase = 0;
        for (int pass = 0; pass < 2; ++pass) {
            for (int step = 0; step < 72; ++step) {
                phase = pass == 0 ? (phase + 1) & 3 : (phase + 3) & 3;
                diskAccess(phaseOn(phase));
                diskAccess(uint16_t(phaseOn(phase) - 1));
                const int reads = 20 + int(rng() % 60);
                for (int i = 0; i < reads; ++i) {
                    if (diskTrackLength() != trackBufferSize && i % 8 == 0) runCycles(16);
                    diskAccess(q6Off);
                }
                if (int(rng() % 100) < writePercent) {
                    diskAccess(q6On);
                    diskAccess(q7Off);
                    diskWrite(q7On, uint8_t(rng()));
                    for (int i = int(rng() % 40); i > 0; --i) diskWrite(q6On, uint8_t(rng() | 0x80));
                    diskAccess(q7Off);
                    diskAccess(q6Off);
                    wrote = true;
                }
                expectDriveInRange(1);
            }
        }
        return wrote;
    }
    ScratchDir dir;
};

TEST_F(BadDisk, RandomImagesNeverCrashAndAreOnlyChangedByWrites) {
    const std::vector<size_t> lengths = {0, 1, 255, 256, 4096, 143359, 143360, 143361, 143390, 143424,
                                         232960, 163840, 6656 * 35, 1 << 20};
    const Bytes valid = patternBytes(143360, 11);
    const Bytes nibbles = patternBytes(232960, 12);
    Bytes twoMg = twoMgHeader(1, 0, 280, 64, uint32_t(valid.size()));
    twoMg.resize(64 + valid.size());
    std::memcpy(twoMg.data() + 64, valid.data(), valid.size());
    std::mt19937 rng(0x7A11D);
    int made = 0;
    for (int iteration = 0; iteration < 40; ++iteration) {
        SCOPED_TRACE(iteration);
        const int source = int(rng() % 4);
        Bytes file = mangled(rng, source == 0 ? valid : source == 1 ? nibbles : twoMg, lengths);
        if (source == 3 && file.size() >= 64 && rng() % 2) {
            // A header with random fields over plausible data.
            for (int i = 8; i < 64; ++i) file[size_t(i)] = uint8_t(rng() % 4 == 0 ? rng() : file[size_t(i)]);
        }
        const std::string path = dir.write("image" + std::to_string(iteration) + ".dsk", file);
        ++made;
        const bool protectedFile = rng() % 3 == 0;
        if (protectedFile) chmod(path.c_str(), 0444);
        setDiskTrackLength(rng() % 2 ? 6250 : 6656);
        mountImage(1, path);
        // Now and then the user picks a kind of their own, fitting or not (6, WOZ, fits none of these).
        if (rng() % 3 == 0) setDriveImageKind(1, uint8_t(rng() % 7));
        const bool readOnly = diskDrive(1).writeProtected != 0;
        const bool wrote = exercise(rng, 30);
        closeDrive(1);
        const Bytes after = readFile(path);
        // A whole image written on the track past its end grows by that one track.
        EXPECT_GE(after.size(), file.size());
        EXPECT_LE(after.size(), file.size() + 6656);
        if (protectedFile) {
            EXPECT_TRUE(readOnly);
        }
        if (readOnly || !wrote) {
            EXPECT_EQ(after, file);
        }
        if (!writable(path)) chmod(path.c_str(), 0644);
    }
    EXPECT_EQ(dir.entryCount(), size_t(made));
}

// Damaged WOZ images, their CRC made again now and then so the damage reaches the chunks: each
// is refused unchanged, or read and written without a crash, keeping its length and staying
// a WOZ image that opens again.
TEST_F(BadDisk, RandomWozImagesNeverCrashAndStayWhole) {
    const Bytes sectors = patternBytes(143360, 13);
    const Bytes wozFiles[2] = {wozFromSectorImage(1, sectors), wozFromSectorImage(2, sectors)};
    std::mt19937 rng(0x5EED5);
    int opens = 0, writes = 0;
    for (int iteration = 0; iteration < 16; ++iteration) {
        SCOPED_TRACE(iteration);
        const Bytes& valid = wozFiles[rng() % 2];
        Bytes file = mangled(rng, valid, {12, 80, 256, 1536, valid.size()});
        if (file.size() >= 12) std::memcpy(file.data(), valid.data(), 8);   // still says WOZ
        // the chunk headers hit too: INFO, TMAP and the start of TRKS
        if (rng() % 2 && file.size() > 260) file[size_t(12 + rng() % 248)] = uint8_t(rng());
        switch (rng() % 3) {
        case 0: if (file.size() >= 12) setWozCrc(file); break;
        case 1: if (file.size() >= 12) putLe32(file, 8, 0); break;   // no CRC stored
        default: break;
        }
        const std::string path = dir.write("image" + std::to_string(iteration) + ".woz", file);
        setDiskTrackLength(rng() % 2 ? 6250 : 6656);
        mountImage(1, path);
        const bool opened = driveHasImage(1);
        const bool readOnly = diskDrive(1).writeProtected != 0;
        const bool wrote = exercise(rng, 4);   // each track written is a copy of the file
        closeDrive(1);
        const Bytes after = readFile(path);
        EXPECT_EQ(after.size(), file.size());
        if (!opened || readOnly || !wrote) {
            EXPECT_EQ(after, file);
        }
        opens += opened;
        writes += after != file;
        if (opened && after != file) {
            mountImage(1, path);
            EXPECT_TRUE(driveHasImage(1)) << driveMessage(1);
            closeDrive(1);
        }
    }
    EXPECT_EQ(dir.entryCount(), size_t(16));
    EXPECT_GT(opens, 0) << "some damage leaves an image that opens";
    EXPECT_GT(writes, 0) << "and some of those are written";
}

TEST_F(BadDisk, RandomRegisterTrafficOnBothDrives) {
    const Bytes valid = patternBytes(143360, 21);
    const std::string first = dir.write("one.dsk", valid);
    const std::string second = dir.write("two.dsk", valid);
    chmod(second.c_str(), 0444);
    std::mt19937 rng(0xD15C);
    for (int round = 0; round < 6; ++round) {
        SCOPED_TRACE(round);
        setDiskTrackLength(round % 2 ? 6250 : 6656);
        mountImage(1, first);
        mountImage(2, second);
        for (int i = 0; i < 20000; ++i) {
            const uint16_t address = uint16_t(0xC0E0 + rng() % 16);
            if (rng() % 2) diskAccess(address);
            else diskWrite(address, uint8_t(rng()));
            if (i % 64 == 0) runCycles(int(rng() % 32) + 1);
            // The menus act in between: the track length, the kind of an image, a state image.
            if (i % 2500 == 1249) setDiskTrackLength(diskTrackLength() == 6656 ? 6250 : 6656);
            if (i % 5000 == 4999) setDriveImageKind(2, uint8_t(rng() % 7));
            if (i % 7000 == 3000) {
                const int drive = int(1 + rng() % 2);
                uint8_t record[diskDriveRecordSize];
                diskSaveDriveRecord(drive, record);
                for (int at = 86; at < diskDriveRecordSize; ++at)
                    if (rng() % 3 == 0) record[at] = uint8_t(rng());
                diskLoadDriveRecord(drive, record);
            }
            if (i % 512 == 0) {
                expectDriveInRange(1);
                expectDriveInRange(2);
            }
        }
        if (round == 3) diskReset();
        closeAllDrives();
        // Writable, it may have taken on the one track past its end.
        const size_t length = readFile(first).size();
        EXPECT_TRUE(length == valid.size() || length == valid.size() + diskTrackBytes) << length;
        EXPECT_EQ(readFile(second), valid);
    }
}

// --- The block cards.

constexpr uint16_t hardDiskBase = 0xC0F0;
constexpr uint16_t floppyBase = 0xC0D0;

// Random commands as a driver would issue them, with random units, blocks and buffers (the I/O
// page and the card's own registers included), mixed with random writes anywhere in the window.
void blockTraffic(std::mt19937& rng, uint16_t base, uint16_t maxBlock, int count) {
    for (int i = 0; i < count; ++i) {
        if (rng() % 3 == 0) {
            setCardRegister(base, uint8_t(rng() % 16), uint8_t(rng()));
            cardRegister(base, uint8_t(rng() % 16));
            continue;
        }
        uint8_t command = uint8_t(rng() % 5);
        if (command == blockCommandFormat && rng() % 4 != 0) command = blockCommandRead;
        const uint16_t block = rng() % 4 == 0 ? uint16_t(rng()) : uint16_t(rng() % (maxBlock + 2u));
        const uint16_t buffer = rng() % 8 == 0 ? uint16_t(0xBF00 + rng() % 0x300) : uint16_t(rng());
        const uint8_t unit = rng() % 8 == 0 ? uint8_t(rng()) : uint8_t(rng() % 5);
        const uint8_t status = issueBlockCommand(base, command, unit, block, buffer);
        (void)status;
    }
}

class BadBlockImages : public ::testing::Test {
protected:
    void SetUp() override {
        resetMachineForTest(MachineModel::IIe);
        resetMassStorage();
        resetFloppyCard();
        resetPrinter();
        setHardDiskEnabled(true);
    }
    void TearDown() override {
        resetMassStorage();
        resetFloppyCard();
        consoleClear();
        // A block moved over the I/O page reaches the printer too; nothing else may appear.
        for (const auto& entry : std::filesystem::directory_iterator(cwd.root()))
            EXPECT_EQ(entry.path().filename(), printerDeviceFile);
    }
    ScratchDir cwd{ScratchDir::Current::Enter};
    ScratchDir dir;
};

TEST_F(BadBlockImages, HardDiskImagesOfAnyLengthAndContent) {
    const std::vector<size_t> lengths = {0, 1, 511, 512, 513, 1023, 1024, 4096, 65536, 140 * 1024};
    std::mt19937 rng(0x4D5);
    for (int iteration = 0; iteration < 24; ++iteration) {
        SCOPED_TRACE(iteration);
        const Bytes unit0 = mangled(rng, patternImage(16), lengths);
        const Bytes unit1 = mangled(rng, patternImage(8), lengths);
        ScratchDir files;
        const std::string first = files.write("a.hdv", unit0);
        const std::string second = files.write("b.hdv", unit1);
        chmod(second.c_str(), 0444);
        ASSERT_TRUE(setHardDiskFileName(0, first.c_str()));
        ASSERT_TRUE(setHardDiskFileName(1, second.c_str()));
        ASSERT_TRUE(setHardDiskFileName(2, files.file("missing.hdv").c_str()));
        massStorageInit();
        EXPECT_TRUE(hardDiskWriteProtected(1));
        blockTraffic(rng, hardDiskBase, uint16_t(std::max(unit0.size(), unit1.size()) / blockSize), 400);
        massStorageShutdown();
        EXPECT_EQ(readFile(second), unit1);
        EXPECT_GE(fileSize(first), unit0.size());
        EXPECT_EQ(files.entryCount(), 2u);
        chmod(second.c_str(), 0644);
    }
}

// Sparse images about the largest the card can address, and far beyond it: blocks past the
// 65,535th are never reached, and an image already that large is never grown.
TEST_F(BadBlockImages, HardDiskImagesAboutTheLargestSize) {
    const uint64_t largest = uint64_t(hardDiskMaxBlocks) * blockSize;
    const uint64_t lengths[] = {largest - 1, largest, largest + 1, largest + blockSize, uint64_t(5) << 30};
    std::mt19937 rng(0x5A55);
    for (uint64_t length : lengths) {
        SCOPED_TRACE(length);
        ScratchDir files;
        const std::string path = files.file("big.hdv");
        makeSparseFile(path, length);
        ASSERT_TRUE(setHardDiskFileName(0, path.c_str()));
        ASSERT_TRUE(setHardDiskFileName(1, ""));
        massStorageInit();
        ASSERT_TRUE(hardDiskOpen(0));
        if (length >= largest) {
            EXPECT_EQ(issueBlockCommand(hardDiskBase, blockCommandWrite, 0, hardDiskMaxBlocks - 1, 0x2000),
                      blockStatusOk);
        }
        EXPECT_EQ(issueBlockCommand(hardDiskBase, blockCommandRead, 0, hardDiskMaxBlocks, 0x2000), blockStatusIoError);
        blockTraffic(rng, hardDiskBase, hardDiskMaxBlocks, 100);
        massStorageShutdown();
        if (length >= largest) {
            EXPECT_EQ(fileSize(path), length);
        } else {
            EXPECT_GE(fileSize(path), length);   // format may make it whole
            EXPECT_LE(fileSize(path), largest);
        }
    }
}

TEST_F(BadBlockImages, FloppyImagesOfAnyLengthAndContent) {
    const std::vector<size_t> lengths = {0, 1, 511, 512, 513, 9216, 18 * 512 * 2, 65536};
    std::mt19937 rng(0xF10);
    for (int iteration = 0; iteration < 16; ++iteration) {
        SCOPED_TRACE(iteration);
        ScratchDir files;
        const std::string path = files.file("floppy.img");
        Bytes image;
        if (iteration % 4 == 3) {
            // Whole-disk lengths, sparse, around the 2,880 blocks.
            makeSparseFile(path, uint64_t(floppyBlocks) * blockSize + (rng() % 3) - 1);
        } else {
            image = mangled(rng, patternImage(20), lengths);
            files.write("floppy.img", image);
        }
        const bool protectedFile = rng() % 2 == 0;
        if (protectedFile) chmod(path.c_str(), 0444);
        const Bytes before = readFile(path);
        ASSERT_TRUE(setFloppyImageFileName(path.c_str()));
        blockTraffic(rng, floppyBase, floppyBlocks, 200);
        if (protectedFile) {
            EXPECT_EQ(readFile(path), before);
        }
        EXPECT_GE(fileSize(path), before.size());
        EXPECT_EQ(files.entryCount(), 1u);
        chmod(path.c_str(), 0644);
        resetFloppyCard();
    }
}

// Names that are no plain file are no disk.
TEST_F(BadBlockImages, ImagesThatAreNoPlainFileAreNoDisk) {
    // Opened for reading (the floppy always, the hard disk when nobody may write it), a FIFO
    // without a writer used to block.
    const std::string fifo = dir.file("fifo.img"), readOnlyFifo = dir.file("readOnly.img");
    ASSERT_EQ(mkfifo(fifo.c_str(), 0666), 0);
    ASSERT_EQ(mkfifo(readOnlyFifo.c_str(), 0444), 0);
    const struct Case {
        const char* name;
        std::string path;
    } cases[] = {{"fifo", fifo}, {"readOnlyFifo", readOnlyFifo}, {"directory", dir.root()}, {"device", "/dev/null"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(setHardDiskFileName(0, c.path.c_str()));
        massStorageInit();
        EXPECT_FALSE(hardDiskOpen(0));
        EXPECT_EQ(issueBlockCommand(hardDiskBase, blockCommandRead, 0, 0, 0x2000), blockStatusNoDevice);
        ASSERT_TRUE(setFloppyImageFileName(c.path.c_str()));
        EXPECT_EQ(issueBlockCommand(floppyBase, blockCommandRead, 0, 0, 0x2000), blockStatusIoError);
        // Refused; one nobody may write is write-protected before it is looked at.
        EXPECT_NE(issueBlockCommand(floppyBase, blockCommandWrite, 0, 0, 0x2000), blockStatusOk);
    }
    massStorageShutdown();
}

TEST_F(BadBlockImages, CardsWithoutImagesTouchNoFile) {
    resetMassStorage();
    resetFloppyCard();   // default names, which do not exist in this directory
    massStorageInit();
    std::mt19937 rng(0xB10C);
    blockTraffic(rng, hardDiskBase, 100, 500);
    blockTraffic(rng, floppyBase, floppyBlocks, 500);
    massStorageShutdown();
}

}  // namespace
