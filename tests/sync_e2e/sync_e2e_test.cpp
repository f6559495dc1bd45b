// "Same mode" lighting with the mouse, the keyboard, the mouse pad and the headset
// plugged at once: the real main window, asserted on the devices' frames, their
// records and the emulated pad's wire.
#include "app/AppTestSupport.h"
#include "app/DeviceOptionUI.h"
#include "app/MainWnd.h"
#include "app/ProfileRoutes.h"
#include "devices/objects/KeyboardDevice.h"
#include "devices/objects/MouseDevice.h"
#include "devices/objects/MousePadDevice.h"
#include "devices/objects/RI6533Device.h"
#include "devices/pad/PadBlock.h"
#include "emulator/Models.h"
#include "emulator/VirtualHidBus.h"
#include "panels/DeviceProfileUI.h"
#include "panels/LightControlUI.h"
#include "platform/AtomicFile.h"
#include "platform/Debug.h"
#include "platform/WorkerThread.h"
#include "ui/UIManager.h"

#include <gtest/gtest.h>
#include <QDir>

#include <chrono>
#include <set>
#include <thread>

using apptest::WaitFor;
using devices::COstrivanFamilyDevice;

namespace {

constexpr uint8_t kRed = 200, kGreen = 10, kBlue = 50;

class SyncE2E : public ::testing::Test {
protected:
    void SetUp() override {
        QDir config(QString::fromLocal8Bit(qgetenv("XDG_CONFIG_HOME")));
        ASSERT_FALSE(config.path().isEmpty());
        config.removeRecursively();
        config.mkpath(".");
        app::SetAwake(true);
        bus = std::make_shared<emu::VirtualHidBus>();
        hid::SetBackend(bus);
        wnd = new app::CMainWnd();
        ASSERT_TRUE(wnd->Create(nullptr, "Zandri Gaming Mouse"));
        ASSERT_TRUE(WaitFor([&] { return wnd->IsInitialised(); }));
        models = {emu::MakeMouse(), emu::MakeKeyboard(), emu::MakeMousePad(), emu::MakeHeadset()};
        for (const auto& m : models) bus->Plug(m);
        ASSERT_TRUE(WaitFor(
            [&] {
                mouse = First<devices::COstrivanMouseDevice>();
                kb = First<devices::COstrivanKeyboardDevice>();
                pad = First<devices::COstrivanMousePadDevice>();
                headset = First<devices::COstrivanRI6533Device>();
                for (COstrivanFamilyDevice* d : All())
                    if (!d || d->ConnectCount() != 1 || !d->LightingRunning()) return false;
                return true;
            },
            8000));
    }
    void TearDown() override {
        delete wnd;
        ui::FlushDeferredDeletes();
        hid::SetBackend(nullptr);
    }

    template <class T>
    T* First() {
        auto all = apptest::DevicesOf<T>(*wnd);
        return all.empty() ? nullptr : all[0];
    }
    std::vector<COstrivanFamilyDevice*> All() { return {mouse, kb, pad, headset}; }
    void Select(COstrivanFamilyDevice* d) {
        auto* tile = dynamic_cast<app::CDeviceOptionUI*>(d->GetOptionTile());
        ASSERT_NE(tile, nullptr);
        tile->Select(true);
        wnd->SelectDevice();
        ASSERT_EQ(wnd->GetSelectedDevice(), d);
    }
    // The keyboard's lighting as the user set it, then "same mode" pressed on its panel.
    void SyncFromKeyboard(uint8_t effect, uint8_t speed) {
        Select(kb);
        kb->ChangeLight([&](profiles::LightSetting& r) {
            r.mode = effect;
            r.speed = speed;
            r.brightness = 4;
            r.multiColor = 0;
            r.red = kRed;
            r.green = kGreen;
            r.blue = kBlue;
        });
        ASSERT_TRUE(kb->LightPanel()->IsSameModeAllowed()); // two or more devices attached
        ui::CControlUI* same = kb->FindSubControl("deng_same_mode");
        ASSERT_NE(same, nullptr);
        wnd->GetPaintManager().SendNotify(same, "click");
    }
    bool AllWritten() {
        return WaitFor(
            [&] {
                for (COstrivanFamilyDevice* d : All())
                    if (d->CommandsPending()) return false;
                return true;
            },
            4000);
    }
    // Every LED of every device, read between two steps of the shared engine; empty
    // when a step was being written meanwhile (then some devices show it and some not yet).
    std::vector<uint32_t> FramesBetweenSteps() {
        const app::SharedLightEngine& engine = wnd->SharedLight();
        const uint64_t before = engine.Steps();
        if (engine.Writing()) return {};
        std::vector<uint32_t> values;
        for (COstrivanFamilyDevice* d : All())
            for (int i = 0; i < d->GetLightCount(); ++i) values.push_back(d->GetLedValue(i));
        if (engine.Writing() || engine.Steps() != before) return {};
        return values;
    }

    std::shared_ptr<emu::VirtualHidBus> bus;
    std::vector<std::shared_ptr<emu::DeviceModel>> models;
    app::CMainWnd* wnd = nullptr;
    devices::COstrivanMouseDevice* mouse = nullptr;
    devices::COstrivanKeyboardDevice* kb = nullptr;
    devices::COstrivanMousePadDevice* pad = nullptr;
    devices::COstrivanRI6533Device* headset = nullptr;
};

TEST_F(SyncE2E, AKeyboardBlinkMakesEveryDeviceBlinkInStep) {
    SyncFromKeyboard(17, 4);
    // Each family gets its own number for blink, the rest of the keyboard's record.
    EXPECT_EQ(kb->GetLightInfoRecord().mode, 17);
    for (COstrivanFamilyDevice* d :
         {static_cast<COstrivanFamilyDevice*>(mouse), static_cast<COstrivanFamilyDevice*>(pad),
          static_cast<COstrivanFamilyDevice*>(headset)}) {
        EXPECT_EQ(d->GetLightInfoRecord().mode, 4) << d->GetFamilyName();
        EXPECT_EQ(d->GetLightInfoRecord().red, kRed) << d->GetFamilyName();
        EXPECT_EQ(d->LightPanel()->GetMode(), 4) << d->GetFamilyName();
    }
    for (COstrivanFamilyDevice* d : All()) EXPECT_TRUE(d->IsSyncEnrolled()) << d->GetFamilyName();
    ASSERT_TRUE(AllWritten());
    EXPECT_EQ(models[2]->Config(0, devices::pad::kBlockSize)[devices::pad::byte::kEffect], 4);

    // Sampled between steps, every LED of every device holds the same value; over two
    // blink phases (1.4 s each at speed 4) both the colour and dark show.
    const uint32_t on = lighting::PackLed({kRed, kGreen, kBlue}, 255);
    std::set<uint32_t> seen;
    int samples = 0;
    ASSERT_TRUE(WaitFor(
        [&] {
            const std::vector<uint32_t> v = FramesBetweenSteps();
            if (v.empty() || wnd->SharedLight().Steps() == 0) return false;
            ++samples;
            for (uint32_t x : v) EXPECT_EQ(x, v[0]);
            seen.insert(v[0]);
            return seen.count(on) && seen.count(0u);
        },
        6000));
    EXPECT_EQ(seen, (std::set<uint32_t>{on, 0u}));
    EXPECT_GT(samples, 10);

    // The pad is sent both phases: its wire carries the colour and then dark.
    bool lit = false, dark = false;
    ASSERT_TRUE(WaitFor(
        [&] {
            const std::vector<uint8_t> f = models[2]->LedFrame(45);
            lit = lit || (f[0] == lighting::Scale(kRed, 255) && f[44] == lighting::Scale(kBlue, 255));
            dark = dark || std::all_of(f.begin(), f.end(), [](uint8_t b) { return b == 0; });
            return lit && dark;
        },
        6000));
}

TEST_F(SyncE2E, AKeyboardEffectWithoutASharedModeChangesNothing) {
    std::vector<profiles::LightSetting> before;
    for (COstrivanFamilyDevice* d :
         {static_cast<COstrivanFamilyDevice*>(mouse), static_cast<COstrivanFamilyDevice*>(pad),
          static_cast<COstrivanFamilyDevice*>(headset)})
        before.push_back(d->GetLightInfoRecord());
    SyncFromKeyboard(5, 2);
    EXPECT_EQ(mouse->GetLightInfoRecord(), before[0]);
    EXPECT_EQ(pad->GetLightInfoRecord(), before[1]);
    EXPECT_EQ(headset->GetLightInfoRecord(), before[2]);
    for (COstrivanFamilyDevice* d : All()) EXPECT_FALSE(d->IsSyncEnrolled()) << d->GetFamilyName();
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_EQ(wnd->SharedLight().Steps(), 0u);
}

TEST_F(SyncE2E, AnOwnChangeLeavesTheShareAndUnpluggingAllButOneEndsIt) {
    SyncFromKeyboard(3, 4); // static
    ASSERT_TRUE(WaitFor([&] { return wnd->SharedLight().Steps() > 0; }));
    // The pad's own speed slider: the pad leaves, the others stay.
    Select(pad);
    pad->LightPanel()->SetSpeed(1);
    wnd->GetPaintManager().SendNotify(pad->FindSubControl("deng_speed_slider"), "valuechanged");
    EXPECT_FALSE(pad->IsSyncEnrolled());
    EXPECT_TRUE(kb->IsSyncEnrolled());
    EXPECT_TRUE(mouse->IsSyncEnrolled());
    EXPECT_TRUE(headset->IsSyncEnrolled());

    // With one tile left nothing is shared any more: the engine idles and the
    // keyboard's own effect runs again (static: it makes its frame once).
    const uint64_t own = kb->LightingSteps(); // still while enrolled
    for (size_t i : {0u, 2u, 3u}) bus->Unplug(models[i]);
    ASSERT_TRUE(WaitFor([&] { return wnd->CountVisibleTiles() == 1; }, 4000));
    for (COstrivanFamilyDevice* d : All()) EXPECT_FALSE(d->IsSyncEnrolled()) << d->GetFamilyName();
    ASSERT_TRUE(WaitFor([&] { return wnd->SharedLight().Idle(); }, 3000));
    const uint64_t steps = wnd->SharedLight().Steps();
    ASSERT_TRUE(WaitFor([&] { return kb->LightingSteps() > own; }, 3000));
    EXPECT_EQ(wnd->SharedLight().Steps(), steps);
}

// Switching a device's profile (by hand or by a rule) takes it out of the shared effect:
// its own lighting returns on the device and in its picture.
TEST_F(SyncE2E, AProfileSwitchLeavesTheShareAndShowsTheProfilesOwnLighting) {
    SyncFromKeyboard(3, 4); // static, the keyboard's colour everywhere
    ASSERT_TRUE(WaitFor([&] { return wnd->SharedLight().Steps() > 0; }));
    ASSERT_TRUE(mouse->IsSyncEnrolled());
    panels::CDeviceProfileUI* bar = mouse->ProfilePanel();
    ASSERT_NE(bar, nullptr);
    ASSERT_TRUE(bar->AddProfile());
    const int added = bar->GetItemCount() - 1;
    app::ApplyProfile(*wnd, *mouse, added);
    EXPECT_FALSE(mouse->IsSyncEnrolled());
    EXPECT_TRUE(kb->IsSyncEnrolled()) << "the others stay in the share";
    ASSERT_TRUE(AllWritten());
    // The new profile's own effect is what the page, the record, the device and the picture show.
    const profiles::LightSetting own = mouse->GetLightInfoRecord();
    EXPECT_EQ(mouse->LightPanel()->GetMode(), own.mode);
    EXPECT_EQ(models[0]->Config(0, 9)[1], own.mode);
    const uint32_t shared = lighting::PackLed({kRed, kGreen, kBlue}, 255);
    ASSERT_TRUE(WaitFor(
        [&] {
            for (int i = 0; i < mouse->GetLightCount(); ++i)
                if (mouse->GetLedValue(i) != shared) return true;
            return false;
        },
        3000))
        << "the mouse's picture still shows the shared colour";
}

// The window goes: every thread, the sync-light thread included, ends on its stop
// signal before its time-out.
void ExpectThreadsEndInTime(app::CMainWnd*& wnd) {
    platform::DebugCapture debug;
    wnd->StopWorkerThreads();
    EXPECT_TRUE(debug.Contains("同步灯光线程设定退出"));
    EXPECT_TRUE(debug.Contains("所有对象处于激发状态"));
    delete wnd; // the devices' own threads end with the window
    wnd = nullptr;
    EXPECT_FALSE(debug.Contains("所有对象处于非激发状态，超时"));
    EXPECT_FALSE(debug.Contains("线程退出：：对象处于非激发状态，超时"));
    EXPECT_GE(debug.Count("线程退出：：对象处于激发状态"), 4u);
}

TEST_F(SyncE2E, EveryThreadEndsWithinItsTimeOutAtExitWhileTheEngineWrites) {
    SyncFromKeyboard(2, 4); // breathing
    ASSERT_TRUE(WaitFor([&] { return wnd->SharedLight().Steps() > 2; }));
    ExpectThreadsEndInTime(wnd);
}

TEST_F(SyncE2E, EveryThreadEndsWithinItsTimeOutAtExitWhileTheEngineIdles) {
    // Idle, the engine waits a second at a time: the stop signal must cut that wait.
    ASSERT_TRUE(WaitFor([&] { return wnd->SharedLight().Idle(); }));
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    ExpectThreadsEndInTime(wnd);
}

// Idle, the engine waits a second at a time for a device to enrol; a stop must
// cut that wait, never wait it out (the window gives each thread one second).
TEST(SharedLightEngine, AnIdleEngineEndsAsSoonAsItIsStopped) {
    app::SharedLightEngine engine; // nothing to write: idle from the start
    platform::WorkerThread thread;
    ASSERT_TRUE(thread.Start([&](const platform::Event& exit) { engine.Run(exit); }));
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_TRUE(engine.Idle());
    platform::DebugCapture debug;
    EXPECT_EQ(thread.Stop(platform::StopLines::DeviceThread, 200), platform::StopOutcome::Ended);
    EXPECT_TRUE(debug.Contains("同步灯光线程设定退出"));
    EXPECT_EQ(engine.Steps(), 0u);
}

} // namespace
