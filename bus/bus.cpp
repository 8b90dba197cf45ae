// bus/bus.cpp: memory banks, the read and write paths and the soft switches.
// RAM and ROM are reached through per-page tables that a switch rebuilds when it changes, so a
// RAM access is a table load and a test; the I/O page and the shown video pages go the slow way.
#include "bus/bus.h"

#include <cstring>
#include "bus/devices.h"
#include "cards/diskII.h"
#include "cards/floppyCard.h"
#include "cards/massStorage.h"
#include "cards/mockingboard.h"
#include "cards/mouseCard.h"
#include "cards/printer.h"
#include "cards/testCard.h"
#include "cpu/cpu.h"
#include "display/display.h"
#include "platform/platform.h"

namespace {
MemoryImage memory;
SoftSwitches switches;
bool guard = false;
bool lcDisabled = false;
bool hardDisk = false;
uint8_t mockingboardAt = mockingboardDefaultSlot;
uint8_t mouseAt = 0;
MachineModel model = MachineModel::II;
inline bool isIIe() { return model == MachineModel::IIe; }   // the //e map
inline bool exactRules() { return cpuGetTiming() == CpuTiming::exact; }

// The memory rules of exact timing. The language card's pre-write latch: set by an odd read,
// so that a second one enables writing. Whether the //e's internal ROM answers $C800-$CFFF:
// selected by an access to its $C3xx, let go by an access to $CFFF.
uint8_t lcPreWrite = 0;
bool internalC8Rom = false;
// Slot-ROM pages that nothing answers for, which exact timing reads as the floating bus.
bool slotPageFloats[16];

// One entry per 256-byte page. A null read page is the I/O page, or in exact timing a slot-ROM
// page whose reads do more than read (the floating bus, the $C800 switching). A null write page sends the
// write to the slow path, which stores at writeTargets (null: dropped) with the line marks.
const uint8_t* readPages[256];
uint8_t* writePages[256];
uint8_t* writeTargets[256];
bool writeIsAux[256];

constexpr uint16_t ramEnd = 0xC000;
constexpr uint16_t ioPage = 0xC0;
constexpr uint16_t languageCardStart = 0xD000;
constexpr uint16_t internalC3Page = 0xC3;
constexpr uint16_t expansionLastPage = 0xCF;
constexpr uint16_t expansionDeselect = 0xCFFF;
constexpr uint16_t enhancedIdAddress = 0xFBC0;
constexpr uint8_t enhancedIdByte = 0xE0;
constexpr uint8_t emptyRegister = 0xA0;     // what an empty slot's registers read
constexpr uint8_t guardedRead = 0x0D;        // any switch read while the debugger looks at memory

// Pages of unpopulated slot ROM space.
struct EmptyPage {
    uint8_t bytes[256];
    constexpr EmptyPage() : bytes() {
        for (uint8_t& b : bytes) b = 0xFF;
    }
};
constexpr EmptyPage emptySlot;

// Which parts of the tables a switch change touches.
constexpr uint8_t mapLowRam = 1;        // $0000-$BFFF
constexpr uint8_t mapLanguageCard = 2;  // $D000-$FFFF
constexpr uint8_t mapSlotRom = 4;       // $C100-$CFFF

bool isVideoRange(uint16_t page) {
    return (page >= 0x04 && page < 0x0C) || (page >= 0x20 && page < 0x60);
}

// Whether page `page` of $0000-$BFFF is the auxiliary one, given RAMRD or RAMWRT as `mainSwitch`.
bool auxiliaryFor(uint16_t page, uint8_t mainSwitch) {
    if (!isIIe()) return false;
    const bool page2 = switches.videoFlags & videoPage2;
    if (page < 0x02) return switches.altZeroPage;
    if (page >= 0x04 && page < 0x08 && switches.store80) return page2;
    if (page >= 0x20 && page < 0x40 && switches.store80 && (switches.videoFlags & videoHires)) return page2;
    return mainSwitch;
}

uint8_t* ramPage(uint16_t page, bool aux) {
    return aux ? memory.auxRam + page * 256 : memory.mainRam + page * 256;
}

void rebuildLowRam() {
    for (uint16_t page = 0; page < ramEnd / 256; ++page) {
        readPages[page] = ramPage(page, auxiliaryFor(page, switches.ramRead));
        const bool aux = auxiliaryFor(page, switches.ramWrite);
        writeTargets[page] = ramPage(page, aux);
        writeIsAux[page] = aux;
        writePages[page] = isVideoRange(page) ? nullptr : writeTargets[page];
    }
}

// The language-card RAM page that answers `page` ($D0-$FF) with the current bank and ALTZP.
uint8_t* languageCardPage(uint16_t page) {
    const bool bank2 = switches.lcBank2;
    if (isIIe() && switches.altZeroPage) {
        // Auxiliary: bank 1 $D000 at $C000, $E000-$FFFF at $D000, bank 2 $D000 at $F000.
        if (page < 0xE0) return memory.auxRam + (bank2 ? 0xF000 : 0xC000) + (page - 0xD0) * 256;
        return memory.auxRam + 0xD000 + (page - 0xE0) * 256;
    }
    if (page < 0xE0) return memory.languageCardRam + (bank2 ? 0x3000 : 0x0000) + (page - 0xD0) * 256;
    return memory.languageCardRam + 0x1000 + (page - 0xE0) * 256;
}

void rebuildLanguageCard() {
    // The ][ without its card has no RAM up here; the //e always has it.
    const bool cardPresent = isIIe() || !lcDisabled;
    const bool readRam = cardPresent && switches.lcReadRam;
    const bool writeRam = cardPresent && switches.lcWriteEnable;
    for (uint16_t page = languageCardStart / 256; page < 256; ++page) {
        uint8_t* ram = languageCardPage(page);
        readPages[page] = readRam ? ram : memory.systemRom + (page - 0xD0) * 256;
        writePages[page] = writeRam ? ram : nullptr;
        writeTargets[page] = writePages[page];
        writeIsAux[page] = false;
    }
}

// A free slot's ROM page: the mouse card's firmware, or none for the Mockingboard, whose VIAs
// answer there through the slow path.
const uint8_t* cardPage(uint8_t slot) {
    if (slot == mockingboardAt) return nullptr;
    if (slot == mouseAt) return mouseCardRom();
    return emptySlot.bytes;
}

// Whether `page` is the Mockingboard's, which takes reads and writes in place of ROM.
bool mockingboardPage(uint16_t page) {
    return mockingboardAt != 0 && page == 0xC0u + mockingboardAt && !(isIIe() && switches.intCxRom);
}

// In exact timing the //e's $C800-$CFFF answer only while the internal ROM is selected; the
// page whose access selects it ($C3xx) and the one that lets it go ($CFFF) then take the slow
// path, which notes the access. Classic keeps the internal ROM there on both maps.
void rebuildSlotRom() {
    const uint8_t* internal = memory.systemRom + internalRomOffset;
    const bool switching = isIIe() && exactRules();
    const bool expansionInternal = !switching || switches.intCxRom || internalC8Rom;
    for (uint16_t page = 0xC1; page < 0xD0; ++page) {
        const uint8_t* internalPage = internal + (page - 0xC1) * 256;
        const uint8_t* source = page >= 0xC8 && !expansionInternal ? emptySlot.bytes : internalPage;
        if (!(isIIe() && switches.intCxRom)) {
            switch (page) {
            case 0xC1: source = memory.parallelRom; break;
            case 0xC2:
            case 0xC4: source = cardPage(static_cast<uint8_t>(page & 0x0F)); break;
            case 0xC3: source = (isIIe() && !switches.slotC3Rom) ? internalPage : emptySlot.bytes; break;
            case 0xC5: source = memory.massStorageRom; break;
            case 0xC6: source = memory.diskRom; break;
            case 0xC7: source = hardDisk ? memory.massStorageRom : emptySlot.bytes; break;
            default: break;
            }
        }
        readPages[page] = source;
        writePages[page] = nullptr;
        writeTargets[page] = nullptr;
        writeIsAux[page] = false;
    }
    for (uint16_t page = 0xC1; page < 0xD0; ++page) {
        slotPageFloats[page & 0x0F] = exactRules() && readPages[page] == emptySlot.bytes;
        if (slotPageFloats[page & 0x0F]) readPages[page] = nullptr;
    }
    if (switching) {
        if (!switches.intCxRom && !switches.slotC3Rom && !internalC8Rom) readPages[internalC3Page] = nullptr;
        if (internalC8Rom) readPages[expansionLastPage] = nullptr;
    }
    readPages[ioPage] = nullptr;
    writePages[ioPage] = nullptr;
    writeTargets[ioPage] = nullptr;
    writeIsAux[ioPage] = false;
}

void rebuild(uint8_t parts) {
    if (parts & mapLowRam) rebuildLowRam();
    if (parts & mapLanguageCard) rebuildLanguageCard();
    if (parts & mapSlotRom) rebuildSlotRom();
}

uint8_t latch7() { return static_cast<uint8_t>(keyboardLatch() & 0x7F); }
// The byte nobody answers for: in exact timing the one the video scanner reads in this very
// cycle, in classic the one byte of the line drawn last.
uint8_t floating() { return exactRules() ? scannerByte() : displayState().floatingBusByte; }

// A changed byte of a shown page tells the display which lines to redraw.
void markShownWrite(uint16_t address, bool aux) {
    const DisplayState& display = displayState();
    const bool page2Shown = display.pageWord & 1;
    if (address < 0x0C00) {
        if (aux && !display.col80) return;
        const bool page2 = address >= 0x0800;
        if (page2 == page2Shown) markTextLines(address & 0x03FF);
    } else {
        if (aux && !display.doubleHires) return;
        const bool page2 = address >= 0x4000;
        if (page2 == page2Shown) markHiresLine(address & 0x1FFF);
    }
}

// --- The //e memory and display switches at $C000-$C00F (writes only).
struct SwitchPair {
    uint8_t offAddress;                  // the odd address just above it turns the switch on
    uint8_t SoftSwitches::*flag;
    uint8_t remaps;                      // the table parts that follow the switch
    bool changesDisplay;                 // recompute the display mode when it changes
    const char* name;
};
constexpr SwitchPair iieSwitchPairs[] = {
    {0x00, &SoftSwitches::store80, mapLowRam, true, "80STORE"},
    {0x02, &SoftSwitches::ramRead, mapLowRam, false, "RAMRD"},
    {0x04, &SoftSwitches::ramWrite, mapLowRam, false, "RAMWRT"},
    {0x06, &SoftSwitches::intCxRom, mapSlotRom, false, "INTCXROM"},
    {0x08, &SoftSwitches::altZeroPage, mapLowRam | mapLanguageCard, false, "ALTZP"},
    {0x0A, &SoftSwitches::slotC3Rom, mapSlotRom, false, "SLOTC3ROM"},
};

void writeIieSwitch(uint8_t offset) {
    const uint8_t value = (offset & 1) ? switchOn : switchOff;
    if (offset < 0x0C) {
        const SwitchPair& pair = iieSwitchPairs[offset >> 1];
        if (switches.*pair.flag == value) return;
        switches.*pair.flag = value;
        rebuild(pair.remaps);
        // With PAGE2 set, 80STORE flips the shown page; writes to the page that was hidden were
        // never marked, so a new page generation makes every line redraw, as $C054 does.
        if (pair.flag == &SoftSwitches::store80 && (switches.videoFlags & videoPage2)) advancePageGeneration();
        if (pair.changesDisplay) recomputeDisplayMode();
    } else if (offset < 0x0E) {
        if (setCol80(value)) recomputeDisplayMode();
    } else {
        if (setAltCharset(value)) recomputeDisplayMode();
    }
}

// --- $C050-$C057 and $C05E/$C05F, by read or write, on both models.
void touchDisplaySwitch(uint8_t offset) {
    if (offset >= 0x5E) {
        const bool off = offset == 0x5E;   // $C05E clears annunciator 3, which turns double hi-res on
        if (displayState().iouFlag == 0) switches.annunciator3 = off ? switchOff : switchOn;
        if (setDoubleHires(off ? switchOn : switchOff)) recomputeDisplayMode();
        return;
    }
    if (offset > 0x57) return;
    constexpr uint16_t flagOfPair[4] = {videoGraphics, videoMixed, videoPage2, videoHires};
    const uint16_t flag = flagOfPair[(offset - 0x50) >> 1];
    // $C050 turns TEXT off, that is graphics on; the other pairs are off at the even address.
    const bool on = (flag == videoGraphics) ? !(offset & 1) : (offset & 1);
    const uint16_t updated = on ? (switches.videoFlags | flag) : (switches.videoFlags & ~flag);
    if (updated == switches.videoFlags) return;
    switches.videoFlags = updated;
    if (flag == videoPage2) {
        if (switches.store80) {   // PAGE2 only routes memory then; the shown page stays
            rebuildLowRam();
            return;
        }
        if (!on) advancePageGeneration();
        recomputeDisplayMode();
        return;
    }
    if (flag == videoHires && switches.store80) rebuildLowRam();
    recomputeDisplayMode();
}

// Write enable after an access. Classic: one access of an odd address. Exact: two reads of odd
// addresses (any two), while an even address disables writing and clears the latch, and a
// write to an odd one clears the latch and leaves writing as it was.
uint8_t languageCardWriteEnable(uint8_t offset, bool isRead) {
    const bool odd = offset & 1;
    if (!exactRules()) return odd ? switchOn : switchOff;
    if (!odd) {
        lcPreWrite = 0;
        return switchOff;
    }
    const uint8_t enable = isRead && lcPreWrite ? switchOn : switches.lcWriteEnable;
    lcPreWrite = isRead ? 1 : 0;
    return enable;
}

// --- $C080-$C08F, by read or write, on both models, card present or not.
void touchLanguageCard(uint8_t offset, bool isRead) {
    const uint8_t mode = offset & 3;
    const uint8_t bank2 = (offset & 8) ? switchOff : switchOn;
    const uint8_t readRam = (mode == 0 || mode == 3) ? switchOn : switchOff;
    const uint8_t writeRam = languageCardWriteEnable(offset, isRead);
    if (bank2 == switches.lcBank2 && readRam == switches.lcReadRam && writeRam == switches.lcWriteEnable) return;
    switches.lcBank2 = bank2;
    switches.lcReadRam = readRam;
    switches.lcWriteEnable = writeRam;
    rebuildLanguageCard();
}

// --- I/O page reads, sixteen groups of sixteen addresses.
uint8_t iieStatus(uint8_t offset) {
    const uint16_t flags = switches.videoFlags;
    switch (offset) {
    case 0x11: return switches.lcBank2;
    case 0x12: return switches.lcReadRam;
    case 0x13: return switches.ramRead;
    case 0x14: return switches.ramWrite;
    case 0x15: return switches.intCxRom;
    case 0x16: return switches.altZeroPage;
    case 0x17: return switches.slotC3Rom;
    case 0x18: return switches.store80;
    case 0x19: {   // not in vertical blanking: in exact timing as the scanner is in this very cycle
        const uint16_t line = exactRules() ? scanPosition().line : cpuState().scanLine;
        return line < visibleLines ? switchOn : switchOff;
    }
    case 0x1A: return (flags & videoGraphics) ? switchOff : switchOn;
    case 0x1B: return (flags & videoMixed) ? switchOn : switchOff;
    case 0x1C: return (flags & videoPage2) ? switchOn : switchOff;
    case 0x1D: return (flags & videoHires) ? switchOn : switchOff;
    case 0x1E: return displayState().altCharset & switchOn;
    default: return displayState().col80 & switchOn;
    }
}

uint8_t readStrobeGroup(uint8_t offset) {
    if (offset == 0x10 || !isIIe()) {   // the ][ has no status reads: every one is a strobe
        clearKeyStrobe();
        // The //e's $C010 tells in bit 7 whether any key is down (exact timing only).
        if (offset == 0x10 && isIIe() && exactRules()) return static_cast<uint8_t>(latch7() | (anyKeyHeld() ? 0x80 : 0));
        return latch7();
    }
    return static_cast<uint8_t>(latch7() | iieStatus(offset));
}

uint8_t readLatchGroup(uint8_t) { return latch7(); }
uint8_t readSpeakerGroup(uint8_t) {
    toggleSpeaker();   // any access clicks, read or write
    return latch7();
}
uint8_t readDisplayGroup(uint8_t offset) {
    touchDisplaySwitch(offset);
    return floating();
}
uint8_t readGamePortGroup(uint8_t offset) {
    switch (offset & 0x0F) {
    case 0x0: return 0xFF;
    case 0x1: case 0x9: return readButton(0);
    case 0x2: case 0xA: return readButton(1);
    case 0x3: case 0xB: return readButton(2);
    case 0x4: case 0x5: case 0xC: case 0xD: return readPaddle(offset);
    case 0x8: return 0x00;
    default: return emptyRegister;   // $C066, $C067, $C06E, $C06F
    }
}
uint8_t readTimerGroup(uint8_t offset) {
    if (offset == 0x70) triggerPaddles();
    if (isIIe() && offset == 0x7E) return static_cast<uint8_t>((displayState().iouFlag & 0x80) | (floating() & 0x7F));
    if (isIIe() && offset == 0x7F) return static_cast<uint8_t>((displayState().doubleHires & 0x80) | (floating() & 0x7F));
    return floating();
}
uint8_t readLanguageCardGroup(uint8_t offset) {
    touchLanguageCard(offset, true);
    return latch7();
}
uint8_t readNothing(uint8_t) { return exactRules() ? floating() : emptyRegister; }
// Slots 2 to 4 hold no card but the test card, when one was asked for.
bool testCardAt(uint8_t offset) { return testCardSlot() == (offset >> 4) - 8; }
bool mouseCardAt(uint8_t offset) { return mouseAt == (offset >> 4) - 8; }
// $C0A0-$C0CF: the registers of slots 2 to 4, the mouse card's or the test card's when one is there.
uint8_t readFreeSlot(uint8_t offset) {
    if (mouseCardAt(offset)) return mouseCardRead(offset);
    return testCardAt(offset) ? testCardRead(offset & 0x0F) : readNothing(offset);
}
uint8_t readFloppyCard(uint8_t offset) { return floppyCardRead(0xC000 | offset); }
uint8_t readDiskII(uint8_t offset) { return diskAccess(0xC000 | offset); }
uint8_t readMassStorage(uint8_t offset) {
    if (hardDisk) return massStorageRead(0xC000 | offset);
    return readNothing(offset);
}

using IoRead = uint8_t (*)(uint8_t offset);
constexpr IoRead ioReadGroups[16] = {
    readLatchGroup,        readStrobeGroup, readLatchGroup, readSpeakerGroup,   // C00x C01x C02x C03x
    readLatchGroup,        readDisplayGroup, readGamePortGroup, readTimerGroup, // C04x C05x C06x C07x
    readLanguageCardGroup, readNothing,     readFreeSlot,   readFreeSlot,       // C08x C09x C0Ax C0Bx
    readFreeSlot,          readFloppyCard,  readDiskII,     readMassStorage,    // C0Cx C0Dx C0Ex C0Fx
};

// --- I/O page writes.
void writeIieSwitches(uint8_t offset, uint8_t) {
    if (isIIe()) writeIieSwitch(offset);   // the ][ has none of these
}
void clearStrobe(uint8_t, uint8_t) { clearKeyStrobe(); }
void ignoreWrite(uint8_t, uint8_t) {}
void writeSpeaker(uint8_t, uint8_t) { toggleSpeaker(); }
void writeDisplay(uint8_t offset, uint8_t) { touchDisplaySwitch(offset); }
void writePaddlesIou(uint8_t offset, uint8_t) {
    if (offset == 0x70) triggerPaddles();
    else if (offset == 0x7E) setIouFlag(switchOff);
    else if (offset == 0x7F) setIouFlag(switchOn);
}
void writeLanguageCard(uint8_t offset, uint8_t) { touchLanguageCard(offset, false); }
void writePrinter(uint8_t offset, uint8_t value) { printerWrite(0xC000 | offset, value); }
void writeFloppyCard(uint8_t offset, uint8_t value) { floppyCardWrite(0xC000 | offset, value); }
void writeDiskII(uint8_t offset, uint8_t value) { diskWrite(0xC000 | offset, value); }
void writeFreeSlot(uint8_t offset, uint8_t value) {
    if (mouseCardAt(offset)) mouseCardWrite(offset, value);
    else if (testCardAt(offset)) testCardWrite(offset & 0x0F, value);
}
void writeMassStorage(uint8_t offset, uint8_t value) {
    if (hardDisk) massStorageWrite(0xC000 | offset, value);
}

using IoWrite = void (*)(uint8_t offset, uint8_t value);
constexpr IoWrite ioWriteGroups[16] = {
    writeIieSwitches,  clearStrobe,     ignoreWrite,  writeSpeaker,       // C00x C01x C02x C03x
    ignoreWrite,       writeDisplay,    ignoreWrite,  writePaddlesIou,    // C04x C05x C06x C07x
    writeLanguageCard, writePrinter,    writeFreeSlot, writeFreeSlot,     // C08x C09x C0Ax C0Bx
    writeFreeSlot,     writeFloppyCard, writeDiskII,  writeMassStorage,   // C0Cx C0Dx C0Ex C0Fx
};

// An access to $C3xx selects the //e's internal $C800 ROM, one to $CFFF lets it go; only the
// exact-timing map sends these here (the debugger's look selects nothing).
void noteExpansionAccess(uint16_t address) {
    if (guard || !isIIe() || !exactRules()) return;
    bool wanted = internalC8Rom;
    if (address == expansionDeselect) wanted = false;
    else if ((address >> 8) == internalC3Page && !switches.slotC3Rom) wanted = true;
    if (wanted == internalC8Rom) return;
    internalC8Rom = wanted;
    rebuildSlotRom();
}

// Kept out of line so the RAM paths of busRead and busWrite stay a few instructions.
// $C000-$C00F never come here: busRead answers them itself.
[[gnu::noinline]] uint8_t readIo(uint8_t offset) {
    if (guard) return guardedRead;
    return ioReadGroups[offset >> 4](offset);
}

// Slot-ROM pages come here when a card answers in place of ROM (the Mockingboard), and in exact
// timing for empty ones, which float, and those whose access switches the $C800 ROM, which then
// hold the internal ROM.
[[gnu::noinline]] uint8_t readSlotSpace(uint16_t address) {
    if (mockingboardPage(address >> 8)) {
        if (guard) return guardedRead;
        return mockingboardRead(static_cast<uint8_t>(address & 0xFF), cpuState().cycles);
    }
    if (slotPageFloats[(address >> 8) & 0x0F]) return guard ? emptySlot.bytes[0] : floating();
    const uint8_t value = memory.systemRom[internalRomOffset + (address - 0xC100)];
    noteExpansionAccess(address);
    return value;
}

[[gnu::noinline]] void writeSlow(uint16_t address, uint8_t value) {
    const uint16_t page = address >> 8;
    if (page == ioPage) {
        if (!guard) ioWriteGroups[(address >> 4) & 0x0F](static_cast<uint8_t>(address & 0xFF), value);
        return;
    }
    if (mockingboardPage(page)) {
        if (!guard) mockingboardWrite(static_cast<uint8_t>(address & 0xFF), value, cpuState().cycles);
        return;
    }
    uint8_t* target = writeTargets[page];
    if (target == nullptr) {   // ROM, slot space, a write-protected language card
        if (page == internalC3Page || address == expansionDeselect) noteExpansionAccess(address);
        return;
    }
    uint8_t& cell = target[address & 0xFF];
    if (cell == value) return;       // rewriting a shown byte unchanged redraws nothing
    cell = value;
    markShownWrite(address, writeIsAux[page]);
}
}

uint8_t busRead(uint16_t address) {
    const uint8_t* page = readPages[address >> 8];
    if (page != nullptr) [[likely]]
        return page[address & 0xFF];
    // $C000-$C00F, the keyboard poll of every idle loop: the latch's low byte with no side
    // effect, even while the debugger guards the switches, answered without a call. Only
    // $C000-$CFFF have no read page, so one compare finds them.
    if (address < 0xC010) return static_cast<uint8_t>(keyboardLatch() & 0xFF);
    if (address < 0xC100) return readIo(static_cast<uint8_t>(address & 0xFF));
    return readSlotSpace(address);
}

void busWrite(uint16_t address, uint8_t value) {
    uint8_t* page = writePages[address >> 8];
    if (page != nullptr) [[likely]] {
        page[address & 0xFF] = value;
        return;
    }
    writeSlow(address, value);
}

namespace {
// The tables are filled before anything can touch the bus, so an early read finds RAM, not I/O.
struct InitialMap {
    InitialMap() { refreshMemoryMap(); }
};
const InitialMap initialMap;
}

void clearMemory() {
    std::memset(memory.mainRam, 0, sizeof memory.mainRam);
    std::memset(memory.auxRam, 0, sizeof memory.auxRam);
    std::memset(memory.languageCardRam, 0, sizeof memory.languageCardRam);
}

void resetSoftSwitches() {
    switches.ramRead = switchOff;
    switches.ramWrite = switchOff;
    switches.intCxRom = switchOff;
    switches.altZeroPage = switchOff;
    switches.lcReadRam = switchOff;
    switches.lcWriteEnable = switchOff;
    switches.lcBank2 = switchOff;
    switches.store80 = switchOff;
    switches.slotC3Rom = switchOn;
    switches.annunciator3 = switchOn;
    lcPreWrite = 0;
    internalC8Rom = false;
    refreshMemoryMap();
}

const SoftSwitches& softSwitches() { return switches; }
const MemoryImage& memoryImage() { return memory; }
MemoryImage& memoryImageForLoading() { return memory; }

void setSoftSwitches(const SoftSwitches& updated) {
    // A state file may hold any byte: a switch is on or off, and only four video bits exist.
    auto flag = [](uint8_t value) { return value ? switchOn : switchOff; };
    switches.store80 = flag(updated.store80);
    switches.ramRead = flag(updated.ramRead);
    switches.ramWrite = flag(updated.ramWrite);
    switches.intCxRom = flag(updated.intCxRom);
    switches.altZeroPage = flag(updated.altZeroPage);
    switches.slotC3Rom = flag(updated.slotC3Rom);
    switches.lcReadRam = flag(updated.lcReadRam);
    switches.lcWriteEnable = flag(updated.lcWriteEnable);
    switches.lcBank2 = flag(updated.lcBank2);
    switches.annunciator3 = flag(updated.annunciator3);
    switches.videoFlags = updated.videoFlags & (videoHires | videoPage2 | videoGraphics | videoMixed);
    // Neither latch is in an image: the $C800 ROM stays as classic timing always showed it.
    lcPreWrite = 0;
    internalC8Rom = true;
    refreshMemoryMap();
    recomputeDisplayMode();   // the shown page and modes follow 80STORE and the video flags
}

void setVideoFlags(uint16_t flags) {
    switches.videoFlags = flags;
    rebuildLowRam();
}

MachineModel machineModel() { return model; }

void setMachineModel(MachineModel updated) {
    model = updated;
    refreshMemoryMap();
}

void refreshMemoryMap() {
    rebuild(mapLowRam | mapLanguageCard | mapSlotRom);
}

void setMachineTiming(CpuTiming timing) {
    cpuSetTiming(timing);
    setDiskCellsForEveryKind(timing == CpuTiming::exact);
    lcPreWrite = 0;
    internalC8Rom = true;   // what a running program saw at $C800 stays until it lets go of it
    clearScanChanges();
    selectModelProcessor();
    refreshMemoryMap();
}

bool enhancedIIeRom() { return isIIe() && memory.systemRom[enhancedIdAddress - languageCardStart] == enhancedIdByte; }

void selectModelProcessor() {
    const bool nmos = cpuGetTiming() == CpuTiming::exact && !enhancedIIeRom();
    cpuSetVariant(nmos ? 0 : 1);
}

void setDebuggerGuard(bool on) { guard = on; }
bool debuggerGuard() { return guard; }

void setLanguageCardDisabled(bool disabled) {
    lcDisabled = disabled;
    rebuildLanguageCard();
}
bool languageCardDisabled() { return lcDisabled; }

void setHardDiskEnabled(bool enabled) {
    hardDisk = enabled;
    rebuildSlotRom();
}
bool hardDiskEnabled() { return hardDisk; }

namespace {
// Why slot 2 or 4 cannot take another card: `holder` is in it.
const char* heldBy(SlotCard holder, uint8_t slot) {
    if (holder == SlotCard::Mouse) return slot == 2 ? "slot 2 holds the mouse card" : "slot 4 holds the mouse card";
    return slot == 2 ? "slot 2 holds the Mockingboard" : "slot 4 holds the Mockingboard";
}
}  // namespace

const char* slotRefusal(SlotCard card, uint8_t slot) {
    const uint8_t other = card == SlotCard::Mockingboard ? mouseAt : mockingboardAt;
    switch (slot) {
    case 1: return "slot 1 holds the printer card";
    case 3: return "slot 3 is the 80-column firmware's";
    case 5: return "slot 5 holds the floppy card";
    case 6: return "slot 6 holds the Disk II card";
    case 7: return "slot 7 holds the hard-disk card";
    case 2:
    case 4:
        if (slot == testCardSlot()) return slot == 2 ? "slot 2 holds the test card" : "slot 4 holds the test card";
        if (slot != other) return nullptr;
        return heldBy(card == SlotCard::Mockingboard ? SlotCard::Mouse : SlotCard::Mockingboard, slot);
    default: return "there is no such slot (1 to 7)";
    }
}

const char* testCardRefusal() {
    const uint8_t slot = testCardSlot();
    if (slot == 0) return nullptr;
    if (slot == mockingboardAt) return heldBy(SlotCard::Mockingboard, slot);
    if (slot == mouseAt) return heldBy(SlotCard::Mouse, slot);
    return nullptr;
}

bool setCardSlot(SlotCard card, uint8_t slot) {
    if (slot != 0 && slotRefusal(card, slot) != nullptr) return false;
    uint8_t& at = card == SlotCard::Mockingboard ? mockingboardAt : mouseAt;
    if (at == slot) return true;
    at = slot;
    if (card == SlotCard::Mockingboard) {
        mockingboardReset();
    } else {
        mouseCardReset();   // a card moved or taken out lets go of the line
        platformSetMouseWanted(slot != 0);
    }
    rebuildSlotRom();
    return true;
}

uint8_t cardSlot(SlotCard card) { return card == SlotCard::Mockingboard ? mockingboardAt : mouseAt; }
