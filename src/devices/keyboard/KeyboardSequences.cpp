#include "devices/keyboard/KeyboardSequences.h"

#include "hid/HidResults.h"

namespace devices::keyboard {

int ReadAtConnect(CHidChannel& channel, ConnectRead& out) {
    // The key map's read is the answer: a refused open or close shows there or changes
    // nothing that was read, and the LED table stays all 0 when it cannot be read.
    static_cast<void>(channel.OpenConfig());
    out.infoRead = channel.ReadDeviceInfo(out.info) == hid::kCmdOk;
    int result = hid::kCmdReadFailed;
    if (channel.SetDataSize(static_cast<uint16_t>(kKeys * 3))) {
        result = channel.ReadKeyMap(out.keyMap.data());
        if (result == hid::kCmdOk) static_cast<void>(channel.ReadKeyLedTable(out.ledTable.data()));
    }
    static_cast<void>(channel.CloseConfig());
    return result;
}

int WriteKeyMap(CHidChannel& channel, const std::vector<uint8_t>& mirror, const KeySlots& slots,
                const std::vector<profiles::KeyAssignment>& keys) {
    if (mirror.empty()) return hid::kCmdReadFailed; // the key map was never read: nothing to build on
    // The keyboard wants its information read before a key map; what it says is not needed.
    hid::proto::DeviceInfo info;
    static_cast<void>(channel.ReadDeviceInfo(info));
    const std::vector<uint8_t> image = BuildKeyMapImage(mirror, kKeyMapSize, slots, keys);
    hid::FirstFailure f;
    f.Note(channel.OpenConfig());
    f.Note(channel.WriteKeyMap(image.data(), 0));
    f.Note(channel.CloseConfig());
    return f.result;
}

int WriteConfigBlock(CHidChannel& channel, const uint8_t* block, size_t size, uint16_t offset) {
    hid::FirstFailure f;
    // Nothing is written outside config mode; config mode is always left.
    if (f.Note(channel.OpenConfig()) == hid::kCmdOk) f.Note(channel.WriteBlock(block, size, offset));
    f.Note(channel.CloseConfig());
    return f.result;
}

} // namespace devices::keyboard
