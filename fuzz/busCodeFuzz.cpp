// fuzz/busCodeFuzz.cpp: any bytes run as 65C02 code on the whole machine, every card in place
// with an image behind it. Nothing crashes or hangs, the read-only images come through
// untouched, the machine stays in range and no file appears that the user did not name.
#include <fuzzer/FuzzedDataProvider.h>

#include <dirent.h>

#include <cstring>
#include <iterator>
#include <set>
#include <string>
#include <vector>

#include "bus/bus.h"
#include "bus/devices.h"
#include "cards/diskII.h"
#include "cards/floppyCard.h"
#include "cards/massStorage.h"
#include "cards/printer.h"
#include "cpu/cpu.h"
#include "fuzz/fuzzSupport.h"
#include "support/machineForTest.h"

namespace {

struct HostImage {
    const char* name;
    size_t length;
    bool readOnly;
};
constexpr HostImage images[] = {
    {"one.dsk", 143360, false}, {"two.dsk", 143360, true}, {"hdv1.hdv", 64 * 512, false},
    {"hdv2.hdv", 16 * 512, true}, {"floppy.img", 40 * 512, false},
};
constexpr const char* printerName = "printer.out";

// Each image's bytes, made once: every input starts from the same files.
const std::vector<uint8_t>& imageBytes(size_t index) {
    static std::vector<uint8_t> made[std::size(images)];
    std::vector<uint8_t>& bytes = made[index];
    if (bytes.empty()) {
        bytes.resize(images[index].length);
        for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = uint8_t(i * 13 + i / 251 + images[index].length);
    }
    return bytes;
}

std::vector<uint8_t> firmware(const char* name) {
    std::vector<uint8_t> bytes = builtFirmware(name);
    if (bytes.size() != 256) bytes.assign(256, 0xFF);
    return bytes;
}

std::set<std::string> entries() {
    std::set<std::string> names;
    DIR* dir = opendir(".");
    FUZZ_CHECK(dir != nullptr);
    while (const dirent* entry = readdir(dir))
        if (std::strcmp(entry->d_name, ".") != 0 && std::strcmp(entry->d_name, "..") != 0) names.insert(entry->d_name);
    closedir(dir);
    return names;
}

void setVector(uint16_t vector, uint16_t address) {
    uint8_t* rom = memoryImageForLoading().systemRom;
    rom[vector - 0xD000] = uint8_t(address & 0xFF);
    rom[vector - 0xD000 + 1] = uint8_t(address >> 8);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    InScratchDir inScratch;
    static const std::vector<uint8_t> diskRom = firmware("disk.rom"), massRom = firmware("massstor.rom"),
                                      parallelRom = firmware("parallel.rom");
    FuzzedDataProvider input(data, size);
    const bool iie = input.ConsumeBool();
    const uint16_t variant = input.ConsumeIntegralInRange<uint16_t>(0, 2);
    const bool languageCardDisabled = input.ConsumeBool();
    const bool longTracks = input.ConsumeBool();
    const bool cardFirmware = input.ConsumeBool();
    const bool exactTiming = input.ConsumeBool();   // the scanner, the pieced lines, the //e's $C800 rules
    const uint16_t start = input.ConsumeIntegralInRange<uint16_t>(0x0000, 0xBFFF);
    const std::vector<uint8_t> code = input.ConsumeRemainingBytes<uint8_t>();

    std::remove(printerName);
    for (size_t i = 0; i < std::size(images); ++i) {
        const std::vector<uint8_t>& bytes = imageBytes(i);
        writeFuzzFile(images[i].name, bytes.data(), bytes.size(), images[i].readOnly);
    }
    const std::set<std::string> before = entries();

    resetFuzzMachine(iie);
    setMachineTiming(exactTiming ? CpuTiming::exact : CpuTiming::classic);
    cpuSetVariant(variant);
    setLanguageCardDisabled(languageCardDisabled);
    if (cardFirmware) {
        loadDiskRom(diskRom.data());
        loadMassStorageRom(massRom.data());
    }
    loadParallelRom(parallelRom.data());
    FUZZ_CHECK(setPrinterFileName(printerName));
    setHardDiskEnabled(true);
    setDiskTrackLength(longTracks ? 6656 : 6250);
    FUZZ_CHECK(setDriveFileName(1, images[0].name) && setDriveFileName(2, images[1].name));
    openDrive(1);
    openDrive(2);
    resetMassStorage();
    massStorageInit();
    resetFloppyCard();
    // The code lands at `start` in main RAM, and every vector leads there.
    loadMainRam(start, code.data(), code.size());
    for (uint16_t vector : {0xFFFA, 0xFFFC, 0xFFFE}) setVector(vector, start);
    runFrames(3);
    checkMachineInRange();
    closeAllDrives();
    massStorageShutdown();
    resetPrinter();   // closes the printer's file

    for (size_t i = 0; i < std::size(images); ++i) {
        const std::vector<uint8_t>& bytes = imageBytes(i);
        if (images[i].readOnly) FUZZ_CHECK(fuzzFileHolds(images[i].name, bytes.data(), bytes.size()));
    }
    std::set<std::string> after = entries();
    after.erase(printerName);
    FUZZ_CHECK(after == before);
    return 0;
}
