/*
 * Sets up the mouse pad: its kind and write-behind saves at construction, its own interface name
 * answered ahead of the block base's, and a connect that reads the pad, then loads the profile,
 * refreshes the panel and starts the lighting.
 */
#include "devices/objects/MousePadDevice.h"

#include "platform/Debug.h"
#include "ui/UIBase.h"

namespace devices {

COstrivanMousePadDevice::COstrivanMousePadDevice() : CPadBlockDevice(lighting::Family::Pad) {
    kind = kKindMousePad;
    // A save must not hold up the window while the disk syncs.
    profileData.SetWriteBehind(true);
}

void* COstrivanMousePadDevice::GetInterface(std::string_view name) {
    if (ui::EqualsNoCase(name, "OstrivanMousePadDevice")) return this;
    return CPadBlockDevice::GetInterface(name);
}

void COstrivanMousePadDevice::OnConnected() {
    NoteConnect(session.ReadPadAtConnect());
    platform::DebugOut(familyName + " OnConnected " + std::to_string(LastConnectResult()));
    LoadProfile();
    RefreshPanel();
    StartLighting();
}

} // namespace devices
