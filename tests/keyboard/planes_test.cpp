// The wave planes and the effects built on them: the centre and corner ripples,
// the reactive ripple and the show.
#include "keyboard_test_util.h"

#include <algorithm>

using namespace keyboard_test;

TEST_F(KeyboardFx, PlanesMoveDiagonallyFromOldValuesAndLoseWhatLeavesTheBoard) {
    auto& [a, b, c, d] = s.planes;
    a[10] = 0x08; // row 3
    a[11] = 0x08;
    b[5] = 0x04;
    c[5] = 0x04;
    d[5] = 0x04;
    a[0] = 0x01; // top-left corner: goes nowhere
    c[22] = 0x80; // bottom of the last column: lost
    PropagatePlanes(s);
    EXPECT_EQ(a[10], 0x04 | 0x08) << "its own bits up one row, the old bits of column 11";
    EXPECT_EQ(a[9], 0x08);
    EXPECT_EQ(a[11], 0x04);
    EXPECT_EQ(a[0], 0x00);
    EXPECT_EQ(b[5], 0x02);
    EXPECT_EQ(b[6], 0x04);
    EXPECT_EQ(c[5], 0x08);
    EXPECT_EQ(c[6], 0x04);
    EXPECT_EQ(c[22], 0x00);
    EXPECT_EQ(d[5], 0x08);
    EXPECT_EQ(d[4], 0x04);
}

TEST_F(KeyboardFx, CentreRippleFirstLightsLed109ThenSpreadsEverySecondStep) {
    Start(kCentreRipple);
    std::vector<std::vector<int>> lit;
    for (int call = 0; call < 12; ++call) lit.push_back(LitByStep(kCentreRipple));
    const std::vector<std::vector<int>> expected = {
        {}, {},
        {}, {109},
        {}, {92},
        {}, {71, 91, 93, 125},
        {}, {50, 70, 72, 90, 94, 108, 110},
        {}, {29, 49, 51, 69, 73, 89, 111},
    };
    EXPECT_EQ(lit, expected);
    // Lit on call 4, then nine decays: 215, 175, 135, 95, 65, 35, 25, 17, 9.
    EXPECT_EQ(frame[109], Entry(kRecordColour, Scale(255, 9)));
    EXPECT_EQ(frame[120], kSentinel) << "only the snake LEDs are shaded";
    EXPECT_TRUE(rng.asked.empty()) << "single colour draws no colours";
}

TEST_F(KeyboardFx, CentreRippleStartsANewWaveWhenTheLastLeavesTheTopOfColumnNine) {
    Start(kCentreRipple);
    Steps(kCentreRipple, 15);
    // Six propagations (call 12) leave only row 0 in column 9, so call 13 seeds it
    // there; on call 16 the new wave has moved down to row 1 of column 9 (LED 29),
    // which the old wave has already left.
    const std::vector<int> lit = LitByStep(kCentreRipple);
    EXPECT_NE(std::find(lit.begin(), lit.end(), 29), lit.end());
}

TEST_F(KeyboardFx, CornerRippleRunsFromTheTopLeftOnEveryStep) {
    Start(kCornerRipple);
    li.multiColor = 1;
    rng.values = {7, 8, 9, 10, 11, 12, 13, 14, 15};
    EXPECT_TRUE(LitByStep(kCornerRipple).empty()) << "column 1 has no LED in its top row";
    EXPECT_EQ(LitByStep(kCornerRipple), (std::vector<int>{0, 21}));
    EXPECT_EQ(s.colour[21], 7) << "colours are drawn column by column, top to bottom";
    EXPECT_EQ(s.colour[0], 8);
    EXPECT_EQ(frame[0], Entry(kColourWheel[8], Scale(255, 215)));
    EXPECT_EQ(LitByStep(kCornerRipple), (std::vector<int>{1, 22, 42, 120}));
    EXPECT_EQ(frame[120], kSentinel) << "lit, but not a snake LED";
}

TEST_F(KeyboardFx, ReactiveRippleRingsOutFromAPressedKey) {
    Start(kReactiveRipple);
    KeyEvent(s, kReactiveRipple, 52, kKeyRelease); // releases do nothing
    KeyEvent(s, kReactiveRipple, 16, kKeyPress); // not on the grid
    KeyEvent(s, kReactiveRipple, 126, kKeyPress);
    KeyEvent(s, kReactiveRipple, -1, kKeyPress);
    EXPECT_EQ(s.planes, KeyboardEffectState{}.planes);
    KeyEvent(s, kReactiveRipple, 52, kKeyPress); // column 11, row 2
    EXPECT_EQ(LitByStep(kReactiveRipple), std::vector<int>{52});
    EXPECT_EQ(LitByStep(kReactiveRipple), (std::vector<int>{31, 51, 53, 73}));
    EXPECT_EQ(LitByStep(kReactiveRipple), (std::vector<int>{8, 30, 32, 50, 54, 72, 74, 94}));
    EXPECT_EQ(frame[52], Entry(kRecordColour, Scale(255, 135)));
    EXPECT_EQ(frame[120], Entry(kRecordColour, 0)) << "every LED is shaded";
    for (int effect : {kColumnWave, kCentreRipple, kShow, kGlow}) {
        KeyboardEffectState before = s;
        KeyEvent(s, static_cast<uint8_t>(effect), 30, kKeyPress);
        EXPECT_EQ(s.planes, before.planes) << "effect " << effect << " takes no keys";
    }
}

TEST_F(KeyboardFx, ShowRunsItsFivePhasesInTurn) {
    Start(kShow);
    li.multiColor = 1;
    rng.values = {100, 101};
    EXPECT_EQ(LitByStep(kShow), (std::vector<int>{0, 118})); // first row of the six-key list
    EXPECT_EQ(s.colour[0], 100);
    EXPECT_EQ(s.colour[118], 101);
    EXPECT_EQ(frame[118], Entry(kColourWheel[101], Scale(255, 215)));

    // (call after which the phase is checked, phase): 20 rows; 31 pairs, the last
    // lighting LED 72 on call 49, which fades out by call 66; the seed; the ripple
    // reaches LED 124 on its 15th call (83), which fades out by call 100.
    const std::vector<std::pair<int, int>> phases = {{19, 0}, {20, 1}, {66, 1},  {67, 2}, {68, 3},
                                                     {82, 3}, {83, 4}, {100, 4}, {101, 0}};
    int call = 1;
    for (const auto& [at, phase] : phases) {
        for (; call < at; ++call) Step(kShow);
        EXPECT_EQ(s.phase, phase) << "after call " << at;
    }
    EXPECT_EQ(s.base.step, 0);
    EXPECT_EQ(LitByStep(kShow), (std::vector<int>{0, 118})) << "and over again";
}
