// tests/bus/memoryMapTest.cpp: which bank answers a read and where a write lands, for each model
// and switch setting. Every candidate bank holds its own marker byte at the address under test.
#include <gtest/gtest.h>

#include <initializer_list>
#include "bus/bus.h"
#include "bus/devices.h"
#include "support/machineForTest.h"

namespace {

// Checks the bus's memory map from outside: for one address and one switch setting, which bank a
// read comes from and which bank a write ends up in. The main test walks a table of cases. For
// each it resets the machine, applies the settings and switch accesses, puts a different marker
// byte into each bank that has a cell for the address, then reads through the bus and turns the
// value back into a bank. A write of a value no marker uses follows, and the banks are searched
// for it directly. The enumerators' order is shared state: it indexes the name table and gives the
// marker values. The smaller tests cover clearing memory, loading switch bytes and splitting a
// whole //e ROM image.
enum class Bank : uint8_t {
    Main, Aux,
    LcMain, LcMain2,   // main language card: bank 1 (or the common $E000-$FFFF), bank 2 at $D000
    LcAux, LcAux2,     // the auxiliary one, likewise
    Rom, Internal, Parallel, MassStorage, Disk,
    Empty,             // reads $FF, no bank behind it
    None,              // a write that lands nowhere
};

const char* bankName(Bank b) {
    // Indexed by the enumerator's value, so a bank added to the enum needs its name at the same
    // position here.
    constexpr const char* names[] = {"Main", "Aux", "LcMain", "LcMain2", "LcAux", "LcAux2", "Rom",
                                     "Internal", "Parallel", "MassStorage", "Disk", "Empty", "None"};
    return names[static_cast<int>(b)];
}

// Empty and None are left out because they have no storage. A bank missing from this list would
// get no marker and would never be recognised as reading or written.
constexpr Bank allBanks[] = {Bank::Main, Bank::Aux, Bank::LcMain, Bank::LcMain2, Bank::LcAux, Bank::LcAux2,
                             Bank::Rom, Bank::Internal, Bank::Parallel, Bank::MassStorage, Bank::Disk};

// The byte of bank `b` that stands for address `a`, or nullptr when the bank has none there.
uint8_t* cellOf(Bank b, uint16_t a) {
    MemoryImage& m = memoryImageForLoading();
    const bool lc = a >= 0xD000;
    // $D000-$DFFF is the only part of the card with two banks; from $E000 up both bank settings
    // share the same RAM, so the second-bank cells do not exist there.
    const bool lcSwitched = a >= 0xD000 && a < 0xE000;
    switch (b) {
    case Bank::Main: return a < 0xC000 ? &m.mainRam[a] : nullptr;
    case Bank::Aux: return a < 0xC000 ? &m.auxRam[a] : nullptr;
    case Bank::LcMain: return lc ? &m.languageCardRam[a - 0xD000] : nullptr;
    // Bank 2 lies behind the 12K that holds bank 1 and the common RAM: $D000 becomes offset 0x3000
    // and $DFFF becomes 0x3FFF.
    case Bank::LcMain2: return lcSwitched ? &m.languageCardRam[a - 0xD000 + 0x3000] : nullptr;
    // The auxiliary card lives in the top 16K of auxiliary RAM, which ordinary addresses below
    // $C000 do not reach: $D000 is kept at 0xC000 and $FFFF at 0xEFFF.
    case Bank::LcAux: return lc ? &m.auxRam[a - 0x1000] : nullptr;
    // Bank 2 takes the last 4K: $D000 is kept at 0xF000 and $DFFF at 0xFFFF, so it never overlaps
    // the cells of LcAux.
    case Bank::LcAux2: return lcSwitched ? &m.auxRam[(a + 0x2000) & 0xFFFF] : nullptr;
    case Bank::Rom: return lc ? &m.systemRom[a - 0xD000] : nullptr;
    case Bank::Internal:
        return (a >= 0xC100 && a < 0xD000) ? &m.systemRom[internalRomOffset + a - 0xC100] : nullptr;
    case Bank::Parallel: return (a >> 8) == 0xC1 ? &m.parallelRom[a & 0xFF] : nullptr;
    case Bank::MassStorage:
        // Slots 5 and 7 show the same 256 bytes, so a marker placed for $C7FF would also be seen
        // at $C5FF.
        return ((a >> 8) == 0xC5 || (a >> 8) == 0xC7) ? &m.massStorageRom[a & 0xFF] : nullptr;
    case Bank::Disk: return (a >> 8) == 0xC6 ? &m.diskRom[a & 0xFF] : nullptr;
    default: return nullptr;
    }
}

// Gives 0x10 for Main up to 0x1A for Disk. The values must stay distinct and clear of 0xFF, which
// means an empty slot, and of the 0x99 that the table test writes.
uint8_t markerOf(Bank b) { return static_cast<uint8_t>(0x10 + static_cast<int>(b)); }

void placeMarkers(uint16_t a) {
    for (Bank b : allBanks)
        if (uint8_t* cell = cellOf(b, a)) *cell = markerOf(b);
}

// The reverse of markerOf. A byte that is neither a marker nor 0xFF comes back as None, which no
// case expects of a read, so the case fails.
Bank bankAnswering(uint8_t value) {
    if (value == 0xFF) return Bank::Empty;
    for (Bank b : allBanks)
        if (markerOf(b) == value) return b;
    return Bank::None;
}

// Looks into the banks themselves, whatever the switches now show, so a write into RAM that reads
// are not mapped to is still found. None means the write was dropped.
Bank bankWritten(uint16_t a, uint8_t value) {
    for (Bank b : allBanks)
        if (uint8_t* cell = cellOf(b, a); cell && *cell == value) return b;
    return Bank::None;
}

// Direction matters because some switches answer only one kind of access: a write to $C003 turns
// RAMRD on, while a read of it changes nothing.
struct Touch {
    uint16_t address;
    bool write;   // a write, or else a read
};

// Bits of MapCase::options. With 0 the language card is present and the hard disk is off.
constexpr uint8_t optionLanguageCardOff = 1;
constexpr uint8_t optionHardDisk = 2;

struct MapCase {
    const char* name;
    MachineModel model;
    uint8_t options;
    // The list does not own its elements; they live as long as the table entry it was written in.
    // Keep the cases in the static table and go through them by reference.
    std::initializer_list<Touch> touches;
    uint16_t address;
    Bank reads, writes;
};

constexpr MachineModel ii = MachineModel::II;
constexpr MachineModel iie = MachineModel::IIe;
constexpr Touch r(uint16_t a) { return {a, false}; }
constexpr Touch w(uint16_t a) { return {a, true}; }

// One read of $C083 enables card writing here and $C800 shows the internal ROM unasked; both are
// classic timing's rules, which exact timing does not share. Reads and writes are stated apart
// because they can differ: with 80STORE and PAGE2 on but HIRES off, $2000 follows RAMRD and
// RAMWRT, so turning on RAMRD alone reads Aux and still writes Main.
const MapCase mapCases[] = {
    // The ][ map: main RAM only; the //e switches are not there.
    {"iiRamIsMain", ii, 0, {}, 0x0400, Bank::Main, Bank::Main},
    {"iiIgnoresRamRdRamWrt", ii, 0, {w(0xC003), w(0xC005)}, 0x0300, Bank::Main, Bank::Main},
    {"iiIgnoresAltZp", ii, 0, {w(0xC009)}, 0x0000, Bank::Main, Bank::Main},
    {"iiIgnores80StorePage2", ii, 0, {w(0xC001), r(0xC055)}, 0x0400, Bank::Main, Bank::Main},
    // Language card, both models alike.
    {"resetReadsRomDropsWrites", ii, 0, {}, 0xD000, Bank::Rom, Bank::None},
    {"resetTopOfRom", ii, 0, {}, 0xFFFF, Bank::Rom, Bank::None},
    {"c080ReadsBank2NoWrite", ii, 0, {r(0xC080)}, 0xD000, Bank::LcMain2, Bank::None},
    {"c083OnceEnablesWrites", ii, 0, {r(0xC083)}, 0xD000, Bank::LcMain2, Bank::LcMain2},
    {"c081WritesRamReadsRom", ii, 0, {r(0xC081)}, 0xD000, Bank::Rom, Bank::LcMain2},
    {"c081WritesCommonRam", ii, 0, {r(0xC081)}, 0xE000, Bank::Rom, Bank::LcMain},
    {"c088ReadsBank1", ii, 0, {r(0xC088)}, 0xDFFF, Bank::LcMain, Bank::None},
    {"c08BBank1ReadWrite", ii, 0, {r(0xC08B)}, 0xD000, Bank::LcMain, Bank::LcMain},
    {"c08BCommonIgnoresBank", ii, 0, {r(0xC08B)}, 0xFFFF, Bank::LcMain, Bank::LcMain},
    {"c083CommonIgnoresBank", ii, 0, {r(0xC083)}, 0xE123, Bank::LcMain, Bank::LcMain},
    {"c082BackToRom", ii, 0, {r(0xC08B), r(0xC082)}, 0xD000, Bank::Rom, Bank::None},
    {"c087Bit2Ignored", ii, 0, {r(0xC087)}, 0xD000, Bank::LcMain2, Bank::LcMain2},
    {"c08FBit2Ignored", ii, 0, {r(0xC08F)}, 0xD000, Bank::LcMain, Bank::LcMain},
    {"writeAccessActsToo", ii, 0, {w(0xC08B)}, 0xD000, Bank::LcMain, Bank::LcMain},
    {"c080AfterC083DropsWrites", ii, 0, {r(0xC083), r(0xC080)}, 0xD000, Bank::LcMain2, Bank::None},
    {"noCardReadsRom", ii, optionLanguageCardOff, {r(0xC080)}, 0xD000, Bank::Rom, Bank::None},
    {"noCardDropsWrites", ii, optionLanguageCardOff, {r(0xC083), r(0xC083)}, 0xE000, Bank::Rom, Bank::None},
    {"iieHasCardWhateverTheSetting", iie, optionLanguageCardOff, {r(0xC083)}, 0xD000, Bank::LcMain2,
     Bank::LcMain2},
    {"iieAltZpAuxCardBank2", iie, 0, {w(0xC009), r(0xC083)}, 0xD000, Bank::LcAux2, Bank::LcAux2},
    {"iieAltZpAuxCardBank1", iie, 0, {w(0xC009), r(0xC08B)}, 0xDFFF, Bank::LcAux, Bank::LcAux},
    {"iieAltZpAuxCardCommon", iie, 0, {w(0xC009), r(0xC083)}, 0xFFFF, Bank::LcAux, Bank::LcAux},
    {"iieAltZpRomStillRom", iie, 0, {w(0xC009)}, 0xD000, Bank::Rom, Bank::None},
    {"iieAltZpWriteOnlyToAuxCard", iie, 0, {w(0xC009), r(0xC081)}, 0xD000, Bank::Rom, Bank::LcAux2},
    {"iieAltZpCardWhateverTheSetting", iie, optionLanguageCardOff, {w(0xC009), r(0xC08B)}, 0xE000, Bank::LcAux,
     Bank::LcAux},
    {"iieAltZpOffAgain", iie, 0, {w(0xC009), w(0xC008), r(0xC083)}, 0xD000, Bank::LcMain2, Bank::LcMain2},
    // ALTZP, RAMRD, RAMWRT.
    {"altZpZeroPage", iie, 0, {w(0xC009)}, 0x0000, Bank::Aux, Bank::Aux},
    {"altZpStack", iie, 0, {w(0xC009)}, 0x01FF, Bank::Aux, Bank::Aux},
    {"altZpNotPage2", iie, 0, {w(0xC009)}, 0x0200, Bank::Main, Bank::Main},
    {"ramRdPage2", iie, 0, {w(0xC003)}, 0x0200, Bank::Aux, Bank::Main},
    {"ramRdNotZeroPage", iie, 0, {w(0xC003)}, 0x01FF, Bank::Main, Bank::Main},
    {"ramRdTop", iie, 0, {w(0xC003)}, 0xBFFF, Bank::Aux, Bank::Main},
    {"ramRdTextPage", iie, 0, {w(0xC003)}, 0x0400, Bank::Aux, Bank::Main},
    {"ramWrtHires", iie, 0, {w(0xC005)}, 0x4000, Bank::Main, Bank::Aux},
    {"ramWrtTextPage", iie, 0, {w(0xC005)}, 0x07FF, Bank::Main, Bank::Aux},
    {"ramRdOffAgain", iie, 0, {w(0xC003), w(0xC002)}, 0x0800, Bank::Main, Bank::Main},
    {"readOfSwitchDoesNothing", iie, 0, {r(0xC003)}, 0x0800, Bank::Main, Bank::Main},
    // 80STORE with PAGE2 and HIRES.
    {"store80Page2Text", iie, 0, {w(0xC001), r(0xC055)}, 0x0400, Bank::Aux, Bank::Aux},
    {"store80Page2TextEnd", iie, 0, {w(0xC001), w(0xC055)}, 0x07FF, Bank::Aux, Bank::Aux},
    {"store80Page2NotTextPage2", iie, 0, {w(0xC001), r(0xC055)}, 0x0800, Bank::Main, Bank::Main},
    {"store80Page2HiresOff", iie, 0, {w(0xC001), r(0xC055)}, 0x2000, Bank::Main, Bank::Main},
    {"store80Page2HiresOffFollowsRamRd", iie, 0, {w(0xC001), r(0xC055), w(0xC003)}, 0x2000, Bank::Aux,
     Bank::Main},
    {"store80Page2Hires", iie, 0, {w(0xC001), r(0xC055), r(0xC057)}, 0x2000, Bank::Aux, Bank::Aux},
    {"store80Page2HiresEnd", iie, 0, {w(0xC001), r(0xC057), r(0xC055)}, 0x3FFF, Bank::Aux, Bank::Aux},
    {"store80Page2HiresNotPage2", iie, 0, {w(0xC001), r(0xC055), r(0xC057)}, 0x4000, Bank::Main, Bank::Main},
    {"store80Page1OverridesRamRd", iie, 0, {w(0xC001), w(0xC003)}, 0x0400, Bank::Main, Bank::Main},
    {"store80Page1RamRdBeyondText", iie, 0, {w(0xC001), w(0xC003)}, 0x0800, Bank::Aux, Bank::Main},
    {"store80Page1OverridesRamWrtHires", iie, 0, {w(0xC001), r(0xC057), w(0xC005)}, 0x2000, Bank::Main,
     Bank::Main},
    {"page2WithoutStore80", iie, 0, {r(0xC055)}, 0x0400, Bank::Main, Bank::Main},
    {"store80OffAfterPage2", iie, 0, {w(0xC001), r(0xC055), w(0xC000)}, 0x0400, Bank::Main, Bank::Main},
    {"page2OffAgain", iie, 0, {w(0xC001), r(0xC055), r(0xC054)}, 0x0400, Bank::Main, Bank::Main},
    // $C100-$CFFF: slots, INTCXROM, SLOTC3ROM; writes never land.
    {"slot1Parallel", iie, 0, {}, 0xC100, Bank::Parallel, Bank::None},
    {"slot2Empty", iie, 0, {}, 0xC2FF, Bank::Empty, Bank::None},
    {"slot3EmptyAfterReset", iie, 0, {}, 0xC300, Bank::Empty, Bank::None},
    {"slot3InternalAfterC00A", iie, 0, {w(0xC00A)}, 0xC300, Bank::Internal, Bank::None},
    {"slot3EmptyAgainAfterC00B", iie, 0, {w(0xC00A), w(0xC00B)}, 0xC3FF, Bank::Empty, Bank::None},
    {"slot4Empty", iie, 0, {}, 0xC400, Bank::Empty, Bank::None},
    {"slot5MassStorage", iie, 0, {}, 0xC500, Bank::MassStorage, Bank::None},
    {"slot6Disk", iie, 0, {}, 0xC65C, Bank::Disk, Bank::None},
    {"slot7EmptyWithoutHardDisk", iie, 0, {}, 0xC700, Bank::Empty, Bank::None},
    {"slot7MassStorageWithHardDisk", iie, optionHardDisk, {}, 0xC7FF, Bank::MassStorage, Bank::None},
    {"expansionRomInternal", iie, 0, {}, 0xC800, Bank::Internal, Bank::None},
    {"expansionRomInternalEnd", iie, 0, {}, 0xCFFF, Bank::Internal, Bank::None},
    {"intCxRomSlot1", iie, 0, {w(0xC007)}, 0xC100, Bank::Internal, Bank::None},
    {"intCxRomSlot3", iie, 0, {w(0xC007)}, 0xC300, Bank::Internal, Bank::None},
    {"intCxRomSlot6", iie, 0, {w(0xC007)}, 0xC600, Bank::Internal, Bank::None},
    {"intCxRomSlot7", iie, optionHardDisk, {w(0xC007)}, 0xC700, Bank::Internal, Bank::None},
    {"intCxRomOffAgain", iie, 0, {w(0xC007), w(0xC006)}, 0xC600, Bank::Disk, Bank::None},
    {"iiSlot3Empty", ii, 0, {}, 0xC300, Bank::Empty, Bank::None},
    {"iiIgnoresC00A", ii, 0, {w(0xC00A)}, 0xC300, Bank::Empty, Bank::None},
    {"iiIgnoresIntCxRom", ii, 0, {w(0xC007)}, 0xC100, Bank::Parallel, Bank::None},
    {"iiExpansionRomInternalArea", ii, 0, {}, 0xC800, Bank::Internal, Bank::None},
    {"iiSlot7WithHardDisk", ii, optionHardDisk, {}, 0xC700, Bank::MassStorage, Bank::None},
};

TEST(MemoryMap, ReadAndWriteBanks) {
    for (const MapCase& c : mapCases) {
        SCOPED_TRACE(c.name);
        resetMachineForTest(c.model);
        // Both settings are given on each pass, on or off, so the options of one case cannot carry
        // over into the next.
        setLanguageCardDisabled(c.options & optionLanguageCardOff);
        setHardDiskEnabled(c.options & optionHardDisk);
        for (const Touch& t : c.touches) {
            if (t.write) busWrite(t.address, 0);
            else busRead(t.address);
        }
        // The markers go straight into the banks, not over the bus, so banks hidden by the current
        // switches get theirs too and no switch moves.
        placeMarkers(c.address);
        // The read must come before the write, which overwrites the marker. Comparing names rather
        // than values makes a failure print the banks.
        EXPECT_STREQ(bankName(bankAnswering(busRead(c.address))), bankName(c.reads));
        constexpr uint8_t written = 0x99;
        busWrite(c.address, written);
        EXPECT_STREQ(bankName(bankWritten(c.address, written)), bankName(c.writes));
    }
}

TEST(MemoryMap, RomReadsAfterRamWritesWithReadRamOff) {
    resetMachineForTest(MachineModel::II);
    // $C081 selects ROM for reading and bank 2 for writing. Two reads enable writing under either
    // timing.
    busRead(0xC081);
    busRead(0xC081);
    const uint8_t rom = busRead(0xD000);
    // Inverting the ROM's byte guarantees a value different from it, whatever the ROM holds.
    busWrite(0xD000, static_cast<uint8_t>(rom ^ 0xFF));
    EXPECT_EQ(busRead(0xD000), rom);   // the ROM still answers
    busRead(0xC080);
    EXPECT_EQ(busRead(0xD000), static_cast<uint8_t>(rom ^ 0xFF));   // the byte went to bank 2
}

TEST(MemoryMap, ClearMemoryLeavesRoms) {
    resetMachineForTest(MachineModel::IIe);
    loadMainRam(0x1234, {0x55});
    // Offset 0xF000 belongs to the auxiliary language card's bank 2, so this checks that clearing
    // goes past the 48K of ordinary auxiliary RAM.
    loadAuxRam(0xF000, {0x66});
    memoryImageForLoading().languageCardRam[0x10] = 0x77;
    memoryImageForLoading().systemRom[0x10] = 0x88;
    memoryImageForLoading().diskRom[0x10] = 0x99;
    clearMemory();
    const MemoryImage& m = memoryImage();
    EXPECT_EQ(m.mainRam[0x1234], 0);
    EXPECT_EQ(m.auxRam[0xF000], 0);
    EXPECT_EQ(m.languageCardRam[0x10], 0);
    EXPECT_EQ(m.systemRom[0x10], 0x88);
    EXPECT_EQ(m.diskRom[0x10], 0x99);
}

TEST(MemoryMap, SetSoftSwitchesRebuildsTheMap) {
    // A state load hands over the switch bytes; reads must follow them at once.
    resetMachineForTest(MachineModel::IIe);
    loadAuxRam(0x0300, {0x42});
    // Starting from a copy of the current switches changes RAMRD alone; the rest keep their reset
    // values.
    SoftSwitches s = softSwitches();
    s.ramRead = switchOn;
    setSoftSwitches(s);
    EXPECT_EQ(busRead(0x0300), 0x42);
    resetSoftSwitches();
    // With RAMRD off again main RAM answers, and nothing was loaded there, so its 0x00 is told
    // apart from the auxiliary 0x42.
    EXPECT_EQ(busRead(0x0300), 0x00);
}

TEST(MemoryMap, SetSoftSwitchesKeepsFlagsToTheirTwoValues) {
    // A damaged state image must not leak stray bits into the status reads.
    resetMachineForTest(MachineModel::IIe);
    SoftSwitches s{};
    // Neither this nor 0x7F below has bit 7 set, so the flags come out on only if any nonzero byte
    // is taken as on, not if bit 7 is merely masked out.
    s.ramRead = 0x01;
    s.intCxRom = 0x7F;
    s.videoFlags = 0xFFF0 | videoMixed;
    setSoftSwitches(s);
    EXPECT_EQ(softSwitches().ramRead, 0x80);
    EXPECT_EQ(softSwitches().videoFlags, videoMixed);
    // The status reads are compared as whole bytes, and on the //e their low seven bits come from
    // the keyboard latch, so it is zeroed first.
    setKeyboardLatch(0);
    EXPECT_EQ(busRead(0xC015), 0x80);
    // $C017 reports SLOTC3ROM, which was left at zero: the neighbouring flags must not turn it on.
    EXPECT_EQ(busRead(0xC017), 0x00);
}

}  // namespace

namespace {

TEST(MemoryMap, WholeIieImageFillsInternalAndSystemRom) {
    static uint8_t image[0x3F00];
    // Mixing in the page number makes the same offset differ from page to page, so a ROM mapped
    // whole pages off is caught: image[0x0700] is 0x07 but image[0x0F00] is 0x0F.
    for (size_t i = 0; i < sizeof image; ++i) image[i] = static_cast<uint8_t>(i ^ (i >> 8));
    resetMachineForTest(MachineModel::IIe, image, sizeof image);
    EXPECT_EQ(busRead(0xC800), image[0x0700]);
    // The image starts at $C100, so an address's offset is the address less 0xC100. This check and
    // the next sit on both sides of the seam where internal ROM ends and system ROM begins.
    EXPECT_EQ(busRead(0xCFFF), image[0x0EFF]);
    EXPECT_EQ(busRead(0xD000), image[0x0F00]);
    EXPECT_EQ(busRead(0xFFFF), image[0x3EFF]);
    // After reset $C300 is an empty slot and reads $FF; this switch brings the internal ROM in
    // there.
    busWrite(0xC00A, 0);
    EXPECT_EQ(busRead(0xC300), image[0x0200]);
}

}  // namespace
