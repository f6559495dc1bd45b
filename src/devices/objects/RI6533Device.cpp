#include "devices/objects/RI6533Device.h"

#include "devices/headset/ChipReports.h"
#include "platform/Debug.h"
#include "ui/UIBase.h"

namespace devices {

COstrivanRI6533Device::COstrivanRI6533Device() : CPadBlockDevice(lighting::Family::Headset) {
    kind = kKindHeadset;
    profileData.SetWriteBehind(true);
}

void* COstrivanRI6533Device::GetInterface(std::string_view name) {
    if (ui::EqualsNoCase(name, "OstrivanRI6533Device")) return this;
    return CPadBlockDevice::GetInterface(name);
}

void COstrivanRI6533Device::OnConnected() {
    // Nothing is sent at connect: the headset's block is only written on a change.
    NoteConnect(commandChannel.opened.load() ? hid::kCmdOk : hid::kCmdReadFailed);
    platform::DebugOut(familyName + " OnConnected " + std::to_string(LastConnectResult()));
    LoadProfile();
    RefreshPanel();
    StartLighting();
}

void COstrivanRI6533Device::ConfigureStream(threads::StreamWorker& stream) {
    stream.SetSender([](CHidChannel& channel, const std::vector<uint8_t>& components) {
        return headset::SendChipReports(channel, headset::ChipReportsFromComponents(components));
    });
}

} // namespace devices
