// The power tile and the two headset panels built from their skin layouts: every
// named control is there, setters are silent, and the tile shows what a record means.
#include "audio/HeadsetPanels.h"
#include "panels/MpDevicePowerUI.h"
#include "ui/UICommonControls.h"
#include "ui/UIList.h"
#include "ui/UiTestUtil.h"

#include <gtest/gtest.h>

#include <memory>

using namespace panels;

namespace {

// Points the skin lookup at the repository and registers the three custom control classes under
// the names the layouts use, so parsing a layout builds the real panel types; every Built calls
// it, so it runs again in each test.
void RegisterHeadsetAndPower() {
    uitest::SetSkinToRepo();
    auto& f = ui::CControlFactory::GetInstance();
    f.RegistControl("CMpDevicePowerUI", [] { return new CMpDevicePowerUI; });
    f.RegistControl("CVoice6533ControlUI", [] { return new audio::CVoice6533ControlUI; });
    f.RegistControl("CMagicControlUI", [] { return new audio::CMagicControlUI; });
}

// Owns the parsed tree and a typed view of its root; panel stays null when the layout's root does
// not answer to the given interface name, which each test asserts before use.
template <class T>
struct Built {
    std::unique_ptr<uitest::Tree> tree;
    T* panel = nullptr;
    // Registration has to come before the Tree is built, or the factory would not know the custom
    // class names the layout names.
    Built(const char* xml, const char* iface, int w, int h) {
        RegisterHeadsetAndPower();
        tree = std::make_unique<uitest::Tree>(xml, nullptr, w, h);
        panel = ui::ControlCast<T>(tree->root, iface);
    }
    ui::CControlUI* Find(const std::string& name) { return tree->Find(name); }
};

} // namespace

// The view is a pure function of kind and record, so every case runs without building a layout.
TEST(PowerTile, ShowsLevelStateAndThePadsPhone) {
    // Across these cases the progress is 100 minus the level byte (57 gives 43, 30 gives 70), byte
    // 1 picks the state picture, and byte 5 picks the phone picture only for kind 3.
    const struct {
        int kind;
        std::vector<uint8_t> record;
        PowerView view;
    } kCases[] = {
        // Level 100: progress 0 and "100%"; powered.
        {2, {100, 0, 0, 0, 0, 0}, {0, "100%", true, false, true, true, "file='power/powered.png'", false, "", ""}},
        // Charging through the receiver: the bar hides and the wireless picture shows.
        {2,
         {57, 1, 0, 1, 0, 0},
         {43, "57%", true, true, true, false, "file='power/wuxian_powering.png'", false, "", ""}},
        // A short record reads the rest as 0: state 0, no phone.
        {3,
         {30},
         {70, "30%", false, false, true, true, "file='power/powered.png'", true, "Phone_type_no_device",
          "file='power/Phone_type_no_device.png'"}},
        {3,
         {85, 1, 0, 0, 0, 1},
         {15, "85%", false, false, true, true, "file='power/powering.png'", true, "Phone_type_iphone",
          "file='power/Phone_type_iphone.png'"}},
        {3,
         {85, 2, 0, 0, 0, 2},
         {15, "85%", false, false, true, true, "file='power/power.png'", true, "Phone_type_samsung",
          "file='power/Phone_type_samsung.png'"}},
        // An unknown state leaves picture and bar; a phone is the pad's only.
        {7, {10, 9, 0, 0, 0, 1}, {90, "10%", false, false, false, true, "", false, "", ""}},
    };
    // Each field is compared on its own so that a failure names the field that differs.
    for (const auto& c : kCases) {
        const PowerView v = ViewOfPowerStatus(c.kind, c.record.data(), c.record.size());
        // Every record here has at least one byte, so record[0] is always readable for the trace.
        SCOPED_TRACE(testing::Message() << "kind " << c.kind << " level " << int(c.record[0]));
        EXPECT_EQ(v.progress, c.view.progress);
        EXPECT_EQ(v.text, c.view.text);
        EXPECT_EQ(v.setLogo, c.view.setLogo);
        EXPECT_EQ(v.logoVisible, c.view.logoVisible);
        EXPECT_EQ(v.setState, c.view.setState);
        EXPECT_EQ(v.progressVisible, c.view.progressVisible);
        EXPECT_EQ(v.statusImage, c.view.statusImage);
        EXPECT_EQ(v.setPhone, c.view.setPhone);
        EXPECT_EQ(v.phoneKey, c.view.phoneKey);
        EXPECT_EQ(v.phoneImage, c.view.phoneImage);
    }
    // A null record of length 0 reads as level 0, the same rule as the one-byte record above taken
    // to the empty case.
    EXPECT_EQ(ViewOfPowerStatus(3, nullptr, 0).text, "0%");
}

// The record below is the kind-3 record from the table, so the controls must show the same level,
// progress and pictures the view computed.
TEST(PowerTile, TheTileShowsARecordOnItsControls) {
    Built<CMpDevicePowerUI> t("XML\\CustomControlXML\\MpDevicePower.xml", "MpDevicePower", 220, 60);
    ASSERT_NE(t.panel, nullptr);
    t.panel->SetPowerKind(3, 2);
    t.panel->ShowPowerLayout(true);
    EXPECT_TRUE(t.Find("device_power_Layout")->IsOwnVisible());
    const uint8_t record[] = {85, 1, 0, 0, 0, 1};
    t.panel->ShowPowerStatus(record, sizeof record);
    EXPECT_EQ(t.Find("device_power_value")->GetText(), "85%");
    EXPECT_EQ(ui::ControlCast<ui::CProgressUI>(t.Find("device_Power_progress"), "Progress")->GetValue(), 15);
    EXPECT_EQ(t.Find("device_power_status")->GetBkImage(), "file='power/powering.png'");
    EXPECT_EQ(t.Find("device_phone_type")->GetBkImage(), "file='power/Phone_type_iphone.png'");
    // Longer records are cut at 64 bytes; the tile keeps what it showed.
    std::vector<uint8_t> longRecord(100, 7);
    t.panel->ShowPowerStatus(longRecord.data(), longRecord.size());
    // Index 63 is the last byte a 64-byte cut keeps, so it still holds the 7 written there.
    EXPECT_EQ(t.panel->LastRecord()[63], 7);
    t.panel->ShowPowerLayout(false);
    EXPECT_FALSE(t.Find("device_power_Layout")->IsOwnVisible());
}

// Checks only that the layout carries each control the panel code looks up by name, with the
// expected type.
TEST(VoicePanel, LayoutHoldsEveryNamedControl) {
    Built<audio::CVoice6533ControlUI> v("XML\\CustomControlXML\\Voice6533Control.xml", "Voice6533Control", 760, 420);
    ASSERT_NE(v.panel, nullptr) << "Voice6533Control.xml must build a CVoice6533ControlUI at its root";
    for (int p = 1; p <= 13; ++p)
        EXPECT_NE(ui::ControlCast<ui::COptionUI>(v.Find("6533_eq_option_" + std::to_string(p)), "Option"), nullptr)
            << p;
    for (int k = 0; k < 10; ++k) {
        auto* s = ui::ControlCast<ui::CSliderUI>(v.Find("6533_eq_hz_slider_" + std::to_string(k)), "Slider");
        ASSERT_NE(s, nullptr) << k;
        // The band sliders only need a range covering at least -13 to 18, while the two level
        // sliders below must be exactly 0 to 100.
        EXPECT_LE(s->GetMinValue(), -13);
        EXPECT_GE(s->GetMaxValue(), 18);
    }
    for (const char* level : {"6533_MicIn_slider", "6533_MicMoniter_slider"}) {
        auto* s = ui::ControlCast<ui::CSliderUI>(v.Find(level), "Slider");
        ASSERT_NE(s, nullptr) << level;
        EXPECT_EQ(s->GetMinValue(), 0);
        EXPECT_EQ(s->GetMaxValue(), 100);
    }
    // These controls are only required to exist; their types are not checked.
    for (const char* name : {"custom_eq_option_layout", "custom_eq_name_combo", "custom_eq_name_edit", "hs_EQ_btn_save",
                             "hs_EQ_btn_delete", "6533_MicIn_option", "6533_MicMoniter_option"})
        EXPECT_NE(v.Find(name), nullptr) << name;
}

// Each setter must change the panel without posting a message, and each getter must read back what
// was set.
TEST(VoicePanel, SettersAreSilentAndReadBack) {
    Built<audio::CVoice6533ControlUI> v("XML\\CustomControlXML\\Voice6533Control.xml", "Voice6533Control", 760, 420);
    ASSERT_NE(v.panel, nullptr);
    // Messages posted while the tree was built are dropped, so only the setter calls below can
    // leave any.
    v.tree->rec.msgs.clear();
    v.panel->SelectPreset(4);
    EXPECT_EQ(v.panel->GetSelectedPreset(), 4);
    v.panel->SelectPreset(13);
    EXPECT_EQ(v.panel->GetSelectedPreset(), 13);
    // Presets run from 1 to 13; any value outside that range leaves no preset selected, read back
    // as 0.
    for (int outside : {0, 14, -1}) {
        v.panel->SelectPreset(outside);
        EXPECT_EQ(v.panel->GetSelectedPreset(), 0) << outside;
    }
    v.panel->EnableCustomArea(true);
    EXPECT_TRUE(v.panel->IsCustomAreaEnabled());
    v.panel->SetBand(9, -13);
    EXPECT_EQ(v.panel->GetBand(9), -13);
    v.panel->SetMicSwitch(true);
    v.panel->SetMicLevel(37);
    v.panel->SetMonitorSwitch(false);
    v.panel->SetMonitorLevel(100);
    EXPECT_TRUE(v.panel->GetMicSwitch());
    EXPECT_EQ(v.panel->GetMicLevel(), 37);
    EXPECT_FALSE(v.panel->GetMonitorSwitch());
    EXPECT_EQ(v.panel->GetMonitorLevel(), 100);
    // Custom names are shown as they are, even when one reads like a language key.
    v.panel->AddName("hs_eq_title");
    v.panel->AddName("Mine");
    auto* combo = ui::ControlCast<ui::CComboUI>(v.Find("custom_eq_name_combo"), "Combo");
    ASSERT_EQ(combo->GetCount(), 2);
    EXPECT_EQ(combo->GetItemAt(0)->GetText(), "hs_eq_title");
    EXPECT_EQ(combo->GetItemAt(0)->GetFixedHeight(), audio::kCustomNameItemHeight);
    v.panel->SetNameEdit("typed");
    // Choosing a name empties the edit box, so the text typed just before is gone.
    v.panel->SelectName(1);
    EXPECT_EQ(v.panel->GetSelectedName(), 1);
    EXPECT_EQ(v.panel->GetNameEdit(), "") << "choosing a name clears the edit";
    v.panel->RemoveName(0);
    EXPECT_EQ(v.panel->GetNameCount(), 1);
    v.panel->RemoveAllNames();
    EXPECT_EQ(v.panel->GetNameCount(), 0);
    // The streamed message is evaluated only when the check fails, so front() is never called on
    // an empty list.
    EXPECT_TRUE(v.tree->rec.msgs.empty()) << v.tree->rec.Types().front();
}

// The voices stay disabled until the switch is on and are disabled again when it goes off; only
// voices 1 to 4 can be selected.
TEST(MagicPanel, SwitchEnablesTheVoicesAndSettersAreSilent) {
    Built<audio::CMagicControlUI> m("XML\\CustomControlXML\\MagicControl.xml", "MagicControl", 520, 200);
    ASSERT_NE(m.panel, nullptr) << "MagicControl.xml must build a CMagicControlUI at its root";
    m.tree->rec.msgs.clear();
    EXPECT_FALSE(m.panel->AreVoicesEnabled());
    m.panel->SetSwitch(true);
    EXPECT_TRUE(m.panel->GetSwitch());
    EXPECT_TRUE(m.panel->AreVoicesEnabled());
    m.panel->SelectVoice(3);
    EXPECT_EQ(m.panel->GetSelectedVoice(), 3);
    m.panel->SelectVoice(5);
    // 5 lies outside 1 to 4, so the selection falls back to 0 rather than keeping voice 3.
    EXPECT_EQ(m.panel->GetSelectedVoice(), 0) << "a voice outside 1..4 selects none";
    m.panel->SetSwitch(false);
    EXPECT_FALSE(m.panel->AreVoicesEnabled());
    EXPECT_TRUE(m.tree->rec.msgs.empty());
}
