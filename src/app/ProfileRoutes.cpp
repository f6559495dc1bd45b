#include "app/ProfileRoutes.h"

#include "app/AppMessages.h"
#include "app/AutoRulesWnd.h"
#include "app/AutoSwitch.h"
#include "app/KeyMacroRoutes.h"
#include "app/MainWnd.h"
#include "panels/DeviceProfileUI.h"
#include "profiles/JsonFile.h"
#include "profiles/ProfileList.h"
#include "ui/UIDialogs.h"
#include "ui/UIResource.h"

#include <functional>

namespace app {

namespace {

constexpr unsigned kProfileApplyDelayMs = 400;

using Action = std::function<void(CMainWnd&, devices::COstrivanUSBDevice&, panels::CDeviceProfileUI&)>;

// A row that needs the selected device and its profile bar.
RouteTable::Action OnBar(CMainWnd& wnd, Action action) {
    return [&wnd, action](ui::TNotifyUI&, int) {
        devices::COstrivanUSBDevice* device = wnd.GetSelectedDevice();
        panels::CDeviceProfileUI* bar = device ? device->ProfilePanel() : nullptr;
        if (bar) action(wnd, *device, *bar);
    };
}

bool Confirm(CMainWnd& wnd, const char* key) { return ui::ShowMessageBox(&wnd, "", key, wnd.GetDpi(), true, 1) == 1; }

void Tell(CMainWnd& wnd, const char* key) { ui::ShowMessageBox(&wnd, "", key, wnd.GetDpi(), true, 0); }

// A short line in the window: the language's text for key, then the file.
void Notice(CMainWnd& wnd, const char* key, const std::string& path, bool error) {
    ui::ShowNotice(&wnd, ui::CResourceManager::GetInstance().GetText(key) + " " + path, error);
}

// The name an export offers: the profile's shown name, safe as a file name.
std::string ExportName(panels::CDeviceProfileUI& bar) {
    ui::CControlUI* combo = bar.FindSubControl("device_profile_combo");
    std::string name = combo ? combo->GetText() : std::string();
    for (char& c : name)
        if (std::string_view("/\\:*?\"<>|").find(c) != std::string_view::npos) c = '_';
    return (name.empty() ? std::string("profile") : name) + ".json";
}

// A menu command was chosen: the menu folds back.
void FoldMenu(panels::CDeviceProfileUI& bar) { bar.ShowProfileMenu(false); }

} // namespace

void ApplyProfile(CMainWnd&, devices::COstrivanUSBDevice& device, int index, bool write) {
    panels::CDeviceProfileUI* bar = device.ProfilePanel();
    if (!bar || index < 0 || index >= bar->GetItemCount()) return;
    bar->SelectProfile(index, false);
    // Another profile is the device's own lighting again: it leaves a shared effect.
    device.SetSyncEnrolled(false);
    device.SetProfileName(bar->GetSelectedProfileId());
    device.LoadProfile();
    device.ValidateMacroKeys();
    device.RefreshPanel();
    if (write) device.QueueProfileWrite();
}

void ApplyChosenProfile(CMainWnd& wnd) {
    devices::COstrivanUSBDevice* device = wnd.GetSelectedDevice();
    panels::CDeviceProfileUI* bar = device ? device->ProfilePanel() : nullptr;
    if (!bar || bar->GetSelectedIndex() < 0) return;
    ApplyProfile(wnd, *device, bar->GetSelectedIndex());
    // A profile picked by hand is no longer the one a rule chose.
    if (AutoSwitchFront* autoSwitch = wnd.AutoSwitch()) autoSwitch->ShowChoice(device);
}

void AddProfileRoutes(CMainWnd& wnd, NotifyRoutes& routes) {
    RouteTable& click = routes.For("click");
    click.Add("device_add_btn",
              OnBar(wnd, [](CMainWnd& w, devices::COstrivanUSBDevice&, panels::CDeviceProfileUI& bar) {
                  FoldMenu(bar);
                  if (bar.GetItemCount() >= profiles::kMaxProfiles) return Tell(w, "profile_limit_text");
                  if (!Confirm(w, "message_text_26") || !bar.AddProfile()) return;
                  // The new profile is the one shown, stored as chosen and written to the device.
                  if (devices::COstrivanUSBDevice* d = w.GetSelectedDevice())
                      ApplyProfile(w, *d, bar.GetItemCount() - 1);
              }));
    click.Add("device_sub_btn",
              OnBar(wnd, [](CMainWnd& w, devices::COstrivanUSBDevice&, panels::CDeviceProfileUI& bar) {
                  FoldMenu(bar);
                  if (!Confirm(w, "message_text_25") || !bar.DeleteProfile()) return;
                  // The device must not go on saving into the file just deleted.
                  ApplyChosenProfile(w);
              }));
    click.Add("device_copy_btn", OnBar(wnd, [](CMainWnd&, devices::COstrivanUSBDevice&, panels::CDeviceProfileUI& bar) {
                  FoldMenu(bar);
                  bar.CopyProfile();
              }));
    click.Add("device_import_btn",
              OnBar(wnd, [](CMainWnd& w, devices::COstrivanUSBDevice&, panels::CDeviceProfileUI& bar) {
                  FoldMenu(bar);
                  if (bar.GetSelectedIndex() < 0) return;
                  const std::optional<std::string> path = ui::OpenFileDialog(ui::kProfileFileFilter, &w);
                  if (!path || path->empty()) return;
                  if (!profiles::IsProfileOfFamily(profiles::ReadJson(*path), bar.Store().TemplatePath()))
                      return Tell(w, "profile_import_not_family_text");
                  // Said in the window: a dialog that closes with nothing to show leaves the user guessing.
                  const bool done = bar.ImportProfile(*path);
                  Notice(w, done ? "notice_imported_text" : "notice_import_failed_text", *path, !done);
              }));
    click.Add(
        "device_export_btn", OnBar(wnd, [](CMainWnd& w, devices::COstrivanUSBDevice&, panels::CDeviceProfileUI& bar) {
            FoldMenu(bar);
            if (bar.GetSelectedIndex() < 0) return;
            // The save dialog asks before it names an existing file.
            const std::optional<std::string> path = ui::SaveFileDialog(ui::kProfileFileFilter, &w, ExportName(bar));
            if (!path || path->empty()) return;
            const bool done = bar.ExportProfile(*path);
            Notice(w, done ? "notice_exported_text" : "notice_export_failed_text", *path, !done);
        }));
    click.Add(
        "device_reset_btn",
        OnBar(wnd, [](CMainWnd& w, devices::COstrivanUSBDevice& device, panels::CDeviceProfileUI& bar) {
            FoldMenu(bar);
            if (!Confirm(w, "message_text_24") || !bar.ResetProfile()) return;
            device.LoadProfile();
            device.RefreshPanel();
            if (device.EditableKeyList()) {
                // The block, then the macros and the keys, with the macro write's result told.
                device.QueueConfigWrite();
                device.QueueKeysAndMacrosWrite([&w, name = DeviceNameKey(device)](devices::KeysWriteResult result) {
                    TellMacroWriteResult(w, name, result);
                });
            } else {
                device.QueueProfileWrite();
            }
            if (ui::CControlUI* editing = device.FindSubControl("keyset_layout")) editing->SetVisible(false);
            w.SetEditState(1);
        }));
    click.Add("device_profile_edit_save_btn",
              OnBar(wnd, [](CMainWnd& w, devices::COstrivanUSBDevice& device, panels::CDeviceProfileUI& bar) {
                  const std::string name = bar.GetNameEditText();
                  const std::string old = bar.GetSelectedIndex() >= 0 && bar.GetSelectedIndex() < bar.Store().Count()
                                              ? bar.Store().Names()[static_cast<size_t>(bar.GetSelectedIndex())]
                                              : std::string();
                  // A blank name is refused with the reason, never silently.
                  if (name.find_first_not_of(" \t") == std::string::npos) return Tell(w, "profile_name_empty_text");
                  const int renamed = bar.RenameProfile(name);
                  if (renamed == 0) Tell(w, "message_text_5");
                  // The rules go on naming the profile under its new name.
                  if (renamed == 1 && w.AutoSwitch()) w.AutoSwitch()->ProfileRenamed(&device, old, name);
              }));
    click.Add("profile_fun_spread_btn",
              OnBar(wnd, [](CMainWnd&, devices::COstrivanUSBDevice&, panels::CDeviceProfileUI& bar) {
                  bar.ShowProfileMenu(!bar.IsProfileMenuVisible());
              }));
    click.Add("auto_rules_btn",
              OnBar(wnd, [](CMainWnd& w, devices::COstrivanUSBDevice& device, panels::CDeviceProfileUI& bar) {
                  FoldMenu(bar);
                  CAutoRulesWnd::Open(w, device);
              }));
    click.Add("default_btn",
              OnBar(wnd, [](CMainWnd& w, devices::COstrivanUSBDevice& device, panels::CDeviceProfileUI&) {
                  if (!Confirm(w, "message_text_22")) return;
                  device.LoadDefaults();
                  device.QueueProfileWrite();
              }));

    // A choice is applied once the user stopped choosing: a second one restarts the wait.
    routes.For("itemselect").Add("device_profile_combo", [&wnd](ui::TNotifyUI&, int) {
        wnd.SetTimer(kTimerProfileApply, kProfileApplyDelayMs);
    });
}

} // namespace app
