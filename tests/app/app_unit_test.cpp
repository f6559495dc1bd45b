// Pieces of the shell that need no main window: name routing, the message
// bridge, the scanner cycle, the device base class, the tile and the options.
#include "AppTestSupport.h"
#include "app/App.h"
#include "app/AppMessages.h"
#include "app/CustomControls.h"
#include "app/DeviceOptionUI.h"
#include "app/DeviceScanner.h"
#include "app/MessageBridge.h"
#include "app/NotifyRoutes.h"
#include "app/Simulation.h"
#include "app/SingleInstance.h"
#include "devices/objects/FamilyTraits.h"
#include "devices/objects/MouseDevice.h"
#include "devices/objects/MousePadDevice.h"
#include "devices/objects/OstrivanFamilies.h"
#include "devices/objects/RI6533Device.h"
#include "emulator/Models.h"
#include "emulator/VirtualHidBus.h"
#include "platform/Folders.h"
#include "profiles/JsonFile.h"
#include "ui/UIBuilder.h"
#include "ui/UIControl.h"
#include "ui/UIXml.h"

#include <gtest/gtest.h>
#include <QFile>
#include <QFileInfo>
#include <QKeyEvent>
#include <QObject>
#include <QTemporaryDir>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <thread>

using apptest::WaitFor;

namespace {

// A name with an underscore counts as indexed, and its prefix keeps everything up to and including
// the last underscore. A tail that is not a plain number, such as "x3" or an empty tail, gives
// index 0.
TEST(IndexedNames, SplitAtLastUnderscore) {
    struct Case {
        const char* name;
        bool indexed;
        const char* prefix;
        int index;
    } cases[] = {
        {"DPI_slider_3", true, "DPI_slider_", 3},
        {"DPI_slider_x3", true, "DPI_slider_", 0},
        {"key_125", true, "key_", 125},
        {"closebtn", false, "", 0},
        {"polling_rate_option_", true, "polling_rate_option_", 0},
    };
    for (const auto& c : cases) {
        const app::IndexedName n = app::SplitIndexedName(c.name);
        EXPECT_EQ(n.indexed, c.indexed) << c.name;
        EXPECT_EQ(n.prefix, c.prefix) << c.name;
        EXPECT_EQ(n.index, c.index) << c.name;
    }
}

// Names compare without case, except the five listed below, which match only when exact. The loop
// builds each upper-case form by hand to show that it is refused.
TEST(IndexedNames, CaseRulesAndTheFiveExactNames) {
    EXPECT_TRUE(app::NameMatches("closebtn", "CLOSEBTN"));
    EXPECT_TRUE(app::NameMatches("device_select", "Device_Select"));
    for (const char* exact : {"profile_fun_spread_btn", "macro_inset_moveleftkey_btn", "macro_inset_moverightkey_btn",
                              "macro_inset_moveupkey_btn", "macro_inset_movedownkey_btn"}) {
        std::string upper(exact);
        // The cast to unsigned char keeps toupper defined for every byte value.
        for (char& ch : upper) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
        EXPECT_TRUE(app::NameMatches(exact, exact));
        EXPECT_FALSE(app::NameMatches(exact, upper)) << exact;
    }
}

// DPI_SLIDER_3 fits both the named route dpi_slider_3 and the indexed prefix, and the indexed
// route wins. A sender that only the matcher recognises reaches the matcher, and a name no route
// knows makes Dispatch return false.
TEST(RouteTable, IndexedRowsFirstThenNamesThenMatchers) {
    app::RouteTable table;
    std::string ran;
    // -2 is an index the route would not pass, so an untouched value would show in the check.
    int index = -2;
    table.Add("dpi_slider_3", [&](ui::TNotifyUI&, int) { ran = "named"; });
    table.AddIndexed("DPI_slider_", [&](ui::TNotifyUI&, int n) {
        ran = "indexed";
        index = n;
    });
    ui::CControlUI other;
    table.AddMatcher([&](const ui::TNotifyUI& m) { return m.pSender == &other; },
                     [&](ui::TNotifyUI&, int) { ran = "matcher"; });

    ui::CControlUI slider;
    slider.SetName("DPI_SLIDER_3");
    ui::TNotifyUI msg;
    msg.pSender = &slider;
    ASSERT_TRUE(table.Dispatch(msg));
    EXPECT_EQ(ran, "indexed");
    EXPECT_EQ(index, 3);

    other.SetName("anything");
    msg.pSender = &other;
    ASSERT_TRUE(table.Dispatch(msg));
    EXPECT_EQ(ran, "matcher");

    ui::CControlUI stray;
    stray.SetName("nothing_here");
    msg.pSender = &stray;
    EXPECT_FALSE(table.Dispatch(msg));
}

// --------------------------------------------------------------- message bridge
TEST(MessageBridge, SendFromWorkerWaitsForTheUiThread) {
    std::atomic<int> handled{0};
    // The handler returns msg + w, so the send of 3090 with w 4 must yield 3094.
    app::MessageBridge bridge([&](unsigned msg, uintptr_t w, intptr_t) -> intptr_t {
        ++handled;
        return static_cast<intptr_t>(msg + w);
    });
    std::atomic<bool> done{false};
    intptr_t result = 0;
    app::MessageBridge::SendResult outcome = app::MessageBridge::SendResult::Aborted;
    std::thread worker([&] {
        // Send blocks this worker until the UI thread runs the handler. The null exit event means
        // nothing cuts this send.
        outcome = bridge.Send(3090, 4, 0, nullptr, &result);
        done = true;
    });
    // Spin without serving events: serving them here would run the handler and could
    // finish the send before the waiting count is seen.
    while (bridge.WaitingSends() == 0) std::this_thread::yield();
    // The main thread has served no events yet, so the handler cannot have run.
    EXPECT_FALSE(done.load()); // nothing ran the handler yet: the sender is still waiting
    // WaitFor pumps the Qt loop here, and that pumping is what lets the bridge run the handler on
    // this thread.
    EXPECT_TRUE(WaitFor([&] { return done.load(); }));
    worker.join();
    EXPECT_EQ(outcome, app::MessageBridge::SendResult::Handled);
    EXPECT_EQ(result, 3094);
    EXPECT_EQ(handled.load(), 1);
}

// Setting exit while the worker waits must make Send return Aborted, and the queued message must
// then be dropped, not handled on a later pump.
TEST(MessageBridge, ExitEventCutsASendTheUiThreadNeverServed) {
    std::atomic<int> handled{0};
    app::MessageBridge bridge([&](unsigned, uintptr_t, intptr_t) -> intptr_t { return ++handled; });
    platform::Event exit(true, false);
    app::MessageBridge::SendResult outcome = app::MessageBridge::SendResult::Handled;
    std::thread worker([&] { outcome = bridge.Send(3091, 1, 0, &exit); });
    while (bridge.WaitingSends() == 0) std::this_thread::yield(); // the UI thread serves nothing meanwhile
    exit.Set();
    worker.join();
    EXPECT_EQ(outcome, app::MessageBridge::SendResult::Aborted);
    // Pump gives any leftover delivery 50 ms to show up before handled is checked.
    apptest::Pump(50);
    EXPECT_EQ(handled.load(), 0) << "an abandoned message must not be handled later";
}

// --------------------------------------------------------------- scanner cycle
class RecordingTarget : public app::IScanTarget {
public:
    // Records each synchronous send and reports it handled, so the scanner goes on as if the
    // window took the message.
    bool SendToWindow(unsigned msg, uintptr_t w, const platform::Event&) override {
        sends.emplace_back(msg, w);
        return true;
    }
    void PostToWindow(unsigned msg, uintptr_t, intptr_t) override { posts.push_back(msg); }
    std::vector<std::pair<unsigned, uintptr_t>> sends;
    std::vector<unsigned> posts;
};

// Each test puts a CountingBackend over a fresh virtual bus as the global HID backend, so the
// scanner sees only devices the test plugs. TearDown clears it, so no later test keeps this
// fixture's bus.
class ScannerTest : public ::testing::Test {
protected:
    void SetUp() override {
        bus = std::make_shared<emu::VirtualHidBus>();
        backend = std::make_shared<apptest::CountingBackend>(bus);
        hid::SetBackend(backend);
        slotList = devices::MakeSlotList();
    }
    void TearDown() override { hid::SetBackend(nullptr); }
    std::shared_ptr<emu::VirtualHidBus> bus;
    std::shared_ptr<apptest::CountingBackend> backend;
    std::vector<devices::DeviceSlot> slotList;
    RecordingTarget target;
    platform::Event exit{true, false};
};

TEST_F(ScannerTest, FailedEnumerationSkipsOnePassAndHotPlugGoesOn) {
    auto mouse = emu::MakeMouse();
    bus->Plug(mouse);
    app::DeviceScanner scanner(slotList, target);
    // The first Cycle's enumeration fails. No arrivals are sent, yet the first-pass notice is
    // still posted.
    backend->failNext = 1;
    ASSERT_TRUE(scanner.Cycle(exit));
    EXPECT_EQ(scanner.FailedEnumerations(), 1);
    EXPECT_TRUE(target.sends.empty());
    ASSERT_EQ(target.posts.size(), 1u) << "the first-pass notice still shows the window";
    EXPECT_EQ(target.posts[0], app::InstanceMessage());

    // CountingBackend cleared failNext, so this cycle enumerates for real.
    ASSERT_TRUE(scanner.Cycle(exit));
    // Command (slot 2) and sync (slot 3) interfaces of the mouse arrive on the next pass.
    ASSERT_EQ(target.sends.size(), 2u);
    EXPECT_EQ(target.sends[0], std::make_pair(app::kWmDeviceArrival, uintptr_t(3)));
    EXPECT_EQ(target.sends[1], std::make_pair(app::kWmDeviceArrival, uintptr_t(2)));
    EXPECT_EQ(target.posts.size(), 1u) << "the notice is posted once";
    // An arrival fills the slot's connected flag and path before the send.
    EXPECT_TRUE(slotList[2].connected && !slotList[2].path.empty());

    // After the unplug, removals come in the opposite slot order to the arrivals (2, then 3), and
    // slot 2 loses its path.
    bus->Unplug(mouse);
    ASSERT_TRUE(scanner.Cycle(exit));
    ASSERT_EQ(target.sends.size(), 4u);
    EXPECT_EQ(target.sends[2], std::make_pair(app::kWmDeviceRemoval, uintptr_t(2)));
    EXPECT_EQ(target.sends[3], std::make_pair(app::kWmDeviceRemoval, uintptr_t(3)));
    EXPECT_FALSE(slotList[2].connected);
    EXPECT_TRUE(slotList[2].path.empty());
}

// The poll stays at 100 ms, so a pass while nothing changes must cost no enumeration and
// no presence probe, and plugging, unplugging and replugging must still be found.
TEST_F(ScannerTest, QuietPassesEnumerateNothingAndPlugAndUnplugAreStillFound) {
    app::DeviceScanner scanner(slotList, target);
    // quiet runs the given number of cycles and compares the enumeration, probe and send counts
    // with the values taken before, expecting none to grow.
    auto quiet = [&](int cycles) {
        const int enumerations = backend->enumerations, probes = backend->presenceProbes;
        const size_t sends = target.sends.size();
        for (int i = 0; i < cycles; ++i) ASSERT_TRUE(scanner.Cycle(exit));
        EXPECT_EQ(backend->enumerations, enumerations) << "nothing changed: no enumeration";
        EXPECT_EQ(backend->presenceProbes, probes) << "nothing changed: no presence probe";
        EXPECT_EQ(target.sends.size(), sends);
    };
    ASSERT_TRUE(scanner.Cycle(exit)); // the first pass: nothing plugged
    quiet(5);
    // QuietPasses counts the five cycles just run, and the first pass is not among them.
    EXPECT_EQ(scanner.QuietPasses(), 5);

    auto keyboard = emu::MakeKeyboard();
    bus->Plug(keyboard);
    ASSERT_TRUE(scanner.Cycle(exit));
    const size_t arrivals = target.sends.size();
    ASSERT_GT(arrivals, 0u);
    // A plug produces only arrivals, however many interfaces the keyboard has.
    for (const auto& [msg, slot] : target.sends) EXPECT_EQ(msg, app::kWmDeviceArrival);
    quiet(3);

    bus->Unplug(keyboard);
    ASSERT_TRUE(scanner.Cycle(exit));
    // The unplug sends one removal for each earlier arrival, so the total doubles.
    ASSERT_EQ(target.sends.size(), 2 * arrivals);
    for (size_t i = arrivals; i < target.sends.size(); ++i) EXPECT_EQ(target.sends[i].first, app::kWmDeviceRemoval);
    // This extra cycle is allowed to do work, so quiet starts counting only after it.
    ASSERT_TRUE(scanner.Cycle(exit)); // the freed slots are looked at once more
    quiet(3);

    // Replugging the same virtual device must be found again after quiet passes, which brings the
    // sends to three times the arrival count.
    bus->Plug(keyboard); // the same device back
    ASSERT_TRUE(scanner.Cycle(exit));
    ASSERT_EQ(target.sends.size(), 3 * arrivals);
    EXPECT_EQ(target.sends.back().first, app::kWmDeviceArrival);
    quiet(3);
}

// A Cycle entered with exit already set returns false before it counts a pass.
TEST_F(ScannerTest, ExitEventEndsTheThreadAtTheTopOfACycle) {
    app::DeviceScanner scanner(slotList, target);
    exit.Set();
    EXPECT_FALSE(scanner.Cycle(exit));
    EXPECT_EQ(scanner.Passes(), 0);
}

// --------------------------------------------------------------- device base class
constexpr const char* kPanelXml = R"(<OstrivanMouseDevice name="dev">
  <SelectPanel name="panel">
    <DeviceKeyButton name="key_0" userdata="light_0"/>
    <DeviceKeyButton name="key_5" userdata="light_18"/>
    <DeviceKeyButton name="key_7" userdata="light_3"/>
    <DeviceKeyButton name="logo" userdata="light_0_logo"/>
    <DeviceKeyButton name="KEY_2" userdata="light_19"/>
    <Button name="key_1" userdata="light_1"/>
  </SelectPanel>
  <TabLayout name="device_function_switch"><Control/><Control/><Control/></TabLayout>
  <TabLayout name="device_key_function_switch"><Control/><Control/><Control/></TabLayout>
  <Label name="device_tishi_info"/>
</OstrivanMouseDevice>)";

// Builds controls through the main window's factory, so the custom tags in kPanelXml resolve.
struct Factory : ui::IDialogBuilderCallback {
    ui::CControlUI* CreateControl(std::string_view tag) override { return app::CreateMainWindowControl(tag, nullptr); }
};

// Takes ownership only when the root is an OstrivanMouseDevice. Otherwise it deletes the built
// tree and returns null.
std::unique_ptr<devices::COstrivanMouseDevice> BuildMouse(const char* xml = kPanelXml) {
    Factory f;
    ui::CDialogBuilder b;
    ui::CControlUI* root = b.Create(xml, {}, &f);
    auto* dev = ui::ControlCast<devices::COstrivanMouseDevice>(root, "OstrivanMouseDevice");
    if (!dev) {
        delete root;
        return nullptr;
    }
    // The layout file and both counts must be set before BuildDeviceUI, which binds buttons
    // against them. With an empty layout file the counts are cleared, as the
    // EmptyLayoutFileClearsTheCounts test shows.
    dev->SetLayoutFile("XML\\DeviceXml\\mousedevice.xml");
    dev->SetKeyCount(6);
    dev->SetLightCount(19);
    dev->BuildDeviceUI();
    return std::unique_ptr<devices::COstrivanMouseDevice>(dev);
}

// A pushed frame sets each bound LED button's background from its entry, and the invalidate counts
// show that only changed entries repaint.
TEST(DevicePreview, LedButtonsShowTheFramesOwnColoursAndRepaintOnlyWhatMoved) {
    auto dev = BuildMouse();
    ASSERT_TRUE(dev);
    ui::CControlUI* led3 = dev->LedButton(3);
    ui::CControlUI* led18 = dev->LedButton(18);
    ASSERT_TRUE(led3 && led18);
    // A frame entry holds red, green, blue (bytes 0, 1, 2) and a brightness (byte 3).
    dev->SetLedValue(3, 0x8000FF00); // green
    dev->SetLedValue(18, 0xFF0000FF); // red
    dev->PushLightFrame();
    EXPECT_EQ(led3->GetBkColor(), 0x8000FF00u) << "green shows as green";
    EXPECT_EQ(led18->GetBkColor(), 0xFFFF0000u) << "red shows as red";

    // Pushing a frame that did not move repaints nothing.
    const int before3 = led3->GetInvalidateCount(), before18 = led18->GetInvalidateCount();
    dev->PushLightFrame();
    // Setting an entry to the value it already holds counts as no change.
    dev->SetLedValue(3, 0x8000FF00);
    dev->PushLightFrame();
    EXPECT_EQ(led3->GetInvalidateCount(), before3);
    EXPECT_EQ(led18->GetInvalidateCount(), before18);

    // A hidden panel paints nothing; shown again, only the LED that changed repaints.
    dev->SetPanelVisible(false);
    dev->SetLedValue(3, 0x80FF0000); // blue
    dev->PushLightFrame();
    EXPECT_EQ(led3->GetInvalidateCount(), before3);
    // Shown again, the panel repaints LED 3 exactly once for the change made while it was hidden
    // and leaves LED 18 alone.
    dev->SetPanelVisible(true);
    dev->PushLightFrame();
    EXPECT_EQ(led3->GetBkColor(), 0x800000FFu) << "blue shows as blue";
    EXPECT_EQ(led3->GetInvalidateCount(), before3 + 1);
    EXPECT_EQ(led18->GetInvalidateCount(), before18);
}

// Key buttons bind through the key_ prefix, with case ignored, on DeviceKeyButton children whose
// index is below keyCount. LED buttons bind through light_N user data, so key_7 still becomes LED
// 3, while user data with text after the number binds nothing.
TEST(DeviceBase, BindsKeyAndLedButtonsByIndexedNameAndUserData) {
    auto dev = BuildMouse();
    ASSERT_TRUE(dev);
    EXPECT_EQ(dev->KeyButton(0)->GetName(), "key_0");
    EXPECT_EQ(dev->KeyButton(5)->GetName(), "key_5");
    EXPECT_EQ(dev->KeyButton(2)->GetName(), "KEY_2") << "the prefix compares without case";
    EXPECT_EQ(dev->KeyButton(1), nullptr) << "only DeviceKeyButton children bind";
    EXPECT_EQ(dev->KeyButton(7), nullptr) << "key_7 lies beyond keyCount 6";
    EXPECT_EQ(dev->LedButton(3)->GetName(), "key_7") << "its light_ user data still binds the LED";
    EXPECT_EQ(dev->LedButton(18)->GetName(), "key_5");
    EXPECT_EQ(dev->LedButton(0)->GetName(), "key_0") << "light_0_logo is not an LED binding";
    EXPECT_EQ(dev->GetPreviewControl()->GetName(), "panel");
}

// BuildDeviceUI without a layout file resets both counts to 0, so LED lookups then return null.
TEST(DeviceBase, EmptyLayoutFileClearsTheCounts) {
    devices::COstrivanMousePadDevice pad;
    pad.SetKeyCount(4);
    pad.SetLightCount(15);
    pad.BuildDeviceUI();
    EXPECT_EQ(pad.GetKeyCount(), 0);
    EXPECT_EQ(pad.GetLightCount(), 0);
    EXPECT_EQ(pad.LedButton(0), nullptr);
}

// Indexes outside 0 to lightCount-1 are ignored when set and read as 0. EffectOff zeroes every
// entry.
TEST(DeviceBase, LedValuesOutsideTheFrameAreIgnored) {
    devices::COstrivanMousePadDevice pad;
    pad.SetLightCount(15);
    pad.SetLedValue(14, 0x80112233);
    EXPECT_EQ(pad.GetLedValue(14), 0x80112233u);
    pad.SetLedValue(-1, 7);
    pad.SetLedValue(15, 7);
    EXPECT_EQ(pad.GetLedValue(-1), 0u);
    EXPECT_EQ(pad.GetLedValue(15), 0u);
    pad.EffectOff();
    EXPECT_EQ(pad.GetLedValue(14), 0u);
}

// Each kind picks a page in both tab layouts, and only kind 2 shows the tip label. Kinds 1 and 9
// leave both layouts on page 0.
TEST(DeviceBase, SetKindSelectsTheFunctionPages) {
    auto dev = BuildMouse();
    ASSERT_TRUE(dev);
    auto* fn = ui::ControlCast<ui::CTabLayoutUI>(dev->FindSubControl("device_function_switch"), "TabLayout");
    auto* key = ui::ControlCast<ui::CTabLayoutUI>(dev->FindSubControl("device_key_function_switch"), "TabLayout");
    ui::CControlUI* tip = dev->FindSubControl("device_tishi_info");
    struct Case {
        int kind, fnPage, keyPage;
        bool tip;
    } cases[] = {{2, 0, 1, true},  {6, 0, 1, false}, {5, 2, 1, false}, {4, 0, 2, false},
                 {3, 1, 2, false}, {7, 1, 2, false}, {1, 0, 0, false}, {9, 0, 0, false}};
    for (const auto& c : cases) {
        dev->SetKind(c.kind);
        EXPECT_EQ(dev->GetKind(), c.kind);
        EXPECT_EQ(fn->GetCurSel(), c.fnPage) << "kind " << c.kind;
        EXPECT_EQ(key->GetCurSel(), c.keyPage) << "kind " << c.kind;
        EXPECT_EQ(tip->IsOwnVisible(), c.tip) << "kind " << c.kind;
    }
}

// Writes the macro and light files into the family's data folder. The load reads every macro name,
// but user light names only from LightInfo entry 2, the index given to SetFamilyIndex, so
// "keyboard list" in entry 0 is skipped.
TEST(DeviceBase, LoadMacroAndLightListsReadsTheFamilyFiles) {
    devices::COstrivanMousePadDevice pad;
    pad.SetFamilyName("MousePad");
    pad.SetFamilyIndex(2);
    const std::string folder = pad.DeviceDataFolder();
    Json::Value macros;
    macros["MacroInfo"][0]["MacroName"] = "burst";
    macros["MacroInfo"][1]["MacroName"] = "宏二";
    // The test requires 0, the return value of a successful write.
    ASSERT_EQ(profiles::wirtejsonFile(folder + "kelto_macro.config", macros), 0);
    Json::Value lights;
    lights["LightInfo"][0][0]["LightName"] = "keyboard list";
    lights["LightInfo"][2][0]["LightName"] = "sunset";
    ASSERT_EQ(profiles::wirtejsonFile(folder + "kelto_light.config", lights), 0);

    pad.LoadMacroAndLightLists();
    EXPECT_EQ(pad.MacroNames(), (std::vector<std::string>{"burst", "宏二"}));
    EXPECT_EQ(pad.UserLightNames(), (std::vector<std::string>{"sunset"}));
    // The default and area light lists come from the shipped resource file, again using entry 2.
    const Json::Value def = profiles::ReadJson(platform::DefaultDataFolder() + "default_light.json");
    ASSERT_TRUE(def.isObject()) << "DefaultData/default_light.json is part of the resources";
    EXPECT_EQ(pad.DefaultLightNames().size(), def["DefaultLightName"][2].size());
    EXPECT_EQ(pad.DefaultLightVisible().size(), pad.DefaultLightNames().size());
    EXPECT_EQ(pad.AreaLightNames().size(), def["AreaLightName"][2].size());

    // A file that cannot be read leaves its list as it was.
    std::remove((folder + "kelto_macro.config").c_str());
    pad.LoadMacroAndLightLists();
    EXPECT_EQ(pad.MacroNames().size(), 2u);
}

// --------------------------------------------------------------- factory and registry
TEST(ControlFactory, TagsMatchWithoutCaseAndUnknownTagsYieldNothing) {
    struct Case {
        const char* tag;
        const char* cls;
    } cases[] = {{"selectpanel", "SelectPanel"},
                 {"DEVICEKEYBUTTON", "DeviceKeyButton"},
                 {"OstrivanMouseDevice", "OstrivanMouseDevice"},
                 {"ostrivankeyboarddevice", "OstrivanKeyboardDevice"},
                 {"OstrivanMousePadDevice", "OstrivanMousePadDevice"},
                 {"ostrivanri6533device", "OstrivanRI6533Device"}};
    for (const auto& c : cases) {
        std::unique_ptr<ui::CControlUI> ctl(app::CreateMainWindowControl(c.tag, nullptr));
        ASSERT_TRUE(ctl) << c.tag;
        EXPECT_EQ(ctl->GetClass(), c.cls);
    }
    EXPECT_EQ(app::CreateMainWindowControl("NoSuchControl", nullptr), nullptr);
}

TEST(ControlFactory, RegistryHoldsTheCustomClassesInOrder) {
    // RegisterCustomControls returns the registered class names in order, and afterwards the
    // factory can create the tile class from a lower-case name.
    const auto names = app::RegisterCustomControls();
    ASSERT_EQ(names.size(), 23u);
    EXPECT_EQ(names.front(), "CCircleProgressUI");
    EXPECT_EQ(names[7], "CDeviceOptionUI");
    EXPECT_EQ(names.back(), "COstrivanRI6533Device");
    std::unique_ptr<ui::CControlUI> tile(ui::CControlFactory::GetInstance().CreateControl("cdeviceoptionui"));
    ASSERT_TRUE(tile);
    EXPECT_EQ(tile->GetClass(), "DeviceOption");
}

// --------------------------------------------------------------- tile
TEST(DeviceTile, IconsFollowTheFamilyAndSynchroniseBox) {
    ui::CDialogBuilder b;
    std::unique_ptr<ui::CControlUI> root(b.Create("XML\\CustomControlXML\\DeviceOption.xml"));
    auto* tile = ui::ControlCast<app::CDeviceOptionUI>(root.get(), "DeviceOption");
    ASSERT_TRUE(tile) << "DeviceOption.xml builds a CDeviceOptionUI";
    ASSERT_TRUE(tile->SelectOption() && tile->SynchroBox() && tile->NameLabel());
    EXPECT_EQ(tile->NormalIcon(), "common/device_ico/unknow_device_normal.png") << "a new tile starts unknown";

    // Every family names icons the skin has; an empty stem keeps the unknown-device icons.
    for (const devices::FamilyTraits& f : devices::BuiltInCatalog().families) {
        tile->SetIcons(std::string(f.tileIcon), std::string(f.tileNameKey));
        const std::string normal = "common/device_ico/" + std::string(f.tileIcon) + "_device_normal.png";
        EXPECT_EQ(tile->SelectOption()->GetNormalImage(), normal) << f.familyName;
        for (const std::string& icon : {tile->NormalIcon(), tile->SelectedIcon()})
            EXPECT_TRUE(QFile::exists(QString::fromStdString(ui::ResolveSkinPath(icon)))) << icon;
    }
    // With an empty stem, the test expects the hd icon.
    tile->SetIcons("", "");
    EXPECT_EQ(tile->SelectOption()->GetNormalImage(), "common/device_ico/hd_device_normal.png");
    tile->SetIcons("ms", "ms_device_name_text");
    tile->SetSynchro(true);
    EXPECT_TRUE(tile->IsSynchro());
    EXPECT_EQ(tile->SelectOption()->GetNormalImage(), "common/device_ico/ms_device_synchro_normal.png");
    tile->SetSynchro(false);
    EXPECT_EQ(tile->SelectOption()->GetNormalImage(), "common/device_ico/ms_device_normal.png");
    // A negative page leaves the power index at -1.
    tile->SetPowerPage("device_power_switch", -1);
    EXPECT_EQ(tile->GetPowerIndex(), -1) << "a negative power page is not stored";
}

// --------------------------------------------------------------- options
TEST(AppOptions, SimulateFamiliesScriptAndErrors) {
    auto o = app::ParseOptions({"--simulate=mouse,pad", "--script=500:unplug:mouse", "--exit-after-ms=100"});
    EXPECT_TRUE(o.simulate);
    EXPECT_EQ(o.simulateFamilies, (std::vector<std::string>{"mouse", "pad"}));
    EXPECT_EQ(o.simulateScript, "500:unplug:mouse");
    EXPECT_EQ(o.exitAfterMs, 100);
    EXPECT_TRUE(o.error.empty());
    EXPECT_FALSE(app::ParseOptions({"--simulate=toaster"}).error.empty());
    EXPECT_FALSE(app::ParseOptions({"--script=1:plug:mouse"}).error.empty()) << "a script needs --simulate";
    EXPECT_FALSE(app::ParseOptions({"-platform", "offscreen"}).simulate) << "without --simulate: hidraw";
    EXPECT_FALSE(o.minimized);
    const auto login = app::ParseOptions({"--minimized"});
    EXPECT_TRUE(login.minimized) << "the autostart entry's option";
    EXPECT_TRUE(login.error.empty());
}

// Without --sdk-server the port is -1. The bare option gives port 6742 on address 127.0.0.1. Ports
// 0 and 65536, an empty value and trailing text are refused, and --sdk-address alone is an error.
TEST(AppOptions, TheSdkServerIsOffUnlessAskedForAndTakesAPortAndAnAddress) {
    EXPECT_EQ(app::ParseOptions({}).sdkPort, -1);
    EXPECT_EQ(app::ParseOptions({"--sdk-server"}).sdkPort, 6742);
    const auto o = app::ParseOptions({"--sdk-server=7000", "--sdk-address=0.0.0.0"});
    EXPECT_EQ(o.sdkPort, 7000);
    EXPECT_EQ(o.sdkAddress, "0.0.0.0");
    EXPECT_TRUE(o.error.empty());
    EXPECT_EQ(app::ParseOptions({"--sdk-server"}).sdkAddress, "127.0.0.1") << "this machine only by default";
    for (const char* bad : {"--sdk-server=0", "--sdk-server=65536", "--sdk-server=", "--sdk-server=80x"})
        EXPECT_FALSE(app::ParseOptions({bad}).error.empty()) << bad;
    EXPECT_FALSE(app::ParseOptions({"--sdk-address=0.0.0.0"}).error.empty()) << "an address needs the server";
}

// Qt's own options pass, some in both the separate and the = forms. -platform needs a separate
// value, so -platform=xcb and a trailing -platform fail, and -style with nothing after it fails as
// well.
TEST(AppOptions, QtOptionsPassUnknownOnesAndBadValuesAreErrors) {
    const struct {
        std::vector<std::string> args;
        bool ok;
    } kCases[] = {
        {{"-platform", "xcb"}, true},
        {{"--platform", "offscreen"}, true},
        {{"-style", "fusion"}, true},
        {{"-style=fusion"}, true},
        {{"-reverse", "--simulate"}, true},
        {{"-display", ":1"}, true},
        {{"-name", "z"}, true},
        {{"--exit-after-ms=0"}, true},
        {{"--simulate=mouse,"}, true},
        {{"--bogus"}, false},
        {{"-bogus"}, false},
        {{"bogus"}, false},
        {{"-platform"}, false},
        {{"--simulate", "-style"}, false},
        {{"-platform=xcb"}, false},
        {{"--exit-after-ms=abc"}, false},
        {{"--exit-after-ms=-5"}, false},
        {{"--exit-after-ms="}, false},
        {{"--report-startup=1"}, false},
    };
    for (const auto& k : kCases) {
        std::string line;
        for (const auto& a : k.args) line += a + " ";
        EXPECT_EQ(app::ParseOptions(k.args).error.empty(), k.ok) << line << app::ParseOptions(k.args).error;
    }
    // The word after -platform is consumed as its value, so a --simulate after it is still read as
    // ours.
    EXPECT_EQ(app::ParseOptions({"-platform", "vnc", "--simulate"}).platform, "vnc");
    EXPECT_TRUE(app::ParseOptions({"-platform", "vnc", "--simulate"}).simulate) << "a Qt value is not taken as ours";
}

// -platform overrides QT_QPA_PLATFORM, and a ';' list such as wayland;xcb is tried in order until
// one entry has its display. Text after a colon is ignored, offscreen and vnc need no display, and
// xcb needs DISPLAY.
TEST(AppOptions, DisplayCheckFollowsThePlatformTheToolkitWouldPick) {
    const struct {
        app::DisplayEnv env; // DISPLAY, WAYLAND_DISPLAY, QT_QPA_PLATFORM, -platform
        bool ok;
    } kCases[] = {
        {{"", "", "", ""}, false},
        {{":0", "", "", ""}, true},
        {{"", "wayland-0", "", ""}, true},
        {{"", "", "xcb", ""}, false},
        {{"", "wayland-0", "xcb", ""}, false},
        {{":0", "", "wayland", ""}, false},
        {{"", "", "wayland-egl", ""}, false},
        {{":0", "", "wayland;xcb", ""}, true},
        {{"", "", "wayland;xcb", ""}, false},
        {{"", "", "offscreen", ""}, true},
        {{"", "", "vnc:size=800x600", ""}, true},
        {{"", "", "xcb:nomitshm", ""}, false},
        {{"", "", "offscreen", "xcb"}, false},
        {{"", "", "xcb", "offscreen"}, true},
        {{"", "", ";", ""}, false},
    };
    for (const auto& k : kCases) {
        EXPECT_EQ(app::CanOpenDisplay(k.env), k.ok)
            << "DISPLAY=" << k.env.display << " WAYLAND_DISPLAY=" << k.env.waylandDisplay
            << " QT_QPA_PLATFORM=" << k.env.qpaPlatform << " -platform " << k.env.platformOption;
    }
}

// --------------------------------------------------------------- --simulate controls
TEST(Simulation, ScriptAndShortcutsPlugAndUnplug) {
    // The named families are plugged at once, and the simulation's bus becomes the global HID
    // backend.
    app::Simulation sim({"mouse", "hd"});
    EXPECT_TRUE(sim.IsPlugged("mouse"));
    EXPECT_TRUE(sim.IsPlugged("HD"));
    EXPECT_FALSE(sim.IsPlugged("keyboard"));
    EXPECT_EQ(hid::GetBackend().get(), &sim.Bus());

    EXPECT_FALSE(sim.Schedule("10:unplug:toaster"));
    EXPECT_FALSE(sim.Schedule("soon:unplug:mouse"));
    EXPECT_FALSE(sim.Schedule("10:drop:mouse"));
    // Script entries are time:action:family joined by ';', and the family may be given by a short
    // name such as ms or kb.
    ASSERT_TRUE(sim.Schedule("10:unplug:ms;20:plug:kb"));
    // The script runs on timers, so the checks wait on the event loop.
    ASSERT_TRUE(WaitFor([&] { return !sim.IsPlugged("mouse") && sim.IsPlugged("keyboard"); }));
    std::vector<std::string> paths;
    sim.Bus().Enumerate(paths);
    EXPECT_TRUE(std::none_of(paths.begin(), paths.end(), [](const std::string& p) {
        return p.find("pid_7643") != std::string::npos;
    })) << "the unplugged mouse left the bus";

    sim.InstallShortcuts();
    QObject target;
    QKeyEvent press(QEvent::KeyPress, Qt::Key_3, Qt::ControlModifier | Qt::ShiftModifier);
    QCoreApplication::sendEvent(&target, &press);
    EXPECT_TRUE(sim.IsPlugged("MousePad")) << "Ctrl+Shift+3 toggles the mouse pad";
    // The second press sends Key_NumberSign, the key Shift+3 yields on a US layout, and it is
    // expected to toggle the same family.
    QKeyEvent again(QEvent::KeyPress, Qt::Key_NumberSign, Qt::ControlModifier | Qt::ShiftModifier);
    QCoreApplication::sendEvent(&target, &again);
    EXPECT_FALSE(sim.IsPlugged("MousePad"));
    // Clears the global backend, so later tests do not keep the simulation's bus.
    hid::SetBackend(nullptr);
}

} // namespace

// --------------------------------------------------------------- single instance
namespace {
// Sets $XDG_RUNTIME_DIR for one test and puts the old value back.
struct RuntimeDirScope {
    // Remembers whether the variable existed, so the destructor unsets it rather than setting it
    // to empty.
    RuntimeDirScope() : had(qEnvironmentVariableIsSet("XDG_RUNTIME_DIR")), saved(qgetenv("XDG_RUNTIME_DIR")) {}
    ~RuntimeDirScope() {
        if (had) qputenv("XDG_RUNTIME_DIR", saved);
        else qunsetenv("XDG_RUNTIME_DIR");
    }
    void Set(const QTemporaryDir& d) { qputenv("XDG_RUNTIME_DIR", d.path().toUtf8()); }
    bool had;
    QByteArray saved;
};
} // namespace

TEST(SingleInstance, OneInstancePerUserOtherUsersStartTheirOwn) {
    // The process id in the name keeps test processes running at the same time apart.
    const QString name = QString("zandri-guard-%1").arg(QCoreApplication::applicationPid());
    QTemporaryDir userA, userB; // two users' runtime folders
    RuntimeDirScope env;
    env.Set(userA);
    int activations = 0;
    app::SingleInstance first(name);
    // With no instance running yet, the hand-over fails within 200 ms and this start becomes the
    // listener.
    ASSERT_FALSE(first.HandOverToRunning(200));
    ASSERT_TRUE(first.Listen([&] { ++activations; }));

    // Only the runtime folder changes, so otherwise identical names for another user neither reach
    // the first instance nor block it.
    env.Set(userB);
    app::SingleInstance otherUser(name);
    EXPECT_FALSE(otherUser.HandOverToRunning(200)) << "another user's instance must not stop this start";
    EXPECT_TRUE(otherUser.Listen([] {}));

    env.Set(userA);
    app::SingleInstance second(name);
    // The same user's second start reaches the first listener and fires its activation callback
    // once.
    EXPECT_TRUE(second.HandOverToRunning(1000)) << "the same user's second start hands over";
    EXPECT_TRUE(WaitFor([&] { return activations == 1; }));
}

// With an explicit folder, the socket is folder/name. A leftover file nobody answers on is
// replaced, the socket grants no group or other access, and a symbolic link in place of the folder
// makes Listen refuse.
TEST(SingleInstance, PrivateSocketFolderAndStaleSockets) {
    QTemporaryDir tmp;
    const QString folder = tmp.path() + "/zandri-test"; // the fallback folder, not there yet
    app::SingleInstance guard("guard", folder);
    EXPECT_EQ(guard.SocketPath(), folder + "/guard");
    {
        // A crashed instance left its socket file behind: nobody answers, the next start serves.
        ASSERT_TRUE(QDir().mkpath(folder));
        QFile stale(guard.SocketPath());
        ASSERT_TRUE(stale.open(QIODevice::WriteOnly));
    }
    // Nothing listens behind the stale file, so the hand-over fails and this guard serves.
    EXPECT_FALSE(guard.HandOverToRunning(200));
    ASSERT_TRUE(guard.Listen([] {}));
    const QFileInfo socket(guard.SocketPath());
    EXPECT_FALSE(socket.isFile()) << "the stale file was replaced by the socket";
    EXPECT_FALSE(socket.permissions() & (QFile::ReadGroup | QFile::WriteGroup | QFile::ReadOther | QFile::WriteOther))
        << "only the same user may connect";

    // The guard is made before the link exists, and Listen then finds the link where its folder
    // should be.
    app::SingleInstance viaLink("guard", tmp.path() + "/link");
    ASSERT_TRUE(QFile::link(folder, tmp.path() + "/link"));
    EXPECT_FALSE(viaLink.Listen([] {})) << "a link where the folder should be is not served from";
}
