#pragma once
// The mouse's command sequences over its command channel: the reads at connect,
// the sync read-back, and the three writes of a profile (block, macros, key map).
// Each returns the first command result that is not 1, so a caller sees a failure
// even though the rest of the sequence goes out as usual.
#include "devices/mouse/MouseConfig.h"
#include "devices/mouse/MouseKeys.h"
#include "hid/HidChannel.h"
#include "hid/ReportProtocol.h"
#include "profiles/ProfileData.h"

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace devices::mouse {

// What the device object remembers of the mouse between sequences.
struct MouseDeviceState {
    hid::proto::DeviceInfo deviceInfo{};
    std::array<uint8_t, kKeyMapMirrorSize> keyMapMirror{};
    // A key-map write starts from the mirror, so it must not run on a mirror that
    // was never filled from the device: it would zero every slot the profile does not map.
    bool keyMapRead = false;
    KeyIndexMap keyIndexMap; // every key on kNoSlot until the key map was read
    std::array<uint8_t, kBlockMirrorSize> blockMirror{};

    MouseDeviceState();
};

// How a macro write ended.
enum class MacroWriteStatus {
    Written, // the image went to the mouse
    NothingToWrite, // an empty macro list: nothing is sent
    Offline, // the probe failed, a read failed, or no image could be built
    ListUnreadable, // "macro.config" missing or not a macro list
    TooLarge, // the image does not fit; eventsToRemove says by how much
    DeviceRefused, // a command failed; deviceResult holds its result
};

struct MacroWriteResult {
    MacroWriteStatus status = MacroWriteStatus::Written;
    int deviceResult = hid::kCmdOk;
    int eventsToRemove = 0;
    bool operator==(const MacroWriteResult&) const = default;
};

// Wired: always true. Over the receiver: the mouse must answer the probe.
[[nodiscard]] bool MouseOnline(CHidChannel& channel);

// OpenConfig, ReadDeviceInfo, SetDataSize(keyCount * 3), ReadKeyMap, CloseConfig,
// then the key index map. 0 without sending when the channel is closed or the
// wireless mouse is off-line. The mirrors change only on a successful read.
[[nodiscard]] int ReadMouseAtConnect(CHidChannel& channel, MouseDeviceState& state);

// Active profile p (1 byte at 0), then its block (47 bytes, 80 over the receiver).
// On any failure: false, and state and out are untouched.
[[nodiscard]] bool ReadConfigBlock(CHidChannel& channel, MouseDeviceState& state, uint8_t& activeProfile,
                                   MouseReadBack& out);

// ReadConfigBlock, then the read-back goes into lightInfo (direction kept) and into
// the profile (lighting record, active DPI stage) and the profile is saved. After a
// failed read nothing of lightInfo or the profile changes.
[[nodiscard]] bool SyncFromDevice(CHidChannel& channel, MouseDeviceState& state, profiles::CMouseProfiledata& profile,
                                  profiles::LightSetting& lightInfo, int& activeProfile);

// OpenConfig, WriteBlock(75 bytes at profile * 128), CloseConfig; probe before each
// command over the receiver. 1 on success.
[[nodiscard]] int WriteConfig(CHidChannel& channel, const MouseConfigValues& values, int profile, int activeProfile,
                              int screenWidth);

// ReadDeviceInfo, then OpenConfig, WriteKeyMap(bank), CloseConfig with the mirror
// overlaid by the list's assignments. 0 without sending until the key map was read.
[[nodiscard]] int WriteKeyAssignments(CHidChannel& channel, MouseDeviceState& state, int bank,
                                      const std::vector<profiles::KeyAssignment>& keyList);

// The macro image from folder's "macro.config" and ".mac" files. An empty list sends nothing.
[[nodiscard]] MacroWriteResult WriteMacros(CHidChannel& channel, MouseDeviceState& state, const std::string& folder);

// The 11-byte record as the three words of CBasicProfiledata::SetLightInfo.
void StoreLightInfo(profiles::CBasicProfiledata& profile, const profiles::LightSetting& light);

} // namespace devices::mouse
