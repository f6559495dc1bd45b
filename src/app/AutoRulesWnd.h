#pragma once
// The window that edits one device's profile rules: the rules in priority order with their
// state now (holds, broken, not available), up, down and remove, a row that adds a rule
// (the list of running programs fills its name) and the fallback profile. Every edit is
// saved at once through the main window's rules, which test it against the facts.
#include "ui/UIWindow.h"

#include <string>
#include <vector>

namespace devices {
class COstrivanUSBDevice;
}

namespace app {

class CMainWnd;

class CAutoRulesWnd : public ui::WindowImplBase {
public:
    // The window for device, replacing one open for another device. nullptr when the
    // layout fails or the device has no rules.
    static CAutoRulesWnd* Open(CMainWnd& owner, devices::COstrivanUSBDevice& device);
    static CAutoRulesWnd* Current();

    std::string GetWindowClassName() const override { return "AutoRulesWnd"; }
    std::string GetSkinFile() override { return "autorules.xml"; }
    void Notify(ui::TNotifyUI& msg) override;

    // What the window shows, for tests: one text per rule row and per running program.
    std::vector<std::string> RuleRows();
    std::vector<std::string> ProcessRows();
    // Refills everything from the device's rules and profiles.
    void Refresh();
    // The rules' states again (the facts changed); the selected row stays.
    void ShowStates() { FillRules(SelectedRule()); }
    devices::COstrivanUSBDevice& Device() { return m_device; }

protected:
    void OnFinalMessage() override;
    bool CloseOnEscape() const override { return true; }

private:
    CAutoRulesWnd(CMainWnd& owner, devices::COstrivanUSBDevice& device) : m_owner(owner), m_device(device) {}
    void FillRules(int select);
    void FillProfiles();
    void FillProcesses();
    void ShowStatus(const std::string& extra = {});
    void AddRule();
    void MoveRule(int delta);
    void RemoveRule();
    void SetFallback();
    void InstallExtension();
    int SelectedRule();

    CMainWnd& m_owner;
    devices::COstrivanUSBDevice& m_device;
};

} // namespace app
