// tests/persist/stateImageTest.cpp: machine-state images saved, loaded into a changed machine,
// and refused or tamed when they are damaged. "Unchanged" is checked by saving the machine
// before and after a refused load: the image holds everything a load could touch.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "bus/bus.h"
#include "bus/devices.h"
#include "cards/diskII.h"
#include "cards/printer.h"
#include "cpu/cpu.h"
#include "display/display.h"
#include "persist/persist.h"
#include "shell/shell.h"
#include "shell/shellTestDir.h"
#include "support/machineForTest.h"
#include "support/wozFiles.h"

namespace {

using Bytes = std::vector<unsigned char>;

// Where the fields of a //e image with the language card sit.
constexpr size_t speakerAt = 4;
constexpr size_t modelAt = 6;
constexpr size_t romNameAt = 8;
constexpr size_t switchesAt = 147592;
constexpr size_t displayAt = 147602;
constexpr size_t processorAt = 147611;
constexpr size_t drivesAt = 147636;
constexpr size_t printerNameAt = 147848;
constexpr size_t hardDiskAt = 147976;
constexpr size_t sectorImageBytes = 143360;


void writeBytes(const std::string& path, const Bytes& bytes) { ASSERT_TRUE(writeFile(path, bytes)) << path; }

// A //e in a state unlike power-on in every stored field.
void makeDistinctiveMachine(const ShellTestDir& dir) {
    resetMachineAndDevicesForTest(MachineModel::IIe);
    MemoryImage& m = memoryImageForLoading();
    for (size_t i = 0; i < sizeof m.mainRam; ++i) m.mainRam[i] = static_cast<uint8_t>(i * 7 + 1);
    for (size_t i = 0; i < sizeof m.auxRam; ++i) m.auxRam[i] = static_cast<uint8_t>(i * 13 + 5);
    for (size_t i = 0; i < sizeof m.languageCardRam; ++i) m.languageCardRam[i] = static_cast<uint8_t>(i * 3 + 2);
    for (size_t i = 0; i < 0x1000; ++i) m.systemRom[i] = static_cast<uint8_t>(i ^ 0x5A);   // $D000-$DFFF
    // LDA #$12, LDX #$34, LDY #$56, SEC, SED, SEI, then a loop on itself
    loadProgram(0x0300, {0xA9, 0x12, 0xA2, 0x34, 0xA0, 0x56, 0x38, 0xF8, 0x78, 0x4C, 0x09, 0x03});
    stepInstructions(9);
    cpuSetBreakpoint(0x1234);
    cpuSetDelay(0x0042);
    SoftSwitches s = softSwitches();
    s.ramRead = s.altZeroPage = s.lcReadRam = s.lcBank2 = s.annunciator3 = s.intCxRom = switchOn;
    s.videoFlags = videoHires | videoPage2 | videoGraphics | videoMixed;
    setSoftSwitches(s);
    setAltCharset(switchOn);
    setColorMode(2);
    selectPalette(3);
    setHiresDisplay(1);
    recomputeDisplayMode();
    setSpeakerEnabled(false);
    setHardDiskEnabled(true);
    setRomFileName("apple2ee.rom");
    dir.write("apple2ee.rom", Bytes(16128, 0));   // a ROM name is remembered only for a file here
    dir.write("one.dsk", Bytes(sectorImageBytes, 0));
    dir.write("two.po", Bytes(sectorImageBytes, 0));
    ASSERT_TRUE(setDriveFileName(1, dir.file("one.dsk").c_str()));
    ASSERT_TRUE(setDriveFileName(2, dir.file("two.po").c_str()));
    ASSERT_EQ(openDrive(1), 0);
    ASSERT_EQ(openDrive(2), 0);
}

TEST(StateImage, RoundTripRestoresEveryStoredField) {
    ShellTestDir dir;
    ASSERT_TRUE(dir.ok());
    makeDistinctiveMachine(dir);
    const std::string path = dir.file("machine.pgx");
    ASSERT_EQ(saveStateImage(path.c_str()), stateImageOk);
    const Bytes saved = readFile(path);
    ASSERT_EQ(saved.size(), 147978u);
    EXPECT_EQ(std::memcmp(saved.data(), "TNDR", 4), 0);

    const CpuState cpu = cpuState();
    const uint8_t p = cpuGetP();
    const SoftSwitches switches = softSwitches();
    const MemoryImage memory = memoryImage();
    const DisplayState display = displayState();
    const std::string drive1 = driveFileName(1), drive2 = driveFileName(2);

    // Another machine altogether, then the image.
    resetMachineAndDevicesForTest(MachineModel::II);
    setRomFileName("other.rom");
    selectPalette(0);
    runFrames(1);
    ASSERT_EQ(loadStateImage(path.c_str()), stateImageOk);

    EXPECT_EQ(machineModel(), MachineModel::IIe);
    const CpuState& now = cpuState();
    EXPECT_EQ(now.a, 0x12);
    EXPECT_EQ(now.x, 0x34);
    EXPECT_EQ(now.y, 0x56);
    EXPECT_EQ(now.pc, cpu.pc);
    EXPECT_EQ(now.s, cpu.s);
    EXPECT_EQ(cpuGetP(), p);
    EXPECT_EQ(now.flagD, 1);
    EXPECT_EQ(now.requests, cpu.requests);
    EXPECT_EQ(now.cycles, cpu.cycles);
    EXPECT_EQ(now.lineStart, cpu.lineStart);
    EXPECT_EQ(now.scanLine, cpu.scanLine);
    EXPECT_EQ(now.frameCount, cpu.frameCount);
    EXPECT_EQ(now.breakpoint, 0x1234);
    EXPECT_EQ(now.breakpointArmed, 1);
    EXPECT_EQ(now.delay, 0x42);
    EXPECT_EQ(std::memcmp(memoryImage().mainRam, memory.mainRam, sizeof memory.mainRam), 0);
    EXPECT_EQ(std::memcmp(memoryImage().auxRam, memory.auxRam, sizeof memory.auxRam), 0);
    EXPECT_EQ(std::memcmp(memoryImage().languageCardRam, memory.languageCardRam, sizeof memory.languageCardRam), 0);
    EXPECT_EQ(std::memcmp(memoryImage().systemRom, memory.systemRom, sizeof memory.systemRom), 0);
    const SoftSwitches& s = softSwitches();
    for (auto field : switchByteFields)
        EXPECT_EQ(s.*field, switches.*field);
    EXPECT_EQ(s.videoFlags, switches.videoFlags);
    const DisplayState& d = displayState();
    EXPECT_EQ(d.col80, display.col80);
    EXPECT_EQ(d.altCharset, switchOn);
    EXPECT_EQ(d.iouFlag, display.iouFlag);
    EXPECT_EQ(d.doubleHires, display.doubleHires);
    EXPECT_EQ(d.hiresRgb, 1);
    EXPECT_EQ(d.colorMode, 2);
    EXPECT_EQ(d.paletteIndex, 3);
    // Mixed hi-res page 2 shows at once, with no switch touched, and every line is redrawn.
    EXPECT_EQ(d.topMode, LineMode::HiRes);
    EXPECT_EQ(d.bottomMode, LineMode::Text40);
    EXPECT_EQ(d.splitLine, mixedSplitLine);
    EXPECT_EQ(d.hiresPageBase, 0x4000);
    for (uint16_t signature : d.lineSignatures) EXPECT_EQ(signature, 0);
    EXPECT_EQ(std::string(driveFileName(1)), drive1);
    EXPECT_EQ(std::string(driveFileName(2)), drive2);
    EXPECT_TRUE(driveHasImage(1));
    EXPECT_TRUE(driveHasImage(2));
    EXPECT_FALSE(speakerEnabled());
    EXPECT_TRUE(hardDiskEnabled());
    EXPECT_EQ(std::string(romFileName()), "apple2ee.rom");

    // Saving straight after loading gives the same file.
    const std::string again = dir.file("again.pgx");
    ASSERT_EQ(saveStateImage(again.c_str()), stateImageOk);
    EXPECT_EQ(readFile(again), saved);
}

struct LengthCase {
    const char* name;
    MachineModel model;
    bool languageCardDisabled;
    size_t length;
};

constexpr LengthCase lengthCases[] = {
    {"iiWithoutLanguageCard", MachineModel::II, true, 66058},
    {"iiWithLanguageCard", MachineModel::II, false, 82442},
    {"iieWithoutLanguageCard", MachineModel::IIe, true, 115210},
    {"iieWithLanguageCard", MachineModel::IIe, false, 147978},
};

// Each layout's length; loaded into the other model, the image's model takes over.
TEST(StateImage, LengthFollowsModelAndLanguageCard) {
    for (const LengthCase& c : lengthCases) {
        SCOPED_TRACE(c.name);
        ShellTestDir dir;
        ASSERT_TRUE(dir.ok());
        resetMachineAndDevicesForTest(c.model);
        setLanguageCardDisabled(c.languageCardDisabled);
        memoryImageForLoading().mainRam[0x1000] = 0xA5;
        const std::string path = dir.file("m.pgx");
        ASSERT_EQ(saveStateImage(path.c_str()), stateImageOk);
        const Bytes saved = readFile(path);
        EXPECT_EQ(saved.size(), c.length);
        EXPECT_EQ(stateImageLength(c.model == MachineModel::IIe, !c.languageCardDisabled), c.length);
        resetMachineAndDevicesForTest(c.model == MachineModel::IIe ? MachineModel::II : MachineModel::IIe);
        setLanguageCardDisabled(c.languageCardDisabled);
        ASSERT_EQ(loadStateImage(path.c_str()), stateImageOk);
        EXPECT_EQ(machineModel(), c.model);
        EXPECT_EQ(memoryImage().mainRam[0x1000], 0xA5);
    }
}

struct RefusedCase {
    const char* name;
    std::function<void(const ShellTestDir&, const std::string& path, const Bytes& good)> make;
    int result;
};

Bytes changed(Bytes bytes, size_t at, std::initializer_list<uint8_t> values) {
    for (uint8_t v : values) bytes[at++] = v;
    return bytes;
}

const std::vector<RefusedCase> refusedCases = {
    {"missingFile", [](const ShellTestDir&, const std::string&, const Bytes&) {}, stateImageNotOpened},
    {"emptyFile", [](const ShellTestDir&, const std::string& p, const Bytes&) { writeBytes(p, {}); },
     stateImageWrongMagic},
    {"shorterThanMagic", [](const ShellTestDir&, const std::string& p, const Bytes&) { writeBytes(p, {'T', 'N', 'D'}); },
     stateImageWrongMagic},
    {"wrongMagic", [](const ShellTestDir&, const std::string& p, const Bytes& g) { writeBytes(p, changed(g, 3, {'X'})); },
     stateImageWrongMagic},
    {"magicOnly", [](const ShellTestDir&, const std::string& p, const Bytes&) { writeBytes(p, {'T', 'N', 'D', 'R'}); },
     stateImageWrongLayout},
    {"truncatedByOneByte",
     [](const ShellTestDir&, const std::string& p, const Bytes& g) { writeBytes(p, Bytes(g.begin(), g.end() - 1)); },
     stateImageWrongLayout},
    {"truncatedInsideMainRam",
     [](const ShellTestDir&, const std::string& p, const Bytes& g) { writeBytes(p, Bytes(g.begin(), g.begin() + 30000)); },
     stateImageWrongLayout},
    {"oneByteTooMany",
     [](const ShellTestDir&, const std::string& p, const Bytes& g) {
         Bytes longer = g;
         longer.push_back(0);
         writeBytes(p, longer);
     },
     stateImageWrongLayout},
    {"modelWordTwo", [](const ShellTestDir&, const std::string& p, const Bytes& g) { writeBytes(p, changed(g, modelAt, {2, 0})); },
     stateImageWrongLayout},
    {"modelIIWithIIeLength",
     [](const ShellTestDir&, const std::string& p, const Bytes& g) { writeBytes(p, changed(g, modelAt, {0, 0})); },
     stateImageWrongLayout},
    {"savedWithoutLanguageCard",
     [](const ShellTestDir&, const std::string& p, const Bytes& g) { writeBytes(p, Bytes(g.begin(), g.begin() + 115210)); },
     stateImageWrongLayout},
    {"directory", [](const ShellTestDir&, const std::string& p, const Bytes&) { mkdir(p.c_str(), 0700); },
     stateImageNotOpened},
    {"fifoDoesNotBlock", [](const ShellTestDir&, const std::string& p, const Bytes&) { mkfifo(p.c_str(), 0600); },
     stateImageNotOpened},
};

TEST(StateImage, DamagedFilesAreRefusedAndChangeNothing) {
    for (const RefusedCase& c : refusedCases) {
        SCOPED_TRACE(c.name);
        ShellTestDir dir;
        ASSERT_TRUE(dir.ok());
        makeDistinctiveMachine(dir);
        const std::string before = dir.file("before.pgx");
        ASSERT_EQ(saveStateImage(before.c_str()), stateImageOk);
        const Bytes good = readFile(before);
        const std::string bad = dir.file("bad.pgx");
        c.make(dir, bad, good);
        const CpuState cpu = cpuState();
        EXPECT_EQ(loadStateImage(bad.c_str()), c.result);
        const std::string after = dir.file("after.pgx");
        ASSERT_EQ(saveStateImage(after.c_str()), stateImageOk);
        EXPECT_EQ(readFile(after), good);
        EXPECT_EQ(cpuState().cycles, cpu.cycles);
        EXPECT_TRUE(driveHasImage(1));
    }
    EXPECT_EQ(loadStateImage(nullptr), stateImageNotOpened);
    EXPECT_EQ(loadStateImage(""), stateImageNotOpened);
}

struct TamedCase {
    const char* name;
    std::function<void(Bytes&, const ShellTestDir&)> patch;
    std::function<void(const ShellTestDir&)> check;
};

void putText(Bytes& image, size_t at, const std::string& text) {
    std::memcpy(image.data() + at, text.c_str(), text.size() + 1);
}

const std::vector<TamedCase> tamedCases = {
    {"anyNonZeroSwitchByteIsOn",
     [](Bytes& b, const ShellTestDir&) { std::memset(b.data() + switchesAt, 0x01, 10); },
     [](const ShellTestDir&) {
         const SoftSwitches& s = softSwitches();
         for (auto field : switchByteFields)
             EXPECT_EQ(s.*field, switchOn);
     }},
    {"displayBytesOutOfRange",
     [](Bytes& b, const ShellTestDir&) { std::memset(b.data() + displayAt, 0xFF, displaySectionSize); },
     [](const ShellTestDir&) {
         EXPECT_EQ(softSwitches().videoFlags, videoHires | videoPage2 | videoGraphics | videoMixed);
         EXPECT_EQ(displayState().col80, switchOn);
         EXPECT_LT(colorMode(), colorModeCount);
         EXPECT_LT(currentPalette(), paletteCount);
     }},
    {"romNameWithoutTerminatorKeepsTheCurrent",
     [](Bytes& b, const ShellTestDir&) { std::memset(b.data() + romNameAt, 'A', 128); },
     [](const ShellTestDir&) { EXPECT_EQ(std::string(romFileName()), "current.rom"); }},
    {"printerFileFromImageNotTaken",
     [](Bytes& b, const ShellTestDir& dir) { putText(b, printerNameAt, dir.file("elsewhere.txt")); },
     [](const ShellTestDir&) { EXPECT_EQ(std::string(printerFileName()), "mine.txt"); }},
    {"printerNameWithoutTerminator",
     [](Bytes& b, const ShellTestDir&) { std::memset(b.data() + printerNameAt, 'P', 128); },
     [](const ShellTestDir&) { EXPECT_EQ(std::string(printerFileName()), "mine.txt"); }},
    {"printerDeviceTaken",
     [](Bytes& b, const ShellTestDir&) { putText(b, printerNameAt, "prn"); },
     [](const ShellTestDir&) { EXPECT_EQ(std::string(printerFileName()), "prn"); }},
    {"driveNameWithoutTerminator",
     [](Bytes& b, const ShellTestDir&) { std::memset(b.data() + drivesAt, 'x', diskFileNameSize); },
     [](const ShellTestDir&) {
         EXPECT_FALSE(driveHasImage(1));
         EXPECT_EQ(std::string(driveFileName(1)), "");
     }},
    {"driveNamingAMissingFileCreatesNothing",
     [](Bytes& b, const ShellTestDir& dir) { putText(b, drivesAt + diskDriveRecordSize, dir.file("ghost.dsk")); },
     [](const ShellTestDir& dir) {
         EXPECT_FALSE(driveHasImage(2));
         EXPECT_FALSE(std::filesystem::exists(dir.file("ghost.dsk")));
     }},
    {"driveFieldsClamped",
     [](Bytes& b, const ShellTestDir&) {
         uint8_t* record = b.data() + drivesAt;
         record[96] = 0xFF, record[97] = 0x7F;     // head position
         record[98] = 0xFF, record[99] = 0xFF;     // phase
         record[100] = 0x34, record[101] = 0x12;   // q6
         record[102] = 0x05;                        // motor
         record[86] = 0x77;                         // image kind
         record[80] = 0x00, record[81] = 0x00;      // a descriptor: standard input
         std::memset(record + 82, 0xFF, 4);         // file length
     },
     [](const ShellTestDir&) {
         const DiskDrive& d = diskDrive(1);
         EXPECT_LE(d.headPosition, 70);
         EXPECT_GE(d.headPosition, 0);
         EXPECT_LE(d.phase, 3);
         EXPECT_EQ(d.q6, 1);
         EXPECT_EQ(d.motorOn, 1);
         EXPECT_LE(static_cast<uint16_t>(d.imageKind), static_cast<uint16_t>(ImageKind::Woz));
         EXPECT_TRUE(driveHasImage(1));
         EXPECT_NE(d.fileHandle, 0) << "the image is reopened by name, never by the stored descriptor";
         EXPECT_EQ(d.fileLength, sectorImageBytes);
     }},
    {"lineStartFarFromTheCycles",
     [](Bytes& b, const ShellTestDir&) {
         uint8_t* cpu = b.data() + processorAt;
         std::memcpy(cpu + 8, "\x00\x00\x00\x80", 4);    // cycles $80000000
         std::memcpy(cpu + 12, "\x00\x00\x00\x00", 4);   // line start 0
     },
     [](const ShellTestDir&) {
         EXPECT_EQ(cpuState().cycles, 0x80000000u);
         EXPECT_EQ(cpuState().lineStart, 0x80000000u);
     }},
    {"speakerAndHardDiskWordsAnyNonZero",
     [](Bytes& b, const ShellTestDir&) {
         b[speakerAt] = 0x34, b[speakerAt + 1] = 0x12;
         b[hardDiskAt] = 0x05, b[hardDiskAt + 1] = 0x00;
     },
     [](const ShellTestDir&) {
         EXPECT_TRUE(speakerEnabled());
         EXPECT_FALSE(hardDiskEnabled());
     }},
};

// Values no saved machine holds are tamed on the way in; nothing reaches past a field.
TEST(StateImage, OutOfRangeValuesAreTamed) {
    for (const TamedCase& c : tamedCases) {
        SCOPED_TRACE(c.name);
        ShellTestDir dir;
        ASSERT_TRUE(dir.ok());
        makeDistinctiveMachine(dir);
        const std::string path = dir.file("m.pgx");
        ASSERT_EQ(saveStateImage(path.c_str()), stateImageOk);
        Bytes image = readFile(path);
        c.patch(image, dir);
        writeBytes(path, image);
        setRomFileName("current.rom");
        setPrinterFileName("mine.txt");
        ASSERT_EQ(loadStateImage(path.c_str()), stateImageOk);
        c.check(dir);
    }
}

// The earlier file survives any save that cannot finish; no half-written file is left.
TEST(StateImage, FailedSaveKeepsTheEarlierFile) {
    ShellTestDir dir;
    ASSERT_TRUE(dir.ok());
    makeDistinctiveMachine(dir);
    const std::string path = dir.file("keep.pgx");
    const Bytes old = {'o', 'l', 'd'};
    writeBytes(path, old);
    ASSERT_EQ(chmod(path.c_str(), 0640), 0);
    const size_t entries = dir.entryCount();

    struct rlimit saved {};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
    const auto previousHandler = signal(SIGXFSZ, SIG_IGN);   // a write past the limit then just fails
    struct rlimit small = saved;
    small.rlim_cur = 4096;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    const int result = saveStateImage(path.c_str());
    setrlimit(RLIMIT_FSIZE, &saved);
    signal(SIGXFSZ, previousHandler);
    EXPECT_EQ(result, stateImageNotOpened);
    EXPECT_EQ(readFile(path), old);
    EXPECT_EQ(dir.entryCount(), entries);

    EXPECT_EQ(saveStateImage(dir.file("no/such/folder/x.pgx").c_str()), stateImageNotOpened);
    ASSERT_EQ(mkdir(dir.file("folder.pgx").c_str(), 0700), 0);
    EXPECT_EQ(saveStateImage(dir.file("folder.pgx").c_str()), stateImageNotOpened);
    EXPECT_TRUE(std::filesystem::is_directory(dir.file("folder.pgx")));
    EXPECT_EQ(saveStateImage(nullptr), stateImageNotOpened);
    EXPECT_EQ(saveStateImage(""), stateImageNotOpened);

    // A save that succeeds replaces the file and keeps its permissions.
    ASSERT_EQ(saveStateImage(path.c_str()), stateImageOk);
    EXPECT_EQ(readFile(path).size(), 147978u);
    struct stat info {};
    ASSERT_EQ(stat(path.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0640u);
    EXPECT_EQ(dir.entryCount(), entries + 1);   // the folder made above
}

// A WOZ image in a drive is reattached by a load, as a WOZ image: its length is one of its own.
TEST(StateImage, WozImageIsReattached) {
    ShellTestDir dir;
    ASSERT_TRUE(dir.ok());
    resetMachineAndDevicesForTest(MachineModel::IIe);
    const Bytes woz = wozFromSectorImage(2, Bytes(sectorImageBytes, 0x5A));
    dir.write("disk.woz", woz);
    ASSERT_TRUE(setDriveFileName(1, dir.file("disk.woz").c_str()));
    ASSERT_EQ(openDrive(1), 0);
    ASSERT_EQ(driveImageKind(1), ImageKind::Woz);
    const std::string path = dir.file("machine.pgx");
    ASSERT_EQ(saveStateImage(path.c_str()), stateImageOk);
    closeAllDrives();
    resetMachineAndDevicesForTest(MachineModel::IIe);
    ASSERT_EQ(loadStateImage(path.c_str()), stateImageOk);
    EXPECT_EQ(std::string(driveFileName(1)), dir.file("disk.woz"));
    EXPECT_TRUE(driveHasImage(1));
    EXPECT_EQ(driveImageKind(1), ImageKind::Woz);
    EXPECT_EQ(readFile(dir.file("disk.woz")), woz);
}

}  // namespace
