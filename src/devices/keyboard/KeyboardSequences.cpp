#include "devices/keyboard/KeyboardSequences.h"

#include "hid/HidResults.h"

namespace devices::keyboard {

int ReadAtConnect(CHidChannel& channel, ConnectRead& out) {
    channel.OpenConfig();
    out.infoRead = channel.ReadDeviceInfo(out.info) == hid::kCmdOk;
    int result = hid::kCmdReadFailed;
    if (channel.SetDataSize(static_cast<uint16_t>(kKeys * 3))) {
        result = channel.ReadKeyMap(out.keyMap.data());
        if (result == hid::kCmdOk) channel.ReadKeyLedTable(out.ledTable.data());
    }
    channel.CloseConfig();
    return result;
}

int WriteKeyMap(CHidChannel& channel, const std::vector<uint8_t>& mirror, const KeySlots& slots,
                const std::vector<profiles::KeyAssignment>& keys) {
    if (mirror.empty()) return 0; // the key map was never read: nothing to build on
    hid::proto::DeviceInfo info;
    channel.ReadDeviceInfo(info);
    const std::vector<uint8_t> image = BuildKeyMapImage(mirror, kKeyMapSize, slots, keys);
    channel.OpenConfig();
    const int result = channel.WriteKeyMap(image.data(), 0);
    channel.CloseConfig();
    return result;
}

} // namespace devices::keyboard
