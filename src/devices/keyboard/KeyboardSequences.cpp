#include "devices/keyboard/KeyboardSequences.h"

#include "hid/HidResults.h"
#include "hid/ReportProtocol.h"

namespace devices::keyboard {

int ReadKeyMap(CHidChannel& channel, std::vector<uint8_t>& mirror, KeySlots& slots) {
    std::vector<uint8_t> map(kKeyMapSize, 0);
    int result = channel.OpenConfig();
    // Without the data size the keyboard would send another key map than we read.
    if (result == hid::kCmdOk)
        result = channel.SetDataSize(static_cast<uint16_t>(kKeys * 3)) ? channel.ReadKeyMap(map.data())
                                                                       : hid::kCmdReadFailed;
    channel.CloseConfig();
    if (result != hid::kCmdOk) return result;
    mirror = std::move(map);
    slots = BuildKeySlots(mirror, kKeys);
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
