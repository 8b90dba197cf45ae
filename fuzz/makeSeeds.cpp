// fuzz/makeSeeds.cpp: writes the fuzz targets' first inputs, each made by our own code (a state
// image the machine saved, the settings file it wrote, disk images in every kind the drives
// know, programs saved by the export, our own firmware as ROM images). Run by the build:
//   makeSeeds <seed folder> <firmware folder>
// Each target's input ends with the choices its target takes from the end; they are appended
// here in the order the target takes them.
#include <sys/stat.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "bus/bus.h"
#include "bus/devices.h"
#include "cards/diskII.h"
#include "cards/diskImage.h"
#include "cards/massStorage.h"
#include "cards/printer.h"
#include "cpu/cpu.h"
#include "display/display.h"
#include "fuzz/fuzzSupport.h"
#include "persist/importExport.h"
#include "persist/persist.h"
#include "shell/shell.h"
#include "support/machineForTest.h"
#include "support/wholeFiles.h"
#include "support/wozFiles.h"
#include "tests/cards/diskImageFiles.h"

namespace {

using Bytes = std::vector<uint8_t>;

std::string seedRoot;
std::string firmwareRoot;

// The choices a target takes from the end of its input, in the order it takes them: each value
// is taken most significant byte first, from the last byte backwards.
class Choices {
public:
    Choices& take(uint64_t value, int bytes) {
        for (int i = bytes - 1; i >= 0; --i) taken_.push_back(uint8_t(value >> (8 * i)));
        return *this;
    }
    Choices& flag(bool value) { return take(value ? 1 : 0, 1); }
    // The input: the body, then the choices, last-taken first.
    Bytes after(const Bytes& body) const {
        Bytes input = body;
        input.insert(input.end(), taken_.rbegin(), taken_.rend());
        return input;
    }

private:
    Bytes taken_;
};

void writeSeed(const char* target, const char* name, const Bytes& bytes) {
    const std::string folder = seedRoot + "/" + target;
    mkdir(seedRoot.c_str(), 0755);
    mkdir(folder.c_str(), 0755);
    if (!writeFile(folder + "/" + name, bytes)) {
        std::fprintf(stderr, "makeSeeds: cannot write %s/%s\n", folder.c_str(), name);
        std::exit(1);
    }
}

Bytes pattern(size_t length, uint32_t seed) {
    Bytes bytes(length);
    uint32_t x = seed * 2654435761u + 1;
    for (uint8_t& b : bytes) {
        x ^= x << 13;
        x ^= x >> 17;
        x ^= x << 5;
        b = uint8_t(x);
    }
    return bytes;
}

// --- State images: the machine saved in each of its four layouts, after running a little.
void stateImageSeeds() {
    for (int layout = 0; layout < 4; ++layout) {
        const bool iie = layout & 1, languageCardDisabled = layout & 2;
        resetFuzzMachine(iie);
        setLanguageCardDisabled(languageCardDisabled);
        loadProgram(0x0300, {0xA9, 0x12, 0x8D, 0x00, 0x04, 0xAD, 0x50, 0xC0, 0x4C, 0x00, 0x03});
        runFrames(1);
        if (saveStateImage("seed.pgx") != stateImageOk) std::exit(1);
        const std::string name = std::string("layout") + char('0' + layout);
        writeSeed("stateImage", name.c_str(), Choices().flag(iie).flag(languageCardDisabled).after(readFile("seed.pgx")));
    }
    // Images saved while code writes sync nibbles to drive 1, which then names a file the
    // target plants (or one beyond its folder), with drive 2 on the one it may write.
    plantReachableFiles();
    std::vector<std::string> names(std::begin(plantedNames), std::end(plantedNames));
    names.push_back("../outside.nib");
    for (size_t i = 0; i < names.size(); ++i) {
        resetFuzzMachine(true);
        // As the user would have put them in: opened where they can be, a nibble image's kind.
        insertDiskImage(2, plantedHome);
        insertDiskImage(1, names[i].c_str());
        if (!setDriveFileName(1, names[i].c_str())) std::exit(1);
        setDriveImageKind(1, uint8_t(ImageKind::Nibble));
        loadProgram(0x0300, {0xAD, 0xEA, 0xC0,     // LDA $C0EA   drive 1
                             0xAD, 0xE9, 0xC0,     // LDA $C0E9   motor on
                             0xAD, 0xEC, 0xC0,     // LDA $C0EC
                             0xA9, 0xFF,           // LDA #$FF
                             0x8D, 0xEF, 0xC0,     // STA $C0EF   write mode
                             0x8D, 0xED, 0xC0,     // STA $C0ED   and on writing
                             0x4C, 0x0E, 0x03});   // JMP $030E
        runFrames(1);
        if (saveStateImage("seed.pgx") != stateImageOk) std::exit(1);
        const std::string name = "writes" + std::to_string(i);
        writeSeed("stateImage", name.c_str(), Choices().flag(true).flag(false).after(readFile("seed.pgx")));
    }
}

// --- Settings files as the program writes them, and one with other line ends.
void settingsSeeds() {
    resetFuzzMachine(true);
    writeSettingsFile();
    const Bytes defaults = readFile(settingsFileName);
    writeSeed("settings", "defaults", defaults);
    setSpeakerEnabled(false);
    setHardDiskEnabled(true);
    setColorMode(3);
    setCharset(10);
    selectPalette(4);
    setPrinterFileName("printer.txt");
    setRomFileName("apple2ee.rom");
    cpuSetDelay(0x0100);
    setJoystickEnabled(false);
    setCapsLockManipulationDisabled(1);
    writeSettingsFile();
    const Bytes changed = readFile(settingsFileName);
    writeSeed("settings", "changed", changed);
    Bytes crlf;
    for (uint8_t b : changed) {
        if (b == '\n') crlf.push_back('\r');
        crlf.push_back(b);
    }
    writeSeed("settings", "crlf", crlf);
    // The slowest delay the file can spell, which the processor holds to the menu's range.
    std::string slow(changed.begin(), changed.end());
    const size_t delay = slow.find("Delay=$");
    if (delay == std::string::npos) std::exit(1);
    slow.replace(delay, slow.find('\n', delay) - delay, "Delay=$FFFF");
    writeSeed("settings", "slowest", Bytes(slow.begin(), slow.end()));
}

// --- Program files saved by the export: PG2 with its header, BIN without, FP.
void programFileSeeds() {
    resetFuzzMachine(true);
    const uint8_t program[] = {0xA2, 0x00, 0xBD, 0x10, 0x03, 0x9D, 0x00, 0x04, 0xE8, 0xD0, 0xF7, 0x60};
    loadMainRam(0x0300, program, sizeof program);
    // A tokenised Applesoft line 10 PRINT "HI" and the end of the program.
    const uint8_t basic[] = {0x0B, 0x08, 0x0A, 0x00, 0xBA, 0x22, 0x48, 0x49, 0x22, 0x00, 0x00, 0x00};
    loadMainRam(0x0801, basic, sizeof basic);
    loadMainRam(applesoftStartPointer, {0x01, 0x08});
    loadMainRam(applesoftEndPointer, {0x0C, 0x08});
    const Choices pg2 = Choices().flag(false).take(0x0801, 2);
    const Choices fp = Choices().flag(true).take(0x0801, 2);
    if (bsavePg2("seed.pg2", 0x0300, sizeof program, true) != 0) std::exit(1);
    writeSeed("programFile", "pg2", pg2.after(readFile("seed.pg2")));
    if (bsavePg2("seed.bin", 0x0300, sizeof program, false) != 0) std::exit(1);
    writeSeed("programFile", "bin", pg2.after(readFile("seed.bin")));
    if (bsavePg2("seed.pg2", 0xBFF0, 0x20, true) != 0) std::exit(1);   // across the I/O page
    writeSeed("programFile", "pg2IoPage", pg2.after(readFile("seed.pg2")));
    saveFp("seed.fp");
    writeSeed("programFile", "fp", fp.after(readFile("seed.fp")));
}

// --- ROM images: our own firmware in each length the loader knows.
void romSeeds() {
    const Bytes ii = readFile(firmwareRoot + "/system2plus.rom");
    const Bytes iie = readFile(firmwareRoot + "/system2e.rom");
    if (ii.size() != 12288 || iie.size() != 16128) {
        std::fprintf(stderr, "makeSeeds: the firmware ROM images are missing from %s\n", firmwareRoot.c_str());
        std::exit(1);
    }
    writeSeed("rom", "ii", ii);
    writeSeed("rom", "iie", iie);
    Bytes padded(0x2000, 0xEA);
    padded.insert(padded.end(), ii.begin(), ii.end());
    writeSeed("rom", "ii20k", padded);
    Bytes padded32(0x4100, 0xEA);
    padded32.insert(padded32.end(), iie.begin(), iie.end());
    writeSeed("rom", "iie32k", padded32);
    writeSeed("rom", "short", Bytes(ii.begin(), ii.begin() + 1000));
}

// --- Disk images in every kind, with a script that reads, steps and writes a sector.
enum class DiskOp : uint8_t { Phase, ReadNibbles, WriteNibbles, WriteSector, Switch, Kind, TrackLength };

Bytes diskScript(uint8_t sectorTrack) {
    Choices script;
    script.take(uint8_t(DiskOp::ReadNibbles), 1).take(6000 - 1, 2);
    script.take(uint8_t(DiskOp::WriteSector), 1);
    for (int i = 0; i < 256; ++i) script.take(uint8_t(i * 3), 1);
    script.take(sectorTrack, 1).take(5, 1);
    script.take(uint8_t(DiskOp::ReadNibbles), 1).take(7000 - 1, 2);
    for (uint8_t phase : {3, 0, 5, 2, 7, 4}) script.take(uint8_t(DiskOp::Phase), 1).take(phase, 1);   // two tracks in
    script.take(uint8_t(DiskOp::ReadNibbles), 1).take(3000, 2);
    script.take(uint8_t(DiskOp::WriteNibbles), 1).take(40, 2);
    for (int i = 0; i < 40; ++i) script.take(uint8_t(0x96 + i), 1);
    script.take(uint8_t(DiskOp::TrackLength), 1).flag(false);
    script.take(uint8_t(DiskOp::ReadNibbles), 1).take(100, 2);
    return script.after({});
}

void diskSeed(const char* name, uint8_t kind, const Bytes& image, uint8_t sectorTrack = 0) {
    const Bytes script = diskScript(sectorTrack);
    Bytes body = script;
    body.insert(body.end(), image.begin(), image.end());
    writeSeed("diskImage", name,
              Choices().take(kind, 1).flag(false).flag(true).take(script.size(), 2).after(body));
}

void diskImageSeeds() {
    const Bytes sectors = pattern(sectorImageLength, 1);
    diskSeed("dosOrder", 0, sectors);
    diskSeed("prodosOrder", uint8_t(ImageKind::ProdosOrder), sectors, 1);
    Bytes simSystem(simSystemHeaderLength, 0);
    simSystem.insert(simSystem.end(), sectors.begin(), sectors.end());
    diskSeed("simSystem", 0, simSystem);
    diskSeed("twoMg", 0, withTwoMgHeader(sectors, 1, 0, twoMgHeaderLength));
    Bytes nibbles(nibbleImageLength);
    for (uint8_t track = 0; track < diskTracks; ++track)
        nibblizeTrack(sectors.data() + track * diskTrackBytes, false, track, nibbles.data() + track * nibbleTrackLength,
                      nibbleTrackLength);
    diskSeed("nibble", 0, nibbles);
    diskSeed("short", 0, Bytes(sectors.begin(), sectors.begin() + 5000));
    const Bytes demo = readFile(firmwareRoot + "/demo.dsk");   // our bootable demo disk
    if (demo.size() == sectorImageLength) diskSeed("demoDisk", 0, demo);
}

// --- WOZ images of both versions, three tracks of our own sectors, with no CRC (which the
// format allows), so that changed bytes still reach the chunks. One as the drive opens it too.
void wozSeeds() {
    const Bytes sectors = pattern(3 * diskTrackBytes, 4);
    for (int version = 1; version <= 2; ++version) {
        WozTestImage image;
        image.version = version;
        image.map = standardTrackMap(3);
        for (uint8_t t = 0; t < 3; ++t)
            image.tracks.push_back(packNibbles(sectorTrackNibbles(sectors.data() + t * diskTrackBytes, t)));
        Bytes file = buildWoz(image);
        putLe32(file, 8, 0);
        writeSeed("woz", version == 1 ? "woz1" : "woz2", file);
        if (version == 2) diskSeed("woz2", 0, file);
    }
}

// --- Block-device images with a script that asks for the status, reads, writes and formats.
void blockCardSeeds() {
    struct Step { bool floppy; uint8_t offset, value; };
    const auto command = [](bool floppy, uint8_t unit, uint16_t block, uint8_t code) {
        return std::vector<Step>{{floppy, 1, unit}, {floppy, 2, 0x00}, {floppy, 3, 0x20},
                                 {floppy, 4, uint8_t(block & 0xFF)}, {floppy, 5, uint8_t(block >> 8)}, {floppy, 0, code}};
    };
    std::vector<Step> steps;
    for (const auto& part : {command(false, 0, 0, blockCommandStatus), command(false, 0, 1, blockCommandRead),
                             command(false, 0, 2, blockCommandWrite), command(false, 1, 3, blockCommandWrite),
                             command(true, 0, 5, blockCommandRead), command(true, 0, 6, blockCommandWrite),
                             command(false, 0, 0, blockCommandFormat)})
        steps.insert(steps.end(), part.begin(), part.end());
    Choices choices;
    choices.take(steps.size(), 1);
    for (const Step& step : steps) choices.flag(step.floppy).take(step.offset, 1).take(step.value, 1);
    choices.flag(false);
    writeSeed("blockCard", "blocks", choices.after(pattern(64 * blockSize, 2)));
    writeSeed("blockCard", "partBlock", choices.after(pattern(6 * blockSize + 100, 3)));
}

// --- Code for the whole bus: programs that reach each card and the display switches.
void busCodeSeeds() {
    const auto seed = [](const char* name, bool iie, bool firmware, std::initializer_list<uint8_t> code) {
        writeSeed("busCode", name,
                  Choices().flag(iie).take(1, 1).flag(false).flag(true).flag(firmware).take(0x0800, 2).after(Bytes(code)));
    };
    // Drive 1's motor on, then nibbles read in a loop.
    seed("diskII", true, false, {0xAD, 0xE9, 0xC0, 0xAD, 0xEC, 0xC0, 0x10, 0xFB, 0x4C, 0x03, 0x08});
    // Our Disk II firmware boots the image in drive 1.
    seed("diskBoot", false, true, {0xA2, 0x60, 0x4C, 0x00, 0xC6});
    // Our block firmware boots the hard disk.
    seed("hardDiskBoot", true, true, {0x4C, 0x00, 0xC7});
    // The hard-disk card reads block 0 to $2000, the floppy card writes it back.
    seed("blockCards", true, false, {0xA9, 0x00, 0x8D, 0xF1, 0xC0, 0x8D, 0xF2, 0xC0, 0x8D, 0xF4, 0xC0, 0x8D, 0xF5, 0xC0,
                                     0xA9, 0x20, 0x8D, 0xF3, 0xC0, 0xA9, 0x01, 0x8D, 0xF0, 0xC0,
                                     0x8D, 0xD3, 0xC0, 0xA9, 0x02, 0x8D, 0xD0, 0xC0, 0x4C, 0x00, 0x08});
    // Every display switch and a character to the printer, over and over.
    seed("switches", true, false, {0xA2, 0x00, 0xBD, 0x50, 0xC0, 0x9D, 0x00, 0xC0, 0xE8, 0xE0, 0x10, 0xD0, 0xF5,
                                   0xA9, 0xC1, 0x8D, 0x90, 0xC0, 0x4C, 0x00, 0x08});
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: makeSeeds <seed folder> <firmware folder>\n");
        return 2;
    }
    // Absolute, as the seeds are made from inside the scratch folder.
    seedRoot = std::filesystem::absolute(argv[1]).string();
    firmwareRoot = std::filesystem::absolute(argv[2]).string();
    InScratchDir inScratch;
    stateImageSeeds();
    settingsSeeds();
    programFileSeeds();
    romSeeds();
    diskImageSeeds();
    wozSeeds();
    blockCardSeeds();
    busCodeSeeds();
    return 0;
}
