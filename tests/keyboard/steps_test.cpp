// Golden frames of the deterministic effects, worked out by hand from the
// tables: the column grid, the snake order, the rings, the fill order, the
// sweep path, the wheel and the curves. Scale(x, B) = x * B / 256.
#include "keyboard_test_util.h"

using namespace keyboard_test;
using lighting::kShortCurve;

namespace {
// Shorthand for the wheel entry at a plain int index.
constexpr Rgb W(int i) { return kColourWheel[static_cast<size_t>(i)]; }
} // namespace

TEST_F(KeyboardFx, ColumnWaveGivesEachGridColumnTheNextSeventhOfTheWheel) {
    Start(kColumnWave);
    li.multiColor = 1;
    // The default record brightness setting 4 gives full brightness 255 on every lit entry.
    Step(kColumnWave); // step 1: column c shows wheel[2 + 7c]
    EXPECT_EQ(frame[124], Entry(W(2), 255)); // column 0
    EXPECT_EQ(frame[0], Entry(W(16), 255)); // column 2
    // Column 22 gives 2 + 7 × 22 = 156, still below 192, so no wrap.
    EXPECT_EQ(frame[41], Entry(W(156), 255)); // column 22
    EXPECT_EQ(frame[16], kSentinel) << "not on the grid";
    Step(kColumnWave);
    // One more step moves each column one wheel place on: column 2 goes from 16 to 17.
    EXPECT_EQ(frame[0], Entry(W(17), 255));

    // Single colour uses the record colour scaled by the short curve. Direction 0 counts the step
    // down, and brightness setting 2 caps the scale at 135.
    li.multiColor = 0;
    li.direction = 0;
    li.brightness = 2;
    Start(kColumnWave);
    Step(kColumnWave); // backwards from 0: step 95, column 2 reads the short curve at (96 + 14) mod 96
    EXPECT_EQ(frame[0], Entry(kRecordColour, Scale(135, kShortCurve[14])));
    // Column 0 reads curve entry 0 against column 2's 14, seven curve places per column.
    EXPECT_EQ(frame[124], Entry(kRecordColour, Scale(135, kShortCurve[0])));
}

TEST_F(KeyboardFx, RowWaveRunsOverTheRowsOfTheGrid) {
    Start(kRowWave);
    li.multiColor = 1;
    Step(kRowWave); // row r shows wheel[2 + 7r]
    EXPECT_EQ(frame[0], Entry(W(2), 255));
    EXPECT_EQ(frame[21], Entry(W(9), 255));
    EXPECT_EQ(frame[120], Entry(W(9), 255)) << "the side key beside 21 shares its grid row";
    // Row 5 gives 2 + 7 × 5 = 37, shared by LEDs 124 and 105.
    EXPECT_EQ(frame[124], Entry(W(37), 255));
    EXPECT_EQ(frame[105], Entry(W(37), 255));
}

TEST_F(KeyboardFx, RainbowMovesEveryLedOnePlaceAndWrapsAt192) {
    Start(kRainbow);
    // One step adds 1 to each LED's spread colour from the start. LED 0 goes from 33 to 34.
    Step(kRainbow);
    EXPECT_EQ(frame[0], Entry(W(34), 255));
    EXPECT_EQ(frame[63], Entry(W(0), 255)); // spread 192 + 1 wraps to 0
}

TEST_F(KeyboardFx, SnakeMovesAlongTheSnakeOrder) {
    Start(kSnake);
    li.multiColor = 1;
    Step(kSnake);
    EXPECT_EQ(frame[15], Entry(W(1), 255)); // the snake's head
    // Each snake position adds 5 wheel places: the next LED reads 1 + 5 = 6.
    EXPECT_EQ(frame[14], Entry(W(6), 255));
    // The tail at position 104 reads (1 + 520) mod 192 = 137.
    EXPECT_EQ(frame[77], Entry(W((1 + 5 * 104) % 192), 255)); // its tail
    EXPECT_EQ(frame[16], kSentinel) << "not on the snake";
    Step(kSnake);
    EXPECT_EQ(s.base.step, 2) << "the step is kept, so the snake moves";
    EXPECT_EQ(frame[15], Entry(W(2), 255));

    li.multiColor = 0;
    li.direction = 0;
    Start(kSnake);
    Step(kSnake); // step 95 of the short curve, then 5 further per LED modulo 96
    EXPECT_EQ(frame[15], Entry(kRecordColour, Scale(255, kShortCurve[95])));
    // For the second snake LED: (95 + 5) mod 96 = 4.
    EXPECT_EQ(frame[14], Entry(kRecordColour, Scale(255, kShortCurve[4])));
}

TEST_F(KeyboardFx, RingsSpreadFromTheCentreSevenWheelPlacesApart) {
    for (uint8_t multi : {1, 0}) { // the multi-colour flag plays no part
        li.multiColor = multi;
        // The frame is refilled before each pass, so the second pass cannot pass on what the first
        // wrote. Start also resets the step, since ring 0 reads W(8) again.
        frame.assign(kLedCount, kSentinel);
        Start(kRings);
        Step(kRings);
        // Ring r shows wheel place 8 + 7r: ring 1 gives 15 and ring 11 gives 8 + 77 = 85.
        EXPECT_EQ(frame[51], Entry(W(8), 255)); // ring 0
        EXPECT_EQ(frame[30], Entry(W(15), 255)); // ring 1
        EXPECT_EQ(frame[118], Entry(W(85), 255)); // ring 11
        EXPECT_EQ(frame[120], kSentinel);
        Step(kRings);
        EXPECT_EQ(frame[51], Entry(W(9), 255)) << "the step is kept, so the rings move";
    }
}

TEST_F(KeyboardFx, ColumnGradientStepsTwoWheelPlacesOrOneRipplePlacePerColumn) {
    Start(kColumnGradient);
    li.multiColor = 1;
    Step(kColumnGradient);
    // After one step, column c shows wheel place 1 + 2c: 5 for column 2, 45 for column 22.
    EXPECT_EQ(frame[124], Entry(W(1), 255));
    EXPECT_EQ(frame[0], Entry(W(5), 255));
    EXPECT_EQ(frame[41], Entry(W(45), 255));

    li.multiColor = 0;
    Start(kColumnGradient);
    Step(kColumnGradient); // ripple curve: [1] = 4, [2] = 8, [23] = 234
    // Column c reads ripple-curve entry 1 + c after the first step, and each later step moves that
    // index on by one.
    EXPECT_EQ(frame[124], Entry(kRecordColour, Scale(255, 4)));
    EXPECT_EQ(frame[41], Entry(kRecordColour, Scale(255, 234)));
    Step(kColumnGradient);
    EXPECT_EQ(frame[124], Entry(kRecordColour, Scale(255, 8))) << "the step is kept, so the gradient moves";
}

TEST_F(KeyboardFx, FillForwardsSkipsTheEmptyPositionsAndRestartsAfterTheLast) {
    Start(kFill);
    std::vector<std::vector<int>> lit = {LitByStep(kFill)};
    EXPECT_EQ(lit[0], std::vector<int>{0});
    EXPECT_EQ(s.level[0], 214) << "254 less one decay in the same step";
    EXPECT_EQ(frame[0], Entry(kRecordColour, Scale(255, 214)));
    // lit[p] holds what call p lit, which is fill position p. Positions 0..125 and one further
    // empty step make a cycle of 127 calls.
    for (int call = 1; call < 128; ++call) lit.push_back(LitByStep(kFill));
    EXPECT_EQ(lit[65], std::vector<int>{75});
    EXPECT_TRUE(lit[66].empty()) << "position 66 holds no LED";
    EXPECT_EQ(lit[67], std::vector<int>{74});
    EXPECT_TRUE(lit[80].empty()) << "position 80 holds no LED";
    EXPECT_EQ(lit[109], std::vector<int>{105});
    for (int call = 110; call < 127; ++call) EXPECT_TRUE(lit[call].empty()) << "call " << call;
    EXPECT_EQ(lit[127], std::vector<int>{0}) << "after position 125 and one empty step it starts over";
}

TEST_F(KeyboardFx, FillBackwardsStartsPastTheEndWithoutReadingBeyondTheOrder) {
    li.direction = 0;
    Start(kFill);
    Step(kFill);
    // Going backwards from step 0 wraps to 126, one past the last fill position 125.
    EXPECT_EQ(s.base.step, 126);
    EXPECT_TRUE(LitByStep(kFill).empty()) << "one past the end lights nothing";
    EXPECT_EQ(s.base.step, 125);
    Steps(kFill, 16); // positions 125..110 hold no LED
    EXPECT_TRUE(Lit().empty());
    EXPECT_EQ(LitByStep(kFill), std::vector<int>{105});
    Steps(kFill, 108); // down to position 1; position 0 gives way to the restart
    EXPECT_EQ(s.base.step, 0);
    EXPECT_EQ(s.level[0], 0);
    Step(kFill);
    // Past 0 the backward counter wraps to 126 again, the same value the first step reached.
    EXPECT_EQ(s.base.step, 126);
}

TEST_F(KeyboardFx, SweepLightsItsPathAndFadesByFivePerStep) {
    Start(kSweep);
    Step(kSweep); // row 1 of the path: 0, 26, 27, 50, 51
    EXPECT_EQ(Lit(), (std::set<int>{0, 26, 27, 50, 51}));
    // The new path LED starts at 255 and loses 5 in the same step, giving 250.
    EXPECT_EQ(s.level[0], 250);
    EXPECT_EQ(s.colour[0], 3);
    EXPECT_EQ(frame[0], Entry(kRecordColour, Scale(255, 250)));
    EXPECT_EQ(frame[1], Entry(kRecordColour, 0));
    // Fifty more steps take 5 × 50 = 250 off, leaving 0.
    Steps(kSweep, 50);
    EXPECT_EQ(s.level[0], 0) << "255 fades out in 51 steps";
    Step(kSweep); // row 0 of the next round does not hold LED 0 ...
    EXPECT_EQ(s.level[0], 0);
    Step(kSweep); // ... row 1 does
    EXPECT_EQ(s.level[0], 250);

    li.multiColor = 1;
    li.direction = 0;
    Start(kSweep);
    Step(kSweep); // backwards from 0: row 51
    // The path takes wheel place 3. An unlit LED shows its spread colour moved by the same 3: LED
    // 1 starts at 66, so it shows 69.
    EXPECT_EQ(frame[120], Entry(W(3), 255));
    EXPECT_EQ(frame[1], Entry(W(66 + 3), 255)) << "unlit LEDs keep turning from their spread colour";
}

TEST_F(KeyboardFx, SharedEffectsRunOnTheKeyboardsStepCounter) {
    struct Case {
        uint8_t effect;
        std::function<void(std::span<LedEntry>, lighting::EffectState&, const LightRecord&, uint32_t)> shared;
    };
    const Case cases[] = {
        {kSpectrum, [](auto f, auto& st, auto& l, uint32_t) { lighting::EffectSpectrum(f, st, l); }},
        {kBreathing, [](auto f, auto& st, auto& l, uint32_t) { lighting::EffectBreathing(f, st, l); }},
        {kStatic, [](auto f, auto&, auto& l, uint32_t) { lighting::EffectStatic(f, l); }},
        {kBlink, [](auto f, auto& st, auto& l, uint32_t t) { lighting::EffectBlink(f, st, l, t); }},
        {kBreathingFour, [](auto f, auto& st, auto& l, uint32_t) { lighting::EffectBreathingFour(f, st, l); }},
        {kBlinkFour, [](auto f, auto& st, auto& l, uint32_t t) { lighting::EffectBlinkFour(f, st, l, t); }},
        {kOff, [](auto f, auto&, auto&, uint32_t) { lighting::EffectOff(f); }},
    };
    li.multiColor = 1;
    for (const Case& c : cases) {
        Start(c.effect);
        // Both sides start from the same nonzero step, so a counter that is ignored or reset would
        // show up.
        s.base.step = 40;
        lighting::EffectState expectedState = s.base;
        LedFrame expected = frame;
        // The times are passed through because the blink effects take the clock as an argument.
        for (uint32_t t : {0u, 6000u, 12000u}) {
            ASSERT_TRUE(Step(c.effect, t));
            // Running the shared lighting function on a copy must give the same frame and step
            // counter as StepEffect did.
            c.shared(expected, expectedState, li, t);
        }
        EXPECT_EQ(frame, expected) << "effect " << int(c.effect);
        EXPECT_EQ(s.base.step, expectedState.step) << "effect " << int(c.effect);
    }
}

TEST_F(KeyboardFx, SequenceNumbersAreLeftToTheDevice) {
    // These effect numbers draw nothing: StepEffect returns false and leaves the frame, the levels
    // and the step counter as they were.
    for (uint8_t effect : {25, 60, 255}) {
        Start(effect);
        const KeyboardEffectState before = s;
        EXPECT_FALSE(Step(effect));
        EXPECT_EQ(frame, LedFrame(kLedCount, kSentinel));
        EXPECT_EQ(s.level, before.level);
        EXPECT_EQ(s.base.step, before.base.step);
    }
}

TEST_F(KeyboardFx, NoEffectWritesPastAShortFrameOrTrustsTheRandomSource) {
    // Returns the largest 32-bit value whatever bound n is asked for.
    const Rng wild = [](uint32_t) { return 0xFFFFFFFFu; };
    for (uint8_t direction : {0, 1})
        for (uint8_t multi : {0, 1})
            for (int effect = 0; effect < 27; ++effect) {
                // Only the first 10 of 12 entries are handed to the effects. The last two keep the
                // sentinel unless something writes past the span.
                LedFrame buffer(12, kSentinel);
                const std::span<LedEntry> shortFrame = std::span(buffer).first(10);
                const LightRecord l = Record(9, direction, multi); // brightness byte out of range too
                // The custom list is longer than the frame it is copied into.
                StartEffect(s, static_cast<uint8_t>(effect), shortFrame, LedFrame(kLedCount));
                for (int i = 0; i < 300; ++i) {
                    // Every seventh step sends a key from −7 to 132 with event kind 1, 2 or 3.
                    // This covers off-grid keys and kinds that are neither press nor release.
                    if (i % 7 == 0) KeyEvent(s, static_cast<uint8_t>(effect), (i * 37) % 140 - 7, 1 + i % 3);
                    StepEffect(s, static_cast<uint8_t>(effect), shortFrame, l, 100u * i, wild);
                }
                EXPECT_EQ(buffer[10], kSentinel) << "effect " << effect;
                EXPECT_EQ(buffer[11], kSentinel) << "effect " << effect;
            }
}
