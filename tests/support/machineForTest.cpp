// tests/support/machineForTest.cpp: power-on state for machine tests, and small drivers.
// Resets only the modules whose state a test can see through the bus and the processor.
#include "support/machineForTest.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include "bus/bus.h"
#include "bus/devices.h"
#include "cards/diskII.h"
#include "cards/printer.h"
#include "cards/testCard.h"
#include "cpu/cpu.h"
#include "display/display.h"
#include "platform/platform.h"
#include "shell/shell.h"
#include "support/wholeFiles.h"

namespace {
bool platformStarted = false;

void writeWord(uint8_t* at, uint16_t value) {
    at[0] = static_cast<uint8_t>(value & 0xFF);
    at[1] = static_cast<uint8_t>(value >> 8);
}

void powerOn(MachineModel model) {
    if (!platformStarted) {
        platformInit(false);
        platformStarted = true;
    }
    platformReset();
    platformSetKeyboardStatus(0);   // no Shift, Caps Lock or Num Lock held over from another test
    setDebuggerGuard(false);
    setLanguageCardDisabled(false);
    setHardDiskEnabled(false);
    resetTestCard();   // first: the Mockingboard goes back to its slot, which the test card may hold
    resetDevices();
    setMachineModel(model);
    clearMemory();
    resetSoftSwitches();
    initDisplay();
    cpuReset();
    setMachineTiming(CpuTiming::classic);   // the fixed rules, and the 65C02 with them
    cpuSetDelay(0);
}

void clearRoms() {
    MemoryImage& m = memoryImageForLoading();
    std::memset(m.systemRom, 0, sizeof m.systemRom);
    std::memset(m.parallelRom, 0xFF, sizeof m.parallelRom);
    std::memset(m.diskRom, 0xFF, sizeof m.diskRom);
    std::memset(m.massStorageRom, 0xFF, sizeof m.massStorageRom);
}
}

void resetMachineForTest(MachineModel model) {
    clearRoms();
    uint8_t* rom = memoryImageForLoading().systemRom;
    const uint32_t loop = testRomLoopAddress - 0xD000;
    rom[loop] = 0x4C;   // JMP $FF00
    writeWord(rom + loop + 1, testRomLoopAddress);
    for (uint16_t vector : {0xFFFA, 0xFFFC, 0xFFFE}) writeWord(rom + (vector - 0xD000), testRomLoopAddress);
    powerOn(model);
}

void resetMachineForTest(MachineModel model, const uint8_t* systemRomBytes, size_t size) {
    clearRoms();
    MemoryImage& m = memoryImageForLoading();
    // The bytes end at $FFFF; what lies before $D000 is the //e's internal ROM, ending at $CFFF.
    const size_t systemBytes = size < 0x3000 ? size : 0x3000;
    std::memcpy(m.systemRom + (0x3000 - systemBytes), systemRomBytes + (size - systemBytes), systemBytes);
    size_t internalBytes = size - systemBytes;
    if (internalBytes > internalRomImageSize) internalBytes = internalRomImageSize;
    std::memcpy(m.systemRom + internalRomOffset + (internalRomImageSize - internalBytes),
                systemRomBytes + (size - systemBytes - internalBytes), internalBytes);
    powerOn(model);
}

void resetMachineAndDevicesForTest(MachineModel model) {
    resetMachineForTest(model);
    resetShell();
    resetPrinter();
    diskInit();
}

void setTestResetVector(uint16_t address) {
    writeWord(memoryImageForLoading().systemRom + (0xFFFC - 0xD000), address);
}

void loadMainRam(uint16_t address, const uint8_t* bytes, size_t count) {
    MemoryImage& m = memoryImageForLoading();
    for (size_t i = 0; i < count && address + i < sizeof m.mainRam; ++i) m.mainRam[address + i] = bytes[i];
}

void loadMainRam(uint16_t address, std::initializer_list<uint8_t> bytes) {
    loadMainRam(address, bytes.begin(), bytes.size());
}

void loadMainRamWord(uint16_t address, uint16_t value) {
    loadMainRam(address, {static_cast<uint8_t>(value & 0xFF), static_cast<uint8_t>(value >> 8)});
}

void loadAuxRam(uint16_t address, std::initializer_list<uint8_t> bytes) {
    MemoryImage& m = memoryImageForLoading();
    size_t i = 0;
    for (uint8_t b : bytes) m.auxRam[(address + i++) & 0xFFFF] = b;
}

void loadDiskRom(const uint8_t* bytes256) { std::memcpy(memoryImageForLoading().diskRom, bytes256, 0x100); }
void loadMassStorageRom(const uint8_t* bytes256) {
    std::memcpy(memoryImageForLoading().massStorageRom, bytes256, 0x100);
}
void loadParallelRom(const uint8_t* bytes256) { std::memcpy(memoryImageForLoading().parallelRom, bytes256, 0x100); }

void loadProgram(uint16_t address, std::initializer_list<uint8_t> code) {
    loadMainRam(address, code);
    setTestResetVector(address);
}

int runFrames(int frames) {
    int done = 0;
    while (done < frames) {
        const uint8_t before = cpuState().frameCount;
        // A program that does nothing but BRK still moves the clock by 7 cycles a slice, so this
        // ends; a breakpoint or trace stop does not move it, so stop there.
        while (cpuState().frameCount == before) {
            cpuRunSlice();
            if (cpuGetRequests() & (cpuRequestTraceBit | cpuRequestBreakpointBit)) return done;
        }
        ++done;
    }
    return done;
}

void stepInstructions(int count) {
    cpuSetTrace(true);
    for (int i = 0; i < count; ++i) {
        // A slice that meets the end of a frame stops before its instruction: run it again.
        for (int tries = 0; tries < 2; ++tries) {
            cpuRunSlice();
            if (cpuGetRequests() & cpuRequestTraceBit) break;
        }
    }
    cpuSetTrace(false);
}

void placeClock(uint16_t line, uint32_t cycle) {
    // Far from zero, so a test's clock never stands where a fresh machine's does by chance.
    constexpr uint32_t frameBase = 1000 * cpuExactCyclesPerFrame;
    uint8_t section[cpuStateSectionSize];
    std::FILE* file = std::tmpfile();
    // The fuzz targets share this file and have no test framework: a clock that cannot be
    // placed ends the program rather than let a test go on from the wrong cycle.
    if (file == nullptr || cpuSaveState(file) != 0) std::abort();
    std::rewind(file);
    if (std::fread(section, 1, sizeof section, file) != sizeof section) std::abort();
    const uint32_t lineStart = frameBase + line * cpuCyclesPerLine;
    const uint32_t cycles = lineStart + cycle;
    for (int i = 0; i < 4; ++i) {
        section[8 + i] = static_cast<uint8_t>(cycles >> (8 * i));
        section[12 + i] = static_cast<uint8_t>(lineStart >> (8 * i));
    }
    section[23] = static_cast<uint8_t>(line & 0xFF);
    section[24] = static_cast<uint8_t>(line >> 8);
    std::rewind(file);
    if (std::fwrite(section, 1, sizeof section, file) != sizeof section) std::abort();
    std::rewind(file);
    if (cpuLoadState(file) != 0) std::abort();
    std::fclose(file);
}

std::string firmwarePath(const char* name) { return std::string(TANDREL_FIRMWARE_DIR) + "/" + name; }

std::vector<uint8_t> builtFirmware(const char* name) { return readFile(firmwarePath(name)); }
