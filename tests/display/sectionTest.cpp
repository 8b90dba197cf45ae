// tests/display/sectionTest.cpp: the display's nine bytes of a machine-state image.
#include <gtest/gtest.h>
#include <cstdio>
#include <vector>
#include "display/displayTestSupport.h"

namespace {

// The file comes back rewound, so a reader starts at byte 0; the caller closes it. An empty vector
// skips the write, as its data() may be null.
std::FILE* fileWith(const std::vector<uint8_t>& bytes) {
    std::FILE* f = std::tmpfile();
    if (!bytes.empty()) std::fwrite(bytes.data(), 1, bytes.size(), f);
    std::rewind(f);
    return f;
}

// The tests that save this state expect these values back one by one, so a change here must be
// matched in both. The IOU flag is off and the palette is 4 because a reset leaves them on and 1.
void setSavedState() {
    showMode(textHiresMixed | videoPage2, true, true);
    setAltCharset(switchOn);
    setIouFlag(switchOff);
    setHiresDisplay(1);
    setColorMode(3);
    selectPalette(4);
}

TEST(DisplaySection, WritesTheNineBytesInOrder) {
    resetDisplayForTest();
    setSavedState();
    std::FILE* f = std::tmpfile();
    ASSERT_EQ(writeDisplaySection(f), 0);
    std::rewind(f);
    // Larger than the section, so that a tenth byte would make the read count differ from 9.
    uint8_t bytes[16] = {};
    ASSERT_EQ(std::fread(bytes, 1, sizeof bytes, f), 9u);
    std::fclose(f);
    // The video flags take two bytes, low byte first (0x000F); then col80, altCharset, iouFlag and
    // doubleHires as 0x80 or 0, then the hi-res display, colour mode and palette.
    const uint8_t expected[9] = {0x0F, 0x00, 0x80, 0x80, 0x00, 0x80, 1, 3, 4};
    for (int i = 0; i < 9; ++i) EXPECT_EQ(bytes[i], expected[i]) << "byte " << i;
}

TEST(DisplaySection, ReadRestoresAndRedrawsEverything) {
    resetDisplayForTest();
    setSavedState();
    std::FILE* f = std::tmpfile();
    ASSERT_EQ(writeDisplaySection(f), 0);
    resetDisplayForTest();
    loadMainRam(0x4000, {0x7F});
    // Drawing after the reset gives the lines signatures of the reset screen, so the zeros checked
    // at the end come from the read.
    renderAllLines();
    std::rewind(f);
    ASSERT_EQ(readDisplaySection(f), 0);
    std::fclose(f);
    const DisplayState& d = displayState();
    EXPECT_EQ(softSwitches().videoFlags, textHiresMixed | videoPage2);
    EXPECT_EQ(d.col80, switchOn);
    EXPECT_EQ(d.altCharset, switchOn);
    EXPECT_EQ(d.iouFlag, switchOff);
    EXPECT_EQ(d.doubleHires, switchOn);
    EXPECT_EQ(hiresDisplay(), 1);
    EXPECT_EQ(colorMode(), 3);
    EXPECT_EQ(currentPalette(), 4);
    // The line modes and page base have no bytes of their own in the section: the read must work
    // them out from the switches.
    EXPECT_EQ(d.topMode, LineMode::DoubleHiRes);
    EXPECT_EQ(d.bottomMode, LineMode::Text80);
    EXPECT_EQ(d.hiresPageBase, 0x4000);
    for (int line = 0; line < visibleLines; ++line) ASSERT_EQ(d.lineSignatures[line], 0) << line;
}

TEST(DisplaySection, LoadedHiresPage2ShowsWithoutSwitchAccess) {
    resetDisplayForTest();
    loadMainRam(0x4000, {0x7F});
    std::FILE* f = fileWith({0x0F, 0x00, 0x00, 0x00, 0x80, 0x00, 0, 0, 1});
    ASSERT_EQ(readDisplaySection(f), 0);
    std::fclose(f);
    renderScanLine(0);
    EXPECT_EQ(dotAt(0, 0), 19);
    EXPECT_EQ(dotAt(6, 0), 19);
}

TEST(DisplaySection, ShortSectionReplacesOnlyWhatIsThere) {
    resetDisplayForTest();
    setColorMode(2);
    // Three bytes cover the flags and col80 only. The read fails with -1 yet keeps those two,
    // while the other fields stay as they were before it.
    std::FILE* f = fileWith({0x05, 0x00, 0x80});
    EXPECT_EQ(readDisplaySection(f), -1);
    std::fclose(f);
    EXPECT_EQ(softSwitches().videoFlags, videoGraphics | videoHires);
    EXPECT_EQ(displayState().col80, switchOn);
    EXPECT_EQ(displayState().iouFlag, switchOn);
    EXPECT_EQ(colorMode(), 2);
    EXPECT_EQ(currentPalette(), 1);
}

TEST(DisplaySection, OddValuesAreTamed) {
    resetDisplayForTest();
    setColorMode(1);
    // 0x42, 0x01 and 0x7F lack bit 7 but still load as switchOn, since non-zero counts as on.
    std::FILE* f = fileWith({0xFF, 0xFF, 0x42, 0x01, 0x00, 0x7F, 9, 9, 9});
    EXPECT_EQ(readDisplaySection(f), 0);
    std::fclose(f);
    EXPECT_EQ(softSwitches().videoFlags, 0x0F);   // only the four video bits exist
    EXPECT_EQ(displayState().col80, switchOn);
    EXPECT_EQ(displayState().altCharset, switchOn);
    EXPECT_EQ(displayState().doubleHires, switchOn);
    EXPECT_EQ(hiresDisplay(), 1);                 // any non-zero option is RGB
    EXPECT_EQ(colorMode(), 1);                    // out of range: kept
    EXPECT_EQ(currentPalette(), 1);
}

}  // namespace
