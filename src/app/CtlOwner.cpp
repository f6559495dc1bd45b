#include "app/CtlOwner.h"

#include "app/AutoSwitch.h"
#include "app/MainWnd.h"
#include "app/ProfileRoutes.h"
#include "devices/objects/OstrivanUSBDevice.h"
#include "panels/DeviceProfileUI.h"
#include "panels/KeySetControlUI.h"
#include "panels/MacroControlUI.h"
#include "platform/AtomicFile.h"

namespace app {

std::string CtlOwner::Handle(const std::string& line) {
    std::vector<std::string> args;
    if (!zandrictl::DecodeRequest(line, args))
        return zandrictl::EncodeReply(
            {zandrictl::kExitUsage, "", "zandrictl: the program could not read the request\n"});
    // The commands read the profile files: what the window saved must be on disk first.
    platform::FlushFileWrites(2000);
    return zandrictl::EncodeReply(zandrictl::Run(args, this));
}

devices::COstrivanUSBDevice* CtlOwner::Find(const std::string& family) const {
    devices::COstrivanUSBDevice* any = nullptr;
    for (const FamilyDevice& d : wnd_.Devices()) {
        if (!d.device || d.device->GetFamilyName() != family) continue;
        if (d.device->IsConnected()) return d.device;
        if (!any) any = d.device;
    }
    return any;
}

bool CtlOwner::Attached(const std::string& family) {
    const devices::COstrivanUSBDevice* d = Find(family);
    return d && d->IsConnected();
}

hid::proto::DeviceInfo CtlOwner::Info(const std::string& family) {
    const devices::COstrivanUSBDevice* d = Find(family);
    return d ? d->GetDeviceInfo() : hid::proto::DeviceInfo{};
}

void CtlOwner::ProfileChanged(const std::string& family) {
    devices::COstrivanUSBDevice* d = Find(family);
    panels::CDeviceProfileUI* bar = d ? d->ProfilePanel() : nullptr;
    if (!bar) return;
    // The list and its selection as the files hold them now, then the profile loaded,
    // shown and written as when the user picks it.
    bar->InitProfiles();
    ApplyProfile(wnd_, *d, bar->GetSelectedIndex());
    if (AutoSwitchFront* autoSwitch = wnd_.AutoSwitch()) autoSwitch->ShowChoice(d);
}

bool CtlOwner::RunOnSession(const std::string& family, const std::function<void(devices::DeviceSession&)>& fn) {
    devices::COstrivanUSBDevice* d = Find(family);
    if (!d || !d->IsConnected()) return false;
    devices::DeviceSession& session = d->Session();
    return session.RunAndWait([&] { fn(session); });
}

void CtlOwner::ProfileWritten(const std::string& family) {
    devices::COstrivanUSBDevice* d = Find(family);
    panels::CDeviceProfileUI* bar = d ? d->ProfilePanel() : nullptr;
    if (!bar) return;
    // The list and its selection as the files hold them now; shown, not written again.
    bar->InitProfiles();
    ApplyProfile(wnd_, *d, bar->GetSelectedIndex(), false);
    if (AutoSwitchFront* autoSwitch = wnd_.AutoSwitch()) autoSwitch->ShowChoice(d);
}

void CtlOwner::MacroAdded(const std::string& family, const std::string& name) {
    devices::COstrivanUSBDevice* d = Find(family);
    if (!d) return;
    // As the macro editor's own import does: the list, the key panel's names, the lists behind them.
    if (panels::CMacroControlUI* editor = d->MacroPanel()) editor->LoadList();
    if (panels::CKeySetControlUI* keys = d->KeyPanel()) keys->AddMacroName(name);
    d->LoadMacroAndLightLists();
}

} // namespace app

namespace app {

// Not the scanner's table itself: its thread writes it while a request is answered.
std::vector<devices::DeviceSlot> CtlOwner::ConnectedSlots() { return wnd_.AttachedSlots(); }

} // namespace app
