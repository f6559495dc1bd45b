/*
 * Persists property values as JSON of the form values → key → {float, value}, using JsonCpp.
 * StatePath picks the location from the environment. LoadState keeps whatever entries parse.
 * SaveState writes the whole map to a sibling .tmp file and renames it over the target.
 */
#include "osconflib/StateFile.h"

#include <json/json.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace osconf {

std::string StatePath() {
    if (const char* p = std::getenv("OSCONFLIB_STATE"); p && *p) return p;
    std::string base;
    if (const char* x = std::getenv("XDG_CONFIG_HOME"); x && *x) base = x;
    else if (const char* h = std::getenv("HOME"); h && *h) base = std::string(h) + "/.config";
    else return {};
    return base + "/osConfLib/state.json";
}

std::map<std::string, StoredValue> LoadState(const std::string& path) {
    std::map<std::string, StoredValue> out;
    if (path.empty()) return out;
    std::ifstream in(path);
    if (!in) return out;
    Json::Value root;
    Json::CharReaderBuilder b;
    std::string errors;
    if (!Json::parseFromStream(b, in, &root, &errors) || !root.isObject()) return out;
    const Json::Value& values = root["values"];
    if (!values.isObject()) return out;
    for (const std::string& key : values.getMemberNames()) {
        const Json::Value& v = values[key];
        if (!v.isObject() || !v["value"].isNumeric()) continue;
        StoredValue s;
        // A missing or non-boolean float field means int.
        s.isFloat = v["float"].isBool() && v["float"].asBool();
        if (s.isFloat) s.f = v["value"].asFloat();
        else if (v["value"].isInt()) s.i = v["value"].asInt();
        else continue;
        out[key] = s;
    }
    return out;
}

bool SaveState(const std::string& path, const std::map<std::string, StoredValue>& values) {
    if (path.empty()) return false;
    Json::Value root(Json::objectValue);
    Json::Value& v = root["values"];
    v = Json::Value(Json::objectValue);
    for (const auto& [key, s] : values) {
        Json::Value e;
        e["float"] = s.isFloat;
        e["value"] = s.isFloat ? Json::Value(static_cast<double>(s.f)) : Json::Value(s.i);
        v[key] = e;
    }
    std::error_code ec;
    const std::filesystem::path target(path);
    // A failure to create directories is not reported; the open below then fails.
    if (target.has_parent_path()) std::filesystem::create_directories(target.parent_path(), ec);
    const std::string temp = path + ".tmp";
    {
        std::ofstream out(temp, std::ios::trunc);
        if (!out) return false;
        out << Json::StyledWriter().write(root);
        out.flush();
        if (!out) return false;
    }
    // An existing file is replaced; any rename error gives false.
    std::filesystem::rename(temp, target, ec);
    return !ec;
}

} // namespace osconf
