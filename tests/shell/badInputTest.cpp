// tests/shell/badInputTest.cpp: seeded random ROM images, and random bytes run as code on each
// model with every card in place. Nothing may crash, a ROM image is only read, and the running
// Apple changes no file but the images it was given and makes none beside them.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <set>
#include <string>
#include <vector>
#include <sys/stat.h>

#include "bus/bus.h"
#include "bus/devices.h"
#include "cards/diskII.h"
#include "cards/floppyCard.h"
#include "cards/massStorage.h"
#include "cards/mockingboard.h"
#include "cards/printer.h"
#include "cpu/cpu.h"
#include "display/display.h"
#include "persist/persist.h"
#include "platform/platform.h"
#include "shell/machine.h"
#include "shell/shell.h"
#include "support/machineForTest.h"
#include "support/randomInput.h"
#include "support/scratchDir.h"

namespace {

using Bytes = std::vector<uint8_t>;

// Names alone, from the top level of the folder. A changed file does not show here; contents are
// compared separately.
std::set<std::string> entries(const ScratchDir& dir) {
    std::set<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(dir.root())) names.insert(entry.path().filename());
    return names;
}

// Two exact lengths select the IIe. Any other, even one byte off such as 16127 or 16129, has to
// come up as a II.
MachineModel modelForLength(size_t length) {
    return length == 16128 || length == 32768 ? MachineModel::IIe : MachineModel::II;
}

TEST(BadRomImage, AnyLengthAndContentLoadsAndRuns) {
    ScratchDir dir(ScratchDir::Current::Enter);
    ASSERT_TRUE(dir.ok());
    // The lengths that matter are tried exactly and one byte to either side, where a wrong bound
    // on the copy would show.
    const std::vector<size_t> lengths = {1, 2, 12287, 12288, 12289, 16127, 16128, 16129,
                                         20479, 20480, 20481, 32767, 32768, 32769, 65536};
    // A fixed seed repeats the same sequence on every run. Since the iterations share it, a
    // failing one can be reproduced only by running those before it too.
    std::mt19937 rng(0x12011);
    for (int iteration = 0; iteration < 30; ++iteration) {
        SCOPED_TRACE(iteration);
        // The first 15 iterations go through the list, the other 15 draw a length from 1 to 40000.
        const size_t length = iteration < int(lengths.size()) ? lengths[size_t(iteration)] : 1 + rng() % 40000;
        const Bytes rom = randomBytes(rng, length);
        const std::string path = dir.write("random.rom", rom);
        // The model beforehand is drawn at random, so the check after loading shows that the
        // length decides and not what was set before.
        resetMachineForTest(rng() % 2 ? MachineModel::IIe : MachineModel::II);
        resetShell();
        ASSERT_TRUE(initMachine(path.c_str()));
        EXPECT_EQ(machineModel(), modelForLength(length));
        EXPECT_EQ(readFile(path), rom);
        // Its vectors are random too: the processor runs whatever they point at.
        runFrames(2);
        // Each iteration overwrites random.rom, so one entry means that the random code left no
        // file behind.
        EXPECT_EQ(dir.entryCount(), 1u);
    }
    consoleClear();
}

// The images the running Apple may reach; the read-only ones must come through untouched.
struct HostFiles {
    std::string name;
    Bytes bytes;
    // Set to mode 0444 before the first run, and compared with bytes after each run.
    bool readOnly;
};

// Whatever state the code left, its image loads back: memory comes back as it was, and from
// then on saving and loading go round unchanged (a load marks the track buffer stale).
void expectStateRoundTrip(const ScratchDir& dir) {
    ASSERT_EQ(saveStateImage("state.pgx"), stateImageOk);
    const Bytes first = dir.read("state.pgx");
    ASSERT_EQ(loadStateImage("state.pgx"), stateImageOk);
    ASSERT_EQ(saveStateImage("state.pgx"), stateImageOk);
    const Bytes second = dir.read("state.pgx");
    ASSERT_EQ(loadStateImage("state.pgx"), stateImageOk);
    ASSERT_EQ(saveStateImage("state.pgx"), stateImageOk);
    EXPECT_EQ(dir.read("state.pgx"), second);
    // The Mockingboard's section keeps its timers relative to the cycle of the save.
    constexpr size_t smallSections = 10 + 9 + 25 + 2 * diskDriveRecordSize + printerNameSize + 2 +
                                     stateImageSectionHeaderSize + mockingboardStateSize;
    // The sizes must agree first: std::equal is given no end for the second buffer and would read
    // past a shorter one.
    ASSERT_EQ(second.size(), first.size());
    // The first two saves are compared without their tail, where the first load may change values.
    // The second and third, above, must agree to the last byte.
    EXPECT_TRUE(std::equal(first.begin(), first.end() - smallSections, second.begin()));
    // Left in place, the state file would count as a new entry when the caller compares the
    // folder's listing.
    std::remove(dir.file("state.pgx").c_str());
}

TEST(BadCode, RandomBytesRunOnEveryModelWithEveryCard) {
    ScratchDir dir(ScratchDir::Current::Enter);
    ASSERT_TRUE(dir.ok());
    std::mt19937 rng(0xC0DE);
    // 143360 bytes are 35 tracks of 16 sectors of 256 bytes. The printer's file exists from the
    // start, so printing during a run adds no entry to the folder.
    std::vector<HostFiles> files = {
        {"one.dsk", randomBytes(rng, 143360), false},  {"two.dsk", randomBytes(rng, 143360), true},
        {"hdv1.hdv", randomBytes(rng, 64 * 512), false}, {"hdv2.hdv", randomBytes(rng, 32 * 512), true},
        {"floppy.img", randomBytes(rng, 40 * 512), false}, {printerDeviceFile, {}, false},
    };
    for (const HostFiles& f : files) {
        dir.write(f.name, f.bytes);
        if (f.readOnly) chmod(dir.file(f.name).c_str(), 0444);
    }
    const std::set<std::string> before = entries(dir);
    const Bytes diskRom = builtFirmware("disk.rom");
    const Bytes massRom = builtFirmware("massstor.rom");
    const Bytes parallelRom = builtFirmware("parallel.rom");
    // The choices below repeat after 12 runs: model and track length by 2, card firmware by 4,
    // language card by 3, processor variant by 6. 36 runs therefore go through each combination
    // three times, with new random bytes each time.
    for (int run = 0; run < 36; ++run) {
        SCOPED_TRACE(run);
        const MachineModel model = run % 2 ? MachineModel::IIe : MachineModel::II;
        // A random ROM whose vectors all lead into random RAM.
        Bytes rom = randomBytes(rng, model == MachineModel::IIe ? 16128 : 12288);
        // The last six bytes are the NMI, reset and IRQ vectors, low byte first. A high byte below
        // 0xC0 keeps each target under $C000, in RAM and out of the I/O page and ROM.
        for (size_t vector = rom.size() - 6; vector < rom.size(); vector += 2) {
            rom[vector] = uint8_t(rng());
            rom[vector + 1] = uint8_t(rng() % 0xC0);
        }
        resetMachineForTest(model, rom.data(), rom.size());
        resetShell();
        resetPrinter();
        // Dividing by 2 first gives two neighbouring runs, one on each model, the same variant;
        // run % 3 alone would work too but in a different order.
        cpuSetVariant(uint16_t(run / 2 % 3));
        // The loader gets a bare pointer and no length, so the size is checked here. Without built
        // firmware the run goes on with no ROM for that card.
        if (diskRom.size() == 256 && run % 4 < 2) loadDiskRom(diskRom.data());
        if (massRom.size() == 256 && run % 4 < 2) loadMassStorageRom(massRom.data());
        if (parallelRom.size() == 256) loadParallelRom(parallelRom.data());
        setLanguageCardDisabled(run % 3 == 2);
        setHardDiskEnabled(true);
        diskInit();
        setDiskTrackLength(run % 2 ? 6656 : 6250);
        ASSERT_TRUE(setDriveFileName(1, "one.dsk"));
        ASSERT_TRUE(setDriveFileName(2, "two.dsk"));
        openDrive(1);
        openDrive(2);
        resetMassStorage();
        massStorageInit();
        resetFloppyCard();
        MemoryImage& memory = memoryImageForLoading();
        for (uint8_t& b : memory.mainRam) b = uint8_t(rng());
        // Loads and stores of the I/O page scattered through, so the cards see plenty of traffic.
        // Small values (commands, units) go to the card registers now and then.
        for (int i = 0; i < 4000; ++i) {
            // The longest sequence written is five bytes, so stopping short of the end keeps both
            // copies inside mainRam.
            const size_t at = rng() % (sizeof memory.mainRam - 5);
            // Absolute and X-indexed LDA and STA, then BIT and INC, so the I/O page is read,
            // written, and both within one instruction.
            const uint8_t opcodes[] = {0xAD, 0x8D, 0xBD, 0x9D, 0x2C, 0xEE};
            // Three times in four the address is from $C0D0 to $C0FF, the I/O ranges of slots 5 to
            // 7; otherwise it is anywhere in the page.
            const uint8_t low = uint8_t(rng() % 4 ? 0xD0 + rng() % 0x30 : rng());
            if (rng() % 2) {
                // LDA with a constant, then STA to the I/O page. Half of the constants are 0 to 3.
                const uint8_t load[] = {0xA9, uint8_t(rng() % 2 ? rng() % 4 : rng()), 0x8D, low, 0xC0};
                std::copy(std::begin(load), std::end(load), memory.mainRam + at);
            } else {
                const uint8_t access[] = {opcodes[rng() % std::size(opcodes)], low, 0xC0};
                std::copy(std::begin(access), std::end(access), memory.mainRam + at);
            }
        }
        for (uint8_t& b : memory.auxRam) b = uint8_t(rng());
        for (uint8_t& b : memory.languageCardRam) b = uint8_t(rng());
        runFrames(6);
        if (run % 4 == 0) expectStateRoundTrip(dir);
        // Drives and hard disks are closed before the files are read back, so whatever closing
        // writes is covered by the checks too.
        closeAllDrives();
        massStorageShutdown();
        for (const HostFiles& f : files) {
            if (f.readOnly) {
                EXPECT_EQ(dir.read(f.name), f.bytes) << f.name;
            }
        }
        EXPECT_EQ(entries(dir), before);
    }
    for (const HostFiles& f : files) chmod(dir.file(f.name).c_str(), 0644);
    // Machine and cards are shared by the whole test program, so they are put back for the tests
    // that follow.
    setLanguageCardDisabled(false);
    resetMachineForTest(MachineModel::IIe);
    resetMassStorage();
    resetFloppyCard();
    consoleClear();
}

// Our own firmware boots random disks: the boot sector it loads and runs is random code.
TEST(BadCode, RandomDisksBootOnOurFirmware) {
    const Bytes diskRom = builtFirmware("disk.rom"), massRom = builtFirmware("massstor.rom");
    const Bytes parallelRom = builtFirmware("parallel.rom");
    const Bytes romIIe = builtFirmware("system2e.rom"), romII = builtFirmware("system2plus.rom");
    // Unlike the test above, which can do without card firmware, this one has nothing to boot from
    // if a ROM is missing.
    if (diskRom.size() != 256 || massRom.size() != 256 || parallelRom.size() != 256 || romIIe.empty() || romII.empty())
        GTEST_SKIP() << "the firmware was not built";
    ScratchDir dir(ScratchDir::Current::Enter);
    ASSERT_TRUE(dir.ok());
    std::mt19937 rng(0xB007);
    for (int run = 0; run < 8; ++run) {
        SCOPED_TRACE(run);
        const MachineModel model = run % 2 ? MachineModel::IIe : MachineModel::II;
        const Bytes floppy = randomBytes(rng, 143360), spare = randomBytes(rng, 143360);
        const Bytes hardDisk = randomBytes(rng, 32 * 512);
        dir.write("boot.dsk", floppy);
        dir.write("spare.po", spare);
        dir.write("boot.hdv", hardDisk);
        chmod(dir.file("spare.po").c_str(), 0444);
        // Runs 2, 3, 6 and 7 protect the hard disk, so both models meet it writable and read-only.
        if (run % 4 >= 2) chmod(dir.file("boot.hdv").c_str(), 0444);
        const std::set<std::string> before = entries(dir);
        const Bytes& rom = model == MachineModel::IIe ? romIIe : romII;
        resetMachineForTest(model, rom.data(), rom.size());
        resetShell();
        resetPrinter();
        loadDiskRom(diskRom.data());
        loadMassStorageRom(massRom.data());
        loadParallelRom(parallelRom.data());
        // Off in runs 0, 3 and 6, so the floppy's boot sector also gets its turn.
        setHardDiskEnabled(run % 3 != 0);
        diskInit();
        ASSERT_TRUE(setDriveFileName(1, "boot.dsk"));
        ASSERT_TRUE(setDriveFileName(2, "spare.po"));
        openDrive(1);
        openDrive(2);
        resetMassStorage();
        ASSERT_TRUE(setHardDiskFileName(0, "boot.hdv"));
        ASSERT_TRUE(setHardDiskFileName(1, ""));
        massStorageInit();
        resetFloppyCard();
        runFrames(40);
        closeAllDrives();
        massStorageShutdown();
        EXPECT_EQ(dir.read("spare.po"), spare);
        if (run % 4 >= 2) {
            EXPECT_EQ(dir.read("boot.hdv"), hardDisk);
        }
        std::set<std::string> after = entries(dir);
        after.erase(printerDeviceFile);
        EXPECT_EQ(after, before);
        // The next run writes new images under the same names, which needs write permission again.
        chmod(dir.file("spare.po").c_str(), 0644);
        chmod(dir.file("boot.hdv").c_str(), 0644);
    }
    setLanguageCardDisabled(false);
    resetMachineForTest(MachineModel::IIe);
    resetMassStorage();
    resetFloppyCard();
    consoleClear();
}

}  // namespace
