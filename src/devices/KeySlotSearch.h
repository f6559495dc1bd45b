#pragma once
// Which hardware slot of a device's key map holds which logical key. The slots are found
// by each key's factory code; a key given another function earlier no longer shows that
// code, so it is found by the function it was last given instead, where that cannot be
// mistaken for another key's slot. Header-only: any key list whose entries have `current`
// and `defaults` halves with bytes b2, b1, b0 will do.
#include <cstddef>
#include <cstdint>
#include <vector>

namespace devices {

// keyMap: slotCount entries of three bytes. slotOfKey[j]: key j's slot from the factory-code
// search, -1 for none. A key without a slot gets the one slot no other key holds that shows
// lastGiven[j].current, unless that function is some key's factory code (that key's own
// slot would show it too) or shows in more than one free slot.
template <class KeyList>
void FindReassignedKeySlots(const uint8_t* keyMap, size_t slotCount, const KeyList& lastGiven,
                            std::vector<int>& slotOfKey) {
    auto shows = [&](size_t s, const auto& h) {
        const uint8_t* e = keyMap + 3 * s;
        return e[0] == h.b2 && e[1] == h.b1 && e[2] == h.b0;
    };
    auto sameCode = [](const auto& a, const auto& b) { return a.b2 == b.b2 && a.b1 == b.b1 && a.b0 == b.b0; };
    std::vector<bool> held(slotCount, false);
    for (int s : slotOfKey)
        if (s >= 0 && static_cast<size_t>(s) < slotCount) held[static_cast<size_t>(s)] = true;
    for (size_t j = 0; j < slotOfKey.size() && j < lastGiven.size(); ++j) {
        if (slotOfKey[j] >= 0) continue;
        const auto& given = lastGiven[j].current;
        bool factory = false;
        for (const auto& k : lastGiven) factory = factory || sameCode(k.defaults, given);
        if (factory) continue;
        int found = -1, count = 0;
        for (size_t s = 0; s < slotCount; ++s)
            if (!held[s] && shows(s, given) && count++ == 0) found = static_cast<int>(s);
        if (count != 1) continue;
        held[static_cast<size_t>(found)] = true;
        slotOfKey[j] = found;
    }
}

} // namespace devices
