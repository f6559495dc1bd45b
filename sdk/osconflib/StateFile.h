#pragma once
// The chip's settings kept between runs, as a real chip keeps them in its own
// memory: a small JSON file, rewritten whole through a temporary file.
#include <cstdint>
#include <map>
#include <string>

namespace osconf {

struct StoredValue {
    bool isFloat = false;
    int32_t i = 0;
    float f = 0;
};

// OSCONFLIB_STATE if set, else $XDG_CONFIG_HOME (or ~/.config) + "/osConfLib/state.json".
std::string StatePath();
// Missing, unreadable or damaged files read as empty; values of the wrong shape are skipped.
std::map<std::string, StoredValue> LoadState(const std::string& path);
bool SaveState(const std::string& path, const std::map<std::string, StoredValue>& values);

} // namespace osconf
