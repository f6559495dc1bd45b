#pragma once
// The row tables older code indexes by family row (0 mouse, 1 keyboard, 2 mouse
// pad, 3 headset), made from the family descriptors so no fact is written twice.
#include "devices/FamilyDescriptor.h"
#include "devices/headset/HeadsetFamily.h"
#include "devices/keyboard/KeyboardFamily.h"
#include "devices/mouse/MouseFamily.h"
#include "devices/pad/PadFamily.h"

#include <array>

namespace devices {

// The built-in families in row order.
inline constexpr std::array<const FamilyDescriptor*, 4> kBuiltInFamilies{&mouse::kFamily, &keyboard::kFamily,
                                                                         &pad::kFamily, &headset::kFamily};

inline constexpr std::array<DeviceFamily, 4> DeviceFamilyTable{mouse::kFamily.family, keyboard::kFamily.family,
                                                               pad::kFamily.family, headset::kFamily.family};

inline constexpr std::array<DeviceOption, 4> DeviceOptionTable{mouse::kFamily.option, keyboard::kFamily.option,
                                                               pad::kFamily.option, headset::kFamily.option};

} // namespace devices

namespace lighting {

// Rows in Family order, as the lighting engine indexes them.
inline constexpr std::array<FamilyLighting, 4> kFamilyLighting{
    devices::mouse::kFamily.lighting, devices::keyboard::kFamily.lighting, devices::pad::kFamily.lighting,
    devices::headset::kFamily.lighting};

constexpr const FamilyLighting& LightingOf(Family f) { return kFamilyLighting[static_cast<size_t>(f)]; }
static_assert(LightingOf(Family::Mouse).family == Family::Mouse &&
                  LightingOf(Family::Keyboard).family == Family::Keyboard &&
                  LightingOf(Family::Pad).family == Family::Pad &&
                  LightingOf(Family::Headset).family == Family::Headset,
              "rows in Family order");

} // namespace lighting
