// tests/display/scanChangeTest.cpp: display switches changed in the middle of a scan line in
// exact timing. The clock is placed at each switch's cycle, as a cycle-counted loop would make
// it, and the line is drawn at its end: the columns fetched after the switch show the new mode.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>
#include "display/displayTestSupport.h"
#include "support/golden.h"

namespace {

uint16_t textRowAddress(int row) { return static_cast<uint16_t>(0x0400 + 128 * (row % 8) + 40 * (row / 8)); }
uint16_t hiresLineAddress(int line) {
    return static_cast<uint16_t>(0x2000 + 1024 * (line % 8) + 128 * ((line / 8) % 8) + 40 * (line / 64));
}

// Text rows of letters, and hi-res lines of colour stripes that change every eight lines.
void fillPages() {
    for (int row = 0; row < 24; ++row) {
        for (int column = 0; column < 40; ++column) {
            loadMainRam(static_cast<uint16_t>(textRowAddress(row) + column), {static_cast<uint8_t>(0xC1 + (row + column) % 26)});
        }
    }
    for (int line = 0; line < visibleLines; ++line) {
        const uint8_t even = (line / 8) % 2 ? 0xD5 : 0x2A;
        const uint8_t odd = (line / 8) % 2 ? 0xAA : 0x55;
        for (int column = 0; column < 40; ++column) {
            loadMainRam(static_cast<uint16_t>(hiresLineAddress(line) + column), {column % 2 ? odd : even});
        }
    }
}

void resetForScanChanges(CpuTiming timing) {
    resetDisplayForTest();
    setMachineTiming(timing);
    fillPages();
    busRead(0xC057);   // HIRES, so that graphics means hi-res
    busRead(0xC051);   // TEXT
}

// Graphics on at `on` and text again at `off`, within line `line`, then the line is drawn.
void switchWithinLine(uint16_t line, uint32_t on, uint32_t off) {
    placeClock(line, on);
    busRead(0xC050);
    placeClock(line, off);
    busRead(0xC051);
    renderScanLine(line);
}

// Lines 0-95 show hi-res from the column fetched after cycle 35 to the one after cycle 50;
// lines 96-143 switch in horizontal blanking and back in the line's last cycle, so they are
// hi-res whole; lines 144-191 switch nothing.
void drawSplitFrame() {
    for (uint16_t line = 0; line < visibleLines; ++line) {
        if (line < 96) switchWithinLine(line, 35, 50);
        else if (line < 144) switchWithinLine(line, 24, 64);
        else renderScanLine(line);
    }
}

std::vector<uint8_t> frameRow(int line) {
    const uint8_t* start = displayState().frame + frameWidth * (line + frameTopRow) + frameLeftColumn;
    return {start, start + lineDots};
}

// The frame's rows as one whole mode draws them.
std::vector<std::vector<uint8_t>> wholeModeRows(uint16_t flags) {
    std::vector<std::vector<uint8_t>> rows;
    showMode(flags);
    clearScanChanges();
    redrawAllLines();
    renderAllLines();
    for (int line = 0; line < visibleLines; ++line) rows.push_back(frameRow(line));
    return rows;
}

// The frame's rows in whole text and in whole hi-res, then a fresh machine in exact timing.
struct ReferenceRows {
    std::vector<std::vector<uint8_t>> text, hires;
};
ReferenceRows referenceRowsThenReset() {
    resetForScanChanges(CpuTiming::exact);
    ReferenceRows rows{wholeModeRows(videoHires), wholeModeRows(fullHires)};
    resetForScanChanges(CpuTiming::exact);
    return rows;
}

TEST(ScanChanges, MidLineSwitchMatchesGolden) {
    resetForScanChanges(CpuTiming::exact);
    drawSplitFrame();
    EXPECT_TRUE(frameMatchesGolden("midLineSwitch"));
    EXPECT_TRUE(fullPictureMatchesGolden("fullMidLineSwitch"));
}

TEST(ScanChanges, PiecesAreTheWholeModesColumns) {
    const auto [text, hires] = referenceRowsThenReset();
    drawSplitFrame();
    // Cycle 35's switch shows from column 11 (the fetch of cycle 36), cycle 50's from column 26.
    const std::vector<uint8_t> line = frameRow(40);
    for (int x = 0; x < lineDots; ++x) {
        const int column = x / 7;
        const bool hiresHere = column >= 11 && column < 26;
        // The colour rule looks one dot to each side, so the dots at a boundary may differ.
        if (x % 7 == 0 || x % 7 == 6) continue;
        ASSERT_EQ(line[x], hiresHere ? hires[40][x] : text[40][x]) << x;
    }
    EXPECT_EQ(frameRow(100), hires[100]);
    EXPECT_EQ(frameRow(150), text[150]);
}

// An instruction's access past the line's last cycle belongs to the next line: the line drawn
// now keeps its mode, the next one starts in the new one.
TEST(ScanChanges, SwitchPastTheLinesEndChangesTheNextLine) {
    const auto [text, hires] = referenceRowsThenReset();
    renderAllLines();
    placeClock(10, 65 + 3);   // cycle 3 of line 11
    busRead(0xC050);
    renderScanLine(10);
    renderScanLine(11);
    EXPECT_EQ(frameRow(10), text[10]);
    EXPECT_EQ(frameRow(11), hires[11]);
}

// Classic draws each line whole, in the mode in force when its end is passed.
TEST(ScanChanges, ClassicDrawsWholeLines) {
    resetForScanChanges(CpuTiming::classic);
    const auto text = wholeModeRows(videoHires);
    resetForScanChanges(CpuTiming::classic);
    drawSplitFrame();
    for (int line = 0; line < visibleLines; ++line) ASSERT_EQ(frameRow(line), text[line]) << line;
}

// A line drawn in pieces is drawn again in the next frame; after that an unchanged frame
// draws nothing and shows nothing new.
TEST(ScanChanges, UnchangedFramesDrawNothing) {
    resetForScanChanges(CpuTiming::exact);
    drawSplitFrame();
    presentFrame();
    renderAllLines();   // the pieced lines once more, now whole
    EXPECT_TRUE(displayState().frameDirty);
    presentFrame();
    renderAllLines();
    EXPECT_FALSE(displayState().frameDirty);
}

// Changes in vertical blanking are not kept, however many there are.
TEST(ScanChanges, SwitchesInVerticalBlankingAreNotKept) {
    const auto text = referenceRowsThenReset().text;
    for (int i = 0; i < 1000; ++i) {
        placeClock(static_cast<uint16_t>(200 + i % 50), static_cast<uint32_t>(i % 65));
        busRead(i % 2 ? 0xC051 : 0xC050);
    }
    renderAllLines();
    for (int line = 0; line < visibleLines; ++line) ASSERT_EQ(frameRow(line), text[line]) << line;
}

// The same split made by a program that counts cycles: it waits for the display's first line
// with $C019, then spends exactly 65 cycles a line, switching graphics on and text again at
// fixed cycles, which only a processor that makes each access at its own cycle gets right
// (the golden shows a band of hi-res columns over text, sharp-edged on every line).
TEST(ScanChanges, CycleCountedProgramSplitMatchesGolden) {
    resetForScanChanges(CpuTiming::exact);
    std::vector<uint8_t> code = {
        0xAD, 0x19, 0xC0, 0x30, 0xFB,   // 0300 LDA $C019, BMI: wait for vertical blanking
        0xAD, 0x19, 0xC0, 0x10, 0xFB,   // 0305 LDA $C019, BPL: wait for line 0
        0xA2, 0xC0,                     // 030A LDX #192
    };
    const size_t lineLoop = code.size();
    for (int i = 0; i < 6; ++i) code.push_back(0xEA);    // NOP x 6: 12 cycles
    code.insert(code.end(), {0x8D, 0x50, 0xC0});         // STA $C050: graphics
    for (int i = 0; i < 8; ++i) code.push_back(0xEA);    // 16 cycles
    code.insert(code.end(), {0x8D, 0x51, 0xC0});         // STA $C051: text
    for (int i = 0; i < 12; ++i) code.push_back(0xEA);   // 24 cycles
    code.push_back(0xCA);                                // DEX
    code.insert(code.end(), {0xD0, static_cast<uint8_t>(lineLoop - (code.size() + 2))});   // BNE: 65 cycles a line
    code.insert(code.end(), {0x4C, 0x00, 0x03});         // JMP $0300
    loadMainRam(0x0300, code.data(), code.size());
    setTestResetVector(0x0300);
    runFrames(3);
    EXPECT_TRUE(frameMatchesGolden("cycleCountedSplit"));
}

}  // namespace
