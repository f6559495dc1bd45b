/*
 * Finds each default key code in the device's key map, refreshes those slots after a remap, and
 * writes assignments back into a key-map image. The key map is read as packed 3-byte entries. A
 * KeyIndexMap links each position in kDefaultKeyCodes to its slot, or to kNoSlot.
 */
#include "devices/mouse/MouseKeys.h"

#include "devices/KeySlotSearch.h"

#include <algorithm>
#include <cstring>

namespace devices::mouse {

KeyIndexMap BuildKeyIndexMap(const uint8_t* keyMap, size_t keyMapLength, int keyCount) {
    KeyIndexMap map;
    // Only whole 3-byte entries that lie within both keyCount and the buffer are scanned; a null
    // map or a negative count scans none.
    const size_t slots = keyMap ? std::min(static_cast<size_t>(std::max(keyCount, 0)), keyMapLength / 3) : 0;
    for (size_t j = 0; j < kDefaultKeyCodes.size(); ++j) {
        const KeyCode& k = kDefaultKeyCodes[j];
        int slot = kNoSlot;
        // The first matching slot wins, so duplicate entries resolve to the lowest slot.
        for (size_t s = 0; s < slots; ++s) {
            const uint8_t* e = keyMap + 3 * s;
            if (e[0] == k.type && e[1] == k.code && e[2] == k.param) {
                slot = static_cast<int>(s);
                break;
            }
        }
        map[static_cast<int>(j)] = slot;
    }
    return map;
}

void FindReassignedKeys(const uint8_t* keyMap, size_t keyMapLength, int keyCount, KeyIndexMap& keyIndexMap,
                        const std::vector<profiles::KeyAssignment>& lastGiven) {
    const size_t slots = keyMap ? std::min(static_cast<size_t>(std::max(keyCount, 0)), keyMapLength / 3) : 0;
    std::vector<int> slotOfKey(kDefaultKeyCodes.size(), -1);
    for (size_t j = 0; j < slotOfKey.size(); ++j) {
        auto it = keyIndexMap.find(static_cast<int>(j));
        if (it != keyIndexMap.end() && it->second != kNoSlot) slotOfKey[j] = it->second;
    }
    // Keys without a slot go in as -1. Only results of 0 or more are written back, so the other
    // entries keep their previous values.
    devices::FindReassignedKeySlots(keyMap, slots, lastGiven, slotOfKey);
    for (size_t j = 0; j < slotOfKey.size(); ++j)
        if (slotOfKey[j] >= 0) keyIndexMap[static_cast<int>(j)] = slotOfKey[j];
}

std::vector<uint8_t> BuildKeyMapImage(const uint8_t* mirror, size_t mirrorLength, size_t length,
                                      const KeyIndexMap& keyIndexMap,
                                      const std::vector<profiles::KeyAssignment>& keyList) {
    std::vector<uint8_t> image(length, 0);
    // Starting from the mirror keeps the bytes of slots that get no assignment; a shorter mirror
    // leaves the rest zero.
    if (mirror) std::memcpy(image.data(), mirror, std::min(length, mirrorLength));
    for (size_t j = 0; j < keyList.size(); ++j) {
        const auto it = keyIndexMap.find(static_cast<int>(j));
        if (it == keyIndexMap.end() || it->second == kNoSlot || it->second < 0) continue;
        const size_t at = 3 * static_cast<size_t>(it->second);
        // Skips a slot whose three bytes would not all fit in the image.
        if (at + 2 >= length) continue;
        const auto& a = keyList[j].current;
        // The bytes go in reverse order: b2 first, then b1, then b0.
        image[at] = a.b2;
        image[at + 1] = a.b1;
        image[at + 2] = a.b0;
    }
    return image;
}

bool ValidateMacroKeys(std::vector<profiles::KeyAssignment>& keyList, size_t macroCount) {
    bool changed = false;
    for (auto& k : keyList) {
        const bool macro = k.current.b2 == kMacroClassA || k.current.b2 == kMacroClassB;
        // Only macro assignments whose macro number b1 is not below macroCount, and that differ
        // from their defaults, are reset to the defaults; the function returns whether any
        // changed.
        if (!macro || k.current.b1 < macroCount) continue;
        const bool same =
            k.current.b2 == k.defaults.b2 && k.current.b1 == k.defaults.b1 && k.current.b0 == k.defaults.b0;
        if (same) continue;
        k.current.b2 = k.defaults.b2;
        k.current.b1 = k.defaults.b1;
        k.current.b0 = k.defaults.b0;
        changed = true;
    }
    return changed;
}

} // namespace devices::mouse
