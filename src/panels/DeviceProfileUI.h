#pragma once
// CDeviceProfileUI: the profile bar of every device page. It shows the family's
// profile list (a combo, the name edit, the fold-out menu of profile commands)
// and the page tabs, and mirrors the profile list store: every command goes to
// the store, which owns "ProfileList.ini" and the profile files. It never applies
// a profile to a device; the main window does that after a selection.
#include "profiles/ProfileList.h"
#include "ui/UIContainer.h"

#include <array>
#include <string>

namespace ui {
class CComboUI;
class CEditUI;
class COptionUI;
} // namespace ui

namespace panels {

// The page tabs in the order SelectFunctionTab numbers them (1 ... 7).
inline constexpr std::array<const char*, 7> kFunctionTabs = {
    "deng_Op_tab", "key_Op_tab", "macro_Op_tab", "system_Op_tab", "cursor_Op_tab", "6533_voice_Op_tab", "magic_Op_tab"};

class CDeviceProfileUI : public ui::CHorizontalLayoutUI {
public:
    ~CDeviceProfileUI() override;

    std::string GetClass() const override { return "DeviceProfileUI"; }
    void* GetInterface(std::string_view name) override;

    // --- set-up by the device, in this order --------------------------------------
    void SetDeviceKind(int kind) { store_.SetDeviceKind(kind); }
    void SetFolders(const std::string& folder, const std::string& templatePath) {
        store_.SetFolders(folder, templatePath);
    }
    // Fills the combo from the list (creating "profile1" on a first start), selects
    // the stored profile and shows the tabs the kind has.
    void InitProfiles();

    // --- what the main window asks -------------------------------------------------
    // Selects item index and stores it as the list's choice; notify raises the combo's event.
    void SelectProfile(int index, bool notify);
    int GetSelectedIndex();
    std::string GetSelectedProfileId() const { return store_.GetSelectedProfileId(); }
    std::string GetSelectedProfilePath() const { return store_.SelectedProfilePath(); }
    std::string GetNameEditText();
    void SetNameEditText(const std::string& text);
    void ShowProfileMenu(bool show);
    bool IsProfileMenuVisible();

    // The commands; each returns false (and changes nothing) when it could not run.
    bool AddProfile();
    bool DeleteProfile();
    bool CopyProfile();
    bool ImportProfile(const std::string& path);
    bool ExportProfile(const std::string& path);
    bool ResetProfile();
    // 1 renamed, 0 the name is taken by another profile, -1 nothing to rename.
    int RenameProfile(const std::string& name);
    // Selects tab n (1 ... 7) without raising its event; any other n clears all seven.
    void SelectFunctionTab(int n);

    const profiles::CProfileListStore& Store() const { return store_; }
    int GetItemCount();

private:
    ui::CComboUI* Combo();
    ui::CEditUI* NameEdit();
    ui::CControlUI* Menu();
    ui::COptionUI* Tab(size_t i);
    // The combo's items again from the store's names.
    void FillCombo();
    void ShowTabsForKind();

    profiles::CProfileListStore store_;
    ui::CComboUI* combo_ = nullptr;
    ui::CEditUI* nameEdit_ = nullptr;
    ui::CControlUI* menu_ = nullptr;
    std::array<ui::COptionUI*, kFunctionTabs.size()> tabs_{};
};

} // namespace panels
