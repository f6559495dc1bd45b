#pragma once
// CKeySetControlUI: the key assignment panel of the mouse and keyboard pages. It shows
// the picked key's assignment on its function page and reads the user's edits back;
// what the bytes mean lives in keycodes/. Setters never raise notifications.
#include "keycodes/KeyAssignmentCodec.h"
#include "profiles/ProfileData.h"
#include "ui/UIContainer.h"

#include <string>
#include <vector>

namespace ui {
class CComboUI;
class CEditUI;
class COptionUI;
class CTabLayoutUI;
} // namespace ui

namespace panels {

class CKeySetControlUI : public ui::CHorizontalLayoutUI {
public:
    ~CKeySetControlUI() override;

    std::string GetClass() const override { return "KeySetControlUI"; }
    void* GetInterface(std::string_view name) override;

    // --- set-up by the device -------------------------------------------------------
    void BindControls();
    // A keyboard (kind 1) has no DPI and gun-key pages.
    void SetDeviceKind(int kind);
    void SetMacroNames(const std::vector<std::string>& names);
    void AddMacroName(const std::string& name);
    void RemoveMacroName(int index);
    void RenameMacroName(int index, const std::string& name);

    // --- one key at a time ----------------------------------------------------------
    // Stores the key's record and shows its current assignment.
    void SetKey(const profiles::KeyAssignment& record);
    bool HasKey() const { return hasKey_; }
    const profiles::KeyAssignment& Record() const { return record_; }
    void ShowDefault();
    void ShowCurrent();
    // The record with its current half read from the controls.
    profiles::KeyAssignment ReadAssignment();
    void SetCurrent(const profiles::KeyHalf& half) { record_.current = half; }
    // A key captured for the keyboard-key page; false when the table lacks it.
    bool CaptureKey(uint8_t scanCode, bool extended);

    void ShowPage(int page);
    // The function page the function combo names (kPageNone without a choice).
    int GetPage();
    void SetModifier(int n);
    int GetModifier();
    // Shows the display text of a name key (empty clears the key).
    void SetKeyText(const std::string& nameKey);
    std::string GetKeyText();
    void EnableButtons(bool on);
    // The key edit's text in the language now shown.
    void RefreshTexts();
    // The repeat-count area follows the play-mode combo (shown for "repeat").
    void ShowRepeatForMode();

private:
    void ShowAssignment(const profiles::KeyHalf& half);
    void ShowView(const keycodes::KeyPanelView& v);
    keycodes::KeyPanelView ReadView();
    int MacroCount();
    ui::CControlUI* Find(const char* name);

    profiles::KeyAssignment record_;
    bool hasKey_ = false;
    int kind_ = 2;
    int keyRow_ = -1; // the key the key edit names (its text is only for the eye)
    bool bound_ = false;
    ui::CComboUI* function_ = nullptr;
    ui::CTabLayoutUI* pages_ = nullptr;
    ui::CControlUI* layout_ = nullptr;
    ui::CComboUI* macroCombo_ = nullptr;
    ui::CEditUI* keyEdit_ = nullptr;
};

} // namespace panels
