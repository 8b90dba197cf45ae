// tests/platform/hostKeysTest.cpp: a key as a window hands it in: the platform's own hot keys
// are taken, every other key is queued as its BIOS word.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <string>

#include "platform/platform.h"
#include "platform/platformInternal.h"

namespace {

bool exists(const std::string& path) {
    std::FILE* f = std::fopen(path.c_str(), "rb");
    if (f != nullptr) std::fclose(f);
    return f != nullptr;
}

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
    char pattern[] = "/tmp/tandrelShotsXXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    const std::string dir = pattern;
    char previous[4096];
    ASSERT_NE(getcwd(previous, sizeof previous), nullptr);
    ASSERT_EQ(chdir(dir.c_str()), 0);
    platformReset();
    std::FILE* taken = std::fopen("tandrel-0001.png", "wb");   // a shot from an earlier run
    ASSERT_NE(taken, nullptr);
    std::fclose(taken);
    EXPECT_EQ(hostKeyPressed(HostKey::F12, hostShift), HostHotKey::SaveScreenshot);
    EXPECT_TRUE(exists("tandrel-0002.png"));
    EXPECT_FALSE(exists("tandrel-0003.png"));
    EXPECT_FALSE(platformKeyWaiting());
    std::remove("tandrel-0001.png");
    std::remove("tandrel-0002.png");
    ASSERT_EQ(chdir(previous), 0);
    std::remove(dir.c_str());
}

}  // namespace
