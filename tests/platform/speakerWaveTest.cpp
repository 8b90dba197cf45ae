// tests/platform/speakerWaveTest.cpp: the speaker's clicks as samples: where an edge lands,
// how many samples a stretch of emulated time makes, late clicks, tone pulses, jumps.
#include <gtest/gtest.h>

#include <vector>

#include "platform/platform.h"
#include "platform/speakerWave.h"

namespace {

constexpr double cyclesPerSample = 1020484.0 / speakerSampleRate;   // about 21.26

std::vector<int16_t> render(uint32_t cycles) {
    std::vector<int16_t> out(speakerSampleRate + 16);
    out.resize(size_t(speakerWaveRender(cycles, out.data(), int(out.size()))));
    return out;
}

// A sample as a share of full swing.
double share(int16_t sample) { return double(sample) / speakerAmplitude; }

TEST(SpeakerWave, AnEdgeLandsInTheSampleThatHoldsItsCycle) {
    platformReset();
    speakerWaveEdge(1000);   // sample 47 holds cycles 999.2 to 1020.4: 96% of it is after the edge
    speakerWaveEdge(1510);   // sample 71 holds cycles 1509.5 to 1530.7: 2% of it is before
    const std::vector<int16_t> s = render(2000);
    ASSERT_EQ(s.size(), 94u);   // 2000 cycles make 94.07 samples
    for (int i = 0; i < 47; i++) EXPECT_EQ(s[i], 0) << i;
    EXPECT_NEAR(share(s[47]), 0.96, 0.02);
    for (int i = 48; i < 71; i++) EXPECT_NEAR(share(s[i]), 1.0, 0.03) << i;
    EXPECT_NEAR(share(s[71]), 0.02, 0.03);
    for (int i = 72; i < 94; i++) EXPECT_NEAR(share(s[i]), 0.0, 0.03) << i;
}

TEST(SpeakerWave, EmulatedTimeMakesSamplesAtTheSampleRateWithoutDrift) {
    platformReset();
    size_t total = 0;
    uint32_t cycles = 0xFFFF0000u;   // the counter wraps on the way
    speakerWaveRestart(cycles);
    for (int frame = 0; frame < 60; frame++) {
        cycles += 17355;
        total += render(cycles).size();
    }
    EXPECT_EQ(total, size_t(60.0 * 17355 / cyclesPerSample));   // 48,979
}

TEST(SpeakerWave, ASquareWaveFollowsTheEdges) {
    platformReset();
    // 1 kHz: a toggle every 510 cycles, so a half period is 24 samples.
    for (uint32_t c = 510; c <= 20400; c += 510) speakerWaveEdge(c);
    const std::vector<int16_t> s = render(20500);
    // An edge moves the wave by most of a swing within two samples; count those moves.
    int swings = 0;
    int lastDirection = 0;
    for (size_t i = 1; i < s.size(); i++) {
        const int step = s[i] - s[i - 1];
        const int direction = step > speakerAmplitude * 3 / 10 ? 1 : (step < -speakerAmplitude * 3 / 10 ? -1 : 0);
        if (direction != 0 && direction != lastDirection) swings++;
        if (direction != 0) lastDirection = direction;
    }
    EXPECT_EQ(swings, 40);
}

TEST(SpeakerWave, ALateClickSoundsAtOnceAndAJumpRestartsInSilence) {
    platformReset();
    ASSERT_EQ(render(2000).size(), 94u);
    speakerWaveEdge(1500);   // stamped before what was already made
    std::vector<int16_t> s = render(4000);
    ASSERT_GT(s.size(), 2u);
    EXPECT_NEAR(share(s[1]), 1.0, 0.03);
    // A processor reset sets the counter back: no second of garbage, just a fresh start.
    speakerWaveEdge(5000);
    EXPECT_TRUE(render(100).empty());
    EXPECT_EQ(speakerWavePosition(), 100u);
    s = render(17455);
    EXPECT_EQ(s.size(), 816u);
    EXPECT_GT(share(s[10]), 0.9);   // the cone stayed out; the click at 5000 was dropped
    EXPECT_GT(share(s[400]), 0.6);
}

TEST(SpeakerWave, ToneClicksArePulsesOfTheirLength) {
    platformReset();
    speakerWaveTone(2126, true, 40);    // sample 100
    speakerWaveTone(3146, false, 40);   // 1,020 cycles later: 48 samples
    speakerWaveTone(20000, true, 40);   // left on: a 40 Hz wave turns after 12,756 cycles
    const std::vector<int16_t> s = render(40000);
    EXPECT_NEAR(share(s[99]), 0.0, 0.01);
    for (int i = 100; i < 147; i++) EXPECT_NEAR(share(s[i]), 1.0, 0.06) << i;
    EXPECT_NEAR(share(s[149]), 0.0, 0.06);
    // Held out for 600 samples the level has sagged through the filter, then it swings below.
    const int turn = int((20000 + 12756) / cyclesPerSample);   // 1540
    EXPECT_GT(share(s[turn - 2]), 0.4);
    EXPECT_LT(share(s[turn + 2]), -0.3);
}

TEST(SpeakerWave, HoldingKeepsTheLevelForPadding) {
    platformReset();
    speakerWaveEdge(10);
    render(1000);
    int16_t pad[8];
    ASSERT_EQ(speakerWaveHold(8, pad, 8), 8);
    for (int16_t p : pad) EXPECT_NEAR(share(p), 1.0, 0.1);
    EXPECT_EQ(speakerWaveHold(20, pad, 8), 8);   // never past the room given
}

}  // namespace
