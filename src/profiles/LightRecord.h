#pragma once
// The 11-byte lighting record: a device's current lighting ("LightInfo"), one
// per-LED entry ("LEDREGMode" ...) and the light of a sequence step share it.
// Defined once here, with the two packed forms the rest of the program uses:
// the bytes in record order and the three little-endian words (first four
// bytes, next four, last three) that the profile and the panels exchange.
#include <array>
#include <cstddef>
#include <cstdint>

namespace profiles {

struct LightSetting {
    uint8_t mode = 0; // effect number ("SelectItem"), or the per-LED mode 0..4
    uint8_t brightness = 0; // level 0..4
    uint8_t speed = 0; // 0..4
    uint8_t direction = 0; // non-zero = forward ("Fx")
    uint8_t multiColor = 0;
    uint8_t red = 0;
    uint8_t green = 0;
    uint8_t blue = 0;
    uint8_t extra0 = 0; // current setting: memory only; list entry: 0
    uint8_t extra1 = 0;
    uint8_t valid = 0; // list entry: 1 when the file has the entry; current setting: memory only
    bool operator==(const LightSetting&) const = default;
};
static_assert(sizeof(LightSetting) == 11, "the record is eleven bytes, in this order");

inline constexpr size_t kLightRecordSize = sizeof(LightSetting);
using LightBytes = std::array<uint8_t, kLightRecordSize>;

constexpr LightBytes PackLight(const LightSetting& s) {
    return {s.mode,  s.brightness, s.speed,  s.direction, s.multiColor, s.red,
            s.green, s.blue,       s.extra0, s.extra1,    s.valid};
}

constexpr LightSetting UnpackLight(const LightBytes& b) {
    return {b[0], b[1], b[2], b[3], b[4], b[5], b[6], b[7], b[8], b[9], b[10]};
}

// The record as three words: bytes 0..3, 4..7 and 8..10, lowest byte first.
struct LightWords {
    uint32_t first = 0;
    uint32_t next = 0;
    uint32_t last = 0;
    bool operator==(const LightWords&) const = default;
};

constexpr LightWords ToWords(const LightSetting& s) {
    const LightBytes b = PackLight(s);
    LightWords w;
    for (size_t i = 0; i < 4; ++i) w.first |= uint32_t(b[i]) << (8 * i);
    for (size_t i = 0; i < 4; ++i) w.next |= uint32_t(b[4 + i]) << (8 * i);
    for (size_t i = 0; i < 3; ++i) w.last |= uint32_t(b[8 + i]) << (8 * i);
    return w;
}

constexpr LightSetting FromWords(uint32_t first, uint32_t next, uint32_t last) {
    LightBytes b{};
    for (size_t i = 0; i < 4; ++i) b[i] = static_cast<uint8_t>(first >> (8 * i));
    for (size_t i = 0; i < 4; ++i) b[4 + i] = static_cast<uint8_t>(next >> (8 * i));
    for (size_t i = 0; i < 3; ++i) b[8 + i] = static_cast<uint8_t>(last >> (8 * i));
    return UnpackLight(b);
}
constexpr LightSetting FromWords(const LightWords& w) { return FromWords(w.first, w.next, w.last); }

// One step of a user light effect (".light" file): the step's light and how
// long it shows, in milliseconds; the cycle count is carried, not used.
struct LedEffectStep {
    LightSetting light;
    int32_t time = 0;
    int32_t cycle = 0;
    bool operator==(const LedEffectStep&) const = default;
};

static_assert(FromWords(ToWords({1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11})) ==
              LightSetting{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11});
static_assert(ToWords({1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11}).first == 0x04030201u);

} // namespace profiles
