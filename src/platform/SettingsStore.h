#pragma once
// The program's own small store of per-user values (what the desktop the program was
// first written for kept in its registry): "registry.ini" in the app-data folder, with
// [group] sections of name=value lines. A group exists once a value was written to it.
// Lines the program does not own are kept as they are.
#include <optional>
#include <string>

namespace platform {

class SettingsStore {
public:
    // path: the store file; empty for AppDataFolder() + "registry.ini".
    explicit SettingsStore(std::string path = {});

    const std::string& Path() const { return path_; }
    bool HasGroup(const std::string& group) const;
    // The value, or nothing when the group or the name is missing. At most 520 bytes are
    // read of a value; longer text is cut there.
    std::optional<std::string> Read(const std::string& group, const std::string& name) const;
    // Creates the file and the group when needed; false when it cannot be written.
    bool Write(const std::string& group, const std::string& name, const std::string& value);

private:
    std::string path_;
};

// The group of the program's own values.
inline constexpr const char* kProgramKey = "HKCU/SOFTWARE/Zandri Gaming Mouse";
inline constexpr size_t kMaxStoredValue = 520;

} // namespace platform
