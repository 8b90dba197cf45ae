// tests/persist/stateImageTest.cpp: machine-state images saved, loaded into a changed machine,
// and refused or tamed when they are damaged. "Unchanged" is checked by saving the machine
// before and after a refused load: the image holds everything a load could touch.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "bus/bus.h"
#include "bus/devices.h"
#include "cards/diskII.h"
#include "cards/mockingboard.h"
#include "cards/printer.h"
#include "cpu/cpu.h"
#include "display/display.h"
#include "persist/persist.h"
#include "platform/files.h"
#include "shell/shell.h"
#include "shell/shellTestDir.h"
#include "support/machineForTest.h"
#include "support/wozFiles.h"

namespace {

// The machine's default Mockingboard in slot 4 stores its section after the fixed layout.
constexpr size_t defaultCardSections = stateImageSectionHeaderSize + mockingboardStateSize;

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
    ASSERT_EQ(saved.size(), 147978u + defaultCardSections);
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
        EXPECT_EQ(saved.size(), c.length + defaultCardSections);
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
    {"sectionLongerThanTheFile",
     [](const ShellTestDir&, const std::string& p, const Bytes& g) {
         Bytes longer = g;
         for (uint8_t b : std::initializer_list<uint8_t>{'X', 'Y', 'Z', 'W', 9, 0, 0, 0, 1, 2, 3}) longer.push_back(b);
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

// A section from a newer Tandrel, or a device this one lacks, is stepped over.
TEST(StateImage, UnknownTrailingSectionsAreSkipped) {
    ShellTestDir dir;
    ASSERT_TRUE(dir.ok());
    makeDistinctiveMachine(dir);
    const std::string path = dir.file("machine.pgx");
    ASSERT_EQ(saveStateImage(path.c_str()), stateImageOk);
    Bytes image = readFile(path);
    const Bytes saved = image;
    for (uint8_t b : std::initializer_list<uint8_t>{'N', 'E', 'W', '!', 3, 0, 0, 0, 7, 8, 9, 'E', 'M', 'P', 'T', 0, 0, 0, 0}) image.push_back(b);
    const std::string newer = dir.file("newer.pgx");
    writeBytes(newer, image);
    resetMachineAndDevicesForTest(MachineModel::II);
    ASSERT_EQ(loadStateImage(newer.c_str()), stateImageOk);
    EXPECT_EQ(machineModel(), MachineModel::IIe);
    const std::string again = dir.file("again.pgx");
    ASSERT_EQ(saveStateImage(again.c_str()), stateImageOk);
    EXPECT_EQ(readFile(again), saved);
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
     [](Bytes& b, const ShellTestDir&) { std::memset(b.data() + drivesAt, 'x', diskRecordNameSize); },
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

// The timing is the program's, not the image's: a frame position from the other timing's frame
// is brought into the frame in use, and the image's model gets the processor of that timing.
TEST(StateImage, FramePositionFromTheOtherTimingIsBroughtIntoRange) {
    struct Case { const char* name; CpuTiming saved, loaded; uint16_t line, loadedLine; uint16_t variant; };
    const Case cases[] = {
        {"classicLinePastTheExactFrame", CpuTiming::classic, CpuTiming::exact, 265, 261, 0},
        {"classicLineInsideTheExactFrame", CpuTiming::classic, CpuTiming::exact, 200, 200, 0},
        {"exactLastLineIntoClassic", CpuTiming::exact, CpuTiming::classic, 261, 261, 1},
        {"classicLastLineIntoClassic", CpuTiming::classic, CpuTiming::classic, 266, 266, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ShellTestDir dir;
        ASSERT_TRUE(dir.ok());
        makeDistinctiveMachine(dir);   // an unenhanced //e ROM: NMOS in exact timing
        setMachineTiming(c.saved);
        placeClock(c.line, 30);
        const std::string path = dir.file("m.pgx");
        ASSERT_EQ(saveStateImage(path.c_str()), stateImageOk);
        setMachineTiming(c.loaded);
        ASSERT_EQ(loadStateImage(path.c_str()), stateImageOk);
        EXPECT_EQ(cpuState().scanLine, c.loadedLine);
        EXPECT_EQ(cpuState().cycles - cpuState().lineStart, 30u);
        EXPECT_EQ(cpuGetTiming(), c.loaded);
        EXPECT_EQ(cpuGetVariant(), c.variant);
        const uint32_t before = cpuState().frameCount;
        runFrames(1);   // the frame ends at a line boundary and the next one starts at line 0
        EXPECT_EQ(uint8_t(cpuState().frameCount - before), 1);
        EXPECT_LT(cpuState().scanLine, cpuFrameCycles() / cpuCyclesPerLine);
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
    EXPECT_EQ(readFile(path).size(), 147978u + defaultCardSections);
    struct stat info {};
    ASSERT_EQ(stat(path.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0640u);
    EXPECT_EQ(dir.entryCount(), entries + 1);   // the folder made above
}

// A drive keeps a path of any length; the state image's field holds 79 characters. A longer
// name is recorded by its path from the image's folder when that fits, and a load finds it
// there from any current folder; when even that does not fit, the save says which drive it
// could not record and the record names no image.
TEST(StateImage, ALongDriveNameIsRecordedFromTheImagesFolderOrSaidNotRecorded) {
    ShellTestDir dir;
    ASSERT_TRUE(dir.ok());
    resetMachineAndDevicesForTest(MachineModel::IIe);
    const std::string level(60, 'd');
    const std::string deep = level + "/" + level + "/" + level;
    std::filesystem::create_directories(dir.file(deep));
    const std::string game = dir.write(deep + "/game.dsk", Bytes(sectorImageBytes, 0x33));
    ASSERT_GT(game.size(), size_t(diskRecordNameSize));
    ASSERT_EQ(insertDiskImage(1, game.c_str()), 0);
    EXPECT_EQ(std::string(driveFileName(1)), game);

    StateImageReport report;
    ASSERT_EQ(saveStateImage(dir.file("top.pgx").c_str(), report), stateImageOk);
    EXPECT_TRUE(report.warning);
    ASSERT_EQ(report.lineCount, 1);
    EXPECT_EQ(std::string(report.lines[0]).rfind("Drive 1 not recorded: its name is too long for a state image", 0), 0u)
        << report.lines[0];
    EXPECT_STREQ(report.verdicts[0], "Drive 1 not recorded");
    EXPECT_EQ(readFile(dir.file("top.pgx"))[drivesAt], 0) << "the record names no image";

    const std::string inner = dir.file(deep + "/inner.pgx");
    ASSERT_EQ(saveStateImage(inner.c_str(), report), stateImageOk);
    EXPECT_FALSE(report.warning);
    EXPECT_EQ(report.lineCount, 0);
    const Bytes saved = readFile(inner);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(saved.data() + drivesAt)), "game.dsk");

    closeAllDrives();
    ASSERT_EQ(loadStateImage(inner.c_str(), report), stateImageOk);
    EXPECT_TRUE(driveHasImage(1));
    EXPECT_EQ(std::string(driveFileName(1)), game);
    EXPECT_EQ(diskDrive(1).writeProtected, 0) << "it lies in the image's own folder";
    EXPECT_EQ(std::string(report.lines[0]), "Drive 1: game.dsk reattached.");
    closeAllDrives();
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

// ---- Crafted images: what a state image found on the internet may do to the user's files.

constexpr size_t delayAt = processorAt + 20;

// Turns drive 1's motor on, writes 256 nibbles where the head is, and turns the motor off,
// which sends the track back to the image file: a few bytes of disk-writing code.
void runDiskWriter() {
    loadProgram(0x0300, {
        0xA2, 0x60,               // LDX #$60
        0xBD, 0x89, 0xC0,         // LDA $C089,X  motor on
        0xBD, 0x8E, 0xC0,         // LDA $C08E,X  read mode: the track is loaded
        0xBD, 0x8F, 0xC0,         // LDA $C08F,X  write mode
        0xA0, 0x00,               // LDY #$00
        0xA9, 0x96,               // LDA #$96
        0x9D, 0x8D, 0xC0,         // STA $C08D,X  one nibble
        0x88, 0xD0, 0xF8,         // DEY, BNE back to the LDA
        0xBD, 0x8E, 0xC0,         // LDA $C08E,X  read mode
        0xBD, 0x88, 0xC0,         // LDA $C088,X  motor off: the track goes back
        0x4C, 0x1B, 0x03,         // JMP to itself
    });
    cpuRequestReset();
    runFrames(2);
}

// A //e with both drives empty and the ROM name "current.rom", saved; the bytes come back.
Bytes plainImage(const ShellTestDir& dir) {
    resetMachineAndDevicesForTest(MachineModel::IIe);
    closeAllDrives();
    setDriveFileName(1, "");
    setDriveFileName(2, "");
    setRomFileName("current.rom");
    const std::string path = dir.file("plain.pgx");
    EXPECT_EQ(saveStateImage(path.c_str()), stateImageOk);
    return readFile(path);
}

enum class Reattach : uint8_t { None, WriteProtected, Writable };

struct NamedFile {
    std::string recordName;   // what the image's drive 1 record names
    std::string watched;      // a file that must keep its bytes (or, for a writable disk, change)
};

struct CraftedDriveCase {
    const char* name;
    // Makes the files in the image's folder `home` (also the current folder) and in `away`.
    std::function<NamedFile(const ShellTestDir& home, const ScratchDir& away)> make;
    Reattach reattach;
    bool watchedChanges;
    const char* reportPart;   // part of drive 1's report line
    uint8_t headHalfTrack = 0;
    uint8_t kind = 0;   // the record's image kind; 0 lets the file's name and length decide
    bool unterminated = false;   // the name field filled to its end, with no NUL
};

// A file of a 140K image's length in `home` under `name`, whose path comes back.
NamedFile diskHere(const ShellTestDir& home, const std::string& name) {
    return NamedFile{name, home.write(name, Bytes(143360, 0x5A))};
}

std::string baseName(const std::string& path) { return path.substr(path.rfind('/') + 1); }

const std::vector<CraftedDriveCase> craftedDriveCases = {
    {"ownFolderIsWritable",
     [](const ShellTestDir& home, const ScratchDir&) {
         return NamedFile{"own.nib", home.write("own.nib", Bytes(232960, 0xFF))};
     },
     Reattach::Writable, true, "own.nib reattached."},
    {"absolutePathOutsideIsWriteProtected",
     [](const ShellTestDir&, const ScratchDir& away) {
         const std::string victim = away.write("precious.nib", Bytes(232960, 0xFF));
         return NamedFile{victim, victim};
     },
     Reattach::WriteProtected, false, "write-protected"},
    {"dotDotOutsideIsWriteProtected",
     [](const ShellTestDir&, const ScratchDir& away) {
         const std::string victim = away.write("precious.nib", Bytes(232960, 0xFF));
         return NamedFile{"../" + baseName(away.root()) + "/precious.nib", victim};
     },
     Reattach::WriteProtected, false, "write-protected"},
    {"wozOutsideIsWriteProtected",
     [](const ShellTestDir&, const ScratchDir& away) {
         const std::string victim = away.write("precious.woz", wozFromSectorImage(2, Bytes(sectorImageBytes, 0x77)));
         return NamedFile{victim, victim};
     },
     Reattach::WriteProtected, false, "write-protected"},
    {"wozInOwnFolderIsWritable",
     [](const ShellTestDir& home, const ScratchDir&) {
         return NamedFile{"own.woz", home.write("own.woz", wozFromSectorImage(2, Bytes(sectorImageBytes, 0x77)))};
     },
     Reattach::Writable, true, "own.woz reattached."},
    {"linkHereToAFileOutsideIsWriteProtected",
     [](const ShellTestDir& home, const ScratchDir& away) {
         const std::string victim = away.write("precious.dsk", Bytes(143360, 0x11));
         std::filesystem::create_symlink(victim, home.file("link.dsk"));
         return NamedFile{"link.dsk", victim};
     },
     Reattach::WriteProtected, false, "write-protected"},
    {"linkToAForeignExtensionIsRefused",
     [](const ShellTestDir& home, const ScratchDir& away) {
         const std::string secret = away.write("secret.txt", Bytes(143360, 0x22));
         std::filesystem::create_symlink(secret, home.file("innocent.dsk"));
         return NamedFile{"innocent.dsk", secret};
     },
     Reattach::None, false, "not a disk image's name"},
    {"foreignExtensionIsRefused",
     [](const ShellTestDir& home, const ScratchDir&) {
         return NamedFile{"notes.txt", home.write("notes.txt", Bytes(143360, 0x33))};
     },
     Reattach::None, false, "not a disk image's name"},
    {"shortFileIsRefusedAndNotRaised",
     [](const ShellTestDir& home, const ScratchDir&) {
         return NamedFile{"short.dsk", home.write("short.dsk", Bytes(1000, 0x44))};
     },
     Reattach::None, false, "not a whole disk image"},
    {"oddLengthNibbleIsRefused",
     [](const ShellTestDir& home, const ScratchDir&) {
         return NamedFile{"odd.nib", home.write("odd.nib", Bytes(232961, 0xFF))};
     },
     Reattach::None, false, "not a whole disk image"},
    {"lengthOfAnotherKindIsRefused",
     [](const ShellTestDir& home, const ScratchDir&) {
         return NamedFile{"nibble.dsk", home.write("nibble.dsk", Bytes(232960, 0x66))};
     },
     Reattach::None, false, "not a whole disk image", 0, uint8_t(ImageKind::DosOrder)},
    {"folderIsRefused",
     [](const ShellTestDir& home, const ScratchDir&) {
         std::filesystem::create_directory(home.file("folder.dsk"));
         return NamedFile{"folder.dsk", ""};
     },
     Reattach::None, false, "not a plain file"},
    {"fifoIsRefusedWithoutBlocking",
     [](const ShellTestDir& home, const ScratchDir&) {
         mkfifo(home.file("pipe.dsk").c_str(), 0600);
         return NamedFile{"pipe.dsk", ""};
     },
     Reattach::None, false, "not a plain file"},
    {"missingFileIsNotCreated",
     [](const ShellTestDir& home, const ScratchDir&) { return NamedFile{home.file("ghost.dsk"), ""}; },
     Reattach::None, false, "not reattached"},
    // The head parked on track 35 of a 35-track image: the track lies past the file's end, and
    // an image a state image named is never extended.
    {"writePastTheEndDoesNotExtend",
     [](const ShellTestDir& home, const ScratchDir&) {
         return NamedFile{"tracks35.dsk", home.write("tracks35.dsk", Bytes(143360, 0x55))};
     },
     Reattach::Writable, false, "tracks35.dsk reattached.", 70},
    // A second link in the image's folder may be the user's own disk from anywhere.
    {"hardLinkHereIsWriteProtected",
     [](const ShellTestDir& home, const ScratchDir& away) {
         const std::string victim = away.write("precious.dsk", Bytes(143360, 0x11));
         std::filesystem::create_hard_link(victim, home.file("linked.dsk"));
         return NamedFile{"linked.dsk", victim};
     },
     Reattach::WriteProtected, false, "write-protected (it has other links"},
    // The record's kind is not believed over the file: with no 2MG header, name and length decide.
    {"twoMgKindOnAnOddLengthFileIsRefused",
     [](const ShellTestDir& home, const ScratchDir&) {
         return NamedFile{"odd.2mg", home.write("odd.2mg", Bytes(150001, 0x44))};
     },
     Reattach::None, false, "not a whole disk image", 0, uint8_t(ImageKind::TwoMg)},
    {"twoMgKindOnAPlainImageTakesItsOwnKind",
     [](const ShellTestDir& home, const ScratchDir&) { return diskHere(home, "plain.dsk"); },
     Reattach::Writable, false, "plain.dsk reattached.", 0, uint8_t(ImageKind::TwoMg)},
    // Control characters: C0, DEL, C1 as a byte and in UTF-8. Letters beyond ASCII are fine.
    {"escapeInTheNameIsRefused", [](const ShellTestDir& home, const ScratchDir&) { return diskHere(home, "e\x1b[2J.dsk"); },
     Reattach::None, false, "not reattached: a name with control characters."},
    {"newlineInTheNameIsRefused", [](const ShellTestDir& home, const ScratchDir&) { return diskHere(home, "a\nb.dsk"); },
     Reattach::None, false, "a name with control characters"},
    {"deleteInTheNameIsRefused", [](const ShellTestDir& home, const ScratchDir&) { return diskHere(home, "d\x7f.dsk"); },
     Reattach::None, false, "a name with control characters"},
    {"c1ByteInTheNameIsRefused", [](const ShellTestDir& home, const ScratchDir&) { return diskHere(home, "c\x9b" "2J.dsk"); },
     Reattach::None, false, "a name with control characters"},
    {"c1InUtf8IsRefused", [](const ShellTestDir& home, const ScratchDir&) { return diskHere(home, "c\xc2\x9b" "2J.dsk"); },
     Reattach::None, false, "a name with control characters"},
    {"lettersBeyondAsciiAreWelcome",
     [](const ShellTestDir& home, const ScratchDir&) {
         const std::string name = "caf\xc3\xa9 \xe2\x82\xac\xc4\x80.nib";
         return NamedFile{name, home.write(name, Bytes(232960, 0xFF))};
     },
     Reattach::Writable, true, "reattached."},
    {"nameWithoutTerminatorIsTooLong", [](const ShellTestDir&, const ScratchDir&) { return NamedFile{"", ""}; },
     Reattach::None, false, "Drive 1: not reattached: name too long.", 0, 0, true},
};

// Every case both ways a kernel may offer: with openat2, and without it.
TEST(StateImage, CraftedDriveNamesReachOnlyWhatTheUserPutThere) {
    for (const bool withoutOpenat2 : {false, true})
    for (const CraftedDriveCase& c : craftedDriveCases) {
        SCOPED_TRACE(c.name);
        SCOPED_TRACE(withoutOpenat2 ? "without openat2" : "with openat2");
        simulateNoOpenat2(withoutOpenat2);
        ShellTestDir home;
        ScratchDir away;
        ASSERT_TRUE(home.ok() && away.ok());
        Bytes image = plainImage(home);
        const NamedFile named = c.make(home, away);
        ASSERT_LT(named.recordName.size(), size_t(diskRecordNameSize));
        putText(image, drivesAt, named.recordName);
        if (c.unterminated) std::memset(image.data() + drivesAt, 'n', diskRecordNameSize);
        image[drivesAt + 96] = c.headHalfTrack;
        image[drivesAt + 86] = c.kind;
        writeBytes(home.file("crafted.pgx"), image);
        const Bytes before = named.watched.empty() ? Bytes{} : readFile(named.watched);

        StateImageReport report;
        ASSERT_EQ(loadStateImage(home.file("crafted.pgx").c_str(), report), stateImageOk);
        EXPECT_EQ(driveHasImage(1), c.reattach != Reattach::None);
        if (c.reattach != Reattach::None) {
            EXPECT_EQ(diskDrive(1).writeProtected, c.reattach == Reattach::WriteProtected ? 1 : 0);
        }
        ASSERT_GE(report.lineCount, 2);
        EXPECT_NE(std::string(report.lines[0]).find(c.reportPart), std::string::npos) << report.lines[0];
        EXPECT_EQ(std::string(report.lines[1]), "Drive 2: no image.");

        runDiskWriter();
        closeAllDrives();
        if (!named.watched.empty()) {
            const Bytes after = readFile(named.watched);
            EXPECT_EQ(after.size(), before.size()) << "never raised or extended";
            EXPECT_EQ(after != before, c.watchedChanges);
        }
        EXPECT_FALSE(home.exists("ghost.dsk"));
    }
    simulateNoOpenat2(false);
}

// The disk a state image names lies in the image's own folder, while another thread keeps
// swapping that folder for a link to a folder outside that holds a disk of the same name. Trust
// is decided from what was opened, so whatever the timing, the outside disk is never attached
// for writing. A fixed number of loads bounds the test, with openat2 and without.
TEST(StateImage, AFolderSwappedForALinkNeverLetsAnOutsideDiskBeWritten) {
    for (const bool withoutOpenat2 : {false, true}) {
        SCOPED_TRACE(withoutOpenat2 ? "without openat2" : "with openat2");
        simulateNoOpenat2(withoutOpenat2);
        ShellTestDir home;
        ScratchDir away;
        ASSERT_TRUE(home.ok() && away.ok());
        Bytes image = plainImage(home);
        putText(image, drivesAt, "img/disk.nib");
        image[drivesAt + 86] = 0;   // the kind from the file
        ASSERT_EQ(mkdir(home.file("img").c_str(), 0700), 0);
        home.write("img/disk.nib", Bytes(232960, 0xFF));
        writeBytes(home.file("img/crafted.pgx"), image);
        struct stat outside {};
        ASSERT_EQ(stat(away.write("disk.nib", Bytes(232960, 0xFF)).c_str(), &outside), 0);

        std::atomic<bool> done{false};
        std::thread swapper([&done, &home, &away] {
            const std::string folder = home.file("img"), parked = home.file("img.real");
            while (!done) {
                if (rename(folder.c_str(), parked.c_str()) != 0) continue;
                symlink(away.root().c_str(), folder.c_str());
                unlink(folder.c_str());
                rename(parked.c_str(), folder.c_str());
            }
        });
        int writableOutside = 0;
        for (int load = 0; load < 5000; ++load) {
            StateImageReport report;
            if (loadStateImage(home.file("img/crafted.pgx").c_str(), report) != stateImageOk) continue;
            const DiskDrive& drive = diskDrive(1);
            struct stat held {};
            if (drive.fileHandle >= 0 && drive.writeProtected == 0 && fstat(drive.fileHandle, &held) == 0 &&
                held.st_dev == outside.st_dev && held.st_ino == outside.st_ino)
                ++writableOutside;
            closeAllDrives();
        }
        done = true;
        swapper.join();
        EXPECT_EQ(writableOutside, 0);
    }
    simulateNoOpenat2(false);
}

struct CraftedFieldCase {
    const char* name;
    std::function<void(Bytes&, const ShellTestDir&)> patch;
    std::function<void(const StateImageReport&)> check;
};

bool reportHas(const StateImageReport& report, const char* part) {
    for (int i = 0; i < report.lineCount; ++i)
        if (std::strstr(report.lines[i], part) != nullptr) return true;
    return false;
}

const std::vector<CraftedFieldCase> craftedFieldCases = {
    {"delayFFFFIsHeldToTheMenusLargest",
     [](Bytes& b, const ShellTestDir&) { b[delayAt] = 0xFF, b[delayAt + 1] = 0xFF; },
     [](const StateImageReport&) { EXPECT_EQ(cpuGetDelay(), cpuLargestDelay); }},
    {"delay8000IsHeldToo",
     [](Bytes& b, const ShellTestDir&) { b[delayAt] = 0x00, b[delayAt + 1] = 0x80; },
     [](const StateImageReport&) { EXPECT_EQ(cpuGetDelay(), 0x7FFF); }},
    {"romNameWithFoldersIsNotRemembered",
     [](Bytes& b, const ShellTestDir& home) {
         std::filesystem::create_directory(home.file("sub"));
         home.write("sub/apple.rom", Bytes(12288, 0));
         putText(b, romNameAt, "sub/apple.rom");
     },
     [](const StateImageReport& report) {
         EXPECT_EQ(std::string(romFileName()), "current.rom");
         EXPECT_TRUE(reportHas(report, "not remembered (a name with a folder)"));
     }},
    {"absoluteRomNameIsNotRemembered",
     [](Bytes& b, const ShellTestDir&) { putText(b, romNameAt, "/etc/passwd"); },
     [](const StateImageReport& report) {
         EXPECT_EQ(std::string(romFileName()), "current.rom");
         EXPECT_TRUE(reportHas(report, "/etc/passwd not remembered"));
     }},
    {"romNameOfNoFileHereIsNotRemembered",
     [](Bytes& b, const ShellTestDir&) { putText(b, romNameAt, "nowhere.rom"); },
     [](const StateImageReport& report) {
         EXPECT_EQ(std::string(romFileName()), "current.rom");
         EXPECT_TRUE(reportHas(report, "nowhere.rom not remembered"));
     }},
    {"romNameOfAFolderHereIsNotRemembered",
     [](Bytes& b, const ShellTestDir& home) {
         std::filesystem::create_directory(home.file("dir.rom"));
         putText(b, romNameAt, "dir.rom");
     },
     [](const StateImageReport&) { EXPECT_EQ(std::string(romFileName()), "current.rom"); }},
    {"romNameWithAControlCharacterIsNotRemembered",
     [](Bytes& b, const ShellTestDir& home) {
         home.write("e\x1b[2J.rom", Bytes(12288, 0));
         putText(b, romNameAt, "e\x1b[2J.rom");
     },
     [](const StateImageReport& report) {
         EXPECT_EQ(std::string(romFileName()), "current.rom");
         EXPECT_TRUE(reportHas(report, "not remembered (a name with control characters)"));
     }},
    {"romNameWithoutTerminatorIsTooLong",
     [](Bytes& b, const ShellTestDir&) { std::memset(b.data() + romNameAt, 'r', 128); },
     [](const StateImageReport& report) {
         EXPECT_EQ(std::string(romFileName()), "current.rom");
         EXPECT_TRUE(reportHas(report, "ROM name not remembered (name too long); keeping current.rom."));
     }},
    {"romFileHereIsRemembered",
     [](Bytes& b, const ShellTestDir& home) {
         home.write("apple2ee.rom", Bytes(16128, 0));
         putText(b, romNameAt, "apple2ee.rom");
     },
     [](const StateImageReport& report) {
         EXPECT_EQ(std::string(romFileName()), "apple2ee.rom");
         EXPECT_EQ(report.lineCount, 2) << "nothing to say beyond the drives";
     }},
};

TEST(StateImage, CraftedDelayAndRomNamesAreTamed) {
    for (const CraftedFieldCase& c : craftedFieldCases) {
        SCOPED_TRACE(c.name);
        ShellTestDir home;
        ASSERT_TRUE(home.ok());
        Bytes image = plainImage(home);
        c.patch(image, home);
        writeBytes(home.file("crafted.pgx"), image);
        StateImageReport report;
        ASSERT_EQ(loadStateImage(home.file("crafted.pgx").c_str(), report), stateImageOk);
        c.check(report);
        EXPECT_EQ(report.failure[0], '\0');
    }
}

// A refused load says why, in a line fit for the status row.
TEST(StateImage, RefusedLoadsSayWhy) {
    ShellTestDir home;
    ASSERT_TRUE(home.ok());
    const Bytes image = plainImage(home);
    writeBytes(home.file("short.pgx"), Bytes(image.begin(), image.end() - 1));
    writeBytes(home.file("other.pgx"), {'N', 'O', 'P', 'E'});
    const std::pair<const char*, const char*> cases[] = {
        {"short.pgx", "its length does not fit"},
        {"other.pgx", "not a state image"},
        {"missing.pgx", "No such file"},
    };
    for (const auto& [name, reason] : cases) {
        SCOPED_TRACE(name);
        StateImageReport report;
        EXPECT_NE(loadStateImage(home.file(name).c_str(), report), stateImageOk);
        const std::string failure = report.failure;
        EXPECT_NE(failure.find(name), std::string::npos) << failure;
        EXPECT_NE(failure.find(reason), std::string::npos) << failure;
        EXPECT_EQ(report.lineCount, 0);
    }
}

// A track the Apple changed is in the image file once the state is saved, not only at exit:
// after a crash the two still agree. WOZ images too, which keep their tracks as bits.
TEST(StateImage, SaveWritesTheChangedTrackBackFirst) {
    const std::pair<const char*, Bytes> images[] = {
        {"work.nib", Bytes(232960, 0xFF)},
        {"work.woz", wozFromSectorImage(2, Bytes(sectorImageBytes, 0x5A))},
    };
    for (const auto& [name, blank] : images) {
        SCOPED_TRACE(name);
        ShellTestDir home;
        ASSERT_TRUE(home.ok());
        resetMachineAndDevicesForTest(MachineModel::IIe);
        ASSERT_EQ(insertDiskImage(1, home.write(name, blank).c_str()), 0);
        loadProgram(0x0300, {
            0xA2, 0x60, 0xBD, 0x89, 0xC0, 0xBD, 0x8E, 0xC0, 0xBD, 0x8F, 0xC0,   // motor on, read, write mode
            0xA0, 0x00, 0xA9, 0x96, 0x9D, 0x8D, 0xC0, 0x88, 0xD0, 0xF8,         // 256 nibbles
            0x4C, 0x15, 0x03,                                                   // and wait, motor still on
        });
        runFrames(2);
        ASSERT_EQ(home.read(name), blank) << "the track is still only in memory";
        ASSERT_EQ(saveStateImage(home.file("s.pgx").c_str()), stateImageOk);
        EXPECT_NE(home.read(name), blank);
        closeAllDrives();
    }
}

// A changed track that cannot go back (its WOZ file was removed since it was opened) does not
// stop the save, but the save says so rather than look like a whole success.
TEST(StateImage, ATrackThatCannotBeWrittenBackIsSaidAtTheSave) {
    ShellTestDir home;
    ASSERT_TRUE(home.ok());
    resetMachineAndDevicesForTest(MachineModel::IIe);
    resetShell();
    ASSERT_EQ(insertDiskImage(1, home.write("gone.woz", wozFromSectorImage(2, Bytes(sectorImageBytes, 0x5A))).c_str()), 0);
    ASSERT_EQ(unlink(home.file("gone.woz").c_str()), 0);
    loadProgram(0x0300, {
        0xA2, 0x60, 0xBD, 0x89, 0xC0, 0xBD, 0x8E, 0xC0, 0xBD, 0x8F, 0xC0,   // motor on, read, write mode
        0xA0, 0x00, 0xA9, 0x96, 0x9D, 0x8D, 0xC0, 0x88, 0xD0, 0xF8,         // 256 nibbles
        0x4C, 0x15, 0x03,                                                   // and wait, motor still on
    });
    runFrames(2);
    StateImageReport report;
    ASSERT_EQ(saveStateImage(home.file("s.pgx").c_str(), report), stateImageOk);
    EXPECT_TRUE(report.warning);
    ASSERT_EQ(report.lineCount, 1);
    EXPECT_NE(std::strstr(report.lines[0], "not written"), nullptr) << report.lines[0];
    EXPECT_STREQ(report.verdicts[0], "Drive 1 track not written");
    EXPECT_EQ(exitStatus(), exitOutputNotWritten) << "the run says the disk is behind too";
    resetShell();
    // with a WOZ image in a drive the bit-level drive state follows as a trailing section
    EXPECT_EQ(readFile(home.file("s.pgx")).size(), 147978u + defaultCardSections + stateImageSectionHeaderSize + diskBitStateSize);
    EXPECT_FALSE(home.exists("gone.woz")) << "nothing is made in its place";
    // A save with nothing left to write back is a plain success.
    ASSERT_EQ(saveStateImage(home.file("s.pgx").c_str(), report), stateImageOk);
    EXPECT_FALSE(report.warning);
    EXPECT_EQ(report.lineCount, 0);
    closeAllDrives();
}

// ---- Saves that cannot be made keep the old file and say why.

struct SaveFailureCase {
    const char* name;
    std::function<void(const ShellTestDir&, const std::string& path)> prepare;
    int simulatedError;    // made to fail in our file layer, 0 for a real condition
    const char* reason;    // part of the message
    bool rootIgnoresIt;    // a permission root is not held to
};

const std::vector<SaveFailureCase> saveFailureCases = {
    {"readOnlyFile", [](const ShellTestDir&, const std::string& p) { chmod(p.c_str(), 0444); }, 0,
     "read-only", false},
    {"readOnlyFolder", [](const ShellTestDir& d, const std::string&) { chmod(d.root().c_str(), 0555); }, 0,
     "Permission denied", true},
    {"fullFileSystem", [](const ShellTestDir&, const std::string&) {}, ENOSPC, "No space left", false},
    {"readOnlyFileSystem", [](const ShellTestDir&, const std::string&) {}, EROFS, "Read-only file system", false},
};

// What each writer answers: whether it saved, and the message it leaves.
struct Writer {
    const char* name;
    const char* fileName;
    std::function<std::string(const std::string& path)> save;   // "" when it saved
};

const std::vector<Writer> writers = {
    {"stateImage", "old.pgx",
     [](const std::string& path) {
         StateImageReport report;
         return saveStateImage(path.c_str(), report) == stateImageOk ? std::string() : std::string(report.failure);
     }},
    {"settings", settingsFileName,
     [](const std::string&) {
         const char* reason = "";
         return writeSettingsFile(&reason) ? std::string() : std::string(reason);
     }},
};

TEST(StateImage, FailedSavesKeepTheOldFileAndSayWhy) {
    for (const Writer& w : writers) {
        for (const SaveFailureCase& c : saveFailureCases) {
            SCOPED_TRACE(std::string(w.name) + " " + c.name);
            if (c.rootIgnoresIt && geteuid() == 0) continue;   // root writes into any folder
            ShellTestDir dir;
            ASSERT_TRUE(dir.ok());
            resetMachineAndDevicesForTest(MachineModel::IIe);
            const std::string path = dir.file(w.fileName);
            const Bytes old = {'o', 'l', 'd', '\n'};
            writeBytes(path, old);
            const size_t entries = dir.entryCount();
            c.prepare(dir, path);
            simulateWriteFailure(c.simulatedError);
            const std::string message = w.save(path);
            simulateWriteFailure(0);
            chmod(dir.root().c_str(), 0700);
            EXPECT_NE(message.find(c.reason), std::string::npos) << message;
            EXPECT_EQ(readFile(path), old);
            EXPECT_EQ(dir.entryCount(), entries);
        }
    }
}

// The settings file may be a link to a file kept elsewhere: it is written through, and the
// link stays a link.
TEST(StateImage, SettingsWriteThroughALink) {
    ShellTestDir dir;
    ScratchDir elsewhere;
    ASSERT_TRUE(dir.ok() && elsewhere.ok());
    resetMachineAndDevicesForTest(MachineModel::IIe);
    const std::string target = elsewhere.write("my.ini", {'x'});
    std::filesystem::create_symlink(target, dir.file(settingsFileName));
    setSpeakerEnabled(false);
    ASSERT_TRUE(writeSettingsFile());
    EXPECT_TRUE(std::filesystem::is_symlink(dir.file(settingsFileName)));
    EXPECT_NE(readTextFile(target).find("Sound=No"), std::string::npos);
    EXPECT_EQ(elsewhere.entryCount(), 1u);
}

// A save killed half-way leaves the old file as it was and no temporary file; a leftover of
// the one moment a kill could leave one (between naming the new file and the rename) goes
// with the next save of the same name.
TEST(StateImage, AKilledSaveLeavesNoTemporaryFile) {
    ShellTestDir dir;
    ASSERT_TRUE(dir.ok());
    resetMachineAndDevicesForTest(MachineModel::IIe);
    const std::string path = dir.file("kept.pgx");
    const Bytes old = {'o', 'l', 'd'};
    writeBytes(path, old);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // The kernel ends the process with SIGXFSZ at the first write past 4K: mid-save.
        signal(SIGXFSZ, SIG_DFL);
        struct rlimit small {4096, 4096};
        setrlimit(RLIMIT_FSIZE, &small);
        saveStateImage(path.c_str());
        _exit(0);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFSIGNALED(status)) << "the save was meant to be killed";
    EXPECT_EQ(WTERMSIG(status), SIGXFSZ);
    EXPECT_EQ(readFile(path), old);
    EXPECT_EQ(dir.entryCount(), 1u);

    writeBytes(path + ".tandrel-new", {'l', 'e', 'f', 't'});
    ASSERT_EQ(saveStateImage(path.c_str()), stateImageOk);
    EXPECT_EQ(readFile(path).size(), 147978u + defaultCardSections);
    EXPECT_FALSE(std::filesystem::exists(path + ".tandrel-new"));
    EXPECT_EQ(dir.entryCount(), 1u);
}

}  // namespace
