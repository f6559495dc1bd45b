#pragma once
// The keyboard's key-map exchanges over its command channel, shared by the device object
// and the command-line tool: the reads at connect (which the key-map write builds on) and
// the write.
#include "devices/keyboard/KeyboardConfig.h"
#include "hid/HidChannel.h"
#include "hid/ReportProtocol.h"
#include "profiles/ProfileData.h"

#include <cstdint>
#include <vector>

namespace devices::keyboard {

// What the keyboard told at connect.
struct ConnectRead {
    bool infoRead = false;
    hid::proto::DeviceInfo info{};
    std::vector<uint8_t> keyMap = std::vector<uint8_t>(kKeyMapSize, 0);
    std::vector<uint8_t> ledTable = std::vector<uint8_t>(kKeyMapSize, 0); // all 0 when not read
};

// OpenConfig, ReadDeviceInfo, SetDataSize(keys × 3), ReadKeyMap, ReadKeyLedTable (after a
// key map only), CloseConfig. The key map's result; kCmdReadFailed when the data size was
// refused, as the keyboard would then send another key map than we read.
[[nodiscard]] int ReadAtConnect(CHidChannel& channel, ConnectRead& out);

// ReadDeviceInfo, then OpenConfig, WriteKeyMap(bank 0), CloseConfig with the mirror
// overlaid by keys; the first failure. 0 without sending when the mirror was never read.
[[nodiscard]] int WriteKeyMap(CHidChannel& channel, const std::vector<uint8_t>& mirror, const KeySlots& slots,
                              const std::vector<profiles::KeyAssignment>& keys);

// OpenConfig, the configuration block at offset, CloseConfig; the first failure.
[[nodiscard]] int WriteConfigBlock(CHidChannel& channel, const uint8_t* block, size_t size, uint16_t offset);

} // namespace devices::keyboard
