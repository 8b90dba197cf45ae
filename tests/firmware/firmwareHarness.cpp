// tests/firmware/firmwareHarness.cpp: loading our firmware into a test machine, disk images
// made in the test, and the report a failing boot prints.
#include "firmwareHarness.h"

#include <gtest/gtest.h>
#include <cstdio>
#include <cstring>
#include <iterator>

#include "bus/bus.h"
#include "bus/devices.h"
#include "cards/diskII.h"
#include "cards/massStorage.h"
#include "cpu/cpu.h"
#include "shell/shell.h"
#include "support/golden.h"
#include "support/machineForTest.h"

namespace {
// Indexed by physical sector, giving that sector's place in the image file's track. Physical
// sector 1 is the file's 7th block of 256 bytes counting from 0 in DOS order, and the 8th in
// ProDOS order.
constexpr int dosInterleave[16] = {0, 7, 14, 6, 13, 5, 12, 4, 11, 3, 10, 2, 9, 1, 8, 15};
constexpr int proDosInterleave[16] = {0, 8, 1, 9, 2, 10, 3, 11, 4, 12, 5, 13, 6, 14, 7, 15};
// 35 tracks of 16 sectors of 256 bytes.
constexpr uint32_t floppyBytes = 143360;
}

std::vector<uint8_t> firmwareFile(const char* name) {
    const std::vector<uint8_t> bytes = builtFirmware(name);
    // A non-fatal check: the test is marked failed but goes on with an empty vector, so callers
    // check the size before using the data.
    EXPECT_FALSE(bytes.empty()) << "no assembled firmware at " << firmwarePath(name);
    return bytes;
}

void resetMachineOnRom(MachineModel model, const std::vector<uint8_t>& systemRom) {
    // An image too short to cover $D000-$FFFF, such as the empty one of a failed load, is not
    // passed on.
    if (systemRom.size() < 0x3000) {
        resetMachineForTest(model);
    } else {
        resetMachineForTest(model, systemRom.data(), systemRom.size());   // a //e image fills $C100-$CFFF too
    }
    const std::vector<uint8_t> disk = firmwareFile("disk.rom");
    const std::vector<uint8_t> mass = firmwareFile("massstor.rom");
    const std::vector<uint8_t> parallel = firmwareFile("parallel.rom");
    // The loaders get a bare pointer with no length, so only an image of exactly one 256-byte page
    // is handed over.
    if (disk.size() == 0x100) loadDiskRom(disk.data());
    if (mass.size() == 0x100) loadMassStorageRom(mass.data());
    if (parallel.size() == 0x100) loadParallelRom(parallel.data());
    diskInit();   // the controller as start-up leaves it; the default images are then put away
    closeAllDrives();
    massStorageShutdown();
    resetMassStorage();
}

void resetMachineOnOurFirmware(MachineModel model) {
    resetMachineOnRom(model, firmwareFile(model == MachineModel::IIe ? "system2e.rom" : "system2plus.rom"));
}

// A derived destructor's body runs before the base's, so the image files are let go before
// ScratchDir cleans up.
BootDir::~BootDir() {
    closeAllDrives();
    massStorageShutdown();
}

uint8_t ram(uint16_t address) { return memoryImage().mainRam[address]; }

// Track 2, physical sector 1 in DOS order: 2 * 4096 + 7 * 256 = 9984. The sector must be 0 to 15,
// as the table is read unchecked.
uint32_t sectorOffset(SectorOrder order, int track, int sector) {
    const int* table = order == SectorOrder::Dos ? dosInterleave : proDosInterleave;
    return static_cast<uint32_t>(track * 4096 + table[sector] * 256);
}

std::vector<uint8_t> floppyImage(SectorOrder order, const std::vector<std::vector<uint8_t>>& physicalSectors) {
    std::vector<uint8_t> image(floppyBytes, 0);
    // Sectors past 16 and bytes past 256 are dropped; short sectors and the other tracks stay
    // zero.
    for (size_t p = 0; p < physicalSectors.size() && p < 16; ++p) {
        const uint32_t at = sectorOffset(order, 0, static_cast<int>(p));
        for (size_t i = 0; i < physicalSectors[p].size() && i < 256; ++i) image[at + i] = physicalSectors[p][i];
    }
    return image;
}

void insertFloppy(const std::string& path, uint8_t kind) {
    closeDrive(1);
    // A failed ASSERT leaves only this function, so the calling test carries on unless it checks
    // for the failure.
    ASSERT_TRUE(setDriveFileName(1, path.c_str()));
    ASSERT_EQ(openDrive(1), 0) << "cannot open " << path;
    setDriveImageKind(1, kind);
}

void attachHardDisk(const std::string& path) {
    ASSERT_TRUE(setHardDiskFileName(0, path.c_str()));
    massStorageInit();
    ASSERT_TRUE(hardDiskOpen(0));
    setHardDiskEnabled(true);
}

namespace {
// A text byte as a character: inverse, flashing and MouseText as capitals and punctuation.
char screenCharacter(uint8_t c) {
    if (c < 0x80) {
        // Dropping the top two bits folds inverse and flashing together: $01 and $41 both become
        // "A", while $31 stays "1".
        c &= 0x3F;
        if (c < 0x20) c = static_cast<uint8_t>(c + 0x40);
    } else {
        c &= 0x7F;
    }
    return static_cast<char>(c);
}

// The same under the alternate set that 80 columns use here: inverse small letters stay small,
// and MouseText ($40-$5F) reads as "?".
char alternateCharacter(uint8_t c) {
    // These ranges must be caught first: screenCharacter would turn $61 into "!" instead of "a".
    if (c >= 0x40 && c < 0x60) return '?';
    if (c >= 0x60 && c < 0x80) return static_cast<char>(c);
    return screenCharacter(c);
}

// Rows are interleaved in three groups of eight: row 1 is at $0480, row 8 at $0428 and row 23 at
// $07D0.
uint16_t textRowBase(int row) { return static_cast<uint16_t>(0x0400 + 0x80 * (row % 8) + 0x28 * (row / 8)); }
}  // namespace

std::string textPage() {
    const MemoryImage& m = memoryImage();
    std::string out;
    for (int row = 0; row < 24; ++row) {
        for (int column = 0; column < 40; ++column) out += screenCharacter(m.mainRam[textRowBase(row) + column]);
        out += '\n';
    }
    return out;
}

std::string textPage80() {
    const MemoryImage& m = memoryImage();
    std::string out;
    for (int row = 0; row < 24; ++row) {
        for (int column = 0; column < 80; ++column) {
            // Each address holds two neighbouring columns: columns 0 and 1 both come from the
            // row's first byte, auxiliary then main.
            const uint8_t* bank = column % 2 ? m.mainRam : m.auxRam;
            out += alternateCharacter(bank[textRowBase(row) + column / 2]);
        }
        out += '\n';
    }
    return out;
}

int runUntilText(const char* text, int frames) {
    for (int frame = 0; frame < frames; ++frame) {
        runFrames(1);
        // Looked at only after a frame has run, so success is at least 1. The newline ending each
        // row keeps a text that wraps onto the next row from matching.
        if (textPage().find(text) != std::string::npos) return frame + 1;
    }
    return -1;
}

std::string machineReport() {
    char line[160];
    std::snprintf(line, sizeof line, "PC=%04X A=%02X X=%02X Y=%02X P=%02X S=%02X; bytes at PC:", cpuGetPC(),
                  cpuGetA(), cpuGetX(), cpuGetY(), cpuGetP(), cpuGetStackAddress() & 0xFF);
    std::string out = line;
    setDebuggerGuard(true);   // looking must not touch a switch
    for (int i = 0; i < 8; ++i) {
        // The cast wraps the address, so a PC of $FFFC shows $FFFC-$FFFF and then $0000-$0003.
        std::snprintf(line, sizeof line, " %02X", busRead(static_cast<uint16_t>(cpuGetPC() + i)));
        out += line;
    }
    setDebuggerGuard(false);
    out += "\ntext page:\n" + textPage();
    return out;
}

std::vector<uint8_t> appleText(const char* text) {
    std::vector<uint8_t> bytes;
    for (const char* c = text; *c; ++c) bytes.push_back(static_cast<uint8_t>(*c | 0x80));
    return bytes;
}

// The text needs 1 to 40 characters to stay on row 0. X counts down from the last one, and the
// loop ends when DEX passes 0 to $FF.
std::vector<uint8_t> showTextCode(uint16_t origin, const char* text) {
    const std::vector<uint8_t> characters = appleText(text);
    // The code before the text is 13 bytes, so with origin $0801 the text starts at $080E. The BPL
    // offset $F7 is -9, from offset 11 back to the LDA at offset 2. Changing an instruction's
    // length means changing both.
    const uint16_t textAt = static_cast<uint16_t>(origin + 13);
    const uint8_t head[] = {
        0xA2, static_cast<uint8_t>(characters.size() - 1),                      // LDX #n-1
        0xBD, static_cast<uint8_t>(textAt & 0xFF), static_cast<uint8_t>(textAt >> 8),   // LDA text,X
        0x9D, 0x00, 0x04,                                                        // STA $0400,X
        0xCA,                                                                    // DEX
        0x10, 0xF7,                                                              // BPL
        0x80, 0xFE,                                                              // BRA *
    };
    std::vector<uint8_t> code(std::begin(head), std::end(head));
    for (uint8_t c : characters) code.push_back(c);
    return code;
}

std::vector<uint8_t> textBootFloppy(const char* text) {
    // This count byte sits at $0800, which is why the code after it is built for $0801. Count,
    // code and text must fit in 256 bytes, or floppyImage cuts them off.
    std::vector<uint8_t> boot = {0x01};   // the boot ROM loads one sector
    const std::vector<uint8_t> code = showTextCode(0x0801, text);
    boot.insert(boot.end(), code.begin(), code.end());
    return floppyImage(SectorOrder::Dos, {boot});
}

bool keyReaches(char key, uint16_t address, int instructions) {
    setKeyboardLatch(static_cast<uint16_t>((key == '\n' ? '\r' : key) | 0x80));
    for (int i = 0; i < instructions; ++i) {
        // The address is compared after each step, so a PC already there at the start does not
        // count.
        stepInstructions(1);
        if (cpuGetPC() == address) return true;
    }
    return false;
}

bool typeKeys(const char* text, int framesPerKey) {
    for (const char* c = text; *c; ++c) {
        const uint8_t key = static_cast<uint8_t>(*c == '\n' ? '\r' : *c);
        setKeyboardLatch(static_cast<uint16_t>(key | 0x80));
        int frames = 0;
        while (keyboardLatch() & 0x80) {
            // Exactly framesPerKey frames run before giving up; the untaken key then stays in the
            // latch and the rest is not typed.
            if (++frames > framesPerKey) return false;
            runFrames(1);
        }
    }
    // A clear strobe shows only that the last key was taken; these frames give the program time to
    // act on it.
    runFrames(2);
    return true;
}

::testing::AssertionResult textPageMatchesGolden(const char* name) {
    ::testing::AssertionResult result = textMatchesGolden(name, textPage(), "text page");
    // Registers and screen are added only to a mismatch.
    if (!result) result << machineReport();
    return result;
}
