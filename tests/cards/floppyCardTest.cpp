// tests/cards/floppyCardTest.cpp: the slot-5 card through its registers at $C0D0-$C0DF, on a
// floppy image made per test (sparse, so a whole 1.44 MB disk costs nothing).
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>
#include <fcntl.h>
#include <unistd.h>
#include "bus/bus.h"
#include "cards/floppyCard.h"
#include "cards/massStorage.h"
#include "cards/storageFiles.h"
#include "display/display.h"
#include "support/machineForTest.h"

namespace {

// These tests drive the floppy card through its registers and check the status it returns, the
// guest memory at the buffer address and the bytes of the image file. The fixture resets the
// machine and the card, then names an image that does not exist yet, so a test has a disk only
// once it has made one. Commands normally go through issue, which sets up the unit, block and
// buffer as well. Tests of the card's own block buffer write register 0 alone, because writing the
// block number again makes the card go back to the file.
constexpr uint16_t cardBase = 0xC0D0;
constexpr uint16_t bufferAt = 0x2000;
constexpr uint8_t sentinel = 0xEE;
// The pixel at row 2, column 314 of the display frame. The tests expect 0 there while the drive
// has not been used and 36 after an access.
constexpr size_t lightOffset = 2 * frameWidth + 314;

uint8_t reg(uint8_t offset) { return cardRegister(cardBase, offset); }
void setReg(uint8_t offset, uint8_t value) { setCardRegister(cardBase, offset, value); }
// The buffer address is fixed, so a test prepares or inspects memory at bufferAt around the call.
uint8_t issue(uint8_t command, uint8_t unit, uint16_t block) {
    return issueBlockCommand(cardBase, command, unit, block, bufferAt);
}

// A floppy image with blocks `marked` filled with the block's pattern, the rest zeros.
void makeFloppy(const std::string& path, uint32_t blocks, std::initializer_list<uint16_t> marked) {
    // Setting the size first leaves zeros wherever no marked block is written.
    makeSparseFile(path, uint64_t(blocks) * blockSize);
    const int handle = open(path.c_str(), O_WRONLY);
    for (uint16_t block : marked) {
        uint8_t bytes[blockSize];
        for (uint32_t i = 0; i < blockSize; ++i) bytes[i] = patternByte(block, i);
        // Block 9, for example, goes to byte 9 * 512 = 4608. ADD_FAILURE records a short write
        // without returning, so the handle is still closed below.
        if (pwrite(handle, bytes, blockSize, off_t(block) * blockSize) != blockSize) ADD_FAILURE();
    }
    close(handle);
}

class FloppyCard : public ::testing::Test {
protected:
    void SetUp() override {
        resetMachineForTest(MachineModel::IIe);
        // The card's state lives outside the fixture and would otherwise carry over from an
        // earlier test.
        resetFloppyCard();
        image = dir.file("floppy.img");
        // Only the name is set here and no file is made: the drive starts out empty.
        ASSERT_TRUE(setFloppyImageFileName(image.c_str()));
    }
    void TearDown() override { resetFloppyCard(); }
    ScratchDir dir;
    std::string image;
};

// A track has 18 sectors and a cylinder two tracks, so 36 blocks; sectors count from 1. Block 35
// is 35 / 18 = head 1 and 35 % 18 + 1 = sector 18, and the last block is 79 * 36 + 35 = 2879.
TEST(FloppyGeometry, BlocksMapToCylinderHeadSector) {
    struct Case { uint16_t block; uint8_t cylinder, head, sector; };
    constexpr Case cases[] = {
        {0, 0, 0, 1}, {17, 0, 0, 18}, {18, 0, 1, 1}, {35, 0, 1, 18}, {36, 1, 0, 1}, {2879, 79, 1, 18}};
    for (const Case& c : cases) {
        const FloppySector s = floppySectorForBlock(c.block);
        EXPECT_EQ(s.cylinder, c.cylinder) << c.block;
        EXPECT_EQ(s.head, c.head) << c.block;
        EXPECT_EQ(s.sector, c.sector) << c.block;
    }
}

TEST_F(FloppyCard, StatusReportsTheWholeDiskEvenWithoutOne) {
    EXPECT_EQ(issue(blockCommandStatus, 0, 7), blockStatusOk);
    // $0B40 is 2880, the block count of a full disk, low byte first. The command went out with
    // block 7, so these bytes cannot be left over from the request.
    EXPECT_EQ(reg(4), 0x40);
    EXPECT_EQ(reg(5), 0x0B);
}

TEST_F(FloppyCard, BlocksAtTheBoundaries) {
    struct Case { const char* name; uint8_t command; uint16_t block; uint8_t status; };
    constexpr Case cases[] = {
        {"readFirst", blockCommandRead, 0, blockStatusOk},
        {"readLast", blockCommandRead, 2879, blockStatusOk},
        {"readOnePastLast", blockCommandRead, 2880, blockStatusIoError},
        {"writeFirst", blockCommandWrite, 0, blockStatusOk},
        {"writeLast", blockCommandWrite, 2879, blockStatusOk},
        {"writeOnePastLast", blockCommandWrite, 2880, blockStatusIoError},
        {"writeHighestNumber", blockCommandWrite, 0xFFFF, blockStatusIoError},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Made afresh for each case, so that data written by one case cannot satisfy the next.
        makeFloppy(image, floppyBlocks, {0, 2879});
        for (uint16_t i = 0; i < blockSize; ++i) busWrite(static_cast<uint16_t>(bufferAt + i), static_cast<uint8_t>(i * 5));
        // This copy has two uses: it is what memory must still hold after a write or a refused
        // read, and what the file must hold after a good write.
        const std::vector<uint8_t> memoryBefore = memoryBlock(bufferAt);
        ASSERT_EQ(issue(c.command, 0, c.block), c.status);
        const std::vector<uint8_t> file = readFile(image);
        ASSERT_EQ(file.size(), size_t(floppyBlocks) * blockSize);
        const bool ok = c.status == blockStatusOk;
        if (c.command == blockCommandRead) {
            EXPECT_EQ(memoryBlock(bufferAt), ok ? patternBlock(c.block) : memoryBefore);
        } else {
            EXPECT_EQ(memoryBlock(bufferAt), memoryBefore);
            // Both marked blocks are checked after each write: writing block 0 must leave block
            // 2879 alone and the other way round, and a refused write must leave both.
            for (uint16_t block : {uint16_t{0}, uint16_t{2879}}) {
                EXPECT_EQ(fileBlock(file, block), ok && block == c.block ? memoryBefore : patternBlock(block)) << block;
            }
        }
    }
}

TEST_F(FloppyCard, BlocksPastTheDiskNeverReachTheDrive) {
    makeFloppy(image, floppyBlocks, {});
    fillMemory(bufferAt, sentinel);
    EXPECT_EQ(issue(blockCommandRead, 0, floppyBlocks), blockStatusIoError);
    EXPECT_EQ(displayState().frame[lightOffset], 0) << "the drive light never came on";
    EXPECT_EQ(memoryBlock(bufferAt), std::vector<uint8_t>(blockSize, sentinel));
    // A read that does reach the drive lights the same pixel, which shows that the 0 above was a
    // meaningful answer.
    EXPECT_EQ(issue(blockCommandRead, 0, 1), blockStatusOk);
    EXPECT_EQ(displayState().frame[lightOffset], 36);
}

TEST_F(FloppyCard, NoDiskIsAnIoErrorAndCreatesNothing) {
    fillMemory(bufferAt, sentinel);
    EXPECT_EQ(issue(blockCommandRead, 0, 0), blockStatusIoError);
    EXPECT_EQ(memoryBlock(bufferAt), std::vector<uint8_t>(blockSize, sentinel));
    EXPECT_EQ(issue(blockCommandWrite, 0, 0), blockStatusIoError);
    // The refused write must not have made the file as a side effect of opening it.
    EXPECT_FALSE(fileExists(image));
    // The setter accepts the name without asking what it refers to; the failure shows only when a
    // command needs the disk.
    EXPECT_TRUE(setFloppyImageFileName(dir.root().c_str()));   // a directory is no disk either
    EXPECT_EQ(issue(blockCommandRead, 0, 0), blockStatusIoError);
}

TEST_F(FloppyCard, ShortImageHasOnlyItsOwnSectors) {
    // Ten blocks make 5,120 bytes, so block 9 is the last one present. Block 10 is a valid number
    // for the drive but has no data behind it.
    makeFloppy(image, 10, {9});
    EXPECT_EQ(issue(blockCommandRead, 0, 9), blockStatusOk);
    EXPECT_EQ(memoryBlock(bufferAt), patternBlock(9));
    EXPECT_EQ(issue(blockCommandRead, 0, 10), blockStatusIoError);
    EXPECT_EQ(issue(blockCommandWrite, 0, 10), blockStatusIoError);
    // A refused write past the end must not extend the image either.
    EXPECT_EQ(fileSize(image), 10u * blockSize);
}

TEST_F(FloppyCard, ImageEndingInsideASectorReadsZerosAfterIt) {
    // 612 bytes: block 0 is whole and block 1 has only its first 100 bytes.
    std::vector<uint8_t> bytes(blockSize + 100, 0x66);
    writeFile(image, bytes);
    // The sentinel shows that the 412 bytes after the image's end are really delivered as zeros
    // and not just left as they were.
    fillMemory(bufferAt, sentinel);
    EXPECT_EQ(issue(blockCommandRead, 0, 1), blockStatusOk);
    std::vector<uint8_t> expected(blockSize, 0);
    std::fill(expected.begin(), expected.begin() + 100, 0x66);
    EXPECT_EQ(memoryBlock(bufferAt), expected);
}

TEST_F(FloppyCard, WriteToASectorTheImageEndsInsideNeverGrowsIt) {
    std::vector<uint8_t> bytes(blockSize + 100, 0x66);
    writeFile(image, bytes);
    for (uint16_t i = 0; i < blockSize; ++i) busWrite(static_cast<uint16_t>(bufferAt + i), patternByte(1, i));
    // The status is OK although 412 of the 512 bytes have no place in the image.
    EXPECT_EQ(issue(blockCommandWrite, 0, 1), blockStatusOk);
    // Only the 100 bytes the image holds of block 1 take the new data; block 0 is untouched.
    const std::vector<uint8_t> block1 = patternBlock(1);
    // The expected file is patched in place and stays 612 bytes long, so the comparison below
    // checks the length too.
    std::copy(block1.begin(), block1.begin() + 100, bytes.begin() + blockSize);
    EXPECT_EQ(readFile(image), bytes);
    // And reading it back gives those bytes and zeros, as before the write.
    fillMemory(bufferAt, sentinel);
    EXPECT_EQ(issue(blockCommandRead, 0, 1), blockStatusOk);
    std::vector<uint8_t> expected(blockSize, 0);
    std::copy(block1.begin(), block1.begin() + 100, expected.begin());
    EXPECT_EQ(memoryBlock(bufferAt), expected);
}

TEST_F(FloppyCard, WriteProtectedDisk) {
    makeFloppy(image, floppyBlocks, {3});
    // The mode changes only after the image is made, since makeFloppy opens it for writing.
    ASSERT_EQ(chmod(image.c_str(), 0444), 0);
    // This read leaves unit 0, block 3 and the buffer address in the registers for the bare
    // commands that follow.
    ASSERT_EQ(issue(blockCommandRead, 0, 3), blockStatusOk);
    fillMemory(bufferAt, 0x55);
    setReg(0, blockCommandWrite);
    EXPECT_EQ(reg(7), blockStatusWriteProtected);
    // The refused data is not served back as the disk's.
    setReg(0, blockCommandRead);
    EXPECT_EQ(reg(7), blockStatusOk);
    EXPECT_EQ(memoryBlock(bufferAt), patternBlock(3));
}

TEST_F(FloppyCard, FormatSucceedsWithoutTouchingTheDisk) {
    makeFloppy(image, floppyBlocks, {0});
    const std::vector<uint8_t> before = readFile(image);
    EXPECT_EQ(issue(blockCommandFormat, 0, 0), blockStatusOk);
    EXPECT_EQ(readFile(image), before);
    // The dark light shows that format answers without using the drive at all.
    EXPECT_EQ(displayState().frame[lightOffset], 0);
}

TEST_F(FloppyCard, OnlyUnitZeroExists) {
    makeFloppy(image, floppyBlocks, {0});
    for (uint8_t unit : {uint8_t{1}, uint8_t{3}, uint8_t{255}}) {
        // The loop relies on status having the lowest command code and format the highest.
        for (uint8_t command = blockCommandStatus; command <= blockCommandFormat; ++command) {
            fillMemory(bufferAt, sentinel);
            EXPECT_EQ(issue(command, unit, 0), blockStatusNoDevice) << int(unit) << " " << int(command);
            EXPECT_EQ(memoryBlock(bufferAt), std::vector<uint8_t>(blockSize, sentinel));
            // Status on unit 0 would put $40 here; a missing unit reports no size.
            EXPECT_EQ(reg(4), 0);
        }
    }
}

TEST_F(FloppyCard, SwappedDiskIsSeenAtTheNextBlockNumber) {
    makeFloppy(image, floppyBlocks, {4});
    ASSERT_EQ(issue(blockCommandRead, 0, 4), blockStatusOk);
    makeFloppy(image, floppyBlocks, {});
    // Register 0 alone repeats the command. The block number has not been written again, so the
    // card may still serve the old disk's block.
    setReg(0, blockCommandRead);
    EXPECT_EQ(memoryBlock(bufferAt), patternBlock(4)) << "still the buffer";
    // The number is still 4, but writing it again is enough to make the card read the new disk.
    EXPECT_EQ(issue(blockCommandRead, 0, 4), blockStatusOk);
    EXPECT_EQ(memoryBlock(bufferAt), std::vector<uint8_t>(blockSize, 0));
}

TEST_F(FloppyCard, ImageName) {
    // SetUp has put its own name in; the reset brings back the default.
    resetFloppyCard();
    EXPECT_STREQ(floppyImageFileName(), "floppy.img");
    // A name of floppyNameSize characters leaves no room for the terminating zero. A refused name
    // must leave the current one in place.
    const std::string tooLong(floppyNameSize, 'c');
    EXPECT_FALSE(setFloppyImageFileName(tooLong.c_str()));
    EXPECT_FALSE(setFloppyImageFileName(nullptr));
    EXPECT_STREQ(floppyImageFileName(), "floppy.img");
}

}  // namespace
