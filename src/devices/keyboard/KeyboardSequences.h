#pragma once
// The keyboard's key-map exchanges over its command channel, shared by the device object
// and the command-line tool: the key map read (which the write builds on) and the write.
#include "devices/keyboard/KeyboardConfig.h"
#include "hid/HidChannel.h"
#include "profiles/ProfileData.h"

#include <cstdint>
#include <vector>

namespace devices::keyboard {

// OpenConfig, SetDataSize(keys × 3), ReadKeyMap, CloseConfig. On success mirror holds the
// kKeyMapSize bytes read and slots the key slots found in them; on failure both stay as
// they were. The command result (kCmdReadFailed when the data size was refused).
int ReadKeyMap(CHidChannel& channel, std::vector<uint8_t>& mirror, KeySlots& slots);

// ReadDeviceInfo, then OpenConfig, WriteKeyMap(bank 0), CloseConfig with the mirror
// overlaid by keys. 0 without sending when the mirror was never read.
int WriteKeyMap(CHidChannel& channel, const std::vector<uint8_t>& mirror, const KeySlots& slots,
                const std::vector<profiles::KeyAssignment>& keys);

} // namespace devices::keyboard
