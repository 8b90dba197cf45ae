// tests/firmware/firmwareHarness.h: a whole machine running our assembled firmware, the disk
// images the tests make for it, and a readable account of what a boot last showed.
#pragma once
#include <cstdint>
#include <string>
#include <vector>
#include <gtest/gtest.h>
#include "bus/bus.h"
#include "support/scratchDir.h"

// The bytes the build assembled into firmware/<name>; empty (and a test failure) when missing.
std::vector<uint8_t> firmwareFile(const char* name);

// A fresh machine on our system ROM ("system2plus.rom" for the ][, "system2e.rom" for the //e)
// with our three slot ROMs, nothing in the drives and the hard disk off.
void resetMachineOnOurFirmware(MachineModel model);
// The same with another system ROM image (12,288 bytes, $D000-$FFFF).
void resetMachineOnRom(MachineModel model, const std::vector<uint8_t>& systemRom);

// A temporary directory for the test's images; the drives and the hard disk let go of them
// before it is removed with everything in it.
struct BootDir : ScratchDir {
    BootDir() = default;
    ~BootDir();
    BootDir(const BootDir&) = delete;
    BootDir& operator=(const BootDir&) = delete;
};

// 140K images. physicalSectors[p] goes to physical sector p of track 0 (p < count).
enum class SectorOrder : uint8_t { Dos, ProDos };
std::vector<uint8_t> floppyImage(SectorOrder order, const std::vector<std::vector<uint8_t>>& physicalSectors);
// File offset of physical sector p of track t.
uint32_t sectorOffset(SectorOrder order, int track, int sector);

// A DOS-order 140K image whose boot sector asks for itself alone and shows `text` on row 0.
std::vector<uint8_t> textBootFloppy(const char* text);

// Puts the image into drive 1 with the given kind (2 DOS order, 3 ProDOS order).
void insertFloppy(const std::string& path, uint8_t kind);
// Names the image of hard-disk unit 0 and turns the card on.
void attachHardDisk(const std::string& path);

// A byte of main RAM as the machine holds it, whatever the soft switches show.
uint8_t ram(uint16_t address);
// The Apple text page 1 as 24 lines of 40 characters.
std::string textPage();
// The 80-column text page 1 as 24 lines of 80 characters: even columns from auxiliary memory,
// odd ones from main, decoded as the alternate set shows them (MouseText as "?").
std::string textPage80();
// Runs up to `frames` frames, stopping as soon as the text page contains `text`.
// Returns the frames run, or -1 when the text never came.
int runUntilText(const char* text, int frames);
// Registers, the bytes at PC and the text page, for a failed expectation.
std::string machineReport();
// Encodes characters as the text page holds them in normal video (bit 7 set).
std::vector<uint8_t> appleText(const char* text);

// 6502 that writes `text` (normal video) to the start of text row 0 and then spins, placed at
// `origin`: LDX #n; LDA text,X; STA $0400,X; DEX; BPL; BRA *; then the text.
std::vector<uint8_t> showTextCode(uint16_t origin, const char* text);
// Puts the key in the latch and runs up to `instructions` instructions, one at a time: true as
// soon as the processor reaches `address` (BELL1, say).
bool keyReaches(char key, uint16_t address, int instructions);
// Types the characters into the keyboard latch, each once the Apple has taken the previous
// one (strobe clear), running frames meanwhile; "\r" is Return. false if a key was never taken.
bool typeKeys(const char* text, int framesPerKey = 30);
// The text page against tests/golden/<name>.txt; a mismatch writes <name>.actual.txt beside it
// and GOLDEN_UPDATE=1 rewrites the golden.
::testing::AssertionResult textPageMatchesGolden(const char* name);
