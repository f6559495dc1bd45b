#pragma once
// The program's side of zandrictl: while the program runs it owns the devices, so
// zandrictl's commands are run here, against the window's own devices and panels.
#include "ctl/Ctl.h"

#include <string>

namespace devices {
class COstrivanUSBDevice;
} // namespace devices

namespace app {

class CMainWnd;

class CtlOwner : public zandrictl::DeviceOwner {
public:
    explicit CtlOwner(CMainWnd& wnd) : wnd_(wnd) {}

    // One request line from the socket and the answer line for it (UI thread).
    std::string Handle(const std::string& line);

    bool Attached(const std::string& family) override;
    hid::proto::DeviceInfo Info(const std::string& family) override;
    void ProfileChanged(const std::string& family) override;
    bool RunOnSession(const std::string& family, const std::function<void(devices::DeviceSession&)>& fn) override;
    void ProfileWritten(const std::string& family) override;
    void MacroAdded(const std::string& family, const std::string& name) override;
    std::vector<devices::DeviceSlot> ConnectedSlots() override;

private:
    // The family's device object, a connected one first; null when the window has none.
    devices::COstrivanUSBDevice* Find(const std::string& family) const;

    CMainWnd& wnd_;
};

} // namespace app
