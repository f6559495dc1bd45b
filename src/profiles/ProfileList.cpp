/*
 * Keeps a family's profile list in memory (names_, selected_, selectedId_) as a copy of
 * "profilelist" and "profileselect" in the list file. Every change rereads the list file, edits it
 * and writes it back, then writes the profile file named by the element's ID. InitProfiles must
 * run first, because most methods check indexes against names_. IsProfileOfFamily compares the
 * member names of "Device"[0] with those of the family's default-data file and of the files beside
 * it.
 */
#include "profiles/ProfileList.h"

#include "profiles/ProfileId.h"

#include <unistd.h>
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <set>

namespace profiles {

namespace {

// Only ASCII A-Z is lowered; UTF-8 bytes pass through unchanged, so names match without regard to
// case only in ASCII.
char Lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

// An empty path counts as absent, so an ID that ProfilePath rejects is never taken because of a
// file.
bool FileExists(const std::string& path) { return !path.empty() && ::access(path.c_str(), F_OK) == 0; }

} // namespace

namespace {
// Empty when "Device"[0] is missing or is not an object.
std::set<std::string> DeviceMembers(const Json::Value& file) {
    std::set<std::string> out;
    const Json::Value& d = GetAt(Get(file, "Device"), 0);
    if (d.isObject())
        for (const std::string& m : d.getMemberNames()) out.insert(m);
    return out;
}
} // namespace

// Reads the default-data file and every sibling ".Json" file on each call.
bool IsProfileOfFamily(const Json::Value& file, const std::string& templatePath, std::string* why) {
    auto fail = [why](std::string text) {
        if (why) *why = std::move(text);
        return false;
    };
    if (!file.isObject() || !Get(file, "profilename").isString() || !Get(file, "profileUUID").isString())
        return fail("not a profile file");
    const std::set<std::string> own = DeviceMembers(ReadJson(templatePath));
    const std::set<std::string> has = DeviceMembers(file);
    for (const std::string& m : own)
        if (!has.count(m)) return fail("it lacks \"" + m + "\"");
    // Members that another family's defaults hold and ours do not mark that family's profile.
    const std::filesystem::path ownPath(templatePath);
    std::error_code ec;
    // With ec, a folder that cannot be read gives no entries instead of throwing, so only the
    // checks above apply.
    for (const auto& entry : std::filesystem::directory_iterator(ownPath.parent_path(), ec)) {
        // The extension compare is case-sensitive: only names ending exactly in ".Json" are read.
        if (entry.path().extension() != ".Json" || entry.path().filename() == ownPath.filename()) continue;
        for (const std::string& m : DeviceMembers(ReadJson(entry.path().string())))
            if (!own.count(m) && has.count(m)) return fail("it holds \"" + m + "\" of another device");
    }
    return true;
}

bool CProfileListStore::SameName(const std::string& a, const std::string& b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (Lower(a[i]) != Lower(b[i])) return false;
    return true;
}

void CProfileListStore::SetFolders(const std::string& folder, const std::string& templatePath) {
    folder_ = folder;
    // "data" becomes "data/"; an empty folder stays empty, so paths are relative.
    if (!folder_.empty() && folder_.back() != '/') folder_ += '/';
    templatePath_ = templatePath;
}

std::string CProfileListStore::ProfilePath(const std::string& id) const {
    return IsSafeId(id) ? folder_ + id + ".Json" : std::string();
}

std::vector<ProfileEntry> CProfileListStore::ReadEntries() const {
    std::vector<ProfileEntry> out;
    const Json::Value list = ReadList();
    const Json::Value& items = Get(list, "profilelist");
    for (unsigned i = 0; i < JsonArraySize(items); ++i)
        out.push_back({JsonString(Get(items[i], "profilename")), JsonString(Get(items[i], "profileUUID"))});
    return out;
}

// except lets the profile at that index keep its own name, for example when a rename only changes
// case.
bool CProfileListStore::NameTaken(const std::string& name, int except) const {
    for (int i = 0; i < Count(); ++i)
        if (i != except && SameName(names_[i], name)) return true;
    return false;
}

// An ID is taken when a list element holds it or a file with that name already exists.
std::string CProfileListStore::NewId(const Json::Value& list) const {
    const Json::Value& items = Get(list, "profilelist");
    return MakeUniqueId([&](const std::string& id) {
        for (unsigned i = 0; i < JsonArraySize(items); ++i)
            if (JsonString(Get(items[i], "profileUUID")) == id) return true;
        return FileExists(ProfilePath(id));
    });
}

Json::Value CProfileListStore::NewElement(const std::string& name, const std::string& id) {
    Json::Value e(Json::objectValue);
    e["profilename"] = name;
    e["profileUUID"] = id;
    e["profileislink"] = 0;
    e["profilelinkmame"] = "";
    return e;
}

std::string CProfileListStore::IdAt(const Json::Value& list, int index) const {
    return JsonString(Get(GetAt(Get(list, "profilelist"), index), "profileUUID"));
}

int CProfileListStore::InitProfiles() {
    names_.clear();
    selected_ = -1;
    selectedId_.clear();

    Json::Value list = ReadList();
    // A missing or empty list gets one "profile1" built from the default-data file.
    if (JsonArraySize(Get(list, "profilelist")) == 0) {
        // A list member of the wrong kind is replaced; keep the file it came from.
        const bool damaged = !Get(list, "profilelist").isNull() && !Get(list, "profilelist").isArray();
        if (!list.isObject()) list = Json::Value(Json::objectValue);
        list["profilelist"] = Json::Value(Json::arrayValue);
        const std::string id = NewId(list);
        list["profilelist"].append(NewElement("profile1", id));
        list["profileselect"] = 0;
        if (damaged) jsonFile_.WriteOverDamaged(ListPath(), list);
        else WriteList(list);
        Json::Value t = jsonFile_.Read(templatePath_);
        Put(t, "profilename") = "profile1";
        Put(t, "profileUUID") = id;
        jsonFile_.Write(ProfilePath(id), t);
    }

    const Json::Value& items = list["profilelist"];
    for (unsigned i = 0; i < items.size(); ++i) names_.push_back(JsonString(Get(items[i], "profilename")));

    // A stored selection outside the list would index past it.
    const int stored = JsonInt(Get(list, "profileselect"));
    // Count() is at least 1 here, so the range is valid: a stored 7 with three profiles selects 2.
    SelectProfile(std::clamp(stored, 0, Count() - 1));
    return selected_;
}

// Writes the list file even when index is already selected.
bool CProfileListStore::SelectProfile(int index) {
    if (index < 0 || index >= Count()) return false;
    selected_ = index;
    Json::Value list = ReadList();
    Put(list, "profileselect") = index;
    selectedId_ = IdAt(list, index);
    WriteList(list);
    return true;
}

// The new element goes at names_.size() - 1, so the file's array must be as long as names_. The
// content's own name and UUID are replaced.
int CProfileListStore::AppendProfile(const std::string& name, const Json::Value& content, bool select) {
    Json::Value list = ReadList();
    const std::string id = NewId(list);
    names_.push_back(name);
    const int index = Count() - 1;
    PutAt(Put(list, "profilelist"), index) = NewElement(name, id);
    if (select) list["profileselect"] = index;
    WriteList(list);
    Json::Value file = content;
    Put(file, "profilename") = name;
    Put(file, "profileUUID") = id;
    jsonFile_.Write(ProfilePath(id), file);
    return index;
}

int CProfileListStore::AddProfile() {
    // Returns -1 once kMaxProfiles (50) exist.
    if (Count() >= kMaxProfiles) return -1;
    std::string name;
    // Picks the lowest free number: with "profile1" and "profile3" present the name is "profile2".
    for (int n = 1;; ++n) {
        name = "profile" + std::to_string(n);
        if (!NameTaken(name)) break;
    }
    // The list names the new profile as selected; the active one changes at the next start.
    return AppendProfile(name, jsonFile_.Read(templatePath_), true);
}

int CProfileListStore::CopyProfile() {
    const int s = selected_;
    if (s < 0 || s >= Count()) return -1;
    // The new profile is not selected; if "A copy" is taken the name becomes "A copy copy".
    std::string name = names_[s] + " copy";
    while (NameTaken(name)) name += " copy";
    const Json::Value list = ReadList();
    const std::string sourcePath = ProfilePath(IdAt(list, s));
    const Json::Value source = sourcePath.empty() ? Json::Value() : jsonFile_.Read(sourcePath);
    return AppendProfile(name, source, false);
}

std::string ImportedProfileName(const std::string& raw) {
    std::string name;
    int chars = 0;
    // Counts characters, not bytes, and stops after kMaxProfileNameChars.
    for (size_t i = 0; i < raw.size() && chars < kMaxProfileNameChars;) {
        const unsigned char c = static_cast<unsigned char>(raw[i]);
        // The lead byte gives the length: 0xxxxxxx 1, 110xxxxx 2, 1110xxxx 3, 11110xxx 4; a
        // continuation byte or a bad lead gives 0.
        const size_t len = c < 0x80 ? 1 : (c >> 5) == 0x6 ? 2 : (c >> 4) == 0xE ? 3 : (c >> 3) == 0x1E ? 4 : 0;
        const std::string seq = len && i + len <= raw.size() ? raw.substr(i, len) : std::string();
        if (seq.empty() || !IsValidUtf8(seq)) {
            ++i; // a stray byte: left out alone, whatever follows it is looked at again
            continue;
        }
        i += len;
        // Drops C0 controls, DEL, and U+0080..U+009F, whose UTF-8 form is C2 80..C2 9F.
        const bool control = c < 0x20 || c == 0x7F || (c == 0xC2 && static_cast<unsigned char>(seq[1]) < 0xA0);
        if (control) continue;
        name += seq;
        ++chars;
    }
    // Spaces left at either end by what was removed would make a name that looks empty.
    const size_t first = name.find_first_not_of(' ');
    if (first == std::string::npos) return "profile";
    // Only spaces are trimmed; other whitespace stays.
    return name.substr(first, name.find_last_not_of(' ') - first + 1);
}

int CProfileListStore::ImportProfile(const std::string& path) {
    const Json::Value source = jsonFile_.Read(path);
    // Both members must exist, of any type; AppendProfile overwrites them.
    if (!source.isObject() || !source.isMember("profilename") || !source.isMember("profileUUID")) return -1;
    std::string name = ImportedProfileName(JsonString(source["profilename"]));
    // Suffixes pile up: "A" taken gives "A(1)", and if that is taken too, "A(1)(2)".
    for (int n = 1; NameTaken(name); ++n) name += "(" + std::to_string(n) + ")";
    return AppendProfile(name, source, false);
}

int CProfileListStore::DeleteProfile() {
    const int s = selected_;
    if (s < 0 || s >= Count() || Count() < 2) return -1;
    // After removing the first profile, index 0 holds what was second; otherwise the previous one
    // is selected.
    const int next = s == 0 ? 0 : s - 1;
    Json::Value list = ReadList();
    const std::string path = ProfilePath(IdAt(list, s));
    Json::Value& items = Put(list, "profilelist");
    if (items.isArray() && static_cast<unsigned>(s) < items.size()) {
        Json::Value removed;
        items.removeIndex(static_cast<Json::ArrayIndex>(s), &removed);
    }
    // The file is removed before the list is written, and a failed remove is ignored.
    if (!path.empty()) std::remove(path.c_str());
    list["profileselect"] = next;
    WriteList(list);
    names_.erase(names_.begin() + s);
    selected_ = next;
    selectedId_ = IdAt(list, next);
    return next;
}

bool CProfileListStore::ExportProfileAt(int index, const std::string& path) const {
    if (index < 0 || index >= Count() || path.empty()) return false;
    const std::string source = ProfilePath(IdAt(ReadList(), index));
    if (source.empty()) return false;
    const Json::Value file = jsonFile_.Read(source);
    if (file.isNull()) return false;
    // Write returning 0 means success, as everywhere in this file.
    return jsonFile_.Write(path, file) == 0;
}

int CProfileListStore::IndexOf(const std::string& name) const {
    for (int i = 0; i < Count(); ++i)
        if (SameName(names_[static_cast<size_t>(i)], name)) return i;
    return -1;
}

bool CProfileListStore::ResetProfileAt(int index) {
    if (index < 0 || index >= Count()) return false;
    const Json::Value list = ReadList();
    const Json::Value& item = GetAt(Get(list, "profilelist"), index);
    const std::string id = JsonString(Get(item, "profileUUID"));
    const std::string path = ProfilePath(id);
    if (path.empty()) return false;
    // Read the factory data first: without it the user's file stays as it is.
    Json::Value t = jsonFile_.Read(templatePath_);
    if (!t.isObject()) return false;
    t["profilename"] = JsonString(Get(item, "profilename"));
    t["profileUUID"] = id;
    // For kind 7 the old file's custom equaliser members are copied into the new "Device"[0];
    // other members come from the default-data file.
    if (kind_ == 7) {
        const Json::Value old = jsonFile_.Read(path);
        const Json::Value& device = GetAt(Get(old, "Device"), 0);
        for (const char* key : {"CustomEQNameInfo", "CustomEQHzValueInfo"}) {
            const Json::Value& kept = Get(device, key);
            if (!kept.isNull()) Put(PutAt(Put(t, "Device"), 0), key) = kept;
        }
    }
    return jsonFile_.Write(path, t) == 0;
}

int CProfileListStore::RenameProfile(const std::string& name) {
    const int s = selected_;
    if (s < 0 || s >= Count() || name.empty()) return -1;
    // A clash changes nothing and returns 0.
    if (NameTaken(name, s)) return 0;
    names_[s] = name;
    Json::Value list = ReadList();
    // The list is written first; the profile file is updated only when the ID gives a valid path.
    Put(PutAt(Put(list, "profilelist"), s), "profilename") = name;
    WriteList(list);
    const std::string path = ProfilePath(IdAt(list, s));
    if (!path.empty()) {
        Json::Value file = jsonFile_.Read(path);
        Put(file, "profilename") = name;
        jsonFile_.Write(path, file);
    }
    return 1;
}

} // namespace profiles
