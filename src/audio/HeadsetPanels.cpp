/*
 * Implements two passive layouts that look up their child controls by name the first time each is
 * needed and cache the pointer. A control missing from the layout is looked up again on every
 * call: its setter does nothing, and its getter returns 0, false, -1 or empty text. DoInit puts
 * each panel's options into a group whose name carries the instance's address, so choosing one
 * option clears the others only within that panel.
 */
#include "audio/HeadsetPanels.h"

#include "ui/UICommonControls.h"
#include "ui/UIList.h"

#include <algorithm>
#include <cstdint>

namespace audio {

namespace {
// Each panel instance's options form groups of their own, so two windows never share them.
std::string GroupOf(const void* owner, const char* what) {
    // The owner's address as a number makes the group name unique among live instances, for
    // example "6533_eq_" followed by the pointer's value.
    return std::string(what) + "_" + std::to_string(reinterpret_cast<uintptr_t>(owner));
}
} // namespace

// ------------------------------------------------------------------ CVoice6533ControlUI
CVoice6533ControlUI::~CVoice6533ControlUI() = default;

void* CVoice6533ControlUI::GetInterface(std::string_view name) {
    // Answers to both the short name and the class name without regard to case. Any other name
    // goes to the base layout.
    if (ui::EqualsNoCase(name, "Voice6533Control") || ui::EqualsNoCase(name, "Voice6533ControlUI")) return this;
    return ui::CHorizontalLayoutUI::GetInterface(name);
}

void CVoice6533ControlUI::DoInit() {
    ui::CHorizontalLayoutUI::DoInit();
    const std::string group = GroupOf(this, "6533_eq");
    // All thirteen options are grouped, including the custom setting 13. An option that is not
    // found is skipped and stays ungrouped.
    for (int p = 1; p <= kCustomPreset; ++p)
        if (ui::COptionUI* o = Preset(p)) o->SetGroup(group);
}

ui::COptionUI* CVoice6533ControlUI::Preset(int p) {
    if (p < 1 || p > kCustomPreset) return nullptr;
    // presets_ has 14 slots so that p can index it directly; slot 0 stays null.
    ui::COptionUI*& slot = presets_[static_cast<size_t>(p)];
    // A null result leaves the slot empty, so the lookup is repeated on the next call.
    if (!slot) slot = ui::ControlCast<ui::COptionUI>(FindSubControl("6533_eq_option_" + std::to_string(p)), "Option");
    return slot;
}

ui::CSliderUI* CVoice6533ControlUI::Band(int band) {
    // Band indexes run 0..9 and match the slider names ending in 0..9, unlike the presets, which
    // start at 1.
    if (band < 0 || band >= static_cast<int>(bands_.size())) return nullptr;
    ui::CSliderUI*& slot = bands_[static_cast<size_t>(band)];
    if (!slot)
        slot = ui::ControlCast<ui::CSliderUI>(FindSubControl("6533_eq_hz_slider_" + std::to_string(band)), "Slider");
    return slot;
}

// Shared by the microphone and monitor accessors. Each caller passes its own cache field by
// reference, and the lookup result is stored there.
ui::CSliderUI* CVoice6533ControlUI::Slider(ui::CSliderUI*& slot, const char* name) {
    if (!slot) slot = ui::ControlCast<ui::CSliderUI>(FindSubControl(name), "Slider");
    return slot;
}

ui::COptionUI* CVoice6533ControlUI::Switch(ui::COptionUI*& slot, const char* name) {
    if (!slot) slot = ui::ControlCast<ui::COptionUI>(FindSubControl(name), "Option");
    return slot;
}

ui::CComboUI* CVoice6533ControlUI::Names() {
    if (!names_) names_ = ui::ControlCast<ui::CComboUI>(FindSubControl("custom_eq_name_combo"), "Combo");
    return names_;
}

ui::CEditUI* CVoice6533ControlUI::NameEdit() {
    if (!nameEdit_) nameEdit_ = ui::ControlCast<ui::CEditUI>(FindSubControl("custom_eq_name_edit"), "Edit");
    return nameEdit_;
}

void CVoice6533ControlUI::SelectPreset(int p) {
    for (int i = 1; i <= kCustomPreset; ++i)
        if (ui::COptionUI* o = Preset(i)) o->Selected(i == p, false);
}

int CVoice6533ControlUI::GetSelectedPreset() {
    for (int i = 1; i <= kCustomPreset; ++i)
        if (ui::COptionUI* o = Preset(i); o && o->IsSelected()) return i;
    return 0;
}

void CVoice6533ControlUI::EnableCustomArea(bool enabled) {
    // The area is found as a plain control with no type cast, since it is only enabled, disabled
    // and queried.
    if (!customArea_) customArea_ = FindSubControl("custom_eq_option_layout");
    if (customArea_) customArea_->SetEnabled(enabled);
}

bool CVoice6533ControlUI::IsCustomAreaEnabled() {
    if (!customArea_) customArea_ = FindSubControl("custom_eq_option_layout");
    return customArea_ && customArea_->IsEnabled();
}

void CVoice6533ControlUI::SetBand(int band, int value) {
    if (ui::CSliderUI* s = Band(band)) s->SetValue(value);
}

int CVoice6533ControlUI::GetBand(int band) {
    ui::CSliderUI* s = Band(band);
    // A missing slider reads as 0, which is also a valid band value.
    return s ? s->GetValue() : 0;
}

void CVoice6533ControlUI::SetMicSwitch(bool on) {
    if (ui::COptionUI* o = Switch(micSwitch_, "6533_MicIn_option")) o->Selected(on, false);
}
bool CVoice6533ControlUI::GetMicSwitch() {
    ui::COptionUI* o = Switch(micSwitch_, "6533_MicIn_option");
    return o && o->IsSelected();
}
void CVoice6533ControlUI::SetMicLevel(int level) {
    if (ui::CSliderUI* s = Slider(micLevel_, "6533_MicIn_slider")) s->SetValue(level);
}
int CVoice6533ControlUI::GetMicLevel() {
    ui::CSliderUI* s = Slider(micLevel_, "6533_MicIn_slider");
    return s ? s->GetValue() : 0;
}
void CVoice6533ControlUI::SetMonitorSwitch(bool on) {
    if (ui::COptionUI* o = Switch(monitorSwitch_, "6533_MicMoniter_option")) o->Selected(on, false);
}
bool CVoice6533ControlUI::GetMonitorSwitch() {
    ui::COptionUI* o = Switch(monitorSwitch_, "6533_MicMoniter_option");
    return o && o->IsSelected();
}
void CVoice6533ControlUI::SetMonitorLevel(int level) {
    if (ui::CSliderUI* s = Slider(monitorLevel_, "6533_MicMoniter_slider")) s->SetValue(level);
}
int CVoice6533ControlUI::GetMonitorLevel() {
    ui::CSliderUI* s = Slider(monitorLevel_, "6533_MicMoniter_slider");
    return s ? s->GetValue() : 0;
}

void CVoice6533ControlUI::SetNameEdit(const std::string& text) {
    if (ui::CEditUI* e = NameEdit()) e->SetText(text);
}

std::string CVoice6533ControlUI::GetNameEdit() {
    ui::CEditUI* e = NameEdit();
    return e ? e->GetText() : std::string();
}

void CVoice6533ControlUI::AddName(const std::string& name) {
    ui::CComboUI* c = Names();
    if (!c) return;
    // Each call adds a new item even if the name is already listed. The name is also kept as the
    // item's user data.
    auto* item = new ui::CListLabelElementUI;
    item->SetText(name);
    item->SetUserData(name);
    item->SetFixedHeight(kCustomNameItemHeight);
    c->Add(item);
}

void CVoice6533ControlUI::SelectName(int index) {
    // An index out of range becomes -1, which clears the selection. The name edit is cleared in
    // every case, even when the combo is missing.
    if (ui::CComboUI* c = Names()) c->SelectItem(index >= 0 && index < c->GetCount() ? index : -1, false, false);
    SetNameEdit(std::string());
}

int CVoice6533ControlUI::GetSelectedName() {
    ui::CComboUI* c = Names();
    // Gives -1 both when nothing is selected and when the combo is missing.
    return c ? c->GetCurSel() : -1;
}

int CVoice6533ControlUI::GetNameCount() {
    ui::CComboUI* c = Names();
    return c ? c->GetCount() : 0;
}

void CVoice6533ControlUI::RemoveName(int index) {
    ui::CComboUI* c = Names();
    // An index out of range and a missing combo are both ignored.
    if (!c || index < 0 || index >= c->GetCount()) return;
    c->Remove(c->GetItemAt(index));
}

void CVoice6533ControlUI::RemoveAllNames() {
    if (ui::CComboUI* c = Names()) c->RemoveAll();
}

// ------------------------------------------------------------------ CMagicControlUI
CMagicControlUI::~CMagicControlUI() = default;

void* CMagicControlUI::GetInterface(std::string_view name) {
    if (ui::EqualsNoCase(name, "MagicControl") || ui::EqualsNoCase(name, "MagicControlUI")) return this;
    return ui::CHorizontalLayoutUI::GetInterface(name);
}

void CMagicControlUI::DoInit() {
    ui::CHorizontalLayoutUI::DoInit();
    // The four voice options share a "magic_" group for this instance. The enable switch is not
    // part of that group.
    const std::string group = GroupOf(this, "magic");
    for (int n = 1; n <= kVoiceCount; ++n)
        if (ui::COptionUI* o = Voice(n)) o->SetGroup(group);
}

ui::COptionUI* CMagicControlUI::Voice(int n) {
    if (n < 1 || n > kVoiceCount) return nullptr;
    // voices_ has five slots so that n can index it directly; slot 0 is unused.
    ui::COptionUI*& slot = voices_[static_cast<size_t>(n)];
    if (!slot) slot = ui::ControlCast<ui::COptionUI>(FindSubControl("magic_option_" + std::to_string(n)), "Option");
    return slot;
}

ui::COptionUI* CMagicControlUI::SwitchOption() {
    if (!switch_) switch_ = ui::ControlCast<ui::COptionUI>(FindSubControl("magic_enable_option"), "Option");
    return switch_;
}

ui::CControlUI* CMagicControlUI::VoiceArea() {
    if (!voiceArea_) voiceArea_ = FindSubControl("magic_option_layout");
    return voiceArea_;
}

void CMagicControlUI::SetSwitch(bool on) {
    // The voice area is enabled or disabled to match, even when the switch option itself is
    // missing.
    if (ui::COptionUI* o = SwitchOption()) o->Selected(on, false);
    EnableVoices(on);
}

bool CMagicControlUI::GetSwitch() {
    ui::COptionUI* o = SwitchOption();
    return o && o->IsSelected();
}

void CMagicControlUI::EnableVoices(bool enabled) {
    if (ui::CControlUI* a = VoiceArea()) a->SetEnabled(enabled);
}

bool CMagicControlUI::AreVoicesEnabled() {
    ui::CControlUI* a = VoiceArea();
    return a && a->IsEnabled();
}

void CMagicControlUI::SelectVoice(int n) {
    for (int i = 1; i <= kVoiceCount; ++i)
        if (ui::COptionUI* o = Voice(i)) o->Selected(i == n, false);
}

int CMagicControlUI::GetSelectedVoice() {
    for (int i = 1; i <= kVoiceCount; ++i)
        if (ui::COptionUI* o = Voice(i); o && o->IsSelected()) return i;
    return 0;
}

} // namespace audio
