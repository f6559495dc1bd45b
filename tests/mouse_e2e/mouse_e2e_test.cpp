// End to end on the emulated mouse: the real main window, its routes and the
// mouse device object, asserted on the mouse's memory, its wire log, the
// profile file and the desktop settings that were applied.
#include "MouseFixture.h"
#include "app/AppTestSupport.h"
#include "app/DeviceOptionUI.h"
#include "app/MainWnd.h"
#include "devices/mouse/MouseConfig.h"
#include "devices/objects/MouseDevice.h"
#include "emulator/Models.h"
#include "emulator/VirtualHidBus.h"
#include "panels/LightControlUI.h"
#include "platform/AtomicFile.h"
#include "platform/system_settings/RecordingSystemSettings.h"
#include "ui/UICommonControls.h"
#include "ui/UIManager.h"

#include <gtest/gtest.h>
#include <json/json.h>
#include <QDir>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QTimer>
#include <QValidator>

#include <fstream>
#include <memory>
#include <set>

using apptest::Pump;
using apptest::WaitFor;
using devices::COstrivanMouseDevice;
namespace mc = devices::mouse;

namespace {

using mousetest::MouseE2E;

// Stage 2's slider runs from index 0 to 48. The edit shows the DPI for an index through
// DpiForIndex and the mouse's own DPI step, so the expected text follows whatever step the
// emulated model reports.
TEST_F(MouseE2E, DpiSliderReleaseWritesTheBlockAndDragOnlyShows) {
    auto* slider = Ctl<ui::CSliderUI>("DPI_slider_2", "Slider");
    ASSERT_NE(slider, nullptr);
    EXPECT_EQ(slider->GetMaxValue(), 48);
    const uint8_t step = mouse->GetDeviceInfo().dpiStep();

    // Dragging shows the DPI in the edit and writes nothing.
    const size_t before = ConfigWrites();
    slider->SetValue(40);
    // A "movevaluechanged" notify is a drag in progress: the edit follows the slider, but the
    // stage keeps its old index and no block goes out.
    Raise("DPI_slider_2", "movevaluechanged");
    Pump(100);
    EXPECT_EQ(ConfigWrites(), before);
    EXPECT_EQ(Ctl("DPI_edit_2")->GetText(), std::to_string(mc::DpiForIndex(40, step)));
    // The stage must still hold its earlier index, so 40 never reached the device object.
    EXPECT_NE(mouse->GetStageDpi(2), 40);

    slider->SetValue(30);
    // A "valuechanged" notify is the release: unlike the drag, it stores index 30 for stage 2 and
    // queues a config write.
    Raise("DPI_slider_2", "valuechanged");
    // The block is read only after Written() succeeds, so it reflects the write queued by the
    // release.
    ASSERT_TRUE(Written());
    ASSERT_GT(ConfigWrites(), before);
    const std::vector<uint8_t> b = Block();
    EXPECT_EQ(b[17], 30) << "stage 2 sits at byte 17";
    // The six stage indexes sit at bytes 15 to 18 and 20 to 21. Byte 19 between them holds the
    // active stage, checked next.
    const size_t stageBytes[6] = {15, 16, 17, 18, 20, 21};
    for (int n = 0; n < 6; ++n) EXPECT_EQ(b[stageBytes[n]], mouse->GetStageDpi(n)) << "stage " << n;
    EXPECT_EQ(b[19], mouse->ProfileData().GetActiveStage());
    // Byte 22 is the high byte of the screen width in pixels. For a width of 1920 (0x0780) it
    // would be 7.
    EXPECT_EQ(b[22], (COstrivanMouseDevice::ScreenPixelWidth() >> 8) & 0xFF);
    EXPECT_EQ(Ctl("DPI_edit_2")->GetText(), std::to_string(mc::DpiForIndex(30, step)));
    // On disk the stage's StageDPIX keeps the slider index in its low byte.
    EXPECT_EQ(ProfileOnDisk()["DPIStages"]["StageDPIs"][2]["StageDPIX"].asInt() & 0xFF, 30);
}

// The mouse has stages 0 to 5. Names with 7, -1, 6 or 9 must be dropped by every route rather than
// indexing past the stage list.
TEST_F(MouseE2E, StageNumbersOutsideTheMouseAreIgnored) {
    const size_t stages = mouse->ProfileData().GetDpiStages().size();
    const size_t before = ConfigWrites();
    // Each stray name goes through the slider, edit and check routes at once by sending all three
    // notifications.
    for (const char* name : {"DPI_slider_7", "DPI_slider_-1", "DPI_edit_6", "DPI_enable_check_9"}) {
        ui::CSliderUI stray;
        stray.SetName(name);
        stray.SetValue(20);
        wnd->GetPaintManager().SendNotify(&stray, "valuechanged");
        wnd->GetPaintManager().SendNotify(&stray, "killfocus");
        wnd->GetPaintManager().SendNotify(&stray, "selectchanged");
    }
    Pump(100);
    EXPECT_EQ(ConfigWrites(), before);
    EXPECT_EQ(mouse->ProfileData().GetDpiStages().size(), stages);
}

// Typed DPIs are mapped back to a slider index, held to the edit's 0..5000 range and rewritten in
// the edit as the DPI of that index.
TEST_F(MouseE2E, TypedDpisBecomeStageIndexesWithinTheEditRange) {
    const uint16_t minDpi = mouse->GetDeviceInfo().minDpi();
    // 150 only rounds to index 0 if the model's minimum DPI is at most 200.
    ASSERT_LE(minDpi, 200) << "the emulated mouse must not raise 150 above 200 for this case";
    const uint8_t step = mouse->GetDeviceInfo().dpiStep();
    // The edits take 0..5000: a value above is held to 5000 (never an index past the
    // slider), and Enter applies the value as leaving the field does.
    const struct {
        const char* typed;
        const char* how;
        int index;
    } kCases[] = {{"150", "killfocus", 0},   {"5000", "killfocus", 48}, {"1000", "return", 8},
                  {"9999", "killfocus", 48}, {"-40", "return", 0},      {"5400", "return", 48}};
    for (const auto& c : kCases) {
        Ctl("DPI_edit_1")->SetText(c.typed);
        Raise("DPI_edit_1", c.how);
        ASSERT_TRUE(Written());
        // Stage 1's index is byte 16 of the block.
        EXPECT_EQ(Block()[16], c.index) << c.typed;
        EXPECT_EQ(mouse->GetStageDpi(1), c.index) << c.typed;
        // The edit is rewritten with the DPI of the chosen index, not the text typed.
        EXPECT_EQ(Ctl("DPI_edit_1")->GetText(), std::to_string(mc::DpiForIndex(c.index, step))) << c.typed;
    }
}

TEST_F(MouseE2E, AStillFrameCostsNoRepaints) {
    // The static effect makes its frame at its next step (at most 28 ticks away) and
    // then nothing more: the thread computes nothing and the window repaints nothing.
    light->SelectMode(3);
    Raise("light_combo_modeSelect", "itemselect");
    ASSERT_TRUE(Written());
    // This first pump lets the static frame be made once before the counters are sampled.
    Pump(800);
    ui::CControlUI* picture = mouse->GetPreviewControl();
    ASSERT_NE(picture, nullptr);
    std::vector<int> before;
    for (int i = 0; i < mouse->GetLightCount(); ++i)
        before.push_back(mouse->LedButton(i) ? mouse->LedButton(i)->GetInvalidateCount() : 0);
    const int pictureBefore = picture->GetInvalidateCount();
    // LightingSteps counts frames the lighting thread computed. A second 800 ms pump must leave
    // it, the picture and every LED tile untouched.
    const uint64_t stepsBefore = mouse->LightingSteps();
    Pump(800);
    EXPECT_EQ(mouse->LightingSteps(), stepsBefore) << "a still frame is not computed again";
    EXPECT_EQ(picture->GetInvalidateCount(), pictureBefore) << "the tile timer must not repaint the whole picture";
    for (int i = 0; i < mouse->GetLightCount(); ++i) {
        if (mouse->LedButton(i)) {
            EXPECT_EQ(mouse->LedButton(i)->GetInvalidateCount(), before[size_t(i)]) << "LED " << i;
        }
    }
}

TEST_F(MouseE2E, LightChangesNeverWaitOnTheSteppingLightingThread) {
    // Speed 5 steps on every pass, so the lighting thread reads the record all the time
    // while the window changes and re-applies it (the thread sanitizer job checks the order).
    const uint64_t steps = mouse->LightingSteps();
    // There are 40 changes, each followed by 50 reloads, so the window reads and rewrites the
    // light record about 2000 times while the thread steps.
    for (int i = 0; i < 40; ++i) {
        mouse->ChangeLight([i](profiles::LightSetting& r) {
            r.mode = static_cast<uint8_t>(i % 9);
            r.speed = 5;
        });
        for (int k = 0; k < 50; ++k) mouse->LoadLightingFromProfile();
    }
    ASSERT_TRUE(Written());
    EXPECT_TRUE(mouse->LightingRunning());
    EXPECT_GT(mouse->LightingSteps(), steps);
    // The last pass has i = 39, so the block's effect byte must be 39 % 9 = 3.
    EXPECT_EQ(Block()[1], 39 % 9);
}

TEST_F(MouseE2E, AUserLightEffectAnimatesThePreview) {
    // Effect 9 is the user's own: element 9 of the family's light list names its ".light" file.
    Json::Value config;
    // Ten list entries are written so that index 9 exists. Only entry 9 gets a Guid, which names
    // the effect file written below.
    for (int i = 0; i < 10; ++i) config["LightInfo"][0][i]["LightName"] = "light " + std::to_string(i);
    config["LightInfo"][0][9]["Guid"] = "2026_12_11_10_00_00_000";
    Json::Value step;
    step["LEDREGMode"] = 5; // colour cycle
    step["LEDBrightness"] = 4;
    step["LEDSpeed"] = 5; // advances on every pass
    step["LEDDirection"] = 1;
    step["LEDMultiColor"] = 1;
    step["red"] = step["green"] = step["blue"] = 0;
    // One step with a long Time, so the colour cycle runs inside this step for the whole wait.
    step["Time"] = 60000;
    step["Cyle"] = 0;
    Json::Value effect;
    effect["LEDEffectList"][0] = step;
    // Both files go into the device's data folder before mode 9 is chosen, so they are there when
    // the effect is loaded.
    const std::string folder = mouse->DeviceDataFolder();
    std::ofstream(folder + "kelto_light.config") << config;
    std::ofstream(folder + "2026_12_11_10_00_00_000.light") << effect;

    mouse->ChangeLight([](profiles::LightSetting& r) { r.mode = 9; });
    std::set<uint32_t> seen;
    // LED 0 is polled for up to 3000 ms. At least five different values must be seen, which a
    // frozen frame cannot give.
    ASSERT_TRUE(WaitFor(
        [&] {
            seen.insert(mouse->GetLedValue(0));
            return seen.size() >= 5;
        },
        3000))
        << "the frame of a user effect changes over time";
    // The top byte of an LED value carries brightness, and level 4 maps to 255 there.
    EXPECT_EQ(mouse->GetLedValue(0) >> 24, 255u) << "brightness level 4";
}

TEST_F(MouseE2E, TurningOffTheActiveStageMovesTheMouseToTheNearestEnabledStage) {
    // Stages 1 and 3 are both enabled and both one step from the active stage 2, which sets up a
    // tie.
    mouse->ProfileData().SetActiveStage(2);
    for (int n : {1, 2, 3}) ASSERT_TRUE(mouse->IsStageEnabled(n));
    auto* check = Ctl<ui::COptionUI>("DPI_enable_check_2", "Option");
    ASSERT_NE(check, nullptr);
    // Selected(false, false) changes the check without its own notify, so the route runs only from
    // the explicit Raise.
    check->Selected(false, false);
    Raise("DPI_enable_check_2", "selectchanged");
    ASSERT_TRUE(Written());
    EXPECT_FALSE(mouse->IsStageEnabled(2));
    EXPECT_EQ(mouse->ProfileData().GetActiveStage(), 1) << "the lower neighbour wins a tie";
    EXPECT_EQ(Block()[19], 1) << "the mouse is told its new stage";
    EXPECT_EQ(ProfileOnDisk()["DPIStages"]["StageActive"].asInt(), 1);

    // Turning off a stage that is not the active one leaves the active stage alone.
    Ctl<ui::COptionUI>("DPI_enable_check_4", "Option")->Selected(false, false);
    Raise("DPI_enable_check_4", "selectchanged");
    ASSERT_TRUE(Written());
    // Stage 4 is off but not active, so the active byte stays 1.
    EXPECT_EQ(Block()[19], 1);
}

TEST_F(MouseE2E, EffectColourAndLevelsReachTheMouseAndTheProfile) {
    // Multi-colour on with effect 1, then effect 5: the block carries multi-colour 0.
    light->SelectMode(1);
    Raise("light_combo_modeSelect", "itemselect");
    // Multi-colour is set while effect 1 is chosen, then effect 5 is picked with the flag still
    // set.
    Ctl<ui::CCheckBoxUI>("deng_7color_check", "CheckBox")->SetCheck(true);
    Raise("deng_7color_check", "selectchanged");
    ASSERT_TRUE(Written());
    EXPECT_EQ(Block()[1], 1);
    EXPECT_EQ(Block()[5], 1);

    light->SelectMode(5);
    Raise("light_combo_modeSelect", "itemselect");
    ASSERT_TRUE(Written());
    EXPECT_EQ(Block()[1], 5);
    // Effect 5 forces byte 5 to 0 in the block even though the panel's multi-colour is on.
    EXPECT_EQ(Block()[5], 0) << "effect 5 never goes out with multi-colour";
    EXPECT_EQ(ProfileOnDisk()["LightInfo"]["SelectItem"].asInt(), 5);

    light->SetBrightness(2);
    Raise("deng_light_slider", "valuechanged");
    light->SetSpeed(1);
    Raise("deng_speed_slider", "valuechanged");
    ASSERT_TRUE(Written());
    EXPECT_EQ(Block()[2], 2);
    // Speed 1 goes out as 4 - 1 = 3, while the profile keeps the panel value 1.
    EXPECT_EQ(Block()[3], 4 - 1) << "a wired mouse takes 4 - speed";
    EXPECT_EQ(ProfileOnDisk()["LightInfo"]["Light"].asInt(), 2);
    EXPECT_EQ(ProfileOnDisk()["LightInfo"]["Speed"].asInt(), 1);

    // A colour typed as -1 and 300 is held to 0 and 255 and shown that way.
    Ctl("deng_edit_R")->SetText("-1");
    Raise("deng_edit_R", "killfocus");
    Ctl("deng_edit_G")->SetText("300");
    Raise("deng_edit_G", "killfocus");
    Ctl("deng_edit_B")->SetText("77");
    Raise("deng_edit_B", "killfocus");
    ASSERT_TRUE(Written());
    EXPECT_EQ(light->GetRedText(), "0");
    EXPECT_EQ(light->GetGreenText(), "255");
    EXPECT_EQ((std::vector<uint8_t>{Block()[6], Block()[7], Block()[8]}), (std::vector<uint8_t>{0, 255, 77}));
    // The palette takes 0xFF, then R, G, B: 0, 255 (0xFF) and 77 (0x4D) give 0xFF00FF4D.
    EXPECT_EQ(light->GetPaletteColor(), 0xFF00FF4Du);
    EXPECT_EQ(ProfileOnDisk()["LightInfo"]["Green"].asInt(), 255);

    // Enter applies a value as leaving the edit does; letters are refused as they are typed.
    auto* blue = qobject_cast<QLineEdit*>(Ctl("deng_edit_B")->GetWidget());
    ASSERT_TRUE(blue && blue->validator());
    QString typed = "1x";
    // The cursor sits after both characters, the position it has when the user types the letter.
    int at = 2;
    EXPECT_EQ(blue->validator()->validate(typed, at), QValidator::Invalid) << "a letter is refused";
    // Three characters are enough for 255, and the validator refuses anything but digits.
    EXPECT_EQ(blue->maxLength(), 3);
    Ctl("deng_edit_B")->SetText("12");
    Raise("deng_edit_B", "return");
    ASSERT_TRUE(Written());
    EXPECT_EQ(Block()[8], 12);

    // A preset colour leaves the device's part in a shared effect as it is; the palette clears it.
    mouse->SetSyncEnrolled(true);
    const uint32_t preset = light->GetOptionColor(3);
    Raise("color_option_3", "click");
    ASSERT_TRUE(Written());
    EXPECT_TRUE(mouse->IsSyncEnrolled());
    // The preset colour is packed as 0xRRGGBB in its low 24 bits, sent out as bytes 6, 7 and 8.
    EXPECT_EQ(Block()[6], (preset >> 16) & 0xFF);
    EXPECT_EQ(Block()[7], (preset >> 8) & 0xFF);
    EXPECT_EQ(Block()[8], preset & 0xFF);
    EXPECT_EQ(light->GetPaletteColor(), preset);
    Raise("deng_Color_Pallet", "colorchanged");
    ASSERT_TRUE(Written());
    EXPECT_FALSE(mouse->IsSyncEnrolled());

    // An effect number the mouse does not have goes out as 0.
    mouse->SetLightInfo(9 | 4 << 8, 0, 0);
    mouse->SaveProfile();
    mouse->QueueConfigWrite();
    ASSERT_TRUE(Written());
    EXPECT_EQ(Block()[1], 0);
}

TEST_F(MouseE2E, ReportRateAndPointerSettingsAreStoredAndApplied) {
    auto* option = Ctl<ui::COptionUI>("polling_rate_option_3", "Option");
    ASSERT_NE(option, nullptr);
    // Selecting with notify raises selectchanged itself, so no Raise follows. Report rate index 3
    // lands in byte 14.
    option->Selected(true, true); // raises selectchanged for the option that lost it, too
    ASSERT_TRUE(Written());
    EXPECT_EQ(Block()[14], 3);
    EXPECT_EQ(ProfileOnDisk()["ReportStages"]["StageActive"].asInt(), 3);

    // What the connection applied is still on its way: count from after it.
    ASSERT_TRUE(COstrivanMouseDevice::SystemSettings().WaitIdle(2000));
    const size_t before = g_recordedSettings->Calls().size();
    Ctl<ui::CSliderUI>("pointer_speed_slider", "Slider")->SetValue(7);
    Raise("pointer_speed_slider", "valuechanged");
    Ctl<ui::CSliderUI>("scroll_speed_slider", "Slider")->SetValue(4);
    Raise("scroll_speed_slider", "valuechanged");
    auto* dbl = Ctl<ui::CSliderUI>("double_click_slider", "Slider");
    dbl->SetValue(3);
    Raise("double_click_slider", "valuechanged");
    ASSERT_TRUE(COstrivanMouseDevice::SystemSettings().WaitIdle(2000));
    const auto calls = g_recordedSettings->Calls();
    using platform::RecordingSystemSettings;
    using platform::SystemSetting;
    // The sliders give 7, 4 and 3. The wheel lines are the slider value plus one (5). The
    // double-click time counts down from the slider's top: with a maximum of 10 it would be (10 -
    // 3 + 1) * 100 = 800.
    const std::vector<RecordingSystemSettings::Call> expected = {
        RecordingSystemSettings::Expect(SystemSetting::PointerSpeed, 16),
        RecordingSystemSettings::Expect(SystemSetting::WheelScrollLines, 5),
        RecordingSystemSettings::Expect(SystemSetting::DoubleClickTime, (dbl->GetMaxValue() - 3 + 1) * 100),
    };
    // Exactly three new calls in slider order, each made on a thread other than the test's.
    ASSERT_EQ(calls.size(), before + expected.size());
    for (size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(calls[before + i], expected[i]) << i;
        EXPECT_NE(calls[before + i].thread, std::this_thread::get_id()) << "applied off the UI thread";
    }
    const Json::Value sys = ProfileOnDisk()["SystemStages"];
    EXPECT_EQ(sys["MouseSpeed"].asInt(), 7);
    EXPECT_EQ(sys["WheelScorlllinse"].asInt(), 4);
    EXPECT_EQ(sys["DoubleClickTime"].asInt(), 3);

    // Page scrolling overrides the line count: the last call sets WheelScrollLines to
    // kWheelPageScroll.
    Ctl<ui::CCheckBoxUI>("scrolls_page_check", "CheckBox")->SetCheck(true);
    Raise("scrolls_page_check", "selectchanged");
    ASSERT_TRUE(COstrivanMouseDevice::SystemSettings().WaitIdle(2000));
    EXPECT_EQ(g_recordedSettings->Calls().back(),
              RecordingSystemSettings::Expect(SystemSetting::WheelScrollLines, platform::kWheelPageScroll));
    EXPECT_EQ(ProfileOnDisk()["SystemStages"]["ScorllPage"].asInt(), 1);
}

TEST_F(MouseE2E, TheLastEnabledStageCannotBeSwitchedOff) {
    // Stage 0 is checked and 1 to 5 cleared in order. Clearing 5 would leave none, so stage 0 must
    // stay on.
    for (int n = 0; n < 6; ++n) {
        auto* check = Ctl<ui::CCheckBoxUI>("DPI_enable_check_" + std::to_string(n), "CheckBox");
        ASSERT_NE(check, nullptr);
        check->SetCheck(n == 0);
        Raise("DPI_enable_check_" + std::to_string(n), "selectchanged");
    }
    ASSERT_TRUE(Written());
    EXPECT_TRUE(mouse->IsStageEnabled(0));
    for (int n = 1; n < 6; ++n) {
        EXPECT_FALSE(mouse->IsStageEnabled(n)) << n;
        // A disabled stage's row is hidden, not just greyed.
        EXPECT_FALSE(Ctl("DPI_layout_" + std::to_string(n))->IsOwnVisible()) << n;
    }
    // With one stage left, its check is disabled, so the user cannot clear it.
    EXPECT_FALSE(Ctl("DPI_enable_check_0")->IsEnabled()) << "the one stage left is locked on";
    Ctl<ui::CCheckBoxUI>("DPI_enable_check_3", "CheckBox")->SetCheck(true);
    Raise("DPI_enable_check_3", "selectchanged");
    // Enabling a second stage unlocks stage 0's check and shows stage 3's row again.
    EXPECT_TRUE(Ctl("DPI_enable_check_0")->IsEnabled());
    EXPECT_TRUE(Ctl("DPI_layout_3")->IsOwnVisible());
}

TEST_F(MouseE2E, AProfileSwitchedOnTheMouseShowsUpInTheProgram) {
    // A 47-byte block with every other byte zero. Only the bytes set here are checked after the
    // switch.
    std::vector<uint8_t> block(47, 0);
    block[1] = 3; // effect
    block[2] = 2; // brightness
    block[3] = 4 - 1; // speed 1
    block[5] = 0;
    block[6] = 10, block[7] = 20, block[8] = 30;
    block[19] = 4; // active DPI stage
    // The block is stored at offset 2 * 128 = 256, profile 2's place, matching the switch injected
    // next.
    model->SetConfig(2 * 128, block);
    mouse->SetSyncEnrolled(true);
    const size_t reads = model->Requests(emu::cmd::kReadBlock).size();

    model->InjectProfileSwitch(2);
    // The panel only changes once both reads are answered, so the wait polls the mode.
    ASSERT_TRUE(WaitFor([&] { return light->GetMode() == 3; }, 3000)) << "the panel shows the mouse's profile";
    EXPECT_FALSE(mouse->IsSyncEnrolled());
    EXPECT_GE(model->Requests(emu::cmd::kReadBlock).size(), reads + 2) << "active profile, then its block";
    EXPECT_EQ(light->GetBrightness(), 2);
    EXPECT_EQ(light->GetSpeed(), 1);
    EXPECT_EQ(light->GetRedText(), "10");
    EXPECT_EQ(light->GetBlueText(), "30");
    EXPECT_EQ(mouse->ProfileData().GetActiveStage(), 4);
    const Json::Value disk = ProfileOnDisk();
    EXPECT_EQ(disk["LightInfo"]["SelectItem"].asInt(), 3);
    EXPECT_EQ(disk["LightInfo"]["Green"].asInt(), 20);
    EXPECT_EQ(disk["DPIStages"]["StageActive"].asInt(), 4);
    // The active stage's slider is drawn as the active one.
    EXPECT_EQ(Ctl("DPI_slider_4")->GetBkImage(), "Control/SliderBar_BK3.png");
    EXPECT_EQ(Ctl("DPI_slider_0")->GetBkImage(), "Control/SliderBar_BK1.png");
}

TEST_F(MouseE2E, TheLedButtonsShowTheRunningEffect) {
    light->SelectMode(0);
    Raise("light_combo_modeSelect", "itemselect");
    ui::CControlUI* led = mouse->LedButton(7);
    ASSERT_NE(led, nullptr);
    // LED 0's button carries "light_0", so logo buttons are kept in their own list.
    EXPECT_EQ(mouse->LedButton(0)->GetUserData(), "light_0") << "the logo does not take LED 0's place";
    ASSERT_FALSE(mouse->LogoButtons().empty());
    const uint32_t first = led->GetBkColor();
    // The tile's colour must change from its first value and have a non-zero RGB part (low 24
    // bits), so a black frame does not count.
    ASSERT_TRUE(WaitFor([&] { return led->GetBkColor() != first && (led->GetBkColor() & 0xFFFFFFu) != 0; }, 3000))
        << "the tile's frame timer paints the preview";
}

TEST_F(MouseE2E, UnplugWhileAnimatingEndsBothThreadsWithinASecond) {
    light->SelectMode(0);
    Raise("light_combo_modeSelect", "itemselect");
    Pump(200);
    QElapsedTimer t;
    t.start();
    // Unplugging must stop both the lighting and the sync thread within a second.
    bus->Unplug(model);
    ASSERT_TRUE(WaitFor([&] { return !mouse->LightingRunning() && !mouse->SyncRunning(); }, 3000));
    EXPECT_LT(t.elapsed(), 1000);
    // The window goes on: the tile goes and routes still run without a device.
    ASSERT_TRUE(WaitFor([&] { return !wnd->GetTile(0)->IsOwnVisible(); }, 3000));
    // A route raised with no device attached must return without touching it.
    Raise("DPI_slider_1", "valuechanged");
    Pump(50);

    bus->Plug(model);
    // Plugging the same model back in is the second connect, and the lighting thread starts again.
    ASSERT_TRUE(WaitFor([&] { return mouse->ConnectCount() == 2 && mouse->LightingRunning(); }, 4000));
}

TEST_F(MouseE2E, ASilentMouseDoesNotHoldUpTheWindow) {
    // With replies withheld, both writes below queue and the calls return within 300 ms.
    model->InjectNoReply(1000);
    QElapsedTimer t;
    t.start();
    Ctl<ui::CSliderUI>("DPI_slider_0", "Slider")->SetValue(12);
    Raise("DPI_slider_0", "valuechanged");
    light->SetBrightness(1);
    Raise("deng_light_slider", "valuechanged");
    EXPECT_LT(t.elapsed(), 300) << "the writes wait off the UI thread";
    // The UI keeps running its timers while the write times out.
    int ticks = 0;
    QTimer timer;
    QObject::connect(&timer, &QTimer::timeout, [&] { ++ticks; });
    timer.start(10);
    // The 10 ms timer would tick about 50 times in 500 ms. More than 20 shows the event loop was
    // not blocked.
    Pump(500);
    EXPECT_GT(ticks, 20);
    EXPECT_TRUE(mouse->ConfigWritePending());
    // The mouse answers again: the newest values go out.
    model->ClearFaults();
    // The pending write may only finish after its timeout, hence the 15-second limit.
    ASSERT_TRUE(WaitFor([&] { return !mouse->ConfigWritePending(); }, 15000));
    // A fresh write must carry stage 0 at index 12 (byte 15) and brightness 1 (byte 2), the values
    // set while the mouse was silent.
    mouse->QueueConfigWrite();
    ASSERT_TRUE(Written());
    EXPECT_EQ(Block()[15], 12);
    EXPECT_EQ(Block()[2], 1);
}

TEST_F(MouseE2E, ChangesSurviveARestart) {
    light->SelectMode(6);
    Raise("light_combo_modeSelect", "itemselect");
    Ctl<ui::CSliderUI>("DPI_slider_3", "Slider")->SetValue(21);
    Raise("DPI_slider_3", "valuechanged");
    ASSERT_TRUE(Written());

    // A new window on a new bus: the panel comes back from the profile file.
    delete wnd;
    ui::FlushDeferredDeletes();
    bus = std::make_shared<emu::VirtualHidBus>();
    hid::SetBackend(bus);
    wnd = new app::CMainWnd;
    ASSERT_TRUE(wnd->Create(nullptr, "Zandri Gaming Mouse"));
    ASSERT_TRUE(
        WaitFor([&] { return wnd->IsInitialised() && !apptest::DevicesOf<COstrivanMouseDevice>(*wnd).empty(); }));
    // The fixture's device, mouse and light pointers are reassigned, since the old ones went with
    // the old window.
    device = mouse = apptest::DevicesOf<COstrivanMouseDevice>(*wnd)[0];
    light = mouse->LightPanel();
    ASSERT_NE(light, nullptr);
    EXPECT_EQ(light->GetMode(), 6);
    EXPECT_EQ(Ctl<ui::CSliderUI>("DPI_slider_3", "Slider")->GetValue(), 21);
    EXPECT_EQ(mouse->GetStageDpi(3), 21);
}

TEST_F(MouseE2E, TheDesktopSettingsChangeOnlyOnceTheMouseIsThere) {
    // SetUp counted the calls before the window was built; building it applies nothing.
    ASSERT_TRUE(COstrivanMouseDevice::SystemSettings().WaitIdle(2000));
    const auto calls = g_recordedSettings->Calls();
    ASSERT_GE(calls.size(), settingsBeforeWindow);
    using platform::RecordingSystemSettings;
    using platform::SystemSetting;
    const profiles::SystemWords w = mouse->ProfileData().GetSystemSettings();
    // Only calls recorded after settingsBeforeWindow came from the connect.
    const std::vector<RecordingSystemSettings::Call> connect(calls.begin() + static_cast<long>(settingsBeforeWindow),
                                                             calls.end());
    const std::vector<RecordingSystemSettings::Call> expected = {
        RecordingSystemSettings::Expect(SystemSetting::PointerPrecision, w.system2 & 0xFFFF),
        RecordingSystemSettings::Expect(SystemSetting::WheelScrollLines, (w.system3 & 0xFFFF) + 1),
    };
    EXPECT_EQ(connect, expected) << "the connect applies precision and wheel from the profile";
}

TEST_F(MouseE2E, ASyncRequestToASilentMouseChangesNothingAndBlocksNothing) {
    const Json::Value before = ProfileOnDisk()["LightInfo"];
    const int mode = light->GetMode();
    const size_t reads = model->Requests(emu::cmd::kReadBlock).size();
    model->InjectNoReply(1000);
    model->InjectProfileSwitch(2);
    int ticks = 0;
    QTimer timer;
    QObject::connect(&timer, &QTimer::timeout, [&] { ++ticks; });
    timer.start(10);
    // About 150 ticks fit in 1500 ms. More than 80 shows the read did not block the loop.
    Pump(1500); // the 500 ms timer fires and the read waits on the mouse
    EXPECT_GT(ticks, 80) << "the window kept running";
    EXPECT_GT(model->Requests(emu::cmd::kReadBlock).size(), reads) << "the read went out";
    model->ClearFaults();
    ASSERT_TRUE(WaitFor([&] { return !mouse->ConfigWritePending(); }, 15000));
    Pump(50);
    EXPECT_EQ(light->GetMode(), mode);
    // The light record on disk is compared whole, so any field written by the failed read would
    // fail the test.
    EXPECT_EQ(ProfileOnDisk()["LightInfo"], before) << "a failed read leaves the profile alone";
}

} // namespace
