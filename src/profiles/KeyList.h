#pragma once
// Keys that run macros: a key whose current assignment is of class 0x70 or 0x71 names a
// macro by its index in the device's macro list, so deleting a macro renumbers them.
#include "profiles/ProfileData.h"

#include <string>
#include <vector>

namespace profiles {

inline constexpr uint8_t kMacroClass = 0x70, kMacroRepeatClass = 0x71;

bool IsMacroKey(const KeyHalf& h);
// Whether any key runs macro index.
bool KeysUseMacro(const std::vector<KeyAssignment>& keys, int index);
// After macro index is deleted: keys that ran it get their defaults back, keys that ran
// a later macro follow it down by one. True when any key changed.
bool RemoveMacroFromKeys(std::vector<KeyAssignment>& keys, int index);
// The same for the key list of "Device"[deviceIndex] in a profile file (read, changed,
// written back whole). True when the file changed.
bool RemoveMacroFromProfileFile(const std::string& path, int deviceIndex, int index);

} // namespace profiles
