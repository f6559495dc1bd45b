#pragma once
// The supported-device tables as plain constexpr data. Discovery, the device
// objects, the emulator, the udev rule test and zandrictl all read this header,
// so a new device is added in exactly one place.
#include "devices/DeviceKinds.h"
#include "devices/FamilyViews.h"

#include <array>
#include <cstdint>
#include <string_view>

namespace devices {

// A vendor or product ID that no real interface carries.
inline constexpr uint16_t kNoDeviceId = 0xFFFF;

inline constexpr std::array<SupportedInterface, 7> SupportedDeviceTable{{
    {0xFFFF, 0xFFFF, 1, 4, kKindKeyboard, kChannelCommand, 0, 0xFF1C, 0x92, 0, 0},
    {0xFFFF, 0xFFFF, 1, 3, kKindKeyboard, kChannelSync, 0, 0x000C, 0x01, 0, 0},
    {0x0C45, 0x7643, 1, 4, kKindMouse, kChannelCommand, 0, 0xFF1C, 0x92, 0, 0},
    {0x0C45, 0x7643, 1, 3, kKindMouse, kChannelSync, 0, 0x000C, 0x01, 0, 0},
    {0x0C45, 0x6627, 1, 4, kKindMousePad, kChannelCommand, 0, 0xFF1C, 0x92, 0, 0},
    {0x0C45, 0x6627, 1, 3, kKindMousePad, kChannelSync, 0, 0x000C, 0x01, 0, 0},
    {0x0D8C, 0x01DA, 3, 0, kKindHeadset, kChannelCommand, 0, 0x000C, 0x01, 0, 0},
}};

} // namespace devices
