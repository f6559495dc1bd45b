// The key panel and the macro editor of the mouse page end to end: the real main window
// raised by control name, keys and buttons injected through a capture of the test's own,
// asserted on the emulated mouse's key map and macro memory and on the files.
#include "MouseFixture.h"
#include "app/AppMessages.h"
#include "app/AppSuiteMain.h"
#include "app/CtlOwner.h"
#include "app/Language.h"
#include "app/ProfileRoutes.h"
#include "ctl/Ctl.h"
#include "devices/MacroImage.h"
#include "devices/session/DeviceSession.h"
#include "keycodes/KeyTexts.h"
#include "macros/MacroStore.h"
#include "panels/DeviceProfileUI.h"
#include "panels/KeySetControlUI.h"
#include "panels/MacroControlUI.h"
#include "profiles/JsonFile.h"
#include "ui/UICustomWidgets.h"
#include "ui/UIDialogs.h"
#include "ui/UIList.h"
#include "ui/UIResource.h"
#include "ui/UIWindow.h"

#include "support/Processes.h"

#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

using mousetest::MouseE2E;
using mousetest::Pump;
using mousetest::WaitFor;
using platform::CapturedInput;

constexpr uint16_t kKeyA = 30, kKeyB = 48, kKeyLeftShift = 42;

// Stands in for the desktop: the test presses keys and buttons through it.
class FakeCapture : public platform::IInputCapture {
public:
    std::string Name() const override { return "fake"; }
    bool Start(Sink sink, const platform::CaptureOptions& options) override {
        sink_ = std::move(sink);
        options_ = options;
        ++starts;
        return true;
    }
    void Stop() override { sink_ = nullptr; }
    bool Active() const override { return sink_ != nullptr; }
    void Key(uint16_t code, bool down) {
        if (sink_ && options_.keys) sink_({CapturedInput::Kind::Key, down, code});
    }
    void Button(uint16_t code, bool down) {
        if (sink_ && options_.buttons) sink_({CapturedInput::Kind::Button, down, code});
    }
    int starts = 0;

private:
    Sink sink_;
    platform::CaptureOptions options_;
};

class KeysMacrosE2E : public MouseE2E {
protected:
    void SetUp() override {
        MouseE2E::SetUp();
        // The hook asks once and keeps the capture.
        auto capture = std::make_shared<std::unique_ptr<FakeCapture>>(std::make_unique<FakeCapture>());
        fake = capture->get();
        wnd->Hook().SetCaptureFactory(
            [capture]() -> std::unique_ptr<platform::IInputCapture> { return std::move(*capture); });
        keys = mouse->KeyPanel();
        editor = mouse->MacroPanel();
        ASSERT_TRUE(keys && editor);
        Answer(true);
    }
    void TearDown() override {
        ui::WindowImplBase::SetModalHook(DefaultModalHook);
        MouseE2E::TearDown();
    }
    void Answer(bool ok) {
        ui::WindowImplBase::SetModalHook([this, ok](ui::WindowImplBase* box) {
            boxes.push_back(box->GetPaintManager().FindControl("MessageText")->GetText());
            box->Close(ok ? 1 : 0);
        });
    }
    void Click(const std::string& name) { Raise(name, "click"); }
    void Tab(const char* name) {
        auto* tab = Ctl<ui::COptionUI>(name, "Option");
        ASSERT_NE(tab, nullptr);
        tab->Selected(true, true);
    }
    // Chooses item index of a combo as the user would (raising "itemselect").
    void Choose(const char* combo, int index) {
        auto* c = Ctl<ui::CComboUI>(combo, "Combo");
        ASSERT_NE(c, nullptr) << combo;
        c->SelectItem(index, false, true);
    }
    // The function combo item of a page.
    void ChoosePage(int page) {
        auto* c = Ctl<ui::CComboUI>("keyset_function_combo", "Combo");
        for (int i = 0; c && i < c->GetCount(); ++i)
            if (c->GetItemAt(i)->GetUserData() == std::to_string(page)) return Choose("keyset_function_combo", i);
        FAIL() << "no item for page " << page;
    }
    // The hardware slot that holds a logical key's factory code in the mouse's key map.
    int SlotOf(uint8_t b2, uint8_t b1, uint8_t b0) {
        const std::vector<uint8_t> map = model->KeyMap(0);
        for (size_t s = 0; s + 2 < map.size(); s += 3)
            if (map[s] == b2 && map[s + 1] == b1 && map[s + 2] == b0) return static_cast<int>(s / 3);
        return -1;
    }
    std::vector<uint8_t> SlotBytes(int slot) {
        const std::vector<uint8_t> map = model->KeyMap(0);
        return {map[static_cast<size_t>(3 * slot)], map[static_cast<size_t>(3 * slot + 1)],
                map[static_cast<size_t>(3 * slot + 2)]};
    }
    int StoredAssignment(int key) { return ProfileOnDisk()["KeyList"][key]["Assignment"].asInt(); }
    bool Enabled(const char* name) { return Ctl(name) && Ctl(name)->IsEnabled(); }
    void Press(uint16_t key, int holdMs) {
        fake->Key(key, true);
        Pump(holdMs);
        fake->Key(key, false);
        Pump(20);
    }
    std::vector<macros::MacroEvent> Steps() { return editor->Model().Steps(); }
    // Adds a macro and returns its index.
    int AddMacro() {
        Click("macro_btn_name_add");
        return editor->SelectedMacro();
    }
    void Record(bool constant, const std::function<void()>& input) {
        auto* check = Ctl<ui::COptionUI>("macro_check_time", "Option");
        ASSERT_NE(check, nullptr);
        check->Selected(constant, false);
        Click("macro_btn_starredio");
        ASSERT_TRUE(wnd->IsRecording());
        input();
        Pump(50);
        Click("macro_btn_stopredio");
        ASSERT_FALSE(wnd->IsRecording());
    }
    // Gives key `key` macro `index` and writes keys and macros to the mouse.
    void AssignMacroAndWrite(int key, int index) {
        Tab("key_Op_tab");
        Click("key_" + std::to_string(key));
        ChoosePage(keycodes::kPageMacro);
        Choose("keyset_macro_over_combo", 0);
        Choose("keyset_macro_combo", index);
        Click("key_butt_prosave");
    }

    FakeCapture* fake = nullptr;
    panels::CKeySetControlUI* keys = nullptr;
    panels::CMacroControlUI* editor = nullptr;
    std::vector<std::string> boxes;
};

TEST_F(KeysMacrosE2E, AMediaFunctionReachesTheKeyMapAndTheProfile) {
    for (size_t i = 0; i < app::ReadLanguageList().size(); ++i)
        if (app::ReadLanguageList()[i].file == "lan_en.xml") wnd->SendMessage(app::kWmLanguageChosen, i);
    const int slot = SlotOf(0x10, 0x10, 0x00); // key 3, the forward button
    ASSERT_GE(slot, 0);
    Tab("key_Op_tab");
    ASSERT_EQ(mouse->GetKind(), 2);
    EXPECT_FALSE(Ctl("keyset_layout")->IsOwnVisible()) << "nothing to edit before a key is picked";
    Click("key_3");
    ASSERT_EQ(mouse->GetSelectedKey(), 3);
    EXPECT_TRUE(Ctl("keyset_layout")->IsOwnVisible());
    EXPECT_EQ(keys->GetPage(), keycodes::kPageDefault) << "the factory function shows on page 0";

    ChoosePage(keycodes::kPageMedia);
    Choose("keyset_media_combo", 1); // play / pause
    EXPECT_TRUE(Enabled("key_butt_prosave")) << "something waits to be written";
    EXPECT_EQ(wnd->GetEditState(), 0);
    EXPECT_EQ(SlotBytes(slot), (std::vector<uint8_t>{0x10, 0x10, 0x00})) << "nothing is written before the save";

    Click("key_butt_prosave");
    ASSERT_TRUE(WaitFor([&] { return SlotBytes(slot) == std::vector<uint8_t>{0x30, 0xCD, 0x00}; }, 4000));
    EXPECT_EQ(StoredAssignment(3), 0x30CD00);
    EXPECT_EQ(wnd->GetEditState(), 1);
    EXPECT_FALSE(Enabled("key_butt_prosave"));
    // The window says the save went through, and to which device.
    EXPECT_TRUE(WaitFor([&] { return ui::CurrentNotice(wnd) == "Saved to the mouse"; })) << ui::CurrentNotice(wnd);

    // Picking the key again shows what it holds now.
    Click("key_0");
    Click("key_3");
    EXPECT_EQ(keys->GetPage(), keycodes::kPageMedia);
}

// The macros go in but the mouse refuses the key map: the window says so, never "saved".
TEST_F(KeysMacrosE2E, AKeyMapTheMouseRefusesIsToldAsNotSaved) {
    for (size_t i = 0; i < app::ReadLanguageList().size(); ++i)
        if (app::ReadLanguageList()[i].file == "lan_en.xml") wnd->SendMessage(app::kWmLanguageChosen, i);
    Tab("key_Op_tab");
    Click("key_3");
    ChoosePage(keycodes::kPageMedia);
    Choose("keyset_media_combo", 1);
#pragma push_macro("Status") // Xlib's
#undef Status
    model->InjectFault({emu::Fault::Status, -1, emu::cmd::kWriteKeyMap, 0, 0xFF});
#pragma pop_macro("Status")
    Click("key_butt_prosave");
    EXPECT_TRUE(WaitFor([&] { return ui::CurrentNotice(wnd) == "Could not save to the mouse"; }, 4000))
        << ui::CurrentNotice(wnd);
    model->ClearFaults();
}

// The mouse keeps its key map while it is unplugged: a key given another function no longer
// shows its factory code, and after the next connect a change to it must still reach it.
TEST_F(KeysMacrosE2E, AKeyGivenAnotherFunctionStillReachesTheMouseAfterAReconnect) {
    const int slot = SlotOf(0x10, 0x10, 0x00); // key 3, the forward button
    ASSERT_GE(slot, 0);
    Tab("key_Op_tab");
    Click("key_3");
    ChoosePage(keycodes::kPageMedia);
    Choose("keyset_media_combo", 1); // play / pause
    for (size_t i = 0; i < app::ReadLanguageList().size(); ++i)
        if (app::ReadLanguageList()[i].file == "lan_en.xml") wnd->SendMessage(app::kWmLanguageChosen, i);
    Click("key_butt_prosave");
    ASSERT_TRUE(WaitFor([&] { return SlotBytes(slot) == std::vector<uint8_t>{0x30, 0xCD, 0x00}; }, 4000));

    bus->Unplug(model);
    ASSERT_TRUE(WaitFor([&] { return !mouse->IsConnected(); }, 4000));
    bus->Plug(model);
    ASSERT_TRUE(WaitFor([&] { return mouse->ConnectCount() == 2; }, 4000));

    Tab("key_Op_tab");
    Click("key_3");
    ChoosePage(keycodes::kPageMedia);
    Choose("keyset_media_combo", 6); // volume up
    Click("key_butt_prosave");
    EXPECT_TRUE(WaitFor(
        [&] {
            return SlotBytes(slot) == std::vector<uint8_t>{0x30, 0xE9, 0x00};
        },
        4000))
        << "slot " << slot << " holds " << int(SlotBytes(slot)[1]);
    EXPECT_EQ(StoredAssignment(3), 0x30E900);
}

TEST_F(KeysMacrosE2E, TheLastLeftButtonAndKeysTheMouseLacksCannotBePicked) {
    Tab("key_Op_tab");
    boxes.clear();
    Click("key_0"); // the only left button
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(mouse->GetSelectedKey(), -1);
    ui::CButtonUI outside;
    outside.SetName("key_99");
    wnd->GetPaintManager().SendNotify(&outside, "click");
    EXPECT_EQ(mouse->GetSelectedKey(), -1) << "a key number outside the mouse is ignored";
    // Off the key page a key click picks nothing.
    Tab("deng_Op_tab");
    Click("key_3");
    EXPECT_EQ(mouse->GetSelectedKey(), -1);
}

TEST_F(KeysMacrosE2E, AKeyCapturedInTheKeyEditBecomesTheKeyWithItsModifier) {
    Tab("key_Op_tab");
    Click("key_4");
    ChoosePage(keycodes::kPageKey);
    Raise("keyset_keyboard_text_edit", "setfocus");
    ASSERT_TRUE(wnd->Hook().Installed());
    fake->Key(kKeyLeftShift, true);
    fake->Key(kKeyB, true);
    Pump(50);
    Raise("keyset_keyboard_text_edit", "killfocus");
    EXPECT_FALSE(wnd->Hook().Installed()) << "the capture ends with the focus";
    EXPECT_EQ(keys->GetModifier(), 2) << "Shift";
    EXPECT_EQ(keys->GetKeyText(), "B");
    EXPECT_EQ(mouse->EditableKeyList()->at(4).current.Value(), 0x200205);
    EXPECT_EQ(wnd->GetEditState(), 0);
}

TEST_F(KeysMacrosE2E, RecordedKeysAndButtonsBecomeAMacroThatAKeyRuns) {
    Tab("macro_Op_tab");
    // New adds the macro at once, under the name typed before it.
    Answer(false);
    Ctl("macro_edit_macroname")->SetText("Reload");
    ASSERT_EQ(AddMacro(), 0);
    auto* names = Ctl<ui::CListUI>("macro_name_list", "List");
    ASSERT_TRUE(names && names->GetCount() == 1);
    EXPECT_EQ(names->GetItemAt(0)->GetText(), "Reload");
    Answer(true);

    // Measured delays: each step carries the time until the next one.
    Record(false, [&] {
        Press(kKeyA, 120);
        fake->Button(platform::kBtnRight, true);
        fake->Button(platform::kBtnRight, false);
    });
    std::vector<macros::MacroEvent> steps = Steps();
    ASSERT_EQ(steps.size(), 4u);
    EXPECT_EQ(steps[0], (macros::MacroEvent{steps[0].delay, macros::kKey, true, 0x04}));
    EXPECT_GE(steps[0].delay, 100) << "A was held about 120 ms";
    EXPECT_LT(steps[0].delay, 2000);
    EXPECT_FALSE(steps[1].down);
    EXPECT_EQ(steps[2].type, macros::kMouseButton);
    EXPECT_EQ(steps[2].button, 0x02);
    EXPECT_EQ(steps[3].delay, 0) << "the last step waits for nothing";
    EXPECT_FALSE(wnd->Hook().Installed());
    EXPECT_EQ(wnd->GetEditState(), 1);

    // A constant delay: every new step follows its predecessor after the fixed time.
    Ctl("macro_fixed_time_edit")->SetText("70");
    Record(true, [&] { Press(kKeyB, 5); });
    steps = Steps();
    ASSERT_EQ(steps.size(), 6u);
    EXPECT_EQ(steps[3].delay, 70);
    EXPECT_EQ(steps[4].delay, 70);
    EXPECT_EQ(steps[5].delay, 70);
    // The recording was saved with the macro.
    macros::CMacroStore store(mouse->DeviceDataFolder());
    EXPECT_EQ(store.LoadEvents(store.LoadIndex()[0].guid), steps);

    AssignMacroAndWrite(3, 0);
    const std::vector<uint8_t> image = devices::BuildMacroImage({[&] {
        devices::MacroImageMacro m;
        for (const auto& s : steps) m.push_back({s.down, s.type, s.button, s.delay});
        return m;
    }()});
    ASSERT_TRUE(WaitFor(
        [&] {
            const std::vector<uint8_t> memory = model->MacroMemory();
            return memory.size() >= image.size() && std::equal(image.begin(), image.end(), memory.begin());
        },
        4000))
        << "the mouse's macro memory holds the image";
    EXPECT_TRUE(WaitFor([&] { return SlotOf(0x70, 0x00, 0x00) >= 0; }, 4000)) << "the key runs macro 0";
    EXPECT_EQ(StoredAssignment(3), 0x700000);
}

TEST_F(KeysMacrosE2E, DeletingAMacroRenumbersTheKeysOfEveryProfile) {
    Tab("macro_Op_tab");
    for (int i = 0; i < 3; ++i) ASSERT_EQ(AddMacro(), i);
    // Key 3 runs macro 2, key 4 macro 1.
    AssignMacroAndWrite(3, 2);
    AssignMacroAndWrite(4, 1);
    ASSERT_TRUE(WaitFor([&] { return !mouse->ConfigWritePending(); }));
    // A second profile whose key 3 runs macro 2 as well.
    panels::CDeviceProfileUI* bar = mouse->ProfilePanel();
    ASSERT_TRUE(bar->CopyProfile());
    const std::string other = mouse->DeviceDataFolder() + bar->Store().ReadEntries().back().id + ".Json";
    ASSERT_EQ(profiles::ReadJson(other)["Device"][0]["KeyList"][3]["Assignment"].asInt(), 0x700200);

    Tab("macro_Op_tab");
    editor->SelectMacro(1);
    boxes.clear();
    Click("macro_btn_name_sub");
    EXPECT_EQ(boxes.size(), 2u) << "asked, and told that a key uses the macro";
    EXPECT_EQ(editor->MacroNames().size(), 2u);
    const auto& list = *mouse->EditableKeyList();
    EXPECT_EQ(list[3].current.Value(), 0x700100) << "macro 2 became macro 1";
    EXPECT_EQ(list[4].current, list[4].defaults) << "the key of the deleted macro is back to its own function";
    EXPECT_EQ(StoredAssignment(3), 0x700100);
    EXPECT_EQ(profiles::ReadJson(other)["Device"][0]["KeyList"][3]["Assignment"].asInt(), 0x700100)
        << "the other profile follows too";
    ASSERT_TRUE(WaitFor([&] { return SlotOf(0x70, 0x01, 0x00) >= 0; }, 4000)) << "and the mouse";
}

TEST_F(KeysMacrosE2E, AMacroTooLargeForTheMouseIsToldAndNothingIsWritten) {
    // A mouse with 128 bytes of macro memory: 16 + 6 + 4 * 30 bytes do not fit.
    std::array<uint8_t, emu::kDeviceInfoSize> info = model->DeviceInfo();
    info[6] = 1;
    model->SetDeviceInfo(info);
    Tab("macro_Op_tab");
    ASSERT_EQ(AddMacro(), 0);
    Record(false, [&] {
        for (int i = 0; i < 15; ++i) Press(i % 2 ? kKeyA : kKeyB, 2);
    });
    ASSERT_EQ(Steps().size(), 30u);
    const size_t macroWrites = model->Requests(emu::cmd::kWriteMacroImage).size();
    const size_t keyWrites = model->Requests(emu::cmd::kWriteKeyMap).size();
    boxes.clear();
    AssignMacroAndWrite(3, 0);
    ASSERT_TRUE(WaitFor([&] { return !boxes.empty(); }, 4000));
    const size_t mustGo = devices::MacroEventsToRemove(devices::MacroImageLength({30}), 128);
    ASSERT_EQ(mustGo, 4u);
    EXPECT_NE(boxes[0].find(std::to_string(mustGo)), std::string::npos) << "how many steps must go: " << boxes[0];
    EXPECT_EQ(model->Requests(emu::cmd::kWriteMacroImage).size(), macroWrites);
    EXPECT_EQ(model->Requests(emu::cmd::kWriteKeyMap).size(), keyWrites);
}

TEST_F(KeysMacrosE2E, UnpluggingTheMouseWhileRecordingReleasesTheCapture) {
    Tab("macro_Op_tab");
    ASSERT_EQ(AddMacro(), 0);
    Click("macro_btn_starredio");
    ASSERT_TRUE(wnd->Hook().Installed());
    ASSERT_FALSE(wnd->GetPaintManager().FindControl("device_select_layout")->IsEnabled());
    fake->Key(kKeyA, true);
    fake->Key(kKeyA, false);
    Pump(20);
    bus->Unplug(model);
    ASSERT_TRUE(WaitFor([&] { return !mouse->IsConnected(); }, 4000));
    EXPECT_FALSE(wnd->IsRecording());
    EXPECT_FALSE(wnd->Hook().Installed()) << "no key of the desktop stays captured";
    EXPECT_TRUE(wnd->GetPaintManager().FindControl("device_select_layout")->IsEnabled());
    EXPECT_EQ(wnd->GetEditState(), 1);
    macros::CMacroStore store(mouse->DeviceDataFolder());
    EXPECT_EQ(store.LoadEvents(store.LoadIndex()[0].guid).size(), 2u) << "what was recorded is kept";
}

TEST_F(KeysMacrosE2E, HidingTheWindowEndsARecordingAndTheStopButtonBlinksMeanwhile) {
    Tab("macro_Op_tab");
    ASSERT_EQ(AddMacro(), 0);
    ui::CPaintManagerUI& pm = wnd->GetPaintManager();
    Click("macro_btn_starredio");
    ASSERT_TRUE(wnd->IsRecording());
    EXPECT_TRUE(pm.HasTimer(editor, panels::kTimerRecordBlink));
    EXPECT_TRUE(Ctl("macro_btn_stopredio")->IsOwnVisible());
    EXPECT_FALSE(Ctl("macro_btn_starredio")->IsOwnVisible());
    wnd->ShowWindow(false);
    EXPECT_FALSE(wnd->IsRecording());
    EXPECT_FALSE(wnd->Hook().Installed()) << "nothing stays captured behind a hidden window";
    EXPECT_FALSE(pm.HasTimer(editor, panels::kTimerRecordBlink));
    EXPECT_TRUE(Ctl("macro_btn_starredio")->IsOwnVisible());
    // A key capture ends with the window too.
    wnd->ShowWindow(true);
    wnd->SendMessage(platform::kWmKeyHook, 1, 0);
    ASSERT_TRUE(wnd->Hook().Installed());
    wnd->ShowWindow(false);
    EXPECT_FALSE(wnd->Hook().Installed());
}

// A desktop of its own: an X server, a window of another program with the focus, keys
// and a click typed through XTest. The X11 back-end sees them and they become steps.
// The recording page says where the keys come from, as the hook chose it for the desktop.
TEST_F(KeysMacrosE2E, TheRecordingPageSaysWhichCaptureIsInUse) {
    class Named : public FakeCapture {
    public:
        Named(std::string name, bool starts) : name_(std::move(name)), starts_(starts) {}
        std::string Name() const override { return name_; }
        bool Start(Sink sink, const platform::CaptureOptions& options) override {
            return starts_ && FakeCapture::Start(std::move(sink), options);
        }

    private:
        std::string name_;
        bool starts_;
    };
    Tab("macro_Op_tab");
    ASSERT_EQ(AddMacro(), 0);
    struct Case {
        const char* name;
        bool starts;
        const char* key;
    };
    for (const Case& c :
         {Case{"evdev", true, "macro_capture_evdev_text"}, Case{"window", true, "macro_capture_window_text"},
          Case{"x11", true, "macro_capture_x11_text"}, Case{"evdev", false, "macro_capture_none_text"}}) {
        wnd->Hook().SetCaptureFactory([c] { return std::make_unique<Named>(c.name, c.starts); });
        Click("macro_btn_starredio");
        ASSERT_NE(Ctl("macro_capture_note"), nullptr);
        const std::string expect = ui::CResourceManager::GetInstance().GetText(c.key);
        EXPECT_FALSE(expect.empty());
        EXPECT_EQ(Ctl("macro_capture_note")->GetText(), expect) << c.name << (c.starts ? "" : " that fails");
        Click("macro_btn_stopredio");
        EXPECT_FALSE(wnd->IsRecording());
    }
}

TEST_F(KeysMacrosE2E, KeysTypedIntoAnotherWindowLandInTheMacroThroughX11) {
    testsupport::Xvfb server;
    ASSERT_FALSE(server.Display().empty()) << "Xvfb (Debian package xvfb)";
    ::setenv("DISPLAY", server.Display().c_str(), 1);
    wnd->Hook().SetCaptureFactory([] { return platform::MakeX11Capture(); });

    Display* other = XOpenDisplay(server.Display().c_str());
    ASSERT_NE(other, nullptr);
    const Window focus = XCreateSimpleWindow(other, DefaultRootWindow(other), 0, 0, 200, 200, 0, 0, 0);
    XSelectInput(other, focus, KeyPressMask);
    XMapWindow(other, focus);
    XSync(other, False);
    XSetInputFocus(other, focus, RevertToParent, CurrentTime);
    XSync(other, False);

    Tab("macro_Op_tab");
    ASSERT_EQ(AddMacro(), 0);
    Click("macro_btn_starredio");
    ASSERT_TRUE(wnd->Hook().Installed());
    EXPECT_EQ(wnd->Hook().Backend(), "x11");
    const KeyCode a = XKeysymToKeycode(other, XStringToKeysym("a"));
    XTestFakeKeyEvent(other, a, True, CurrentTime);
    XTestFakeKeyEvent(other, a, False, 60);
    XTestFakeButtonEvent(other, 3, True, 20);
    XTestFakeButtonEvent(other, 3, False, 20);
    XSync(other, False);
    ASSERT_TRUE(WaitFor([&] { return Steps().size() == 4; }, 4000)) << Steps().size() << " steps";
    XEvent seen;
    EXPECT_FALSE(XCheckTypedWindowEvent(other, focus, KeyPress, &seen)) << "the keys were withheld from the window";
    Click("macro_btn_stopredio");
    EXPECT_FALSE(wnd->Hook().Installed());
    XTestFakeKeyEvent(other, a, True, CurrentTime);
    XTestFakeKeyEvent(other, a, False, CurrentTime);
    XSync(other, False);
    EXPECT_TRUE(WaitFor([&] { return XCheckTypedWindowEvent(other, focus, KeyPress, &seen); }, 2000))
        << "once the recording ended the window gets its keys again";
    EXPECT_EQ(Steps().size(), 4u);
    EXPECT_EQ(Steps()[0], (macros::MacroEvent{Steps()[0].delay, macros::kKey, true, 0x04}));
    EXPECT_EQ(Steps()[1].button, 0x04);
    EXPECT_FALSE(Steps()[1].down);
    EXPECT_EQ(Steps()[2], (macros::MacroEvent{Steps()[2].delay, macros::kMouseButton, true, 0x02}));
    XCloseDisplay(other);
    ::unsetenv("DISPLAY");
}

// What each key does shows on its button's tooltip and in the key list of the key page:
// after an assignment, after its macro is renamed, and in the language chosen.
TEST_F(KeysMacrosE2E, KeyTextsFollowAssignmentsMacroNamesAndTheLanguage) {
    const auto text = [](const char* key) { return ui::CResourceManager::GetInstance().GetText(key); };
    const auto button = [this](int k) {
        return Ctl<ui::CDeviceKeyButtonUI>("key_" + std::to_string(k), "DeviceKeyButton");
    };
    auto* list = Ctl<ui::CListUI>("device_setkeyinfo_list", "List");
    ASSERT_NE(list, nullptr);
    const auto row = [list](int k, const char* label) {
        auto* r = ui::ControlCast<ui::CContainerUI>(list->GetItemAt(k), "Container");
        ui::CControlUI* l = r ? r->FindSubControl(label) : nullptr;
        return l ? l->GetText() : std::string("?");
    };
    ASSERT_EQ(list->GetCount(), 6);
    EXPECT_TRUE(list->IsOwnVisible());
    EXPECT_EQ(button(0)->GetKeyToolTipTitle(), text("mouse_key_left"));
    EXPECT_EQ(button(0)->GetKeyToolTipText(), text("mouse_key_left"));
    EXPECT_EQ(button(1)->GetToolTip(), text("mouse_key_right") + "\n" + text("mouse_key_right"));
    EXPECT_EQ(row(5, "key_info_name"), text("mouse_key_DPI_loop"));
    EXPECT_EQ(row(5, "key_info_function"), text("mouse_key_DPI_loop"));
    for (int k = 0; k < 6; ++k) EXPECT_TRUE(list->GetItemAt(k)->IsOwnVisible()) << k;
    auto* logo = ui::ControlCast<ui::CDeviceKeyButtonUI>(mouse->LogoButtons().at(0), "DeviceKeyButton");
    EXPECT_EQ(logo->GetKeyToolTipTitle(), "Logo");
    EXPECT_EQ(logo->GetKeyToolTipText().rfind(text("Light_Set") + "\n" + text("Overall_Light_Set"), 0), 0u);

    // A new function shows as soon as it is chosen (the panel applies a choice at once).
    Tab("key_Op_tab");
    Click("key_3");
    ChoosePage(keycodes::kPageMedia);
    Choose("keyset_media_combo", 6); // volume up
    EXPECT_EQ(button(3)->GetKeyToolTipTitle(), text("mouse_key_forward"));
    EXPECT_EQ(button(3)->GetKeyToolTipText(), text("media_vol_add"));
    EXPECT_EQ(row(3, "key_info_function"), text("media_vol_add"));

    // A macro key shows the macro's name, and follows it when it is renamed.
    Tab("macro_Op_tab");
    ASSERT_EQ(AddMacro(), 0);
    AssignMacroAndWrite(4, 0);
    EXPECT_EQ(button(4)->GetKeyToolTipText(), editor->MacroNames().at(0));
    Tab("macro_Op_tab");
    Ctl("macro_edit_macroname")->SetText("Reload");
    Click("macro_btn_name_edit");
    ASSERT_EQ(editor->MacroNames().at(0), "Reload");
    EXPECT_EQ(button(4)->GetKeyToolTipText(), "Reload");
    EXPECT_EQ(row(4, "key_info_function"), "Reload");

    // Another language: every tooltip and row in its words.
    const int before = wnd->GetLanguageIndex();
    const std::string leftBefore = text("mouse_key_left");
    wnd->SendMessage(app::kWmLanguageChosen, before == 0 ? 1 : 0);
    ASSERT_NE(text("mouse_key_left"), leftBefore);
    EXPECT_EQ(button(0)->GetKeyToolTipTitle(), text("mouse_key_left"));
    EXPECT_EQ(button(3)->GetKeyToolTipText(), text("media_vol_add"));
    EXPECT_EQ(row(0, "key_info_name"), text("mouse_key_left"));
    EXPECT_EQ(row(3, "key_info_function"), text("media_vol_add"));
    EXPECT_EQ(row(4, "key_info_function"), "Reload");
    EXPECT_EQ(logo->GetKeyToolTipText().rfind(text("Light_Set"), 0), 0u);
    wnd->SendMessage(app::kWmLanguageChosen, static_cast<uintptr_t>(before));
}

} // namespace

namespace {

// "Keyboard key" picked with no key pressed: the key keeps its function, and a save to the
// device is refused with a message that names the key.
TEST_F(KeysMacrosE2E, AKeyboardKeyWithoutAKeyIsNeverSaved) {
    const int slot = SlotOf(0x10, 0x10, 0x00); // key 3, the forward button
    ASSERT_GE(slot, 0);
    Tab("key_Op_tab");
    Click("key_3");
    const int before = StoredAssignment(3);
    ChoosePage(keycodes::kPageKey);
    boxes.clear();
    Click("key_butt_prosave");
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_NE(boxes[0].find(ui::CResourceManager::GetInstance().GetText(keycodes::MouseKeyNameKey(3))),
              std::string::npos)
        << boxes[0];
    Pump(300);
    EXPECT_EQ(SlotBytes(slot), (std::vector<uint8_t>{0x10, 0x10, 0x00})) << "nothing reached the mouse";
    mouse->SaveProfile();
    EXPECT_EQ(StoredAssignment(3), before) << "the key keeps its old function";

    // With a key pressed the same steps save it.
    Raise("keyset_keyboard_text_edit", "setfocus");
    fake->Key(kKeyA, true);
    Pump(50);
    Raise("keyset_keyboard_text_edit", "killfocus");
    boxes.clear();
    Click("key_butt_prosave");
    EXPECT_TRUE(boxes.empty());
    EXPECT_TRUE(WaitFor([&] { return SlotBytes(slot) == std::vector<uint8_t>{0x20, 0x00, 0x04}; }, 4000));
}

} // namespace

namespace {

// One value through the three routes to the mouse: the window's own controls, zandrictl on
// its own, and zandrictl through the running window. Each must accept or refuse alike and
// leave the same profile on disk and the same bytes in the mouse.
class ThreeRoutes : public KeysMacrosE2E {
protected:
    struct Outcome {
        int code = 0;
        Json::Value profile;
        std::vector<uint8_t> block, keyMap;
    };
    zandrictl::Result Alone(const std::vector<std::string>& args) { return zandrictl::Run(args); }
    zandrictl::Result ThroughWindow(const std::vector<std::string>& args) {
        zandrictl::Result r;
        EXPECT_TRUE(zandrictl::DecodeReply(app::CtlOwner(*wnd).Handle(zandrictl::EncodeRequest(args)), r));
        return r;
    }
    // What the mouse and the profile file hold once nothing waits to be written.
    Outcome Settled(int code) {
        EXPECT_TRUE(Written());
        return {code, ProfileOnDisk(), Block(), model->KeyMap(0)};
    }
    // The window shows the files again (zandrictl alone changed them behind its back).
    void WindowRereads() {
        panels::CDeviceProfileUI* bar = mouse->ProfilePanel();
        ASSERT_NE(bar, nullptr);
        bar->InitProfiles();
        app::ApplyProfile(*wnd, *mouse, bar->GetSelectedIndex(), false);
    }
};

TEST_F(ThreeRoutes, EveryValueLandsTheSameWhicheverWayItCame) {
    using Args = std::vector<std::string>;
    struct Case {
        const char* what;
        std::function<void()> baseline; // through the window, so every route starts alike
        std::function<void()> window;
        Args ctl;
    };
    auto typeDpi = [&](const char* dpi) {
        return [this, dpi] {
            Ctl("DPI_edit_1")->SetText(dpi);
            Raise("DPI_edit_1", "return");
        };
    };
    auto rate = [&](int option) {
        return [this, option] {
            Ctl<ui::COptionUI>("polling_rate_option_" + std::to_string(option), "Option")->Selected(true, true);
        };
    };
    auto effect = [&](int n) {
        return [this, n] {
            light->SelectMode(n);
            Raise("light_combo_modeSelect", "itemselect");
        };
    };
    auto colour = [&](const char* r, const char* g, const char* b) {
        return [this, r, g, b] {
            for (const auto& [edit, v] : {std::pair{"deng_edit_R", r}, {"deng_edit_G", g}, {"deng_edit_B", b}}) {
                Ctl(edit)->SetText(v);
                Raise(edit, "killfocus");
            }
        };
    };
    auto mediaKey = [&](int key, int item) {
        return [this, key, item] {
            Tab("key_Op_tab");
            Click("key_" + std::to_string(key));
            ChoosePage(keycodes::kPageMedia);
            Choose("keyset_media_combo", item);
            Click("key_butt_prosave");
            ASSERT_TRUE(WaitFor([&] { return !mouse->CommandsPending(); }, 4000));
        };
    };
    const Case cases[] = {
        {"a DPI in range", typeDpi("800"), typeDpi("1600"), {"dpi", "set", "2", "1600"}},
        {"report rate 1000 Hz", rate(0), rate(3), {"rate", "set", "1000"}},
        {"an effect by name", effect(3), effect(2), {"light", "set", "--effect", "breathing"}},
        {"an effect by number", effect(3), effect(4), {"light", "set", "--effect", "4"}},
        {"a colour", colour("1", "2", "3"), colour("0", "255", "128"), {"light", "set", "--colour", "00ff80"}},
        {"a key's media function", mediaKey(3, 0), mediaKey(3, 1), {"key", "set", "4", "0x30CD00"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<Outcome> seen;
        for (int route = 0; route < 3; ++route) {
            c.baseline();
            const Outcome before = Settled(0);
            int code = zandrictl::kExitOk;
            if (route == 0) c.window();
            if (route == 1) code = Alone(c.ctl).code;
            if (route == 2) code = ThroughWindow(c.ctl).code;
            seen.push_back(Settled(code));
            if (route == 1) WindowRereads();
            EXPECT_FALSE(seen.back().block == before.block && seen.back().keyMap == before.keyMap)
                << "route " << route << " changed nothing in the mouse";
        }
        for (int route = 1; route < 3; ++route) {
            EXPECT_EQ(seen[size_t(route)].code, seen[0].code) << "route " << route;
            EXPECT_EQ(seen[size_t(route)].profile, seen[0].profile) << "route " << route;
            EXPECT_EQ(seen[size_t(route)].block, seen[0].block) << "route " << route;
            EXPECT_EQ(seen[size_t(route)].keyMap, seen[0].keyMap) << "route " << route;
        }
    }

    // Out of range: zandrictl refuses with the mouse's own limit, alone and through the window,
    // and the window's edit (four digits long) holds a typed value to that same limit, saying so.
    const devices::DpiRange range = devices::TypedDpiRange(mouse->GetDeviceInfo());
    const std::string words = devices::CheckTypedDpi(12000, mouse->GetDeviceInfo()).why;
    ASSERT_FALSE(words.empty());
    EXPECT_NE(words.find(std::to_string(range.high)), std::string::npos) << words;
    const std::vector<uint8_t> block = Block();
    for (const zandrictl::Result& r :
         {Alone({"dpi", "set", "2", "12000"}), ThroughWindow({"dpi", "set", "2", "12000"})}) {
        EXPECT_EQ(r.code, zandrictl::kExitUsage);
        EXPECT_NE(r.err.find(words), std::string::npos) << r.err;
    }
    EXPECT_EQ(Block(), block) << "a refused value writes nothing";
    Pump(100); // the key saves' own notices, still on their way
    for (size_t i = 0; i < app::ReadLanguageList().size(); ++i)
        if (app::ReadLanguageList()[i].file == "lan_en.xml") wnd->SendMessage(app::kWmLanguageChosen, i);
    typeDpi("9999")();
    ASSERT_TRUE(Written());
    EXPECT_EQ(Ctl("DPI_edit_1")->GetText(), std::to_string(range.high));
    std::string notice = ui::CurrentNotice(wnd);
    if (!notice.empty()) notice[0] = static_cast<char>(std::tolower(notice[0]));
    EXPECT_EQ(notice, words) << "the window says why, as zandrictl does";

    // Through the window the value is in the mouse by the time zandrictl hears back: it ran on
    // the window's own session, not as a write queued for later.
    ASSERT_EQ(ThroughWindow({"dpi", "set", "2", "2400"}).code, zandrictl::kExitOk);
    EXPECT_EQ(Block()[16], devices::mouse::IndexForTypedDpi(2400, mouse->GetDeviceInfo().minDpi()));
    EXPECT_EQ(Ctl("DPI_edit_1")->GetText(), "2400") << "and the window shows it";
}

} // namespace
