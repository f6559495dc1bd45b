/*
 * Moves lighting settings between the profile's record, the kept mirror of the 21-byte
 * configuration block and the bytes the device stores, and runs the command sequences that read
 * and write that block over a CHidChannel. Speed is flipped each time it crosses the wire:
 * MirrorFromRead turns the stored byte into the speed, and WireBlock turns it back. The mirror
 * therefore always holds the speed itself. A read takes the active profile byte first, then that
 * profile's block. Writes and connect reads sit between OpenConfig and CloseConfig, and
 * FirstFailure keeps the first non-success result while every step still goes out.
 */
#include "devices/pad/PadBlock.h"

#include "devices/lighting/MusicEffects.h"
#include "hid/HidResults.h"

#include <algorithm>

namespace devices::pad {

namespace {
// Keeps the first command result that is not success.
using hid::FirstFailure;

// The effect byte sent in place of a music effect; 3 is "static" in the pad's effect list.
constexpr uint8_t kStaticEffect = 3;
// 4 - b undoes itself, so one function serves both directions: speed 1 is stored as 3, and stored
// 3 reads back as 1.
uint8_t FlipSpeed(uint8_t b) { return static_cast<uint8_t>(kSpeedBase - b); }
} // namespace

void LightIntoMirror(BlockMirror& mirror, const profiles::LightSetting& light) {
    // Music runs in the program; the device itself keeps the colour steady meanwhile.
    mirror[byte::kEffect] = lighting::IsMusicEffect(light.mode) ? kStaticEffect : light.mode;
    mirror[byte::kBrightness] = light.brightness;
    mirror[byte::kSpeed] = light.speed;
    mirror[byte::kMultiColour] = light.multiColor;
    mirror[byte::kRed] = light.red;
    mirror[byte::kGreen] = light.green;
    mirror[byte::kBlue] = light.blue;
}

// A copy is flipped and the mirror is left alone, so writing the same mirror twice sends the same
// bytes.
BlockMirror WireBlock(const BlockMirror& mirror) {
    BlockMirror out = mirror;
    out[byte::kSpeed] = FlipSpeed(mirror[byte::kSpeed]);
    return out;
}

BlockMirror MirrorFromRead(const std::array<uint8_t, kReadLength>& read) {
    BlockMirror out{};
    // Bytes 21..24 of the read are dropped.
    std::copy_n(read.begin(), kBlockSize, out.begin());
    out[byte::kSpeed] = FlipSpeed(out[byte::kSpeed]);
    return out;
}

int ReadAtConnect(CHidChannel& channel, hid::proto::DeviceInfo& info) {
    if (!channel.opened) return hid::kCmdReadFailed;
    FirstFailure f;
    f.Note(channel.OpenConfig());
    hid::proto::DeviceInfo read;
    // The read lands in a local, so a failed read leaves the caller's info as it was; CloseConfig
    // is still sent after any earlier failure.
    if (f.Note(channel.ReadDeviceInfo(read)) == hid::kCmdOk) info = read;
    f.Note(channel.CloseConfig());
    return f.result;
}

bool ReadConfigBlock(CHidChannel& channel, BlockMirror& mirror, uint8_t& activeProfile) {
    if (!channel.opened) return false;
    uint8_t p = 0;
    if (channel.ReadBlock(&p, 1, 0) != hid::kCmdOk) return false;
    std::array<uint8_t, kReadLength> read{};
    // The block sits at p * 25, so active profile 2 is read from offset 50. Mirror and
    // activeProfile are assigned only after both reads succeed.
    if (channel.ReadBlock(read.data(), read.size(), ReadOffset(p)) != hid::kCmdOk) return false;
    mirror = MirrorFromRead(read);
    activeProfile = p;
    return true;
}

int WriteConfig(CHidChannel& channel, const BlockMirror& mirror, int profile) {
    if (!channel.opened) return hid::kCmdReadFailed;
    const BlockMirror wire = WireBlock(mirror);
    FirstFailure f;
    f.Note(channel.OpenConfig());
    // This runs even when OpenConfig failed. Profile 1 is written at offset 64, not at 25 where it
    // is read.
    f.Note(channel.WriteBlock(wire.data(), wire.size(), WriteOffset(profile)));
    f.Note(channel.CloseConfig());
    return f.result;
}

} // namespace devices::pad
