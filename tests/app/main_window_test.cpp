// End to end: the real CMainWnd with its layouts, the discovery thread and the
// emulated devices on the virtual bus. Every wait is a bounded event-loop spin.
#include "AppTestSupport.h"
#include "app/AppMessages.h"
#include "app/AppSuiteMain.h"
#include "app/CtlOwner.h"
#include "app/DeviceOptionUI.h"
#include "app/MainWnd.h"
#include "app/SingleInstance.h"
#include "devices/lighting/SharedLight.h"
#include "devices/mouse/MouseConfig.h"
#include "devices/objects/KeyboardDevice.h"
#include "devices/objects/MouseDevice.h"
#include "devices/objects/MousePadDevice.h"
#include "devices/objects/RI6533Device.h"
#include "emulator/Models.h"
#include "emulator/VirtualHidBus.h"
#include "panels/DeviceProfileUI.h"
#include "platform/Debug.h"
#include "platform/FileNotices.h"
#include "ui/UICommonControls.h"
#include "ui/UIList.h"
#include "ui/UIResource.h"

#include <gtest/gtest.h>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTest>
#include <QWidget>

#include <algorithm>
#include <chrono>
#include <thread>

using apptest::Pump;
using apptest::WaitFor;

namespace {

// Tile indices as passed to GetTile and used throughout: 0 mouse, 1 keyboard, 2 mouse pad, 3
// headset, matching the four tiles the window builds, one per family.
constexpr int kMouseTile = 0, kKeyboardTile = 1, kPadTile = 2, kHeadsetTile = 3;
// Debug line that StopWorkerThreads emits when the threads do not end in time; the shutdown tests
// assert it never appears in the capture.
constexpr const char* kTimeoutLine = "所有对象处于非激发状态，超时";

// Remembers the size a widget has when it is first shown.
struct FirstShowSize : QObject {
    // Stays empty until the first Show event, so it holds the size from the window's first
    // appearance and later shows never overwrite it.
    QSize size;
    // Always returns false, so the Show event still reaches the window. wnd must be set before the
    // filter is installed, or the cast would read a null object.
    bool eventFilter(QObject*, QEvent* e) override {
        if (e->type() == QEvent::Show && size.isEmpty()) size = static_cast<QWidget*>(wnd)->size();
        return false;
    }
    QObject* wnd = nullptr;
};

// Each test gets a fresh virtual bus, a counting backend and a real main window. SetUp returns
// only after the scanner's first pass has shown the window, so every test starts from a settled
// UI.
class MainWindowTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Reset the global awake flag, since a test that sends a suspend message leaves it false.
        app::SetAwake(true);
        bus = std::make_shared<emu::VirtualHidBus>();
        // The counting backend wraps the bus, so tests can ask how often a device path was opened
        // and how many handles are still live.
        backend = std::make_shared<apptest::CountingBackend>(bus);
        // Installed before the window is created, so the window's scanner enumerates the emulated
        // bus from its very first pass.
        hid::SetBackend(backend);
        wnd = new app::CMainWnd;
        // Counts quit requests instead of ending the test process; the exit tests assert on this
        // count.
        wnd->SetQuitHandler([this] { ++quits; });
        ASSERT_TRUE(wnd->Create(nullptr, "Zandri Gaming Mouse"));
        firstShow.wnd = wnd->GetHWND();
        // Installed before the wait below, because the window stays hidden until the first scan
        // and is shown from inside that wait.
        wnd->GetHWND()->installEventFilter(&firstShow);
        // Hidden until the scanner's first pass, then brought to the front.
        ASSERT_TRUE(WaitFor([&] { return wnd->IsInitialised() && wnd->BringToFrontCount() > 0; }));
    }
    void TearDown() override {
        // Deleting the window stops its worker threads. Deferred UI deletions are flushed before
        // the backend is cleared, so no late destructor runs against a missing backend.
        delete wnd;
        ui::FlushDeferredDeletes();
        hid::SetBackend(nullptr);
        app::SetAwake(true);
        // Puts the tray override back to -1, so a test's forced answer of 0 or 1 does not leak
        // into the next test.
        ui::CTrayIcon::SetTrayAvailableForTests(-1);
    }

    // Looks a control up by name anywhere in the window's paint manager, not only inside one
    // device panel.
    ui::CControlUI* Find(const char* name) { return wnd->GetPaintManager().FindControl(name); }
    int Page(const char* tab) {
        auto* t = ui::ControlCast<ui::CTabLayoutUI>(Find(tab), "TabLayout");
        // -100 is returned when the named control is missing or is not a tab layout. No real page
        // index equals it, so a comparison fails visibly instead of crashing.
        return t ? t->GetCurSel() : -100;
    }
    app::CDeviceOptionUI* Tile(int i) { return wnd->GetTile(i); }
    // A tile counts as shown only when it exists and its own visibility flag is set; the parent's
    // visibility is not considered.
    bool TileShown(int i) { return Tile(i) && Tile(i)->IsOwnVisible(); }
    bool WindowVisible() { return wnd->GetHWND() && wnd->GetHWND()->isVisible(); }
    // The no-device page is a control that the window toggles; it is shown exactly when no family
    // tile is visible.
    bool NoDevicePageShown() { return Find("No_device_Link") && Find("No_device_Link")->IsOwnVisible(); }
    // The scanner has run n more cycles (an enumeration, or a look that found nothing changed).
    void WaitPasses(int n) {
        // A cycle is either a full enumeration or a quiet look that found no change. Adding both
        // makes the wait independent of which kind the scanner ran. For example, with 10 cycles so
        // far and n = 3, it waits until the sum reaches 13.
        auto cycles = [&] { return wnd->Scanner()->Passes() + wnd->Scanner()->QuietPasses(); };
        const int start = cycles();
        ASSERT_TRUE(WaitFor([&] { return cycles() >= start + n; }));
    }
    // The path the bus assigned to the model's command collection; tests compare it with the path
    // the device session opened, to learn which of two plugged models was claimed.
    std::string CommandPath(const emu::DeviceModel& m) { return bus->PathOf(m, m.CommandCollection()); }
    // One device object per family exists from the window's creation onward, plugged or not, so
    // these lists have one entry even on an empty bus.
    auto Mice() { return apptest::DevicesOf<devices::COstrivanMouseDevice>(*wnd); }
    auto Keyboards() { return apptest::DevicesOf<devices::COstrivanKeyboardDevice>(*wnd); }
    auto MousePads() { return apptest::DevicesOf<devices::COstrivanMousePadDevice>(*wnd); }
    auto Headsets() { return apptest::DevicesOf<devices::COstrivanRI6533Device>(*wnd); }

    std::shared_ptr<emu::VirtualHidBus> bus;
    std::shared_ptr<apptest::CountingBackend> backend;
    app::CMainWnd* wnd = nullptr;
    int quits = 0;
    FirstShowSize firstShow;
};

TEST_F(MainWindowTest, WithoutDevicesTheNoDevicePageShows) {
    // The SetUp wait has already brought the window to the front, so it is visible even though
    // nothing is plugged in.
    EXPECT_TRUE(WindowVisible());
    EXPECT_EQ(firstShow.size, QSize(app::CMainWnd::kDesignWidth, app::CMainWnd::kDesignHeight))
        << "the window is first shown at its final size";
    EXPECT_TRUE(NoDevicePageShown());
    // Both tab layouts rest on page 0 while no device is selected.
    EXPECT_EQ(Page("device_switch"), 0);
    EXPECT_EQ(Page("device_power_switch"), 0);
    ASSERT_EQ(wnd->GetTileCount(), 4) << "one tile per family, built from the tables";
    EXPECT_EQ(wnd->CountVisibleTiles(), 0);
    EXPECT_EQ(wnd->GetSelectedDevice(), nullptr);
    // Each family's device object and panel exist without hardware; the following checks index [0]
    // safely only because of these asserts.
    ASSERT_EQ(Mice().size(), 1u);
    ASSERT_EQ(Keyboards().size(), 1u);
    ASSERT_EQ(MousePads().size(), 1u);
    ASSERT_EQ(Headsets().size(), 1u);
    EXPECT_EQ(Tile(kMouseTile)->GetDevice(), Mice()[0]);
    EXPECT_EQ(Tile(kHeadsetTile)->GetDevice(), Headsets()[0]);
    EXPECT_EQ(Keyboards()[0]->GetKeyCount(), 126);
    // Index 125 is the last of 126 keys, so a non-null button proves the whole range was bound.
    // LED index 18 is likewise the last of 19 mouse LEDs.
    EXPECT_NE(Keyboards()[0]->KeyButton(125), nullptr) << "the keyboard panel binds all 126 keys";
    EXPECT_NE(Mice()[0]->LedButton(18), nullptr) << "the mouse panel binds all 19 LEDs";
    EXPECT_NE(Headsets()[0]->LedButton(12), nullptr);
    EXPECT_NE(MousePads()[0]->LedButton(14), nullptr);
}

TEST_F(MainWindowTest, TheMousePageShowsTheStoredDpisBeforeAnyMouseAnswered) {
    auto* mouse = Mice()[0];
    // No connect has happened, so every value shown must come from the stored profile, not from a
    // device reply.
    ASSERT_EQ(mouse->ConnectCount(), 0);
    for (int n = 0; n < 6; ++n) {
        ui::CControlUI* edit = mouse->FindSubControl("DPI_edit_" + std::to_string(n));
        ASSERT_NE(edit, nullptr);
        // Each edit shows the stored stage index converted to DPI with the default step, so the
        // text depends on the profile's index and not on a device's minimum DPI.
        EXPECT_EQ(edit->GetText(),
                  std::to_string(devices::mouse::DpiForIndex(mouse->GetStageDpi(n), devices::mouse::kDefaultDpiStep)))
            << "stage " << n;
    }
    // Guards against stages that all show one fixed value: stage 2 of the default profile must
    // differ from 200.
    EXPECT_NE(mouse->FindSubControl("DPI_edit_2")->GetText(), "200") << "stage 2 of the default profile is not 200";
}

TEST_F(MainWindowTest, AReplacedDamagedFileIsToldOnceInAMessageBox) {
    platform::ResetFileNoticesForTests();
    std::vector<std::string> shown;
    // Every modal box is intercepted: its message text is recorded and it is closed with code 0 at
    // once, so the wait below never blocks inside a modal loop.
    ui::WindowImplBase::SetModalHook([&](ui::WindowImplBase* box) {
        shown.push_back(box->GetPaintManager().FindControl("MessageText")->GetText());
        box->Close(0);
    });
    const platform::FileNotice notice{platform::FileNoticeKind::DamagedReplaced, "/data/mouse/Profile1.Json",
                                      "/data/mouse/Profile1.Json.bak", ""};
    // Raised on a worker thread, and once more: the user hears of it once, on the UI thread.
    std::thread([&] { platform::ReportFileNotice(notice); }).join();
    platform::ReportFileNotice(notice);
    EXPECT_TRUE(WaitFor([&] { return shown.size() == 1; }));
    // Extra pumping gives a second, wrongly repeated box time to appear before the count is
    // checked.
    Pump(100);
    // The default hook is restored before the ASSERT, so a failing assert cannot leave a hook
    // behind that refers to the local vector after this function returns.
    ui::WindowImplBase::SetModalHook(DefaultModalHook);
    ASSERT_EQ(shown.size(), 1u);
    // The message names the backup file's name, so the user learns where the damaged copy went.
    EXPECT_NE(shown[0].find("Profile1.Json.bak"), std::string::npos) << shown[0];
}

TEST_F(MainWindowTest, MouseArrivalShowsAndSelectsItsTileAndConnects500msLater) {
    auto mouse = emu::MakeMouse();
    bus->Plug(mouse);
    ASSERT_TRUE(WaitFor([&] { return TileShown(kMouseTile); }));
    auto* device = Mice()[0];
    EXPECT_TRUE(Tile(kMouseTile)->IsSelected());
    EXPECT_EQ(wnd->GetSelectedDevice(), device);
    // Connected means the command channel is open; the session path below shows it is the command
    // collection of this very mouse.
    EXPECT_TRUE(device->IsConnected());
    EXPECT_EQ(device->Session().Command().hid.devicePath, CommandPath(*mouse));
    EXPECT_FALSE(NoDevicePageShown());
    EXPECT_EQ(Page("device_switch"), Tile(kMouseTile)->GetBindIndex());
    EXPECT_TRUE(device->SyncChannelHasPath()) << "the consumer interface feeds the sync channel";
    // Open and connected, but the tile's timer has not fired yet, so no device-info request has
    // reached the emulator.
    EXPECT_EQ(device->ConnectCount(), 0) << "OnConnected waits for the tile's 500 ms timer";
    EXPECT_TRUE(mouse->Requests(emu::cmd::kReadDeviceInfo).empty());

    // Up to 3000 ms for the 500 ms timer, leaving room for a slow event loop.
    ASSERT_TRUE(WaitFor([&] { return device->ConnectCount() == 1; }, 3000));
    EXPECT_EQ(device->LastConnectResult(), 1);
    EXPECT_EQ(mouse->Requests(emu::cmd::kReadDeviceInfo).size(), 1u);
    // The info the device object keeps is byte-for-byte what the emulated mouse answered to the
    // single request.
    EXPECT_EQ(device->GetDeviceInfo().bytes, mouse->DeviceInfo());
}

TEST_F(MainWindowTest, SecondDeviceKeepsSelectionOffersSyncAndRemovalSelectsTheOther) {
    auto mouse = emu::MakeMouse();
    auto pad = emu::MakeMousePad();
    bus->Plug(mouse);
    ASSERT_TRUE(WaitFor([&] { return TileShown(kMouseTile); }));
    // Sync is offered only once two families are attached; with the mouse alone, no device offers
    // it.
    EXPECT_FALSE(Mice()[0]->IsSyncOffered()) << "one device alone has nobody to synchronise with";
    bus->Plug(pad);
    ASSERT_TRUE(WaitFor([&] { return TileShown(kPadTile); }));
    EXPECT_TRUE(Tile(kMouseTile)->IsSelected());
    EXPECT_FALSE(Tile(kPadTile)->IsSelected());
    EXPECT_EQ(wnd->GetSelectedDevice(), Mice()[0]);
    // The casts give the initializer list one common element type, the base class that declares
    // IsSyncOffered.
    for (auto* d : {static_cast<devices::COstrivanUSBDevice*>(Mice()[0]),
                    static_cast<devices::COstrivanUSBDevice*>(Keyboards()[0]),
                    static_cast<devices::COstrivanUSBDevice*>(MousePads()[0]),
                    static_cast<devices::COstrivanUSBDevice*>(Headsets()[0])})
        EXPECT_TRUE(d->IsSyncOffered()) << d->GetClass();
    EXPECT_TRUE(Tile(kMouseTile)->SynchroBox()->IsOwnVisible());
    EXPECT_TRUE(Tile(kPadTile)->SynchroBox()->IsOwnVisible());

    // One box checked alone means nothing to share: it is cleared on the next change.
    Tile(kMouseTile)->SetSynchro(true);
    // Unplugging the mouse leaves the pad alone, so the selection moves to the pad and the lone
    // checked sync box is cleared.
    bus->Unplug(mouse);
    ASSERT_TRUE(WaitFor([&] { return !TileShown(kMouseTile); }));
    EXPECT_TRUE(Tile(kPadTile)->IsSelected());
    EXPECT_EQ(wnd->GetSelectedDevice(), MousePads()[0]);
    EXPECT_EQ(Page("device_switch"), Tile(kPadTile)->GetBindIndex());
    EXPECT_FALSE(Mice()[0]->IsConnected());
    EXPECT_FALSE(Tile(kMouseTile)->IsSynchro());
    // With one device left, sync is withdrawn again.
    EXPECT_FALSE(MousePads()[0]->IsSyncOffered());

    bus->Unplug(pad);
    ASSERT_TRUE(WaitFor([&] { return !TileShown(kPadTile); }));
    // With the last device gone, the window returns to the same state as at start-up: no-device
    // page, page 0 in both layouts, nothing selected.
    EXPECT_TRUE(NoDevicePageShown());
    EXPECT_EQ(Page("device_switch"), 0);
    EXPECT_EQ(Page("device_power_switch"), 0);
    EXPECT_EQ(wnd->GetSelectedDevice(), nullptr);
}

TEST_F(MainWindowTest, TheSyncBoxShowsAndChangesWhetherItsDeviceIsInTheSharedLighting) {
    auto mouse = emu::MakeMouse();
    auto pad = emu::MakeMousePad();
    bus->Plug(mouse);
    bus->Plug(pad);
    ASSERT_TRUE(WaitFor([&] { return Mice()[0]->IsConnected() && MousePads()[0]->IsConnected(); }));
    auto* m = Mice()[0];
    auto* p = MousePads()[0];
    m->SetLightInfo(3, 0, 0); // static, which every device can share
    // The click goes through the paint manager's notify path, as a real click on the same-mode
    // button would.
    wnd->GetPaintManager().SendNotify(m->FindSubControl("deng_same_mode"), "click");
    ASSERT_TRUE(m->IsSyncEnrolled() && p->IsSyncEnrolled());
    // These checks run right after the click with no waiting, so the enrolment and the ticks are
    // updated synchronously.
    EXPECT_TRUE(Tile(kMouseTile)->IsSynchro()) << "same mode ticks every enrolled device's box";
    EXPECT_TRUE(Tile(kPadTile)->IsSynchro());

    // Unticked: the pad leaves the shared lighting, the mouse stays.
    Tile(kPadTile)->SetSynchro(false);
    EXPECT_FALSE(p->IsSyncEnrolled());
    EXPECT_TRUE(m->IsSyncEnrolled());
    EXPECT_FALSE(Tile(kPadTile)->IsSynchro());

    // Ticked again: the pad joins in its own effect number for the shared mode.
    p->SetLightInfo(0, 0, 0);
    // The pad's own mode was set to 0 first, so the expected effect below can only come from
    // re-enrolment, not from a leftover value.
    Tile(kPadTile)->SetSynchro(true);
    EXPECT_TRUE(p->IsSyncEnrolled());
    // The mouse's mode 3 is mapped to a shared mode, and that shared mode back to the pad's effect
    // number; the pad must hold exactly that effect.
    EXPECT_EQ(p->GetLightInfoRecord().mode,
              lighting::EffectOf(lighting::Family::Pad, *lighting::SharedModeOf(lighting::Family::Mouse, 3)));

    // A device that leaves by itself (its own lighting, a profile switch) loses its tick.
    m->SetSyncEnrolled(false);
    // Leaving from the device side updates the tick asynchronously, unlike the direct SetSynchro
    // calls above, hence the wait.
    EXPECT_TRUE(WaitFor([&] { return !Tile(kMouseTile)->IsSynchro(); }));
    EXPECT_TRUE(Tile(kPadTile)->IsSynchro());
}

TEST_F(MainWindowTest, ASecondIdenticalMouseIsIgnored) {
    auto first = emu::MakeMouse();
    auto second = emu::MakeMouse();
    bus->Plug(first);
    ASSERT_TRUE(WaitFor([&] { return TileShown(kMouseTile); }));
    bus->Plug(second);
    // Three scanner cycles give the second mouse every chance to be claimed; the device must still
    // talk to the first mouse's path.
    WaitPasses(3);
    auto* device = Mice()[0];
    EXPECT_EQ(device->Session().Command().hid.devicePath, CommandPath(*first));
    EXPECT_EQ(wnd->CountVisibleTiles(), 1);

    bus->Unplug(second);
    // Removing the duplicate must not disturb the claimed mouse, which stays shown and connected.
    WaitPasses(3);
    EXPECT_TRUE(TileShown(kMouseTile));
    EXPECT_TRUE(device->IsConnected());

    bus->Unplug(first);
    ASSERT_TRUE(WaitFor([&] { return !TileShown(kMouseTile); }));
}

TEST_F(MainWindowTest, AnInterfaceWithAnotherUsagePageIsProbedButNeverClaimed) {
    emu::InterfaceSpec spec = emu::ComboInterface();
    // The vendor collection (usage page 0xFF1C) becomes 0xFF1D; path numbers stay those of the mouse.
    auto& d = spec.descriptor;
    // Scans the report descriptor for the bytes 06 1C FF. That is a two-byte Usage Page item with
    // its value stored low byte first, so 1C FF reads as 0xFF1C; changing the middle byte to 1D
    // gives 0xFF1D.
    for (size_t i = 0; i + 2 < d.size(); ++i)
        if (d[i] == 0x06 && d[i + 1] == 0x1C && d[i + 2] == 0xFF) d[i + 1] = 0x1D;
    // Collection 3's usage page is changed to match the edited descriptor, so the emulator's
    // report and its spec agree.
    spec.collections[3].usagePage = 0xFF1D;
    auto model =
        std::make_shared<emu::DeviceModel>(emu::ModelIdentity{"mouse", 0x0C45, 0x7643, 0x0104, 1}, spec, 3, 2, false);
    bus->Plug(model);
    const std::string path = CommandPath(*model);
    // The scanner must at least open the command path to read the usage page before it can reject
    // the interface.
    ASSERT_TRUE(WaitFor([&] { return backend->Opens(path) >= 1; })) << "probed";
    // The scanner may be inside a probe right now; a leaked probe would never let this reach 0.
    EXPECT_TRUE(WaitFor([&] { return backend->Live(path) == 0; })) << "each probe closes what it opened";
    // Its answer cannot change while it stays plugged: no probe again until something comes or goes.
    const int probes = backend->Opens(path);
    WaitPasses(3);
    EXPECT_EQ(backend->Opens(path), probes);
    EXPECT_FALSE(TileShown(kMouseTile));
    EXPECT_FALSE(Mice()[0]->IsConnected());
    EXPECT_TRUE(NoDevicePageShown());
    // Any arrival counts as a change in the device set, so the unclaimed interface is probed once
    // more.
    bus->Plug(emu::MakeKeyboard());
    ASSERT_TRUE(WaitFor([&] { return backend->Opens(path) > probes; })) << "probed again after a change";
    EXPECT_TRUE(WaitFor([&] { return backend->Live(path) == 0; }));
    EXPECT_FALSE(TileShown(kMouseTile));
}

TEST_F(MainWindowTest, ArrivalsBringTheWindowToTheFrontRemovalsDoNot) {
    // Hidden first, so the window becoming visible again can only come from the arrival.
    wnd->ShowWindow(false);
    const int before = wnd->BringToFrontCount();
    auto mouse = emu::MakeMouse();
    bus->Plug(mouse);
    // Two arrivals: the command interface and the sync interface.
    ASSERT_TRUE(WaitFor([&] { return wnd->BringToFrontCount() == before + 2; }));
    EXPECT_TRUE(WindowVisible());

    wnd->ShowWindow(false);
    bus->Unplug(mouse);
    ASSERT_TRUE(WaitFor([&] { return !TileShown(kMouseTile); }));
    // One more cycle after the tile disappears, so a bring-to-front that came late for the removal
    // would already be counted.
    WaitPasses(1);
    EXPECT_EQ(wnd->BringToFrontCount(), before + 2);
    EXPECT_FALSE(WindowVisible());
}

TEST_F(MainWindowTest, DevicesComeAndGoWhileTheWindowIsAsleep) {
    // The suspend broadcast clears the global awake flag; the scanner must still handle devices
    // while it is clear.
    wnd->SendMessage(app::kWmPowerBroadcast, app::kPbtSuspend, 0);
    ASSERT_FALSE(app::IsAwake());
    auto headset = emu::MakeHeadset();
    bus->Plug(headset);
    ASSERT_TRUE(WaitFor([&] { return TileShown(kHeadsetTile); }));
    EXPECT_TRUE(Headsets()[0]->IsConnected());
    bus->Unplug(headset);
    ASSERT_TRUE(WaitFor([&] { return !TileShown(kHeadsetTile); }));
    // The headset disconnects on removal even while asleep, so no handle remains open on a device
    // that is gone.
    EXPECT_FALSE(Headsets()[0]->IsConnected()) << "no channel stays open on a vanished device";
    wnd->SendMessage(app::kWmPowerBroadcast, app::kPbtResume, 0);
    EXPECT_TRUE(app::IsAwake());
}

TEST_F(MainWindowTest, ShutdownEndsPromptlyWithAWorkerBlockedInIo) {
    auto mouse = emu::MakeMouse();
    bus->Plug(mouse);
    ASSERT_TRUE(WaitFor([&] { return TileShown(kMouseTile); }));
    auto hidDevice = std::make_shared<CHidDevice>();
    // A second handle, opened for reading on the mouse's sync collection, gives the worker
    // something to block on.
    ASSERT_TRUE(hidDevice->OpenHidDevice(bus->PathOf(*mouse, mouse->SyncCollection()), hid::kOpenRead));
    // A slot no worker of the program uses.
    constexpr int kSpareSlot = 5;
    ASSERT_TRUE(wnd->StartWorker(
        kSpareSlot,
        [hidDevice](const platform::Event&) {
            uint8_t report[64];
            size_t got = 0;
            // A timeout of -1 waits without end; only the stop callback below can release this
            // read.
            hidDevice->ReadHidReport(report, sizeof report, -1, got); // no input ever comes
        },
        [hidDevice] { hidDevice->SignalStop(); }));
    // Stopping before the read is pending would test nothing; this wait ensures the worker is
    // really blocked in I/O.
    ASSERT_TRUE(WaitFor([&] { return hidDevice->readPending.load(); }));

    // Collects debug output only while this object lives, so the lines counted below are those
    // written by StopWorkerThreads.
    platform::DebugCapture capture;
    QElapsedTimer t;
    t.start();
    wnd->StopWorkerThreads();
    const qint64 ms = t.elapsed();
    EXPECT_FALSE(capture.Contains(kTimeoutLine));
    // Four matching lines, one for each thread that ended, as listed in the message.
    EXPECT_EQ(capture.Count("所有对象处于激发状态"), 4u)
        << "the scanner, the start-up update check, the sync-light thread and the blocked worker ended";
    EXPECT_TRUE(capture.Contains("错误19")) << "slots without a thread are reported and skipped";
    // If any thread had needed its full 1000 ms grace, the elapsed time would reach at least that.
    EXPECT_LT(ms, 1000) << "nobody waited out the 1000 ms grace";
    EXPECT_FALSE(wnd->IsWorkerRunning(kSpareSlot));
}

TEST_F(MainWindowTest, StopWhileTheScannerWaitsOnAnArrivalNeverDeadlocks) {
    auto mouse = emu::MakeMouse();
    bus->Plug(mouse);
    // Keep the UI thread away from its event loop until the scanner is stuck in its send.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    // Sleeping here, rather than pumping, keeps the UI thread away from its event loop, so the
    // scanner's send of the arrival stays undelivered.
    while (wnd->Bridge().WaitingSends() == 0 && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    // Exactly one send is waiting: the scanner is blocked on the UI thread while the UI thread is
    // about to stop it.
    ASSERT_EQ(wnd->Bridge().WaitingSends(), 1);

    platform::DebugCapture capture;
    wnd->StopWorkerThreads();
    // The capture must hold the scanner's exit line and must not hold the timeout line, so
    // StopWorkerThreads ended the scanner without waiting for the send.
    EXPECT_TRUE(capture.Contains("抓取设备线程设定退出"));
    EXPECT_FALSE(capture.Contains(kTimeoutLine));
    EXPECT_FALSE(wnd->IsWorkerRunning(app::CMainWnd::kScanThreadSlot));
    // Pumping gives the abandoned send a chance to run; it must not show a tile after the scanner
    // has stopped.
    Pump(50);
    EXPECT_EQ(wnd->CountVisibleTiles(), 0) << "the abandoned arrival is not handled afterwards";
}

TEST_F(MainWindowTest, CloseHidesToTheTrayTrayClickBringsItBackExitEnds) {
    // Forces a tray host to be reported, so the close button hides the window instead of
    // minimising it.
    ui::CTrayIcon::SetTrayAvailableForTests(1);
    ui::CControlUI* close = Find("closebtn");
    ASSERT_TRUE(close);
    wnd->GetPaintManager().SendNotify(close, "click");
    EXPECT_FALSE(WindowVisible());
    EXPECT_TRUE(wnd->IsWindow());
    // Hidden to the tray does not mean stopped: the window still exists and the scanner keeps
    // running.
    EXPECT_TRUE(wnd->IsWorkerRunning(app::CMainWnd::kScanThreadSlot));

    // A left-button-up on the tray icon toggles visibility; the messages are posted, so each
    // effect is awaited.
    wnd->PostMessage(app::kWmTrayIcon, 0, ui::kWmLButtonUp);
    ASSERT_TRUE(WaitFor([&] { return WindowVisible(); }));
    wnd->PostMessage(app::kWmTrayIcon, 0, ui::kWmLButtonUp);
    ASSERT_TRUE(WaitFor([&] { return !WindowVisible(); }));
    // The tray menu's "show" item brings it back too (and leaves a shown window alone).
    for (int i = 0; i < 2; ++i) {
        // The loop runs twice: the first "show" brings the hidden window back, and the second must
        // leave an already shown window visible.
        wnd->PostMessage(app::kWmMenuCommand, reinterpret_cast<uintptr_t>(new ui::MenuCmd{"show", "", "", false}));
        ASSERT_TRUE(WaitFor([&] { return WindowVisible(); }));
    }

    // A control named in capitals reaches the same route.
    wnd->ShowWindow(true);
    // A free-standing button sent straight to Notify, so only its name can decide the route; it
    // must match the lower-case no-device OK button.
    ui::CButtonUI shouting;
    shouting.SetName("NODEVICE_OK_BTN");
    ui::TNotifyUI msg;
    msg.sType = "click";
    msg.pSender = &shouting;
    wnd->Notify(msg);
    EXPECT_FALSE(WindowVisible());

    // Exit closes the window, calls the quit handler once and stops the scanner thread.
    wnd->Exit();
    ASSERT_TRUE(WaitFor([&] { return !wnd->IsWindow(); }));
    EXPECT_EQ(quits, 1);
    EXPECT_FALSE(wnd->IsWorkerRunning(app::CMainWnd::kScanThreadSlot));
}

TEST_F(MainWindowTest, WithoutATrayCloseMinimisesAndCtrlQExits) {
    // A desktop without a tray host (Xvfb, some Wayland sessions): hiding would lose the window.
    ui::CTrayIcon::SetTrayAvailableForTests(0);
    wnd->GetPaintManager().SendNotify(Find("closebtn"), "click");
    // Without a tray host, hiding would leave no way back, so close minimises and the window stays
    // on the task bar.
    EXPECT_TRUE(wnd->IsMinimized());
    EXPECT_TRUE(wnd->GetHWND()->isVisible()) << "still on the task bar";
    wnd->ShowNormal();
    // A close from the window manager takes the same route: the window survives and stays
    // minimised.
    wnd->Close(0); // the window manager's close button
    EXPECT_TRUE(wnd->IsWindow());
    EXPECT_TRUE(wnd->IsMinimized());
    wnd->GetPaintManager().SendNotify(Find("nodevice_ok_btn"), "click");
    EXPECT_TRUE(wnd->IsMinimized());

    wnd->ShowNormal();
    // The window is activated so the Ctrl+Q key click reaches it; Ctrl+Q is the exit route when no
    // tray menu exists.
    wnd->GetHWND()->activateWindow();
    QTest::keyClick(wnd->GetHWND(), Qt::Key_Q, Qt::ControlModifier);
    ASSERT_TRUE(WaitFor([&] { return !wnd->IsWindow(); }));
    EXPECT_EQ(quits, 1);
}

TEST_F(MainWindowTest, PageTabsSwitchTheSelectedDevicesPages) {
    auto mouse = emu::MakeMouse();
    bus->Plug(mouse);
    ASSERT_TRUE(WaitFor([&] { return TileShown(kMouseTile); }));
    auto* device = Mice()[0];
    auto* keysTab = ui::ControlCast<ui::COptionUI>(device->FindSubControl("key_Op_tab"), "Option");
    ASSERT_TRUE(keysTab);
    // Selecting the key tab switches the device's kind to 2 and moves its key-function layout to
    // page 1.
    keysTab->Selected(true, true);
    EXPECT_EQ(device->GetKind(), 2);
    auto* keyPages =
        ui::ControlCast<ui::CTabLayoutUI>(device->FindSubControl("device_key_function_switch"), "TabLayout");
    ASSERT_TRUE(keyPages);
    EXPECT_EQ(keyPages->GetCurSel(), 1);
}

TEST_F(MainWindowTest, LightingControlFollowsRequestsAndTheLabel) {
    // The light-request message is registered by name, so another process using the same name gets
    // the same message number.
    const unsigned request = app::RegisterWindowMessage(app::kLightRequestName);
    ui::CControlUI* label = Find("control_light_status");
    ASSERT_TRUE(label);
    // wParam 1 hands lighting off: the window stops controlling it.
    wnd->SendMessage(request, 1, 0);
    EXPECT_FALSE(wnd->IsLightControl());
    // The label speaks the language shown, never a fixed one.
    EXPECT_EQ(label->GetText(), ui::CResourceManager::GetInstance().GetText("light_control_off_text"));
    wnd->ApplyLanguage(1);
    // Language 1 gives the English label and language 0 the other one; switching languages
    // rewrites the label in place.
    EXPECT_EQ(label->GetText(), "Lighting off");
    wnd->ApplyLanguage(0);
    EXPECT_EQ(label->GetText(), "不控制灯光");
    EXPECT_FALSE(Mice()[0]->IsLightingOn());
    EXPECT_FALSE(Keyboards()[0]->IsLightingOn());
    EXPECT_FALSE(MousePads()[0]->IsLightingOn());
    // Lighting is switched off on the mouse, keyboard and pad, but the headset is never told, so
    // it stays on.
    EXPECT_TRUE(Headsets()[0]->IsLightingOn()) << "headsets are not told";
    wnd->SendMessage(request, 2, 1);
    EXPECT_FALSE(wnd->IsLightControl()) << "any other wParam is ignored";
    // Clicking the label takes control back and turns lighting on again.
    wnd->GetPaintManager().SendNotify(label, "click");
    EXPECT_TRUE(wnd->IsLightControl());
    EXPECT_EQ(label->GetText(), "控制灯光");
    EXPECT_TRUE(Mice()[0]->IsLightingOn());
}

TEST_F(MainWindowTest, EveryFamilysPageHasAProfileBarOverItsOwnList) {
    // Tabs each kind shows (1 lighting ... 7 voice effects).
    const struct {
        // Each family's device, with the 1-based numbers of the tabs its page should show; every
        // number from 1 to 7 that is not listed must be hidden.
        devices::COstrivanUSBDevice* device;
        std::vector<int> shown;
    } pages[] = {
        {Mice()[0], {1, 2, 3, 4, 5}},
        {Keyboards()[0], {1, 2, 3, 4}},
        {MousePads()[0], {1}},
        {Headsets()[0], {1, 6, 7}},
    };
    for (const auto& page : pages) {
        panels::CDeviceProfileUI* bar = page.device->ProfilePanel();
        ASSERT_NE(bar, nullptr) << page.device->GetFamilyName();
        // Each profile bar works on its own device's data folder, so families never share profile
        // lists.
        EXPECT_EQ(bar->Store().Folder(), page.device->DeviceDataFolder());
        // On a first start the store holds a single profile and the bar selects it.
        EXPECT_EQ(bar->GetItemCount(), 1) << "a first start makes profile1";
        EXPECT_EQ(bar->GetSelectedIndex(), 0);
        EXPECT_EQ(page.device->GetProfileName(), bar->GetSelectedProfileId())
            << page.device->GetFamilyName() << " works on the chosen profile";
        // The profile list file is written on first start, in that same folder.
        EXPECT_TRUE(QFile::exists(QString::fromStdString(page.device->DeviceDataFolder() + "ProfileList.ini")));
        for (int n = 1; n <= 7; ++n) {
            // kFunctionTabs is 0-based, so tab number n is found at index n - 1.
            ui::CControlUI* tab = page.device->FindSubControl(panels::kFunctionTabs[static_cast<size_t>(n - 1)]);
            ASSERT_NE(tab, nullptr);
            const bool expected = std::find(page.shown.begin(), page.shown.end(), n) != page.shown.end();
            EXPECT_EQ(tab->IsOwnVisible(), expected) << page.device->GetFamilyName() << " tab " << n;
        }
    }
    // Each page's tabs are a group of their own: choosing on one page leaves the others.
    auto* mouseKeys = ui::ControlCast<ui::COptionUI>(Mice()[0]->FindSubControl("key_Op_tab"), "Option");
    auto* keyboardLight = ui::ControlCast<ui::COptionUI>(Keyboards()[0]->FindSubControl("deng_Op_tab"), "Option");
    ASSERT_TRUE(mouseKeys && keyboardLight);
    ASSERT_TRUE(keyboardLight->IsSelected());
    // Selecting the mouse's key tab must leave the keyboard's lighting tab selected; the two pages
    // keep separate option groups.
    mouseKeys->Selected(true, false);
    EXPECT_TRUE(keyboardLight->IsSelected());
}

TEST_F(MainWindowTest, PanelsAnimateWhileTheWindowIsActiveOrUnderThePointer) {
    auto visible = [&] {
        std::vector<bool> out;
        for (const auto& d : wnd->Devices()) out.push_back(d.device->IsPanelVisible());
        return out;
    };
    const std::vector<bool> all(wnd->Devices().size(), true), none(wnd->Devices().size(), false);
    // Bringing the window to the front activates it a little later; let that arrive
    // first, or it would land in the middle of the messages below.
    WaitFor([&] { return wnd->GetHWND()->isActiveWindow(); }, 1000);
    apptest::Pump(20);
    // The window counts as inactive; with the pointer away too, every panel stops animating.
    wnd->SendMessage(platform::kWmActivate, 0);
    EXPECT_EQ(visible(), none);
    wnd->SendMessage(platform::kWmMouseHover);
    EXPECT_EQ(visible(), all);
    wnd->SendMessage(platform::kWmMouseLeave);
    EXPECT_EQ(visible(), none);
    // Activating alone turns animation on, whatever the pointer does.
    wnd->SendMessage(platform::kWmActivate, 1);
    EXPECT_EQ(visible(), all);
    wnd->SendMessage(platform::kWmMouseLeave);
    EXPECT_EQ(visible(), all) << "an active window keeps animating with the pointer elsewhere";

    // The window's own events arrive as those messages (once the window's own activation
    // at its first show has come and gone).
    apptest::Pump(100);
    wnd->SendMessage(platform::kWmActivate, 0);
    // Real Enter and Leave events are sent to the window, which turns them into the hover and
    // leave messages above.
    QEvent enter(QEvent::Enter);
    QCoreApplication::sendEvent(wnd->GetHWND(), &enter);
    ASSERT_TRUE(WaitFor([&] { return visible() == all; }));
    QEvent leave(QEvent::Leave);
    QCoreApplication::sendEvent(wnd->GetHWND(), &leave);
    ASSERT_TRUE(WaitFor([&] { return visible() == none; }));
}

TEST_F(MainWindowTest, ANewScreenDpiIsTakenFrameworkWide) {
    // The DPI is packed as x in the low 16 bits and y in the high 16 bits: 120 | (120 << 16) is
    // 7864440.
    wnd->SendMessage(platform::kWmDpiChanged, 120 | (120 << 16));
    EXPECT_EQ(wnd->GetDpi(), 120);
    // The new DPI reaches the framework-wide paint manager as well, not only this window.
    EXPECT_EQ(ui::CPaintManagerUI::GetDPI(), 120);
    // A zero parameter carries no DPI, so it is ignored and 120 stays.
    wnd->SendMessage(platform::kWmDpiChanged, 0);
    EXPECT_EQ(wnd->GetDpi(), 120) << "no DPI in the message changes nothing";
    wnd->SendMessage(platform::kWmDpiChanged, 96 | (96 << 16));
    EXPECT_EQ(ui::CPaintManagerUI::GetDPI(), 96);
}

// The program started as a user would, where it ends before any window.
struct ProcessRun {
    // Left at -1 and CrashExit when the program failed to start or was killed for running too
    // long, so those cases fail the status checks.
    int code = -1;
    QProcess::ExitStatus status = QProcess::CrashExit;
    QString err;
};
ProcessRun RunZandri(const QStringList& args, const QProcessEnvironment& env) {
    QProcess p;
    p.setProcessEnvironment(env);
    p.start(QString(ZANDRI_BIN_DIR) + "/zandri", args);
    ProcessRun r;
    if (!p.waitForStarted(5000)) return r;
    // Gives the program 15 s; after that it is killed and reaped, so no child outlives the test.
    if (!p.waitForFinished(15000)) {
        p.kill();
        p.waitForFinished(5000);
        return r;
    }
    r.code = p.exitCode();
    r.status = p.exitStatus();
    r.err = QString::fromUtf8(p.readAllStandardError());
    return r;
}

TEST(CommandLine, UnknownOptionsAndMissingDisplayEndWithAClearMessage) {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // Offscreen is set here so the two bad-option runs fail on their arguments, not on a missing
    // display.
    env.insert("QT_QPA_PLATFORM", "offscreen");
    // The process id makes the instance name unique, so parallel test runs do not meet through the
    // same instance.
    env.insert("ZANDRI_INSTANCE_NAME", QString("zandri-cli-%1").arg(QCoreApplication::applicationPid()));
    for (const QStringList& args : {QStringList{"--bogus"}, QStringList{"--exit-after-ms=soon"}}) {
        const ProcessRun r = RunZandri(args, env);
        EXPECT_EQ(r.status, QProcess::NormalExit) << args.join(' ').toStdString();
        // Exit code 2 marks bad usage: both an unknown option and a value for --exit-after-ms that
        // is not a number end this way.
        EXPECT_EQ(r.code, 2) << args.join(' ').toStdString();
        EXPECT_TRUE(r.err.contains("zandri [options]")) << "the usage is printed: " << r.err.toStdString();
    }

    // With every display variable and the platform override removed, the toolkit has nothing to
    // connect to; the program must say so itself and exit normally.
    for (const char* v : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM", "ZANDRI_DEBUG"}) env.remove(v);
    const ProcessRun none = RunZandri({"--simulate"}, env);
    EXPECT_EQ(none.status, QProcess::NormalExit) << "no toolkit abort";
    EXPECT_NE(none.code, 0);
    // The whole trimmed stderr must be this exact line, so no toolkit warning may come with it.
    EXPECT_EQ(none.err.trimmed().toStdString(), "zandri: no display; try `xvfb-run zandri` or `zandrictl`");
}

// One owner per device: while the program runs it holds the device lock a zandrictl of the
// same instance takes before it opens a device itself, and lets go when it ends.
TEST(CommandLine, TheRunningProgramHoldsTheDevices) {
    const QString name = QString("zandri-lock-%1").arg(QCoreApplication::applicationPid());
    ::setenv("ZANDRI_INSTANCE_NAME", name.toUtf8().constData(), 1);
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("QT_QPA_PLATFORM", "offscreen");
    QProcess program;
    program.setProcessEnvironment(env);
    // --exit-after-ms=3000 makes the child end by itself, so the lock's release can be checked
    // after a normal exit.
    program.start(QString(ZANDRI_BIN_DIR) + "/zandri", {"--simulate", "--exit-after-ms=3000"});
    ASSERT_TRUE(program.waitForStarted(5000));
    // Its socket is served once the window is up, after the lock was taken.
    ASSERT_TRUE(WaitFor([] { return QFile::exists(QString::fromStdString(zandrictl::ProgramSocketPath())); }, 10000));
    {
        zandrictl::DeviceLock lock;
        // While the program runs, taking its device lock fails; the inner scope destroys this lock
        // object before the exit wait.
        EXPECT_FALSE(lock.Take(0));
    }
    ASSERT_TRUE(WaitFor([&] { return program.state() == QProcess::NotRunning; }, 15000));
    EXPECT_EQ(program.exitCode(), 0);
    zandrictl::DeviceLock lock;
    // Once the program has ended, the lock is free again.
    EXPECT_TRUE(lock.Take(0));
    ::unsetenv("ZANDRI_INSTANCE_NAME");
}

TEST_F(MainWindowTest, ASecondInstanceHandsOverAndExitsZero) {
    const QString name = QString("zandri-test-%1").arg(QCoreApplication::applicationPid());
    app::SingleInstance first(name);
    // The first instance stands in for a running program: a hand-over posts the instance message
    // with lParam 1 to the window.
    ASSERT_TRUE(first.Listen([this] { wnd->PostMessage(app::InstanceMessage(), 0, 1); }));
    wnd->ShowWindow(false);
    const int before = wnd->BringToFrontCount();

    QProcess second;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("ZANDRI_INSTANCE_NAME", name);
    env.insert("QT_QPA_PLATFORM", "offscreen");
    second.setProcessEnvironment(env);
    second.start(QString(ZANDRI_BIN_DIR) + "/zandri", {});
    ASSERT_TRUE(second.waitForStarted(5000));
    // The second process finds the listener under the same name, hands over and ends on its own,
    // with exit code 0.
    ASSERT_TRUE(WaitFor([&] { return second.state() == QProcess::NotRunning; }, 15000));
    EXPECT_EQ(second.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(second.exitCode(), 0);
    ASSERT_TRUE(WaitFor([&] { return wnd->BringToFrontCount() > before; }));
    EXPECT_TRUE(WindowVisible());
}

// While the window runs it owns the devices: zandrictl's command comes over the socket,
// the open panel shows the new value and the window's own channel writes the mouse.
TEST_F(MainWindowTest, AZandrictlCommandUpdatesTheOpenPanel) {
    auto mouse = emu::MakeMouse();
    bus->Plug(mouse);
    ASSERT_TRUE(WaitFor([&] { return TileShown(kMouseTile); }));
    auto* device = Mice()[0];
    ASSERT_TRUE(WaitFor([&] { return device->ConnectCount() == 1; }, 3000));
    const QString name = QString("zandri-ctl-test-%1").arg(QCoreApplication::applicationPid());
    app::SingleInstance instance(name);
    // The second callback answers each line received on the socket through CtlOwner on this
    // window, so zandrictl reaches the emulated mouse only through the window.
    ASSERT_TRUE(instance.Listen([] {}, [this](const std::string& line) { return app::CtlOwner(*wnd).Handle(line); }));

    // The tool runs without --simulate: only through the window can it reach the emulated mouse.
    auto run = [&](const QStringList& args, QByteArray& out) {
        QProcess ctl;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("ZANDRI_INSTANCE_NAME", name);
        ctl.setProcessEnvironment(env);
        ctl.start(QString(ZANDRI_BIN_DIR) + "/zandrictl", args);
        // EXPECT rather than ASSERT, because an ASSERT cannot return from a lambda that returns
        // int.
        EXPECT_TRUE(ctl.waitForStarted(5000));
        EXPECT_TRUE(WaitFor([&] { return ctl.state() == QProcess::NotRunning; }, 15000));
        // Stdout and stderr are joined, so error messages can be matched in the same buffer.
        out = ctl.readAllStandardOutput() + ctl.readAllStandardError();
        return ctl.exitCode();
    };
    QByteArray out;
    ASSERT_EQ(run({"--json", "dpi", "set", "3", "2400"}, out), 0) << out.toStdString();
    EXPECT_TRUE(out.contains("\"dpi\":2400")) << out.toStdString();
    // Stage numbers on the command line start at 1: "dpi set 3" changes the third stage, whose
    // edit is DPI_edit_2.
    EXPECT_EQ(device->FindSubControl("DPI_edit_2")->GetText(), "2400");
    // The expected byte is the typed DPI converted with the minimum DPI the mouse reported in its
    // device info.
    const int index = devices::mouse::IndexForTypedDpi(2400, device->GetDeviceInfo().minDpi());
    EXPECT_TRUE(WaitFor([&] { return mouse->Config(0, 75)[17] == index; }, 3000)) << "the third stage's byte";

    // The keyboard's device object exists, but no keyboard is plugged in, so the command exits
    // with 3 and names the missing family.
    EXPECT_EQ(run({"light", "set", "--family", "keyboard", "--effect", "1"}, out), 3) << out.toStdString();
    EXPECT_EQ(out, "zandrictl: no keyboard attached\n");

    // A peer's request that is not one is answered as bad arguments, and the window carries on.
    zandrictl::Result r;
    // A line starting with ctl whose body is not a valid request is answered with the usage exit
    // code, and the window keeps handling later commands.
    ASSERT_TRUE(zandrictl::DecodeReply(app::CtlOwner(*wnd).Handle("ctl {\"light\":1}"), r));
    EXPECT_EQ(r.code, zandrictl::kExitUsage);
    EXPECT_EQ(run({"--json", "dpi", "get"}, out), 0) << out.toStdString();
    EXPECT_TRUE(out.contains("\"dpi\":2400")) << out.toStdString();

    // Profiles through the window: an imported copy shows in the open profile bar, and
    // applying it selects it there.
    panels::CDeviceProfileUI* bar = device->ProfilePanel();
    ASSERT_NE(bar, nullptr);
    const int before = bar->GetItemCount();
    const QString file = QDir::tempPath() + QString("/zandri-ctl-%1.json").arg(QCoreApplication::applicationPid());
    ASSERT_EQ(run({"profile", "export", file}, out), 0) << out.toStdString();
    ASSERT_EQ(run({"--json", "profile", "import", file}, out), 0) << out.toStdString();
    QFile::remove(file);
    // The imported copy is appended to the open bar; with before profiles already there, applying
    // it below selects index before.
    EXPECT_EQ(bar->GetItemCount(), before + 1);
    ASSERT_EQ(run({"profile", "apply", QString::fromStdString(bar->Store().Names().back())}, out), 0)
        << out.toStdString();
    EXPECT_EQ(bar->GetSelectedIndex(), before);
    EXPECT_EQ(run({"--json", "info"}, out), 0) << out.toStdString();
    EXPECT_TRUE(out.contains("\"family\":\"mouse\"")) << out.toStdString();

    // A key given a function from the command line shows in the open key list and reaches the
    // mouse's key map through the window's own channel.
    const std::vector<uint8_t> factoryMap = mouse->KeyMap(0);
    int middleSlot = -1;
    // The key map is made of 3-byte slots. The scan finds the slot whose bytes are 10 04 00, the
    // bytes of the factory value 0x100400 that key 3 holds.
    for (size_t s = 0; s + 2 < factoryMap.size() && middleSlot < 0; s += 3)
        if (factoryMap[s] == 0x10 && factoryMap[s + 1] == 0x04 && factoryMap[s + 2] == 0) middleSlot = int(s / 3);
    ASSERT_GE(middleSlot, 0);
    ASSERT_EQ(run({"--json", "key", "set", "3", "back"}, out), 0) << out.toStdString();
    EXPECT_TRUE(out.contains("\"assignment\":\"100800\"")) << out.toStdString();
    // Key 3 on the command line is entry 2 in the 0-based key list; "100800" is its value
    // 0x100800.
    EXPECT_EQ((*device->EditableKeyList())[2].current.Value(), 0x100800);
    auto* keyRows = ui::ControlCast<ui::CListUI>(device->FindSubControl("device_setkeyinfo_list"), "List");
    ASSERT_NE(keyRows, nullptr);
    ASSERT_GT(keyRows->GetCount(), 2);
    auto* row = ui::ControlCast<ui::CContainerUI>(keyRows->GetItemAt(2), "Container");
    ASSERT_NE(row, nullptr);
    EXPECT_EQ(row->FindSubControl("key_info_function")->GetText(),
              ui::CResourceManager::GetInstance().GetText("mouse_key_back"));
    // The new value's bytes 10 08 must reach that same slot in the mouse's key map; the write goes
    // out through the window's own channel.
    EXPECT_TRUE(WaitFor(
        [&] {
            const std::vector<uint8_t> map = mouse->KeyMap(0);
            return map[size_t(3 * middleSlot)] == 0x10 && map[size_t(3 * middleSlot) + 1] == 0x08;
        },
        3000));

    // A macro imported from the command line shows in the open macro editor and the device's list.
    const QString mac = QDir::tempPath() + QString("/zandri-ctl-%1.mac").arg(QCoreApplication::applicationPid());
    {
        QFile f(mac);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        // A macro with no events is enough: the test checks only that the import adds one name.
        f.write(R"({"Events":[]})");
    }
    auto* names = ui::ControlCast<ui::CListUI>(device->FindSubControl("macro_name_list"), "List");
    ASSERT_NE(names, nullptr);
    const int shownBefore = names->GetCount();
    const size_t macrosBefore = device->MacroNames().size();
    ASSERT_EQ(run({"--json", "macro", "import", mac}, out), 0) << out.toStdString();
    QFile::remove(mac);
    EXPECT_EQ(names->GetCount(), shownBefore + 1);
    EXPECT_EQ(device->MacroNames().size(), macrosBefore + 1);

    // The other commands through the window: what they change reaches the mouse, what they
    // read comes back as JSON.
    ASSERT_EQ(run({"--json", "rate", "set", "500"}, out), 0) << out.toStdString();
    EXPECT_TRUE(out.contains("\"rate\":500")) << out.toStdString();
    // 500 Hz is stored as option index 2 at byte 14 of the configuration read.
    EXPECT_TRUE(WaitFor([&] { return mouse->Config(0, 75)[14] == 2; }, 3000)) << "500 Hz is the third option";
    ASSERT_EQ(run({"light", "set", "--colour", "12ab34"}, out), 0) << out.toStdString();
    // Colour 12ab34 puts its first byte, 0x12, at offset 6 and its last, 0x34, at offset 8; the
    // byte between them is not checked.
    EXPECT_TRUE(WaitFor([&] { return mouse->Config(0, 9)[6] == 0x12 && mouse->Config(0, 9)[8] == 0x34; }, 3000));
    const QString exported = QDir::tempPath() + QString("/zandri-ctl-%1-m.mac").arg(QCoreApplication::applicationPid());
    // Taken after the import, so the last name is the macro just imported, which is then exported
    // below.
    const std::string lastMacro = device->MacroNames().back();
    struct Read {
        QStringList args;
        const char* shows;
    };
    // Each read command must exit with 0 and its output must contain the given fragment; reset
    // runs last because it discards the key change checked earlier.
    const Read reads[] = {
        {{"--json", "rate", "get"}, "\"rate\":500"},
        {{"--json", "light", "get"}, "\"colour\":\"12ab34\""},
        {{"--json", "key", "get", "3"}, "\"assignment\":\"100800\""},
        {{"--json", "profile", "list"}, "\"selected\":true"},
        {{"--json", "profile", "show"}, "\"profile\":{"},
        {{"--json", "macro", "list"}, "\"macros\":[{"},
        {{"--json", "macro", "export", QString::fromStdString(lastMacro), exported}, "\"file\":"},
        {{"--json", "profile", "reset"}, "\"selected\":true"},
    };
    for (const Read& r : reads) {
        SCOPED_TRACE(r.args.join(' ').toStdString());
        ASSERT_EQ(run(r.args, out), 0) << out.toStdString();
        EXPECT_TRUE(out.contains(r.shows)) << out.toStdString();
    }
    EXPECT_TRUE(QFile::exists(exported));
    QFile::remove(exported);
    // The reset profile is loaded into the window: the key has its own function again.
    EXPECT_EQ((*device->EditableKeyList())[2].current.Value(), 0x100400);
}

// Started at login with --minimized: the first scan does not show the window; it waits in
// the tray, or minimised where there is no tray host, until the user starts it again.
TEST(MinimizedStart, StaysInTheTrayUntilTheUserOpensIt) {
    // Runs once with a tray host and once without. Each pass builds its own window straight on a
    // bus, without the fixture or the counting backend.
    for (int tray : {1, 0}) {
        SCOPED_TRACE(tray ? "tray host" : "no tray host");
        ui::CTrayIcon::SetTrayAvailableForTests(tray);
        app::SetAwake(true);
        auto bus = std::make_shared<emu::VirtualHidBus>();
        hid::SetBackend(bus);
        auto* wnd = new app::CMainWnd;
        wnd->SetQuitHandler([] {});
        wnd->SetStartMinimized(true);
        ASSERT_TRUE(wnd->Create(nullptr, "Zandri Gaming Mouse"));
        // The first scan counts one bring-to-front even when starting minimised, so the arrival
        // below must push the count past 1.
        ASSERT_TRUE(WaitFor([&] { return wnd->IsInitialised() && wnd->BringToFrontCount() > 0; }));
        auto mouse = emu::MakeMouse();
        bus->Plug(mouse);
        ASSERT_TRUE(WaitFor([&] { return wnd->BringToFrontCount() > 1; })) << "the mouse's arrival";
        // Gives a show that should not happen time to take effect before the visibility check.
        Pump(100);
        QWidget* w = wnd->GetHWND();
        // With a tray the window stays hidden; without one it stays minimised.
        if (tray) EXPECT_FALSE(w->isVisible());
        else EXPECT_TRUE(w->isMinimized());

        // The instance message with lParam 1 is what a second start sends. It shows and restores
        // the window and clears the start-minimised flag.
        wnd->PostMessage(app::InstanceMessage(), 0, 1);
        EXPECT_TRUE(WaitFor([&] { return w->isVisible() && !w->isMinimized(); }));
        EXPECT_FALSE(wnd->StartsMinimized());
        delete wnd;
        // Same cleanup as the fixture's TearDown, repeated for each pass because each pass owns
        // its own window.
        ui::FlushDeferredDeletes();
        hid::SetBackend(nullptr);
    }
    ui::CTrayIcon::SetTrayAvailableForTests(-1);
}

} // namespace
