// Table contents checked against entries worked out by hand from the table definitions.
#include "devices/lighting/LightEffects.h"
#include "devices/lighting/LightTables.h"

#include <gtest/gtest.h>

using namespace lighting;

// The expected entries rise from 0 to 255 at index 63, hold 255 at index 64, and then descend.
// From there each entry i equals entry 127 - i, so index 127 is back at 0.
TEST(LightTables, BreathingCurveRisesThenFalls) {
    EXPECT_EQ(kBreathingCurve[0], 0);
    EXPECT_EQ(kBreathingCurve[10], 10);
    EXPECT_EQ(kBreathingCurve[11], 12);
    EXPECT_EQ(kBreathingCurve[41], 119);
    EXPECT_EQ(kBreathingCurve[63], 255);
    EXPECT_EQ(kBreathingCurve[64], 255);
    EXPECT_EQ(kBreathingCurve[100], 57); // mirror of entry 27
    EXPECT_EQ(kBreathingCurve[127], 0);
}

// The short curve starts at 22 rather than 0 and peaks at 255 at indexes 47 and 48. It falls back
// to its starting value of 22 by its last checked index, 95.
TEST(LightTables, ShortCurveIsTheUpperPartOfTheRise) {
    EXPECT_EQ(kShortCurve[0], 22);
    EXPECT_EQ(kShortCurve[2], 27);
    EXPECT_EQ(kShortCurve[10], 53);
    EXPECT_EQ(kShortCurve[47], 255);
    EXPECT_EQ(kShortCurve[48], 255);
    EXPECT_EQ(kShortCurve[60], 176);
    EXPECT_EQ(kShortCurve[95], 22);
}

// In the expected colours, red holds at 255 while green climbs through 0..31, then red falls
// through 32..63. Blue rises from 64, and the pattern carries on around the wheel. From 192 the
// entries repeat the start: 192 matches 0, and 255 = 192 + 63 matches 63.
TEST(LightTables, ColourWheelSegmentsAndRepeatedTail) {
    struct Case {
        int index;
        Rgb colour;
    };
    const Case cases[] = {
        {0, {255, 1, 0}},     {10, {255, 38, 0}}, {31, {255, 255, 0}},  {32, {248, 255, 0}},
        {40, {146, 255, 0}},  {63, {0, 255, 0}},  {64, {0, 255, 1}},    {96, {0, 248, 255}},
        {100, {0, 194, 255}}, {128, {1, 0, 255}}, {150, {140, 0, 255}}, {160, {255, 0, 248}},
        {170, {255, 0, 124}}, {191, {255, 0, 0}}, {192, {255, 1, 0}},   {255, {0, 255, 0}},
    };
    // The index is streamed with each comparison so that a failing row names itself.
    for (const Case& c : cases) EXPECT_EQ(kColourWheel[c.index], c.colour) << "index " << c.index;
}

// In these cases an out-of-range input reads the top entry: any brightness above 4 gives 255. The
// speed row runs further, and only speeds past 14 are clamped back to speed 4's period of 7.
TEST(LightTables, OutOfRangeSpeedAndBrightnessReadTheTopEntry) {
    EXPECT_EQ(BrightnessOf(0), 30);
    EXPECT_EQ(BrightnessOf(4), 255);
    EXPECT_EQ(BrightnessOf(5), 255);
    EXPECT_EQ(BrightnessOf(255), 255);
    EXPECT_EQ(StepPeriod(0), 28);
    EXPECT_EQ(StepPeriod(4), 7);
    EXPECT_EQ(StepPeriod(5), 0); // speeds 5..14 step on every pass
    EXPECT_EQ(StepPeriod(14), 0);
    EXPECT_EQ(StepPeriod(15), 7); // past the row: clamped to speed 4
    EXPECT_EQ(StepPeriod(255), 7); // speed 4 - 5 read back from a device
    EXPECT_EQ(BlinkPeriodMs(4), 1400u);
}

// Going by the cases, moving forward adds inc and wraps to 0 on reaching limit without carrying
// the overshoot: 95 + 3 at limit 96 gives 0, not 2. A value already at or above limit, such as 250
// at limit 192, also gives 0. Moving backward below 0 lands on limit - inc: 1 - 3 at limit 96
// gives 93, and 0 - 1 at limit 192 gives 191. A value of 200 at limit 192 also reads back as 191.
TEST(Advance, ForwardAndBackwardWithWrap) {
    struct Case {
        uint8_t dir, limit, value, inc, expected;
    };
    const Case cases[] = {
        {1, 192, 0, 1, 1},   {1, 192, 191, 1, 0}, {1, 128, 127, 1, 0},   {1, 96, 95, 3, 0},   {1, 192, 250, 1, 0},
        {1, 128, 255, 1, 0}, {0, 192, 0, 1, 191}, {0, 192, 5, 1, 4},     {0, 128, 0, 1, 127}, {0, 96, 1, 3, 93},
        {0, 96, 3, 3, 0},    {0, 96, 4, 3, 1},    {0, 192, 200, 1, 191},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Advance(c.dir, c.limit, c.value, c.inc), c.expected)
            << int(c.dir) << "/" << int(c.limit) << "/" << int(c.value) << "/" << int(c.inc);
}
