// Golden frames of the effect steps. Expected values are worked out by hand
// from the tables: Scale(x, B) = x * B / 256, e.g. 119 * 135 / 256 = 62.
#include "devices/lighting/LightEffects.h"
#include "lighting_test_util.h"

#include <gtest/gtest.h>

#include <set>

using namespace lighting;
using namespace lighting::test;

namespace {
// Same colour that Record gives when called without one, so the single-colour expectations below
// can name it.
constexpr Rgb kRec{10, 20, 30};
}

// Brightness 2 scales by 135 and brightness 4 by 255; going forward, the step moves by one before
// the curve is read, so step 40 lights curve[41].
TEST(EffectBreathing, StepsTheCurveAndChangesColourAtTheStartOfEachBreath) {
    LedFrame f(kMouseLeds);
    EffectState s;
    s.step = 40;
    EffectBreathing(f, s, Record(2, 2, 0, 1, 0));
    EXPECT_EQ(s.step, 41);
    EXPECT_TRUE(AllEqual(f, Entry(kRec, 62))); // curve[41] = 119; 119 * 135 / 256

    // With the multi-colour flag, a breath starts when the step wraps from 127 to 0: the colour
    // index moves on by 16, and the new wheel colour shows at the curve's zero level.
    s.step = 126;
    s.colour = 0;
    const LightRecord multi = Record(2, 2, 0, 1, 1);
    EffectBreathing(f, s, multi);
    EXPECT_TRUE(AllEqual(f, Entry({255, 1, 0}, 0))); // step 127, still wheel[0]
    EffectBreathing(f, s, multi);
    EXPECT_EQ(s.step, 0);
    EXPECT_EQ(s.colour, 16);
    EXPECT_TRUE(AllEqual(f, Entry({255, 81, 0}, 0)));

    // Step 64 is the curve's peak, where brightness 4 gives the largest level the scale allows.
    s.step = 63;
    EffectBreathing(f, s, Record(2, 4, 0, 1, 0));
    EXPECT_TRUE(AllEqual(f, Entry(kRec, 254))); // curve[64] = 255; 255 * 255 / 256
}

// Going backward, step 0 wraps to 127 without counting a breath. Only reaching 0 again, here from
// 1, moves the colour index by 16.
TEST(EffectBreathing, BackwardWrapsToTheTopAndStillCountsBreaths) {
    LedFrame f(kPadLeds);
    EffectState s;
    const LightRecord back = Record(2, 4, 0, 0, 1);
    EffectBreathing(f, s, back); // 0 -> 127: no new breath
    EXPECT_EQ(s.step, 127);
    EXPECT_EQ(s.colour, 0);
    s.step = 1;
    EffectBreathing(f, s, back);
    EXPECT_EQ(s.step, 0);
    EXPECT_EQ(s.colour, 16);
}

// From step 0, every 128 forward calls bring the step back to 0 once, so 14 breaths are recorded
// after the start. The index runs from 0 to 192 in 16s and then wraps to 0, giving 13 colours.
TEST(EffectBreathing, MultiColourShowsThirteenColoursInTurn) {
    LedFrame f(1);
    EffectState s;
    const LightRecord multi = Record(2, 4, 0, 1, 1);
    std::vector<int> indexes{s.colour};
    for (int i = 0; i < 14 * 128; ++i) {
        EffectBreathing(f, s, multi);
        if (s.step == 0) indexes.push_back(s.colour);
    }
    const std::vector<int> expected = {0, 16, 32, 48, 64, 80, 96, 112, 128, 144, 160, 176, 192, 0, 16};
    EXPECT_EQ(indexes, expected);
}

// Reaching step 0 moves the colour on by one among four, wrapping 3 to 0. The wrapping call shows
// level 0.
TEST(EffectBreathingFour, CountsThroughTheFourColours) {
    LedFrame f(kMouseLeds);
    EffectState s;
    s.step = 127;
    s.colour = 2;
    const LightRecord li = Record(6, 4, 0, 1, 1); // the multi-colour flag plays no part
    EffectBreathingFour(f, s, li);
    EXPECT_EQ(s.colour, 3);
    EXPECT_TRUE(AllEqual(f, Entry({255, 0, 0}, 0)));
    s.step = 127;
    EffectBreathingFour(f, s, li);
    EXPECT_EQ(s.colour, 0);
    // Step 64 is the curve peak, shown here in four-colour index 0.
    s.step = 63;
    EffectBreathingFour(f, s, li);
    EXPECT_TRUE(AllEqual(f, Entry({0, 255, 180}, 254)));

    // A wheel index left behind by another effect never indexes past the four colours.
    s.colour = 16;
    // Index 16 shows the colour of index 0, and 12 * 255 / 256 gives level 11.
    s.step = 10;
    EffectBreathingFour(f, s, li);
    EXPECT_TRUE(AllEqual(f, Entry({0, 255, 180}, 11))); // curve[11] = 12
}

// Static writes the record's colour over every LED, with brightness 1 as level 80, whatever the
// frame held before. Off clears all four bytes, the level included.
TEST(EffectStaticAndOff, FillEveryLed) {
    LedFrame f(kHeadsetLeds, LedEntry{9, 9, 9, 9});
    EffectStatic(f, Record(3, 1, 0, 1, 1, {1, 2, 3}));
    EXPECT_TRUE(AllEqual(f, Entry({1, 2, 3}, 80)));
    EffectOff(f);
    EXPECT_TRUE(AllEqual(f, LedEntry{0, 0, 0, 0}));
}

// The wheel has 192 positions: forward from 191 wraps to 0, and backward from 0 returns to 191.
// Brightness 3 gives level 195 with no curve applied.
TEST(EffectSpectrum, WalksTheWheelBothWays) {
    LedFrame f(kMouseLeds);
    EffectState s;
    s.step = 191;
    EffectSpectrum(f, s, Record(1, 3, 0, 1, 0));
    EXPECT_TRUE(AllEqual(f, Entry({255, 1, 0}, 195)));
    EffectSpectrum(f, s, Record(1, 3, 0, 0, 0));
    EXPECT_TRUE(AllEqual(f, Entry({255, 0, 0}, 195))); // back to 191
    s.step = 99;
    EffectSpectrum(f, s, Record(1, 3, 0, 1, 0));
    EXPECT_TRUE(AllEqual(f, Entry({0, 194, 255}, 195)));
}

// At 1000 ms nothing is due yet, and the off phase zeroes the frame. At 1400 the LEDs turn on and
// the multi-colour step moves by 16; each later toggle, on or off, moves it again.
TEST(EffectBlink, TogglesEvery1400MsAtSpeed4) {
    LedFrame f(kMouseLeds, LedEntry{9, 9, 9, 9});
    EffectState s;
    const LightRecord li = Record(4, 4, 4, 1, 1);
    EffectBlink(f, s, li, 1000);
    EXPECT_TRUE(AllEqual(f, LedEntry{0, 0, 0, 0}));
    EXPECT_EQ(s.blinkOn, 0);
    EffectBlink(f, s, li, 1400);
    EXPECT_EQ(s.step, 16);
    EXPECT_TRUE(AllEqual(f, Entry({255, 81, 0}, 255)));
    EffectBlink(f, s, li, 2799);
    EXPECT_EQ(s.blinkOn, 1);
    EffectBlink(f, s, li, 2800);
    EXPECT_EQ(s.step, 32);
    EXPECT_TRUE(AllEqual(f, LedEntry{0, 0, 0, 0}));

    s.step = 176; // +16 = 192 passes 191: back to 0
    // Without the multi-colour flag, the on phase shows the record colour at the full level of
    // brightness 4.
    EffectBlink(f, s, Record(4, 4, 4, 1, 0), 4200);
    EXPECT_EQ(s.step, 0);
    EXPECT_TRUE(AllEqual(f, Entry(kRec, 255)));
}

// Speed 5 has a phase length of zero, so two calls at the same time as the last toggle flip the
// LEDs twice.
TEST(EffectBlink, SpeedsWithPeriodZeroToggleOnEveryCall) {
    LedFrame f(1);
    EffectState s;
    s.lastToggle = 500;
    const LightRecord li = Record(4, 4, 5, 1, 0);
    EffectBlink(f, s, li, 500);
    EXPECT_EQ(s.blinkOn, 1);
    EffectBlink(f, s, li, 500);
    EXPECT_EQ(s.blinkOn, 0);
}

// The step wraps from 3 to 0 on the first toggle, which turns the LEDs on, and reads 2 at the
// third. Brightness 2 gives level 135.
TEST(EffectBlinkFour, StepsThroughTheFourColoursOnEachToggle) {
    LedFrame f(kMouseLeds);
    EffectState s;
    s.step = 3;
    const LightRecord li = Record(7, 2, 4, 1, 0);
    EffectBlinkFour(f, s, li, 1400);
    EXPECT_EQ(s.step, 0);
    EXPECT_TRUE(AllEqual(f, Entry({0, 255, 180}, 135)));
    EffectBlinkFour(f, s, li, 2800);
    EXPECT_TRUE(AllEqual(f, LedEntry{0, 0, 0, 0}));
    EffectBlinkFour(f, s, li, 4200);
    EXPECT_EQ(s.step, 2);
    EXPECT_TRUE(AllEqual(f, Entry({255, 255, 255}, 135)));
}

// The start colour is the new step plus one, and LED i takes wheel index start + 7 * i, so LED 18
// reads wheel[128] at level 255.
TEST(EffectWave, MouseLedsStepSevenWheelColoursApart) {
    LedFrame f(kMouseLeds);
    EffectState s;
    const LightRecord li = Record(0, 4, 0, 1, 0);
    EffectWave(f, s, li); // step 1, start colour 2
    EXPECT_EQ(f[0], Entry({255, 5, 0}, 255));
    EXPECT_EQ(f[1], Entry({255, 32, 0}, 255));
    EXPECT_EQ(f[5], Entry({182, 255, 0}, 255));
    EXPECT_EQ(f[18], Entry({1, 0, 255}, 255));

    s.step = 178; // start colour 180 wraps past 191 on LED 2
    EffectWave(f, s, li);
    EXPECT_EQ(f[0], Entry({255, 0, 41}, 255));
    EXPECT_EQ(f[1], Entry({255, 0, 8}, 255));
    EXPECT_EQ(f[2], Entry({255, 5, 0}, 255));

    s.step = 190; // step 191: the start colour is 0
    EffectWave(f, s, li);
    EXPECT_EQ(f[0], Entry({255, 1, 0}, 255));
    EXPECT_EQ(f[1], Entry({255, 22, 0}, 255));
}

// Multi-colour pad LEDs sit 7 wheel places apart, as on the mouse.
TEST(EffectPadWave, MultiColourAndShortCurve) {
    LedFrame f(kPadLeds);
    EffectState s;
    EffectPadWave(f, s, Record(0, 4, 0, 1, 1));
    EXPECT_EQ(f[0], Entry({255, 5, 0}, 255));
    EXPECT_EQ(f[14], Entry({0, 194, 255}, 255)); // wheel[2 + 98]

    // Single-colour LEDs read a 96-entry short curve at start + 7 * i, wrapping mod 96, each
    // scaled by 255/256 at brightness 4.
    s.step = 0;
    EffectPadWave(f, s, Record(0, 4, 0, 1, 0));
    EXPECT_EQ(s.step, 1);
    EXPECT_EQ(f[0], Entry(kRec, 26)); // short[2] = 27
    EXPECT_EQ(f[7], Entry(kRec, 233)); // short[51] = 234
    EXPECT_EQ(f[14], Entry(kRec, 32)); // short[100 mod 96] = 33

    s.step = 95; // single-colour wave counts in 96
    EffectPadWave(f, s, Record(0, 4, 0, 1, 0));
    EXPECT_EQ(s.step, 0);
}

// Multi-colour headset LEDs sit 16 wheel places apart, starting from colour 2.
TEST(EffectHeadsetWave, SixteenApartOrThreeStepsOfTheShortCurve) {
    LedFrame f(kHeadsetLeds);
    EffectState s;
    EffectHeadsetWave(f, s, Record(0, 4, 0, 1, 1));
    EXPECT_EQ(f[1], Entry({255, 99, 0}, 255)); // wheel[18]
    EXPECT_EQ(f[12], Entry({255, 5, 0}, 255)); // wheel[194 mod 192]

    // In single colour, the step moves by 3 per call, and LEDs sit 10 places apart on the short
    // curve, so LED 12 reads 3 + 120.
    s.step = 0;
    EffectHeadsetWave(f, s, Record(0, 4, 0, 1, 0));
    EXPECT_EQ(s.step, 3);
    EXPECT_EQ(f[0], Entry(kRec, 29)); // short[3] = 30
    EXPECT_EQ(f[12], Entry(kRec, 128)); // short[123 mod 96] = 129

    // Going backward, the step also moves by 3 and wraps below zero to 93. LED 0 reads the short
    // curve at the step itself.
    s.step = 1;
    EffectHeadsetWave(f, s, Record(0, 4, 0, 0, 0));
    EXPECT_EQ(s.step, 93);
    EXPECT_EQ(f[0], Entry(kRec, 26)); // short[93] = 27
}

// SeedKeyRing sets the mouse's flag in ring slot 0. Each call lights the flagged group, lowers the
// levels by 40 (215, 175, 135) and passes the flag one slot up. LEDs 0 and 18, 1 and 17, and 2 and
// 16 share a group.
TEST(EffectRipple, RingFlagRunsAcrossTheGroupsAndLevelsDecay) {
    LedFrame f(kMouseLeds);
    EffectState s;
    SeedKeyRing(Family::Mouse, s.keys);
    const Rgb c{100, 150, 200};
    const LightRecord li = Record(5, 4, 0, 1, 0, c);

    EffectRipple(f, s, li); // group 0 triggered and decayed once: 215
    EXPECT_EQ(f[0], Entry(c, 214));
    EXPECT_EQ(f[18], Entry(c, 214));
    EXPECT_EQ(f[1], Entry(c, 0));
    EXPECT_EQ(s.keys.ring[1], 1);

    EffectRipple(f, s, li);
    EXPECT_EQ(f[0], Entry(c, 174)); // 175
    EXPECT_EQ(f[1], Entry(c, 214));
    EXPECT_EQ(f[17], Entry(c, 214));

    EffectRipple(f, s, li);
    EXPECT_EQ(f[0], Entry(c, 134)); // 135
    EXPECT_EQ(f[2], Entry(c, 214));
    EXPECT_EQ(f[16], Entry(c, 214));

    // Small levels fall by 1, not 4: the ripple decays with its own effect number.
    s.keys.ring.fill(0);
    // With every ring slot cleared, no group is relit, so only the decay changes level 16.
    s.keys.level[4] = 16;
    EffectRipple(f, s, li);
    EXPECT_EQ(s.keys.level[4], 15);
}

// The colour index moves 12 per group, from 13 for group 0 up to 109 for group 8, and the last
// index stays in the step. No ring is seeded here, yet the colour bytes are still written.
TEST(EffectRipple, MultiColourAdvancesTwelvePerGroup) {
    LedFrame f(kMouseLeds);
    EffectState s;
    EffectRipple(f, s, Record(5, 4, 0, 1, 1));
    EXPECT_EQ(f[0][0], 255);
    EXPECT_EQ(f[0][1], 57); // wheel[13]
    EXPECT_EQ(f[1][1], 176); // wheel[25]
    EXPECT_EQ((Rgb{f[8][0], f[8][1], f[8][2]}), (Rgb{0, 94, 255})); // wheel[109]
    EXPECT_EQ(s.step, 109);
}

// Going backward, the flag leaves slot 0 for slot 22, wrapping down to the top of the ring.
TEST(EffectRipple, BackwardMovesTheFlagDownTheRing) {
    LedFrame f(kMouseLeds);
    EffectState s;
    SeedKeyRing(Family::Mouse, s.keys);
    EffectRipple(f, s, Record(5, 4, 0, 0, 0));
    EXPECT_EQ(s.keys.ring[22], 1);
    EXPECT_EQ(s.keys.ring[0], 0);
}
