// The lighting thread paced by the clock (an injected one, and the real one under
// CPU load), the frames it sends (changes, keep-alives, the same distinct frames as
// the effect steps make) and the stream kept within what the wire carries.
#include "devices/keyboard/KeyboardEffects.h"
#include "devices/lighting/FramePacing.h"
#include "devices/threads/LightingThread.h"
#include "devices/threads/StreamWorker.h"
#include "mousecore/EmulatedMouse.h"
#include "platform/Tick.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

using namespace devices::threads;
using namespace std::chrono_literals;

namespace {

bool WaitUntil(const std::function<bool()>& done, std::chrono::milliseconds limit = 3000ms) {
    const auto end = std::chrono::steady_clock::now() + limit;
    while (!done()) {
        if (std::chrono::steady_clock::now() > end) return false;
        std::this_thread::sleep_for(1ms);
    }
    return true;
}

// A clock the test moves; the thread is woken after each move and the test waits
// until the thread has looked at it.
struct ManualClock {
    std::atomic<uint64_t> us{1'000'000};
    LightingThread::Clock Fn() {
        return [this] { return us.load(); };
    }
    // The thread has taken its start time from the clock.
    void Started(LightingThread& light) {
        ASSERT_TRUE(WaitUntil([&] { return light.GetCounters().seenUs == us.load(); }));
    }
    void AdvanceAndSettle(LightingThread& light, uint64_t by) {
        us += by;
        light.Wake();
        ASSERT_TRUE(WaitUntil([&] { return light.GetCounters().seenUs == us.load(); }));
    }
};

// Effect steps that fill the frame with the step number.
LightingThread::Hooks CountingSteps(std::atomic<int>& steps) {
    LightingThread::Hooks hooks;
    hooks.step = [&steps](const LightPass& p, LightFrame& f) {
        if (!p.effectStep) return false;
        const uint8_t v = static_cast<uint8_t>(++steps);
        for (auto& e : f) e = {v, v, v, 255};
        return true;
    };
    return hooks;
}

// One effect's steps as a device's lighting thread runs them: the shared engine, or the
// keyboard's own effects.
using Stepper = std::function<bool(const LightPass&, LightFrame&)>;
Stepper MakeStepper(lighting::Family family, const lighting::LightRecord& record) {
    if (family == lighting::Family::Keyboard) {
        namespace kb = devices::keyboard;
        auto state = std::make_shared<kb::KeyboardEffectState>();
        auto started = std::make_shared<bool>(false);
        return [=](const LightPass& p, LightFrame& f) {
            if (!p.effectStep) return false;
            if (!*started) kb::StartEffect(*state, p.effect, f, {});
            *started = true;
            return kb::StepEffect(*state, p.effect, f, record, 0, kb::MakeRng(7));
        };
    }
    auto engine = std::make_shared<lighting::LightingEngine>(family);
    return [=](const LightPass& p, LightFrame& f) { return engine->Run(p, f, record, {}, 0); };
}

} // namespace

TEST(FramesOnDemand, StepsFollowAnInjectedClockNotTheWakeUps) {
    ManualClock clock;
    LightingThread light(ConfigFor(lighting::Family::Pad));
    light.SetClock(clock.Fn());
    light.SetTiming(1, 2); // 18 passes of 2.2 ms: a step every 39.6 ms
    std::atomic<int> steps{0};
    ASSERT_TRUE(light.Start(CountingSteps(steps)));
    clock.Started(light);
    for (int i = 0; i < 10; ++i) clock.AdvanceAndSettle(light, 100'000);
    EXPECT_EQ(steps.load(), 25); // 1 s / 39.6 ms
    // Real time passing on a clock that stands still computes nothing more.
    std::this_thread::sleep_for(60ms);
    EXPECT_EQ(steps.load(), 25);
    // Speed 4 (7 passes) from the last step at tick 450: steps at ticks 457 ... 905 by tick 909.
    light.SetTiming(1, 4);
    clock.AdvanceAndSettle(light, 1'000'000);
    EXPECT_EQ(steps.load(), 25 + 65);
    EXPECT_EQ(light.Stop(), platform::StopOutcome::Ended);
}

TEST(FramesOnDemand, StepsPerSecondHoldUnderCpuLoad) {
    std::atomic<bool> spin{true};
    std::vector<std::thread> load;
    for (unsigned i = 0; i < std::max(1u, std::thread::hardware_concurrency()); ++i)
        load.emplace_back([&] {
            while (spin.load()) {}
        });
    LightingThread light(ConfigFor(lighting::Family::Pad));
    light.SetTiming(1, 2);
    std::atomic<int> steps{0};
    const uint64_t start = platform::MonotonicUs();
    ASSERT_TRUE(light.Start(CountingSteps(steps)));
    std::this_thread::sleep_for(3s);
    spin = false;
    for (auto& t : load) t.join();
    // Once the thread runs again it has made every step the clock owed, late or not.
    const uint64_t end = platform::MonotonicUs();
    light.Wake();
    const int owed = static_cast<int>((end - start) / (18 * lighting::kLongPassUs));
    EXPECT_TRUE(WaitUntil([&] { return steps.load() >= owed - 1; }, 500ms)) << steps.load() << " of " << owed;
    light.Stop();
    EXPECT_LE(steps.load(), static_cast<int>((platform::MonotonicUs() - start) / (18 * lighting::kLongPassUs)) + 1);
}

TEST(FramesOnDemand, TheUiHearsOfChangesOneNoticeAtATimeAtMostSixtyASecond) {
    ManualClock clock;
    LightingThread light(ConfigFor(lighting::Family::Pad));
    light.SetClock(clock.Fn());
    light.SetTiming(1, 5); // a changed frame on every 2.2 ms pass
    std::atomic<int> steps{0}, posts{0};
    LightingThread::Hooks hooks = CountingSteps(steps);
    hooks.frameChanged = [&] { ++posts; };
    ASSERT_TRUE(light.Start(hooks));
    clock.Started(light);
    clock.AdvanceAndSettle(light, 100'000);
    clock.AdvanceAndSettle(light, 100'000);
    EXPECT_EQ(posts.load(), 1) << "the UI has not taken the first notice yet";

    // A UI that takes each notice at once: one a paint interval, over one second.
    const int before = posts.load();
    for (int t = 0; t < 1000; t += 4) {
        light.NoticeTaken();
        clock.AdvanceAndSettle(light, 4'000);
    }
    EXPECT_NEAR(posts.load() - before, 1000 / int(lighting::kPaintIntervalMs), 1);
    EXPECT_GT(steps.load(), 500);

    // Nobody sees the page: nothing is posted, however much changes.
    light.SetNoticesWanted(false);
    light.NoticeTaken();
    const int hidden = posts.load();
    for (int i = 0; i < 10; ++i) clock.AdvanceAndSettle(light, 50'000);
    EXPECT_EQ(posts.load(), hidden);
    light.Stop();
}

class FramesOnDemandStream : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(mouse.OpenCommand(command)); }
    testing_util::EmulatedMouse mouse;
    CHidChannel command;
};

TEST_F(FramesOnDemandStream, AStillFrameGoesOnceThenOnlyAsAKeepAlive) {
    struct Case {
        uint8_t effect;
        uint64_t computed;
        uint64_t moreAfterChange; // steps in the 100 ms after a setting change
    };
    // An effect whose steps repeat one frame (3.5 s / 15.4 ms steps), and the static
    // effect, which is computed once and then left alone.
    for (const Case c : {Case{1, 227, 6}, Case{3, 1, 1}}) {
        StreamWorker worker(command);
        ASSERT_TRUE(worker.Start());
        ManualClock clock;
        LightingThread light(ConfigFor(lighting::Family::Pad));
        light.SetClock(clock.Fn());
        light.SetTiming(c.effect, 4);
        LightingThread::Hooks hooks;
        hooks.step = [](const LightPass&, LightFrame& f) {
            for (auto& e : f) e = {10, 20, 30, 255};
            return true;
        };
        ASSERT_TRUE(light.Start(hooks, &worker));
        clock.Started(light);
        for (int i = 0; i < 35; ++i) clock.AdvanceAndSettle(light, 100'000); // 3.5 s
        const LightingThread::Counters n = light.GetCounters();
        EXPECT_EQ(n.computed, c.computed) << int(c.effect);
        EXPECT_EQ(n.published, 1u) << int(c.effect);
        EXPECT_EQ(n.sent, 1u + 3u) << "the colour once, then one keep-alive a second";
        EXPECT_EQ(n.keepAlives, 3u);
        ASSERT_TRUE(WaitUntil([&] { return worker.Stats().streamed == n.sent; }));
        EXPECT_EQ(worker.Stats().repeats, 3u);
        // A setting change (a new colour comes with one) makes the still effect step again.
        light.SetTiming(c.effect, 4);
        clock.AdvanceAndSettle(light, 100'000);
        EXPECT_EQ(light.GetCounters().computed, c.computed + c.moreAfterChange) << int(c.effect);
        light.Stop();
    }
}

TEST_F(FramesOnDemandStream, ReplugAndLeavingTheSharedEffectSendTheFrameWholeAtOnce) {
    for (const bool viaShare : {false, true}) {
        StreamWorker worker(command);
        ASSERT_TRUE(worker.Start());
        ManualClock clock;
        LightingThread light(ConfigFor(lighting::Family::Pad));
        light.SetClock(clock.Fn());
        light.SetTiming(3, 4); // static: nothing is computed again that would send it anyway
        std::atomic<bool> away{false}; // unplugged (or the lighting taken), or enrolled in the share
        LightingThread::Hooks hooks;
        hooks.step = [](const LightPass&, LightFrame& f) {
            for (auto& e : f) e = {10, 20, 30, 255};
            return true;
        };
        if (viaShare) hooks.enrolled = [&] { return away.load(); };
        else hooks.channelOpen = [&] { return !away.load(); };
        ASSERT_TRUE(light.Start(hooks, &worker));
        clock.Started(light);
        clock.AdvanceAndSettle(light, 100'000);
        EXPECT_EQ(light.GetCounters().sent, 1u);
        away = true;
        clock.AdvanceAndSettle(light, 100'000);
        away = false;
        clock.AdvanceAndSettle(light, 100'000); // well inside the keep-alive second
        const LightingThread::Counters n = light.GetCounters();
        EXPECT_EQ(n.sent, 2u) << "the same bytes go again, whole" << (viaShare ? " (share)" : " (replug)");
        EXPECT_EQ(n.keepAlives, 0u);
        light.Stop();
    }
}

// The device receives exactly the distinct frames the effect makes, in order.
TEST_F(FramesOnDemandStream, TheDeviceGetsEveryDistinctFrameOfTheEffectOnce) {
    struct Case {
        lighting::Family family;
        uint8_t effect;
        uint8_t speed;
    };
    const Case cases[] = {{lighting::Family::Pad, 1, 4}, // spectrum
                          {lighting::Family::Pad, 2, 3}, // breathing
                          {lighting::Family::Headset, 0, 4}, // wave
                          {lighting::Family::Pad, 3, 4}, // static
                          {lighting::Family::Mouse, 1, 4}, // spectrum, on the clock's tick grid
                          {lighting::Family::Mouse, 0, 2}, // wave
                          {lighting::Family::Keyboard, 1, 4}, // spectrum: 7 reports a frame
                          {lighting::Family::Keyboard, 0, 14}}; // column wave at the fastest speed
    for (const Case& c : cases) {
        lighting::LightRecord record;
        record.mode = c.effect;
        record.brightness = 3;
        record.speed = c.speed;
        record.direction = 1;
        record.multiColor = 1;
        record.red = 200;
        // What the effect makes, step by step, without any thread.
        std::vector<std::vector<uint8_t>> expected;
        {
            const Stepper step = MakeStepper(c.family, record);
            LightFrame frame(lighting::LightingOf(c.family).ledCount);
            for (int i = 0; i < 60; ++i) {
                lighting::LightPass p;
                p.effect = c.effect;
                p.speed = c.speed;
                p.effectStep = true;
                step(p, frame);
                std::vector<uint8_t> wire = lighting::WireBytes(frame);
                if (expected.empty() || expected.back() != wire) expected.push_back(std::move(wire));
            }
        }

        // An animated effect must make many frames, or the comparison below shows nothing.
        EXPECT_GT(expected.size(), lighting::IsStillEffect(c.family, c.effect) ? 0u : 10u) << int(c.effect);

        StreamWorker worker(command, 0);
        std::mutex m;
        std::vector<std::vector<uint8_t>> received;
        worker.SetOnStreamed([&](int, const std::vector<uint8_t>& f) {
            std::lock_guard lock(m);
            received.push_back(f);
        });
        ASSERT_TRUE(worker.Start());
        ManualClock clock;
        LightingThread light(ConfigFor(c.family));
        light.SetClock(clock.Fn());
        light.SetTiming(c.effect, c.speed);
        LightingThread::Hooks hooks;
        hooks.step = MakeStepper(c.family, record);
        ASSERT_TRUE(light.Start(hooks, &worker));
        clock.Started(light);
        // A step every period of ticks; the fastest speeds step on every pass.
        const lighting::PaceBasis basis = lighting::PaceBasisOf(c.family);
        const uint64_t period = lighting::StepPeriod(c.speed);
        const uint64_t stepUs = period ? period * basis.tickUs : basis.passUs;
        for (int i = 0; i < 60; ++i) {
            clock.AdvanceAndSettle(light, stepUs);
            // One frame at a time, so none is replaced before it goes out.
            const uint64_t sent = light.GetCounters().sent;
            ASSERT_TRUE(WaitUntil([&] { return worker.Stats().streamed == sent; }));
        }
        light.Stop();
        worker.Stop();
        std::lock_guard lock(m);
        EXPECT_EQ(received, expected) << "family " << int(c.family) << " effect " << int(c.effect);
    }
}

TEST_F(FramesOnDemandStream, TheStreamNeverCarriesMoreThanAThousandReportsASecond) {
    struct Case {
        size_t bytes;
        size_t reportsPerFrame; // 0: the command chunks of the frame
    };
    for (const Case c : {Case{378, 0}, Case{57, 0}, Case{39, 12}}) {
        StreamWorker worker(command, 0);
        if (c.reportsPerFrame) {
            // A sender of many small reports, the way the headset's chip takes a frame.
            worker.SetReportsPerFrame([n = c.reportsPerFrame](size_t) { return n; });
            worker.SetSender([n = c.reportsPerFrame](CHidChannel& ch, const std::vector<uint8_t>& f) {
                for (size_t i = 0; i < n; ++i)
                    if (ch.StreamLightFrame(f.data(), 3) != 1) return 0;
                return 1;
            });
        }
        ASSERT_TRUE(worker.Start());
        mouse.model->ResetReportRate();
        // A producer far faster than the wire.
        const auto end = std::chrono::steady_clock::now() + 1500ms;
        std::vector<uint8_t> frame(c.bytes);
        for (uint8_t v = 0; std::chrono::steady_clock::now() < end; ++v) {
            frame[0] = v;
            worker.SubmitFrame(frame);
            std::this_thread::sleep_for(200us);
        }
        worker.Stop();
        const uint64_t max = mouse.model->MaxReportsPerSecond();
        EXPECT_LE(max, lighting::kWireReportsPerSecond) << c.bytes << " bytes";
        // Still close to the cap: the newest frame goes as soon as the wire allows.
        EXPECT_GE(max, 200u) << c.bytes << " bytes";
        EXPECT_GT(worker.Stats().superseded, 0u);
    }
}
