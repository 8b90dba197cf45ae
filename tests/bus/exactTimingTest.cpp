// tests/bus/exactTimingTest.cpp: what devices see in exact timing, cycle by cycle: the video
// scanner's address and the floating bus, $C019, the language card's two-read write enable,
// the //e's $C800 switching, $C010's any-key-down bit, and each model's processor. The clock is
// placed where each access happens; classic keeps the fixed rules, and each table says both.
#include <gtest/gtest.h>

#include <vector>
#include "bus/bus.h"
#include "bus/devices.h"
#include "cpu/cpu.h"
#include "display/display.h"
#include "platform/platform.h"
#include "support/machineForTest.h"

namespace {

void resetExact(MachineModel model) {
    resetMachineForTest(model);
    setMachineTiming(CpuTiming::exact);
}

struct ScannerCase {
    const char* name;
    MachineModel model;
    uint16_t videoFlags;
    uint16_t line;
    uint8_t cycle;
    uint16_t address;
};

constexpr uint16_t hires1 = videoGraphics | videoHires;
constexpr ScannerCase scannerCases[] = {
    {"firstDisplayedByteText", MachineModel::IIe, 0, 0, 25, 0x0400},
    {"firstDisplayedByteHires", MachineModel::IIe, hires1, 0, 25, 0x2000},
    {"rowEightText", MachineModel::IIe, 0, 64, 25, 0x0428},
    {"lastDisplayedByteHires", MachineModel::IIe, hires1, 191, 64, 0x3FF7},
    {"textPage2", MachineModel::IIe, videoPage2, 0, 25, 0x0800},
    {"hiresPage2", MachineModel::IIe, hires1 | videoPage2, 0, 25, 0x4000},
    {"loresReadsTheTextPage", MachineModel::IIe, videoGraphics, 0, 25, 0x0400},
    {"mixedHiresBottomIsText", MachineModel::IIe, hires1 | videoMixed, 160, 25, 0x0650},
    {"mixedHiresTopIsHires", MachineModel::IIe, hires1 | videoMixed, 159, 25, 0x3DD0},
    {"lineFirstCycleIsHZero", MachineModel::IIe, 0, 0, 0, 0x0468},
    {"horizontalBlankingRaisesA12OnTheII", MachineModel::II, 0, 0, 0, 0x1468},
    {"lastBlankingCycleOnTheII", MachineModel::II, 0, 0, 24, 0x147F},
    {"displayedCyclesLeaveA12OnTheII", MachineModel::II, 0, 0, 25, 0x0400},
    {"hiresIgnoresBlankingOnTheII", MachineModel::II, hires1, 0, 0, 0x2068},
    {"verticalBlankingStillScans", MachineModel::IIe, hires1, 200, 25, 0x20F8},
};

TEST(ExactTiming, ScannerAddressChecks) {
    for (const ScannerCase& c : scannerCases) {
        SCOPED_TRACE(c.name);
        resetExact(c.model);
        setVideoFlags(c.videoFlags);
        recomputeDisplayMode();
        EXPECT_EQ(scannerAddress(c.line, c.cycle), c.address);
    }
}

// Every displayed byte the scanner fetches is the one the renderer draws in that column.
TEST(ExactTiming, DisplayedCyclesFetchTheDrawnBytes) {
    for (uint16_t flags : {uint16_t{0}, hires1}) {
        resetExact(MachineModel::IIe);
        setVideoFlags(flags);
        recomputeDisplayMode();
        for (uint16_t line = 0; line < visibleLines; ++line) {
            const uint16_t row = line / 8;
            const uint16_t text = static_cast<uint16_t>(0x0400 + 128 * (row % 8) + 40 * (row / 8));
            const uint16_t hires = static_cast<uint16_t>(0x2000 + 1024 * (line % 8) + 128 * (row % 8) + 40 * (line / 64));
            for (uint8_t column = 0; column < 40; ++column) {
                const uint16_t wanted = static_cast<uint16_t>((flags ? hires : text) + column);
                ASSERT_EQ(scannerAddress(line, static_cast<uint8_t>(25 + column)), wanted) << line << " " << int(column);
            }
        }
    }
}

// A sampler: a read of a floating address at each cycle returns the byte scanned in that very
// cycle, an instruction's access past the line's end already in the next line; classic keeps
// its one byte a line and $A0 for the empty slots' registers.
TEST(ExactTiming, FloatingBusSamplesTheScannerCycleByCycle) {
    resetExact(MachineModel::IIe);
    for (uint16_t address = 0x2000; address < 0x4000; ++address) {
        loadMainRam(address, {static_cast<uint8_t>((address ^ (address >> 7)) & 0xFF)});
    }
    busWrite(0xC050, 0);   // graphics
    busWrite(0xC057, 0);   // hi-res
    struct Sample { uint16_t line; uint32_t cycle; uint16_t address; };
    const Sample samples[] = {
        {0, 25, 0x2000}, {0, 26, 0x2001}, {0, 64, 0x2027}, {1, 25, 0x2400}, {191, 64, 0x3FF7},
        {0, 65 + 25, 0x2400},   // cycle 25 of line 1
        {261, 65 + 25, 0x2000}, // past the frame's last line: line 0 of the next frame
    };
    for (const Sample& s : samples) {
        SCOPED_TRACE(s.line * 1000 + s.cycle);
        placeClock(s.line, s.cycle);
        const uint8_t wanted = memoryImage().mainRam[s.address];
        EXPECT_EQ(busRead(0xC0A0), wanted);   // an empty slot's register
        EXPECT_EQ(busRead(0xC070), wanted);   // the paddle trigger answers with the floating bus
        EXPECT_EQ(busRead(0xC050), wanted);   // a display switch read
    }
    setMachineTiming(CpuTiming::classic);
    placeClock(0, 40);
    EXPECT_EQ(busRead(0xC0A0), 0xA0);
    EXPECT_EQ(busRead(0xC050), displayState().floatingBusByte);
}

// The 80-column and double modes fetch an auxiliary and a main byte; the floating bus holds main's.
TEST(ExactTiming, FloatingBusHoldsMainMemoryInEightyColumns) {
    resetExact(MachineModel::IIe);
    loadMainRam(0x0400, {0x11});
    loadAuxRam(0x0400, {0x22});
    busWrite(0xC00D, 0);   // 80COL
    placeClock(0, 25);
    EXPECT_EQ(busRead(0xC0A0), 0x11);
}

struct VblCase { const char* name; uint16_t line; uint32_t cycle; uint8_t bit7; };
constexpr VblCase vblCases[] = {
    {"firstLine", 0, 0, 0x80},
    {"lastDisplayedCycle", 191, 64, 0x80},
    {"firstBlankedLine", 192, 0, 0x00},
    {"accessPastTheLastDisplayedLine", 191, 65, 0x00},
    {"lastLineOfTheFrame", 261, 64, 0x00},
    {"accessPastTheFramesEnd", 261, 66, 0x80},
    {"classicLineAfterASwitchOfTiming", 265, 10, 0x00},   // the frame's last line until it ends
    {"itsNextLineIsTheNextFramesFirst", 265, 70, 0x80},
};

TEST(ExactTiming, VblBarFollowsTheScanner) {
    for (const VblCase& c : vblCases) {
        SCOPED_TRACE(c.name);
        resetExact(MachineModel::IIe);
        placeClock(c.line, c.cycle);
        EXPECT_EQ(busRead(0xC019) & 0x80, c.bit7);
    }
    // Classic asks only the processor's line.
    resetMachineForTest(MachineModel::IIe);
    placeClock(191, 70);
    EXPECT_EQ(busRead(0xC019) & 0x80, 0x80);
}

// --- The language card. Each step is a read or a write of $C08x.
struct CardStep { bool write; uint8_t offset; };
struct CardCase {
    const char* name;
    std::vector<CardStep> steps;
    bool exactEnabled, classicEnabled;
};

constexpr CardStep R(uint8_t offset) { return {false, offset}; }
constexpr CardStep W(uint8_t offset) { return {true, offset}; }

const CardCase cardCases[] = {
    {"oneOddReadDoesNotEnable", {R(0x83)}, false, true},
    {"twoOddReadsEnable", {R(0x83), R(0x83)}, true, true},
    {"anyTwoOddReadsEnable", {R(0x8F), R(0x87)}, true, true},
    {"oddWritesNeverEnable", {W(0x83), W(0x83)}, false, true},
    {"writeAfterEnablingKeepsIt", {R(0x81), R(0x81), W(0x81)}, true, true},
    {"readModifyWriteEnables", {R(0x8B), R(0x8B), W(0x8B)}, true, true},
    {"evenReadBetweenResetsTheLatch", {R(0x83), R(0x80), R(0x83)}, false, true},
    {"evenWriteDisables", {R(0x83), R(0x83), W(0x82)}, false, false},
    {"evenReadDisables", {R(0x83), R(0x83), R(0x88)}, false, false},
    {"oddWriteBetweenClearsTheLatch", {R(0x83), W(0x83), R(0x83)}, false, true},
    {"oneOddReadKeepsWritingEnabled", {R(0x83), R(0x83), R(0x89)}, true, true},
};

TEST(ExactTiming, LanguageCardWriteEnableSequences) {
    for (const CpuTiming timing : {CpuTiming::exact, CpuTiming::classic}) {
        for (const CardCase& c : cardCases) {
            SCOPED_TRACE(std::string(c.name) + (timing == CpuTiming::exact ? " exact" : " classic"));
            resetMachineForTest(MachineModel::II);
            setMachineTiming(timing);
            for (const CardStep& step : c.steps) {
                const uint16_t address = static_cast<uint16_t>(0xC000 | step.offset);
                if (step.write) busWrite(address, 0);
                else busRead(address);
            }
            const bool wanted = timing == CpuTiming::exact ? c.exactEnabled : c.classicEnabled;
            EXPECT_EQ(softSwitches().lcWriteEnable, wanted ? switchOn : switchOff);
            // And the card's RAM takes the write or not: read it back through RAM at $E000.
            busWrite(0xE000, 0x5A);
            busRead(0xC080);   // read RAM, bank 2, writing off
            EXPECT_EQ(busRead(0xE000) == 0x5A, wanted);
        }
    }
}

// --- The //e's $C800-$CFFF: the internal ROM holds $C8 at $C800 and $CF at $CFFF here. With
// nothing selected nobody answers there: the floating bus, which holds $77 here.
void resetIieWithMarkedInternalRom(CpuTiming timing) {
    std::vector<uint8_t> rom(0x3F00, 0);
    for (uint32_t page = 0xC1; page < 0xD0; ++page) {
        for (uint32_t i = 0; i < 256; ++i) rom[(page - 0xC1) * 256 + i] = static_cast<uint8_t>(page);
    }
    resetMachineForTest(MachineModel::IIe, rom.data(), rom.size());
    setMachineTiming(timing);
    resetSoftSwitches();   // power-on selection: nothing at $C800
    for (uint16_t address = 0x0400; address < 0x2000; ++address) loadMainRam(address, {0x77});
}

constexpr uint8_t nothing = 0x77;

TEST(ExactTiming, IieExpansionRomSwitching) {
    struct Case {
        const char* name;
        std::vector<std::pair<bool, uint16_t>> accesses;   // write?, address
        uint8_t exactByte;                                 // what $C800 reads afterwards
    };
    const Case cases[] = {
        {"nothingAfterReset", {}, nothing},
        {"slotC3RomOnLeavesItOut", {{false, 0xC300}}, nothing},
        {"internalC3SelectsIt", {{true, 0xC00A}, {false, 0xC3FF}}, 0xC8},
        {"aWriteToC3SelectsItToo", {{true, 0xC00A}, {true, 0xC355}}, 0xC8},
        {"cfffLetsItGo", {{true, 0xC00A}, {false, 0xC300}, {false, 0xCFFF}}, nothing},
        {"aWriteToCfffLetsItGo", {{true, 0xC00A}, {false, 0xC300}, {true, 0xCFFF}}, nothing},
        {"otherCfBytesKeepIt", {{true, 0xC00A}, {false, 0xC300}, {false, 0xCFFE}}, 0xC8},
        {"slotC3RomBackOnKeepsTheSelection", {{true, 0xC00A}, {false, 0xC300}, {true, 0xC00B}}, 0xC8},
        {"intCxRomShowsItAlways", {{true, 0xC007}}, 0xC8},
        {"intCxRomThenCfffAndOff", {{true, 0xC007}, {false, 0xCFFF}, {true, 0xC006}}, nothing},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        resetIieWithMarkedInternalRom(CpuTiming::exact);
        for (const auto& [write, address] : c.accesses) {
            if (write) busWrite(address, 0);
            else busRead(address);
        }
        EXPECT_EQ(busRead(0xC800), c.exactByte);
        EXPECT_EQ(busRead(0xCFFE), c.exactByte == nothing ? nothing : 0xCF);
        // Classic shows the internal ROM there whatever happens.
        resetIieWithMarkedInternalRom(CpuTiming::classic);
        for (const auto& [write, address] : c.accesses) {
            if (write) busWrite(address, 0);
            else busRead(address);
        }
        EXPECT_EQ(busRead(0xC800), 0xC8);
    }
}

TEST(ExactTiming, ExpansionReadsShowTheRomAndTheDebuggerSelectsNothing) {
    resetIieWithMarkedInternalRom(CpuTiming::exact);
    busWrite(0xC00A, 0);
    EXPECT_EQ(busRead(0xC301), 0xC3);   // the slow path still answers with the ROM byte
    EXPECT_EQ(busRead(0xCFFF), 0xCF);   // and the byte that lets it go is read first
    EXPECT_EQ(busRead(0xC800), nothing);
    setDebuggerGuard(true);
    EXPECT_EQ(busRead(0xC3FF), 0xC3);
    setDebuggerGuard(false);
    EXPECT_EQ(busRead(0xC800), nothing);
}

// Empty slots' ROM space floats in exact timing and reads $FF in classic.
TEST(ExactTiming, EmptySlotSpaceFloats) {
    for (const CpuTiming timing : {CpuTiming::exact, CpuTiming::classic}) {
        SCOPED_TRACE(timing == CpuTiming::exact ? "exact" : "classic");
        resetIieWithMarkedInternalRom(timing);
        const uint8_t wanted = timing == CpuTiming::exact ? nothing : 0xFF;
        EXPECT_EQ(busRead(0xC200), wanted);
        EXPECT_EQ(busRead(0xC2FF), wanted);
        EXPECT_EQ(busRead(0xC705), wanted);   // no hard disk
        EXPECT_EQ(busRead(0xC0F0), timing == CpuTiming::exact ? nothing : 0xA0);
        setDebuggerGuard(true);
        EXPECT_EQ(busRead(0xC200), 0xFF);     // the debugger's look reads no scanner
        setDebuggerGuard(false);
    }
}

// --- $C010 on the //e: the strobe cleared, bit 7 whether any key is down.
TEST(ExactTiming, KeyboardStrobeReadTellsAnyKeyDown) {
    struct Case { const char* name; MachineModel model; CpuTiming timing; bool held; uint8_t bit7; };
    const Case cases[] = {
        {"iieExactHeld", MachineModel::IIe, CpuTiming::exact, true, 0x80},
        {"iieExactReleased", MachineModel::IIe, CpuTiming::exact, false, 0x00},
        {"iieClassicHeld", MachineModel::IIe, CpuTiming::classic, true, 0x00},
        {"iiExactHeld", MachineModel::II, CpuTiming::exact, true, 0x00},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        resetMachineForTest(c.model);
        setMachineTiming(c.timing);
        setKeyboardLatch(0xC1);
        platformSetKeyHeld(c.held);
        EXPECT_EQ(busRead(0xC010), 0x41 | c.bit7);
        EXPECT_EQ(keyboardLatch(), 0x41);   // the strobe is cleared all the same
        platformSetKeyHeld(false);
    }
}

// --- Each model's processor.
TEST(ExactTiming, EachModelRunsItsOwnProcessor) {
    struct Case { const char* name; MachineModel model; uint8_t idByte; CpuTiming timing; uint16_t variant; };
    const Case cases[] = {
        {"iiExact", MachineModel::II, 0x00, CpuTiming::exact, 0},
        {"iiPlusExact", MachineModel::II, 0xEA, CpuTiming::exact, 0},
        {"iiWithTheEnhancedByteIsStillNmos", MachineModel::II, 0xE0, CpuTiming::exact, 0},
        {"unenhancedIieExact", MachineModel::IIe, 0xEA, CpuTiming::exact, 0},
        {"enhancedIieExact", MachineModel::IIe, 0xE0, CpuTiming::exact, 1},
        {"iiClassic", MachineModel::II, 0x00, CpuTiming::classic, 1},
        {"unenhancedIieClassic", MachineModel::IIe, 0xEA, CpuTiming::classic, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        resetMachineForTest(c.model);
        memoryImageForLoading().systemRom[0xFBC0 - 0xD000] = c.idByte;
        setMachineTiming(c.timing);
        EXPECT_EQ(cpuGetVariant(), c.variant);
        EXPECT_EQ(cpuFrameCycles(), c.timing == CpuTiming::exact ? 17030u : 17355u);
    }
}

}  // namespace
