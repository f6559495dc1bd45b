/*
 * Shows one lighting setting in the panel's controls and reads the user's choices back; nothing
 * here talks to a device. Each child control is found by name on first use and cached in its
 * member slot, so any getter or setter works before or after the XML children exist. The mode
 * combo maps item i to mode i, except for an optional "Music" item at m_musicItem, which maps to
 * lighting::kMusicEffect. After a mode changes, ApplyModeRules uses the tables in LightModeRules
 * to enable, disable, hide or keep the six control groups.
 */
#include "panels/LightControlUI.h"

#include "devices/FamilyDescriptor.h"
#include "devices/lighting/MusicEffects.h"

#include "panels/LightModeRules.h"
#include "ui/Colour.h"
#include "ui/UIBuilder.h"
#include "ui/UICommonControls.h"
#include "ui/UIList.h"

#include <algorithm>

namespace panels {

namespace {
// Maps a channel to the name of its edit; a value outside the three channels gives "", which finds
// no control.
const char* ChannelEditName(ColorChannel c) {
    switch (c) {
    case ColorChannel::Red: return "deng_edit_R";
    case ColorChannel::Green: return "deng_edit_G";
    case ColorChannel::Blue: return "deng_edit_B";
    }
    return "";
}

// Carries out one table cell on one group control; a null control is skipped and Keep leaves both
// flags alone.
void Apply(ui::CControlUI* c, LightCell cell) {
    if (!c) return;
    switch (cell) {
    case LightCell::Keep: return;
    case LightCell::Enable:
        c->SetEnabled(true);
        c->SetVisible(true);
        return;
    case LightCell::Disable:
        c->SetEnabled(false);
        c->SetVisible(true);
        return;
    case LightCell::Hide:
        c->SetEnabled(false);
        c->SetVisible(false);
        return;
    case LightCell::EnableHide:
        c->SetEnabled(true);
        c->SetVisible(false);
        return;
    }
}
} // namespace

CLightControlUI::~CLightControlUI() = default;

// Answers to either panel name in any letter case, and otherwise defers to the layout base.
void* CLightControlUI::GetInterface(std::string_view name) {
    if (ui::EqualsNoCase(name, "LightControl") || ui::EqualsNoCase(name, "LightControlUI")) return this;
    return ui::CHorizontalLayoutUI::GetInterface(name);
}

// Finds and casts the named child only while the slot is still null, so a failed lookup is tried
// again on the next call and a found control is reused from then on.
template <class T>
T* CLightControlUI::Lookup(T*& slot, const char* name, const char* iface) {
    if (!slot) slot = ui::ControlCast<T>(FindSubControl(name), iface);
    return slot;
}

ui::CControlUI* CLightControlUI::LookupControl(ui::CControlUI*& slot, const char* name) {
    if (!slot) slot = FindSubControl(name);
    return slot;
}

ui::CComboUI* CLightControlUI::ModeCombo() { return Lookup(m_modeCombo, "light_combo_modeSelect", "Combo"); }
ui::CComboUI* CLightControlUI::SourceCombo() { return Lookup(m_sourceCombo, "music_source_combo", "Combo"); }
ui::CComboUI* CLightControlUI::GroupCombo() { return Lookup(m_groupCombo, "light_combo_custommodeSelect", "Combo"); }
ui::CSliderUI* CLightControlUI::BrightnessSlider() { return Lookup(m_brightness, "deng_light_slider", "Slider"); }
ui::CSliderUI* CLightControlUI::SpeedSlider() { return Lookup(m_speed, "deng_speed_slider", "Slider"); }
ui::CEditUI* CLightControlUI::ChannelEdit(ColorChannel c) {
    return Lookup(m_edits[static_cast<int>(c)], ChannelEditName(c), "Edit");
}
ui::CColorPaletteUI* CLightControlUI::Palette() { return Lookup(m_palette, "deng_Color_Pallet", "ColorPalette"); }
ui::CButtonUI* CLightControlUI::Preview() { return Lookup(m_preview, "deng_colordp_btn", "Button"); }
ui::CCheckBoxUI* CLightControlUI::MultiColorBox() { return Lookup(m_multiColor, "deng_7color_check", "CheckBox"); }

// Every device page has its own lighting panel in the same window, so the direction
// pair gets a group of its own; a shared group name would couple the pages.
ui::COptionUI* CLightControlUI::LeftOption() {
    if (!m_left && Lookup(m_left, "deng_FXL_check", "Option"))
        m_left->SetGroup("deng_fx_" + std::to_string(reinterpret_cast<uintptr_t>(this)));
    return m_left;
}
ui::COptionUI* CLightControlUI::RightOption() {
    if (!m_right && Lookup(m_right, "deng_FXR_check", "Option"))
        m_right->SetGroup("deng_fx_" + std::to_string(reinterpret_cast<uintptr_t>(this)));
    return m_right;
}

// Looks up both direction options early so their per-panel group is in place before the user can
// click them.
void CLightControlUI::DoInit() {
    LeftOption();
    RightOption();
}

// Rebuilds the mode list from scratch, so the music item and its shown key are forgotten, and
// AddMusicMode must be called again afterwards if needed.
void CLightControlUI::InitModes(const std::vector<std::string>& names, const std::vector<int>& visible,
                                int maxBrightness, int maxSpeed) {
    if (ui::CComboUI* combo = ModeCombo()) {
        combo->RemoveAll();
        m_musicItem = -1;
        m_musicText = nullptr;
        for (size_t i = 0; i < names.size(); ++i) {
            auto* item = new ui::CListLabelElementUI;
            item->SetResourceText(true);
            item->SetText(names[i]);
            item->SetUserData(names[i]);
            item->SetFixedHeight(30);
            // A list shorter than names leaves the remaining items shown; for example names of 5
            // and visible {1,0} hide only item 1.
            item->SetVisible(i >= visible.size() || visible[i] != 0);
            combo->Add(item);
        }
    }
    if (ui::CSliderUI* s = BrightnessSlider()) s->SetMaxValue(maxBrightness);
    if (ui::CSliderUI* s = SpeedSlider()) s->SetMaxValue(maxSpeed);
}

void CLightControlUI::ShowLightSetting(uint32_t a, uint32_t b) { ShowLightSetting(profiles::FromWords(a, b, 0)); }

// Mode first, then the values, then the rules again so the groups end up matching s.mode.
void CLightControlUI::ShowLightSetting(const profiles::LightSetting& s) {
    SelectMode(s.mode);
    SetBrightness(s.brightness);
    SetSpeed(s.speed);
    SetChannelText(ColorChannel::Red, std::to_string(s.red));
    SetChannelText(ColorChannel::Green, std::to_string(s.green));
    SetChannelText(ColorChannel::Blue, std::to_string(s.blue));
    SetPaletteColor(ui::Rgb(s.red, s.green, s.blue));
    SetMultiColor(s.multiColor != 0);
    SetDirection(s.direction);
    ApplyModeRules(s.mode);
}

// Runs at most once per InitModes; the music item's index is the count before it is added, so it
// is the last item.
void CLightControlUI::AddMusicMode() {
    ui::CComboUI* combo = ModeCombo();
    if (!combo || m_musicItem >= 0) return;
    auto* item = new ui::CListLabelElementUI;
    item->SetResourceText(true);
    item->SetText("light_mode_music");
    item->SetUserData("light_mode_music");
    item->SetFixedHeight(30);
    m_musicItem = combo->GetCount();
    combo->Add(item);
}

void CLightControlUI::ShowMusicUnheard(bool unheard, bool sourceMissing) {
    ui::CComboUI* combo = ModeCombo();
    const char* text = unheard         ? "light_mode_music_no_server"
                       : sourceMissing ? "light_mode_music_no_source"
                                       : "light_mode_music";
    // m_musicText keeps the last key written, so a repeated call with the same state leaves the
    // item untouched.
    if (!combo || m_musicItem < 0 || text == m_musicText) return;
    m_musicText = text;
    if (ui::CControlUI* item = combo->GetItemAt(m_musicItem)) item->SetText(text);
}

// Skips the rebuild when the list and choice are the same as last time; m_sourcesShown makes sure
// the first call always builds.
void CLightControlUI::ShowMusicSources(const std::vector<MusicSourceItem>& sources, const std::string& chosen) {
    ui::CComboUI* combo = SourceCombo();
    if (!combo || (m_sourcesShown && sources == m_sources && chosen == m_chosenSource)) return;
    m_sourcesShown = true;
    m_sources = sources;
    m_chosenSource = chosen;
    std::vector<MusicSourceItem> items = sources;
    const bool offered = chosen.empty() || std::any_of(items.begin(), items.end(),
                                                       [&](const MusicSourceItem& i) { return i.name == chosen; });
    // A chosen source the server does not list is appended under its own name, so the choice stays
    // visible and selectable.
    if (!offered) items.push_back({chosen, chosen});
    combo->RemoveAll();
    auto add = [&](const std::string& name, const std::string& text, bool resource) {
        auto* item = new ui::CListLabelElementUI;
        item->SetResourceText(resource);
        item->SetText(text);
        item->SetUserData(name);
        item->SetFixedHeight(30);
        combo->Add(item);
    };
    // Item 0 is always the default source and stores ""; with sources {a,b} and chosen "b", a is
    // item 1, b is item 2 and item 2 is selected.
    add("", "light_music_source_default", true);
    int selected = 0;
    for (const MusicSourceItem& i : items) {
        // Entries with an empty name are dropped, since "" already belongs to the default item.
        if (i.name.empty()) continue;
        if (i.name == chosen) selected = combo->GetCount();
        add(i.name, i.text.empty() ? i.name : i.text, false);
    }
    combo->SelectItem(selected, false, false);
}

std::string CLightControlUI::GetMusicSource() {
    ui::CComboUI* combo = SourceCombo();
    const int item = combo ? combo->GetCurSel() : -1;
    ui::CControlUI* c = item >= 0 ? combo->GetItemAt(item) : nullptr;
    return c ? c->GetUserData() : std::string();
}

void CLightControlUI::SelectMode(int mode) {
    // Only when the music item exists does kMusicEffect select it; any other mode is used directly
    // as the item index.
    const int item = m_musicItem >= 0 && mode == lighting::kMusicEffect ? m_musicItem : mode;
    if (ui::CComboUI* combo = ModeCombo()) combo->SelectItem(item, false, false);
    ApplyModeRules(mode);
}

int CLightControlUI::GetMode() {
    ui::CComboUI* combo = ModeCombo();
    const int item = combo ? combo->GetCurSel() : -1;
    return item >= 0 && item == m_musicItem ? lighting::kMusicEffect : item;
}

void CLightControlUI::SelectCustomGroup(int group) {
    if (ui::CComboUI* combo = GroupCombo()) combo->SelectItem(group, false, false);
}

int CLightControlUI::GetSelectedGroup() {
    ui::CComboUI* combo = GroupCombo();
    return combo ? combo->GetCurSel() : -1;
}

void CLightControlUI::SetBrightness(int v) {
    if (ui::CSliderUI* s = BrightnessSlider()) s->SetValue(v);
}
int CLightControlUI::GetBrightness() {
    ui::CSliderUI* s = BrightnessSlider();
    return s ? s->GetValue() : 0;
}
void CLightControlUI::SetSpeed(int v) {
    if (ui::CSliderUI* s = SpeedSlider()) s->SetValue(v);
}
int CLightControlUI::GetSpeed() {
    ui::CSliderUI* s = SpeedSlider();
    return s ? s->GetValue() : 0;
}

void CLightControlUI::SetChannelText(ColorChannel c, const std::string& text) {
    if (ui::CEditUI* e = ChannelEdit(c)) e->SetText(text);
}

std::string CLightControlUI::GetChannelText(ColorChannel c) {
    ui::CEditUI* e = ChannelEdit(c);
    return e ? e->GetText() : std::string();
}

// Example: "300" reads as 255 and the edit is rewritten to "255"; "-1" gives 0; " 12" gives 12 and
// is rewritten to "12"; "12" is left as it is.
int CLightControlUI::TakeChannelValue(ColorChannel c) {
    const std::string text = GetChannelText(c);
    const int value = ColorTextToValue(text);
    const std::string shown = std::to_string(value);
    if (text != shown) SetChannelText(c, shown);
    return value;
}

void CLightControlUI::SetPaletteColor(uint32_t c) {
    if (ui::CColorPaletteUI* p = Palette()) p->SetSelectColor(c);
    SetPreviewColor(c);
}

uint32_t CLightControlUI::GetPaletteColor() {
    ui::CColorPaletteUI* p = Palette();
    return p ? p->GetSelectColor() : ui::Rgb(0, 0, 0);
}

// A negative n returns 0 without a lookup; the button is searched each call, since it has no
// cached slot.
uint32_t CLightControlUI::GetOptionColor(int n) {
    if (n < 0) return 0;
    ui::CControlUI* c = FindSubControl("color_option_" + std::to_string(n));
    return c ? c->GetBkColor() : 0;
}

void CLightControlUI::SetPreviewColor(uint32_t c) {
    if (ui::CButtonUI* b = Preview()) b->SetBkColor(c);
}

// The multi-colour box is cleared because a single picked colour replaces the multi-colour effect
// in the shown setting.
void CLightControlUI::ShowPickedColor(uint8_t red, uint8_t green, uint8_t blue) {
    SetChannelText(ColorChannel::Red, std::to_string(red));
    SetChannelText(ColorChannel::Green, std::to_string(green));
    SetChannelText(ColorChannel::Blue, std::to_string(blue));
    SetPaletteColor(ui::Rgb(red, green, blue));
    SetMultiColor(false);
}

void CLightControlUI::SetMultiColor(bool on) {
    if (ui::CCheckBoxUI* c = MultiColorBox()) c->SetCheck(on, false);
}

bool CLightControlUI::GetMultiColor() {
    ui::CCheckBoxUI* c = MultiColorBox();
    return c && c->GetCheck();
}

void CLightControlUI::SetDirection(int d) {
    ui::COptionUI* left = LeftOption();
    ui::COptionUI* right = RightOption();
    // Both are set explicitly: the group only binds them once the panel has a window.
    if (left) left->Selected(d != 0, false);
    if (right) right->Selected(d == 0, false);
}

// Together with SetDirection, any non-zero d reads back as 1, for example SetDirection(3) then
// GetDirection() gives 1.
int CLightControlUI::GetDirection() {
    ui::COptionUI* left = LeftOption();
    return left && left->IsSelected() ? 1 : 0;
}

// Re-applies the rules to the mode now shown, so the same-mode button appears or disappears at
// once.
void CLightControlUI::SetSameModeAllowed(bool allowed) {
    m_sameModeAllowed = allowed;
    ApplyModeRules(GetMode());
}

// Every kind but the hub first resets: the same-mode button is hidden, the direction group enabled
// and, for families that hide custom lighting, the custom layout hidden; the table row may then
// show them again.
void CLightControlUI::ApplyModeRules(int mode) {
    ui::CControlUI* sameMode = LookupControl(m_sameMode, "deng_same_mode");
    ui::CControlUI* fx = LookupControl(m_groups[kGroupDirection], LightGroupControlName(kGroupDirection));
    if (KindResetsSameAndDirection(m_kind)) {
        if (sameMode) sameMode->SetVisible(false);
        if (fx) fx->SetEnabled(true);
        const devices::FamilyDescriptor* family = devices::FamilyOfKind(static_cast<uint16_t>(m_kind));
        if (family && family->hidesCustomLighting)
            if (ui::CControlUI* custom = LookupControl(m_customLayout, "lightcustom_layout")) custom->SetVisible(false);
    }
    if (ui::CControlUI* effect = LookupControl(m_effectLayout, "lighteffect_layout")) effect->SetEnabled(true);
    // The source list shows only while "Music" exists and is the mode being applied.
    if (ui::CControlUI* sources = LookupControl(m_sourceLayout, "music_source_layout"))
        sources->SetVisible(m_musicItem >= 0 && mode == lighting::kMusicEffect);

    const std::optional<LightModeRule> rule = FindLightModeRule(m_kind, mode);
    // Without a table row only the resets above apply, and the six groups keep their previous
    // state.
    if (!rule) return;
    for (int g = 0; g < kGroupCount; ++g) Apply(LookupControl(m_groups[g], LightGroupControlName(g)), rule->cells[g]);
    // The same-mode button needs all three: the row allows it, the panel allows it, and the
    // control exists.
    if (rule->sameMode && m_sameModeAllowed && sameMode) sameMode->SetVisible(true);
    if (rule->customLayout)
        if (ui::CControlUI* custom = LookupControl(m_customLayout, "lightcustom_layout")) custom->SetVisible(true);
}

// The factory creates a fresh panel on each call of the lambda.
void RegisterPanelControls() {
    ui::CControlFactory::GetInstance().RegistControl("CLightControlUI", [] { return new CLightControlUI; });
}

} // namespace panels
