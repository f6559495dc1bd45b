#pragma once
// The 21-byte configuration block the mouse pad and the headset share, and the
// command sequences that read and write it. The block is kept as the device
// mirror: byte 3 holds the speed itself, while the device stores 4 - speed.
//
// The device reads profile p at p * 25 and writes it at p * 64; both offsets
// are what the firmware answers to, so they stay apart.
#include "hid/HidChannel.h"
#include "hid/ReportProtocol.h"
#include "profiles/LightRecord.h"

#include <array>
#include <cstddef>
#include <cstdint>

namespace devices::pad {

inline constexpr size_t kBlockSize = 21;
inline constexpr size_t kReadLength = 25; // bytes read per profile; the first 21 are kept
inline constexpr uint16_t kReadStride = 25;
inline constexpr uint16_t kWriteStride = 64;
inline constexpr uint8_t kSpeedBase = 4; // speeds 0..4 are stored as 4 - speed

using BlockMirror = std::array<uint8_t, kBlockSize>;

namespace byte {
inline constexpr size_t kActiveProfile = 0;
inline constexpr size_t kEffect = 1;
inline constexpr size_t kBrightness = 2;
inline constexpr size_t kSpeed = 3;
inline constexpr size_t kMultiColour = 5;
inline constexpr size_t kRed = 6;
inline constexpr size_t kGreen = 7;
inline constexpr size_t kBlue = 8;
} // namespace byte

// The lighting record into the mirror: effect, brightness, speed, multi-colour and
// colour; every other byte keeps what the device last reported.
void LightIntoMirror(BlockMirror& mirror, const profiles::LightSetting& light);

// The bytes a write sends: the mirror with byte 3 turned back into 4 - speed.
BlockMirror WireBlock(const BlockMirror& mirror);

// The first 21 of the 25 bytes read, with byte 3 turned into the speed.
BlockMirror MirrorFromRead(const std::array<uint8_t, kReadLength>& read);

inline constexpr uint16_t ReadOffset(int profile) { return static_cast<uint16_t>(profile * kReadStride); }
inline constexpr uint16_t WriteOffset(int profile) { return static_cast<uint16_t>(profile * kWriteStride); }

// OpenConfig, ReadDeviceInfo, CloseConfig (the pad at connect). The first result that
// is not 1; info changes only when its read succeeded. 0 without sending when closed.
[[nodiscard]] int ReadAtConnect(CHidChannel& channel, hid::proto::DeviceInfo& info);

// Active profile p (1 byte at 0), then 25 bytes at p * 25. On any failure false, and
// mirror and activeProfile are left as they were.
[[nodiscard]] bool ReadConfigBlock(CHidChannel& channel, BlockMirror& mirror, uint8_t& activeProfile);

// OpenConfig, WriteBlock(21 bytes at profile * 64), CloseConfig. The first result
// that is not 1; the whole sequence goes out either way. 0 without sending when closed.
[[nodiscard]] int WriteConfig(CHidChannel& channel, const BlockMirror& mirror, int profile);

} // namespace devices::pad
