/*
 * Edits one key's assignment, moving between the record and the panel's controls through a
 * KeyPanelView. ReadView gathers every control's state into a view. The keycodes functions turn
 * that view into the record or the record into the view, and ShowView writes a view back to the
 * controls. Named controls are bound once, and the function combo keeps only the pages the device
 * kind allows. The caller supplies the macro names, and the combo's count is passed to keycodes.
 * keyRow_ remembers which key-function table row the key edit shows, so RefreshTexts can resolve
 * its text again.
 */
#include "panels/KeySetControlUI.h"

#include "ui/UICommonControls.h"
#include "ui/UIList.h"
#include "ui/UIResource.h"

#include <cstdlib>

namespace panels {

using keycodes::KeyPanelView;

namespace {
// Fixed height of each macro name item.
constexpr int kItemHeight = 30;
// Completed with an index from 0 to kModifierOptions-1, such as "key_ComBox_check_4".
constexpr const char* kModifierOption = "key_ComBox_check_";
constexpr int kModifierOptions = 5;
// SetKeyText strips this prefix to show a key's own name when the resource manager has no text for
// it.
constexpr const char* kKeyPrefix = "keyboard_key_";

ui::CComboUI* AsCombo(ui::CControlUI* c) { return ui::ControlCast<ui::CComboUI>(c, "Combo"); }

// Uses atoi, so a missing edit or text that does not start with a number gives 0, and "12ms" gives
// 12.
int Number(ui::CControlUI* edit) { return edit ? std::atoi(edit->GetText().c_str()) : 0; }
} // namespace

CKeySetControlUI::~CKeySetControlUI() = default;

void* CKeySetControlUI::GetInterface(std::string_view name) {
    if (ui::EqualsNoCase(name, "KeySetControl") || ui::EqualsNoCase(name, "KeySetControlUI")) return this;
    return ui::CHorizontalLayoutUI::GetInterface(name);
}

ui::CControlUI* CKeySetControlUI::Find(const char* name) { return FindSubControl(name); }

void CKeySetControlUI::BindControls() {
    // bound_ is set before the lookups, so controls missing now are not searched for again and
    // their fields stay null.
    if (bound_) return;
    bound_ = true;
    function_ = AsCombo(Find("keyset_function_combo"));
    pages_ = ui::ControlCast<ui::CTabLayoutUI>(Find("function_switch_tablayout"), "TabLayout");
    layout_ = Find("keyset_layout");
    macroCombo_ = AsCombo(Find("keyset_macro_combo"));
    keyEdit_ = ui::ControlCast<ui::CEditUI>(Find("keyset_keyboard_text_edit"), "Edit");
    // The modifier options of the keyboard-key page keep one selected.
    for (int i = 0; i < kModifierOptions; ++i)
        if (auto* o = ui::ControlCast<ui::COptionUI>(Find((kModifierOption + std::to_string(i)).c_str()), "Option"))
            o->SetGroup("keyset_modifier_" + std::to_string(reinterpret_cast<uintptr_t>(this)));
    // The layout stays hidden until ShowView finds a page that the function combo offers.
    if (layout_) layout_->SetVisible(false);
}

void CKeySetControlUI::SetDeviceKind(int kind) {
    BindControls();
    kind_ = kind;
    if (!function_) return;
    // Walks from the end so that removing an item does not shift indices still to be visited. An
    // item is kept when PagesForKind's mask has bit 1 << page set, and a later call with another
    // kind does not add removed items back.
    for (int i = function_->GetCount() - 1; i >= 0; --i) {
        const int page = std::atoi(function_->GetItemAt(i)->GetUserData().c_str());
        if (!(keycodes::PagesForKind(kind) & (1u << page))) function_->RemoveAt(i);
    }
}

// ------------------------------------------------------------------ macro names
void CKeySetControlUI::SetMacroNames(const std::vector<std::string>& names) {
    BindControls();
    if (!macroCombo_) return;
    macroCombo_->RemoveAll();
    for (const std::string& n : names) AddMacroName(n);
    // Each refill leaves no macro selected.
    macroCombo_->SelectItem(-1, false, false);
}

void CKeySetControlUI::AddMacroName(const std::string& name) {
    BindControls();
    if (!macroCombo_ || name.empty()) return;
    auto* item = new ui::CListLabelElementUI;
    item->SetText(name);
    item->SetFixedHeight(kItemHeight);
    macroCombo_->Add(item);
}

void CKeySetControlUI::RemoveMacroName(int index) {
    BindControls();
    if (macroCombo_ && index >= 0 && index < macroCombo_->GetCount()) macroCombo_->RemoveAt(index);
}

void CKeySetControlUI::RenameMacroName(int index, const std::string& name) {
    BindControls();
    if (!macroCombo_ || name.empty() || index < 0 || index >= macroCombo_->GetCount()) return;
    // Only the text changes; the items carry no user data.
    macroCombo_->GetItemAt(index)->SetText(name);
}

// Does not bind, so it returns 0 before any binding call.
int CKeySetControlUI::MacroCount() { return macroCombo_ ? macroCombo_->GetCount() : 0; }

// ------------------------------------------------------------------ one key
void CKeySetControlUI::SetKey(const profiles::KeyAssignment& record) {
    BindControls();
    record_ = record;
    hasKey_ = true;
    // The record's current half is shown, not its defaults.
    ShowAssignment(record_.current);
}

// Shows the defaults half without changing record_; ReadAssignment later reads whatever the
// controls then show.
void CKeySetControlUI::ShowDefault() { ShowAssignment(record_.defaults); }

void CKeySetControlUI::ShowCurrent() { ShowAssignment(record_.current); }

void CKeySetControlUI::ShowAssignment(const profiles::KeyHalf& half) {
    // Starts from the controls' present state, which keycodes::ShowAssignment then fills from
    // half. It is given the macro count and the kind's page mask.
    KeyPanelView v = ReadView();
    keycodes::ShowAssignment(record_, half, MacroCount(), keycodes::PagesForKind(kind_), v);
    ShowView(v);
}

profiles::KeyAssignment CKeySetControlUI::ReadAssignment() {
    BindControls();
    // The view is read into record_ in place, and the updated record is returned.
    keycodes::ReadAssignment(ReadView(), record_, MacroCount());
    return record_;
}

bool CKeySetControlUI::CaptureKey(uint8_t scanCode, bool extended) {
    KeyPanelView v = ReadView();
    // The controls change only when keycodes accepts the scan code.
    if (!keycodes::CaptureKey(v, record_, scanCode, extended)) return false;
    ShowView(v);
    return true;
}

// ------------------------------------------------------------------ controls
void CKeySetControlUI::ShowPage(int page) {
    BindControls();
    // The tab layout is indexed by page number, the same number the function combo keeps as user
    // data; a negative page is ignored.
    if (pages_ && page >= 0) pages_->SelectItem(page);
}

int CKeySetControlUI::GetPage() {
    BindControls();
    // With no function selected the page is kPageNone.
    if (!function_ || function_->GetCurSel() < 0) return keycodes::kPageNone;
    return std::atoi(function_->GetItemAt(function_->GetCurSel())->GetUserData().c_str());
}

// An n outside 0 to 4 clears every option; options that are missing are skipped.
void CKeySetControlUI::SetModifier(int n) {
    for (int i = 0; i < kModifierOptions; ++i)
        if (auto* o = ui::ControlCast<ui::COptionUI>(Find((kModifierOption + std::to_string(i)).c_str()), "Option"))
            o->Selected(i == n, false);
}

// Returns the first selected option, or -1 when none is selected.
int CKeySetControlUI::GetModifier() {
    for (int i = 0; i < kModifierOptions; ++i)
        if (auto* o = ui::ControlCast<ui::COptionUI>(Find((kModifierOption + std::to_string(i)).c_str()), "Option"))
            if (o->IsSelected()) return i;
    return -1;
}

void CKeySetControlUI::SetKeyText(const std::string& nameKey) {
    BindControls();
    // keyRow_ becomes the matching table row, or stays -1 when nameKey is empty or not in the
    // table.
    keyRow_ = -1;
    const auto& table = keycodes::KeyFunctionTable();
    for (size_t i = 0; i < table.size() && !nameKey.empty(); ++i)
        if (table[i].nameKey == nameKey) {
            keyRow_ = static_cast<int>(i);
            break;
        }
    std::string text;
    if (!nameKey.empty()) {
        // The hidden label turns the key into the language's text; without one the key's own name shows.
        const ui::CResourceManager& res = ui::CResourceManager::GetInstance();
        // For example, "keyboard_key_F5" without a text resource shows "F5", and a name without
        // the prefix shows as it stands.
        text = res.HasText(nameKey)                ? res.GetText(nameKey)
               : nameKey.rfind(kKeyPrefix, 0) == 0 ? nameKey.substr(std::string(kKeyPrefix).size())
                                                   : nameKey;
        if (ui::CControlUI* test = Find("text_test")) test->SetText(text);
    }
    // An empty nameKey clears the edit.
    if (keyEdit_) keyEdit_->SetText(text);
}

void CKeySetControlUI::RefreshTexts() {
    // Resolves the remembered row's name again through the resource manager; with no row (-1)
    // nothing happens.
    if (keyRow_ >= 0) SetKeyText(keycodes::KeyFunctionTable()[static_cast<size_t>(keyRow_)].nameKey);
}

std::string CKeySetControlUI::GetKeyText() { return keyEdit_ ? keyEdit_->GetText() : std::string(); }

void CKeySetControlUI::EnableButtons(bool on) {
    for (const char* name : {"key_butt_keysave", "key_butt_keycancel", "key_butt_prosave"})
        if (ui::CControlUI* b = Find(name)) b->SetEnabled(on);
}

void CKeySetControlUI::ShowRepeatForMode() {
    // The repeat row shows only while the mode combo's selection equals kMacroModeRepeat; with no
    // mode combo it is hidden.
    auto* mode = AsCombo(Find("keyset_macro_over_combo"));
    if (ui::CControlUI* repeat = Find("keyset_macro_cycle_layout"))
        repeat->SetVisible(mode && mode->GetCurSel() == keycodes::kMacroModeRepeat);
}

KeyPanelView CKeySetControlUI::ReadView() {
    BindControls();
    KeyPanelView v;
    v.page = GetPage();
    // A missing combo reads as -1, meaning no selection.
    auto sel = [this](const char* name) {
        auto* c = AsCombo(Find(name));
        return c ? c->GetCurSel() : -1;
    };
    v.mouseButton = sel("keyset_mousekey_combo");
    v.dpi = sel("keyset_mousedpi_combo");
    v.media = sel("keyset_media_combo");
    v.system = sel("keyset_system_combo");
    v.combo = sel("keyset_combokey_combo");
    v.gun = sel("keyset_gunkey_combo");
    v.swingDirection = sel("keyset_mouseswing_combo");
    v.wheelDirection = sel("keyset_mousewheel_combo");
    v.macro = sel("keyset_macro_combo");
    v.macroMode = sel("keyset_macro_over_combo");
    v.swingCount = Number(Find("keyset_mouseswing_num_edit"));
    v.swingDelay = Number(Find("keyset_mouseswing_delay_edit"));
    v.swingSpeed = Number(Find("keyset_mouseswing_speed_edit"));
    v.wheelCount = Number(Find("keyset_mousewheel_num_edit"));
    v.wheelDelay = Number(Find("keyset_mousewheel_delay_edit"));
    v.wheelSpeed = Number(Find("keyset_mousewheel_speed_edit"));
    v.fireInterval = Number(Find("keyset_mousefire_interval_edit"));
    v.fireCount = Number(Find("keyset_mousefire_num_edit"));
    v.repeatCount = Number(Find("keyset_macro_cycle_edit"));
    v.modifier = GetModifier();
    // The row counts only while the edit shows text, so a cleared edit gives -1.
    v.keyRow = GetKeyText().empty() ? -1 : keyRow_;
    // When the layout is missing, repeatShown keeps the view's default.
    if (ui::CControlUI* repeat = Find("keyset_macro_cycle_layout")) v.repeatShown = repeat->IsOwnVisible();
    return v;
}

void CKeySetControlUI::ShowView(const KeyPanelView& v) {
    // Selects without raising events, so writing a view triggers no change handling.
    auto select = [this](const char* name, int index) {
        if (auto* c = AsCombo(Find(name))) c->SelectItem(index, false, false);
    };
    auto number = [this](const char* name, int value) {
        if (ui::CControlUI* e = Find(name)) e->SetText(std::to_string(value));
    };
    select("keyset_mousekey_combo", v.mouseButton);
    select("keyset_mousedpi_combo", v.dpi);
    select("keyset_media_combo", v.media);
    select("keyset_system_combo", v.system);
    select("keyset_combokey_combo", v.combo);
    select("keyset_gunkey_combo", v.gun);
    select("keyset_mouseswing_combo", v.swingDirection);
    select("keyset_mousewheel_combo", v.wheelDirection);
    select("keyset_macro_combo", v.macro);
    select("keyset_macro_over_combo", v.macroMode);
    number("keyset_mouseswing_num_edit", v.swingCount);
    number("keyset_mouseswing_delay_edit", v.swingDelay);
    number("keyset_mouseswing_speed_edit", v.swingSpeed);
    number("keyset_mousewheel_num_edit", v.wheelCount);
    number("keyset_mousewheel_delay_edit", v.wheelDelay);
    number("keyset_mousewheel_speed_edit", v.wheelSpeed);
    number("keyset_mousefire_interval_edit", v.fireInterval);
    number("keyset_mousefire_num_edit", v.fireCount);
    number("keyset_macro_cycle_edit", v.repeatCount);
    if (ui::CControlUI* repeat = Find("keyset_macro_cycle_layout")) repeat->SetVisible(v.repeatShown);
    SetModifier(v.modifier);
    // This also resets keyRow_ from the view's name key.
    SetKeyText(v.KeyNameKey());

    // The page, when the function combo offers it; otherwise the key cannot be edited here.
    int item = -1;
    // There is no break, so when two items carry the same page the last one wins.
    for (int i = 0; function_ && v.page >= 0 && i < function_->GetCount(); ++i)
        if (std::atoi(function_->GetItemAt(i)->GetUserData().c_str()) == v.page) item = i;
    // The function combo's selection and the tab page stay as they were.
    if (item < 0) {
        if (layout_) layout_->SetVisible(false);
        return;
    }
    if (layout_) layout_->SetVisible(true);
    function_->SelectItem(item, false, false);
    ShowPage(v.page);
}

} // namespace panels
