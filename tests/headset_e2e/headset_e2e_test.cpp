// The headset end to end: the real main window with the emulated headset and the
// stand-in audio library. Sound settings are asserted on what the library was told
// (its call log and stored values) and on the profile file; the LEDs on the chip's
// LED registers.
#include "app/AppSuiteMain.h"
#include "app/DeviceOptionUI.h"
#include "audio/HeadsetPanels.h"
#include "devices/objects/MouseDevice.h"
#include "devices/objects/RI6533Device.h"
#include "panels/LightControlUI.h"
#include "support/FamilyWindowFixture.h"
#include "ui/UIDialogs.h"
#include "ui/UIList.h"

#include <algorithm>
#include <sstream>

using devices::COstrivanRI6533Device;
using familytest::Chip;
using familytest::WaitFor;

namespace {

// Splits on newlines; a last line without a trailing newline is still kept, and empty text gives
// an empty vector.
std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> out;
    std::stringstream in(text);
    for (std::string l; std::getline(in, l);) out.push_back(l);
    return out;
}

// The writes the library was told of since the log was last cleared.
std::vector<std::string> Writes() {
    // rfind at position 0 is a prefix test, so only lines starting with "set " are kept and every
    // other log entry is ignored.
    std::vector<std::string> out;
    for (const std::string& l : Lines(Chip("log")))
        if (l.rfind("set ", 0) == 0) out.push_back(l);
    return out;
}

// Runs the real main window against the emulated headset; device, model and the Ctl, Raise, Choose
// and ProfileOnDisk helpers come from the FamilyE2E base.
class HeadsetE2E : public familytest::FamilyE2E<COstrivanRI6533Device> {
protected:
    void SetUp() override {
        // Instead of showing a modal box, record the text of its MessageText control and close it
        // at once, so no test blocks on a dialog and boxes can be asserted.
        ui::WindowImplBase::SetModalHook([this](ui::WindowImplBase* box) {
            if (ui::CControlUI* t = box->GetPaintManager().FindControl("MessageText")) boxes.push_back(t->GetRawText());
            box->Close(0);
        });
        Start(emu::MakeHeadset());
        voice = device->VoicePanel();
        magic = device->MagicPanel();
        ASSERT_NE(voice, nullptr);
        ASSERT_NE(magic, nullptr);
        // Cleared after start-up, so Writes() in each test sees only what that test caused.
        Chip("clear-log");
    }
    void TearDown() override {
        // The base TearDown runs while the recording hook is still installed, so any box raised
        // during shutdown is closed rather than shown; only then is the default hook put back.
        familytest::FamilyE2E<COstrivanRI6533Device>::TearDown();
        ui::WindowImplBase::SetModalHook(DefaultModalHook);
    }
    // Sets the slider and then raises valuechanged as the window would, so the panel's handler
    // runs as it would for a user's drag.
    void Slide(const std::string& name, int value) {
        auto* s = Ctl<ui::CSliderUI>(name, "Slider");
        ASSERT_NE(s, nullptr) << name;
        s->SetValue(value);
        Raise(name, "valuechanged");
    }
    // Types a name and presses save.
    void SaveAs(const std::string& name) {
        voice->SetNameEdit(name);
        Raise("hs_EQ_btn_save", "click");
    }
    // Reads the band values of the custom equaliser at index from the profile JSON; a missing
    // index iterates as null and gives an empty vector.
    std::vector<int> StoredCustom(const Json::Value& profile, int index) {
        std::vector<int> out;
        for (const auto& b : profile["CustomEQHzValueInfo"][index]) out.push_back(b["value"].asInt());
        return out;
    }

    // Panels looked up in SetUp and owned by the device; SetUp fails the test if either is null.
    audio::CVoice6533ControlUI* voice = nullptr;
    audio::CMagicControlUI* magic = nullptr;
    std::vector<std::string> boxes;
};

TEST_F(HeadsetE2E, AtStartTheChipsStateIsShownAndItsLedsAreDrivenThroughTheChipReports) {
    // The stand-in chip's own levels: microphone 0.8 on, monitor 0.5 off.
    EXPECT_EQ(voice->GetMicLevel(), 80);
    EXPECT_TRUE(voice->GetMicSwitch());
    EXPECT_EQ(voice->GetMonitorLevel(), 50);
    EXPECT_FALSE(voice->GetMonitorSwitch());
    EXPECT_EQ(voice->GetSelectedPreset(), 5) << "the profile's equaliser";
    EXPECT_EQ(device->Audio().Output().record.type, 12);

    // Static white at full brightness: every component reaches the chip as 247.
    device->ChangeLight([](profiles::LightSetting& r) {
        r.mode = 3;
        r.brightness = 4;
        r.multiColor = 0;
        r.red = r.green = r.blue = 255;
    });
    // Every component of all 13 LEDs on both drivers, 78 values in all, must reach 247 before the
    // light change counts as applied.
    ASSERT_TRUE(WaitFor([&] {
        for (uint8_t driver : {0x22, 0x44})
            for (int led = 0; led < 13; ++led)
                for (int c = 0; c < 3; ++c)
                    if (model->ChipLed(driver, led, c) != 247) return false;
        return true;
    }));
    // The block is written as the pad's: 21 bytes at 0.
    ASSERT_TRUE(WaitFor([&] { return !device->CommandsPending(); }));
    EXPECT_EQ(model->Config(0, 21)[1], 3);
}

TEST_F(HeadsetE2E, PresetsWriteTheirBandsAndABandMoveGoesOverToCustom) {
    // Selecting preset 2 first and then clearing the log isolates the switch to 5: the enable
    // flag, then the ten sliders in order, each set to 0.
    Choose("6533_eq_option_2");
    Chip("clear-log");
    Choose("6533_eq_option_5");
    std::vector<std::string> expected = {"set 0 Enable_EQ_GFX = 1"};
    for (int k = 1; k <= 10; ++k) expected.push_back("set 0 EQ_Slider" + std::to_string(k) + " = 0");
    EXPECT_EQ(Writes(), expected);
    EXPECT_EQ(ProfileOnDisk()["SystemSetStages"]["EqType"].asInt(), 5);
    EXPECT_FALSE(voice->IsCustomAreaEnabled());

    Choose("6533_eq_option_2");
    EXPECT_EQ(voice->GetBand(3), -3);
    voice->SetNameEdit("left over");
    Chip("clear-log");
    // Control slider 3 is 0-based while the chip's names are 1-based, so it writes EQ_Slider4, and
    // only that one value.
    Slide("6533_eq_hz_slider_3", 9);
    EXPECT_EQ(Writes(), std::vector<std::string>{"set 0 EQ_Slider4 = 9"});
    // A band move turns the selection into custom (13), drops the selected name and the leftover
    // name text, but leaves the saved EqType at 2.
    EXPECT_EQ(voice->GetSelectedPreset(), 13);
    EXPECT_EQ(voice->GetSelectedName(), -1);
    EXPECT_EQ(voice->GetNameEdit(), "");
    EXPECT_TRUE(voice->IsCustomAreaEnabled());
    EXPECT_EQ(ProfileOnDisk()["SystemSetStages"]["EqType"].asInt(), 2) << "not saved by a band move";
}

TEST_F(HeadsetE2E, CustomEqualisersAreSavedAppliedAndDeleted) {
    Choose("6533_eq_option_13");
    // Option 13 is the custom equaliser; before is how many saved customs exist already.
    const int before = voice->GetNameCount(); // the default profile brings one
    Slide("6533_eq_hz_slider_0", 7);
    SaveAs("Mine");
    // A save appends at the end, selects the new entry at index before, empties the name edit and
    // writes the name, band 0 = 7 and the selected index to the profile.
    ASSERT_EQ(voice->GetNameCount(), before + 1);
    EXPECT_EQ(voice->GetSelectedName(), before);
    EXPECT_EQ(voice->GetNameEdit(), "");
    Json::Value p = ProfileOnDisk();
    EXPECT_EQ(p["CustomEQNameInfo"][before]["Name"].asString(), "Mine");
    EXPECT_EQ(StoredCustom(p, before)[0], 7);
    EXPECT_EQ(p["SystemSetStages"]["CustomEqSeletIndex"].asInt(), before);

    // The same name in other letters is refused and the user is told.
    SaveAs("MINE");
    EXPECT_EQ(voice->GetNameCount(), before + 1);
    EXPECT_EQ(boxes, std::vector<std::string>{"message_text_5"});

    // A third one, then delete the first: the others keep their own bands.
    Slide("6533_eq_hz_slider_0", -5);
    SaveAs("Third");
    const std::vector<int> mine = StoredCustom(ProfileOnDisk(), before);
    const std::vector<int> third = StoredCustom(ProfileOnDisk(), before + 1);
    ASSERT_NE(mine, third);
    // Deleting index 0 shifts both later entries down by one: with before = 1, three entries minus
    // one leaves two, which is before + 1.
    voice->SelectName(0);
    Raise("hs_EQ_btn_delete", "click");
    p = ProfileOnDisk();
    ASSERT_EQ(p["CustomEQNameInfo"].size(), static_cast<unsigned>(before + 1));
    EXPECT_EQ(p["CustomEQNameInfo"][before - 1]["Name"].asString(), "Mine");
    EXPECT_EQ(StoredCustom(p, before - 1), mine);
    EXPECT_EQ(StoredCustom(p, before), third);
    EXPECT_EQ(voice->GetSelectedName(), 0);

    // Choosing one applies its bands to the headset.
    voice->SelectName(before);
    Chip("clear-log");
    Raise("custom_eq_name_combo", "itemselect");
    EXPECT_EQ(Writes().size(), 11u);
    EXPECT_EQ(Chip("get:0:EQ_Slider1"), std::to_string(third[0]));

    // Deleting every one: preset 1 in the view, nothing written to the headset.
    Chip("clear-log");
    // Once all are deleted the view falls back to preset 1 with its stored bands, sends nothing to
    // the headset and stores EqType 1.
    while (voice->GetNameCount() > 0) {
        voice->SelectName(0);
        Raise("hs_EQ_btn_delete", "click");
    }
    EXPECT_EQ(voice->GetSelectedPreset(), 1);
    EXPECT_FALSE(voice->IsCustomAreaEnabled());
    EXPECT_EQ(voice->GetBand(0), 7) << "preset 1's stored bands";
    EXPECT_TRUE(Writes().empty());
    EXPECT_EQ(ProfileOnDisk()["SystemSetStages"]["EqType"].asInt(), 1);
}

TEST_F(HeadsetE2E, SavingWithoutANameNeedsASelectionAndTwentyIsTheLimit) {
    Choose("6533_eq_option_13");
    while (voice->GetNameCount() > 0) {
        voice->SelectName(0);
        Raise("hs_EQ_btn_delete", "click");
    }
    Choose("6533_eq_option_13");
    // With no selection and an empty name a save does nothing; then 21 named saves stop at 20
    // without any message box.
    voice->SelectName(-1);
    SaveAs("");
    EXPECT_EQ(voice->GetNameCount(), 0);
    for (int i = 0; i < 21; ++i) SaveAs("eq" + std::to_string(i));
    EXPECT_EQ(voice->GetNameCount(), 20);
    EXPECT_EQ(ProfileOnDisk()["CustomEQNameInfo"].size(), 20u);
    EXPECT_TRUE(boxes.empty()) << "the twenty-first is refused silently";
}

TEST_F(HeadsetE2E, MicrophoneAndMonitorStoreOnlyWhatTheHeadsetTook) {
    // The slider's 37 reaches the chip as 0.37 on interface 1, and only then is 37 stored; the
    // monitor uses the AA controls the same way.
    Slide("6533_MicIn_slider", 37);
    EXPECT_EQ(Chip("get:1:VolumeScalarControl#-1"), "0.37");
    EXPECT_EQ(ProfileOnDisk()["SystemSetStages"]["MicInValue"].asInt(), 37);
    Slide("6533_MicMoniter_slider", 64);
    EXPECT_EQ(Chip("get:1:AAVolumeScalarControl#0"), "0.64");
    EXPECT_EQ(ProfileOnDisk()["SystemSetStages"]["MicMoniterValue"].asInt(), 64);

    // Toggling the microphone mutes it (MuteControl 1) and stores 0; the monitor started off, so
    // its toggle unmutes it and stores 1.
    Raise("6533_MicIn_option", "selectchanged");
    EXPECT_EQ(Chip("get:1:MuteControl"), "1");
    EXPECT_FALSE(voice->GetMicSwitch());
    EXPECT_EQ(ProfileOnDisk()["SystemSetStages"]["MicInSelect"].asInt(), 0);
    Raise("6533_MicMoniter_option", "selectchanged");
    EXPECT_EQ(Chip("get:1:AAMuteControl"), "0");
    EXPECT_EQ(ProfileOnDisk()["SystemSetStages"]["MicMoniterSelect"].asInt(), 1);

    // Refused by the headset: the control moves, the stored setting does not.
    Chip("fail:VolumeScalarControl:set");
    Chip("fail:MuteControl:set");
    Slide("6533_MicIn_slider", 90);
    Raise("6533_MicIn_option", "selectchanged");
    EXPECT_TRUE(voice->GetMicSwitch());
    const Json::Value s = ProfileOnDisk()["SystemSetStages"];
    EXPECT_EQ(s["MicInValue"].asInt(), 37);
    EXPECT_EQ(s["MicInSelect"].asInt(), 0);
}

TEST_F(HeadsetE2E, TheVoiceChangerSwitchesTheEchoOffAndChoosesAVoice) {
    Choose("magic_enable_option");
    EXPECT_TRUE(magic->AreVoicesEnabled());
    // Enabling the voice changer writes magic on before echo off, in this order.
    EXPECT_EQ(Writes(), (std::vector<std::string>{"set 1 Enable_MAGICVOICE = 1", "set 1 Enable_MICECHO = 0"}));
    Choose("magic_option_3");
    // UI option 3 reaches the chip as selection value 2.
    EXPECT_EQ(Chip("get:1:MagicVoice_Selection"), "2");
    EXPECT_EQ(magic->GetSelectedVoice(), 3);
    Chip("clear-log");
    // Unchecks the option and then raises selectchanged; turning it off writes only the magic
    // flag, leaves the echo alone and keeps MagicType 3 in the profile.
    Ctl<ui::COptionUI>("magic_enable_option", "Option")->Selected(false, false);
    Raise("magic_enable_option", "selectchanged");
    EXPECT_EQ(Writes(), std::vector<std::string>{"set 1 Enable_MAGICVOICE = 0"});
    EXPECT_FALSE(magic->AreVoicesEnabled());
    const Json::Value s = ProfileOnDisk()["SystemSetStages"];
    EXPECT_EQ(s["MagicEnable"].asInt(), 0);
    EXPECT_EQ(s["MagicType"].asInt(), 3);
}

TEST_F(HeadsetE2E, HeadsetRowsRunOnlyWhileTheHeadsetIsShown) {
    auto mouseModel = emu::MakeMouse();
    bus->Plug(mouseModel);
    // Plugs in a mouse, waits for its first connect and selects its tile, so the headset's panel
    // is no longer the one shown.
    ASSERT_TRUE(WaitFor([&] {
        auto mice = apptest::DevicesOf<devices::COstrivanMouseDevice>(*wnd);
        return !mice.empty() && mice[0]->ConnectCount() == 1;
    }));
    auto* mouse = apptest::DevicesOf<devices::COstrivanMouseDevice>(*wnd)[0];
    auto* tile = dynamic_cast<app::CDeviceOptionUI*>(mouse->GetOptionTile());
    ASSERT_NE(tile, nullptr);
    tile->Select(true);
    wnd->SelectDevice();
    ASSERT_EQ(wnd->GetSelectedDevice(), mouse);
    Chip("clear-log");
    // A stray slider outside the headset panel that shares a headset slider's name; its notify
    // through the window must neither reach the chip nor switch the equaliser to custom.
    ui::CSliderUI stray;
    stray.SetName("6533_eq_hz_slider_3");
    stray.SetValue(4);
    wnd->GetPaintManager().SendNotify(&stray, "valuechanged");
    EXPECT_TRUE(Writes().empty());
    EXPECT_NE(voice->GetSelectedPreset(), 13);
}

class HeadsetWithoutLibraryE2E : public familytest::FamilyE2E<COstrivanRI6533Device> {
protected:
    void SetUp() override {
        // Overrides the shared audio library with one that is never loaded; the override is
        // removed only after the base TearDown.
        audio::OverrideSharedLibrary(&missing);
        Start(emu::MakeHeadset());
    }
    void TearDown() override {
        familytest::FamilyE2E<COstrivanRI6533Device>::TearDown();
        audio::OverrideSharedLibrary(nullptr);
    }
    audio::CAudioLibrary missing; // never loaded
};

TEST_F(HeadsetWithoutLibraryE2E, LedsAndBlockWorkAndSoundSettingsStayAsTheyWere) {
    EXPECT_FALSE(device->Audio().IsLoaded());
    const int before = model->ChipReports();
    // More than 24 further chip reports show that LED frames keep flowing without the audio
    // library.
    ASSERT_TRUE(WaitFor([&] { return model->ChipReports() > before + 24; })) << "frames keep going to the chip";
    device->ChangeLight([](profiles::LightSetting& r) { r.speed = 0; });
    ASSERT_TRUE(WaitFor([&] { return !device->CommandsPending(); }));
    EXPECT_EQ(model->Config(0, 21)[3], 4) << "speed 0 written as 4";
    const int stored = ProfileOnDisk()["SystemSetStages"]["MicInValue"].asInt();
    auto* slider = Ctl<ui::CSliderUI>("6533_MicIn_slider", "Slider");
    // Picks a value that surely differs from the stored one (20 if it is 10, else 10), so the
    // unchanged check cannot pass by coincidence.
    slider->SetValue(stored == 10 ? 20 : 10);
    Raise("6533_MicIn_slider", "valuechanged");
    EXPECT_EQ(ProfileOnDisk()["SystemSetStages"]["MicInValue"].asInt(), stored);
}

} // namespace
