// tests/cards/massStorageTest.cpp: the slot-7 card through its registers at $C0F0-$C0FF and the
// memory it moves blocks through, on tiny image files made per test.
#include <gtest/gtest.h>

#include <csignal>
#include <string>
#include <vector>
#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>
#include "bus/bus.h"
#include "cards/massStorage.h"
#include "cards/storageFiles.h"
#include "display/display.h"
#include "support/machineForTest.h"

namespace {

// These tests drive the hard disk card through its registers and compare the status, the guest
// memory and the image file after each command. The fixture enables the card, and openImage names
// the files for units 0 and 1 and initialises the card, so a test must write its image before
// calling it. The card keeps the last block in a buffer, and several tests check when that buffer
// may be served and when it must be dropped. They do so by writing register 0 alone, which repeats
// a command without renewing the block number. Other tests cover size limits, host write failures
// and transfers to unusual addresses.
constexpr uint16_t cardBase = 0xC0F0;
constexpr uint16_t bufferAt = 0x2000;
constexpr uint8_t sentinel = 0xEE;

uint8_t reg(uint8_t offset) { return cardRegister(cardBase, offset); }
void setReg(uint8_t offset, uint8_t value) { setCardRegister(cardBase, offset, value); }
// Register 4 holds the low byte and register 5 the high byte. Status replaces both with the block
// count, which is how tests read the size.
uint16_t blockRegister() { return static_cast<uint16_t>(reg(4) | (reg(5) << 8)); }

// Writing the number matters even when it does not change: it makes the next read go to the file
// and not to the card's buffer.
void setBlock(uint16_t block) {
    setReg(4, static_cast<uint8_t>(block & 0xFF));
    setReg(5, static_cast<uint8_t>(block >> 8));
}

// The buffer address can be chosen so that transfers can be aimed at the card's own registers or
// across the top of memory.
uint8_t issue(uint8_t command, uint8_t unit, uint16_t block, uint16_t buffer = bufferAt) {
    return issueBlockCommand(cardBase, command, unit, block, buffer);
}

uint8_t lastByteOf(const std::string& path) {
    const int handle = open(path.c_str(), O_RDONLY);
    uint8_t byte = 0;
    const off_t size = lseek(handle, 0, SEEK_END);
    // An empty file has no last byte, and size - 1 would be a negative offset, so the answer stays
    // 0 for it.
    if (size > 0 && pread(handle, &byte, 1, size - 1) != 1) byte = 0;
    close(handle);
    return byte;
}

class MassStorage : public ::testing::Test {
protected:
    void SetUp() override {
        resetMachineForTest(MachineModel::IIe);
        resetMassStorage();
        // The registers answer on the bus only while the card is enabled.
        setHardDiskEnabled(true);
        image = dir.file("disk.hdv");
    }
    void TearDown() override { resetMassStorage(); }
    // By default unit 1 gets an empty name and so has no image. Tests that loop over cases call
    // this again after each change of the file, so that the card starts from the new one.
    void openImage(const std::string& unit0, const std::string& unit1 = "") {
        ASSERT_TRUE(setHardDiskFileName(0, unit0.c_str()));
        ASSERT_TRUE(setHardDiskFileName(1, unit1.c_str()));
        massStorageInit();
    }
    ScratchDir dir;
    std::string image;
};

TEST_F(MassStorage, StatusReportsTheBlockCount) {
    struct Case { const char* name; uint64_t bytes; uint16_t count; };
    // The count is the size divided by 512, rounded down and limited to 16 bits: 1,636 bytes give
    // 3. Without the limit, 65,536 blocks would wrap to 0, and so would the 10,485,760 blocks of 5
    // GB. An empty image reports the full 65,535 because it grows as it is written.
    constexpr Case cases[] = {
        {"oneMegabyte", 1048576, 2048},
        {"emptyImageActsFullSize", 0, 65535},
        {"partialBlockNotCounted", 3 * 512 + 100, 3},
        {"largestCount", 65535ull * 512, 65535},
        {"countClampedNotWrapped", 65536ull * 512, 65535},
        {"pastFourGigabytesClamped", 5ull << 30, 65535},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        makeSparseFile(image, c.bytes);
        openImage(image);
        // Block 7 goes in with the command, so a status that failed to store the count would show
        // 7.
        EXPECT_EQ(issue(blockCommandStatus, 0, 7), blockStatusOk);
        EXPECT_EQ(reg(4), c.count & 0xFF);
        EXPECT_EQ(reg(5), c.count >> 8);
    }
}

TEST_F(MassStorage, StatusWithoutAnImageIsNoDevice) {
    openImage(dir.file("missing.hdv"));
    EXPECT_FALSE(hardDiskOpen(0));
    EXPECT_EQ(issue(blockCommandStatus, 0, 1234), blockStatusNoDevice);
    // A failed status must not overwrite the block number the program has set.
    EXPECT_EQ(blockRegister(), 1234);
}

TEST_F(MassStorage, BlocksAtTheBoundaries) {
    struct Case { const char* name; uint8_t command; uint16_t block; uint8_t status; };
    // The image has four blocks, so 3 is the last and 4 the first one refused.
    constexpr Case cases[] = {
        {"readFirst", blockCommandRead, 0, blockStatusOk},
        {"readLast", blockCommandRead, 3, blockStatusOk},
        {"readOnePastLast", blockCommandRead, 4, blockStatusIoError},
        {"readHighestNumber", blockCommandRead, 0xFFFF, blockStatusIoError},
        {"writeFirst", blockCommandWrite, 0, blockStatusOk},
        {"writeLast", blockCommandWrite, 3, blockStatusOk},
        {"writeOnePastLast", blockCommandWrite, 4, blockStatusIoError},
        {"writeHighestNumber", blockCommandWrite, 0xFFFF, blockStatusIoError},
    };
    const std::vector<uint8_t> original = patternImage(4);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts from the original file, opened again, so an earlier write cannot show
        // up in a later comparison.
        writeFile(image, original);
        openImage(image);
        for (uint16_t i = 0; i < blockSize; ++i) busWrite(static_cast<uint16_t>(bufferAt + i), static_cast<uint8_t>(i ^ 0x5A));
        // Expected memory after a write or a refused read, and the expected block in the file
        // after a good write.
        const std::vector<uint8_t> memoryBefore = memoryBlock(bufferAt);
        ASSERT_EQ(issue(c.command, 0, c.block), c.status);
        const std::vector<uint8_t> file = readFile(image);
        ASSERT_EQ(file.size(), original.size());   // nothing ever grows a sized image
        if (c.command == blockCommandRead) {
            EXPECT_EQ(file, original);
            EXPECT_EQ(memoryBlock(bufferAt), c.status == blockStatusOk ? patternBlock(c.block) : memoryBefore);
        } else {
            EXPECT_EQ(memoryBlock(bufferAt), memoryBefore);
            for (uint32_t block = 0; block < 4; ++block) {
                // Just the addressed block may change, and only if the command succeeded; the
                // other blocks must match the original.
                const bool written = c.status == blockStatusOk && block == c.block;
                EXPECT_EQ(fileBlock(file, block), written ? memoryBefore : fileBlock(original, block)) << block;
            }
        }
    }
}

TEST_F(MassStorage, EmptyImageReadsZerosAndGrowsAsWritten) {
    writeFile(image, {});
    openImage(image);
    fillMemory(bufferAt, sentinel);
    // An image of length zero acts as a full-size blank disk, so block 7 reads as zeros and is not
    // an error.
    EXPECT_EQ(issue(blockCommandRead, 0, 7), blockStatusOk);
    EXPECT_EQ(memoryBlock(bufferAt), std::vector<uint8_t>(blockSize, 0));
    fillMemory(bufferAt, 0x31);
    EXPECT_EQ(issue(blockCommandWrite, 0, 2), blockStatusOk);
    // The file grows just far enough to hold the block written: block 2 ends at 3 * 512 = 1,536
    // bytes.
    EXPECT_EQ(fileSize(image), 3u * blockSize);
    EXPECT_EQ(fileBlock(readFile(image), 2), std::vector<uint8_t>(blockSize, 0x31));
}

TEST_F(MassStorage, ReadingTheSameBlockAgainServesTheBuffer) {
    writeFile(image, patternImage(8));
    openImage(image);
    ASSERT_EQ(issue(blockCommandRead, 0, 5), blockStatusOk);
    // Change block 5 behind the card's back: only a file read can see it.
    std::vector<uint8_t> changed = patternImage(8);
    for (uint32_t i = 0; i < blockSize; ++i) changed[5 * blockSize + i] = 0x77;
    writeFile(image, changed);

    fillMemory(bufferAt, sentinel);
    // Only the command is written, so the block number from the first read still stands and the
    // buffer is valid.
    setReg(0, blockCommandRead);
    EXPECT_EQ(memoryBlock(bufferAt), patternBlock(5)) << "the second read must not touch the file";

    // The same number again, yet it has to make the card drop its buffer.
    setBlock(5);
    setReg(0, blockCommandRead);
    EXPECT_EQ(memoryBlock(bufferAt), std::vector<uint8_t>(blockSize, 0x77)) << "a rewritten block number rereads";
}

TEST_F(MassStorage, ProcessorDrivesABlockRead) {
    writeFile(image, patternImage(2));
    openImage(image);
    // A value other than OK, so the status found here at the end must have been stored by the
    // program.
    loadMainRam(0x0010, {0xFF});
    loadProgram(0x0300, {
        0xA9, 0x00, 0x8D, 0xF1, 0xC0,   // unit 0
        0xA9, 0x00, 0x8D, 0xF2, 0xC0,   // buffer $2000
        0xA9, 0x20, 0x8D, 0xF3, 0xC0,
        0xA9, 0x01, 0x8D, 0xF4, 0xC0,   // block 1
        0xA9, 0x00, 0x8D, 0xF5, 0xC0,
        0xA9, 0x01, 0x8D, 0xF0, 0xC0,   // read
        0xAD, 0xF7, 0xC0, 0x85, 0x10,   // status to $10
        0x4C, 0x23, 0x03});
    // Six LDA/STA pairs set the registers and start the read, and a seventh copies the status: 14
    // instructions, stopping before the jump to itself at $0323. The program does not wait, so the
    // data and status must be ready by the instruction after the store to $C0F0.
    stepInstructions(14);
    EXPECT_EQ(busRead(0x0010), blockStatusOk);
    EXPECT_EQ(memoryBlock(bufferAt), patternBlock(1));
}

TEST_F(MassStorage, StatusLeavesNoStaleBlockInTheBuffer) {
    writeFile(image, patternImage(8));
    openImage(image);
    ASSERT_EQ(issue(blockCommandRead, 0, 5), blockStatusOk);
    // Status puts the count, 8, into the block registers while the buffer holds block 5. The card
    // changed the number itself here, and that must drop the buffer just as a program's write
    // does.
    setReg(0, blockCommandStatus);
    ASSERT_EQ(blockRegister(), 8);
    fillMemory(bufferAt, sentinel);
    setReg(0, blockCommandRead);
    EXPECT_EQ(reg(7), blockStatusIoError) << "block 8 is past the end, whatever the buffer held";
    EXPECT_EQ(memoryBlock(bufferAt), std::vector<uint8_t>(blockSize, sentinel));
}

TEST_F(MassStorage, WriteProtectedImageRefusesWritesAndFormat) {
    writeFile(image, patternImage(2));
    // The mode is set after the file is written and before the card opens it.
    ASSERT_EQ(chmod(image.c_str(), 0444), 0);
    openImage(image);
    ASSERT_TRUE(hardDiskWriteProtected(0));
    // Fills the card's buffer with block 1 and leaves the registers set for the bare commands
    // below.
    ASSERT_EQ(issue(blockCommandRead, 0, 1), blockStatusOk);

    fillMemory(bufferAt, 0x99);
    setReg(0, blockCommandWrite);
    EXPECT_EQ(reg(7), blockStatusWriteProtected);
    // The refused data must not be served as if it were on the disk.
    setReg(0, blockCommandRead);
    EXPECT_EQ(memoryBlock(bufferAt), patternBlock(1));

    // Format is refused as well, even though this image is short and would otherwise grow.
    EXPECT_EQ(issue(blockCommandFormat, 0, 1), blockStatusWriteProtected);
    EXPECT_EQ(readFile(image), patternImage(2));
}

TEST_F(MassStorage, ImageThatCannotBeOpenedForWritingIsWriteProtected) {
    // A running program cannot be opened for writing, though its mode allows it.
    openImage("/proc/self/exe");
    ASSERT_TRUE(hardDiskOpen(0));
    // The test depends on the host refusing such an open, as Linux commonly does with a busy text
    // file, so it is skipped where the open succeeds.
    if (!hardDiskWriteProtected(0)) GTEST_SKIP() << "this host lets a running program be opened for writing";
    EXPECT_EQ(issue(blockCommandWrite, 0, 0), blockStatusWriteProtected);
    EXPECT_EQ(issue(blockCommandRead, 0, 0), blockStatusOk);
    EXPECT_EQ(busRead(bufferAt + 1), 'E');   // the ELF signature: the program is still whole
}

TEST_F(MassStorage, FailedWritesAreIoErrorsAndDropTheBuffer) {
    writeFile(image, patternImage(16));
    openImage(image);
    // Puts block 5 in the card's buffer, so that a failed write has something there to leave
    // stale.
    ASSERT_EQ(issue(blockCommandRead, 0, 5), blockStatusOk);
    fillMemory(bufferAt, 0x44);

    // The host stops writes 100 bytes into block 5.
    void (*oldHandler)(int) = std::signal(SIGXFSZ, SIG_IGN);
    rlimit old{};
    getrlimit(RLIMIT_FSIZE, &old);
    rlimit limited = old;
    // The limit is 5 * 512 + 100 = 2,660 bytes. Block 5 starts at 2,560, so the host takes 100
    // bytes of it and no more.
    limited.rlim_cur = 5 * blockSize + 100;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &limited), 0);
    setReg(0, blockCommandWrite);
    // Results are only stored while the limit is on and checked once it is lifted, because it
    // applies to every file this process writes.
    const uint8_t shortWrite = reg(7);
    // Straight after the failure, with the block number untouched: the read must show the file.
    fillMemory(bufferAt, sentinel);
    // The card must not answer from its buffer now: neither the old block nor the data it tried to
    // write matches what the file holds.
    setReg(0, blockCommandRead);
    const std::vector<uint8_t> readBack = memoryBlock(bufferAt);
    // Block 8 starts at 4,096, beyond the limit, so not even one byte is written.
    const uint8_t noWrite = issue(blockCommandWrite, 0, 8);
    // Block 2 ends at 1,536, below the limit: a write that fits must succeed even after failures.
    const uint8_t fitting = issue(blockCommandWrite, 0, 2);
    // Format has to extend the file far past the limit, so it must fail.
    const uint8_t format = issue(blockCommandFormat, 0, 0);
    setrlimit(RLIMIT_FSIZE, &old);
    // The handler goes back last. While the limit is in force, the default action for SIGXFSZ
    // would end the process on an oversized write.
    std::signal(SIGXFSZ, oldHandler);

    EXPECT_EQ(shortWrite, blockStatusIoError);
    EXPECT_EQ(noWrite, blockStatusIoError);
    EXPECT_EQ(fitting, blockStatusOk);
    EXPECT_EQ(format, blockStatusIoError);
    // The writes all lie inside the existing 16 blocks, and the failed format must not leave the
    // file longer.
    EXPECT_EQ(fileSize(image), 16u * blockSize);
    EXPECT_EQ(issue(blockCommandStatus, 0, 0), blockStatusOk);
    EXPECT_EQ(blockRegister(), 16) << "a failed format keeps the length";

    // Block 5 now holds 100 new bytes and 412 old ones.
    const std::vector<uint8_t> file = readFile(image);
    EXPECT_EQ(readBack, fileBlock(file, 5));
    // Byte 99 is the last one the host accepted and byte 100 the first it refused.
    EXPECT_EQ(file[5 * blockSize + 99], 0x44);
    EXPECT_EQ(file[5 * blockSize + 100], patternByte(5, 100));
}

TEST_F(MassStorage, FormatGrowsOnlyShortImages) {
    struct Case { const char* name; uint64_t bytes; uint8_t lastByte; uint64_t sizeAfter; uint8_t lastAfter; };
    // The marker $5A in the last byte tells an image that was left alone from one that was
    // written: format must keep it at full size or above, while a grown image must end in zero.
    constexpr Case cases[] = {
        {"emptyGrowsToFullSize", 0, 0, hardDiskFormatLength, 0},
        {"shortGrowsToFullSize", 4 * 512, 0, hardDiskFormatLength, 0},
        {"fullSizeIsNotWritten", hardDiskFormatLength, 0x5A, hardDiskFormatLength, 0x5A},
        {"largerIsNotWritten", hardDiskFormatLength + 512, 0x5A, hardDiskFormatLength + 512, 0x5A},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        makeSparseFile(image, c.bytes);
        // An empty image has no last byte to mark, and the offset would be -1.
        if (c.bytes > 0) {
            const int handle = open(image.c_str(), O_WRONLY);
            ASSERT_EQ(pwrite(handle, &c.lastByte, 1, off_t(c.bytes) - 1), 1);
            close(handle);
        }
        openImage(image);
        // Leaves nonzero data in the card's buffer before the format, so a grown image whose last
        // byte came from there would not end in zero. The empty image is left out because this
        // write would make it 512 bytes long.
        if (c.bytes >= blockSize) {
            fillMemory(bufferAt, 0xA5);
            ASSERT_EQ(issue(blockCommandWrite, 0, 0), blockStatusOk);   // the buffer holds no zero
        }
        EXPECT_EQ(issue(blockCommandFormat, 0, 0), blockStatusOk);
        EXPECT_EQ(fileSize(image), c.sizeAfter);
        EXPECT_EQ(lastByteOf(image), c.lastAfter);
        EXPECT_EQ(issue(blockCommandStatus, 0, 0), blockStatusOk);
        // The image one block above full size gives the same answer, since the count stops at
        // 65,535.
        EXPECT_EQ(blockRegister(), 65535);
    }
}

TEST_F(MassStorage, FormatWithoutAnImageIsNoDevice) {
    openImage(dir.file("missing.hdv"));
    EXPECT_EQ(issue(blockCommandFormat, 0, 0), blockStatusNoDevice);
    // Format must not create a file that was not there.
    EXPECT_FALSE(fileExists(dir.file("missing.hdv")));
}

TEST_F(MassStorage, MissingUnitsAnswerNoDeviceAndTouchNothing) {
    writeFile(image, patternImage(4));
    openImage(image);
    struct Case { const char* name; uint8_t unit; bool hasRegisters; };
    // Units 1 to 3 exist without an image and keep their block number. From 4 up there are no
    // registers behind the unit, so the block number reads back as 0.
    constexpr Case cases[] = {
        {"unitWithoutImage", 1, true}, {"lastUnit", 3, true}, {"firstPastUnits", 4, false}, {"highestUnit", 255, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (uint8_t command = blockCommandStatus; command <= blockCommandFormat; ++command) {
            SCOPED_TRACE(int(command));
            fillMemory(bufferAt, sentinel);
            // Both bytes of $0102 are nonzero, so a number that was kept cannot be mistaken for
            // the 0 of a missing unit.
            EXPECT_EQ(issue(command, c.unit, 0x0102), blockStatusNoDevice);
            EXPECT_EQ(memoryBlock(bufferAt), std::vector<uint8_t>(blockSize, sentinel));
            EXPECT_EQ(blockRegister(), c.hasRegisters ? 0x0102 : 0x0000);
        }
    }
    EXPECT_EQ(readFile(image), patternImage(4));
}

TEST_F(MassStorage, RegisterWindow) {
    setReg(1, 0x42);
    setReg(2, 0x34);
    setReg(3, 0x12);
    setReg(6, 0x9C);
    // Register 0 takes commands and does not read back what was written.
    EXPECT_EQ(reg(0), 0xFF);
    EXPECT_EQ(reg(1), 0x42);
    EXPECT_EQ(reg(2), 0x34);
    EXPECT_EQ(reg(3), 0x12);
    EXPECT_EQ(reg(6), 0x9C);
    for (uint8_t offset = 8; offset < 16; ++offset) EXPECT_EQ(reg(offset), 0xFF) << int(offset);

    // Any write clears the status; reads leave it.
    EXPECT_EQ(issue(blockCommandRead, 2, 0), blockStatusNoDevice);
    // Read twice, with a read of register 0 between, to show that reading does not clear the
    // error.
    EXPECT_EQ(reg(7), blockStatusNoDevice);
    EXPECT_EQ(reg(0), 0xFF);
    EXPECT_EQ(reg(7), blockStatusNoDevice);
    // Register 9 stores nothing, yet writing to it still clears the status.
    setReg(9, 0);
    EXPECT_EQ(reg(7), blockStatusOk);

    // Unknown commands do nothing at all, even for a unit that does not exist.
    for (uint8_t command : {uint8_t{4}, uint8_t{0x80}, uint8_t{0xFF}}) {
        fillMemory(bufferAt, sentinel);
        // Unit 9 would give no device for a known command. OK shows that the command code is
        // rejected before the unit is looked at.
        EXPECT_EQ(issue(command, 9, 3), blockStatusOk) << int(command);
        EXPECT_EQ(memoryBlock(bufferAt), std::vector<uint8_t>(blockSize, sentinel));
    }
}

TEST_F(MassStorage, TransferOverTheCardsOwnRegistersStartsNoCommand) {
    // Block 0 holds what a driver would write: read block $0930 of unit 2 into $3000.
    std::vector<uint8_t> bytes = patternImage(2);
    // In register order: command, unit, buffer low and high, block low and high, then registers 6
    // and 7. Each value differs from what the test itself sets up in that register, or would start
    // a command.
    const uint8_t registers[] = {blockCommandRead, 2, 0x00, 0x30, 0x30, 0x09, 0x66, 0x00};
    for (size_t i = 0; i < sizeof registers; ++i) bytes[i] = registers[i];
    writeFile(image, bytes);
    openImage(image);
    // The block carries $66 for this register, so $11 surviving shows that the transfer did not
    // store into it.
    setReg(6, 0x11);
    // The buffer address is the card's own $C0F0, so the first byte of the block falls on the
    // command register.
    EXPECT_EQ(issue(blockCommandRead, 0, 0, cardBase), blockStatusOk);
    EXPECT_EQ(reg(1), 0);
    // The buffer address is still $C0F0, as issued, and not the $3000 carried in the block.
    EXPECT_EQ(reg(2), 0xF0);
    EXPECT_EQ(reg(3), 0xC0);
    EXPECT_EQ(blockRegister(), 0);
    EXPECT_EQ(reg(6), 0x11);
    // The other direction takes its bytes from the same addresses and must also finish normally.
    EXPECT_EQ(issue(blockCommandWrite, 0, 1, cardBase), blockStatusOk);
}

TEST_F(MassStorage, TransfersWrapAtTheTopOfMemory) {
    writeFile(image, patternImage(4));
    openImage(image);
    ASSERT_EQ(issue(blockCommandRead, 0, 1, 0xFFF0), blockStatusOk);
    // Sixteen bytes fit at $FFF0-$FFFF, so byte 16 of the block lands at address 0. The first
    // sixteen are not compared here.
    for (uint16_t i = 16; i < blockSize; ++i) ASSERT_EQ(busRead(static_cast<uint16_t>(i - 16)), patternByte(1, i)) << i;

    ASSERT_EQ(issue(blockCommandWrite, 0, 2, 0xFFF0), blockStatusOk);
    const std::vector<uint8_t> written = fileBlock(readFile(image), 2);
    // A write takes whatever the bus reads at each address, so all 512 bytes are compared,
    // including those at the top of memory.
    for (uint16_t i = 0; i < blockSize; ++i) EXPECT_EQ(written[i], busRead(static_cast<uint16_t>(0xFFF0 + i))) << i;
}

TEST_F(MassStorage, AbsentWhileDisabled) {
    writeFile(image, patternImage(2));
    openImage(image);
    setReg(1, 0);
    setReg(2, 0x00);
    setReg(3, 0x20);
    // The whole request is set up before the card is disabled, so that just the command is missing
    // afterwards.
    setBlock(1);
    fillMemory(bufferAt, sentinel);
    setHardDiskEnabled(false);
    EXPECT_EQ(busRead(0xC0F7), 0xA0);
    // Must not start the read: memory keeps the sentinel.
    busWrite(0xC0F0, blockCommandRead);
    EXPECT_EQ(memoryBlock(bufferAt), std::vector<uint8_t>(blockSize, sentinel));
    setHardDiskEnabled(true);
    // Disabling hides the registers but does not clear them, so the command alone now completes
    // the request.
    EXPECT_EQ(blockRegister(), 1);
    setReg(0, blockCommandRead);
    EXPECT_EQ(memoryBlock(bufferAt), patternBlock(1));
}

TEST_F(MassStorage, UnitLightsRestIdleAfterAnAccess) {
    writeFile(image, patternImage(2));
    const std::string second = dir.file("second.hdv");
    writeFile(second, patternImage(2));
    openImage(image, second);
    const uint8_t* frame = displayState().frame;
    ASSERT_EQ(issue(blockCommandRead, 0, 0), blockStatusOk);
    // Units 0 and 1 have their lights in row 6, at columns 314 and 316. Using one unit must not
    // light the other.
    EXPECT_EQ(frame[6 * frameWidth + 314], 36);
    EXPECT_EQ(frame[6 * frameWidth + 316], 0);
    ASSERT_EQ(issue(blockCommandWrite, 1, 0), blockStatusOk);
    EXPECT_EQ(frame[6 * frameWidth + 316], 36);
}

TEST_F(MassStorage, ImageNames) {
    EXPECT_STREQ(hardDiskFileName(0), "hdv1.hdv");
    EXPECT_STREQ(hardDiskFileName(1), "hdv2.hdv");
    // Unit 2 has no default name, and unit 4 does not exist; both give an empty string and not a
    // null pointer.
    EXPECT_STREQ(hardDiskFileName(2), "");
    EXPECT_STREQ(hardDiskFileName(4), "");
    // The longest name allowed, one character short of the size to leave room for the terminating
    // zero.
    const std::string fits(hardDiskNameSize - 1, 'a');
    const std::string tooLong(hardDiskNameSize, 'b');
    EXPECT_TRUE(setHardDiskFileName(1, fits.c_str()));
    EXPECT_EQ(hardDiskFileName(1), fits);
    EXPECT_FALSE(setHardDiskFileName(1, tooLong.c_str()));
    // A refused name leaves the previous one unchanged.
    EXPECT_EQ(hardDiskFileName(1), fits);
    // Units run from 0 to 3, so -1 and 4 are the nearest numbers outside.
    EXPECT_FALSE(setHardDiskFileName(-1, "x"));
    EXPECT_FALSE(setHardDiskFileName(4, "x"));
    EXPECT_FALSE(setHardDiskFileName(0, nullptr));
    EXPECT_STREQ(hardDiskFileName(0), "hdv1.hdv");
}

TEST_F(MassStorage, OpensOnlyExistingPlainFiles) {
    // Unit 0 gets a name with no file and unit 1 a directory. Both names are accepted, but neither
    // unit opens.
    openImage(dir.file("absent.hdv"), dir.root());
    EXPECT_FALSE(hardDiskOpen(0));
    EXPECT_FALSE(hardDiskOpen(1));
    EXPECT_FALSE(fileExists(dir.file("absent.hdv")));
    // A directory counts as no device on this card, so the write is refused for the unit and not
    // for the block.
    EXPECT_EQ(issue(blockCommandWrite, 1, 0), blockStatusNoDevice);
}

}  // namespace
