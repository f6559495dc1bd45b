/*
 * Holds one device's entry from a profile file's "Device" array in root_, and decodes it into
 * cached settings: lighting, key assignments, DPI stages, system words, custom colours and headset
 * EQ tables. Load fills root_, and the getters and setters then work only on root_. Save and
 * SaveDevice re-read the file, put the entry back at deviceIndex_ and write the whole document.
 * Getters use Touch, so a read can add null or zeroed members that a later save writes out;
 * setters use Put, which builds any missing objects and arrays. A "Device" member that is not an
 * array is written through WriteOverDamaged, so the old file is kept first.
 */
#include "profiles/ProfileData.h"

#include "profiles/ProfileId.h"

#include <algorithm>

namespace profiles {

namespace {

// Truncates to the low byte: 300 reads as 44. Half does the same to 16 bits: 70000 reads as 4464.
uint8_t Byte(const Json::Value& v) { return static_cast<uint8_t>(JsonInt(v)); }
uint16_t Half(const Json::Value& v) { return static_cast<uint16_t>(JsonInt(v)); }

// A profile whose "Device" member is there but not a list would lose it to the rewrite.
bool DeviceListDamaged(const Json::Value& file) {
    // A missing "Device" is not damage, because Put creates the array. Any other non-array would
    // be replaced by it.
    const Json::Value& devices = Get(file, "Device");
    return !devices.isNull() && !devices.isArray();
}

std::string FolderOf(const std::string& path) {
    // "a/b/c.json" gives "a/b/". A path without a slash gives "", and callers then use the working
    // folder.
    const auto slash = path.find_last_of('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

} // namespace

// ---- CBasicProfiledata ----------------------------------------------------

bool CBasicProfiledata::Save() { return SaveDevice(root_, profilePath_); }

// Re-reads the file so that other devices' entries stay as they are on disk; only index
// deviceIndex_ is replaced. Damage is checked before Put, because Put would overwrite a non-array
// "Device".
bool CBasicProfiledata::SaveDevice(const Json::Value& value, const std::string& path) {
    if (path.empty()) return false;
    Json::Value file = jsonFile_.Read(path);
    const bool damaged = DeviceListDamaged(file);
    PutAt(Put(file, "Device"), deviceIndex_) = value;
    return (damaged ? jsonFile_.WriteOverDamaged(path, file) : jsonFile_.Write(path, file)) == 0;
}

// Writes value as the whole file, with no merge into the existing contents.
bool CBasicProfiledata::WriteFile(const Json::Value& value, const std::string& path) {
    if (path.empty()) return false;
    return jsonFile_.Write(path, value) == 0;
}

// An empty path is ignored and the previous path stays.
void CBasicProfiledata::SetProfilePath(const std::string& path) {
    if (!path.empty()) profilePath_ = path;
}

void CBasicProfiledata::SetDefaultDataPath(const std::string& path) {
    if (!path.empty()) defaultDataPath_ = path;
}

// When the profile has no entry at deviceIndex_ (missing file, missing list or index too large),
// the entry from the default data file is copied in and written back, so the next load finds it.
// The result of that write is ignored.
Json::Value CBasicProfiledata::Load(const std::string& path) {
    Json::Value file = jsonFile_.Read(path);
    root_ = TouchAt(Touch(file, "Device"), deviceIndex_);
    if (root_.isNull()) {
        const Json::Value defaults = jsonFile_.Read(defaultDataPath_);
        root_ = GetAt(Get(defaults, "Device"), deviceIndex_);
        // With an empty path, the defaults are used in memory only.
        if (!path.empty()) {
            const bool damaged = DeviceListDamaged(file);
            PutAt(Put(file, "Device"), deviceIndex_) = root_;
            if (damaged) jsonFile_.WriteOverDamaged(path, file);
            else jsonFile_.Write(path, file);
        }
    }
    return root_;
}

Json::Value CBasicProfiledata::LoadLightConfig(const std::string& path) {
    lightConfig_ = jsonFile_.Read(path);
    return lightConfig_;
}

LightSetting CBasicProfiledata::GetLightInfo() {
    lightInfo_ = LightSetting{};
    // With no LightInfo, every field is zero. extra0, extra1 and valid are always reset here.
    if (root_.isNull() || !root_.isObject() || !root_.isMember("LightInfo")) return lightInfo_;
    Json::Value& li = root_["LightInfo"];
    lightInfo_.mode = Byte(Touch(li, "SelectItem"));
    lightInfo_.brightness = Byte(Touch(li, "Light"));
    lightInfo_.speed = Byte(Touch(li, "Speed"));
    lightInfo_.multiColor = JsonBool(Touch(li, "MultiColor")) ? 1 : 0;
    lightInfo_.red = Byte(Touch(li, "Red"));
    lightInfo_.green = Byte(Touch(li, "Green"));
    lightInfo_.blue = Byte(Touch(li, "Blue"));
    // Fx is kept as a byte here, while list entries reduce direction to 0 or 1.
    lightInfo_.direction = Byte(Touch(li, "Fx"));
    return lightInfo_;
}

// The words follow LightRecord's layout. For example, a = 0x04030201 gives mode 1, brightness 2,
// speed 3 and direction 4. Only the eight named fields reach the file; extra0, extra1 and valid
// stay in lightInfo_.
void CBasicProfiledata::SetLightInfo(uint32_t a, uint32_t b, uint32_t c) {
    lightInfo_ = FromWords(a, b, c);

    Json::Value li(Json::objectValue);
    li["SelectItem"] = lightInfo_.mode;
    li["Light"] = lightInfo_.brightness;
    li["Speed"] = lightInfo_.speed;
    li["MultiColor"] = lightInfo_.multiColor ? 1 : 0;
    li["Red"] = lightInfo_.red;
    li["Green"] = lightInfo_.green;
    li["Blue"] = lightInfo_.blue;
    li["Fx"] = lightInfo_.direction;
    // Replaces LightInfo whole, so any other members it had are dropped.
    Put(root_, "LightInfo") = li;
}

std::vector<LightSetting> CBasicProfiledata::GetLightList() {
    std::vector<LightSetting> out;
    if (!root_.isNull()) {
        Json::Value& list = Touch(root_, "LightList");
        const unsigned n = JsonArraySize(list);
        out.resize(n);
        for (unsigned i = 0; i < n; ++i) {
            Json::Value& e = list[i];
            LightSetting& s = out[i];
            // An absent (null) entry keeps valid 0, so the caller can tell it from a real entry.
            // Any non-null entry gets valid 1, even when its members are missing.
            if (e.isNull()) continue; // all zeros, valid 0
            s.valid = 1;
            s.mode = Byte(Touch(e, "LEDREGMode"));
            s.brightness = Byte(Touch(e, "LEDBrightness"));
            s.speed = Byte(Touch(e, "LEDSpeed"));
            s.multiColor = JsonBool(Touch(e, "LEDMultiColor")) ? 1 : 0;
            s.direction = JsonBool(Touch(e, "LEDDirection")) ? 1 : 0;
            s.blue = Byte(Touch(e, "blue"));
            s.green = Byte(Touch(e, "green"));
            s.red = Byte(Touch(e, "red"));
        }
    }
    lightList_ = out;
    return out;
}

std::vector<LedEffectStep> CBasicProfiledata::GetCustomEffects() {
    std::vector<LedEffectStep> out;
    if (!lightConfig_.isNull()) {
        // The effect is chosen by device and then by lightInfo_.mode, so GetLightInfo or
        // SetLightInfo should run first, or entry 0 is used. lightConfig_ comes from
        // LoadLightConfig.
        const Json::Value& entry = GetAt(GetAt(Get(lightConfig_, "LightInfo"), deviceIndex_), lightInfo_.mode);
        const std::string guid = JsonString(Get(entry, "Guid"));
        // The Guid becomes a file name: only plain IDs, looked up beside the
        // light configuration first and then in the working folder.
        if (IsSafeId(guid)) {
            Json::Value effect;
            const std::string folder = FolderOf(lightConfigPath_);
            if (!folder.empty()) effect = jsonFile_.Read(folder + guid + ".light");
            if (effect.isNull()) effect = jsonFile_.Read(guid + ".light");
            const Json::Value& steps = Get(effect, "LEDEffectList");
            const unsigned n = JsonArraySize(steps);
            out.resize(n);
            for (unsigned i = 0; i < n; ++i) {
                // Get rather than Touch: the effect file is only read, never changed.
                const Json::Value& e = steps[i];
                LedEffectStep& s = out[i];
                s.light.mode = Byte(Get(e, "LEDREGMode"));
                s.light.direction = Byte(Get(e, "LEDDirection"));
                s.light.brightness = Byte(Get(e, "LEDBrightness"));
                s.light.speed = Byte(Get(e, "LEDSpeed"));
                s.light.multiColor = Byte(Get(e, "LEDMultiColor"));
                s.light.red = Byte(Get(e, "red"));
                s.light.green = Byte(Get(e, "green"));
                s.light.blue = Byte(Get(e, "blue"));
                s.time = JsonInt(Get(e, "Time"));
                s.cycle = JsonInt(Get(e, "Cyle"));
            }
        }
    }
    customEffects_ = out;
    return out;
}

std::vector<KeyAssignment> CBasicProfiledata::GetKeyList() {
    std::vector<KeyAssignment> out;
    if (!root_.isNull()) {
        Json::Value& list = Touch(root_, "KeyList");
        const unsigned n = JsonArraySize(list);
        out.reserve(n);
        for (unsigned i = 0; i < n; ++i) {
            Json::Value& e = list[i];
            const auto index = static_cast<uint16_t>(i);
            // Both halves get the list position as keyIndex, which is what RemoveMacroFromKeys
            // preserves.
            out.push_back({KeyHalf::FromValue(index, JsonInt(Touch(e, "Assignment"))),
                           KeyHalf::FromValue(index, JsonInt(Touch(e, "DefaultAssignment")))});
        }
    }
    keyList_ = out;
    return out;
}

void CBasicProfiledata::SetKeyList(const std::vector<KeyAssignment>& v) {
    keyList_ = v;
    // Capped at 65536 entries, because PutAt refuses larger indexes. Only the first n entries get
    // a new Assignment; file entries past v.size() and every DefaultAssignment stay as they were.
    const int n = static_cast<int>(std::min<size_t>(v.size(), kMaxJsonIndex + 1));
    for (int i = 0; i < n; ++i) Put(PutAt(Put(root_, "KeyList"), i), "Assignment") = v[i].current.Value();
}

// ---- CMouseProfiledata ----------------------------------------------------

std::vector<DpiStage> CMouseProfiledata::GetDpiStages() {
    // dpiStages_ and activeStage_ are not cleared first. Without DPIStages the cached values come
    // back unchanged, and stages past the file's count keep their earlier contents.
    if (root_.isObject() && root_.isMember("DPIStages")) {
        Json::Value& ds = root_["DPIStages"];
        activeStage_ = JsonInt(Touch(ds, "StageActive"));
        Json::Value& list = Touch(ds, "StageDPIs");
        if (!list.isNull()) {
            const unsigned n = JsonArraySize(list);
            for (unsigned j = 0; j < n; ++j) {
                Json::Value& e = list[j];
                DpiStage s;
                s.active = Byte(Touch(e, "StageActive"));
                s.xy = Byte(Touch(e, "StageXY"));
                s.dpiX = Half(Touch(e, "StageDPIX"));
                s.dpiY = Half(Touch(e, "StageDPIY"));
                s.colorR = Byte(Touch(e, "StageColorR"));
                s.colorG = Byte(Touch(e, "StageColorG"));
                s.colorB = Byte(Touch(e, "StageColorB"));
                if (j < dpiStages_.size()) dpiStages_[j] = s;
                else dpiStages_.push_back(s);
            }
        }
    }
    return dpiStages_;
}

void CMouseProfiledata::SetDpiStages(const std::vector<DpiStage>& v) {
    dpiStages_ = v;
    const int n = static_cast<int>(std::min<size_t>(v.size(), kMaxJsonIndex + 1));
    for (int i = 0; i < n; ++i) {
        // Put is repeated in every pass, so DPIStages and StageDPIs are created on the first pass
        // if needed.
        Json::Value& e = PutAt(Put(Put(root_, "DPIStages"), "StageDPIs"), i);
        Put(e, "StageActive") = v[i].active;
        Put(e, "StageColorB") = v[i].colorB;
        Put(e, "StageColorG") = v[i].colorG;
        Put(e, "StageColorR") = v[i].colorR;
        Put(e, "StageXY") = v[i].xy;
        Put(e, "StageDPIX") = v[i].dpiX;
        Put(e, "StageDPIY") = v[i].dpiY;
    }
}

void CMouseProfiledata::SetActiveStage(int n) {
    activeStage_ = n;
    Put(Put(root_, "DPIStages"), "StageActive") = n;
}

SystemWords CMouseProfiledata::GetSystemSettings() {
    system_ = SystemWords{};
    if (!root_.isObject() || !root_.isMember("SystemStages")) return system_;
    Json::Value& ss = root_["SystemStages"];
    // Keeps the bottom 16 bits of each value. For example, MouseSpeed 10 and DoubleClickTime 500
    // give system1 = 10 << 16 | 500 = 0x000A01F4.
    auto low = [](const Json::Value& v) { return static_cast<uint32_t>(JsonInt(v)) & 0xFFFFu; };
    system_.system1 = low(Touch(ss, "MouseSpeed")) << 16 | low(Touch(ss, "DoubleClickTime"));
    system_.system2 = low(Touch(ss, "ScorllPage")) << 16 | low(Touch(ss, "PointerPrecision"));
    system_.system3 = low(Touch(ss, "WheelScorlllinse"));
    Json::Value& rs = Touch(root_, "ReportStages");
    // The report stage goes into the high half of system3, and only when ReportStages exists.
    // Touch may still insert it as null.
    if (!rs.isNull()) system_.system3 |= low(Touch(rs, "StageActive")) << 16;
    return system_;
}

// The exact reverse of the split in GetSystemSettings: the high half of w3 goes to
// ReportStages.StageActive, not to SystemStages.
void CMouseProfiledata::SetSystemSettings(uint32_t w1, uint32_t w2, uint32_t w3) {
    system_ = {w1, w2, w3};
    Json::Value& ss = Put(root_, "SystemStages");
    Put(ss, "DoubleClickTime") = w1 & 0xFFFFu;
    Put(ss, "MouseSpeed") = w1 >> 16;
    Put(ss, "PointerPrecision") = w2 & 0xFFFFu;
    Put(ss, "ScorllPage") = w2 >> 16;
    Put(ss, "WheelScorlllinse") = w3 & 0xFFFFu;
    Put(Put(root_, "ReportStages"), "StageActive") = w3 >> 16;
}

// ---- CKeyboardProfiledata -------------------------------------------------

SystemWords CKeyboardProfiledata::GetSystemSettings() {
    system_ = SystemWords{};
    if (!root_.isObject() || !root_.isMember("SystemStages")) return system_;
    Json::Value& ss = root_["SystemStages"];
    auto low = [](const Json::Value& v) { return static_cast<uint32_t>(JsonInt(v)) & 0xFFFFu; };
    // The same packing as the mouse version (high member << 16 | low member), over the keyboard's
    // six members.
    system_.system1 = low(Touch(ss, "RepeatDelay")) << 16 | low(Touch(ss, "Repeat"));
    system_.system2 = low(Touch(ss, "PollingRate")) << 16 | low(Touch(ss, "Key6Flag"));
    system_.system3 = low(Touch(ss, "WinFlag")) << 16 | low(Touch(ss, "WFlag"));
    return system_;
}

void CKeyboardProfiledata::SetSystemSettings(uint32_t w1, uint32_t w2, uint32_t w3) {
    system_ = {w1, w2, w3};
    Json::Value& ss = Put(root_, "SystemStages");
    Put(ss, "Repeat") = w1 & 0xFFFFu;
    Put(ss, "RepeatDelay") = w1 >> 16;
    Put(ss, "Key6Flag") = w2 & 0xFFFFu;
    Put(ss, "PollingRate") = w2 >> 16;
    Put(ss, "WFlag") = w3 & 0xFFFFu;
    Put(ss, "WinFlag") = w3 >> 16;
}

std::vector<ColorRGBA> CKeyboardProfiledata::GetCustomColors(int group, int count) {
    // count is clamped to 0..65536. A group outside the index range returns count default colours
    // and leaves the document alone.
    count = std::clamp(count, 0, kMaxJsonIndex + 1);
    std::vector<ColorRGBA> out(static_cast<size_t>(count));
    if (group < 0 || group > kMaxJsonIndex) {
        customColors_ = out;
        return out;
    }
    auto zero = [](Json::Value& c) {
        Put(c, "Red") = 0;
        Put(c, "Green") = 0;
        Put(c, "Blue") = 0;
        Put(c, "Alpha") = 0;
    };
    Json::Value& list = TouchAt(Touch(Touch(root_, "CustomLightMode"), "LightColorInfo"), group);
    // When the whole group is missing, count zeroed colours are written into root_, and the
    // returned entries stay as constructed.
    if (list.isNull()) {
        for (int i = 0; i < count; ++i) zero(PutAt(list, i));
    } else {
        for (int i = 0; i < count; ++i) {
            Json::Value& e = TouchAt(list, i);
            // A missing entry inside an existing group is zeroed in the document. Its slot in out
            // stays as constructed.
            if (e.isNull()) {
                zero(PutAt(list, i));
                continue;
            }
            out[i] = {Byte(Touch(e, "Red")), Byte(Touch(e, "Green")), Byte(Touch(e, "Blue")), Byte(Touch(e, "Alpha"))};
        }
    }
    customColors_ = out;
    return out;
}

void CKeyboardProfiledata::SetCustomColors(const std::vector<ColorRGBA>& v, int group) {
    customColors_ = v;
    // An out-of-range group updates only the cache.
    if (group < 0 || group > kMaxJsonIndex) return;
    const int n = static_cast<int>(std::min<size_t>(v.size(), kMaxJsonIndex + 1));
    Json::Value& list = PutAt(Put(Put(root_, "CustomLightMode"), "LightColorInfo"), group);
    for (int i = 0; i < n; ++i) {
        Json::Value& c = PutAt(list, i);
        Put(c, "Red") = v[i].red;
        Put(c, "Green") = v[i].green;
        Put(c, "Blue") = v[i].blue;
        Put(c, "Alpha") = v[i].alpha;
    }
}

int CKeyboardProfiledata::GetCustomGroup() {
    // Missing members read as 0 and are inserted as nulls.
    customGroup_ = JsonInt(Touch(Touch(root_, "CustomLightMode"), "CustomLightModeGroupIndex"));
    return customGroup_;
}

void CKeyboardProfiledata::SetCustomGroup(int n) {
    customGroup_ = n;
    Put(Put(root_, "CustomLightMode"), "CustomLightModeGroupIndex") = n;
}

// ---- CRi6533Profiledata ---------------------------------------------------

namespace {
// The order must match the fields array in GetSystemSetStages and the values array in
// SetSystemSetStages, or members would be swapped.
constexpr const char* kStageKeys[8] = {"MagicEnable", "MagicType",  "EqType",           "CustomEqSeletIndex",
                                       "MicInSelect", "MicInValue", "MicMoniterSelect", "MicMoniterValue"};
constexpr int kBands = 10;
} // namespace

HeadsetStages CRi6533Profiledata::GetSystemSetStages() {
    stages_ = HeadsetStages{};
    if (!root_.isObject() || !root_.isMember("SystemSetStages")) return stages_;
    Json::Value& s = root_["SystemSetStages"];
    int32_t* fields[8] = {&stages_.magicEnable,         &stages_.magicType,      &stages_.eqType,
                          &stages_.customEqSelectIndex, &stages_.micInSelect,    &stages_.micInValue,
                          &stages_.micMonitorSelect,    &stages_.micMonitorValue};
    for (int i = 0; i < 8; ++i) *fields[i] = JsonInt(Touch(s, kStageKeys[i]));
    return stages_;
}

void CRi6533Profiledata::SetSystemSetStages(const HeadsetStages& v) {
    stages_ = v;
    const int32_t values[8] = {v.magicEnable, v.magicType,  v.eqType,           v.customEqSelectIndex,
                               v.micInSelect, v.micInValue, v.micMonitorSelect, v.micMonitorValue};
    Json::Value& s = Put(root_, "SystemSetStages");
    for (int i = 0; i < 8; ++i) Put(s, kStageKeys[i]) = values[i];
}

// 13 means no table, so Get returns an empty vector and Set does nothing. 1..12 map to themselves,
// and anything else, such as 0 or 20, falls back to table 1.
int CRi6533Profiledata::EqTableIndex(int eqType) {
    if (eqType == 13) return -1;
    if (eqType >= 1 && eqType <= 12) return eqType;
    return 1;
}

std::vector<int32_t> CRi6533Profiledata::ReadBands(const char* member, int index) {
    std::vector<int32_t> out(kBands, 0);
    if (index < 0 || index > kMaxJsonIndex) return out;
    // Computed before Touch, because Touch would insert the member. When it is missing, ten
    // {"value": 0} bands are written into root_ and zeros are returned.
    const bool missing = Get(root_, member).isNull() || GetAt(Get(root_, member), index).isNull();
    Json::Value& band = TouchAt(Touch(root_, member), index);
    for (int i = 0; i < kBands; ++i) {
        if (missing) Put(PutAt(band, i), "value") = 0;
        else out[i] = JsonInt(Touch(TouchAt(band, i), "value"));
    }
    return out;
}

void CRi6533Profiledata::WriteBands(const char* member, int index, const std::vector<int32_t>& v) {
    if (index < 0 || index > kMaxJsonIndex) return;
    // At most ten bands are written. A shorter v leaves the later bands as they were.
    const int n = std::min<int>(kBands, static_cast<int>(v.size()));
    Json::Value& band = PutAt(Put(root_, member), index);
    for (int i = 0; i < n; ++i) Put(PutAt(band, i), "value") = v[i];
}

std::vector<int32_t> CRi6533Profiledata::GetEqValues(int eqType) {
    const int index = EqTableIndex(eqType);
    if (index < 0) return {};
    return ReadBands("EQHzValueInfo", index);
}

void CRi6533Profiledata::SetEqValues(int eqType, const std::vector<int32_t>& v) {
    const int index = EqTableIndex(eqType);
    if (index >= 0) WriteBands("EQHzValueInfo", index, v);
}

std::vector<int32_t> CRi6533Profiledata::GetCustomEqValues(int slot) { return ReadBands("CustomEQHzValueInfo", slot); }

void CRi6533Profiledata::SetCustomEqValues(int slot, const std::vector<int32_t>& v) {
    WriteBands("CustomEQHzValueInfo", slot, v);
}

void CRi6533Profiledata::RemoveCustomEq(int slot) {
    if (slot < 0 || root_.isNull()) return;
    // The slot is removed from both the names and the band tables, so later slots shift down
    // together and stay paired. A list too short for the slot is skipped on its own.
    for (const char* member : {"CustomEQNameInfo", "CustomEQHzValueInfo"}) {
        Json::Value& list = Touch(root_, member);
        if (!list.isArray() || slot >= static_cast<int>(list.size())) continue;
        Json::Value removed;
        list.removeIndex(static_cast<Json::ArrayIndex>(slot), &removed);
    }
}

std::vector<std::string> CRi6533Profiledata::GetCustomEqNames() {
    std::vector<std::string> out;
    if (root_.isNull()) return out;
    Json::Value& list = Touch(root_, "CustomEQNameInfo");
    const unsigned n = JsonArraySize(list);
    // Entries without a string Name give "".
    for (unsigned i = 0; i < n; ++i) out.push_back(JsonString(Touch(list[i], "Name")));
    return out;
}

// Rebuilds the list from names alone. Its length follows names.size(), and any other members the
// old entries had are dropped.
void CRi6533Profiledata::SetCustomEqNames(const std::vector<std::string>& names) {
    Json::Value list(Json::arrayValue);
    for (const auto& name : names) {
        Json::Value e(Json::objectValue);
        e["Name"] = name;
        list.append(e);
    }
    Put(root_, "CustomEQNameInfo") = list;
}

} // namespace profiles
