/*
 * Shows the profile list of one device page and keeps it in step with the profile list store. Each
 * sub-control is looked up by name on first use and the pointer is cached. Each command goes to
 * the store first, and only when the store succeeds does the bar refill the combo from the store's
 * names and put a selection back. InitProfiles needs the kind and folders set on the store before
 * it runs. It groups the page tabs, fills the combo, selects the store's profile and hides the
 * tabs the kind lacks.
 */
#include "panels/DeviceProfileUI.h"

#include "devices/DeviceKinds.h"
#include "devices/FamilyDescriptor.h"
#include "ui/UICommonControls.h"
#include "ui/UIList.h"

namespace panels {

namespace {
// Fixed height of every item FillCombo puts in the profile combo.
constexpr int kItemHeight = 30;
// ShowProfileMenu hides these controls while the menu shows and sums their widths to size the
// menu.
constexpr const char* kMenuCovers[] = {"device_profile_combo", "device_profile_name_edit",
                                       "device_profile_edit_save_btn"};

// Tabs (SelectFunctionTab numbers, 0 = none) the pages that are no family of their own do
// not show; a family's come from its descriptor.
struct HiddenTabsRow {
    // Compared with store_.DeviceKind().
    int kind;
    // Tab numbers to hide, 1-based as in SelectFunctionTab; a 0 only pads the row.
    std::array<int, 4> tabs;
};
// For example, the hub page hides tabs 2 to 5, which are key_Op_tab through cursor_Op_tab.
constexpr HiddenTabsRow kPageHiddenTabs[] = {
    {devices::kKindHeadsetPage, {2, 3, 5, 0}},
    {devices::kKindHubPage, {2, 3, 4, 5}},
};

// A family descriptor takes precedence over this table; a kind found in neither gives all zeros,
// so no tab is hidden.
std::array<int, 4> HiddenTabsOf(int kind) {
    if (const devices::FamilyDescriptor* f = devices::FamilyOfKind(static_cast<uint16_t>(kind))) return f->hiddenTabs;
    for (const HiddenTabsRow& row : kPageHiddenTabs)
        if (row.kind == kind) return row.tabs;
    return {};
}
} // namespace

CDeviceProfileUI::~CDeviceProfileUI() = default;

// Both names match case-insensitively and return this object; any other name goes to the base
// layout.
void* CDeviceProfileUI::GetInterface(std::string_view name) {
    if (ui::EqualsNoCase(name, "DeviceProfile") || ui::EqualsNoCase(name, "DeviceProfileUI")) return this;
    return ui::CHorizontalLayoutUI::GetInterface(name);
}

ui::CComboUI* CDeviceProfileUI::Combo() {
    // A lookup that finds nothing is not cached, so a later call searches again. The same holds
    // for NameEdit, Menu and Tab.
    if (!combo_) combo_ = ui::ControlCast<ui::CComboUI>(FindSubControl("device_profile_combo"), "Combo");
    return combo_;
}

ui::CEditUI* CDeviceProfileUI::NameEdit() {
    if (!nameEdit_) nameEdit_ = ui::ControlCast<ui::CEditUI>(FindSubControl("device_profile_name_edit"), "Edit");
    return nameEdit_;
}

ui::CControlUI* CDeviceProfileUI::Menu() {
    if (!menu_) menu_ = FindSubControl("profile_menu_layout");
    return menu_;
}

ui::COptionUI* CDeviceProfileUI::Tab(size_t i) {
    // i must be below kFunctionTabs.size() (7), the size of tabs_.
    if (!tabs_[i]) tabs_[i] = ui::ControlCast<ui::COptionUI>(FindSubControl(kFunctionTabs[i]), "Option");
    return tabs_[i];
}

int CDeviceProfileUI::GetItemCount() {
    ui::CComboUI* c = Combo();
    return c ? c->GetCount() : 0;
}

void CDeviceProfileUI::FillCombo() {
    ui::CComboUI* c = Combo();
    if (!c) return;
    // Every item's text and user data are the profile name, in store_.Names() order, so a combo
    // index is the store's index for the same profile.
    c->RemoveAll();
    for (const std::string& name : store_.Names()) {
        auto* item = new ui::CListLabelElementUI;
        item->SetText(name);
        item->SetUserData(name);
        item->SetFixedHeight(kItemHeight);
        c->Add(item);
    }
}

void CDeviceProfileUI::InitProfiles() {
    // Every page has a bar of its own: its tabs form a group of their own.
    const std::string group = "page_tab_" + store_.Folder();
    for (size_t i = 0; i < kFunctionTabs.size(); ++i)
        if (ui::COptionUI* t = Tab(i)) t->SetGroup(group);
    // Without a combo the tabs are still grouped, but no profile is loaded and no tab is hidden.
    if (!Combo()) return;
    const int selected = store_.InitProfiles();
    FillCombo();
    // SelectProfile ignores an index outside the combo, such as -1.
    SelectProfile(selected, false);
    ShowTabsForKind();
}

void CDeviceProfileUI::ShowTabsForKind() {
    // Each number n hides tab index n-1. The headset page's {2, 3, 5, 0} hides indices 1, 2 and 4
    // and skips the 0.
    for (int n : HiddenTabsOf(store_.DeviceKind()))
        if (n > 0)
            if (ui::COptionUI* t = Tab(static_cast<size_t>(n - 1))) t->SetVisible(false);
    // Only a family with voice pages (the headset) shows the voice and the voice-changer pages.
    const devices::FamilyDescriptor* family = devices::FamilyOfKind(static_cast<uint16_t>(store_.DeviceKind()));
    const bool headset = family && family->voiceTabs;
    // This runs after the hiding loop, so for indices 5 and 6 it has the last word.
    for (size_t i : {size_t{5}, size_t{6}})
        if (ui::COptionUI* t = Tab(i)) t->SetVisible(headset);
}

void CDeviceProfileUI::SelectProfile(int index, bool notify) {
    ui::CComboUI* c = Combo();
    // An index outside the combo, including -1, leaves the combo, the edit and the store
    // untouched.
    if (!c || index < 0 || index >= c->GetCount()) return;
    c->SelectItem(index, true, notify);
    if (ui::CControlUI* item = c->GetItemAt(index)) SetNameEditText(item->GetText());
    store_.SelectProfile(index);
}

int CDeviceProfileUI::GetSelectedIndex() {
    ui::CComboUI* c = Combo();
    return c ? c->GetCurSel() : -1;
}

std::string CDeviceProfileUI::GetNameEditText() {
    ui::CEditUI* e = NameEdit();
    return e ? e->GetText() : std::string();
}

void CDeviceProfileUI::SetNameEditText(const std::string& text) {
    if (ui::CEditUI* e = NameEdit()) e->SetText(text);
}

void CDeviceProfileUI::ShowProfileMenu(bool show) {
    ui::CControlUI* m = Menu();
    if (!m) return;
    // While it is out, the menu takes the place of the combo, the edit and the save button,
    // and exactly their room: the toggle after it stays where the user clicked it.
    int room = 0;
    for (const char* name : kMenuCovers)
        if (ui::CControlUI* c = FindSubControl(name)) {
            // Padding goes before each found control but the first. With widths 200, 150 and 60
            // and padding 8, room is 200 + 158 + 68 = 426.
            room += c->GetFixedWidth() + (room > 0 ? GetChildPadding() : 0);
            c->SetVisible(!show);
        }
    // When none of the covered controls exists, the menu keeps the width it had.
    if (room > 0) m->SetFixedWidth(room);
    m->SetVisible(show);
}

bool CDeviceProfileUI::IsProfileMenuVisible() {
    ui::CControlUI* m = Menu();
    return m && m->IsOwnVisible();
}

// ------------------------------------------------------------------ commands
bool CDeviceProfileUI::AddProfile() {
    // Read before the store changes anything, because FillCombo's RemoveAll drops the combo's
    // selection.
    const int keep = GetSelectedIndex();
    if (!Combo() || store_.AddProfile() < 0) return false;
    // The profile in use stays chosen everywhere, the list file included, until the new one
    // is applied (the profile menu's "new" applies it at once).
    FillCombo();
    if (ui::CComboUI* c = Combo()) c->SelectItem(keep, false, false);
    // Setting keep back on the store keeps combo and store agreed. When nothing was selected (keep
    // is -1), the store stays as AddProfile left it.
    if (keep >= 0) store_.SelectProfile(keep);
    return true;
}

bool CDeviceProfileUI::DeleteProfile() {
    if (!Combo() || GetSelectedIndex() < 0) return false;
    // A negative result means the store deleted nothing. Otherwise it is the index to select next,
    // and SelectProfile also updates the edit and the store.
    const int next = store_.DeleteProfile();
    if (next < 0) return false;
    FillCombo();
    SelectProfile(next, false);
    return true;
}

bool CDeviceProfileUI::CopyProfile() {
    if (!Combo() || GetSelectedIndex() < 0) return false;
    const int keep = GetSelectedIndex();
    if (store_.CopyProfile() < 0) return false;
    FillCombo();
    // Unlike AddProfile, only the combo gets the old index back; the store's choice is not reset
    // here.
    if (ui::CComboUI* c = Combo()) c->SelectItem(keep, false, false);
    return true;
}

bool CDeviceProfileUI::ImportProfile(const std::string& path) {
    if (!Combo()) return false;
    const int keep = GetSelectedIndex();
    if (store_.ImportProfile(path) < 0) return false;
    FillCombo();
    if (ui::CComboUI* c = Combo()) c->SelectItem(keep, false, false);
    return true;
}

bool CDeviceProfileUI::ExportProfile(const std::string& path) {
    return Combo() && GetSelectedIndex() >= 0 && store_.ExportProfile(path);
}

bool CDeviceProfileUI::ResetProfile() { return Combo() && GetSelectedIndex() >= 0 && store_.ResetProfile(); }

int CDeviceProfileUI::RenameProfile(const std::string& name) {
    ui::CComboUI* c = Combo();
    if (!c || GetSelectedIndex() < 0) return -1;
    const int index = GetSelectedIndex();
    const int result = store_.RenameProfile(name);
    // A result of 0 (name taken) or -1 passes straight through. Only on 1 is the item renamed in
    // place, which keeps its index and the selection without a refill.
    if (result != 1) return result;
    if (ui::CControlUI* item = c->GetItemAt(index)) {
        item->SetText(name);
        item->SetUserData(name);
    }
    SetNameEditText(name);
    return 1;
}

void CDeviceProfileUI::SelectFunctionTab(int n) {
    // If any tab is missing, nothing changes.
    for (size_t i = 0; i < kFunctionTabs.size(); ++i)
        if (!Tab(i)) return;
    // For n = 3 only macro_Op_tab (index 2) ends up selected; an n outside 1 to 7 leaves all seven
    // cleared.
    for (size_t i = 0; i < kFunctionTabs.size(); ++i) Tab(i)->Selected(static_cast<int>(i) + 1 == n, false);
}

} // namespace panels
