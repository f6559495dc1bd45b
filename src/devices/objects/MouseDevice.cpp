/*
 * The mouse's device object: it builds on the family base to set up the panel, load and save the
 * profile, show the DPI stages, report rate, pointer controls and key texts, and send changes to
 * the mouse and to the desktop's pointer settings. Stage and report-rate handlers change the
 * profile data, redraw their controls, then save and queue a configuration write through
 * SaveAndWrite. Pointer-control handlers save and post system settings instead. Device I/O goes
 * through session: OnConnected reads the mouse inside session.Held, loads the profile and starts
 * lighting. Writes become command-worker jobs whose values are taken on the UI thread, and the
 * sync read returns a closure that applies what was read.
 */
#include "devices/objects/MouseDevice.h"

#include "devices/lighting/MusicEffects.h"
#include "devices/mouse/MouseKeys.h"
#include "panels/LightControlUI.h"
#include "panels/LightModeRules.h"
#include "panels/ShootControlUI.h"
#include "platform/Debug.h"
#include "ui/Theme.h"
#include "ui/UICommonControls.h"
#include "ui/UICustomWidgets.h"
#include "ui/UIList.h"
#include "ui/UIManager.h"

#include <algorithm>
#include <cstdlib>

namespace devices {

namespace {
// ShowStage gives the active stage's slider the BK3 track and Thumb2 thumb; every other stage gets
// BK1 and Thumb1.
constexpr const char* kActiveTrack = "Control/SliderBar_BK3.png";
constexpr const char* kActiveThumb = "Control/SliderBar2_Thumb.png";
constexpr const char* kOtherTrack = "Control/SliderBar_BK1.png";
constexpr const char* kOtherThumb = "Control/SliderBar1_Thumb.png";
// ApplyPointerSettings scales the double-click time with this maximum when the double_click_slider
// control cannot be found.
constexpr int kDefaultDoubleClickMax = 10;
// Effects 0..8 are the built-in ones; user effects follow them.
constexpr size_t kBuiltInEffects = 9;

// A row of the key list: the key's name and what it does.
constexpr int kKeyRowHeight = 25;
// Fixed widths of a key-list row's two labels; the function label cuts long texts with an
// ellipsis.
constexpr int kKeyNameWidth = 200, kKeyFunctionWidth = 180;
constexpr ui::UIColor kKeyNameColour = 0xFFFFFFFF, kKeyFunctionColour = 0xFF05AE29;

// The pointer and wheel controls of the page and the setting each one keeps.
struct PointerControlRow {
    // The control's name on the panel, looked up through PanelControl.
    const char* name;
    mouse::PointerControl control;
    bool slider; // otherwise a check box
};
// ShowPointerControls and OnPointerControl both walk this table. OnPointerControl dereferences its
// find_if result, so any control it is called with needs a row here.
constexpr PointerControlRow kPointerControls[] = {
    {"pointer_speed_slider", mouse::PointerControl::Speed, true},
    {"double_click_slider", mouse::PointerControl::DoubleClick, true},
    {"pointer_precision_check", mouse::PointerControl::Precision, false},
    {"scrolls_page_check", mouse::PointerControl::ScrollPage, false},
    {"scroll_speed_slider", mouse::PointerControl::ScrollLines, true},
};

// A null control, or one ControlCast does not give back as an option, counts as unchecked.
bool IsChecked(ui::CControlUI* c) {
    auto* o = ui::ControlCast<ui::COptionUI>(c, "Option");
    return o && o->IsSelected();
}

// One label of a key-list row. The name is what RefreshKeyTexts looks it up by: key_info_name or
// key_info_function.
ui::CLabelUI* KeyRowLabel(const char* name, int width, ui::UIColor colour) {
    auto* label = new ui::CLabelUI;
    label->SetName(name);
    label->SetFixedWidth(width);
    label->SetTextColor(colour);
    // The rows take no clicks (disabled) but must not look dimmed.
    label->SetDisabledTextColor(colour);
    return label;
}

// Rows start hidden and disabled; a key with a text shows its row.
ui::CControlUI* NewKeyRow() {
    // Each row holds a name label and a function label, in that order.
    auto* row = new ui::CListContainerElementUI;
    row->SetFixedHeight(kKeyRowHeight);
    row->Add(KeyRowLabel("key_info_name", kKeyNameWidth, kKeyNameColour));
    ui::CLabelUI* function = KeyRowLabel("key_info_function", kKeyFunctionWidth, kKeyFunctionColour);
    function->SetAttribute("endellipsis", "true");
    row->Add(function);
    row->SetVisible(false);
    row->SetEnabled(false);
    return row;
}
} // namespace

// Hands the Mouse lighting family to the base and marks the device as the mouse kind.
COstrivanMouseDevice::COstrivanMouseDevice() : COstrivanFamilyDevice(lighting::Family::Mouse) {
    kind = kKindMouse;
    // A save must not hold up the window while the disk syncs.
    profileData.SetWriteBehind(true);
}

void* COstrivanMouseDevice::GetInterface(std::string_view name) {
    if (ui::EqualsNoCase(name, "OstrivanMouseDevice")) return this;
    return COstrivanFamilyDevice::GetInterface(name);
}

void COstrivanMouseDevice::SetKind(int k) {
    COstrivanFamilyDevice::SetKind(k);
    // The left-button tip is about key assignment: the keys page only.
    if (ui::CControlUI* tip = PanelControl("device_tishi_info")) tip->SetVisible(k == 2);
}

// Builds the child's name from the prefix and n in decimal: "DPI_slider_" and 3 give
// "DPI_slider_3". It then casts through the interface name iface, and every caller here checks the
// result for null.
template <class T>
T* COstrivanMouseDevice::PanelControl(const char* prefix, int n, const char* iface) {
    return ui::ControlCast<T>(FindSubControl(std::string(prefix) + std::to_string(n)), iface);
}

// ------------------------------------------------------------------ panel
void COstrivanMouseDevice::BuildFamilyUI() {
    COstrivanFamilyDevice::BuildFamilyUI();
    // The logo button's user data "light_0_..." would also read as LED 0: give LED 0
    // back to its own button and keep the logo buttons apart.
    auto* panel = selectPanel ? static_cast<ui::CContainerUI*>(selectPanel->GetInterface("Container")) : nullptr;
    ui::CControlUI* led0 = nullptr;
    // Only key buttons count. User data starting "light_0_" marks a logo button, and the first
    // button whose user data is exactly "light_0" becomes LED 0.
    for (int i = 0; panel && i < panel->GetCount(); ++i) {
        ui::CControlUI* b = panel->GetItemAt(i);
        if (!b->GetInterface("DeviceKeyButton")) continue;
        if (b->GetUserData().rfind("light_0_", 0) == 0) {
            logoButtons.push_back(b);
            b->SetBkColor(ui::theme::kWhite); // until the first frame arrives
        } else if (b->GetUserData() == "light_0" && !led0) {
            led0 = b;
        }
    }
    // Slot 0 is replaced even when no "light_0" button was found; it then holds null.
    if (!ledButtons.empty()) ledButtons[0] = led0;

    // The paths are bound before loading, so the loaded file follows the current profileName.
    BindProfileFiles();
    LoadProfile();
    // Only shown: the desktop's settings change once a mouse is there.
    ShowPanelValues();
    RefreshKeyTexts();

    // The recoil panel gets both folders before FindControls, then starts on the first gun and the
    // first bullet.
    if (panels::CShootControlUI* recoil = RecoilPanel()) {
        recoil->SetUserFolder(DeviceDataFolder());
        recoil->SetDefaultFolder(DefaultDataFolder());
        recoil->FindControls();
        recoil->SelectGun(0);
        recoil->SelectBullet(0);
    }
}

// Looked up once and cached. A failed lookup leaves null and is tried again on the next call.
panels::CShootControlUI* COstrivanMouseDevice::RecoilPanel() {
    if (!recoilPanel)
        recoilPanel = ui::ControlCast<panels::CShootControlUI>(FindSubControl("ShootControlItem"), "ShootControl");
    return recoilPanel;
}

void COstrivanMouseDevice::BindProfileFiles() {
    profileData.SetDefaultDataPath(DefaultDataFile());
    // An empty profileName falls back to "Profile1", so the path becomes DeviceDataFolder() +
    // "Profile1.Json".
    const std::string name = profileName.empty() ? std::string("Profile1") : profileName;
    profileData.SetProfilePath(DeviceDataFolder() + name + ".Json");
    profileData.SetLightConfigPath(LightConfigPath());
    profileData.SetDeviceIndex(0);
}

// Always returns 1, whether or not the file loaded.
int COstrivanMouseDevice::LoadProfile() {
    // The profile name changes when the user chooses another profile.
    BindProfileFiles();
    profileData.Load(profileData.GetProfilePath());
    // keyList is replaced wholesale by the loaded list, so edits kept only in keyList are lost
    // here.
    keyList = profileData.GetKeyList();
    // The key being edited shows what the newly loaded profile holds for it.
    if (selectedKey >= 0) SelectKey(selectedKey);
    // The lighting record is loaded first, so the light panel shows the new profile's setting.
    LoadLightingFromProfile();
    ShowLighting();
    return 1;
}

void COstrivanMouseDevice::ShowLighting() {
    if (panels::CLightControlUI* lc = LightPanel()) lc->ShowLightSetting(GetLightInfoRecord());
}

// The defaults are loaded with an empty path into a separate object.
void COstrivanMouseDevice::LoadDefaults() {
    // The family's default file replaces this device's part of the profile.
    profiles::CMouseProfiledata defaults;
    defaults.SetDefaultDataPath(DefaultDataFile());
    const Json::Value root = defaults.Load(std::string());
    // When nothing was loaded, the profile is left as it is.
    if (root.isNull()) return;
    // The defaults are written into the profile file, then read back and redrawn. RefreshPanel
    // also posts the precision and wheel settings to the desktop.
    profileData.SaveDevice(root, profileData.GetProfilePath());
    LoadProfile();
    RefreshPanel();
}

// Only precision and wheel are posted here; pointer speed and double-click time are not touched.
void COstrivanMouseDevice::RefreshPanel() {
    ShowPanelValues();
    RefreshKeyTexts();
    mouse::PointerApply apply;
    apply.precision = apply.wheel = true;
    ApplyPointerSettings(apply);
}

// Sliders take the stored value as it is; a check box is selected when its value is non-zero.
void COstrivanMouseDevice::ShowPointerControls(const profiles::SystemWords& w) {
    for (const PointerControlRow& row : kPointerControls) {
        const int v = mouse::GetPointerControl(w, row.control);
        if (row.slider) {
            if (auto* s = ui::ControlCast<ui::CSliderUI>(PanelControl(row.name), "Slider")) s->SetValue(v);
        } else if (auto* o = ui::ControlCast<ui::COptionUI>(PanelControl(row.name), "Option")) {
            o->Selected(v != 0, false);
        }
    }
}

void COstrivanMouseDevice::ShowPanelValues() {
    const profiles::SystemWords w = profileData.GetSystemSettings();
    ShowPointerControls(w);
    // The stored rate is clamped, so even an out-of-range value selects exactly one option, the
    // one whose n equals rate.
    const int rate = mouse::ClampReportRate(mouse::GetReportRate(w));
    for (int n = 0; n < mouse::kReportRateOptions; ++n)
        if (auto* o = PanelControl<ui::COptionUI>("polling_rate_option_", n, "Option")) o->Selected(n == rate, false);
    ShowStages();
}

// A disabled stage's row is hidden. The edit shows the stage's value through GetStageDpiEdit with
// the device's DPI step.
void COstrivanMouseDevice::ShowStage(int n, const std::vector<profiles::DpiStage>& stages, int activeStage) {
    const bool on = mouse::IsStageEnabled(stages, n);
    if (auto* check = PanelControl<ui::COptionUI>("DPI_enable_check_", n, "Option")) check->Selected(on, false);
    if (ui::CControlUI* row = PanelControl<ui::CControlUI>("DPI_layout_", n, "Control")) row->SetVisible(on);
    if (auto* slider = PanelControl<ui::CSliderUI>("DPI_slider_", n, "Slider")) {
        slider->SetValue(mouse::GetStageDpi(stages, n));
        const bool active = n == activeStage;
        slider->SetBkImage(active ? kActiveTrack : kOtherTrack);
        slider->SetAttribute("thumbimage", active ? kActiveThumb : kOtherThumb);
    }
    if (auto* edit = PanelControl<ui::CEditUI>("DPI_edit_", n, "Edit"))
        edit->SetText(std::to_string(mouse::GetStageDpiEdit(stages, n, deviceInfo.dpiStep())));
}

void COstrivanMouseDevice::ShowStages() {
    const std::vector<profiles::DpiStage> stages = profileData.GetDpiStages();
    const int active = profileData.GetActiveStage();
    for (int n = 0; n < mouse::kStageCount; ++n) ShowStage(n, stages, active);
    // The last enabled stage cannot be switched off: its check is disabled.
    const bool lastOne = mouse::EnabledStageCount(stages) == 1;
    for (int n = 0; n < mouse::kStageCount; ++n)
        if (auto* check = PanelControl<ui::COptionUI>("DPI_enable_check_", n, "Option"))
            check->SetEnabled(!(lastOne && mouse::IsStageEnabled(stages, n)));
}

// Each flag set in apply posts one setting. The values come from the profile's system words, not
// from the controls.
void COstrivanMouseDevice::ApplyPointerSettings(const mouse::PointerApply& apply) {
    const profiles::SystemWords w = profileData.GetSystemSettings();
    platform::SystemSettingsApplier& applier = SystemSettings();
    const auto get = [&w](mouse::PointerControl c) { return mouse::GetPointerControl(w, c); };
    if (apply.speed)
        applier.Post(platform::SystemSetting::PointerSpeed,
                     platform::PointerSpeedFromSlider(get(mouse::PointerControl::Speed)));
    // Precision is posted only when the low 16 bits of system2 pass
    // platform::IsPointerPrecisionValue.
    if (apply.precision && platform::IsPointerPrecisionValue(static_cast<int>(w.system2 & 0xFFFF)))
        applier.Post(platform::SystemSetting::PointerPrecision, get(mouse::PointerControl::Precision));
    if (apply.wheel)
        applier.Post(platform::SystemSetting::WheelScrollLines,
                     platform::WheelLinesFromSlider(get(mouse::PointerControl::ScrollLines),
                                                    get(mouse::PointerControl::ScrollPage) != 0));
    // The double-click time is derived against the slider's own maximum, falling back to
    // kDefaultDoubleClickMax.
    if (apply.doubleClick) {
        auto* s = ui::ControlCast<ui::CSliderUI>(PanelControl("double_click_slider"), "Slider");
        const int max = s ? s->GetMaxValue() : kDefaultDoubleClickMax;
        applier.Post(platform::SystemSetting::DoubleClickTime,
                     platform::DoubleClickMsFromSlider(max, get(mouse::PointerControl::DoubleClick)));
    }
}

// ------------------------------------------------------------------ key texts
void COstrivanMouseDevice::RefreshKeyTexts() {
    // The list is emptied and rebuilt. Its rows are added as needed so that row index equals key
    // index.
    auto* list = ui::ControlCast<ui::CListUI>(PanelControl("device_setkeyinfo_list"), "List");
    if (list) list->RemoveAll();
    for (size_t i = 0; i < keyList.size(); ++i) {
        const int key = static_cast<int>(i);
        const std::optional<std::string> text = KeyFunctionText(keyList[i].current, keycodes::KeyFamily::Mouse);
        auto* button = ui::ControlCast<ui::CDeviceKeyButtonUI>(KeyButton(key), "DeviceKeyButton");
        // A key with no function text or no button is skipped; its row, if any, stays hidden.
        if (!text || !button) continue;
        const std::string title = LanguageText(keycodes::MouseKeyNameKey(key));
        button->SetKeyToolTip(title, *text);
        if (!list) continue;
        while (list->GetCount() < key + 1) list->Add(NewKeyRow());
        auto* row = ui::ControlCast<ui::CContainerUI>(list->GetItemAt(key), "Container");
        if (!row) continue;
        if (ui::CControlUI* name = row->FindSubControl("key_info_name")) name->SetText(title);
        if (ui::CControlUI* function = row->FindSubControl("key_info_function")) function->SetText(*text);
        // A row is shown only when its key button is visible in its own right.
        row->SetVisible(button->IsOwnVisible());
    }
    // The logo buttons are not in keyList; their tip is set separately.
    ShowLogoTip();
    if (list) {
        list->SetVisible(true);
        list->Invalidate();
    }
}

// Loading can change the effect, and with it the effect name in the logo tip.
int COstrivanMouseDevice::LoadLightingFromProfile() {
    const int result = COstrivanFamilyDevice::LoadLightingFromProfile();
    ShowLogoTip();
    return result;
}

void COstrivanMouseDevice::ShowLogoTip() {
    std::string text = LanguageText("Light_Set") + "\n" + LanguageText("Overall_Light_Set");
    // The effect number picks the name source. Below kBuiltInEffects it uses the translated
    // built-in name. Above it the user's list is used, so effect 10 takes userLightNames[1]. With
    // no name, the tip has no ": name" part.
    const size_t effect = GetLightInfoRecord().mode;
    std::string name;
    if (effect < kBuiltInEffects) {
        if (effect < defaultLightNames.size()) name = LanguageText(defaultLightNames[effect]);
    } else if (effect - kBuiltInEffects < userLightNames.size()) {
        name = userLightNames[effect - kBuiltInEffects]; // the user's own name, as typed
    }
    if (!name.empty()) text += ": " + name;
    for (ui::CControlUI* b : logoButtons)
        if (auto* logo = ui::ControlCast<ui::CDeviceKeyButtonUI>(b, "DeviceKeyButton"))
            logo->SetKeyToolTip("Logo", text);
}

// ------------------------------------------------------------------ DPI and report rate
bool COstrivanMouseDevice::IsStageEnabled(int stage) {
    return mouse::IsStageEnabled(profileData.GetDpiStages(), stage);
}

int COstrivanMouseDevice::GetStageDpi(int stage) { return mouse::GetStageDpi(profileData.GetDpiStages(), stage); }

int COstrivanMouseDevice::GetStageDpiEdit(int stage) {
    return mouse::GetStageDpiEdit(profileData.GetDpiStages(), stage, deviceInfo.dpiStep());
}

// The profile is saved before the configuration write is queued.
void COstrivanMouseDevice::SaveAndWrite() {
    SaveProfile();
    QueueConfigWrite();
}

// Ignores stage numbers outside 0..kStageCount-1. Otherwise it takes the check's state from the
// panel, not from the message.
void COstrivanMouseDevice::OnStageCheck(int stage) {
    if (stage < 0 || stage >= mouse::kStageCount) return;
    std::vector<profiles::DpiStage> stages = profileData.GetDpiStages();
    const bool on = IsChecked(PanelControl<ui::CControlUI>("DPI_enable_check_", stage, "Control"));
    if (mouse::SetStageEnabled(stages, stage, on)) profileData.SetDpiStages(stages);
    // The mouse must never sit on a stage the panel hides.
    if (!mouse::IsStageEnabled(stages, profileData.GetActiveStage())) {
        const int nearest = mouse::NearestEnabledStage(stages, profileData.GetActiveStage());
        if (nearest >= 0) profileData.SetActiveStage(nearest);
    }
    ShowStages();
    // Saves and writes even when SetStageEnabled reported no change.
    SaveAndWrite();
}

// While the slider is dragged, final is false and only the edit's text follows the slider. The
// profile changes and is written only on the final value.
void COstrivanMouseDevice::OnStageSlider(int stage, bool final) {
    if (stage < 0 || stage >= mouse::kStageCount) return;
    auto* slider = PanelControl<ui::CSliderUI>("DPI_slider_", stage, "Slider");
    if (!slider) return;
    const int index = slider->GetValue();
    if (auto* edit = PanelControl<ui::CEditUI>("DPI_edit_", stage, "Edit"))
        edit->SetText(std::to_string(mouse::DpiForIndex(index, deviceInfo.dpiStep())));
    if (!final) return;
    std::vector<profiles::DpiStage> stages = profileData.GetDpiStages();
    if (mouse::SetStageDpi(stages, stage, index)) profileData.SetDpiStages(stages);
    SaveAndWrite();
}

// Returns an empty Refusal for a bad stage number or a missing edit. Otherwise it returns
// CheckTypedDpi's verdict so the caller can show it.
Refusal COstrivanMouseDevice::OnStageEdit(int stage) {
    if (stage < 0 || stage >= mouse::kStageCount) return {};
    auto* edit = PanelControl<ui::CEditUI>("DPI_edit_", stage, "Edit");
    if (!edit) return {};
    // The edit holds a typed value to the range zandrictl checks against, from the same source.
    const int asTyped = std::atoi(edit->GetText().c_str());
    const Refusal refused = CheckTypedDpi(asTyped, deviceInfo);
    // The value is stored even when refused, after clamping. With a high of 16000, a typed 20000
    // is stored as 16000, and a negative value as 0.
    const int typed = std::clamp(asTyped, 0, TypedDpiRange(deviceInfo).high);
    const int index = mouse::IndexForTypedDpi(typed, deviceInfo.minDpi());
    std::vector<profiles::DpiStage> stages = profileData.GetDpiStages();
    // The comparison uses the stages from before the change, so a repeated value writes nothing.
    const bool changed = mouse::GetStageDpi(stages, stage) != index;
    if (mouse::SetStageDpi(stages, stage, index)) profileData.SetDpiStages(stages);
    // The stage is redrawn from the stored profile, which replaces the typed text with the stored
    // value.
    ShowStage(stage, profileData.GetDpiStages(), profileData.GetActiveStage());
    // Enter and then leaving the field apply the same value once.
    if (changed) SaveAndWrite();
    return refused;
}

void COstrivanMouseDevice::OnReportRateOption(int index) {
    // Indices outside 0..kReportRateOptions-1 are ignored. All three system words are written
    // back.
    if (index < 0 || index >= mouse::kReportRateOptions) return;
    profiles::SystemWords w = profileData.GetSystemSettings();
    mouse::SetReportRate(w, index);
    profileData.SetSystemSettings(w.system1, w.system2, w.system3);
    SaveAndWrite();
}

void COstrivanMouseDevice::OnPointerControl(mouse::PointerControl control) {
    const auto row = std::find_if(std::begin(kPointerControls), std::end(kPointerControls),
                                  [control](const PointerControlRow& r) { return r.control == control; });
    // row is the table entry for this control (see kPointerControls).
    ui::CControlUI* c = PanelControl(row->name);
    int value = 0;
    if (row->slider) {
        auto* s = ui::ControlCast<ui::CSliderUI>(c, "Slider");
        // Without its slider the change is dropped, and nothing is stored.
        if (!s) return;
        value = s->GetValue();
    } else {
        value = IsChecked(c) ? 1 : 0;
    }
    profiles::SystemWords w = profileData.GetSystemSettings();
    // SetPointerControl reports which desktop settings the change affects. The panel is then
    // redrawn from the updated words.
    const mouse::PointerApply apply = mouse::SetPointerControl(w, control, value);
    profileData.SetSystemSettings(w.system1, w.system2, w.system3);
    ShowPointerControls(w);
    // Unlike the stage handlers, this saves without queueing a configuration write to the mouse.
    SaveProfile();
    ApplyPointerSettings(apply);
}

// ------------------------------------------------------------------ device I/O
void COstrivanMouseDevice::OnConnected() {
    // The connect read and the copy of deviceInfo happen inside session.Held. The sliders' DPI
    // step and ranges depend on deviceInfo.
    session.Held([this] {
        const int r = session.ReadMouseAtConnect(state);
        deviceInfo = state.deviceInfo;
        NoteConnect(r);
        platform::DebugOut(familyName + " OnConnected " + std::to_string(r));
    });
    for (int n = 0; n < mouse::kStageCount; ++n) {
        if (auto* s = PanelControl<ui::CSliderUI>("DPI_slider_", n, "Slider")) {
            s->SetMinValue(0);
            s->SetMaxValue(mouse::kSliderMax);
        }
        // DPI edits take at most four characters.
        if (auto* e = PanelControl<ui::CEditUI>("DPI_edit_", n, "Edit")) e->SetMaxChar(4);
    }
    // The profile is loaded after the connect read, so keyList holds the profile's keys for the
    // reassignment pass.
    LoadProfile();
    // Keys this profile gave another function no longer show their factory code in the key
    // map read; without their slots, later changes to them would never reach the mouse.
    session.Held([this] {
        // This runs only when the key map was read; keyIndexMap is copied from state either way.
        if (state.keyMapRead)
            mouse::FindReassignedKeys(state.keyMapMirror.data(), state.keyMapMirror.size(), state.deviceInfo.keyCount(),
                                      state.keyIndexMap, keyList);
        keyIndexMap = state.keyIndexMap;
    });
    RefreshPanel();
    StartLighting();
}

threads::CommandWorker::Job COstrivanMouseDevice::MakeConfigWrite() {
    // The values are taken now, on the UI thread; the worker only sends them.
    return [this, values = mouse::ConfigValuesFromProfile(profileData), width = ScreenPixelWidth()] {
        NoteWrite("configuration", session.WriteMouseConfig(values, 0, 0, width));
    };
}

threads::CommandWorker::Job COstrivanMouseDevice::MakeProfileWrite() {
    // keyList and the folder are copied when the job is made. The job runs the configuration write
    // first, then macros and keys.
    return [this, block = MakeConfigWrite(), keys = keyList, folder = DeviceDataFolder()] {
        block();
        NoteWrite("keys and macros", session.WriteMacrosThenMouseKeys(state, folder, keys));
    };
}

KeysWriteResult COstrivanMouseDevice::WriteMacrosAndKeys(const std::vector<profiles::KeyAssignment>& keys) {
    // Keys name macros by their place in the image: when a new image could not go in, the
    // keys stay as they are (without any macro list there is no image to wait for).
    return session.WriteMacrosThenMouseKeys(state, DeviceDataFolder(), keys);
}

std::function<std::function<void()>()> COstrivanMouseDevice::MakeSyncRead() {
    // Returns an empty function when the block read fails. On success it returns a closure holding
    // its own copy of the read-back, to be applied later.
    return [this]() -> std::function<void()> {
        uint8_t active = 0;
        mouse::MouseReadBack readBack;
        if (!session.ReadMouseBlock(state, active, readBack)) return {};
        return [this, readBack] { ApplyReadBack(readBack); };
    };
}

void COstrivanMouseDevice::ApplyReadBack(const mouse::MouseReadBack& readBack) {
    // The mouse's lighting values are merged into the current record. The result goes to the base
    // device and to the profile, together with the mouse's active stage, and is saved before the
    // panel is redrawn.
    const profiles::LightSetting merged = mouse::MergeReadBack(GetLightInfoRecord(), readBack);
    COstrivanUSBDevice::SetLightInfo(merged);
    mouse::StoreLightInfo(profileData, merged);
    profileData.SetActiveStage(readBack.activeStage);
    profileData.Save();
    PushTiming();
    ShowLighting();
    RefreshPanel();
}

// flag and screenHeight are ignored. profile and activeProfile go to the write as given.
int COstrivanMouseDevice::WriteConfig(int profile, int activeProfile, int /*flag*/, int screenWidth,
                                      int /*screenHeight*/) {
    const mouse::MouseConfigValues values = mouse::ConfigValuesFromProfile(profileData);
    return session.WriteMouseConfig(values, profile, activeProfile, screenWidth);
}

int COstrivanMouseDevice::WriteKeyAssignments(int bank, const std::vector<profiles::KeyAssignment>& keys) {
    return session.WriteMouseKeys(state, bank, keys);
}

// With 2 values and 5 keys, keys 0 and 1 take the new values under their own keyIndex, and keys 2
// to 4 keep theirs. Values beyond the list are dropped, and keyList itself is not changed.
int COstrivanMouseDevice::WriteKeyAssignments(int bank, const std::vector<uint32_t>& keys) {
    // Plain assignment values for the first keys; the rest keep the profile's entries.
    std::vector<profiles::KeyAssignment> list = keyList;
    for (size_t i = 0; i < keys.size() && i < list.size(); ++i)
        list[i].current = profiles::KeyHalf::FromValue(list[i].current.keyIndex, static_cast<int32_t>(keys[i]));
    return WriteKeyAssignments(bank, list);
}

int COstrivanMouseDevice::WriteCurrentKeyAssignments(int bank) { return WriteKeyAssignments(bank, keyList); }

KeysWriteResult COstrivanMouseDevice::WriteMacros() { return session.WriteMacros(state, DeviceDataFolder()); }

void COstrivanMouseDevice::ValidateMacroKeys() {
    // keyList is stored and saved only when mouse::ValidateMacroKeys returns true.
    if (mouse::ValidateMacroKeys(keyList, macroNames.size())) {
        profileData.SetKeyList(keyList);
        SaveProfile();
    }
}

// ------------------------------------------------------------------ lighting preview
std::vector<uint8_t> COstrivanMouseDevice::FrameBytes(const threads::LightFrame& frame) {
    // An empty frame streams nothing: the mouse's own effects never reach the stream.
    if (!lighting::IsMusicEffect(GetLightInfoRecord().mode)) return {};
    return COstrivanFamilyDevice::FrameBytes(frame);
}

void COstrivanMouseDevice::PaintFrameExtras(const threads::LightFrame& frame, bool& changed) {
    // A negative or out-of-range logoLight leaves the logo buttons as they are.
    if (logoLight < 0 || static_cast<size_t>(logoLight) >= frame.size()) return;
    const threads::LedEntry& e = frame[static_cast<size_t>(logoLight)];
    // The colour's alpha comes from the entry's fourth byte.
    const ui::UIColor c = ui::WithAlpha(lighting::ButtonColour(e), e[3]);
    for (ui::CControlUI* b : logoButtons) {
        // Only buttons whose colour differs are set, and only then is changed set. It is never
        // cleared here.
        if (b->GetBkColor() == c) continue;
        b->SetBkColor(c);
        changed = true;
    }
}

} // namespace devices
