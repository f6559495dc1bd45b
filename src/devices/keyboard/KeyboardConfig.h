#pragma once
// The keyboard's side of the protocol as plain functions: its factory key codes, the
// configuration block it keeps per profile, which hardware slot holds which key and
// which LED, the key map written back, and a frame in the order its LEDs are wired.
#include "devices/lighting/LightEffects.h"
#include "profiles/LightRecord.h"
#include "profiles/ProfileData.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace devices::keyboard {

inline constexpr int kKeys = 126;
inline constexpr int kBlockLength = 25;
inline constexpr int kBlockStride = 25; // profile p's block is at p × 25
inline constexpr uint8_t kMaxEffect = 24; // 0..24 are the keyboard's own; the block gets 0 for more
inline constexpr uint8_t kNoSlot = 255; // a key (or LED) the keyboard does not have
inline constexpr size_t kKeyMapSize = 512;
inline constexpr size_t kWireSize = 512;

struct KeyCode {
    uint8_t type;
    uint8_t code;
    uint8_t param;
};
// The factory assignment of every logical key, in logical-key (= LED) order.
extern const std::array<KeyCode, kKeys> kDefaultKeyCodes;

// The system settings a keyboard profile carries ("SystemStages").
struct KeyboardSystem {
    uint16_t repeat = 0; // "Repeat": the repeat-rate slider
    uint16_t repeatDelay = 0; // "RepeatDelay": 0..3
    uint16_t key6Flag = 0; // "Key6Flag": six-key mode
    uint16_t pollingRate = 0; // "PollingRate": 0..3
    uint16_t wFlag = 0; // "WFlag"
    uint16_t winFlag = 0; // "WinFlag": Windows-key lock
    bool operator==(const KeyboardSystem&) const = default;

    static KeyboardSystem FromWords(const profiles::SystemWords& w);
    profiles::SystemWords ToWords() const;
};

// Block of profile p (offset p × 25): active profile, the lighting record (effect above
// 24 written as 0, byte 3 as 4 − speed) and the four system flags.
std::array<uint8_t, kBlockLength> BuildBlock(const profiles::LightSetting& light, const KeyboardSystem& system,
                                             uint8_t activeProfile);

// What a block read back from the keyboard says.
struct BlockReadBack {
    uint8_t effect = 0;
    uint8_t brightness = 0;
    uint8_t speed = 0; // 4 − byte 3
    uint8_t multiColor = 0;
    uint8_t red = 0, green = 0, blue = 0;
    uint16_t wFlag = 0, key6Flag = 0, winFlag = 0;
};
std::optional<BlockReadBack> ParseBlock(std::span<const uint8_t> block);

// Logical key → hardware slot (kNoSlot when its factory code is not in the key map).
using KeySlots = std::array<uint8_t, kKeys>;
KeySlots BuildKeySlots(std::span<const uint8_t> keyMap, int keyCount);
// Logical key → LED position of the keyboard (kNoSlot for keys without a slot).
KeySlots BuildKeyLeds(const KeySlots& slots, std::span<const uint8_t> keyLedTable);
// Keys the factory-code search left on kNoSlot get the slot that shows the function
// lastGiven (the profile the keyboard was last given) holds for them
// (devices::FindReassignedKeySlots). True when any key found its slot so.
bool FindReassignedKeys(std::span<const uint8_t> keyMap, int keyCount, KeySlots& slots,
                        const std::vector<profiles::KeyAssignment>& lastGiven);
// The logical key at a hardware slot (the keyboard reports presses by slot).
std::optional<int> KeyOfSlot(const KeySlots& slots, int slot);

// The key map written back: the mirror with every listed key that has a slot overwritten
// by its current assignment.
std::vector<uint8_t> BuildKeyMapImage(std::span<const uint8_t> mirror, size_t length, const KeySlots& slots,
                                      const std::vector<profiles::KeyAssignment>& keys);

// The streamed bytes of a frame: LED i goes to position keyLeds[i] (3 bytes each,
// components scaled by brightness); positions past the buffer and the filler LED are
// never written. The length is the number of mapped keys × 3.
std::vector<uint8_t> WireBytes(std::span<const lighting::LedEntry> frame, const KeySlots& keyLeds);

} // namespace devices::keyboard
