#pragma once
// The notification rows of the profile bar every device page carries: the profile
// commands with their confirmations and file dialogs, the profile combo (applied 400 ms
// after the last choice) and "default_btn".
namespace devices {
class COstrivanUSBDevice;
}

namespace app {

class CMainWnd;
class NotifyRoutes;

void AddProfileRoutes(CMainWnd& wnd, NotifyRoutes& routes);

// Timer 1055: the profile chosen in the selected device's combo becomes that device's
// profile and is written to it.
void ApplyChosenProfile(CMainWnd& wnd);

// Profile index of the device's list becomes its profile and is written to it, as a
// choice in its profile combo is (the combo shows it without raising its event).
// write false: the device has it already (zandrictl wrote it); it is only shown.
void ApplyProfile(CMainWnd& wnd, devices::COstrivanUSBDevice& device, int index, bool write = true);

} // namespace app
