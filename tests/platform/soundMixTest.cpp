// tests/platform/soundMixTest.cpp: the cards' pairs added to the speaker's samples: in step,
// held when the card falls short, clipped at the ends of 16 bits, dropped when far ahead.
#include <gtest/gtest.h>

#include <vector>

#include "platform/soundMix.h"

namespace {

TEST(SoundMix, CardPairsAddToTheSpeakerAndTheLastIsHeld) {
    soundMixReset();
    const std::vector<int16_t> card = {100, -100, 200, -200};
    soundMixAddCard(card.data(), 2);
    const std::vector<int16_t> speaker = {10, 20, 30, 40};
    std::vector<int16_t> stereo(8);
    soundMixStereo(speaker.data(), 4, stereo.data());
    // The third and fourth samples have no pair of their own: the card's last one goes on.
    EXPECT_EQ(stereo, (std::vector<int16_t>{110, -90, 220, -180, 230, -170, 240, -160}));
    EXPECT_EQ(soundMixWaiting(), 0);
}

TEST(SoundMix, SumsAreClippedToSixteenBits) {
    soundMixReset();
    const std::vector<int16_t> card = {32000, -32000};
    soundMixAddCard(card.data(), 1);
    const std::vector<int16_t> speaker = {6000};
    std::vector<int16_t> stereo(2);
    soundMixStereo(speaker.data(), 1, stereo.data());
    EXPECT_EQ(stereo, (std::vector<int16_t>{32767, -26000}));
}

// Far more pairs than the speaker took (the card ran on while the speaker restarted): all but
// 50 ms of them go, so the card is never heard late.
TEST(SoundMix, PairsFarAheadAreDropped) {
    soundMixReset();
    const std::vector<int16_t> card(2 * 10000, 7);
    soundMixAddCard(card.data(), 10000);
    std::vector<int16_t> speaker(100), stereo(200);
    soundMixStereo(speaker.data(), 100, stereo.data());
    EXPECT_EQ(soundMixWaiting(), 2400);
    EXPECT_EQ(stereo[0], 7);
}

}  // namespace
