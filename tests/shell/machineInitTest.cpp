// tests/shell/machineInitTest.cpp: the model and ROM banks chosen by a ROM image's length, and
// the power-on state after initialisation. ROM images are made in a fresh temporary directory.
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
#include "display/display.h"
#include "platform/platform.h"
#include "shell/machine.h"
#include "shell/shell.h"
#include "support/consoleText.h"
#include "support/machineForTest.h"
#include "support/scratchDir.h"

namespace {

struct RomDir : ScratchDir {
    // A ROM image whose byte at offset i is romByte(i), so every byte tells where it came from.
    std::string write(const char* name, size_t length) const {
        std::vector<uint8_t> bytes(length);
        for (size_t i = 0; i < length; ++i) bytes[i] = romByte(i);
        return ScratchDir::write(name, bytes);
    }
    static uint8_t romByte(size_t i) { return static_cast<uint8_t>(i ^ (i >> 8) ^ 0x5A); }
};

constexpr uint8_t untouched = 0xEE;

// Fills both ROM areas with a mark, so what initialisation leaves alone shows.
void markRomAreas() {
    std::memset(memoryImageForLoading().systemRom, untouched, sizeof memoryImage().systemRom);
}

// How many bytes of `area` equal the image's bytes from `fileOffset` on; the rest must be untouched.
void expectArea(const uint8_t* area, size_t size, long fileOffset, size_t fromFile) {
    for (size_t i = 0; i < size; ++i) {
        const uint8_t expected = i < fromFile ? RomDir::romByte(fileOffset + i) : untouched;
        if (area[i] != expected) {
            ADD_FAILURE() << "byte " << i << " is " << int(area[i]) << ", expected " << int(expected);
            return;
        }
    }
}

bool consoleContains(const char* text) {
    for (int row = 0; row < consoleRows; ++row)
        if (consoleRow(row, false).find(text) != std::string::npos) return true;
    return false;
}

struct LengthCase {
    const char* name;
    size_t length;
    MachineModel model;
    long internalFrom;    // file offset of $C100, or -1 when the internal ROM area is not read
    long systemFrom;      // file offset of $D000
    size_t systemBytes;   // how many system ROM bytes the file supplies
};

constexpr LengthCase lengthCases[] = {
    {"iiWhole12K", 12288, MachineModel::II, -1, 0, 12288},
    {"iieWithInternalRom", 16128, MachineModel::IIe, 0, 3840, 12288},
    {"ii20KSkips8K", 20480, MachineModel::II, -1, 8192, 12288},
    {"iie32KSkips16640", 32768, MachineModel::IIe, 16640, 20480, 12288},
    {"shortFileReplacesItsLength", 1000, MachineModel::II, -1, 0, 1000},
    {"oversizedReadsFromStart", 40000, MachineModel::II, -1, 0, 12288},
};

TEST(MachineInit, ModelAndBanksByLength) {
    RomDir dir;
    for (const LengthCase& c : lengthCases) {
        SCOPED_TRACE(c.name);
        resetMachineForTest(c.model == MachineModel::II ? MachineModel::IIe : MachineModel::II);
        markRomAreas();
        const std::string path = dir.write(c.name, c.length);
        ASSERT_TRUE(initMachine(path.c_str()));
        EXPECT_EQ(machineModel(), c.model);
        EXPECT_STREQ(romFileName(), path.c_str());
        const uint8_t* rom = memoryImage().systemRom;
        expectArea(rom, 0x3000, c.systemFrom, c.systemBytes);
        expectArea(rom + internalRomOffset, 0x1000, c.internalFrom, c.internalFrom < 0 ? 0 : 0x0F00);
    }
}

TEST(MachineInit, PowerOnState) {
    RomDir dir;
    const std::string path = dir.write("apple2ee.rom", 16128);
    resetMachineForTest(MachineModel::II);
    loadMainRam(0x0800, {0x12});
    busRead(0xC08B);
    busRead(0xC057);
    stepInstructions(3);
    consoleGotoXY(0, 5);
    ASSERT_TRUE(initMachine(path.c_str()));
    EXPECT_EQ(memoryImage().mainRam[0x0800], 0);
    EXPECT_EQ(softSwitches().lcReadRam, 0);
    EXPECT_EQ(softSwitches().slotC3Rom, 0x80);
    EXPECT_EQ(softSwitches().videoFlags, 0);
    EXPECT_EQ(cpuGetRequests(), cpuRequestResetBit);
    EXPECT_NE(consoleRow(5).find("Initializing Apple..."), std::string::npos);
    const uint8_t* frame = displayState().frame;
    for (auto [x, y] : {std::pair{314, 2}, {314, 4}, {316, 4}, {314, 6}, {316, 6}})
        EXPECT_EQ(frame[y * frameWidth + x], 36) << x << "," << y;
    EXPECT_EQ(frame[199 * frameWidth + 314], 0);
    EXPECT_EQ(frame[199 * frameWidth + 316], 0);
    // The processor restarts through the new ROM's reset vector.
    const uint16_t vector = static_cast<uint16_t>(RomDir::romByte(3840 + 0x2FFC) | RomDir::romByte(3840 + 0x2FFD) << 8);
    cpuSetBreakpoint(vector);
    cpuRunSlice();
    EXPECT_EQ(cpuGetPC(), vector);
    cpuClearBreakpoint();
}

TEST(MachineInit, IiImageKeepsTheOldInternalRom) {
    RomDir dir;
    resetMachineForTest(MachineModel::II);
    ASSERT_TRUE(initMachine(dir.write("apple2eo.rom", 16128).c_str()));
    ASSERT_TRUE(initMachine(dir.write("apple.rom", 12288).c_str()));
    EXPECT_EQ(machineModel(), MachineModel::II);
    expectArea(memoryImage().systemRom + internalRomOffset, 0x0F00, 0, 0x0F00);
    EXPECT_EQ(busRead(0xC800), RomDir::romByte(0x0700));   // $C800-$CFFF show it on the ][ too
}

// What a failure case makes of its name first.
enum class Make : uint8_t {
    Nothing,
    Fifo,        // a FIFO with no writer, which a plain open would wait on for ever
    EmptyFile,   // it holds no ROM: taking it would keep the old bytes under the new name
};

struct FailureCase {
    const char* name;
    const char* file;   // inside the temporary directory unless it starts with '/'; nullptr: the empty name
    Make make;
    bool message;
};

constexpr FailureCase failureCases[] = {
    {"emptyNameIsSilent", nullptr, Make::Nothing, false},
    {"missingFile", "missing.rom", Make::Nothing, true},
    {"directory", "", Make::Nothing, true},
    {"characterDevice", "/dev/zero", Make::Nothing, true},
    {"fifo", "waiting.rom", Make::Fifo, true},
    {"emptyFile", "empty.rom", Make::EmptyFile, true},
};

TEST(MachineInit, FailureLeavesTheMachineAlone) {
    RomDir dir;
    const std::string good = dir.write("apple.rom", 12288);
    for (const FailureCase& c : failureCases) {
        SCOPED_TRACE(c.name);
        resetMachineForTest(MachineModel::IIe);
        ASSERT_TRUE(initMachine(good.c_str()));
        busRead(0xC08B);
        loadMainRam(0x0300, {0x34});
        consoleClear();
        const std::string name = c.file == nullptr ? std::string() : c.file[0] == '/' ? c.file : dir.file(c.file);
        if (c.make == Make::Fifo) {
            ASSERT_EQ(mkfifo(name.c_str(), 0600), 0);
        }
        if (c.make == Make::EmptyFile) dir.write(c.file, 0);
        testing::internal::CaptureStderr();
        EXPECT_FALSE(initMachine(name.c_str()));
        const std::string errors = testing::internal::GetCapturedStderr();
        EXPECT_EQ(machineModel(), MachineModel::II);
        EXPECT_STREQ(romFileName(), good.c_str());
        EXPECT_EQ(memoryImage().mainRam[0x0300], 0x34);
        EXPECT_EQ(softSwitches().lcReadRam, 0x80);
        EXPECT_EQ(consoleContains("Sorry, I can't seem to open that file."), c.message);
        EXPECT_EQ(consoleContains("Press any key to continue... "), c.message);
        EXPECT_EQ(errors.rfind(name + ": ", 0) == 0, c.message) << errors;
    }
}

}  // namespace

namespace {

TEST(MachineInit, FailureTakesItsKeyLikeEveryPrompt) {
    // A typed-ahead key answers "Press any key"; a key waiting at the platform stays for later.
    RomDir dir;
    resetMachineForTest(MachineModel::IIe);
    resetShellKeyboard();
    ASSERT_TRUE(queueTypedText("x"));
    platformPushKey(0x1C0D);
    testing::internal::CaptureStderr();
    EXPECT_FALSE(initMachine(dir.file("missing.rom").c_str()));
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(typedKeysPending(), 0u);
    uint16_t word = 0;
    ASSERT_TRUE(platformPollKey(word));
    EXPECT_EQ(word, 0x1C0D);
    // No key can ever come: the prompt gives up instead of waiting.
    testing::internal::CaptureStderr();
    EXPECT_FALSE(initMachine(dir.file("missing.rom").c_str()));
    testing::internal::GetCapturedStderr();
}

}  // namespace

namespace {

TEST(MachineInit, NameTooLongToKeepIsRefused) {
    // A loaded image's name must be the one kept for the settings; one that cannot be kept is not loaded.
    RomDir dir;
    const std::string good = dir.write("apple.rom", 12288);
    const std::string longName = dir.write(std::string(romFileNameSize, 'r').c_str(), 16128);
    resetMachineForTest(MachineModel::IIe);
    ASSERT_TRUE(initMachine(good.c_str()));
    consoleClear();
    testing::internal::CaptureStderr();
    EXPECT_FALSE(initMachine(longName.c_str()));
    const std::string errors = testing::internal::GetCapturedStderr();
    EXPECT_EQ(machineModel(), MachineModel::II);
    EXPECT_STREQ(romFileName(), good.c_str());
    EXPECT_TRUE(consoleContains("Sorry, I can't seem to open that file."));
    EXPECT_EQ(errors.rfind(longName + ": ", 0), 0u) << errors;
}

}  // namespace
