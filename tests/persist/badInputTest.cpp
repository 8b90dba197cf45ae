// tests/persist/badInputTest.cpp: seeded random state images, settings files and program files,
// hunting for what the tables miss. A refused file changes nothing, a loaded one leaves every
// switch and field in range, no file read is ever changed and none appears beside it.
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>
#include <sys/stat.h>

#include "bus/bus.h"
#include "bus/devices.h"
#include "cards/diskII.h"
#include "cards/printer.h"
#include "cpu/cpu.h"
#include "display/display.h"
#include "persist/importExport.h"
#include "persist/persist.h"
#include "platform/platform.h"
#include "shell/shell.h"
#include "support/machineForTest.h"
#include "support/randomInput.h"
#include "support/scratchDir.h"

namespace {

using Bytes = std::vector<uint8_t>;

// Changes between 1 and `most` randomly chosen bytes in place. The mask is 1 to 255 and never 0,
// so each hit alters its byte, though two hits on the same position can cancel out. The empty
// check matters because the index is taken modulo the size, and `most` must be above zero for the
// same reason.
void flipSome(std::mt19937& rng, Bytes& bytes, int most) {
    if (bytes.empty()) return;
    for (int i = int(rng() % unsigned(most)) + 1; i > 0; --i) bytes[rng() % bytes.size()] ^= uint8_t(1 + rng() % 255);
}


bool isSwitch(uint8_t value) { return value == switchOn || value == switchOff; }

// Checks the invariants the rest of the emulator relies on once outside data has been taken in. It
// uses EXPECT throughout, so one call reports each field that is out of range instead of stopping
// at the first.
void expectMachineInRange() {
    const SoftSwitches& s = softSwitches();
    for (auto field : switchByteFields)
        EXPECT_TRUE(isSwitch(s.*field)) << int(s.*field);
    // Only the low four bits of videoFlags may be set.
    EXPECT_EQ(s.videoFlags & ~0x0F, 0);
    const DisplayState& d = displayState();
    EXPECT_TRUE(isSwitch(d.col80) && isSwitch(d.altCharset) && isSwitch(d.doubleHires) && isSwitch(d.iouFlag));
    EXPECT_LT(d.colorMode, colorModeCount);
    EXPECT_LE(d.hiresRgb, 1);
    EXPECT_LT(d.paletteIndex, paletteCount);
    EXPECT_LT(d.charset, charsetCount);
    const CpuState& c = cpuState();
    for (uint8_t flag : {c.flagN, c.flagV, c.flagB, c.flagD, c.flagI, c.flagZ, c.flagC}) EXPECT_LE(flag, 1);
    // The distance between the two counters is bounded, not their absolute values, which may be
    // large.
    EXPECT_LT(c.cycles - c.lineStart, cpuCyclesPerFrame);
    for (int drive = 1; drive <= 2; ++drive) {
        const DiskDrive& dd = diskDrive(drive);
        // The terminator has to lie inside the array, since a name filling it completely would let
        // string functions run on past its end.
        EXPECT_NE(std::memchr(dd.fileName, '\0', sizeof dd.fileName), nullptr);
        EXPECT_GE(dd.headPosition, 0);
        EXPECT_LE(dd.headPosition, 70);
        EXPECT_LE(dd.phase, 3);
        // ORing the three flags checks them together: the result stays at most 1 only if each is 0
        // or 1. A single 2 among them would give at least 2.
        EXPECT_LE(dd.q6 | dd.q7 | dd.motorOn, 1);
        EXPECT_LE(uint16_t(dd.imageKind), uint16_t(ImageKind::Woz));
    }
    EXPECT_LT(std::strlen(romFileName()), romFileNameSize);
    EXPECT_LT(std::strlen(printerFileName()), size_t(printerNameSize));
}

// The machine as a state image, which holds everything a load can change.
Bytes snapshot(const ScratchDir& dir) {
    // The state goes through a real file, which is removed again so that it does not upset the
    // entry counts the tests check. A function returning a value cannot use ASSERT, hence EXPECT
    // here.
    const std::string path = dir.file("snapshot.pgx");
    EXPECT_EQ(saveStateImage(path.c_str()), stateImageOk);
    Bytes bytes = readFile(path);
    std::remove(path.c_str());
    return bytes;
}

TEST(BadStateImage, RandomAndDamagedImages) {
    ScratchDir dir(ScratchDir::Current::Enter);
    ASSERT_TRUE(dir.ok());
    // Disk images the saved machines name; read-only, so they must come through untouched.
    const Bytes disk(143360, 0x5A);
    const std::string one = dir.write("one.dsk", disk), two = dir.write("two.po", disk);
    chmod(one.c_str(), 0444);
    chmod(two.c_str(), 0444);
    std::vector<Bytes> valid;
    for (int layout = 0; layout < 4; ++layout) {
        // Bit 0 of layout picks the model and bit 1 disables the language card, so 0 to 3 cover
        // the four combinations; 3 is a //e with the card disabled.
        resetMachineAndDevicesForTest(layout & 1 ? MachineModel::IIe : MachineModel::II);
        setLanguageCardDisabled(layout & 2);
        // The drive names are relative, which is why the scratch directory was entered as the
        // current one.
        ASSERT_TRUE(setDriveFileName(1, "one.dsk"));
        ASSERT_TRUE(setDriveFileName(2, "two.po"));
        openDrive(1);
        openDrive(2);
        // LDA #$12, then a JMP at $0302 to itself: the processor stays in a known loop while the
        // frame runs.
        loadProgram(0x0300, {0xA9, 0x12, 0x4C, 0x02, 0x03});
        runFrames(1);
        valid.push_back(snapshot(dir));
    }
    const std::vector<size_t> lengths = {0, 1, 3, 4, 5, 7, 8, 66057, 66058, 66059, 82441, 82442, 82443,
                                         115209, 115210, 115211, 147977, 147978, 147979, 200000};
    // The seed is fixed, so a failing iteration number leads back to the same file on the next
    // run.
    std::mt19937 rng(0x57A7E);
    for (int iteration = 0; iteration < 18; ++iteration) {
        SCOPED_TRACE(iteration);
        const int layout = int(rng() % 4);
        Bytes file;
        // One file in four is random bytes, two in four are a valid image with damaged fields, and
        // one in four is a valid image of the wrong length.
        switch (rng() % 4) {
        case 0: {
            file = randomBytes(rng, lengths[rng() % lengths.size()]);
            // Half of the random files that are long enough get this fixed start, so that both
            // kinds of opening bytes are tried in front of a random body.
            if (file.size() >= 8 && rng() % 2) std::memcpy(file.data(), "TNDR\1\0", 6);
            if (file.size() >= 8) {
                file[6] = uint8_t(rng() % 3);
                file[7] = 0;
            }
            break;
        }
        case 1:
        case 2: {
            file = valid[size_t(layout)];
            // Damage mostly the small sections at the end, where the fields live.
            const size_t tail = 10 + 9 + 25 + 212 + 128 + 2;
            // The tail is 386 bytes, so the 1 to 24 writes land in the last 386 bytes of the file.
            // A new value may equal the old one, so an image can also come through unchanged and
            // load properly.
            for (int i = int(rng() % 24) + 1; i > 0; --i)
                file[file.size() - 1 - rng() % tail] = uint8_t(rng());
            if (rng() % 4 == 0) flipSome(rng, file, 8);
            break;
        }
        default:
            file = valid[size_t(layout)];
            file.resize(rng() % 2 ? file.size() - 1 - rng() % 300 : file.size() + 1 + rng() % 3, uint8_t(rng()));
        }
        const std::string path = dir.write("image.pgx", file);
        // The running machine is chosen independently of the image's layout, so an image may meet
        // a different model or language card setting from its own.
        resetMachineAndDevicesForTest(rng() % 2 ? MachineModel::IIe : MachineModel::II);
        setLanguageCardDisabled(rng() % 2);
        // NOP and a JMP back to $0300, unlike the program in the saved images, so that a partly
        // applied load would show in the comparison.
        loadProgram(0x0300, {0xEA, 0x4C, 0x00, 0x03});
        runFrames(1);
        const Bytes before = snapshot(dir);
        const int result = loadStateImage(path.c_str());
        EXPECT_EQ(readFile(path), file);
        // The test does not predict whether a file is accepted. It holds each outcome to its own
        // rule: a refusal must leave the snapshot byte for byte the same, and a load must leave
        // legal values.
        if (result != stateImageOk) {
            EXPECT_EQ(snapshot(dir), before);
        } else {
            expectMachineInRange();
            // Running on from the loaded state shows that the emulator can work with those values
            // and keeps them in range.
            runFrames(2);
            expectMachineInRange();
        }
        // The drives are closed before the disk files are compared, so anything written on closing
        // would be caught too.
        closeAllDrives();
        EXPECT_EQ(readFile(one), disk);
        EXPECT_EQ(readFile(two), disk);
        // The two disk images and image.pgx, which each iteration writes under the same name.
        EXPECT_EQ(dir.entryCount(), 3u);
    }
    chmod(one.c_str(), 0644);
    chmod(two.c_str(), 0644);
    resetMachineAndDevicesForTest(MachineModel::IIe);
    consoleClear();
}

// --- The settings file.

const char* const settingKeys[] = {"Sound", "HardDisk", "Video", "Console", "LanguageCard", "HighParallel",
                                   "Charset", "ParallelOutput", "DefaultBios", "Delay", "ShiftMod", "ShiftManip",
                                   "Joystick", "Palette", "PrtScF8", "TweakBksp", "[Tandrel]", ""};
// Values are paired with keys at random, so many do not suit their key. $FFFF is the largest
// 16-bit number, $10000 is one more, and $12zz stops being hexadecimal halfway.
const char* const settingValues[] = {"Yes", "No", "Color", "Mono", "Amber", "Green", "USA", "Denmark2",
                                     "EGA", "IIgs", "$", "$FFFF", "$10000", "$12zz", "PRN", "a.txt", ""};

std::string randomSettings(std::mt19937& rng) {
    std::string text;
    switch (rng() % 3) {
    case 0: {
        const Bytes bytes = randomBytes(rng, rng() % 2000);
        text.assign(bytes.begin(), bytes.end());
        break;
    }
    case 1:
        for (int line = int(rng() % 40); line > 0; --line) {
            text += settingKeys[rng() % std::size(settingKeys)];
            if (rng() % 8) text += '=';
            text += settingValues[rng() % std::size(settingValues)];
            if (rng() % 6 == 0) text += std::string(rng() % 300, char(rng() % 2 ? 'x' : rng()));
            if (rng() % 10 == 0) text += char(rng());
            // A third of the lines end in CR LF, a twelfth (an eighth of the other two thirds) in
            // CR alone, and the rest in LF.
            text += rng() % 3 == 0 ? "\r\n" : rng() % 8 == 0 ? "\r" : "\n";
        }
        break;
    default:
        // Lengths about the reader's limit.
        text.assign(settingsMaxFileLength - 2 + rng() % 5, 'S');
        // The longer of the two lines is 12 bytes, so this bound keeps the copy inside the text.
        // Steps of 1 to 400 let a later line overwrite part of an earlier one.
        for (size_t at = 0; at + 12 < text.size(); at += 1 + rng() % 400) {
            const char* line = rng() % 2 ? "\nSound=No\n" : "\nDelay=$1234";
            std::memcpy(text.data() + at, line, std::strlen(line));
        }
    }
    return text;
}

TEST(BadSettingsFile, RandomFilesLeaveEveryOptionInRangeAndTheFileAsItWas) {
    ScratchDir dir(ScratchDir::Current::Enter);
    ASSERT_TRUE(dir.ok());
    std::mt19937 rng(0x5E7);
    for (int iteration = 0; iteration < 60; ++iteration) {
        SCOPED_TRACE(iteration);
        resetMachineAndDevicesForTest(MachineModel::IIe);
        const std::string text = randomSettings(rng);
        const Bytes file(text.begin(), text.end());
        dir.write(settingsFileName, file);
        readSettingsFile();
        EXPECT_EQ(dir.read(settingsFileName), file);
        EXPECT_EQ(dir.entryCount(), 1u);
        expectMachineInRange();
        // What was read is written so that it reads back the same.
        writeSettingsFile();
        // The written file may differ from the random one. What must hold is that reading it and
        // writing again gives the same bytes.
        const Bytes written = dir.read(settingsFileName);
        readSettingsFile();
        writeSettingsFile();
        EXPECT_EQ(dir.read(settingsFileName), written);
        EXPECT_EQ(dir.entryCount(), 1u);
    }
    resetMachineAndDevicesForTest(MachineModel::IIe);
}

// --- Program files.

TEST(BadProgramFile, RandomPg2FilesLoadOrChangeNothing) {
    ScratchDir dir;
    ASSERT_TRUE(dir.ok());
    const std::vector<size_t> lengths = {0, 1, 2, 3, 4, 5, 256, 0xBFFF, 65539, 65540, 65541, 65542, 70000};
    std::mt19937 rng(0xB10AD);
    for (int iteration = 0; iteration < 40; ++iteration) {
        SCOPED_TRACE(iteration);
        resetMachineAndDevicesForTest(MachineModel::IIe);
        size_t length = lengths[rng() % lengths.size()];
        if (length > 300 && rng() % 2) length = rng() % length;
        const Bytes file = randomBytes(rng, length);
        const std::string path = dir.write("prog.pg2", file);
        const MemoryImage before = memoryImage();
        const uint16_t loaded = bloadPg2(path.c_str());
        EXPECT_EQ(readFile(path), file);
        // Four header bytes come first, and 65540 is those four plus 65536 data bytes, the whole
        // address space. Anything shorter or longer must be refused with main RAM unchanged.
        if (length < 4 || length > 65540) {
            EXPECT_EQ(loaded, nothingLoaded);
            EXPECT_EQ(std::memcmp(memoryImage().mainRam, before.mainRam, sizeof before.mainRam), 0);
            continue;
        }
        EXPECT_EQ(loaded, uint16_t(file[0] | file[1] << 8));
        // Main RAM holds the bytes that landed below $C000, and nothing else changed there.
        std::vector<int> expected(0xC000, -1);
        for (size_t i = 4; i < file.size(); ++i) {
            // The address wraps at 16 bits: with a load address of $FFFE, the third data byte
            // lands at $0000. With at most 65536 data bytes no address is hit twice.
            const uint16_t at = uint16_t(loaded + (i - 4));
            if (at < 0xC000) expected[at] = file[i];
        }
        for (uint32_t at = 0; at < 0xC000; ++at) {
            const int want = expected[at] < 0 ? before.mainRam[at] : expected[at];
            // Stops at the first difference, so one misplaced load does not print thousands of
            // failures.
            if (memoryImage().mainRam[at] != want) {
                ADD_FAILURE() << "at $" << std::hex << at;
                break;
            }
        }
    }
    EXPECT_EQ(dir.entryCount(), 1u);
}

TEST(BadProgramFile, RandomApplesoftFilesLoadOrChangeNothing) {
    ScratchDir dir;
    ASSERT_TRUE(dir.ok());
    std::mt19937 rng(0xF9);
    for (int iteration = 0; iteration < 40; ++iteration) {
        SCOPED_TRACE(iteration);
        resetMachineAndDevicesForTest(MachineModel::IIe);
        const uint16_t start = rng() % 4 ? uint16_t(0x0801) : uint16_t(0x0200 + rng() % 0xB000);
        // The loader takes its destination from this pointer, stored low byte first. Three runs in
        // four use $0801 and the others an address from $0200 to $B1FF.
        loadMainRam(applesoftStartPointer, {uint8_t(start & 0xFF), uint8_t(start >> 8)});
        Bytes file = randomBytes(rng, rng() % 4 == 0 ? rng() % 4 : rng() % 3000);
        if (file.size() >= 2 && rng() % 2) {
            // A length field that fits, or one just past the bytes there are.
            const uint16_t length = uint16_t(file.size() - 2 + (rng() % 3) - 1);
            // For a 100-byte file, 98 bytes follow the length field, and the field says 97, 98 or
            // 99. In a two-byte file the subtraction can wrap to $FFFF.
            file[0] = uint8_t(length & 0xFF);
            file[1] = uint8_t(length >> 8);
        }
        const std::string path = dir.write("prog.fp", file);
        const MemoryImage before = memoryImage();
        const int result = loadFp(path.c_str());
        EXPECT_EQ(readFile(path), file);
        if (result != 0) {
            EXPECT_EQ(std::memcmp(memoryImage().mainRam, before.mainRam, sizeof before.mainRam), 0);
            EXPECT_EQ(std::memcmp(memoryImage().languageCardRam, before.languageCardRam, sizeof before.languageCardRam), 0);
        } else {
            const uint16_t length = uint16_t(file[0] | file[1] << 8);
            // A file cut short loads what it has, one past $FFFF nothing; the pointer says the length.
            for (size_t i = 0; start + length <= 0xFFFF && i <= length && i + 2 < file.size() && start + i < 0xC000; ++i)
                if (memoryImage().mainRam[start + i] != file[i + 2]) {
                    ADD_FAILURE() << "at offset " << i;
                    break;
                }
            const uint16_t end = uint16_t(memoryImage().mainRam[applesoftEndPointer] |
                                          memoryImage().mainRam[applesoftEndPointer + 1] << 8);
            // The sum is cut to 16 bits like the pointer itself: a start of $0801 with a length of
            // $FFFF gives $0800.
            EXPECT_EQ(end, uint16_t(start + length));
        }
    }
    EXPECT_EQ(dir.entryCount(), 1u);
}

}  // namespace
