// bus/bus.h: the emulated address space. All Apple memory is reached here: any address may be a switch.
// RAM and ROM are served through page tables that the switches rebuild; the I/O page, the
// shown video pages and dropped writes take the slow path.
#pragma once
#include <cstdint>
#include "cpu/cpu.h"   // CpuTiming

// Which Apple this is: the ][ memory map or the //e one. The ROM image's length chooses it.
enum class MachineModel : uint16_t { II = 0, IIe = 1 };

MachineModel machineModel();
// Sets the model and rebuilds the page tables for its map.
void setMachineModel(MachineModel model);

struct SoftSwitches {
    uint8_t store80;       // $00 or $80, so a status read can drop it straight into bit 7
    uint8_t ramRead;
    uint8_t ramWrite;
    uint8_t intCxRom;
    uint8_t altZeroPage;
    uint8_t slotC3Rom;
    uint8_t lcReadRam;
    uint8_t lcWriteEnable;
    uint8_t lcBank2;
    uint8_t annunciator3;
    uint16_t videoFlags;   // 1 HIRES, 2 PAGE2, 4 graphics, 8 MIXED
};

constexpr uint16_t videoHires = 1;
constexpr uint16_t videoPage2 = 2;
constexpr uint16_t videoGraphics = 4;
constexpr uint16_t videoMixed = 8;

constexpr uint8_t switchOn = 0x80;
constexpr uint8_t switchOff = 0x00;

struct MemoryImage {
    uint8_t mainRam[0xC000];
    uint8_t auxRam[0x10000];              // aux language-card RAM in the top 16K
    uint8_t languageCardRam[0x4000];      // bank 1 $D000, then $E000-$FFFF, then bank 2 $D000
    uint8_t systemRom[0x3000 + 0x1000];   // $D000-$FFFF, then the internal ROM area $C100-$CFFF
    uint8_t parallelRom[0x100];
    uint8_t diskRom[0x100];
    uint8_t massStorageRom[0x100];
};

// Where the internal ROM area ($C100 at its first byte) starts inside systemRom.
constexpr uint32_t internalRomOffset = 0x3000;
constexpr uint32_t internalRomImageSize = 0x0F00;   // $C100-$CFFF; the last 256 bytes stay zero

uint8_t busRead(uint16_t address);
void busWrite(uint16_t address, uint8_t value);
void clearMemory();
void resetSoftSwitches();
const SoftSwitches& softSwitches();
const MemoryImage& memoryImage();

// Loading ROMs and state images writes the banks directly, through the bus's owner.
MemoryImage& memoryImageForLoading();
// After a state load changes the switches: set them (any non-zero byte is on, $80; only the four
// video bits are kept), rebuild the page tables and recompute the display mode.
void setSoftSwitches(const SoftSwitches& switches);
// The display's resetDisplaySwitches clears these; the page tables follow.
void setVideoFlags(uint16_t flags);
// Rebuilds every page table from the switches, the model and the options. setMachineModel
// calls it; so does everything above that changes what the tables depend on.
void refreshMemoryMap();

// The clock the whole machine keeps. Exact timing gives each model its own processor and the
// memory rules real software checks (the language card's two-read write enable, the //e's
// $C800 switching, $C010's any-key-down bit); classic keeps the fixed rules for every model.
// Start-up, the machine menu and the settings set it through here.
void setMachineTiming(CpuTiming timing);
// The processor of the model and ROM in use: in exact timing an NMOS 6502 on the ][, the
// ][ Plus and the unenhanced //e and a 65C02 on the enhanced //e; in classic a 65C02 for all.
// Whatever changes the model, the ROM or the timing calls it.
void selectModelProcessor();
// The enhanced //e's ROM is told by its ID byte at $FBC0.
bool enhancedIIeRom();

void setDebuggerGuard(bool on);
bool debuggerGuard();
void setLanguageCardDisabled(bool disabled);
bool languageCardDisabled();
void setHardDiskEnabled(bool enabled);
bool hardDiskEnabled();

// The cards of our own, each in one of the slots nothing else holds (2 and 4); 0 for none.
// A card asked for a slot it cannot have is refused and keeps its old slot.
constexpr uint8_t mockingboardDefaultSlot = 4;
constexpr uint8_t mouseDefaultSlot = 2;
enum class SlotCard : uint8_t { Mockingboard, Mouse };
// Why `card` cannot go into `slot` (a slot of 1 to 7), or nullptr when it can.
const char* slotRefusal(SlotCard card, uint8_t slot);
// False, and nothing changed, when slotRefusal has a reason; slot 0 takes the card out.
bool setCardSlot(SlotCard card, uint8_t slot);
uint8_t cardSlot(SlotCard card);
// Why the test card cannot stay in its slot (the Mockingboard or the mouse card holds it), or
// nullptr when it can or is not in the machine. Its slot is named before the cards' are set,
// so the shell asks this once all options are in.
const char* testCardRefusal();
