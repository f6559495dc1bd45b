// The shared "same mode" effect: the effect-number mapping per family and the
// colour each mode's step writes into every LED.
#include "devices/lighting/SharedLight.h"

#include <gtest/gtest.h>

using namespace lighting;

TEST(SharedLight, EffectNumbersMapBothWaysPerFamily) {
    struct Case {
        SharedMode mode;
        uint8_t keyboard;
        uint8_t other;
    };
    const Case cases[] = {{SharedMode::Spectrum, 1, 1},
                          {SharedMode::Breathing, 2, 2},
                          {SharedMode::Static, 3, 3},
                          {SharedMode::Blink, 17, 4},
                          {SharedMode::Off, 24, 8}};
    for (const Case& c : cases) {
        EXPECT_EQ(SharedModeOf(Family::Keyboard, c.keyboard), c.mode);
        EXPECT_EQ(EffectOf(Family::Keyboard, c.mode), c.keyboard);
        for (Family f : {Family::Mouse, Family::Pad, Family::Headset}) {
            EXPECT_EQ(SharedModeOf(f, c.other), c.mode);
            EXPECT_EQ(EffectOf(f, c.mode), c.other);
        }
    }
    // Effects the shared engine cannot show: nothing is synchronised from them.
    EXPECT_FALSE(SharedModeOf(Family::Keyboard, 5));
    EXPECT_FALSE(SharedModeOf(Family::Keyboard, 4)); // the mouse's blink is not the keyboard's
    EXPECT_FALSE(SharedModeOf(Family::Mouse, 17));
    EXPECT_FALSE(SharedModeOf(Family::Pad, 0));
    EXPECT_FALSE(SharedModeOf(Family::Headset, 200));
}

TEST(SharedLight, StaticSpectrumAndOff) {
    SharedLightSettings s;
    s.mode = SharedMode::Static;
    s.brightness = 1;
    s.colour = {10, 20, 30};
    SharedLightRun run;
    EXPECT_EQ(SharedStep(s, run, 0), PackLed({10, 20, 30}, 80));
    EXPECT_EQ(PackLed({10, 20, 30}, 80), 0x501E140Au);

    s.mode = SharedMode::Spectrum;
    s.brightness = 4;
    EXPECT_EQ(SharedStep(s, run, 0), PackLed(kColourWheel[1], 255));
    run.spectrumIndex = 191;
    EXPECT_EQ(SharedStep(s, run, 0), PackLed(kColourWheel[0], 255)); // wraps at 192

    s.mode = SharedMode::Off;
    EXPECT_EQ(SharedStep(s, run, 0), 0u);
}

TEST(SharedLight, MultiColourBreathingJumpsTwoWheelPlacesAtEachBreath) {
    SharedLightSettings s;
    s.mode = SharedMode::Breathing;
    s.brightness = 4;
    s.direction = 1;
    s.multiColor = 1;
    SharedLightRun run;
    run.breathingStep = 127; // the next step starts a breath
    EXPECT_EQ(SharedStep(s, run, 0), PackLed(kColourWheel[16], 0)); // step 0: curve 0
    EXPECT_EQ(SharedStep(s, run, 0), PackLed(kColourWheel[32], 255 * 1 / 256)); // step 1 moves again
    const uint32_t third = SharedStep(s, run, 0);
    EXPECT_EQ(run.colourIndex, 32); // held for the rest of the breath
    EXPECT_EQ(third, PackLed(kColourWheel[32], static_cast<uint8_t>(255 * kBreathingCurve[2] / 256)));

    // One colour, breathing backwards: the curve is walked down from the top.
    s.multiColor = 0;
    s.direction = 0;
    s.colour = {1, 2, 3};
    s.brightness = 2;
    run = {};
    EXPECT_EQ(SharedStep(s, run, 0), PackLed({1, 2, 3}, static_cast<uint8_t>(135 * kBreathingCurve[127] / 256)));
    EXPECT_EQ(run.breathingStep, 127);
}

TEST(SharedLight, BlinkTogglesAfterItsPeriodAndMovesTheWheelColour) {
    SharedLightSettings s;
    s.mode = SharedMode::Blink;
    s.brightness = 4;
    s.speed = 4; // 7 × 200 ms per phase
    s.colour = {9, 8, 7};
    SharedLightRun run;
    run.lastToggle = 1000;
    EXPECT_EQ(SharedStep(s, run, 1000 + 1399), 0u); // still the first (off) phase
    EXPECT_EQ(SharedStep(s, run, 1000 + 1400), PackLed({9, 8, 7}, 255));
    EXPECT_EQ(SharedStep(s, run, 2400 + 1399), PackLed({9, 8, 7}, 255));
    EXPECT_EQ(SharedStep(s, run, 2400 + 1400), 0u);

    s.multiColor = 1;
    run.blinkOn = false;
    run.blinkColour = 182; // + 14 reaches 192: back to the first colour
    EXPECT_EQ(SharedStep(s, run, 10000), PackLed(kColourWheel[0], 255));
    EXPECT_EQ(SharedStep(s, run, 20000), 0u);
    EXPECT_EQ(run.blinkColour, 14);
}

TEST(SharedLight, FasterDeviceSpeedsCountAsTheFastestSharedSpeed) {
    SharedLightSettings s;
    s.speed = 0;
    EXPECT_EQ(SharedStepPeriod(s), 28);
    s.speed = 4;
    EXPECT_EQ(SharedStepPeriod(s), 7);
    s.speed = 9; // a keyboard speed the shared table has no row for
    EXPECT_EQ(SharedStepPeriod(s), 7);
}

// The shared thread sleeps until the pacer's next step: stepping by the clock must give
// the steps the tick counting gave (one every period ticks), each after exactly one wait,
// and a still effect needs a step only when something changed or for the refresh.
TEST(SharedLight, PacerStepsEveryPeriodTicksAndWakesOnlyForThem) {
    const struct {
        const char* name;
        SharedMode mode;
        uint8_t speed;
        uint64_t stepsIn10s; // 640 ticks in 10 s
    } cases[] = {
        {"breathing, slowest", SharedMode::Breathing, 0, 640 / 28},
        {"spectrum, fastest", SharedMode::Spectrum, 4, 640 / 7},
        {"music, every tick", SharedMode::Music, 0, 640},
        {"static: once, then the refresh", SharedMode::Static, 2, 1 + 9},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SharedLightSettings s;
        s.mode = c.mode;
        s.speed = c.speed;
        SharedPacer pacer;
        const uint64_t start = 5'000'000 + 3'000; // between two ticks
        pacer.Start(start);
        uint64_t now = start, steps = 0, wakeups = 0;
        while (now - start < 10'000'000) {
            if (pacer.Due(now, s)) ++steps;
            const uint64_t wait = pacer.WaitUs(now, s);
            ASSERT_GT(wait, 0u) << "the step just taken is not due again at once";
            now += wait;
            ++wakeups;
        }
        EXPECT_NEAR(double(steps), double(c.stepsIn10s), 1.0);
        EXPECT_LE(wakeups, steps + 1) << "no wake-up without a step";
    }
}

TEST(SharedLight, PacerWritesAStillEffectAgainOnlyAfterAChange) {
    SharedLightSettings s;
    s.mode = SharedMode::Static;
    SharedPacer pacer;
    pacer.Start(0);
    EXPECT_TRUE(pacer.Due(100, s)) << "written at once";
    EXPECT_FALSE(pacer.Due(200'000, s));
    pacer.Changed(); // new colour or a device enrolled
    EXPECT_TRUE(pacer.Due(200'100, s));
    EXPECT_FALSE(pacer.Due(900'000, s));
    EXPECT_TRUE(pacer.Due(1'200'100, s)) << "the refresh a second later";
    s.mode = SharedMode::Breathing; // leaving the still effect: the tick grid again
    EXPECT_EQ(pacer.WaitUs(1'200'100, s), (1'200'100 / kSharedTickUs + StepPeriod(0)) * kSharedTickUs - 1'200'100);
    // A device that joins an animated effect gets its value at once, not at the next step.
    ASSERT_TRUE(pacer.Due(2'000'000, s));
    EXPECT_FALSE(pacer.Due(2'000'100, s));
    pacer.Changed();
    EXPECT_EQ(pacer.WaitUs(2'000'100, s), 0u);
    EXPECT_TRUE(pacer.Due(2'000'100, s));
    EXPECT_FALSE(pacer.Due(2'000'200, s)) << "and then the tick grid again";
}
