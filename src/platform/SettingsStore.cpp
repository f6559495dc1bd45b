#include "platform/SettingsStore.h"

#include "platform/AtomicFile.h"
#include "platform/Folders.h"

#include <sstream>
#include <vector>

namespace platform {

namespace {

std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> out;
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        out.push_back(line);
    }
    return out;
}

std::string Trim(const std::string& s) {
    const size_t b = s.find_first_not_of(" \t");
    if (b == std::string::npos) return {};
    const size_t e = s.find_last_not_of(" \t");
    return s.substr(b, e - b + 1);
}

bool IsGroup(const std::string& line, std::string* name = nullptr) {
    const std::string t = Trim(line);
    if (t.size() < 2 || t.front() != '[' || t.back() != ']') return false;
    if (name) *name = t.substr(1, t.size() - 2);
    return true;
}

// name=value of a line (false for comments, groups and other lines).
bool IsValue(const std::string& line, std::string& name, std::string& value) {
    const std::string t = Trim(line);
    if (t.empty() || t[0] == ';' || t[0] == '#' || t[0] == '[') return false;
    const size_t eq = t.find('=');
    if (eq == std::string::npos) return false;
    name = Trim(t.substr(0, eq));
    value = Trim(t.substr(eq + 1));
    return true;
}

} // namespace

SettingsStore::SettingsStore(std::string path)
    : path_(path.empty() ? AppDataFolder() + "registry.ini" : std::move(path)) {}

bool SettingsStore::HasGroup(const std::string& group) const {
    const auto text = ReadWholeFile(path_);
    if (!text) return false;
    std::string g;
    for (const std::string& line : Lines(*text))
        if (IsGroup(line, &g) && g == group) return true;
    return false;
}

std::optional<std::string> SettingsStore::Read(const std::string& group, const std::string& name) const {
    const auto text = ReadWholeFile(path_);
    if (!text) return std::nullopt;
    std::string current, n, v;
    for (const std::string& line : Lines(*text)) {
        if (IsGroup(line, &current)) continue;
        if (current == group && IsValue(line, n, v) && n == name) return v.substr(0, kMaxStoredValue);
    }
    return std::nullopt;
}

bool SettingsStore::Write(const std::string& group, const std::string& name, const std::string& value) {
    std::vector<std::string> lines;
    if (const auto text = ReadWholeFile(path_)) lines = Lines(*text);
    std::string current, n, v;
    int groupEnd = -1; // the line after the group's last line
    bool inGroup = false, done = false;
    for (size_t i = 0; i < lines.size() && !done; ++i) {
        if (IsGroup(lines[i], &current)) {
            inGroup = current == group;
            if (inGroup) groupEnd = static_cast<int>(i) + 1;
            continue;
        }
        if (!inGroup) continue;
        if (!Trim(lines[i]).empty()) groupEnd = static_cast<int>(i) + 1;
        if (IsValue(lines[i], n, v) && n == name) {
            lines[i] = name + "=" + value;
            done = true;
        }
    }
    if (!done) {
        if (groupEnd < 0) {
            if (!lines.empty() && !Trim(lines.back()).empty()) lines.emplace_back();
            lines.push_back("[" + group + "]");
            groupEnd = static_cast<int>(lines.size());
        }
        lines.insert(lines.begin() + groupEnd, name + "=" + value);
    }
    std::string out;
    for (const std::string& line : lines) out += line + "\n";
    return WriteFileAtomic(path_, out);
}

} // namespace platform
