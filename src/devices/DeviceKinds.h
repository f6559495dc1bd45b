#pragma once
// Device kinds and channel values. The device tables, the device objects and the
// panels all name kinds through this header.
#include <cstdint>

namespace devices {

inline constexpr uint16_t kKindKeyboard = 1;
inline constexpr uint16_t kKindMouse = 2;
inline constexpr uint16_t kKindMousePad = 3;
inline constexpr uint16_t kKindHeadsetPage = 4; // a page of the device panels, no table row
inline constexpr uint16_t kKindHubPage = 5; // a page of the device panels, no table row
inline constexpr uint16_t kKindWirelessMouse = 6;
inline constexpr uint16_t kKindHeadset = 7;

// Which of a device object's two channels an interface feeds.
inline constexpr uint16_t kChannelCommand = 0;
inline constexpr uint16_t kChannelSync = 255;

} // namespace devices
