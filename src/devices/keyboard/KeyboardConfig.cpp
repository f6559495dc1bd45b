/*
 * Converts between keyboard settings and the bytes the keyboard reads and writes: the
 * configuration block, the key map and the per-key light frame. Key handling runs in order.
 * BuildKeySlots finds each logical key's slot by its factory code, and FindReassignedKeys fills
 * slots for keys given other functions since. BuildKeyLeds, BuildKeyMapImage and WireBytes then
 * use the resulting KeySlots. kNoSlot marks a key with no slot throughout, so the slot searches
 * cover at most slots 0..254.
 */
#include "devices/keyboard/KeyboardConfig.h"

#include "devices/KeySlotSearch.h"

#include <algorithm>

namespace devices::keyboard {

// clang-format off
const std::array<KeyCode, kKeys> kDefaultKeyCodes = {{
    {0x20,0,41}, {0x20,0,58}, {0x20,0,59}, {0x20,0,60}, {0x20,0,61}, {0x20,0,62}, {0x20,0,63}, {0x20,0,64},
    {0x20,0,65}, {0x20,0,66}, {0x20,0,67}, {0x20,0,68}, {0x20,0,69}, {0x20,0,70}, {0x20,0,71}, {0x20,0,72},
    {0xA0,27,0}, {0xA0,36,0}, {0x20,0,0}, {0x20,0,0}, {0x20,0,0}, {0x20,0,53}, {0x20,0,30}, {0x20,0,31},
    {0x20,0,32}, {0x20,0,33}, {0x20,0,34}, {0x20,0,35}, {0x20,0,36}, {0x20,0,37}, {0x20,0,38}, {0x20,0,39},
    {0x20,0,45}, {0x20,0,46}, {0x20,0,42}, {0x20,0,73}, {0x20,0,74}, {0x20,0,75}, {0x20,0,83}, {0x20,0,84},
    {0x20,0,85}, {0x20,0,86}, {0x20,0,43}, {0x20,0,20}, {0x20,0,26}, {0x20,0,8}, {0x20,0,21}, {0x20,0,23},
    {0x20,0,28}, {0x20,0,24}, {0x20,0,12}, {0x20,0,18}, {0x20,0,19}, {0x20,0,47}, {0x20,0,48}, {0x20,0,49},
    {0x20,0,76}, {0x20,0,77}, {0x20,0,78}, {0x20,0,95}, {0x20,0,96}, {0x20,0,97}, {0x20,0,0}, {0x20,0,57},
    {0x20,0,4}, {0x20,0,22}, {0x20,0,7}, {0x20,0,9}, {0x20,0,10}, {0x20,0,11}, {0x20,0,13}, {0x20,0,14},
    {0x20,0,15}, {0x20,0,51}, {0x20,0,52}, {0x20,0,40}, {0x20,0,92}, {0x20,0,93}, {0x20,0,94}, {0x20,0,138},
    {0x20,0,139}, {0x20,0,144}, {0x20,0,145}, {0x20,0,136}, {0x20,2,0}, {0x20,0,29}, {0x20,0,27}, {0x20,0,6},
    {0x20,0,25}, {0x20,0,5}, {0x20,0,17}, {0x20,0,16}, {0x20,0,54}, {0x20,0,55}, {0x20,0,56}, {0x20,32,0},
    {0x20,0,82}, {0x20,0,89}, {0x20,0,90}, {0x20,0,91}, {0x20,0,135}, {0x20,0,137}, {0x20,0,100}, {0x20,0,133},
    {0x20,0,0}, {0x20,1,0}, {0x20,8,0}, {0x20,4,0}, {0x20,0,44}, {0x20,64,0}, {0xA0,1,0}, {0x20,0,101},
    {0x20,16,0}, {0x20,0,80}, {0x20,0,81}, {0x20,0,79}, {0x20,0,98}, {0x20,0,99}, {0x20,0,88}, {0x20,0,87},
    {0xD0,162,1}, {0xD0,162,2}, {0xD0,162,3}, {0xD0,162,4}, {0xD0,162,5}, {0x20,128,0},
}};
// clang-format on

KeyboardSystem KeyboardSystem::FromWords(const profiles::SystemWords& w) {
    auto low = [](uint32_t v) { return static_cast<uint16_t>(v & 0xFFFFu); };
    auto high = [](uint32_t v) { return static_cast<uint16_t>(v >> 16); };
    return {low(w.system1), high(w.system1), low(w.system2), high(w.system2), low(w.system3), high(w.system3)};
}

profiles::SystemWords KeyboardSystem::ToWords() const {
    // Each word is its high field shifted up 16 bits and ORed with its low field; repeatDelay 2
    // and repeat 5 give 0x00020005.
    return {static_cast<uint32_t>(repeatDelay) << 16 | repeat, static_cast<uint32_t>(pollingRate) << 16 | key6Flag,
            static_cast<uint32_t>(winFlag) << 16 | wFlag};
}

std::array<uint8_t, kBlockLength> BuildBlock(const profiles::LightSetting& light, const KeyboardSystem& system,
                                             uint8_t activeProfile) {
    std::array<uint8_t, kBlockLength> b{};
    b[0] = activeProfile;
    // Effects above kMaxEffect are sent as effect 0.
    b[1] = light.mode > kMaxEffect ? 0 : light.mode;
    b[2] = light.brightness;
    // Speed is stored as 4 - speed, so speed 1 becomes 3; ParseBlock undoes it the same way.
    b[3] = static_cast<uint8_t>(4 - light.speed);
    b[4] = light.direction;
    b[5] = light.multiColor;
    b[6] = light.red;
    b[7] = light.green;
    b[8] = light.blue;
    b[19] = static_cast<uint8_t>(system.wFlag);
    b[20] = static_cast<uint8_t>(system.key6Flag);
    b[21] = static_cast<uint8_t>(system.winFlag);
    b[22] = static_cast<uint8_t>(system.pollingRate);
    return b;
}

std::optional<BlockReadBack> ParseBlock(std::span<const uint8_t> b) {
    // A block shorter than kBlockLength gives nullopt instead of being read past its end.
    if (b.size() < static_cast<size_t>(kBlockLength)) return std::nullopt;
    BlockReadBack r;
    r.effect = b[1];
    r.brightness = b[2];
    r.speed = static_cast<uint8_t>(4 - b[3]);
    r.multiColor = b[5];
    r.red = b[6];
    r.green = b[7];
    r.blue = b[8];
    r.wFlag = b[19];
    r.key6Flag = b[20];
    r.winFlag = b[21];
    return r;
}

KeySlots BuildKeySlots(std::span<const uint8_t> keyMap, int keyCount) {
    KeySlots slots;
    slots.fill(kNoSlot);
    // Slots are bounded by keyCount and by the number of whole three-byte entries in keyMap; a
    // negative keyCount counts as 0.
    const size_t usable = std::min(static_cast<size_t>(std::max(keyCount, 0)), keyMap.size() / 3);
    // Slot 255 would read as "no slot": the key map's slots are 0..254.
    const size_t count = std::min<size_t>(usable, kNoSlot);
    for (size_t j = 0; j < slots.size(); ++j) {
        const KeyCode& k = kDefaultKeyCodes[j];
        for (size_t s = 0; s < count; ++s) {
            // The first slot showing the key's factory code wins. Keys that share a factory code,
            // such as the {0x20,0,0} entries, each get that same first slot.
            if (keyMap[3 * s] == k.type && keyMap[3 * s + 1] == k.code && keyMap[3 * s + 2] == k.param) {
                slots[j] = static_cast<uint8_t>(s);
                break;
            }
        }
    }
    return slots;
}

KeySlots BuildKeyLeds(const KeySlots& slots, std::span<const uint8_t> keyLedTable) {
    KeySlots leds;
    leds.fill(kNoSlot);
    for (size_t j = 0; j < slots.size(); ++j)
        if (slots[j] != kNoSlot && slots[j] < keyLedTable.size()) leds[j] = keyLedTable[slots[j]];
    return leds;
}

std::optional<int> KeyOfSlot(const KeySlots& slots, int slot) {
    // Negative slots and slots of 255 or more match no key, so they return nullopt without a
    // search.
    if (slot < 0 || slot >= kNoSlot) return std::nullopt;
    for (size_t j = 0; j < slots.size(); ++j)
        if (slots[j] == slot) return static_cast<int>(j);
    return std::nullopt;
}

bool FindReassignedKeys(std::span<const uint8_t> keyMap, int keyCount, KeySlots& slots,
                        const std::vector<profiles::KeyAssignment>& lastGiven) {
    const size_t usable = std::min(static_cast<size_t>(std::max(keyCount, 0)), keyMap.size() / 3);
    // Known slots are copied in so the search counts them as held and only fills keys still at -1.
    std::vector<int> slotOfKey(slots.size(), -1);
    for (size_t j = 0; j < slots.size(); ++j)
        if (slots[j] != kNoSlot) slotOfKey[j] = slots[j];
    // Slot 255 would read as "no slot", as in BuildKeySlots.
    devices::FindReassignedKeySlots(keyMap.data(), std::min<size_t>(usable, kNoSlot), lastGiven, slotOfKey);
    bool found = false;
    for (size_t j = 0; j < slots.size(); ++j) {
        // Only keys that had no slot before and have one now are written, so found is true only
        // when the search added a slot.
        if (slots[j] != kNoSlot || slotOfKey[j] < 0) continue;
        slots[j] = static_cast<uint8_t>(slotOfKey[j]);
        found = true;
    }
    return found;
}

std::vector<uint8_t> BuildKeyMapImage(std::span<const uint8_t> mirror, size_t length, const KeySlots& slots,
                                      const std::vector<profiles::KeyAssignment>& keys) {
    std::vector<uint8_t> image(length, 0);
    // The image starts as the mirror, cut or zero-padded to length, so slots with no assignment
    // keep their current bytes.
    std::copy_n(mirror.begin(), std::min(length, mirror.size()), image.begin());
    for (size_t j = 0; j < keys.size() && j < slots.size(); ++j) {
        if (slots[j] == kNoSlot) continue;
        const size_t at = 3 * static_cast<size_t>(slots[j]);
        // A slot whose three bytes would not lie inside length is skipped.
        if (at + 2 >= length) continue;
        image[at] = keys[j].current.b2;
        image[at + 1] = keys[j].current.b1;
        image[at + 2] = keys[j].current.b0;
    }
    return image;
}

std::vector<uint8_t> WireBytes(std::span<const lighting::LedEntry> frame, const KeySlots& keyLeds) {
    const size_t mapped =
        static_cast<size_t>(std::count_if(keyLeds.begin(), keyLeds.end(), [](uint8_t p) { return p != kNoSlot; }));
    // The buffer holds three bytes per key that has an LED, capped at kWireSize; 40 mapped keys
    // give 120 bytes when that is under the cap.
    std::vector<uint8_t> out(std::min(mapped * 3, kWireSize), 0);
    for (size_t i = 0; i < frame.size() && i < keyLeds.size(); ++i) {
        const size_t p = keyLeds[i];
        // The device's table may name any position: one past the buffer is skipped.
        if (p == kNoSlot || i == lighting::kFillerLed || 3 * p + 2 >= out.size()) continue;
        const lighting::LedEntry& e = frame[i];
        // Each component is scaled by the entry's fourth value and written at LED position p, not
        // at key index i.
        for (size_t c = 0; c < 3; ++c) out[3 * p + c] = lighting::Scale(e[c], e[3]);
    }
    return out;
}

} // namespace devices::keyboard
