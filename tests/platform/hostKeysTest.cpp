// tests/platform/hostKeysTest.cpp: a key as a window hands it in: the platform's own hot keys
// are taken, every other key is queued as its BIOS word.
#include <gtest/gtest.h>

#include "platform/platform.h"
#include "platform/platformInternal.h"
#include "support/scratchDir.h"

namespace {

TEST(HostKeys, OrdinaryKeysAreQueuedAndHotKeysAreNot) {
    platformReset();
    EXPECT_EQ(hostKeyPressed(HostKey::C, hostCtrl), HostHotKey::None);
    EXPECT_EQ(hostKeyPressed(HostKey::F11, 0), HostHotKey::ToggleFullSpeed);
    EXPECT_TRUE(platformFullSpeed());
    EXPECT_EQ(hostKeyPressed(HostKey::Insert, hostShift), HostHotKey::Paste);
    EXPECT_EQ(hostKeyPressed(HostKey::Digit1, hostCtrl), HostHotKey::None);   // no word at all
    EXPECT_EQ(hostKeyPressed(HostKey::F11, 0), HostHotKey::ToggleFullSpeed);
    EXPECT_FALSE(platformFullSpeed());
    uint16_t word = 0;
    ASSERT_TRUE(platformPollKey(word));
    EXPECT_EQ(word, 0x2E03);
    EXPECT_FALSE(platformPollKey(word));
}

TEST(HostKeys, AltHeldFlagsFollowTheWindow) {
    platformReset();
    hostSetAltHeld(true, false);
    EXPECT_TRUE(platformLeftAltHeld());
    EXPECT_FALSE(platformRightAltHeld());
    hostSetAltHeld(false, true);
    EXPECT_FALSE(platformLeftAltHeld());
    EXPECT_TRUE(platformRightAltHeld());
    platformSetAltHeld(true, true);
    EXPECT_TRUE(platformLeftAltHeld());
    EXPECT_TRUE(platformRightAltHeld());
    platformReset();
    EXPECT_FALSE(platformRightAltHeld());
}

TEST(HostKeys, ShiftF12SavesTheNextFreeNumberedScreenshot) {
    ScratchDir dir(ScratchDir::Current::Enter);
    ASSERT_TRUE(dir.ok());
    platformReset();
    dir.write("tandrel-0001.png", {});   // a shot from an earlier run
    EXPECT_EQ(hostKeyPressed(HostKey::F12, hostShift), HostHotKey::SaveScreenshot);
    EXPECT_TRUE(dir.exists("tandrel-0002.png"));
    EXPECT_FALSE(dir.exists("tandrel-0003.png"));
    EXPECT_FALSE(platformKeyWaiting());
}

}  // namespace
