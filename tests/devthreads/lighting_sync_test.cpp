// The lighting thread, the sync thread, and both threads together on the
// emulated mouse (profile switch, key events, unplug).
#include "devices/threads/CommandWorker.h"
#include "devices/threads/LightingThread.h"
#include "devices/threads/StreamWorker.h"
#include "devices/threads/SyncThread.h"
#include "mousecore/EmulatedMouse.h"
#include "platform/Debug.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <future>
#include <thread>

using namespace devices::threads;
using testing_util::Bytes;
using namespace std::chrono_literals;

namespace {

// WaitUntil polls done about once a millisecond and returns true as soon as it holds. It returns
// false only after the limit has passed with done still false, so a test that asserts on it fails
// instead of hanging. done is checked before the deadline, so a condition that is already true
// returns at once.
bool WaitUntil(const std::function<bool()>& done, std::chrono::milliseconds limit = 3000ms) {
    const auto end = std::chrono::steady_clock::now() + limit;
    while (!done()) {
        if (std::chrono::steady_clock::now() > end) return false;
        std::this_thread::sleep_for(1ms);
    }
    return true;
}

} // namespace

class DeviceThreadsTest : public ::testing::Test {
protected:
    // SetUp opens only the command channel. The sync channel stays closed here; tests open it
    // through SyncThread::Attach with syncPath, the bus path of the model's sync collection.
    void SetUp() override {
        ASSERT_TRUE(mouse.OpenCommand(command));
        syncPath = mouse.bus->PathOf(*mouse.model, mouse.model->SyncCollection());
    }

    testing_util::EmulatedMouse mouse;
    CHidChannel command;
    CHidChannel sync;
    std::string syncPath;
};

TEST_F(DeviceThreadsTest, LightingStepsReachTheDeviceThroughTheStreamWorker) {
    StreamWorker worker(command);
    ASSERT_TRUE(worker.Start());
    LightingThread light(ConfigFor(lighting::Family::Mouse));
    light.SetTiming(1, 5); // speed 5: a step on every pass
    std::atomic<int> value{0};
    LightingThread::Hooks hooks;
    hooks.step = [&](const LightPass& p, LightFrame& f) {
        // The hook changes the frame only on passes flagged effectStep and reports a change only
        // then. With value starting at 0, the first step writes {1, 2, 3, 255} into every entry
        // and the next writes {2, 3, 4, 255}, so each step produces a different frame.
        if (!p.effectStep) return false;
        const uint8_t v = static_cast<uint8_t>(++value);
        for (auto& e : f) e = {v, static_cast<uint8_t>(v + 1), static_cast<uint8_t>(v + 2), 255};
        return true;
    };
    ASSERT_TRUE(light.Start(hooks, &worker));
    ASSERT_TRUE(WaitUntil([&] { return worker.Stats().streamed >= 5; }));
    EXPECT_EQ(light.Stop(), platform::StopOutcome::Ended);
    // Frames submitted before Stop may still be in flight. This waits until every submitted frame
    // is counted as streamed, failed or superseded, so the device check below sees the final
    // frame.
    ASSERT_TRUE(WaitUntil([&] {
        const StreamStats s = worker.Stats();
        return s.streamed + s.failed + s.superseded == s.submitted;
    }));
    // Compares the first 57 bytes of the device's LED frame with the wire form of the thread's
    // last frame, so the last step must have reached the device unchanged.
    EXPECT_EQ(mouse.model->LedFrame(57), lighting::WireBytes(light.Snapshot()));
    EXPECT_GT(light.EffectSteps(), 0u);
}

TEST_F(DeviceThreadsTest, LightingIdlesWhileClosedOrEnrolledAndStopsWithItsLines) {
    // Runs twice: once with the channel closed, once open but enrolled. In both runs the step hook
    // must not run during the 150 ms, and Stop must end the thread and log exactly the two listed
    // lines.
    for (const bool open : {false, true}) {
        LightingThread light(ConfigFor(lighting::Family::Mouse));
        light.SetTiming(1, 5);
        std::atomic<int> steps{0};
        LightingThread::Hooks hooks;
        hooks.channelOpen = [open] { return open; };
        hooks.enrolled = [] { return true; }; // only matters while open
        hooks.step = [&](const LightPass&, LightFrame&) {
            ++steps;
            return false;
        };
        ASSERT_TRUE(light.Start(hooks));
        std::this_thread::sleep_for(150ms);
        // The capture starts after the sleep, so it holds only the lines that Stop produces.
        platform::DebugCapture debug;
        EXPECT_EQ(light.Stop(), platform::StopOutcome::Ended);
        EXPECT_EQ(steps.load(), 0) << open;
        EXPECT_EQ(debug.Lines(), (std::vector<std::string>{"MS灯光线程设定退出", "线程退出：：对象处于激发状态"}));
    }
}

TEST_F(DeviceThreadsTest, WhileEnrolledTheSharedEnginesFramesAreSentOncePerChange) {
    StreamWorker worker(command);
    ASSERT_TRUE(worker.Start());
    LightingThread light(ConfigFor(lighting::Family::Mouse));
    light.SetTiming(1, 5);
    std::atomic<int> steps{0};
    LightingThread::Hooks hooks;
    hooks.enrolled = [] { return true; };
    hooks.step = [&](const LightPass&, LightFrame&) {
        ++steps;
        return true;
    };
    ASSERT_TRUE(light.Start(hooks, &worker));
    std::this_thread::sleep_for(30ms);
    EXPECT_EQ(worker.Stats().submitted, 0u); // nothing changed yet: nothing sent

    // Each fill must give exactly one submitted frame. The entry check unpacks value low byte
    // first: 0xFF112233 must give {0x33, 0x22, 0x11, 0xFF} in every entry.
    for (const uint32_t value : {0xFF112233u, 0x80445566u}) {
        // before is read from submitted, but the wait compares streamed with before + 1, so every
        // earlier submission must already have streamed.
        const uint64_t before = worker.Stats().submitted;
        light.FillFrame(value);
        ASSERT_TRUE(WaitUntil([&] { return worker.Stats().streamed == before + 1; }));
        std::this_thread::sleep_for(30ms); // an unchanged frame is not sent again
        EXPECT_EQ(worker.Stats().submitted, before + 1);
        const LightFrame frame = light.Snapshot();
        for (const LedEntry& e : frame)
            EXPECT_EQ(e, (LedEntry{uint8_t(value), uint8_t(value >> 8), uint8_t(value >> 16), uint8_t(value >> 24)}));
        EXPECT_EQ(mouse.model->LedFrame(57), lighting::WireBytes(frame));
    }
    EXPECT_EQ(steps.load(), 0); // the device's own effect stays still meanwhile
    light.Stop();
}

TEST_F(DeviceThreadsTest, ProfileSwitchOnTheDeviceReachesTheSyncCallback) {
    SyncThread thread;
    KeyEventQueue keys;
    std::atomic<int> requests{0};
    platform::DebugCapture debug;
    // Attach opens the sync channel at syncPath and starts the thread. The second argument carries
    // the callback counted in requests and the queue that receives key events.
    ASSERT_TRUE(thread.Attach(sync, syncPath, {[&] { ++requests; }, &keys}));
    ASSERT_TRUE(sync.opened);

    mouse.model->InjectProfileSwitch(2);
    ASSERT_TRUE(WaitUntil([&] { return requests.load() == 1; }));
    EXPECT_TRUE(debug.Contains("接收到自动添加设备的同步信息要求  TEST"));
    EXPECT_EQ(debug.Count("接收到自动添加设备的同步信息要求"), 1u);

    // Five sync usages 0x0404, then a key press and release. The queue must get only the two key
    // events, and the request count must stay at 1.
    for (int i = 0; i < 5; ++i) mouse.model->InjectSyncUsage(0x0404);
    mouse.model->InjectKeyPress(3);
    mouse.model->InjectKeyRelease(3);
    ASSERT_TRUE(WaitUntil([&] { return keys.Size() == 2; }));
    // Key 3 with 1 then 2, in the order the press and release were injected.
    EXPECT_EQ(keys.Drain(), (std::vector<KeyEvent>{{3, 1}, {3, 2}}));
    EXPECT_EQ(thread.CounterValue(), 1u);
    EXPECT_EQ(requests.load(), 1);

    // Detach must clear the opened flag and close the underlying HID handle.
    thread.Detach(sync);
    EXPECT_FALSE(sync.opened);
    EXPECT_FALSE(sync.hid.IsOpen());
}

TEST_F(DeviceThreadsTest, StopCutsTheBlockedSyncReadAndLeavesTheChannelUsable) {
    SyncThread thread;
    std::atomic<int> requests{0};
    ASSERT_TRUE(thread.Attach(sync, syncPath, {[&] { ++requests; }, nullptr}));
    std::this_thread::sleep_for(50ms); // blocked in its read: the device sends nothing
    {
        platform::DebugCapture debug;
        // Stop must cut a read that has no input to return and log exactly these two lines.
        EXPECT_EQ(thread.Stop(), platform::StopOutcome::Ended);
        EXPECT_EQ(debug.Lines(), (std::vector<std::string>{"MS设备同步线程设定退出", "线程退出：：对象处于激发状态"}));
    }
    // The channel stays open after Stop, so Start reuses it without a new Attach, and a later
    // profile switch reaches the new callback.
    ASSERT_TRUE(thread.Start(sync, {[&] { ++requests; }, nullptr}));
    mouse.model->InjectProfileSwitch(1);
    EXPECT_TRUE(WaitUntil([&] { return requests.load() == 1; }));
    thread.Detach(sync);
}

TEST_F(DeviceThreadsTest, KeyEventsAreAppliedOnTheLightingThread) {
    SyncThread syncThread;
    KeyEventQueue keys;
    // No request callback here, only the key queue that the lighting thread reads.
    ASSERT_TRUE(syncThread.Attach(sync, syncPath, {nullptr, &keys}));
    LightingThread light(ConfigFor(lighting::Family::Mouse));
    std::mutex m;
    std::vector<KeyEvent> applied;
    std::thread::id keyThread, stepThread;
    LightingThread::Hooks hooks;
    // Both hooks record the thread they run on. The final checks need the two ids to be equal and
    // different from the test thread, so key events are applied on the lighting thread.
    hooks.keyEvent = [&](const KeyEvent& e, LightFrame&) {
        std::lock_guard lock(m);
        applied.push_back(e);
        keyThread = std::this_thread::get_id();
    };
    hooks.step = [&](const LightPass&, LightFrame&) {
        std::lock_guard lock(m);
        stepThread = std::this_thread::get_id();
        return false;
    };
    // No stream worker is given. The sync thread fills keys and the lighting thread drains it.
    ASSERT_TRUE(light.Start(hooks, nullptr, &keys));
    mouse.model->InjectKeyPress(5);
    mouse.model->InjectKeyRelease(5);
    // Waits for both events and at least one step pass, so stepThread is set before the ids are
    // compared.
    ASSERT_TRUE(WaitUntil([&] {
        std::lock_guard lock(m);
        return applied.size() == 2 && stepThread != std::thread::id();
    }));
    light.Stop();
    syncThread.Detach(sync);
    EXPECT_EQ(applied, (std::vector<KeyEvent>{{5, 1}, {5, 2}}));
    EXPECT_EQ(keyThread, stepThread);
    EXPECT_NE(keyThread, std::this_thread::get_id());
}

TEST_F(DeviceThreadsTest, UnplugWhileFramesStreamEndsEveryThread) {
    StreamWorker worker(command);
    ASSERT_TRUE(worker.Start());
    SyncThread syncThread;
    ASSERT_TRUE(syncThread.Attach(sync, syncPath, {nullptr, nullptr}));
    LightingThread light(ConfigFor(lighting::Family::Mouse));
    light.SetTiming(1, 5);
    LightingThread::Hooks hooks;
    // channelOpen reports command.opened, so the lighting thread reads the command channel's state
    // on every check.
    hooks.channelOpen = [&] { return command.opened.load(); };
    hooks.step = [](const LightPass& p, LightFrame& f) {
        // Every pass increments byte 0 of each entry and sets byte 3 to 255, so each frame differs
        // from the one before. Only effectStep passes report the change.
        for (auto& e : f) e[0] = static_cast<uint8_t>(e[0] + 1), e[3] = 255;
        return p.effectStep;
    };
    ASSERT_TRUE(light.Start(hooks, &worker));
    ASSERT_TRUE(WaitUntil([&] { return worker.Stats().streamed >= 3; }));

    // The unplug happens while frames stream. The wait for a failed stream makes the stops below
    // run against a device that is already gone.
    mouse.bus->Unplug(mouse.model);
    ASSERT_TRUE(WaitUntil([&] { return worker.Stats().failed >= 1; }));
    platform::DebugCapture debug;
    // The three stops together must finish within 1000 ms. Each must log the ended line once, and
    // none may log the timed-out line.
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(light.Stop(), platform::StopOutcome::Ended);
    EXPECT_EQ(worker.Stop(), platform::StopOutcome::Ended);
    syncThread.Detach(sync);
    EXPECT_LT(std::chrono::steady_clock::now() - start, 1000ms);
    EXPECT_FALSE(light.Running());
    EXPECT_FALSE(worker.Running());
    EXPECT_FALSE(syncThread.Running());
    EXPECT_EQ(debug.Count("线程退出：：对象处于激发状态"), 3u);
    EXPECT_EQ(debug.Count("线程退出：：对象处于非激发状态，超时"), 0u);
}

TEST(LightingThreadLocks, NoCallerWaitsForAHookThatIsRunning) {
    // A step hook that takes a device lock must never block a caller that holds
    // that lock: while the hook runs, every member returns without waiting for it.
    LightingThread light(ConfigFor(lighting::Family::Mouse));
    light.SetTiming(1, 5);
    // entered tells the test that the hook is inside its first run. released holds it there until
    // the test sets release.
    std::promise<void> entered, release;
    std::shared_future<void> released = release.get_future().share();
    std::atomic<bool> first{true};
    LightingThread::Hooks hooks;
    hooks.step = [&](const LightPass&, LightFrame& f) {
        // exchange lets only the first pass block; later passes run straight through.
        if (first.exchange(false)) {
            entered.set_value();
            released.wait();
        }
        for (auto& e : f) e = {1, 2, 3, 4};
        return true;
    };
    ASSERT_TRUE(light.Start(hooks));
    entered.get_future().wait();
    // Calls every member from another thread while the hook is held. If any member waited for the
    // hook, this future would not be ready within 2 s.
    auto calls = std::async(std::launch::async, [&] {
        light.SetTiming(2, 4);
        light.SetLedValue(0, 0x01020304);
        (void)light.Snapshot();
        (void)light.GetLedValue(0);
    });
    const bool returned = calls.wait_for(2s) == std::future_status::ready;
    // The hook is released before the full wait on calls, so a member that did block is freed and
    // the test ends instead of deadlocking.
    release.set_value();
    calls.wait();
    EXPECT_TRUE(returned) << "a member waited for the running hook";
    EXPECT_EQ(light.Stop(), platform::StopOutcome::Ended);
}

TEST(CommandWorker, NewestJobOfAKindWinsAndJobsRunInOrderOffTheCaller) {
    CommandWorker worker;
    std::promise<void> release;
    std::shared_future<void> released = release.get_future().share();
    std::mutex m;
    std::vector<std::string> ran;
    std::thread::id jobThread;
    // job builds a closure that records its name and the thread it ran on, under the mutex.
    auto job = [&](std::string what) {
        return [&, what] {
            std::lock_guard lock(m);
            ran.push_back(what);
            jobThread = std::this_thread::get_id();
        };
    };
    // The first job blocks the worker, so the next three wait in the queue.
    ASSERT_TRUE(worker.Queue("block", [released] { released.wait(); }));
    // Waits until the worker reports pending work, so the three jobs below queue behind the
    // blocking one.
    ASSERT_TRUE(WaitUntil([&] { return worker.Pending(); }));
    worker.Queue("write", job("write 1"));
    worker.Queue("read", job("read"));
    worker.Queue("write", job("write 2")); // replaces "write 1", keeps its place
    release.set_value();
    ASSERT_TRUE(WaitUntil([&] { return !worker.Pending(); }));
    // Only "write 2" and "read" ran, in that order. The replaced job never ran, and the blocking
    // job records nothing.
    EXPECT_EQ(ran, (std::vector<std::string>{"write 2", "read"}));
    EXPECT_NE(jobThread, std::this_thread::get_id());

    // Stop cuts a job blocked in I/O through the unblock hook and joins.
    platform::Event cut(true, false);
    // The constructor takes the unblock hook. Stop runs it, which sets cut and releases the job
    // waiting on it, so the worker can be joined.
    CommandWorker stoppable([&] { cut.Set(); });
    stoppable.Queue("io", [&] { cut.Wait(-1); });
    ASSERT_TRUE(WaitUntil([&] { return stoppable.Pending(); }));
    stoppable.Stop();
    EXPECT_FALSE(stoppable.Pending());
    EXPECT_FALSE(stoppable.Queue("late", [] {})) << "a stopped worker takes no more jobs";
}
