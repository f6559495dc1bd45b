/*
 * Builds and drives the rules editor for one device. Open keeps at most one editor alive through
 * g_current, and Refresh fills the title, the condition combo, the profile and fallback combos,
 * the rule list, the process list and the status text. Add, move, remove and fallback edits each
 * copy the device's current RuleSet from the main window's AutoSwitch front, change the copy and
 * hand it to SetRules. When SetRules returns false, a not-saved line goes to the status. Notify
 * routes clicks and item selections to these edits, and RuleRows and ProcessRows read the visible
 * rows back as text.
 */
#include "app/AutoRulesWnd.h"

#include "app/AutoSwitch.h"
#include "app/MainWnd.h"
#include "autoswitch/DesktopFocus.h"
#include "autoswitch/Watcher.h"
#include "panels/DeviceProfileUI.h"
#include "platform/Folders.h"
#include "ui/UICommonControls.h"
#include "ui/UIDialogs.h"
#include "ui/UIList.h"
#include "ui/UIResource.h"

#include <algorithm>
#include <set>

namespace app {

namespace {

// The one open editor. Open sets it after Create succeeds, and OnFinalMessage clears it only while
// it still points at the closing window, so an older window finishing late cannot clear a newer
// one.
CAutoRulesWnd* g_current = nullptr;
constexpr int kRowHeight = 30;
// Rule rows are coloured by state: broken and holding rules get their own colours, while idle and
// unavailable rows keep kRowColour.
constexpr ui::UIColor kBrokenColour = 0xFFFF6B6B;
constexpr ui::UIColor kHoldsColour = 0xFF7FD8A6;
constexpr ui::UIColor kRowColour = 0xFFE6E6E6;

// The conditions in the order of the "when" combo.
constexpr autoswitch::Condition kConditions[] = {autoswitch::Condition::Process, autoswitch::Condition::Focus,
                                                 autoswitch::Condition::GameMode};

// Localised text for a resource key.
std::string Text(const char* key) { return ui::CResourceManager::GetInstance().GetText(key); }

// Maps a condition to its text key. The trailing return covers a value outside the three
// enumerators and falls back to the process text.
const char* ConditionKey(autoswitch::Condition c) {
    switch (c) {
    case autoswitch::Condition::Process: return "auto_when_process_text";
    case autoswitch::Condition::Focus: return "auto_when_focus_text";
    case autoswitch::Condition::GameMode: return "auto_when_gamemode_text";
    }
    return "auto_when_process_text";
}

// Every combo and list row is built here. The user data repeats the label, and callers read rows
// back with GetText.
ui::CListLabelElementUI* Row(const std::string& text, ui::UIColor colour = kRowColour) {
    auto* row = new ui::CListLabelElementUI;
    row->SetText(text);
    row->SetUserData(text);
    row->SetFixedHeight(kRowHeight);
    row->SetTextColor(colour);
    return row;
}

// A null list gives an empty vector, because the loop condition checks list before each item.
std::vector<std::string> Texts(ui::CContainerUI* list) {
    std::vector<std::string> out;
    for (int i = 0; list && i < list->GetCount(); ++i) out.push_back(list->GetItemAt(i)->GetText());
    return out;
}

} // namespace

// Returns nullptr before creating anything when there is no AutoSwitch front or it keeps no Entry
// for this device (Rules returns nullptr). Any editor already open is closed first, whether it is
// for this device or another. A failed Create deletes the new object here.
CAutoRulesWnd* CAutoRulesWnd::Open(CMainWnd& owner, devices::COstrivanUSBDevice& device) {
    if (!owner.AutoSwitch() || !owner.AutoSwitch()->Rules(&device)) return nullptr;
    if (g_current) g_current->Close(0);
    auto* wnd = new CAutoRulesWnd(owner, device);
    if (!wnd->Create(nullptr, "autorules")) {
        delete wnd;
        return nullptr;
    }
    // Recorded before the first fill. Refresh runs before ShowWindow, so the window never appears
    // empty.
    g_current = wnd;
    wnd->Refresh();
    wnd->CenterWindow();
    wnd->ShowWindow(true);
    return wnd;
}

CAutoRulesWnd* CAutoRulesWnd::Current() { return g_current; }

// The window object deletes itself here, so nothing may use the pointer after this message.
void CAutoRulesWnd::OnFinalMessage() {
    if (g_current == this) g_current = nullptr;
    delete this;
}

void CAutoRulesWnd::Refresh() {
    // The title gets " · " plus the tile name of each family entry whose device is this one and
    // that has traits.
    if (ui::CControlUI* title = m_pm.FindControl("auto_rules_title")) {
        std::string text = Text("auto_rules_title_text");
        for (const FamilyDevice& fd : m_owner.Devices())
            if (fd.device == &m_device && fd.traits) text += " · " + Text(std::string(fd.traits->tileNameKey).c_str());
        title->SetText(text);
    }
    if (auto* when = ui::ControlCast<ui::CComboUI>(m_pm.FindControl("auto_when_combo"), "Combo")) {
        // A fresh combo reports -1, so max makes it start on the first condition. Refilling with
        // the same three conditions keeps the old index meaningful.
        const int keep = std::max(0, when->GetCurSel());
        when->RemoveAll();
        for (autoswitch::Condition c : kConditions) when->Add(Row(Text(ConditionKey(c))));
        when->SelectItem(keep);
    }
    FillProfiles();
    // SelectedRule is read before FillRules empties the list, so the selected row survives the
    // refill.
    FillRules(SelectedRule());
    FillProcesses();
    ShowStatus();
}

void CAutoRulesWnd::FillProfiles() {
    panels::CDeviceProfileUI* bar = m_device.ProfilePanel();
    const autoswitch::RuleSet* set = m_owner.AutoSwitch()->Rules(&m_device);
    // Returns early when the device has no profile panel or no rules.
    if (!bar || !set) return;
    const std::vector<std::string>& names = bar->Store().Names();
    if (auto* use = ui::ControlCast<ui::CComboUI>(m_pm.FindControl("auto_profile_combo"), "Combo")) {
        const int keep = std::max(0, use->GetCurSel());
        use->RemoveAll();
        for (const std::string& n : names) use->Add(Row(n));
        // The index is clamped to the new count. For example, keep 3 with two profiles selects row
        // 1. With no profiles, min gives -1.
        use->SelectItem(std::min(keep, use->GetCount() - 1));
    }
    if (auto* fallback = ui::ControlCast<ui::CComboUI>(m_pm.FindControl("auto_fallback_combo"), "Combo")) {
        fallback->RemoveAll();
        // Row 0 stands for an empty fallback, and profile i sits at row i + 1. For example, a
        // fallback that matches names[1] selects row 2, and no match leaves row 0.
        fallback->Add(Row(Text("auto_fallback_before_text")));
        int selected = 0;
        for (size_t i = 0; i < names.size(); ++i) {
            fallback->Add(Row(names[i]));
            if (profiles::CProfileListStore::SameName(names[i], set->fallback)) selected = static_cast<int>(i) + 1;
        }
        fallback->SelectItem(selected); // without its event: nothing is saved here
    }
}

// Rebuilds the rows from the saved set, each with its state from States. Row select is chosen only
// when it is in range, so -1 or a stale index leaves nothing selected.
void CAutoRulesWnd::FillRules(int select) {
    auto* list = ui::ControlCast<ui::CListUI>(m_pm.FindControl("auto_rule_list"), "List");
    const autoswitch::RuleSet* set = m_owner.AutoSwitch()->Rules(&m_device);
    if (!list || !set) return;
    const std::vector<autoswitch::RuleState> states = m_owner.AutoSwitch()->States(&m_device);
    list->RemoveAll();
    for (size_t i = 0; i < set->rules.size(); ++i) {
        const autoswitch::Rule& r = set->rules[i];
        // Row text such as "2.  <process text>  firefox  →  Work", numbered from 1.
        std::string text = std::to_string(i + 1) + ".  " + Text(ConditionKey(r.when));
        // GameMode rules carry no program name, so only the other conditions show match.
        if (r.when != autoswitch::Condition::GameMode) text += "  " + r.match;
        text += "  →  " + r.profile;
        ui::UIColor colour = kRowColour;
        // States can be shorter than the rules; it is empty when the device has no profile panel.
        // Missing states count as Idle.
        switch (i < states.size() ? states[i] : autoswitch::RuleState::Idle) {
        case autoswitch::RuleState::Holds:
            text += "   [" + Text("auto_state_holds_text") + "]";
            colour = kHoldsColour;
            break;
        case autoswitch::RuleState::Broken:
            text += "   [" + Text("auto_state_broken_text") + "]";
            colour = kBrokenColour;
            break;
        // Unavailable gets a label but keeps the default colour.
        case autoswitch::RuleState::Unavailable: text += "   [" + Text("auto_state_unavailable_text") + "]"; break;
        case autoswitch::RuleState::Idle: break;
        }
        list->Add(Row(text, colour));
    }
    if (select >= 0 && select < list->GetCount()) list->SelectItem(select);
}

void CAutoRulesWnd::FillProcesses() {
    auto* list = ui::ControlCast<ui::CListUI>(m_pm.FindControl("auto_process_list"), "List");
    if (!list) return;
    // One row per program name, whatever number of its processes run. Only the user's own
    // programs show their executable: kernel threads and other users' services stay out.
    std::set<std::string> names;
    for (const autoswitch::ProcessInfo& p : autoswitch::ScanProcesses())
        if (!p.exe.empty()) names.insert(p.name);
    list->RemoveAll();
    for (const std::string& n : names) list->Add(Row(n));
}

// The status text is built as extra first, then the load message, then the game-mode note, one per
// line, with empty pieces skipped. Without the status control or a load result it returns before
// touching anything, so the focus-source line and the install row also stay as they were.
void CAutoRulesWnd::ShowStatus(const std::string& extra) {
    ui::CControlUI* status = m_pm.FindControl("auto_rules_status");
    const autoswitch::LoadResult* loaded = m_owner.AutoSwitch()->Loaded(&m_device);
    if (!status || !loaded) return;
    std::string text = extra;
    auto add = [&](const std::string& line) {
        if (line.empty()) return;
        if (!text.empty()) text += "\n";
        text += line;
    };
    add(loaded->message);
    // Where the focused window comes from, or why it cannot be known and what to do.
    if (ui::CControlUI* source = m_pm.FindControl("auto_focus_source")) {
        // An empty reason means the focus source works, and then its name is shown; otherwise the
        // reason is shown.
        const std::string why = m_owner.AutoSwitch()->FocusUnavailable();
        const std::string line = why.empty() ? Text("auto_focus_source_text") + m_owner.AutoSwitch()->FocusSourceName()
                                             : Text("auto_focus_unavailable_text") + why;
        source->SetText(line);
        source->SetToolTip(line);
    }
    // On GNOME the focus comes from our Shell extension, installed only when the user asks.
    if (ui::CControlUI* install = m_pm.FindControl("auto_install_row"))
        install->SetVisible(m_owner.AutoSwitch()->FocusSourceName() == "GNOME Shell extension" &&
                            !m_owner.AutoSwitch()->FocusUnavailable().empty());
    // Added when Facts().gameMode tests false, which for an optional<bool> means it holds no
    // value.
    if (!m_owner.AutoSwitch()->Facts().gameMode) add(Text("auto_gamemode_missing_text"));
    status->SetText(text);
}

int CAutoRulesWnd::SelectedRule() {
    auto* list = ui::ControlCast<ui::CListUI>(m_pm.FindControl("auto_rule_list"), "List");
    // -1 when the list is missing or no row is selected.
    return list ? list->GetCurSel() : -1;
}

// The combo index picks from kConditions, so the combo order must match that array. A GameMode
// rule drops any typed name. The other conditions need a name and show a hint instead of saving.
// After a save, the name box clears and the new last row is selected.
void CAutoRulesWnd::AddRule() {
    auto* when = ui::ControlCast<ui::CComboUI>(m_pm.FindControl("auto_when_combo"), "Combo");
    auto* use = ui::ControlCast<ui::CComboUI>(m_pm.FindControl("auto_profile_combo"), "Combo");
    ui::CControlUI* match = m_pm.FindControl("auto_match_edit");
    const autoswitch::RuleSet* set = m_owner.AutoSwitch()->Rules(&m_device);
    if (!when || !use || !match || !set || use->GetCurSel() < 0) return;
    // An unselected condition combo counts as the first condition, Process.
    const int w = std::max(0, when->GetCurSel());
    autoswitch::Rule rule{kConditions[w], match->GetText(), use->GetItemAt(use->GetCurSel())->GetText()};
    if (rule.when == autoswitch::Condition::GameMode) rule.match.clear();
    else if (rule.match.empty()) return ShowStatus(Text("auto_rule_needs_name_text"));
    // Edits a copy, because the stored set changes only through SetRules, which writes the file.
    autoswitch::RuleSet next = *set;
    next.rules.push_back(rule);
    if (!m_owner.AutoSwitch()->SetRules(&m_device, next)) return ShowStatus(Text("auto_rules_not_saved_text"));
    match->SetText("");
    FillRules(static_cast<int>(next.rules.size()) - 1);
    ShowStatus();
}

// Swaps the selected rule with its neighbour delta rows away. With 3 rules and row 0 selected,
// delta -1 gives j = -1 and returns. Delta 1 swaps rows 0 and 1 and selects row 1.
void CAutoRulesWnd::MoveRule(int delta) {
    const autoswitch::RuleSet* set = m_owner.AutoSwitch()->Rules(&m_device);
    const int i = SelectedRule();
    const int j = i + delta;
    if (!set || i < 0 || j < 0 || j >= static_cast<int>(set->rules.size())) return;
    autoswitch::RuleSet next = *set;
    std::swap(next.rules[static_cast<size_t>(i)], next.rules[static_cast<size_t>(j)]);
    if (!m_owner.AutoSwitch()->SetRules(&m_device, next)) return ShowStatus(Text("auto_rules_not_saved_text"));
    FillRules(j);
}

void CAutoRulesWnd::RemoveRule() {
    const autoswitch::RuleSet* set = m_owner.AutoSwitch()->Rules(&m_device);
    const int i = SelectedRule();
    if (!set || i < 0 || i >= static_cast<int>(set->rules.size())) return;
    autoswitch::RuleSet next = *set;
    next.rules.erase(next.rules.begin() + i);
    if (!m_owner.AutoSwitch()->SetRules(&m_device, next)) return ShowStatus(Text("auto_rules_not_saved_text"));
    // The same index stays selected, or the new last row. For example, removing row 2 of 3 selects
    // row 1, and removing the only rule gives -1 and no selection.
    FillRules(std::min(i, static_cast<int>(next.rules.size()) - 1));
}

void CAutoRulesWnd::SetFallback() {
    auto* fallback = ui::ControlCast<ui::CComboUI>(m_pm.FindControl("auto_fallback_combo"), "Combo");
    const autoswitch::RuleSet* set = m_owner.AutoSwitch()->Rules(&m_device);
    if (!fallback || !set || fallback->GetCurSel() < 0) return;
    autoswitch::RuleSet next = *set;
    // Row 0 stores an empty fallback; any other row stores that profile's text.
    next.fallback = fallback->GetCurSel() == 0 ? std::string() : fallback->GetItemAt(fallback->GetCurSel())->GetText();
    // Choosing the fallback that is already stored saves nothing.
    if (next == *set) return;
    if (!m_owner.AutoSwitch()->SetRules(&m_device, next)) ShowStatus(Text("auto_rules_not_saved_text"));
    // The rule list is refilled whether or not the save succeeded.
    FillRules(SelectedRule());
}

void CAutoRulesWnd::InstallExtension() {
    // The box says what goes where; nothing is installed unless the user agrees.
    if (ui::ShowMessageBox(this, "", "auto_install_extension_confirm_text", m_owner.GetDpi(), true, 1) != 1) return;
    // An empty result means success. Otherwise the returned text is appended to the failure
    // message.
    const std::string failed = autoswitch::InstallShellExtension(platform::ResourceFolder() + "gnome-extension");
    ShowStatus(failed.empty() ? Text("auto_extension_installed_text") : Text("auto_extension_failed_text") + failed);
}

void CAutoRulesWnd::Notify(ui::TNotifyUI& msg) {
    const std::string name = msg.pSender ? msg.pSender->GetName() : std::string();
    if (msg.sType == "click") {
        // Close returns at once for closebtn, so nothing else runs for it. Every other message,
        // handled or not, goes on to WindowImplBase::Notify.
        if (name == "closebtn") return Close(0);
        if (name == "auto_rule_add") AddRule();
        else if (name == "auto_rule_up") MoveRule(-1);
        else if (name == "auto_rule_down") MoveRule(1);
        else if (name == "auto_rule_remove") RemoveRule();
        else if (name == "auto_process_refresh") FillProcesses();
        else if (name == "auto_install_extension") InstallExtension();
    } else if (msg.sType == "itemselect") {
        if (name == "auto_fallback_combo") SetFallback();
        else if (name == "auto_process_list") {
            // A running program picked from the list names the new rule's program.
            auto* list = ui::ControlCast<ui::CListUI>(msg.pSender, "List");
            ui::CControlUI* match = m_pm.FindControl("auto_match_edit");
            auto* when = ui::ControlCast<ui::CComboUI>(m_pm.FindControl("auto_when_combo"), "Combo");
            if (list && match && list->GetCurSel() >= 0) {
                match->SetText(list->GetItemAt(list->GetCurSel())->GetText());
                // Row 2 is GameMode in kConditions, and GameMode rules ignore names, so picking a
                // program switches the condition back to Process.
                if (when && when->GetCurSel() == 2) when->SelectItem(0);
            }
        }
    }
    ui::WindowImplBase::Notify(msg);
}

// Read back from the visible list in row order; empty when the list is missing.
std::vector<std::string> CAutoRulesWnd::RuleRows() {
    return Texts(ui::ControlCast<ui::CListUI>(m_pm.FindControl("auto_rule_list"), "List"));
}

std::vector<std::string> CAutoRulesWnd::ProcessRows() {
    return Texts(ui::ControlCast<ui::CListUI>(m_pm.FindControl("auto_process_list"), "List"));
}

} // namespace app
