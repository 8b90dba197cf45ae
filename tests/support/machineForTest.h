// tests/support/machineForTest.h: a whole machine in a known power-on state, made without files.
// Every machine test starts here, so no test inherits the switches, memory or devices of another.
#pragma once
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>
#include "bus/bus.h"

// Where the default test ROM parks the processor: $FF00 JMP $FF00, with every vector pointing there.
constexpr uint16_t testRomLoopAddress = 0xFF00;

// Power-on state: the headless platform reset (platformReset, keyboard status 0); all RAM cleared; the system ROM holds the loop above (and zeros elsewhere);
// on the //e the internal ROM area ($C100-$CFFF) is zeros, on the ][ too; the three slot ROMs
// read $FF (no card firmware); bus options at their defaults (language card present, hard disk
// absent, debugger guard off); devices, soft switches and display reset; the processor reset
// (classic timing, 65C02, no delay), with its reset request pending so the first slice starts at the reset vector.
void resetMachineForTest(MachineModel model);
// The same, with the caller's bytes at the top of the address space: `size` bytes ending at $FFFF.
// A 12,288-byte image fills $D000-$FFFF; a 16,128-byte //e image also fills the internal ROM area
// $C100-$CFFF from its first 3,840 bytes (anything before those is ignored). The caller provides
// the vectors.
void resetMachineForTest(MachineModel model, const uint8_t* systemRomBytes, size_t size);
// resetMachineForTest, then the shell's options, the printer and the drives as start-up leaves
// them. Run it in a scratch directory: the drives look for their default images there.
void resetMachineAndDevicesForTest(MachineModel model);

// Every soft-switch byte ($00 or $80), for tests that check them all alike.
inline constexpr uint8_t SoftSwitches::*switchByteFields[] = {
    &SoftSwitches::store80,   &SoftSwitches::ramRead,       &SoftSwitches::ramWrite,
    &SoftSwitches::intCxRom,  &SoftSwitches::altZeroPage,   &SoftSwitches::slotC3Rom,
    &SoftSwitches::lcReadRam, &SoftSwitches::lcWriteEnable, &SoftSwitches::lcBank2,
    &SoftSwitches::annunciator3,
};

// Points the ROM's reset vector ($FFFC) at `address`, so the first slice starts there.
void setTestResetVector(uint16_t address);
// Writes bytes straight into a bank, bypassing the switches (no line marks, no switch side effects).
void loadMainRam(uint16_t address, std::initializer_list<uint8_t> bytes);
void loadMainRam(uint16_t address, const uint8_t* bytes, size_t count);
// A 16-bit value as the 6502 keeps a pointer: low byte at `address`, high byte after it.
void loadMainRamWord(uint16_t address, uint16_t value);
void loadAuxRam(uint16_t address, std::initializer_list<uint8_t> bytes);
// The slot ROMs, for card tests.
void loadDiskRom(const uint8_t* bytes256);
void loadMassStorageRom(const uint8_t* bytes256);
void loadParallelRom(const uint8_t* bytes256);

// Puts `code` at `address` in main RAM and aims the reset vector there: the next slice runs it.
void loadProgram(uint16_t address, std::initializer_list<uint8_t> code);
// Runs whole frames (slices until the frame counter moves, however many BRKs end slices early).
// Stops early if a breakpoint or trace stop is pending. Returns the frames completed.
int runFrames(int frames);
// Runs `count` instructions, one trace step each (a pending reset is taken first; a BRK ends
// its slice untraced, so it shares its step with the instruction after it).
void stepInstructions(int count);

// Puts the processor's clock at cycle `cycle` of scan line `line`, as a device sees it at an
// access made then (an access past the line's 65th cycle counts in the next line); the
// registers and requests stay. For tests of what the bus and the display see cycle by cycle.
void placeClock(uint16_t line, uint32_t cycle);

// Where the build put firmware/<name> (our assembled ROMs and disks), and its bytes: empty
// when it was not built.
std::string firmwarePath(const char* name);
std::vector<uint8_t> builtFirmware(const char* name);
