// Pacing by time, the send gate, the wire interval and the paint-notice throttle,
// all on a clock the test moves.
#include "devices/lighting/FramePacing.h"

#include <gtest/gtest.h>

#include <vector>

using namespace lighting;

namespace {

struct Count {
    size_t passes = 0, steps = 0, sequences = 0;
};

// Runs the pacer from t0 for durationUs, looking at the clock every strideUs (a busy
// machine looks seldom), and counts what it was given.
Count RunPacer(Family f, uint8_t effect, uint8_t speed, bool everyPass, uint64_t t0, uint64_t durationUs,
               uint64_t strideUs) {
    TimePacer pacer(f);
    pacer.Reset(t0);
    std::vector<LightPass> out;
    for (uint64_t t = t0; t <= t0 + durationUs; t += strideUs) pacer.Due(t, effect, speed, everyPass, out);
    pacer.Due(t0 + durationUs, effect, speed, everyPass, out);
    Count c;
    c.passes = out.size();
    for (const LightPass& p : out) {
        c.steps += p.effectStep;
        c.sequences += p.sequence;
    }
    return c;
}

} // namespace

TEST(TimePacer, StepsPerSecondFollowTheClockWhateverTheWakeUps) {
    struct Case {
        Family family;
        uint8_t speed;
        double stepUs; // one step per period of the family's tick
    };
    const Case cases[] = {
        {Family::Mouse, 0, 28 * 15625.0}, {Family::Mouse, 4, 7 * 15625.0},  {Family::Keyboard, 2, 18 * 15625.0},
        {Family::Pad, 2, 18 * 2200.0},    {Family::Headset, 4, 7 * 2200.0}, {Family::Pad, 0, 28 * 2200.0},
        {Family::Keyboard, 14, 1100.0}, // no period: a step on every pass
    };
    const uint64_t t0 = 123'456'789; // not on a tick boundary
    for (const Case& c : cases) {
        for (const uint64_t stride : {1'000ull, 7'300ull, 61'000ull, 250'000ull}) {
            const Count n = RunPacer(c.family, 1, c.speed, false, t0, 10'000'000, stride);
            // Within one step of the clock's count, and never a different count for a different wake-up rhythm.
            EXPECT_NEAR(double(n.steps), 10'000'000.0 / c.stepUs, 1.0)
                << int(c.family) << " speed " << int(c.speed) << " stride " << stride;
            EXPECT_EQ(n.steps, RunPacer(c.family, 1, c.speed, false, t0, 10'000'000, 1'000).steps);
        }
    }
}

TEST(TimePacer, SequencesAndPerLedRecordsRunOnEveryPassTheEffectStepKeepsItsPeriod) {
    // Pad sequence (effect 5): a pass every 2.2 ms, none of them an effect step.
    const Count seq = RunPacer(Family::Pad, 5, 2, false, 0, 1'100'000, 4'000);
    EXPECT_EQ(seq.passes, 500u);
    EXPECT_EQ(seq.sequences, 500u);
    EXPECT_EQ(seq.steps, 0u);
    // Keyboard records needing each pass: 1.1 ms passes, steps still every 18 system ticks.
    const Count rec = RunPacer(Family::Keyboard, 1, 2, true, 0, 2'815'000, 4'000);
    EXPECT_EQ(rec.passes, 2'815'000u / 1100u);
    EXPECT_EQ(rec.steps, 10u);
    EXPECT_EQ(rec.sequences, 0u);
}

TEST(TimePacer, SleepsUntilTheNextStepAndDropsABacklogAfterASuspend) {
    TimePacer pacer(Family::Mouse);
    const uint64_t t0 = 15625 * 100 + 5000; // 5 ms into a system tick
    pacer.Reset(t0);
    std::vector<LightPass> out;
    // Speed 4: seven system ticks from the tick in force at the start.
    const uint64_t due = pacer.NextDueUs(1, 4, false);
    EXPECT_EQ(due, 15625u * 107);
    EXPECT_EQ(pacer.Due(due - 1, 1, 4, false, out), 0u);
    EXPECT_EQ(pacer.Due(due, 1, 4, false, out), 1u);
    EXPECT_EQ(pacer.NextDueUs(1, 4, false), due + 7 * 15625);

    // Ten seconds away (a suspended machine): one step now, then the normal rhythm.
    out.clear();
    const uint64_t later = due + 10'000'000;
    EXPECT_EQ(pacer.Due(later, 1, 4, false, out), 1u);
    EXPECT_GT(pacer.NextDueUs(1, 4, false), later);
    EXPECT_LE(pacer.NextDueUs(1, 4, false), later + 7 * 15625);

    // Every-pass work starts from now, not from the last pass before the gap.
    out.clear();
    EXPECT_LE(pacer.Due(later + 4000, 9, 4, false, out), 4u); // effect 9: a mouse sequence
}

TEST(StreamGate, SendsChangesAndOneKeepAlivePerPeriodAndEverythingAfterAForce) {
    StreamGate gate(1000);
    const std::vector<uint8_t> a{1, 2, 3}, b{1, 2, 4};
    EXPECT_TRUE(gate.ShouldSend(a, 100)); // the first frame always goes
    EXPECT_FALSE(gate.LastWasRepeat());
    EXPECT_FALSE(gate.ShouldSend(a, 101));
    EXPECT_FALSE(gate.ShouldSend(a, 1099));
    EXPECT_TRUE(gate.ShouldSend(b, 1099)); // changed
    EXPECT_FALSE(gate.ShouldSend(b, 2098));
    EXPECT_TRUE(gate.ShouldSend(b, 2099)); // the keep-alive: one second after the last write
    EXPECT_TRUE(gate.LastWasRepeat());
    EXPECT_FALSE(gate.ShouldSend(b, 2100));
    gate.Force(); // replugged: the device's copy is unknown
    EXPECT_TRUE(gate.ShouldSend(b, 2101));
    EXPECT_FALSE(gate.LastWasRepeat()) << "a forced frame is a full frame, not a keep-alive";
    EXPECT_FALSE(gate.ShouldSend(b, 2102));
    // A shorter frame with the same first bytes is a change.
    EXPECT_TRUE(gate.ShouldSend(std::vector<uint8_t>{1, 2}, 2103));
}

TEST(WireInterval, NoSecondHoldsMoreThanAThousandReports) {
    struct Case {
        size_t reports;
        uint32_t perSecond;
        uint32_t intervalUs;
    };
    const Case cases[] = {
        {7, 1000, 7043}, // keyboard: 378 bytes in 56-byte chunks, 142 frames a second
        {12, 1000, 12049}, // headset: twelve chip reports, 83 frames
        {1, 1000, 1001},   {3, 800, 3760}, {2000, 1000, 2'000'001}, {7, 0, 0}, {0, 1000, 0},
    };
    for (const Case& c : cases) {
        const uint32_t interval = WireIntervalUs(c.reports, c.perSecond);
        EXPECT_EQ(interval, c.intervalUs) << c.reports << " reports";
        if (interval == 0 || c.reports > c.perSecond) continue;
        // Frames exactly that far apart: a one-second window holds ceil(1 s / interval) of them.
        const uint64_t frames = (1'000'000 + interval - 1) / interval;
        EXPECT_LE(frames * c.reports, c.perSecond) << c.reports << " reports";
    }
}

TEST(NoticeThrottle, OnePendingAtATimeAndAtMostOnePerPaintInterval) {
    NoticeThrottle n;
    EXPECT_FALSE(n.Ready(0)) << "nothing changed";
    n.Changed();
    EXPECT_TRUE(n.Ready(0));
    n.Changed();
    EXPECT_FALSE(n.Ready(100)) << "the first notice is still pending";
    n.Taken();
    EXPECT_TRUE(n.Ready(100));
    n.Taken();
    n.Changed();
    EXPECT_FALSE(n.Ready(100 + kPaintIntervalMs - 1));
    EXPECT_TRUE(n.Waiting());
    EXPECT_EQ(n.NextPostMs(), 100 + kPaintIntervalMs);
    EXPECT_TRUE(n.Ready(100 + kPaintIntervalMs));
    EXPECT_FALSE(n.Waiting());
}

TEST(RecordsNeedEveryPass, OnlyPresentRecordsThatMoveByPassOrTime) {
    struct Case {
        uint8_t mode;
        uint8_t valid;
        bool every;
    };
    const Case cases[] = {{kLedBreathing, 1, true}, {kLedCycle, 1, true}, {kLedBlink, 1, true},
                          {kLedStatic, 1, false},   {kLedOff, 1, false},  {kLedBreathing, 0, false}};
    for (const Case& c : cases) {
        std::vector<LightRecord> records(3);
        records[1].mode = c.mode;
        records[1].valid = c.valid;
        EXPECT_EQ(RecordsNeedEveryPass(records), c.every) << int(c.mode) << " valid " << int(c.valid);
    }
    EXPECT_FALSE(RecordsNeedEveryPass({}));
}
