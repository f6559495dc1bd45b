// The initialisers run when the effect number changes, and what the change clears.
#include "keyboard_test_util.h"

using namespace keyboard_test;

TEST_F(KeyboardFx, ColourSpreadStepsEachLedOn33AroundTheWheel) {
    Start(kStatic);
    // Each value is (i + 1) × 33 reduced into 1..192. LED 5 gives 198 − 192 = 6, and a remainder
    // of 0 is kept as 192, so no LED is left at colour 0.
    const std::vector<uint8_t> first(s.colour.begin(), s.colour.begin() + 7);
    EXPECT_EQ(first, (std::vector<uint8_t>{33, 66, 99, 132, 165, 6, 39}));
    EXPECT_EQ(s.colour[63], 192); // 64 × 33 is a whole number of turns: "exceeds 192" keeps 192
    // The spread must stay in 1..192 for every LED, not only the seven checked above.
    for (uint8_t c : s.colour) {
        EXPECT_GE(c, 1);
        EXPECT_LE(c, 192);
    }
    EXPECT_EQ(frame, LedFrame(kLedCount, kSentinel)) << "only the custom colours write the frame";
}

TEST_F(KeyboardFx, ChangingFromStaticToCentreRippleClearsTheLevelsAndSeedsColumnNine) {
    Start(kStatic);
    Step(kStatic);
    // What an earlier ripple could have left behind.
    s.level.fill(200);
    s.planes[kPlaneA][3] = 0x10;
    s.phase = 1;
    s.base.step = 40;
    // Starting a new effect must undo each of the four values planted above: levels back to 0,
    // base step and phase to 0, and the planes reseeded.
    Start(kCentreRipple);
    EXPECT_TRUE(Lit().empty());
    EXPECT_EQ(s.base.step, 0);
    EXPECT_EQ(s.phase, 0);
    // Bit 0x40 in column 9 of all four planes is the only seed left, so the 0x10 put into plane A
    // at column 3 must be gone.
    for (const Plane& p : s.planes)
        for (size_t c = 0; c < kGridColumns; ++c) EXPECT_EQ(p[c], c == 9 ? 0x40 : 0) << "column " << c;
}

TEST_F(KeyboardFx, CornerRippleSeedsTheTopOfColumnOne) {
    Start(kCornerRipple);
    // Bit 0x01 is row 0 of a column, so every plane starts from the top of column 1 and nothing
    // else.
    for (const Plane& p : s.planes)
        for (size_t c = 0; c < kGridColumns; ++c) EXPECT_EQ(p[c], c == 1 ? 0x01 : 0) << "column " << c;
}

TEST_F(KeyboardFx, RandomBreathingStartsEachLedAtItsPhaseLevel) {
    Start(kRandomBreathing);
    // One LED's expected starting level and wheel colour.
    struct Case {
        int led, level, colour;
    };
    // LED 34 and 109 sit in two columns of the phase grid: the later column wins.
    const Case cases[] = {{0, 100, 14}, {21, 32, 7}, {105, 72, 0}, {125, 92, 140}, {34, 90, 105}, {109, 60, 70}};
    // Level and colour are checked together, so a wrong phase-grid column shows up in both.
    for (const Case& c : cases) {
        EXPECT_EQ(s.level[c.led], c.level) << "LED " << c.led;
        EXPECT_EQ(s.colour[c.led], c.colour) << "LED " << c.led;
    }
    EXPECT_EQ(s.level[16], 0) << "not in the phase grid";
}

TEST_F(KeyboardFx, PhasedBreathingStartsTheSecondCountersDownEachColumn) {
    Start(kPhasedBreathing);
    // One LED's expected second counter and colour. LEDs 21 to 106 follow the column-1 sequence
    // worked out below.
    struct Case {
        int led, second, colour;
    };
    // Column 1: a = 184 - 35 per row: 149, 114, 79, 44, 9, then 9 - 35 wraps past 192 and takes 9 - 98 = 167, 132.
    const Case cases[] = {{21, 79, 7},   {42, 44, 7},   {63, 9, 7},   {84, 167, 7},
                          {106, 132, 7}, {105, 140, 0}, {0, 106, 14}, {64, 1, 14}};
    for (const Case& c : cases) {
        EXPECT_EQ(s.second[c.led], c.second) << "LED " << c.led;
        EXPECT_EQ(s.colour[c.led], c.colour) << "LED " << c.led;
    }
    // This effect only sets second counters, so every level stays at 0.
    EXPECT_TRUE(Lit().empty());
}

TEST_F(KeyboardFx, CustomColoursGoToTheFrameAndEachStepSetsTheBrightness) {
    LedFrame custom(kLedCount);
    for (size_t i = 0; i < custom.size(); ++i)
        custom[i] = {static_cast<uint8_t>(i), static_cast<uint8_t>(2 * i), static_cast<uint8_t>(255 - i), 7};
    // The custom list is copied into the frame at start. The colour spread is still filled in too,
    // as colour[0] shows.
    StartEffect(s, kCustom, frame, custom);
    EXPECT_EQ(frame, custom);
    EXPECT_EQ(s.colour[0], 33);

    // Brightness setting 2 maps to 135. A step rewrites only the fourth byte of each entry and
    // keeps the custom channels.
    li.brightness = 2;
    Step(kCustom);
    for (size_t i = 0; i < kLedCount; ++i) {
        const LedEntry& c = custom[i];
        EXPECT_EQ(frame[i], (LedEntry{c[0], c[1], c[2], 135})) << "LED " << i;
    }

    // A short list of colours only replaces the LEDs it has.
    frame.assign(kLedCount, kSentinel);
    StartEffect(s, kCustom, frame, std::span(custom).first(3));
    EXPECT_EQ(frame[2], custom[2]);
    EXPECT_EQ(frame[3], kSentinel);
}

TEST_F(KeyboardFx, StartingAnEffectLetsGoOfHeldKeys) {
    Start(kGlowSpread);
    KeyEvent(s, kGlowSpread, 51, kKeyPress);
    ASSERT_EQ(s.pressed[51], 1);
    // Restarting with the same effect number must still clear pressed keys. Otherwise the held
    // key's neighbourhood would rise again over the next three steps.
    Start(kGlowSpread);
    Steps(kGlowSpread, 3);
    EXPECT_TRUE(Lit().empty()) << "a key held across the change would otherwise glow until pressed again";
    EXPECT_EQ(s.pressed[51], 0);
}
