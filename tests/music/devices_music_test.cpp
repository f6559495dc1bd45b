// The music on the mouse, the mouse pad and the headset, seen on their own wires (the
// mouse's and the pad's LED frame memory, the headset chip's LED registers), and the
// capture that is open only while a lit device shows the music.
#include "app/AppTestSupport.h"
#include "app/MainWnd.h"
#include "devices/headset/ChipReports.h"
#include "devices/lighting/MusicEffects.h"
#include "devices/objects/MouseDevice.h"
#include "devices/objects/MousePadDevice.h"
#include "devices/objects/RI6533Device.h"
#include "emulator/Models.h"
#include "emulator/VirtualHidBus.h"
#include "music/MusicListener.h"
#include "music/SoundServer.h"
#include "platform/SettingsStore.h"
#include "support/FamilyWindowFixture.h"
#include "ui/UIList.h"

#include <gtest/gtest.h>
#include <QDir>

namespace {

using apptest::WaitFor;

class DevicesMusicE2E : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(server.Ready()) << server.Failure();
        QDir config(QString::fromLocal8Bit(qgetenv("XDG_CONFIG_HOME")));
        config.removeRecursively();
        config.mkpath(".");
        app::SetAwake(true);
        familytest::Chip("reset");
        bus = std::make_shared<emu::VirtualHidBus>();
        hid::SetBackend(bus);
        wnd = new app::CMainWnd(devices::BuiltInCatalog());
        ASSERT_TRUE(wnd->Create(nullptr, "Zandri Gaming Mouse"));
        ASSERT_TRUE(WaitFor([&] { return wnd->IsInitialised(); }));
        // The mouse first, so its page is the one shown.
        bus->Plug(mouseModel);
        ASSERT_TRUE(WaitFor([&] { return Connected<devices::COstrivanMouseDevice>(); }, 4000));
        bus->Plug(padModel);
        bus->Plug(headsetModel);
        ASSERT_TRUE(WaitFor(
            [&] {
                return Connected<devices::COstrivanMouseDevice>() && Connected<devices::COstrivanMousePadDevice>() &&
                       Connected<devices::COstrivanRI6533Device>();
            },
            6000));
        mouse = apptest::DevicesOf<devices::COstrivanMouseDevice>(*wnd)[0];
        pad = apptest::DevicesOf<devices::COstrivanMousePadDevice>(*wnd)[0];
        headset = apptest::DevicesOf<devices::COstrivanRI6533Device>(*wnd)[0];
        for (devices::COstrivanFamilyDevice* d : Devices()) ASSERT_TRUE(WaitFor([&] { return d->LightingRunning(); }));
    }
    void TearDown() override {
        delete wnd;
        ui::FlushDeferredDeletes();
        hid::SetBackend(nullptr);
        music::Listener().Stop();
        music::Listener().SetPaused(false);
    }
    template <class D>
    bool Connected() {
        auto all = apptest::DevicesOf<D>(*wnd);
        return !all.empty() && all[0]->ConnectCount() == 1;
    }
    std::vector<devices::COstrivanFamilyDevice*> Devices() const { return {mouse, pad, headset}; }

    // Red, full brightness, in the given effect.
    static void Show(devices::COstrivanUSBDevice* d, uint8_t effect) {
        d->ChangeLight([effect](profiles::LightSetting& r) {
            r.mode = effect;
            r.brightness = 4;
            r.multiColor = 0;
            r.red = 255;
            r.green = 0;
            r.blue = 0;
        });
    }
    // The brightest red and the brightest other component each device last received.
    struct Seen {
        int red = 0, other = 0;
    };
    static Seen FromComponents(const std::vector<uint8_t>& c) {
        Seen s;
        for (size_t i = 0; i + 2 < c.size(); i += 3) {
            s.red = std::max<int>(s.red, c[i]);
            s.other = std::max<int>({s.other, c[i + 1], c[i + 2]});
        }
        return s;
    }
    Seen MouseWire() const { return FromComponents(mouseModel->LedFrame(3 * lighting::kMouseLeds)); }
    Seen PadWire() const { return FromComponents(padModel->LedFrame(3 * lighting::kPadLeds)); }
    Seen HeadsetWire() const {
        std::vector<uint8_t> c;
        for (int led = 0; led < static_cast<int>(devices::headset::kChipLeds); ++led)
            for (int comp = 0; comp < 3; ++comp) c.push_back(headsetModel->ChipLed(0x22, led, comp));
        return FromComponents(c);
    }
    bool AllLitRed() const {
        for (const Seen& s : {MouseWire(), PadWire(), HeadsetWire()})
            if (s.red == 0 || s.other != 0) return false;
        return true;
    }
    bool AllDark() const {
        for (const Seen& s : {MouseWire(), PadWire(), HeadsetWire()})
            if (s.red != 0 || s.other != 0) return false;
        return true;
    }
    // Waits until the server has `streams` record streams, and the listener agrees.
    bool Streams(int streams) {
        return WaitFor(
            [&] { return server.RecordStreams() == streams && music::Listener().Capturing() == (streams > 0); }, 5000);
    }

    musictest::SoundServer server;
    std::shared_ptr<emu::DeviceModel> mouseModel = emu::MakeMouse();
    std::shared_ptr<emu::DeviceModel> padModel = emu::MakeMousePad();
    std::shared_ptr<emu::DeviceModel> headsetModel = emu::MakeHeadset();
    std::shared_ptr<emu::VirtualHidBus> bus;
    app::CMainWnd* wnd = nullptr;
    devices::COstrivanMouseDevice* mouse = nullptr;
    devices::COstrivanMousePadDevice* pad = nullptr;
    devices::COstrivanRI6533Device* headset = nullptr;
};

TEST_F(DevicesMusicE2E, TheMusicReachesTheMouseThePadAndTheHeadsetOnTheirWires) {
    musictest::TonePlayer player;
    ASSERT_TRUE(player.Playing());
    // The mouse runs its own effects from its block: those are never streamed to it.
    Show(mouse, 1);
    apptest::Pump(300);
    EXPECT_EQ(mouseModel->FrameChunks(), 0);

    for (devices::COstrivanFamilyDevice* d : Devices()) Show(d, lighting::kMusicEffect);
    player.SetHz(100.0);
    EXPECT_TRUE(WaitFor([&] { return AllLitRed(); }, 5000))
        << "mouse " << MouseWire().red << " pad " << PadWire().red << " headset " << HeadsetWire().red;
    EXPECT_GT(mouseModel->FrameChunks(), 0);

    player.SetHz(0.0);
    EXPECT_TRUE(WaitFor([&] { return AllDark(); }, 5000)) << "silence";

    // Back on its own effect the mouse gets no more frames.
    Show(mouse, 1);
    apptest::Pump(200);
    const int chunks = mouseModel->FrameChunks();
    apptest::Pump(300);
    EXPECT_EQ(mouseModel->FrameChunks(), chunks);
}

TEST_F(DevicesMusicE2E, TheCaptureIsOpenOnlyWhileALitDeviceShowsTheMusic) {
    // The mouse and the pad share the music ("same mode"); the headset leaves it for an
    // effect of its own.
    for (devices::COstrivanFamilyDevice* d : Devices()) Show(d, lighting::kMusicEffect);
    wnd->GetPaintManager().SendNotify(mouse->FindSubControl("deng_same_mode"), "click");
    Show(headset, 3);
    ASSERT_TRUE(mouse->IsSyncEnrolled() && pad->IsSyncEnrolled());
    ASSERT_FALSE(headset->IsSyncEnrolled());
    ASSERT_EQ(pad->GetLightInfoRecord().mode, lighting::kMusicEffect);
    ASSERT_TRUE(Streams(1));
    EXPECT_EQ(server.RecordedSources(), std::vector<std::string>{"zandri_a.monitor"});

    // Another program claims the lighting: the shared effect stops, and so does the capture.
    wnd->SetLightControl(false);
    EXPECT_TRUE(Streams(0)) << "claimed away";
    wnd->SetLightControl(true);
    EXPECT_TRUE(Streams(1)) << "claimed back";

    wnd->SendMessage(platform::kWmPowerBroadcast, platform::kPbtSuspend, 0);
    EXPECT_TRUE(Streams(0)) << "asleep";
    wnd->SendMessage(platform::kWmPowerBroadcast, platform::kPbtResume, 0);
    EXPECT_TRUE(Streams(1)) << "awake";

    // No device shows the music any more.
    Show(mouse, 3);
    Show(pad, 3);
    ASSERT_FALSE(mouse->IsSyncEnrolled() || pad->IsSyncEnrolled());
    EXPECT_TRUE(Streams(0)) << "no music";

    // The headset's lights are its own: a claim leaves its music running, sleep does not.
    Show(headset, lighting::kMusicEffect);
    EXPECT_TRUE(Streams(1)) << "headset";
    wnd->SetLightControl(false);
    apptest::Pump(2500);
    EXPECT_EQ(server.RecordStreams(), 1) << "the headset still shows the music";
    wnd->SendMessage(platform::kWmPowerBroadcast, platform::kPbtSuspend, 0);
    EXPECT_TRUE(Streams(0)) << "asleep with the headset on music";
    wnd->SendMessage(platform::kWmPowerBroadcast, platform::kPbtResume, 0);
    EXPECT_TRUE(Streams(1)) << "awake with the headset on music";
    EXPECT_GE(music::Listener().Opened(), 5u);
}

TEST_F(DevicesMusicE2E, ThePickedSourceIsOfferedStoredAndCaptured) {
    ASSERT_TRUE(server.AddInput("zandri_mic"));
    ASSERT_TRUE(server.SetDefaultSource("zandri_mic"));
    ASSERT_EQ(wnd->GetSelectedDevice(), mouse);
    auto* effects = ui::ControlCast<ui::CComboUI>(mouse->FindSubControl("light_combo_modeSelect"), "Combo");
    auto* sources = ui::ControlCast<ui::CComboUI>(mouse->FindSubControl("music_source_combo"), "Combo");
    ui::CControlUI* layout = mouse->FindSubControl("music_source_layout");
    ASSERT_TRUE(effects && sources && layout);
    EXPECT_FALSE(layout->IsOwnVisible()) << "the source list belongs to the music";

    effects->SelectItem(effects->GetCount() - 1, false, true); // "Music", as the user chooses it
    ASSERT_EQ(mouse->GetLightInfoRecord().mode, lighting::kMusicEffect);
    EXPECT_TRUE(layout->IsOwnVisible());
    ASSERT_TRUE(Streams(1));
    EXPECT_EQ(server.RecordedSources(), std::vector<std::string>{"zandri_a.monitor"}) << "never the default input";

    int mic = -1;
    ASSERT_TRUE(WaitFor(
        [&] {
            for (int i = 0; i < sources->GetCount(); ++i)
                if (sources->GetItemAt(i)->GetUserData() == "zandri_mic") mic = i;
            return mic > 0;
        },
        5000));
    EXPECT_EQ(sources->GetCurSel(), 0);
    EXPECT_EQ(sources->GetItemAt(0)->GetUserData(), "");

    sources->SelectItem(mic, false, true);
    EXPECT_TRUE(WaitFor([&] { return server.RecordedSources() == std::vector<std::string>{"zandri_mic"}; }, 5000));
    EXPECT_EQ(music::StoredSource(), "zandri_mic");
    EXPECT_EQ(platform::SettingsStore().Read(platform::kProgramKey, "MusicSource"), "zandri_mic");

    // Unplugged: the music goes dark, the list keeps the choice by its name, and no other
    // input is taken instead.
    ASSERT_EQ(server.Pactl("unload-module " + server.PactlOutput("list short modules | grep zandri_mic | cut -f1")), 0);
    EXPECT_TRUE(WaitFor([&] { return server.RecordStreams() == 0; }, 5000));
    EXPECT_EQ(music::Listener().Peek().status, music::Status::NoSource);
    EXPECT_TRUE(WaitFor([&] { return sources->GetItemAt(sources->GetCurSel())->GetUserData() == "zandri_mic"; }));

    sources->SelectItem(0, false, true);
    EXPECT_TRUE(
        WaitFor([&] { return server.RecordedSources() == std::vector<std::string>{"zandri_a.monitor"}; }, 5000));
    EXPECT_EQ(music::StoredSource(), "");
}

} // namespace
