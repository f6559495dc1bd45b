// The keyboard end to end: its block and system settings, key map writes through the
// key slots, frames at the LED positions of the keyboard's own table, key presses
// driving the reactive effects, and custom colours kept per group.
#include "app/AppMessages.h"
#include "app/AppSuiteMain.h"
#include "app/AppTestSupport.h"
#include "app/Language.h"
#include "app/MainWnd.h"
#include "devices/objects/KeyboardDevice.h"
#include "emulator/Models.h"
#include "emulator/VirtualHidBus.h"
#include "keycodes/KeyTexts.h"
#include "macros/MacroStore.h"
#include "panels/KeySetControlUI.h"
#include "panels/LightControlUI.h"
#include "platform/AtomicFile.h"
#include "platform/system_settings/RecordingSystemSettings.h"
#include "profiles/JsonFile.h"
#include "support/FamilyWindowFixture.h"
#include "ui/UICommonControls.h"
#include "ui/UICustomWidgets.h"
#include "ui/UIDialogs.h"
#include "ui/UIList.h"
#include "ui/UIManager.h"
#include "ui/UIResource.h"
#include "ui/UIWindow.h"

#include <gtest/gtest.h>
#include <QDir>

#include <algorithm>

extern std::shared_ptr<platform::RecordingSystemSettings> g_recordedSettings;

namespace {

using apptest::Pump;
using apptest::WaitFor;
using devices::COstrivanKeyboardDevice;

constexpr uint16_t kVendor = 0x0C45, kProduct = 0x7710;
// The keyboard under test has keys 22 and 64 in each other's slots and wires the LED of
// slot 30 at position 100 (and 100 at 30); key 5's factory code is missing.
constexpr int kSwappedA = 22, kSwappedB = 64, kRewiredSlot = 30, kRewiredPosition = 100, kMissingKey = 5;

devices::DeviceCatalog KeyboardCatalog() { return familytest::CatalogWithKeyboardAs(kVendor, kProduct); }

std::shared_ptr<emu::DeviceModel> MakeTestKeyboard() {
    auto m = emu::MakeKeyboard(kVendor, kProduct);
    std::vector<uint8_t> map = m->KeyMap(0, 3 * 126);
    for (int c = 0; c < 3; ++c) std::swap(map[3 * kSwappedA + c], map[3 * kSwappedB + c]);
    map[3 * kMissingKey] = 0x20;
    map[3 * kMissingKey + 1] = 0;
    map[3 * kMissingKey + 2] = 0xF0; // no key's factory code
    m->SetKeyMap(0, map);
    std::vector<uint8_t> led = m->KeyLedTable(126);
    std::swap(led[kRewiredSlot], led[kRewiredPosition]);
    m->SetKeyLedTable(led);
    return m;
}

class KeyboardE2E : public familytest::FamilyE2E<COstrivanKeyboardDevice> {
protected:
    void SetUp() override {
        Start(MakeTestKeyboard(), KeyboardCatalog());
        if (HasFatalFailure()) return;
        kb = device;
        ASSERT_TRUE(WaitFor([&] { return kb->SyncRunning(); }));
        ui::WindowImplBase::SetModalHook(DefaultModalHook);
    }
    // An option chosen by the user: a check-like option (no group) flips, a grouped one is selected.
    void Choose(const std::string& option) {
        auto* o = Ctl<ui::COptionUI>(option, "Option");
        ASSERT_NE(o, nullptr) << option;
        o->Selected(!o->IsSelected() || o->GetGroup().empty() ? !o->IsSelected() : true, false);
        Raise(option, "selectchanged");
    }
    void ChooseItem(const std::string& combo, int index) {
        auto* c = Ctl<ui::CComboUI>(combo, "Combo");
        ASSERT_NE(c, nullptr) << combo;
        c->SelectItem(index, false, true);
    }
    bool Written() {
        return WaitFor([&] { return !kb->CommandsPending(); }, 4000);
    }
    std::vector<uint8_t> Block() { return model->Config(0, 25); }
    // Effect n through the lighting panel's effect combo (item n is effect n).
    void Effect(int n) { ChooseItem("light_combo_modeSelect", n); }
    // Position p's three bytes of the frame the keyboard last received.
    std::array<uint8_t, 3> AtPosition(size_t p) {
        const std::vector<uint8_t> f = model->LedFrame();
        return {f[3 * p], f[3 * p + 1], f[3 * p + 2]};
    }
    uint8_t Level(int led) { return static_cast<uint8_t>(kb->GetLedValue(led) >> 24); }

    COstrivanKeyboardDevice* kb = nullptr;
};

TEST_F(KeyboardE2E, TheSlotsAndLedPositionsComeFromTheKeyboardsOwnTables) {
    const auto keySlots = kb->GetKeySlots();
    EXPECT_EQ(keySlots[kSwappedA], kSwappedB);
    EXPECT_EQ(keySlots[kSwappedB], kSwappedA);
    EXPECT_EQ(keySlots[kMissingKey], devices::keyboard::kNoSlot);
    EXPECT_EQ(kb->GetKeyLeds()[kRewiredSlot], kRewiredPosition);
}

TEST_F(KeyboardE2E, TheBlockCarriesTheLightingAndTheSystemSettings) {
    Effect(21);
    Choose("polling_rate_option_2");
    ASSERT_TRUE(Written());
    std::vector<uint8_t> b = Block();
    EXPECT_EQ(b[1], 21);
    EXPECT_EQ(b[22], 2);
    const uint8_t before = b[21];
    Choose("winlockflag_option");
    ASSERT_TRUE(Written());
    b = Block();
    EXPECT_EQ(b[21], before ? 0 : 1) << "the Windows-key lock flips";
    EXPECT_EQ(kb->ProfileData().GetSystemSettings().system3 >> 16, b[21]) << "and is kept in the profile";

    // Key repeat goes to the desktop and shows its time.
    Choose("repeat_delay_check_2");
    ASSERT_TRUE(devices::COstrivanUSBDevice::SystemSettings().WaitIdle(2000));
    const auto calls = g_recordedSettings->Calls();
    ASSERT_FALSE(calls.empty());
    EXPECT_EQ(calls.back(), platform::RecordingSystemSettings::Expect(platform::SystemSetting::KeyboardDelay, 2));
    EXPECT_NE(Ctl("repeat_delay_time_label1")->GetText().find("750ms"), std::string::npos);
}

TEST_F(KeyboardE2E, AnAssignmentGoesToTheKeysOwnSlot) {
    Ctl<ui::COptionUI>("key_Op_tab", "Option")->Selected(true, true);
    ASSERT_EQ(kb->GetKind(), 2);
    Raise("key_" + std::to_string(kSwappedA), "click");
    ASSERT_EQ(kb->GetSelectedKey(), kSwappedA);
    panels::CKeySetControlUI* keys = kb->KeyPanel();
    ASSERT_NE(keys, nullptr);
    auto* fn = Ctl<ui::CComboUI>("keyset_function_combo", "Combo");
    for (int i = 0; i < fn->GetCount(); ++i)
        if (fn->GetItemAt(i)->GetUserData() == "7") fn->SelectItem(i, false, true);
    ChooseItem("keyset_media_combo", 6); // volume up
    Raise("key_butt_prosave", "click");
    ASSERT_TRUE(WaitFor(
        [&] {
            const auto map = model->KeyMap(0, 3 * 126);
            return map[3 * kSwappedB] == 0x30 && map[3 * kSwappedB + 1] == 0xE9;
        },
        4000))
        << "key 22 lives in slot 64 of this keyboard";
    const auto map = model->KeyMap(0, 3 * 126);
    EXPECT_EQ(map[3 * kSwappedA + 2], devices::keyboard::kDefaultKeyCodes[kSwappedB].param)
        << "slot 22 keeps key 64's code";
    EXPECT_EQ(map[3 * kMissingKey + 2], 0xF0) << "a key without a slot writes nothing";
}

TEST_F(KeyboardE2E, FramesReachTheLedPositionsOfTheKeyboardsTable) {
    Effect(3); // static
    ASSERT_TRUE(WaitFor([&] { return AtPosition(kRewiredPosition)[0] > 0 || AtPosition(kRewiredPosition)[1] > 0; }));
    const auto colour = AtPosition(kRewiredPosition);
    // LED 30 went to position 100, LED 100 to position 30: both lit alike in a static effect.
    EXPECT_EQ(AtPosition(kRewiredSlot), colour);
    EXPECT_EQ(AtPosition(kMissingKey), (std::array<uint8_t, 3>{0, 0, 0})) << "a key without a slot is never lit";
    EXPECT_EQ(AtPosition(6), colour);
}

TEST_F(KeyboardE2E, KeysPressedOnTheKeyboardDriveTheReactiveEffects) {
    Effect(21);
    // The fastest speed: a released key fades by 5 a step.
    auto* speed = Ctl<ui::CSliderUI>("deng_speed_slider", "Slider");
    ASSERT_NE(speed, nullptr);
    speed->SetValue(4);
    Raise("deng_speed_slider", "valuechanged");
    // The lighting thread runs effect 21 once it has stepped it.
    const uint64_t steps = kb->LightingSteps();
    ASSERT_TRUE(WaitFor([&] { return kb->LightingSteps() >= steps + 2; }, 3000));
    ASSERT_TRUE(WaitFor([&] { return Level(40) == 0 && Level(kSwappedB) == 0; }, 3000));
    model->InjectKeyPress(40);
    ASSERT_TRUE(WaitFor([&] { return Level(40) > 100; }, 3000)) << "the pressed key glows";
    model->InjectKeyRelease(40);
    ASSERT_TRUE(WaitFor([&] { return Level(40) < 100; }, 8000)) << "and fades once released";

    // The keyboard reports slots: slot 22 holds key 64 on this keyboard.
    model->InjectKeyPress(kSwappedA);
    ASSERT_TRUE(WaitFor([&] { return Level(kSwappedB) > 100; }, 3000));
    EXPECT_EQ(Level(kSwappedA), 0);

    // Effect 19 ripples out from a pressed key.
    Effect(19);
    const uint64_t rippleSteps = kb->LightingSteps();
    ASSERT_TRUE(WaitFor([&] { return kb->LightingSteps() >= rippleSteps + 2; }, 3000));
    model->InjectKeyPress(52);
    ASSERT_TRUE(WaitFor([&] { return Level(52) > 0 || Level(31) > 0 || Level(73) > 0; }, 3000));
}

TEST_F(KeyboardE2E, CustomColoursAreKeptPerGroup) {
    Effect(8);
    ChooseItem("light_combo_custommodeSelect", 1);
    ASSERT_EQ(kb->ProfileData().GetCustomGroup(), 1);
    Raise("color_option_3", "click"); // green
    Raise("key_10", "click");
    ASSERT_TRUE(platform::FlushFileWrites(4000));
    const std::vector<profiles::ColorRGBA> group1 = kb->ProfileData().GetCustomColors(1, 126);
    EXPECT_EQ(group1[10].green, 255);
    EXPECT_EQ(group1[10].red, 0);
    EXPECT_EQ(kb->ProfileData().GetCustomColors(0, 126)[10].red, 255) << "group 0 keeps its own colours";

    ChooseItem("light_combo_custommodeSelect", 0);
    EXPECT_EQ(kb->GetLedValue(10) & 0xFFFFFF, 0x0000FFu) << "red again";
    ChooseItem("light_combo_custommodeSelect", 1);
    EXPECT_EQ(kb->GetLedValue(10) & 0xFFFFFF, 0x00FF00u) << "the painted key is back";
    // The whole board at once.
    Raise("custom_off_color_btn", "click");
    EXPECT_EQ(kb->GetLedValue(70) & 0xFFFFFF, 0u);
    EXPECT_EQ(kb->ProfileData().GetCustomColors(1, 126)[70].green, 0);
}

TEST_F(KeyboardE2E, AResetToldOfAMacroTooLargeNeverReadsTheTextAsAFormat) {
    // 128 bytes of macro memory and a macro of 30 steps: 4 steps must go.
    std::array<uint8_t, emu::kDeviceInfoSize> info = model->DeviceInfo();
    info[6] = 1;
    model->SetDeviceInfo(info);
    macros::CMacroStore store(kb->DeviceDataFolder());
    ASSERT_FALSE(store.AddMacro().empty());
    ASSERT_TRUE(store.SaveMacro(0, std::vector<macros::MacroEvent>(30, macros::MacroEvent{10, macros::kKey, true, 4})));
    // A language text with conversions in it is shown as it stands, the first %d aside.
    ui::CResourceManager::GetInstance().AddText("message_text_16", "%s: %d steps too many %n%x");
    std::vector<std::string> boxes;
    ui::WindowImplBase::SetModalHook([&](ui::WindowImplBase* box) {
        boxes.push_back(box->GetPaintManager().FindControl("MessageText")->GetText());
        box->Close(1);
    });
    const size_t macroWrites = model->Requests(emu::cmd::kWriteMacroImage).size();
    Raise("device_reset_btn", "click");
    ASSERT_TRUE(WaitFor([&] { return boxes.size() >= 2; }, 4000));
    EXPECT_EQ(boxes[1], "%s: 4 steps too many %n%x");
    EXPECT_EQ(model->Requests(emu::cmd::kWriteMacroImage).size(), macroWrites) << "nothing too large is sent";
    EXPECT_FALSE(Ctl("keyset_layout")->IsOwnVisible());
}

TEST_F(KeyboardE2E, AReassignedKeyIsMarkedAndItsTooltipSaysWhatItDoes) {
    const auto text = [](const std::string& key) { return ui::CResourceManager::GetInstance().GetText(key); };
    const auto& list = *kb->EditableKeyList();
    const auto button = [this](int k) {
        return Ctl<ui::CDeviceKeyButtonUI>("key_" + std::to_string(k), "DeviceKeyButton");
    };
    // Keys with their factory function carry no mark, named or not.
    int named = 0;
    for (int k = 0; k < static_cast<int>(list.size()); ++k) {
        if (!button(k)) continue;
        EXPECT_TRUE(button(k)->IsKeyImageHidden()) << k;
        const std::string name = keycodes::KeyboardKeyNameKey(list[static_cast<size_t>(k)].defaults);
        if (name.empty()) continue;
        ++named;
        EXPECT_EQ(button(k)->GetKeyToolTipTitle(), text(name)) << k;
        EXPECT_EQ(button(k)->GetKeyToolTipText(), text("Key_Set") + ": " + text(name)) << k;
    }
    EXPECT_GT(named, 100);
    EXPECT_FALSE(button(kSwappedA)->GetKeySetImage().empty()) << "the layout gives the keys their mark";

    Ctl<ui::COptionUI>("key_Op_tab", "Option")->Selected(true, true);
    Raise("key_" + std::to_string(kSwappedA), "click");
    auto* fn = Ctl<ui::CComboUI>("keyset_function_combo", "Combo");
    for (int i = 0; i < fn->GetCount(); ++i)
        if (fn->GetItemAt(i)->GetUserData() == "7") fn->SelectItem(i, false, true);
    ChooseItem("keyset_media_combo", 7); // mute
    Raise("key_butt_keysave", "click");
    EXPECT_FALSE(button(kSwappedA)->IsKeyImageHidden());
    EXPECT_EQ(button(kSwappedA)->GetKeyToolTipText(), text("Key_Set") + ": " + text("media_mute"));

    const int before = wnd->GetLanguageIndex();
    const std::string muteBefore = text("media_mute");
    wnd->SendMessage(app::kWmLanguageChosen, before == 0 ? 1 : 0);
    ASSERT_NE(text("media_mute"), muteBefore);
    EXPECT_EQ(button(kSwappedA)->GetKeyToolTipText(), text("Key_Set") + ": " + text("media_mute"));
    wnd->SendMessage(app::kWmLanguageChosen, static_cast<uintptr_t>(before));
}

// The place of a language file in the program's list.
uintptr_t LanguageIndex(const std::string& file) {
    const std::vector<app::LanguageEntry> list = app::ReadLanguageList();
    for (size_t i = 0; i < list.size(); ++i)
        if (list[i].file == file) return i;
    ADD_FAILURE() << file << " is not offered";
    return 0;
}

// Caps that carry a word read as a keyboard of the language prints them, switched at run
// time; letters, digits, F-keys and arrows are printed alike in every language.
TEST_F(KeyboardE2E, WordCapsFollowTheLanguageAndLettersStay) {
    const struct {
        const char* key;
        const char* en;
        const char* cn;
        const char* tw;
    } caps[] = {
        {"key_111", "Space", "空格", "空白"},
        {"key_76", "Enter", "回车", "輸入"},
        {"key_34", "Bksp", "退格", "倒退"},
        {"key_84", "Shift", "上档", "上檔"},
        {"key_97", "Shift", "上档", "上檔"},
        {"key_63", "Caps", "大写", "大寫"},
        {"key_0", "Esc", "退出", "跳脫"},
        {"key_105", "Ctrl", "控制", "控制"},
        {"key_56", "Del", "删除", "刪除"},
        {"key_43", "Q", "Q", "Q"},
        {"key_2", "F1", "F1", "F1"},
        {"key_22", "1", "1", "1"},
        {"key_99", "↑", "↑", "↑"},
    };
    const uintptr_t en = LanguageIndex("lan_en.xml"), cn = LanguageIndex("lan_cn.xml"),
                    tw = LanguageIndex("lan_tw.xml");
    wnd->SendMessage(app::kWmLanguageChosen, en);
    for (const auto& c : caps) EXPECT_EQ(Ctl(c.key)->GetText(), c.en) << c.key;
    wnd->SendMessage(app::kWmLanguageChosen, cn);
    Pump(10);
    for (const auto& c : caps) EXPECT_EQ(Ctl(c.key)->GetText(), c.cn) << c.key;
    wnd->SendMessage(app::kWmLanguageChosen, tw);
    for (const auto& c : caps) EXPECT_EQ(Ctl(c.key)->GetText(), c.tw) << c.key;
    wnd->SendMessage(app::kWmLanguageChosen, en);
    Pump(10);
    for (const auto& c : caps) EXPECT_EQ(Ctl(c.key)->GetText(), c.en) << c.key;
}

// "Save to device" says which device took the keys, in the language in use, or that it
// did not.
TEST_F(KeyboardE2E, TheSaveNoticeNamesTheKeyboard) {
    const auto saveMute = [this](int key) {
        Ctl<ui::COptionUI>("key_Op_tab", "Option")->Selected(true, true);
        Raise("key_" + std::to_string(key), "click");
        auto* fn = Ctl<ui::CComboUI>("keyset_function_combo", "Combo");
        for (int i = 0; i < fn->GetCount(); ++i)
            if (fn->GetItemAt(i)->GetUserData() == "7") fn->SelectItem(i, false, true);
        ChooseItem("keyset_media_combo", 7); // mute
        Raise("key_butt_prosave", "click");
    };
    wnd->SendMessage(app::kWmLanguageChosen, LanguageIndex("lan_en.xml"));
    saveMute(10);
    EXPECT_TRUE(WaitFor([&] { return ui::CurrentNotice(wnd) == "Saved to the keyboard"; }, 4000))
        << ui::CurrentNotice(wnd);

    wnd->SendMessage(app::kWmLanguageChosen, LanguageIndex("lan_cn.xml"));
    ui::ShowNotice(wnd, "");
    saveMute(11);
    EXPECT_TRUE(WaitFor([&] { return ui::CurrentNotice(wnd) == "已保存到键盘"; }, 4000)) << ui::CurrentNotice(wnd);

    // The keyboard refuses every request: the notice says the save failed, naming it.
    wnd->SendMessage(app::kWmLanguageChosen, LanguageIndex("lan_en.xml"));
    ui::ShowNotice(wnd, "");
    model->InjectStatus(emu::kStatusFailed, -1);
    saveMute(12);
    EXPECT_TRUE(WaitFor([&] { return ui::CurrentNotice(wnd) == "Could not save to the keyboard"; }, 4000))
        << ui::CurrentNotice(wnd);
    model->ClearFaults();
}

} // namespace
