// tests/bus/softSwitchesTest.cpp: the I/O page as the Apple program sees it: status reads, fixed
// reads, the keyboard strobe, the debugger guard, the display switches and the redraw marks.
#include <gtest/gtest.h>

#include <initializer_list>
#include "bus/bus.h"
#include "bus/devices.h"
#include "cpu/cpu.h"
#include "display/display.h"
#include "support/machineForTest.h"

namespace {

// Exercises the Apple's $C000-$C0FF I/O page through busRead and busWrite and compares the bytes
// returned, the keyboard latch, the soft switches and the display state with expected values.
// Tests put the shared machine into a fresh state with resetMachineForTest, then set up switches
// with short lists of touches, which perform plays in order. Larger groups of cases sit in tables,
// one row per address or situation, and SCOPED_TRACE names the failing row. The redraw tests also
// run whole frames, because a write can only be seen to mark a line after a frame has given that
// line a signature.
struct Touch {
    uint16_t address;
    bool write;
};
constexpr Touch r(uint16_t a) { return {a, false}; }
constexpr Touch w(uint16_t a) { return {a, true}; }

// Plays the touches in list order. A write stores 0 and a read drops its result, so a touch can
// express only which address is hit and in which direction, not a data value.
void perform(std::initializer_list<Touch> touches) {
    for (const Touch& t : touches) {
        if (t.write) busWrite(t.address, 0);
        else busRead(t.address);
    }
}

constexpr MachineModel ii = MachineModel::II;
constexpr MachineModel iie = MachineModel::IIe;
// Wider than a byte because the latch is: KeyboardStrobe loads it with 0xFFFF.
constexpr uint16_t keyA = 0xC1;   // "A" with the strobe set

// One status read. The list in touches does not own its elements; they live as long as the table
// only because each row is initialized in place there.
struct StatusCase {
    const char* name;
    MachineModel model;
    std::initializer_list<Touch> touches;
    uint16_t address;
    // Bit 7 is the switch and the low seven bits come from the latch: with $C1 latched, a switch
    // that is on reads $C1 and one that is off reads $41.
    uint8_t reads;
    // Stays $C1 for a pure status read, and becomes $41 where the read is also a strobe and clears
    // bit 7.
    uint16_t latchAfter;
};

// The last three rows separate the models: $C010 is a strobe on the //e, while on the ][ $C015 and
// $C01F are strobes too, so they report no switch even after a write to $C00D.
const StatusCase statusCases[] = {
    {"bank2Off", iie, {}, 0xC011, 0x41, keyA},
    {"bank2On", iie, {r(0xC080)}, 0xC011, 0xC1, keyA},
    {"readRamOn", iie, {r(0xC080)}, 0xC012, 0xC1, keyA},
    {"readRamOffAfterC081", iie, {r(0xC081)}, 0xC012, 0x41, keyA},
    {"ramRdOn", iie, {w(0xC003)}, 0xC013, 0xC1, keyA},
    {"ramRdOff", iie, {}, 0xC013, 0x41, keyA},
    {"ramWrtOn", iie, {w(0xC005)}, 0xC014, 0xC1, keyA},
    {"intCxRomOn", iie, {w(0xC007)}, 0xC015, 0xC1, keyA},
    {"intCxRomOff", iie, {}, 0xC015, 0x41, keyA},
    {"altZpOn", iie, {w(0xC009)}, 0xC016, 0xC1, keyA},
    {"slotC3RomOnAfterReset", iie, {}, 0xC017, 0xC1, keyA},
    {"slotC3RomOffAfterC00A", iie, {w(0xC00A)}, 0xC017, 0x41, keyA},
    {"store80On", iie, {w(0xC001)}, 0xC018, 0xC1, keyA},
    {"textAfterReset", iie, {}, 0xC01A, 0xC1, keyA},
    {"graphicsAfterC050", iie, {r(0xC050)}, 0xC01A, 0x41, keyA},
    {"mixedOn", iie, {r(0xC053)}, 0xC01B, 0xC1, keyA},
    {"mixedOffAgain", iie, {r(0xC053), w(0xC052)}, 0xC01B, 0x41, keyA},
    {"page2On", iie, {r(0xC055)}, 0xC01C, 0xC1, keyA},
    {"page2OnWithStore80", iie, {w(0xC001), w(0xC055)}, 0xC01C, 0xC1, keyA},
    {"hiresOn", iie, {r(0xC057)}, 0xC01D, 0xC1, keyA},
    {"hiresOffAgain", iie, {r(0xC057), r(0xC056)}, 0xC01D, 0x41, keyA},
    {"altCharsetOn", iie, {w(0xC00F)}, 0xC01E, 0xC1, keyA},
    {"altCharsetOff", iie, {w(0xC00F), w(0xC00E)}, 0xC01E, 0x41, keyA},
    {"col80On", iie, {w(0xC00D)}, 0xC01F, 0xC1, keyA},
    {"col80Off", iie, {}, 0xC01F, 0x41, keyA},
    {"c010ClearsStrobeOnIie", iie, {}, 0xC010, 0x41, 0x41},
    {"iiStatusReadIsStrobe", ii, {}, 0xC015, 0x41, 0x41},
    {"iiC01FIsStrobe", ii, {w(0xC00D)}, 0xC01F, 0x41, 0x41},
};

TEST(SoftSwitches, StatusReads) {
    for (const StatusCase& c : statusCases) {
        SCOPED_TRACE(c.name);
        resetMachineForTest(c.model);
        perform(c.touches);
        // Loaded after the touches, so that only the read under test can account for a change in
        // the latch.
        setKeyboardLatch(keyA);
        EXPECT_EQ(busRead(c.address), c.reads);
        EXPECT_EQ(keyboardLatch(), c.latchAfter);
    }
}

TEST(SoftSwitches, VerticalBlankStatus) {
    resetMachineForTest(MachineModel::IIe);
    setKeyboardLatch(0);
    stepInstructions(1);
    ASSERT_LT(cpuState().scanLine, 192);
    EXPECT_EQ(busRead(0xC019), 0x80);
    // The count bounds the wait: if the scan line stopped advancing, the loop would still end and
    // the assertion after it would fail.
    for (int i = 0; i < 20000 && cpuState().scanLine < 193; ++i) stepInstructions(1);
    ASSERT_GE(cpuState().scanLine, 192);
    EXPECT_EQ(busRead(0xC019), 0x00);
}

// One read whose answer is the same on both models. Rows expecting $41 return the latch without
// bit 7 ($C1 & $7F), yet the latch itself must keep its strobe.
struct FixedCase {
    const char* name;
    uint16_t address;
    uint8_t reads;
};

// With "A" in the latch ($C1) and the hard disk absent, on both models.
constexpr FixedCase fixedCases[] = {
    {"latchFullByte", 0xC000, 0xC1},
    {"latchAnyOfC00x", 0xC00F, 0xC1},
    {"c02xLatch", 0xC020, 0x41},
    {"c04xLatch", 0xC04F, 0x41},
    {"c060AllOnes", 0xC060, 0xFF},
    {"c066Fixed", 0xC066, 0xA0},
    {"c067Fixed", 0xC067, 0xA0},
    {"c068Zero", 0xC068, 0x00},
    {"c06CPaddleShadow", 0xC06C, 0x00},
    {"c06DPaddleShadow", 0xC06D, 0x00},
    {"c06EFixed", 0xC06E, 0xA0},
    {"c06FFixed", 0xC06F, 0xA0},
    {"languageCardReadsLatch", 0xC08B, 0x41},
    {"printerHasNoRegister", 0xC090, 0xA0},
    {"printerHasNoRegisterEnd", 0xC09F, 0xA0},
    {"emptySlots", 0xC0A0, 0xA0},
    {"emptySlotsEnd", 0xC0CF, 0xA0},
    {"massStorageAbsent", 0xC0F7, 0xA0},
};

TEST(SoftSwitches, FixedReads) {
    for (MachineModel model : {ii, iie}) {
        for (const FixedCase& c : fixedCases) {
            SCOPED_TRACE(c.name);
            resetMachineForTest(model);
            setKeyboardLatch(keyA);
            EXPECT_EQ(busRead(c.address), c.reads);
            EXPECT_EQ(keyboardLatch(), keyA);   // none of these touches the strobe
        }
    }
}

TEST(SoftSwitches, FloatingBusReads) {
    for (MachineModel model : {ii, iie}) {
        resetMachineForTest(model);
        loadMainRam(0x07D0, {0xB5});   // first byte of text row 23, which line 191 fetches last
        runFrames(1);
        // Taken from the display instead of being written out here. No instruction runs after
        // this, so the same byte is expected from every read below, although $C050 also switches
        // the display to graphics.
        const uint8_t floating = displayState().floatingBusByte;
        for (uint16_t a : {0xC050, 0xC058, 0xC05D, 0xC070, 0xC071, 0xC07D}) {
            SCOPED_TRACE(a);
            EXPECT_EQ(busRead(a), floating);
        }
        // The //e puts the IOU flag and double hi-res in bit 7 of $C07E and $C07F.
        const uint8_t low = floating & 0x7F;
        const bool isIie = model == iie;
        // Example: a floating byte of $B5 gives low = $35, and with the IOU flag on the //e reads
        // $35 | $80 = $B5, the same as the ][.
        EXPECT_EQ(busRead(0xC07E), isIie ? (displayState().iouFlag & 0x80) | low : floating);
        busRead(0xC05E);
        EXPECT_EQ(busRead(0xC07F), isIie ? 0x80 | low : floating);
        busRead(0xC05F);
        // With a floating byte of $B5 this is the read that tells the models apart: double hi-res
        // is now off, so the //e gives $35 and the ][ still $B5.
        EXPECT_EQ(busRead(0xC07F), isIie ? low : floating);
    }
}

TEST(SoftSwitches, KeyboardStrobe) {
    resetMachineForTest(MachineModel::II);
    setKeyboardLatch(keyA);
    busWrite(0xC005, 0);   // no //e switch on the ][, and not a strobe
    EXPECT_EQ(keyboardLatch(), keyA);
    // $C005 turns on auxiliary writes on the //e; on the ][ the flag has to stay off.
    EXPECT_EQ(softSwitches().ramWrite, 0);
    busWrite(0xC01F, 0);
    EXPECT_EQ(keyboardLatch(), 0x41);

    resetMachineForTest(MachineModel::IIe);
    setKeyboardLatch(keyA);
    busWrite(0xC015, 0);   // on the //e too, any write of $C010-$C01F is a strobe
    EXPECT_EQ(keyboardLatch(), 0x41);
    // $C015 only reports this switch; writing there must not change it, as $C007 would.
    EXPECT_EQ(softSwitches().intCxRom, 0);
    setKeyboardLatch(0xFFFF);   // the quit latch survives whatever the program does
    // The program sees only seven bits, $FFFF & $7F = $7F, but the stored latch has to stay $FFFF,
    // whether $C010 is read or written.
    EXPECT_EQ(busRead(0xC010), 0x7F);
    busWrite(0xC010, 0);
    EXPECT_EQ(keyboardLatch(), 0xFFFF);
    EXPECT_EQ(busRead(0xC000), 0xFF);
}

// While the guard is on, the latch can still be read at $C000. The other reads here return a fixed
// $0D, and neither reads nor writes may change any state.
TEST(SoftSwitches, DebuggerGuard) {
    resetMachineForTest(MachineModel::IIe);
    setKeyboardLatch(keyA);
    setDebuggerGuard(true);
    EXPECT_EQ(busRead(0xC000), 0xC1);
    EXPECT_EQ(busRead(0xC030), 0x0D);
    EXPECT_EQ(busRead(0xC010), 0x0D);
    EXPECT_EQ(keyboardLatch(), keyA);
    EXPECT_EQ(busRead(0xC083), 0x0D);
    busWrite(0xC081, 0);
    busWrite(0xC001, 0);
    busWrite(0xC050, 0);
    // A reference to the live switches, so these checks see the effect of every guarded access
    // above, including the read of $C083.
    const SoftSwitches& s = softSwitches();
    EXPECT_EQ(s.lcReadRam, 0);
    EXPECT_EQ(s.lcWriteEnable, 0);
    EXPECT_EQ(s.store80, 0);
    EXPECT_EQ(s.videoFlags, 0);
    setDebuggerGuard(false);
    // The same read that did nothing under the guard now enables language card writes, which shows
    // that the guard was what held it back.
    busRead(0xC083);
    EXPECT_EQ(softSwitches().lcWriteEnable, 0x80);
}

TEST(SoftSwitches, ResetState) {
    resetMachineForTest(MachineModel::IIe);
    // Moves switches away from their reset values first, otherwise the checks below would pass
    // even if the reset did nothing. $C00A is in the list because slotC3Rom is on after reset and
    // must be turned off to show that it comes back.
    perform({w(0xC001), w(0xC003), w(0xC005), w(0xC007), w(0xC009), w(0xC00A), r(0xC08B), r(0xC057)});
    resetSoftSwitches();
    const SoftSwitches& s = softSwitches();
    for (uint8_t flag : {s.store80, s.ramRead, s.ramWrite, s.intCxRom, s.altZeroPage, s.lcReadRam,
                         s.lcWriteEnable, s.lcBank2})
        EXPECT_EQ(flag, 0x00);
    EXPECT_EQ(s.slotC3Rom, 0x80);
    EXPECT_EQ(s.annunciator3, 0x80);
    EXPECT_EQ(s.videoFlags, videoHires);   // the display's own reset clears these
    EXPECT_EQ(busRead(0xC300), 0xFF);
}

TEST(SoftSwitches, Annunciator3FollowsOnlyWhileIouFlagIsOff) {
    resetMachineForTest(MachineModel::IIe);
    busWrite(0xC05E, 0);   // the IOU flag is on after reset: annunciator 3 stays
    EXPECT_EQ(softSwitches().annunciator3, 0x80);
    // Double hi-res follows $C05E and $C05F whatever the IOU flag says; only annunciator 3 depends
    // on the flag being off.
    EXPECT_EQ(displayState().doubleHires, 0x80);
    busWrite(0xC07E, 0);
    EXPECT_EQ(displayState().iouFlag, 0x00);
    busRead(0xC05E);
    EXPECT_EQ(softSwitches().annunciator3, 0x00);
    busRead(0xC05F);
    EXPECT_EQ(softSwitches().annunciator3, 0x80);
    EXPECT_EQ(displayState().doubleHires, 0x00);
    busRead(0xC07F);   // a read does not set the flag
    EXPECT_EQ(displayState().iouFlag, 0x00);
    busWrite(0xC07F, 0);
    EXPECT_EQ(displayState().iouFlag, 0x80);
}

TEST(SoftSwitches, DisplaySwitchesSetVideoFlags) {
    resetMachineForTest(MachineModel::II);
    // Reads and writes are mixed on purpose: either kind of access works these switches.
    perform({r(0xC050), w(0xC053), r(0xC055), w(0xC057)});
    EXPECT_EQ(softSwitches().videoFlags, videoGraphics | videoMixed | videoPage2 | videoHires);
    // The first line shown as text: mixed mode keeps text rows 20-23, and 20 * 8 = 160. In full
    // text mode it is 0.
    EXPECT_EQ(displayState().splitLine, 160);
    perform({w(0xC051), r(0xC052), w(0xC054), r(0xC056)});
    EXPECT_EQ(softSwitches().videoFlags, 0);
    EXPECT_EQ(displayState().splitLine, 0);
}

TEST(SoftSwitches, Page2WithStore80RoutesWithoutChangingTheShownPage) {
    resetMachineForTest(MachineModel::IIe);
    busWrite(0xC001, 0);
    busWrite(0xC055, 0);
    // Bit 0 of pageWord is the page on screen. With 80STORE on, $C055 leaves it alone and instead
    // sends $0400 to auxiliary memory.
    EXPECT_EQ(displayState().pageWord & 1, 0);
    busWrite(0x0400, 0x12);
    EXPECT_EQ(memoryImage().auxRam[0x0400], 0x12);
    EXPECT_EQ(memoryImage().mainRam[0x0400], 0x00);
}

TEST(SoftSwitches, LeavingPage2RedrawsEverything) {
    resetMachineForTest(MachineModel::IIe);
    const uint16_t before = displayState().pageWord;
    busRead(0xC055);
    EXPECT_EQ(displayState().pageWord & 1, 1);
    busRead(0xC054);
    const uint16_t after = displayState().pageWord;
    EXPECT_EQ(after & 1, 0);
    // Bits 1-7 count generations in steps of 2 and wrap within the byte: $00 becomes $02, and $FE
    // becomes $00. The whole trip to page 2 and back must add exactly one step.
    EXPECT_EQ(after & 0xFE, ((before & 0xFE) + 2) & 0xFE);   // a new generation: no old signature matches
    // Page 1 is already shown, so this must not start another generation.
    busRead(0xC054);
    EXPECT_EQ(displayState().pageWord, after);
}

// True when the 7 x 8 pixels of text column 0, row 0 are all the unlit colour (a normal space).
bool firstCellBlank() {
    const DisplayState& d = displayState();
    // The text area starts 4 rows down and 20 pixels in, so its first pixel is at 4 * frameWidth +
    // 20.
    for (int line = 0; line < 8; ++line)
        for (int x = 0; x < 7; ++x)
            if (d.frame[(line + 4) * frameWidth + 20 + x] != d.textBg) return false;
    return true;
}

TEST(SoftSwitches, Store80FlippingTheShownPageRedrawsIt) {
    // Within one frame: page 2 shown, page 1 changed (no mark: hidden), 80STORE shows page 1 again.
    resetMachineForTest(MachineModel::IIe);
    runFrames(1);
    ASSERT_FALSE(firstCellBlank());   // zeros are inverse '@'
    busRead(0xC055);
    busWrite(0x0400, 0xA0);
    // No frame has run since page 1 was drawn, so its old signatures would still match. Unless
    // this switch forces a redraw, the inverse '@' stays on screen.
    busWrite(0xC001, 0);
    runFrames(1);
    EXPECT_TRUE(firstCellBlank());

    // The other way: page 2 drawn, hidden by 80STORE, changed, and shown again.
    resetMachineForTest(MachineModel::IIe);
    busRead(0xC055);
    runFrames(1);
    ASSERT_FALSE(firstCellBlank());
    busWrite(0xC001, 0);
    busWrite(0x0800, 0xA0);   // main memory: 80STORE routes only the first text page
    // Writing $C000 turns 80STORE off, which brings page 2 back with a byte that changed while it
    // was hidden.
    busWrite(0xC000, 0);
    runFrames(1);
    EXPECT_TRUE(firstCellBlank());
}

// Runs a frame so that every line has a signature, then reports which lines a write cleared.
struct MarkCase {
    const char* name;
    MachineModel model;
    // Played before the frame, so the signatures belong to the mode and page that the case is
    // about.
    std::initializer_list<Touch> touches;
    uint16_t address;
    uint8_t value;
    int firstMarked, lastMarked;   // -1: no line marked
};

const MarkCase markCases[] = {
    {"textRow0", iie, {}, 0x0400, 0xC1, 0, 7},
    {"textRow1", iie, {}, 0x0480, 0xC1, 8, 15},
    {"textLastRow", iie, {}, 0x07F7, 0xC1, 184, 191},
    {"textHoleMarksNothing", iie, {}, 0x0478, 0xC1, -1, -1},
    {"unchangedByteMarksNothing", iie, {}, 0x0400, 0x00, -1, -1},
    {"textPage2NotShown", iie, {}, 0x0800, 0xC1, -1, -1},
    {"textPage2Shown", ii, {r(0xC055)}, 0x0800, 0xC1, 0, 7},
    {"textPage1NotShownFromPage2", ii, {r(0xC055)}, 0x0400, 0xC1, -1, -1},
    {"auxTextWithout80Col", iie, {w(0xC005)}, 0x0400, 0xC1, -1, -1},
    {"auxTextWith80Col", iie, {w(0xC005), w(0xC00D)}, 0x0400, 0xC1, 0, 7},
    {"auxTextPage2With80Col", iie, {r(0xC055), w(0xC005), w(0xC00D)}, 0x0BF7, 0xC1, 184, 191},
    {"auxTextPage2Without80Col", iie, {r(0xC055), w(0xC005)}, 0x0800, 0xC1, -1, -1},
    {"auxTextThroughStore80", iie, {w(0xC00D), w(0xC001), r(0xC055)}, 0x0428, 0xC1, 64, 71},
    {"hiresInTextModeMarksNothing", iie, {}, 0x2000, 0x7F, -1, -1},
    {"hiresLine0", iie, {r(0xC050), r(0xC057)}, 0x2000, 0x7F, 0, 0},
    {"hiresLine153", iie, {r(0xC050), r(0xC057)}, 0x25E5, 0x7F, 153, 153},
    {"hiresHole", iie, {r(0xC050), r(0xC057)}, 0x2078, 0x7F, -1, -1},
    {"hiresMixedBelowSplit", iie, {r(0xC050), r(0xC057), r(0xC053)}, 0x2250, 0x7F, -1, -1},
    {"mixedTextRowBelowSplit", iie, {r(0xC050), r(0xC057), r(0xC053)}, 0x0650, 0xC1, 160, 167},
    {"mixedTextRowAboveSplit", iie, {r(0xC050), r(0xC057), r(0xC053)}, 0x0400, 0xC1, -1, -1},
    {"hiresPage2Shown", ii, {r(0xC050), r(0xC057), r(0xC055)}, 0x4000, 0x7F, 0, 0},
    {"hiresPage2NotShown", ii, {r(0xC050), r(0xC057)}, 0x4000, 0x7F, -1, -1},
    {"auxHiresWithoutDoubleHires", iie, {r(0xC050), r(0xC057), w(0xC005), r(0xC05F)}, 0x2000, 0x7F, -1, -1},
    {"auxHiresPage2WithDoubleHires", iie, {r(0xC050), r(0xC057), r(0xC055), w(0xC005), r(0xC05E)}, 0x5FF7, 0x7F,
     191, 191},
    {"auxHiresPage2WithoutDoubleHires", iie, {r(0xC050), r(0xC057), r(0xC055), w(0xC005)}, 0x4000, 0x7F, -1, -1},
    {"auxHiresWithDoubleHires", iie, {r(0xC050), r(0xC057), w(0xC005), r(0xC05E)}, 0x2000, 0x7F, 0, 0},
};

TEST(SoftSwitches, WritesMarkShownLines) {
    for (const MarkCase& c : markCases) {
        SCOPED_TRACE(c.name);
        resetMachineForTest(c.model);
        perform(c.touches);
        runFrames(1);
        // A zero signature means the line is marked for redraw. All must be non-zero beforehand,
        // or a zero found afterwards would not prove that the write caused it.
        for (int line = 0; line < visibleLines; ++line) ASSERT_NE(displayState().lineSignatures[line], 0);
        busWrite(c.address, c.value);
        for (int line = 0; line < visibleLines; ++line) {
            // With -1 for both ends no line satisfies the two conditions, so every signature must
            // survive.
            const bool marked = line >= c.firstMarked && line <= c.lastMarked;
            EXPECT_EQ(displayState().lineSignatures[line] == 0, marked) << "line " << line;
        }
    }
}

TEST(SoftSwitches, SameByteTwiceMarksOnce) {
    resetMachineForTest(MachineModel::IIe);
    runFrames(1);
    busWrite(0x0400, 0xC1);
    EXPECT_EQ(displayState().lineSignatures[0], 0);
    // The frame redraws the marked line and gives it a new signature; without it the second write
    // could not be told from the first.
    runFrames(1);
    busWrite(0x0400, 0xC1);
    EXPECT_NE(displayState().lineSignatures[0], 0);
    EXPECT_EQ(memoryImage().mainRam[0x0400], 0xC1);
}

}  // namespace
