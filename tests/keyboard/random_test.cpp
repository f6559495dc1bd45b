// Golden frames of the effects that draw random numbers, with a scripted source:
// which numbers they ask for, in which order, and where the answers end up.
#include "keyboard_test_util.h"

using namespace keyboard_test;

TEST_F(KeyboardFx, StarsLightSixSnakePositionsWithRandomColours) {
    Start(kStars);
    li.multiColor = 1;
    // (position, colour) six times; position 0 comes twice and keeps its later colour.
    rng.values = {0, 50, 103, 60, 5, 70, 0, 80, 20, 90, 36, 100};
    Step(kStars);
    std::vector<uint32_t> asked;
    for (int i = 0; i < 6; ++i) asked.insert(asked.end(), {104, 192});
    EXPECT_EQ(rng.asked, asked) << "positions come from the first 104 snake entries";
    // Snake entries 0, 103, 5, 20, 36 are LEDs 15, 76, 10, 105, 41.
    EXPECT_EQ(Lit(), (std::set<int>{15, 76, 10, 105, 41}));
    EXPECT_EQ(frame[15], Entry(kColourWheel[80], Scale(255, 215))); // 255, then one decay
    EXPECT_EQ(frame[76], Entry(kColourWheel[60], Scale(255, 215)));
    EXPECT_EQ(frame[0][3], 0);

    li.multiColor = 0;
    Step(kStars); // no more script: position 0 and colour 0 six times
    EXPECT_EQ(s.level[15], 215);
    EXPECT_EQ(frame[15], Entry(kRecordColour, Scale(255, 215)));
    EXPECT_EQ(frame[76], Entry(kRecordColour, Scale(255, 175)));
}

TEST_F(KeyboardFx, RandomBreathingClimbsTheRippleCurveAndRecoloursAtTheTop) {
    Start(kRandomBreathing);
    li.multiColor = 1;
    rng.values = {40, 50, 60, 70, 80};
    std::vector<size_t> asksPerStep;
    for (int i = 0; i < 5; ++i) {
        const size_t before = rng.asked.size();
        Step(kRandomBreathing);
        asksPerStep.push_back(rng.asked.size() - before);
        if (i == 0) {
            // LEDs 111 and 117 start at 192: their first step wraps them, in snake order.
            EXPECT_EQ(s.level[111], 0);
            EXPECT_EQ(s.colour[111], 40);
            EXPECT_EQ(s.colour[117], 50);
            EXPECT_EQ(frame[111], Entry(kColourWheel[40], 0));
            // LED 21 starts at 32: level 34 reads 188 from the curve's falling half.
            EXPECT_EQ(frame[21], Entry(kColourWheel[7], Scale(255, 188)));
            EXPECT_EQ(frame[0], Entry(kColourWheel[14], 0)) << "level 102 lies in the curve's dark tail";
        }
    }
    // LED 30 starts at 185 and wraps on step 4, LEDs 63 and 70 at 182 on step 5.
    EXPECT_EQ(asksPerStep, (std::vector<size_t>{2, 0, 0, 1, 2}));
    EXPECT_EQ(s.colour[30], 60);
    EXPECT_EQ(s.colour[63], 70);
    EXPECT_EQ(s.colour[70], 80);
    EXPECT_EQ(s.level[30], 2);
    for (uint32_t n : rng.asked) EXPECT_EQ(n, 192u);
}

TEST_F(KeyboardFx, PhasedBreathingClimbsWithTheSecondCounterAndLeavesTheLevelsAlone) {
    Start(kPhasedBreathing);
    rng.values = {11, 12, 13};
    Step(kPhasedBreathing);
    // LEDs 118 and 31 start at 192 and wrap at once, 118 first in snake order.
    EXPECT_EQ(rng.asked.size(), 2u);
    EXPECT_EQ(s.colour[118], 11);
    EXPECT_EQ(s.colour[31], 12);
    EXPECT_EQ(s.second[21], 80);
    EXPECT_EQ(frame[21], Entry(kRecordColour, Scale(255, 7))) << "80 reads the curve's tail: 20, 18, ... 8, 7";
    EXPECT_EQ(s.second[63], 10);
    EXPECT_EQ(frame[63], Entry(kRecordColour, Scale(255, 100))); // the rise: 0, 4, 8, ... 84, 100
    EXPECT_TRUE(Lit().empty());
    Step(kPhasedBreathing);
    EXPECT_EQ(s.colour[125], 13) << "LED 125 starts at 190 and wraps on the second step";
}
