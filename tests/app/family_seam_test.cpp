// A family the program does not have, added as one catalog row and a stub class,
// gets a tile, a panel and its routes from the real main window: the window
// consults nothing about a family but its row.
#include "AppTestSupport.h"
#include "app/AppMessages.h"
#include "app/CtlOwner.h"
#include "app/DeviceOptionUI.h"
#include "app/MainWnd.h"
#include "ctl/Ctl.h"
#include "devices/FamilyDescriptor.h"
#include "devices/objects/OstrivanFamilies.h"
#include "emulator/Models.h"
#include "emulator/VirtualHidBus.h"
#include "ui/UIManager.h"

#include <gtest/gtest.h>
#include <json/json.h>

#include <sstream>

namespace {

using apptest::WaitFor;

// One identity that the interface rows, the option row and the emulated device in PlugStub all
// share. The bus's device can only match the stub's descriptor because every one of them carries
// this same pair.
constexpr uint16_t kStubVendor = 0x1234;
constexpr uint16_t kStubProduct = 0x5678;
constexpr uint16_t kStubKind = 9; // a kind no built-in family serves

// The panel layout is the row's own; the builder takes it inline.
constexpr const char* kStubLayout = R"(<StubDevice name="stub_page">
  <SelectPanel name="stub_picture">
    <DeviceKeyButton name="stub_led" userdata="light_0"/>
  </SelectPanel>
  <Button name="stub_btn"/>
</StubDevice>)";

// The stub family's device. It counts connects, adds route actions into clicks and records each
// hook message it gets, so the tests can see which routes and captures reached it.
class CStubDevice : public devices::COstrivanFamilyDevice {
public:
    CStubDevice() : COstrivanFamilyDevice(lighting::Family::Pad) {}
    std::string GetClass() const override { return "StubDevice"; }
    void* GetInterface(std::string_view name) override {
        // The name is matched without regard to case and answers with this object. The catalog's
        // controlTag is set to this same name, and any other name falls through to the base.
        if (ui::EqualsNoCase(name, "StubDevice")) return this;
        return COstrivanFamilyDevice::GetInterface(name);
    }
    std::string MacroListFile() const override { return "stub_macro.config"; }
    void OnConnected() override {
        // The base runs first. So once a test sees connects == 1, the base's own connect steps
        // have already run, which is why IsConnected can be checked right after the wait.
        COstrivanFamilyDevice::OnConnected();
        ++connects;
    }
    // The base is not called. Each message is stored as target, mouse flag and wParam, and lParam
    // is dropped, so the test compares just those three values.
    void OnHookMessage(platform::HookTarget target, bool mouse, uintptr_t wParam, intptr_t) override {
        hooks.push_back({target, mouse, wParam});
    }
    struct Hook {
        platform::HookTarget target;
        bool mouse;
        uintptr_t wParam;
        // The defaulted equality lets EXPECT_EQ compare the whole recorded vector with the
        // expected one.
        bool operator==(const Hook&) const = default;
    };
    int connects = 0;
    // The click route adds 1 and the indexed slider route adds 100 times its index. A click
    // followed by "DPI_slider_2" therefore gives 1 + 200 = 201.
    int clicks = 0;
    std::vector<Hook> hooks;
};

// The stub family as a descriptor: the one place its facts are written.
constexpr devices::SupportedInterface kStubInterfaces[] = {
    {kStubVendor, kStubProduct, 1, 4, kStubKind, devices::kChannelCommand, 0, 0xFF1C, 0x92, 0, 0},
    {kStubVendor, kStubProduct, 1, 3, kStubKind, devices::kChannelSync, 0, 0x000C, 0x01, 0, 0},
};
// Nine effects indexed 0 to 8. Slot 5 is the "sequence" effect, which agrees with slot5IsSequence
// in the lighting row.
constexpr devices::EffectName kStubEffects[] = {{0, "wave"},   {1, "spectrum"}, {2, "breathing"},
                                                {3, "static"}, {4, "blink"},    {5, "sequence"},
                                                {6, "ripple"}, {7, "pairs"},    {8, "off"}};
// The alias "stub-lamp" is what the light command later finds when it is given "Stub-Lamp". The
// option row repeats the vendor, product, kind and command channel of the first interface row.
constexpr devices::FamilyDescriptor kStubFamily{
    .name = "stub",
    .aliases = {"stub-lamp", "", ""},
    .displayName = "Stub",
    .displayNameKey = "",
    .kindName = "stub",
    .kinds = {kStubKind, 0},
    .lighting = {.family = lighting::Family::Pad,
                 .tick = lighting::TickMode::Passes,
                 .effectRows = lighting::kFamilyEffectRows,
                 .slot5IsSequence = true,
                 .ledCount = 1,
                 .exitLine = "stub",
                 .wave = lighting::WaveStyle::Pad},
    .effects = kStubEffects,
    .interfaces = kStubInterfaces,
    .cli = {},
    .network = {.type = sdk::DeviceType::Mousemat, .name = "Stub", .zone = "Lamp", .led = "LED", .direct = true},
    .tileIcon = "",
    .family = {1, 0, 0, -1, kStubLayout, "kelto_light"},
    .option = {"XML\\CustomControlXML\\DeviceOption.xml", "tab_header_device", "device_power_switch", "stub", 4, 4, 0,
               4, kStubVendor, kStubProduct, kStubKind, devices::kChannelCommand},
};

// capture: the row's editors hear the input capture (as the mouse's and the keyboard's do).
devices::DeviceCatalog StubCatalog(bool capture = false) {
    // The descriptor is registered globally before the catalog is built. Start calls this function
    // again for every window it makes.
    devices::RegisterFamily(kStubFamily);
    devices::DeviceCatalog c = devices::BuiltInCatalog();
    // Both stub interfaces are appended to the built-in list, so the bus reports a stub device
    // once per interface. That is why the list command shows "stub" twice.
    c.interfaces.insert(c.interfaces.end(), std::begin(kStubInterfaces), std::end(kStubInterfaces));
    // TraitsOf gives what the descriptor itself holds. The following lines add what a constexpr
    // row cannot hold: the control tag, the factory, the capture flag and the routes.
    devices::FamilyTraits stub = devices::TraitsOf(kStubFamily);
    stub.controlTag = "StubDevice";
    stub.create = [] { return new CStubDevice; };
    stub.takesInputCapture = capture;
    stub.addRoutes = [](devices::FamilyRouteSink& sink) {
        // The handlers cast the device to CStubDevice without checking. The cast holds only if
        // these routes run for the stub alone, which the second test checks against a selected
        // mouse.
        sink.Add("click", "stub_btn",
                 [](devices::COstrivanUSBDevice& d, ui::TNotifyUI&, int) { ++static_cast<CStubDevice&>(d).clicks; });
        // The mouse has a row of this name too; each family gets its own.
        sink.AddIndexed("valuechanged", "DPI_slider_", [](devices::COstrivanUSBDevice& d, ui::TNotifyUI&, int n) {
            // n is the index taken from the end of the control's name, so "DPI_slider_2" gives n =
            // 2 and adds 200.
            static_cast<CStubDevice&>(d).clicks += 100 * n;
        });
    };
    // The stub's traits become the last family, after the built-in ones.
    c.families.push_back(std::move(stub));
    return c;
}

class FamilySeamTest : public ::testing::Test {
protected:
    void SetUp() override { Start(false); }
    // Start can run again in the middle of a test, as the capture test does. So it first deletes
    // any earlier window and flushes deferred deletes, then sets a fresh bus as the backend before
    // the next window exists.
    void Start(bool capture) {
        delete wnd;
        wnd = nullptr;
        ui::FlushDeferredDeletes();
        app::SetAwake(true);
        bus = std::make_shared<emu::VirtualHidBus>();
        hid::SetBackend(bus);
        // The catalog is rebuilt on each Start with the capture flag, and it is held in the
        // fixture.
        catalog = StubCatalog(capture);
        wnd = new app::CMainWnd(catalog);
        ASSERT_TRUE(wnd->Create(nullptr, "Zandri Gaming Mouse"));
        ASSERT_TRUE(WaitFor([&] { return wnd->IsInitialised(); }));
    }
    // The backend is cleared after the window is gone, so the next test's SetBackend starts from
    // an empty state.
    void TearDown() override {
        delete wnd;
        ui::FlushDeferredDeletes();
        hid::SetBackend(nullptr);
    }
    CStubDevice* Stub() {
        auto all = apptest::DevicesOf<CStubDevice>(*wnd);
        // This gives null when there is no stub device and also when there is more than one, so a
        // second creation makes every wait on Stub() fail.
        return all.size() == 1 ? all[0] : nullptr;
    }

    // Plugs a device of the stub's identity and waits until its tile is the selected one.
    void PlugStub() {
        // The model is held in the fixture member rather than a local, so it outlives this helper.
        model = emu::MakeKeyboard(kStubVendor, kStubProduct);
        bus->Plug(model);
        // All three must hold together: one stub exists, it connected exactly once, and the window
        // selected it.
        ASSERT_TRUE(
            WaitFor([&] { return Stub() && Stub()->connects == 1 && wnd->GetSelectedDevice() == Stub(); }, 4000));
    }

    devices::DeviceCatalog catalog;
    std::shared_ptr<emu::VirtualHidBus> bus;
    std::shared_ptr<emu::DeviceModel> model;
    // Raw pointer, deleted both by Start and by TearDown.
    app::CMainWnd* wnd = nullptr;
};

TEST_F(FamilySeamTest, ARowAndAStubClassGetATilePanelAndRoutes) {
    // Tiles exist before any device is plugged: one for each family in the catalog.
    ASSERT_EQ(wnd->GetTileCount(), 5) << "four built-in families and the stub";
    CStubDevice* stub = Stub();
    // The stub is found with nothing plugged, so its device was made when the window was built,
    // not on connect.
    ASSERT_NE(stub, nullptr) << "the row's create() made the panel's root";
    EXPECT_NE(stub->FindSubControl("stub_btn"), nullptr) << "the panel is built from the row's layout";
    EXPECT_NE(stub->LedButton(0), nullptr);
    EXPECT_EQ(stub->GetFamilyName(), "stub");

    // Plugging a device with the row's identity shows the stub's tile and connects it.
    auto model = emu::MakeKeyboard(kStubVendor, kStubProduct);
    bus->Plug(model);
    ASSERT_TRUE(WaitFor([&] { return stub->connects == 1; }, 4000));
    EXPECT_TRUE(stub->IsConnected());
    EXPECT_EQ(wnd->GetSelectedDevice(), stub);
    // Looks for the index of the stub's tile, or -1 if no tile holds it.
    const int tile = [&] {
        for (int i = 0; i < wnd->GetTileCount(); ++i)
            if (wnd->GetTile(i)->GetDevice() == stub) return i;
        return -1;
    }();
    ASSERT_GE(tile, 0);
    EXPECT_TRUE(wnd->GetTile(tile)->IsOwnVisible());
    // The sync channel comes from the descriptor's second interface row, and it gets its path some
    // time after connect, hence the wait.
    ASSERT_TRUE(WaitFor([&] { return stub->SyncChannelHasPath(); }));

    // Its routes run for it; a row name another family also uses reaches the stub's own action.
    wnd->GetPaintManager().SendNotify(stub->FindSubControl("stub_btn"), "click");
    // The click reached the stub's route because the stub is the selected device.
    EXPECT_EQ(stub->clicks, 1);
    // A free-standing slider outside any layout. Only its name decides the route, and index 2
    // raises clicks from 1 to 201.
    ui::CSliderUI slider;
    slider.SetName("DPI_slider_2");
    wnd->GetPaintManager().SendNotify(&slider, "valuechanged");
    EXPECT_EQ(stub->clicks, 201);

    // Unplugging hides the tile again.
    bus->Unplug(model);
    ASSERT_TRUE(WaitFor([&] { return !stub->IsConnected(); }, 4000));
    // The same tile index found while the stub was connected is now hidden.
    EXPECT_FALSE(wnd->GetTile(tile)->IsOwnVisible());
}

TEST_F(FamilySeamTest, AFamilysRowsStayOffWhileAnotherFamilyIsSelected) {
    auto mouseModel = emu::MakeMouse();
    bus->Plug(mouseModel);
    ASSERT_TRUE(WaitFor([&] { return wnd->GetSelectedDevice() != nullptr; }, 4000));
    // Precondition: the mouse, not the stub, must be the one selected.
    ASSERT_NE(wnd->GetSelectedDevice(), Stub());
    ui::CButtonUI button;
    button.SetName("stub_btn");
    wnd->GetPaintManager().SendNotify(&button, "click");
    // A control with the stub's name does not run the stub's route while another family is
    // selected.
    EXPECT_EQ(Stub()->clicks, 0) << "the stub's row must not run for the mouse";
}

TEST_F(FamilySeamTest, TheInputCaptureReachesOnlyAFamilyThatTakesIt) {
    using platform::HookTarget;
    // Each message id is registered by name, and lParam is always 0.
    auto send = [&](const char* name, uintptr_t w) { wnd->SendMessage(app::RegisterWindowMessage(name), w, 0); };
    for (const bool capture : {false, true}) {
        // Each pass rebuilds the window with the capture flag, so hooks start empty.
        Start(capture);
        PlugStub();
        send("WM_HOOK_KEY_SINGLEKEY_MSG", 30);
        send("WM_HOOK_KEY_HITKEY_MSG", 31);
        send("WM_HOOK_KEY_KBMACROPREVIOUS_MSG", 32);
        send("WM_HOOK_KEY_MSMACRO_MSG", 33);
        send("WM_HOOK_KEY_MSMACROLATER_MSG", 34);
        using Hook = CStubDevice::Hook;
        // With capture on, four of the five messages arrive and the hit-key message (31) does not.
        // The two macro messages with the mouse flag set are 33 and 34. With capture off, nothing
        // arrives.
        const std::vector<Hook> expected = capture ? std::vector<Hook>{{HookTarget::KeyCapture, false, 30},
                                                                       {HookTarget::MacroBefore, false, 32},
                                                                       {HookTarget::MacroRecord, true, 33},
                                                                       {HookTarget::MacroAfter, true, 34}}
                                                   : std::vector<Hook>{};
        EXPECT_EQ(Stub()->hooks, expected) << "capture " << capture;
    }
}

// The stub answers zandrictl like a built-in family: on its own over the bus, and through
// the running window, whose tiles list it.
TEST_F(FamilySeamTest, TheStubAnswersZandrictlAloneAndThroughTheWindow) {
    PlugStub();
    // Gives each JSON element's "family" joined with trailing spaces. If the output cannot be
    // parsed, it returns the raw output with a prefix so that the mismatch shows it.
    const auto families = [](const zandrictl::Result& r) {
        std::string all;
        Json::Value v;
        std::istringstream in(r.out);
        Json::CharReaderBuilder b;
        std::string errors;
        if (!Json::parseFromStream(b, in, &v, &errors)) return std::string("unreadable: ") + r.out;
        for (const Json::Value& e : v) all += e["family"].asString() + " ";
        return all;
    };
    app::CtlOwner owner(*wnd);
    // A null owner makes Run work over the bus alone. The CtlOwner makes it go through the running
    // window.
    for (zandrictl::DeviceOwner* through :
         {static_cast<zandrictl::DeviceOwner*>(nullptr), static_cast<zandrictl::DeviceOwner*>(&owner)}) {
        SCOPED_TRACE(through ? "through the window" : "alone");
        const zandrictl::Result list = zandrictl::Run({"--json", "list"}, through);
        ASSERT_EQ(list.code, zandrictl::kExitOk) << list.err;
        // One entry per interface row: command and sync.
        EXPECT_EQ(families(list), "stub stub ") << "its command and sync interfaces";
        const zandrictl::Result info = zandrictl::Run({"--json", "info"}, through);
        ASSERT_EQ(info.code, zandrictl::kExitOk) << info.err;
        // Info gives a single entry for the one device.
        EXPECT_EQ(families(info), "stub ");
        // "Stub-Lamp" differs in case from the row's alias "stub-lamp", so the alias lookup must
        // ignore case.
        const zandrictl::Result light = zandrictl::Run({"--json", "light", "get", "--family", "Stub-Lamp"}, through);
        EXPECT_EQ(light.code, zandrictl::kExitOk) << light.err;
        EXPECT_NE(light.out.find("\"attached\":true"), std::string::npos) << light.out;
    }
}

} // namespace
