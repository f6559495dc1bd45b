/*
 * Renumbers the macro references held in key assignments after a macro is deleted, either in a
 * vector of assignments or straight inside a profile file. RemoveMacroFromProfileFile rebuilds
 * assignment pairs from the file's KeyList, passes them through RemoveMacroFromKeys and writes
 * back only the "Assignment" members. The file is rewritten only when some key actually changed.
 */
#include "profiles/KeyList.h"

#include "profiles/JsonFile.h"

namespace profiles {

bool IsMacroKey(const KeyHalf& h) { return h.b2 == kMacroClass || h.b2 == kMacroRepeatClass; }

bool KeysUseMacro(const std::vector<KeyAssignment>& keys, int index) {
    for (const KeyAssignment& k : keys)
        if (IsMacroKey(k.current) && k.current.b1 == index) return true;
    return false;
}

bool RemoveMacroFromKeys(std::vector<KeyAssignment>& keys, int index) {
    bool changed = false;
    for (KeyAssignment& k : keys) {
        if (!IsMacroKey(k.current)) continue;
        // Example, deleting macro 2: a key on macro 2 gets its default back, a key on macro 5
        // becomes 4, and a key on macro 1 is left alone.
        if (k.current.b1 == index) {
            const uint16_t key = k.current.keyIndex;
            k.current = k.defaults;
            // Keeps the key's own position, so copying the defaults never moves the assignment
            // onto another key.
            k.current.keyIndex = key;
            changed = true;
        } else if (k.current.b1 > index) {
            --k.current.b1;
            changed = true;
        }
    }
    return changed;
}

bool RemoveMacroFromProfileFile(const std::string& path, int deviceIndex, int index) {
    JsonFile file;
    Json::Value root = file.Read(path);
    if (!root.isObject()) return false;
    // When these members are absent, Touch inserts nulls, but the list is then empty and the
    // function returns before anything is written.
    Json::Value& list = Touch(TouchAt(Touch(root, "Device"), deviceIndex), "KeyList");
    const unsigned n = JsonArraySize(list);
    if (n == 0) return false;
    std::vector<KeyAssignment> keys;
    for (unsigned i = 0; i < n; ++i) {
        const auto at = static_cast<uint16_t>(i);
        keys.push_back({KeyHalf::FromValue(at, JsonInt(Get(list[i], "Assignment"))),
                        KeyHalf::FromValue(at, JsonInt(Get(list[i], "DefaultAssignment")))});
    }
    if (!RemoveMacroFromKeys(keys, index)) return false;
    // DefaultAssignment and all other members of each entry stay exactly as they were read.
    for (unsigned i = 0; i < n; ++i) Put(list[i], "Assignment") = keys[i].current.Value();
    return file.Write(path, root) == 0;
}

} // namespace profiles
