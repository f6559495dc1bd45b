#pragma once
// The headset's LEDs are driven through its chip's own 17-byte output reports, not
// the command protocol: two LED drivers (0x22 and 0x44) that get the same data,
// three colour components, and per component one register for LEDs 0..6 and one
// for LEDs 7..12. A frame is therefore twelve reports, built here without I/O.
#include "devices/lighting/LightEffects.h"
#include "hid/HidChannel.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>

namespace devices::headset {

inline constexpr size_t kChipReportSize = 17;
inline constexpr uint8_t kChipReportId = 0xFF;
inline constexpr size_t kChipLeds = 13;
inline constexpr size_t kLowBankLeds = 7; // LEDs 0..6 in the first register of a component
inline constexpr uint8_t kComponentLimit = 247; // the chip's drivers take no more
inline constexpr size_t kReportsPerFrame = 12;
inline constexpr std::array<uint8_t, 2> kDrivers = {0x22, 0x44};
inline constexpr uint8_t kLowRegister = 0xAA; // + component: LEDs 0..6
inline constexpr uint8_t kHighRegister = 0xAD; // + component: LEDs 7..12

using ChipReport = std::array<uint8_t, kChipReportSize>;
using ChipFrame = std::array<ChipReport, kReportsPerFrame>;

// Reports from scaled components (LED i at 3i..3i+2, as the lighting stream carries
// them); missing LEDs read as 0 and every component is held to 247. Order: per
// component, driver 0x22 low and high bank, then driver 0x44 low and high bank. A
// high-bank report carries LEDs 7..12 in bytes 4..9 and keeps LED 6's component in
// byte 10, as the low-bank report before it had it.
ChipFrame ChipReportsFromComponents(std::span<const uint8_t> components);

// The same from a frame: each component scaled by the entry's brightness first.
ChipFrame BuildChipReports(std::span<const lighting::LedEntry> frame);

// Sends the twelve reports on the channel's interface, each under ioLock so they never
// fall inside a command's exchange. 1 when every report went out, -1 otherwise (the
// rest of the frame is still sent: the next frame mends a lost one).
[[nodiscard]] int SendChipReports(CHidChannel& channel, const ChipFrame& reports);
// The frame stream's sender for the headset: a frame's LED components sent as chip reports.
std::function<int(CHidChannel&, const std::vector<uint8_t>&)> ChipFrameSender();

} // namespace devices::headset
