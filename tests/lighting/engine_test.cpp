// The lighting thread's pass without the thread: tick counting, when a step is
// due, effect dispatch by family, and the frame's wire bytes.
#include "devices/lighting/LightEngine.h"
#include "lighting_test_util.h"

#include <gtest/gtest.h>

#include "platform/Tick.h"

using namespace lighting;
using namespace lighting::test;

namespace {

// Steps of pacer over `ticks` changes of the coarse tick (several passes per tick).
int StepsOver(StepPacer& pacer, uint8_t effect, uint8_t speed, int ticks, bool* sequence = nullptr) {
    int steps = 0;
    uint32_t now = 0;
    for (int t = 0; t <= ticks; ++t, now += 15)
        for (int pass = 0; pass < 3; ++pass) {
            const LightPass p = pacer.Pass(effect, speed, now);
            steps += p.effectStep ? 1 : 0;
            if (sequence && p.sequence) *sequence = true;
        }
    return steps;
}

} // namespace

TEST(StepClock, MouseCountsChangesOfTheCoarseClock) {
    StepClock c(TickMode::ClockChanges);
    const uint32_t times[] = {0, 0, 1, 15, 16, 31, 31, 46};
    std::vector<uint32_t> counts;
    for (uint32_t t : times) {
        c.Tick(t);
        counts.push_back(c.Count());
    }
    EXPECT_EQ(counts, (std::vector<uint32_t>{0, 0, 0, 1, 1, 2, 2, 3}));
}

TEST(StepClock, SpeedSetsTheStepPeriod) {
    struct Case {
        uint8_t speed;
        int passesPerStep;
    };
    // Speed 255 is what "4 - byte 3" gives for a byte 3 of 5: it steps like speed 4.
    const Case cases[] = {{0, 28}, {1, 23}, {2, 18}, {3, 13}, {4, 7}, {5, 1}, {14, 1}, {255, 7}};
    for (const Case& k : cases) {
        StepClock c(TickMode::Passes);
        int firstDue = 0;
        for (int pass = 1; pass <= 40 && !firstDue; ++pass) {
            c.Tick(0);
            if (c.TakeIfDue(k.speed)) firstDue = pass;
        }
        EXPECT_EQ(firstDue, k.passesPerStep) << "speed " << int(k.speed);
        EXPECT_EQ(c.Count(), 0u);
    }
}

TEST(LightingEngine, MouseStepsAtSpeed4EverySeventhClockTick) {
    LightingEngine e(Family::Mouse);
    LedFrame f(kMouseLeds);
    const LightRecord li = Record(1, 4, 4, 1, 0);
    int steps = 0;
    // 64 Hz tick values as GetTickCount gives them, each seen on several passes.
    for (uint64_t us = 0; us < 15625ull * 22; us += 1000) {
        if (e.Pass(f, 1, 4, li, {}, platform::QuantiseTick(us))) ++steps;
    }
    EXPECT_EQ(steps, 3); // ticks 7, 14, 21
    EXPECT_EQ(e.State().step, 3);
    EXPECT_TRUE(AllEqual(f, Entry({255, 7, 0}, 255))); // wheel[3]
}

TEST(LightingEngine, DispatchFollowsTheFamilysEffectNumbers) {
    struct Case {
        Family family;
        uint8_t effect;
        bool sequence;
    };
    const Case cases[] = {
        {Family::Mouse, 5, false}, {Family::Mouse, 8, false}, {Family::Mouse, 9, true},   {Family::Pad, 5, true},
        {Family::Pad, 8, false},   {Family::Pad, 9, true},    {Family::Headset, 5, true}, {Family::Headset, 6, false},
    };
    for (const Case& c : cases) EXPECT_EQ(IsSequenceEffect(c.family, c.effect), c.sequence);

    // Effect 6: four-colour breathing on the mouse, the ripple on the pad.
    LedFrame m(kMouseLeds), p(kPadLeds);
    EffectState ms, ps;
    ms.step = 63;
    EXPECT_TRUE(RunEffectStep(Family::Mouse, 6, m, ms, Record(6, 4, 0, 1, 0), 0));
    EXPECT_TRUE(AllEqual(m, Entry({0, 255, 180}, 254)));
    ps.keys.level[1] = 255;
    EXPECT_TRUE(RunEffectStep(Family::Pad, 6, p, ps, Record(6, 4, 0, 1, 0), 0));
    EXPECT_EQ(p[0][3], 254);
    EXPECT_FALSE(RunEffectStep(Family::Pad, 5, p, ps, Record(5, 4, 0, 1, 0), 0));
}

TEST(LightingEngine, SequenceRunsOnEveryPassWhateverTheSpeed) {
    LightingEngine e(Family::Pad);
    LedFrame f(kPadLeds);
    const std::vector<SequenceStep> steps = {{Record(5, 4, 5, 1, 0), 1000, 0}};
    for (int i = 0; i < 3; ++i) EXPECT_TRUE(e.Pass(f, 5, 0, Record(5, 4, 0, 1, 0), steps, 0));
    EXPECT_EQ(e.State().sequence.m, 3);
}

TEST(LightingEngine, SeedsTheRingAtCreationAndOnEffectChange) {
    LightingEngine mouse(Family::Mouse), pad(Family::Pad), headset(Family::Headset);
    EXPECT_EQ(mouse.State().keys.ring[0], 1);
    EXPECT_EQ(pad.State().keys.ring[1], 1);
    EXPECT_EQ(headset.State().keys.ring[1], 1);

    // A pad on effect 7 lights its pairs, and an effect change starts the ring over.
    LedFrame f(kPadLeds);
    for (int i = 0; i < 2; ++i) pad.Pass(f, 7, 5, Record(7, 4, 5, 1, 0), {}, 0);
    EXPECT_EQ(f[1][3], 254);
    pad.State().keys.ring.fill(0);
    pad.OnEffectChanged();
    EXPECT_EQ(pad.State().keys.ring[1], 1);
    EXPECT_EQ(pad.State().keys.level[1], 0);
}

TEST(FrameToWire, ScalesByBrightnessAndSkipsTheFiller) {
    const LedFrame f = {{255, 128, 1, 255}, {200, 100, 50, 128}, {0, 0, 0, 0}};
    std::vector<uint8_t> out(512, 0xEE);
    EXPECT_EQ(FrameToWire(f, out), 9u);
    EXPECT_EQ(std::vector<uint8_t>(out.begin(), out.begin() + 10),
              (std::vector<uint8_t>{254, 127, 0, 100, 50, 25, 0, 0, 0, 0xEE}));

    const LedFrame full = {{255, 255, 255, 255}};
    std::vector<uint8_t> chip(3);
    FrameToWire(full, chip, 247);
    EXPECT_EQ(chip, (std::vector<uint8_t>{247, 247, 247}));

    LedFrame wide(171, LedEntry{255, 255, 255, 255});
    std::vector<uint8_t> buf(512, 0);
    EXPECT_EQ(FrameToWire(wide, buf), 512u);
    EXPECT_EQ(buf[377], 254); // LED 125
    EXPECT_EQ(buf[378], 0); // LED 126 is never written
    EXPECT_EQ(buf[380], 0);
    EXPECT_EQ(buf[381], 254);
    EXPECT_EQ(buf[509], 254); // LED 169
    EXPECT_EQ(buf[510], 0); // LED 170 would end past the buffer
}

TEST(FrameToWire, ButtonColourShowsEachLedInItsOwnColour) {
    // Entry bytes 0, 1, 2 are red, green, blue; the button colour is 0xRRGGBB.
    EXPECT_EQ(ButtonColour(LedEntry{0, 255, 0, 99}), 0x00FF00u) << "green stays green";
    EXPECT_EQ(ButtonColour(LedEntry{255, 0, 0, 99}), 0xFF0000u) << "red stays red";
    EXPECT_EQ(ButtonColour(LedEntry{1, 2, 3, 99}), 0x010203u);
}

TEST(LightingEngine, OutOfRangeBytesFromADeviceUseTheTopTableEntries) {
    // Speed 4 - 5 = 255 and brightness 9 come from bytes read back from a device.
    LedFrame f(kMouseLeds);
    EffectState s;
    LightRecord li = Record(4, 9, 255, 1, 0);
    EffectBlink(f, s, li, 1399);
    EXPECT_EQ(s.blinkOn, 0);
    EffectBlink(f, s, li, 1400); // the phase length of speed 4
    EXPECT_TRUE(AllEqual(f, Entry({10, 20, 30}, 255)));

    LightingEngine e(Family::Pad);
    int due = 0;
    for (int i = 0; i < 14; ++i) due += e.Pass(f, 3, 255, li, {}, 0) ? 1 : 0;
    EXPECT_EQ(due, 2); // every 7 passes, like speed 4
}

TEST(StepPacer, StepPeriodFollowsSpeedInCoarseTicks) {
    struct Case {
        uint8_t speed;
        int ticks;
        int steps;
    } cases[] = {
        {4, 70, 10}, // every 7 ticks
        {0, 56, 2}, // every 28 ticks
        {2, 54, 3}, // every 18
        {200, 70, 10}, // a byte past the table is bounded to speed 4
    };
    for (const auto& c : cases) {
        StepPacer pacer(Family::Mouse);
        EXPECT_EQ(StepsOver(pacer, 1, c.speed, c.ticks), c.steps) << int(c.speed);
    }
    // Speeds 5..14 have period 0: a step on every pass, even without a new tick.
    StepPacer pacer(Family::Mouse);
    EXPECT_EQ(StepsOver(pacer, 1, 9, 9), 30);
}

TEST(StepPacer, EffectsWithoutARowRunTheSequenceEveryPass) {
    struct Case {
        Family family;
        uint8_t effect;
        bool sequence;
    } cases[] = {
        {Family::Mouse, 8, false},    {Family::Mouse, 9, true}, {Family::Keyboard, 24, false},
        {Family::Keyboard, 25, true}, {Family::Pad, 5, true},   {Family::Pad, 4, false},
        {Family::Headset, 9, true},
    };
    for (const auto& c : cases) {
        StepPacer pacer(c.family);
        bool sequence = false;
        const int steps = StepsOver(pacer, c.effect, 4, 20, &sequence);
        EXPECT_EQ(sequence, c.sequence) << int(c.effect);
        EXPECT_EQ(steps == 0, c.sequence) << int(c.effect);
    }
    // The pad counts passes, not clock ticks.
    StepPacer pad(Family::Pad);
    int steps = 0;
    for (int pass = 0; pass < 70; ++pass) steps += pad.Pass(1, 4, 0).effectStep ? 1 : 0;
    EXPECT_EQ(steps, 10);
}

TEST(FrameToWire, StreamFormScalesByBrightnessAndSkipsPositionsWithoutLed) {
    LedFrame frame(3);
    frame[0] = {255, 128, 0, 255};
    frame[1] = {200, 100, 50, 128};
    frame[2] = {255, 255, 255, 0};
    EXPECT_EQ(WireBytes(frame), (std::vector<uint8_t>{254, 127, 0, 100, 50, 25, 0, 0, 0}));

    LedFrame wide(200, LedEntry{255, 255, 255, 255});
    const std::vector<uint8_t> wire = WireBytes(wide);
    ASSERT_EQ(wire.size(), 512u); // never past the stream buffer
    EXPECT_EQ(std::vector<uint8_t>(wire.begin() + 3 * 126, wire.begin() + 3 * 127), (std::vector<uint8_t>{0, 0, 0}));
    EXPECT_EQ(wire[3 * 125], 254);
    EXPECT_EQ(wire[509], 254); // position 169, the last whole one
    EXPECT_EQ(wire[510], 0); // position 170 would need bytes up to 512
}
