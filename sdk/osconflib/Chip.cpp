/*
 * Models the headset's configuration chip: endpoints in two flows (index 1 holds the microphone),
 * a keyed property store with read-only and failure sets, a call log, and persisted settings.
 * Property is the central path. It finds the endpoint, logs the call, then either formats a value
 * as UTF-16 text into the caller's buffer or decodes a raw float or int and stores it. For the
 * recording flow's volume and mute properties, the USB card's Mic control, opened in Init, is read
 * first and written alongside the store. Public methods take the one mutex; the Locked helpers
 * expect it held.
 */
#include "osconflib/Chip.h"

#include "osconflib/StateFile.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sstream>

namespace osconf {

namespace {

constexpr const char* kHeadsetUsbId = "0d8c:01da";
constexpr size_t kValueUnits = 1024 / sizeof(char16_t); // the callers' value buffers hold 1024 bytes
constexpr size_t kFeatureBytes = 1024; // of the 2048 the callers give "GetSupportFeature"
constexpr size_t kMaxNameUnits = 256;
constexpr int kFailGet = 1;
constexpr int kFailSet = 2;

// Reads at most 256 UTF-16 units, stopping at a zero unit; non-ASCII units become '?'. A null name
// gives an empty string.
std::string NameOf(const char16_t* name) {
    std::string out;
    for (size_t i = 0; name && i < kMaxNameUnits; ++i) {
        char16_t u = 0;
        std::memcpy(&u, reinterpret_cast<const unsigned char*>(name) + i * sizeof u, sizeof u);
        if (!u) break;
        out += u < 0x80 ? static_cast<char>(u) : '?';
    }
    return out;
}

// Callers' buffers need not be aligned: every unit and word is copied bytewise.
void PutText(void* buffer, const std::string& text) {
    auto* out = static_cast<unsigned char*>(buffer);
    size_t i = 0;
    // The loop stops at 511 characters so the terminator still fits in the 512 units. Each byte
    // widens to one unit, so UTF-8 text is not decoded.
    for (; i < text.size() && i + 1 < kValueUnits; ++i) {
        const char16_t u = static_cast<unsigned char>(text[i]);
        std::memcpy(out + i * sizeof u, &u, sizeof u);
    }
    const char16_t end = 0;
    std::memcpy(out + i * sizeof end, &end, sizeof end);
}

// A null param reads as 0, so a call without param passes the channel-0 checks in the mixer
// helpers.
int32_t FirstWord(const void* param) {
    int32_t w = 0;
    if (param) std::memcpy(&w, param, sizeof w);
    return w;
}

// Empty fields between separators are kept ("a::b" gives a, "", b); a trailing separator adds
// none.
std::vector<std::string> Split(const std::string& s, char sep) {
    std::vector<std::string> parts;
    std::stringstream in(s);
    std::string p;
    while (std::getline(in, p, sep)) parts.push_back(p);
    return parts;
}

// Which mixer control stands behind a property of the recording endpoint.
enum class Mixer { None, CaptureVolume, CaptureMute, PlaybackVolume, PlaybackMute };
// Only flow 1 maps to mixer controls; the AA names go to the playback direction.
Mixer MixerOf(int flow, const std::string& name) {
    if (flow != 1) return Mixer::None;
    if (name == "VolumeScalarControl") return Mixer::CaptureVolume;
    if (name == "MuteControl") return Mixer::CaptureMute;
    if (name == "AAVolumeScalarControl") return Mixer::PlaybackVolume;
    if (name == "AAMuteControl") return Mixer::PlaybackMute;
    return Mixer::None;
}

} // namespace

// Chooses the encoding: a name containing "Scalar" holds a float, any other name an int32.
bool IsScalarProperty(const std::string& name) { return name.find("Scalar") != std::string::npos; }

std::string FormatValue(bool isFloat, int32_t i, float f) {
    if (!isFloat) return std::to_string(i);
    char buf[32];
    // %g gives the short form, so 0.8f prints as 0.8 and 1.0f as 1.
    std::snprintf(buf, sizeof buf, "%g", static_cast<double>(f));
    return buf;
}

Chip& TheChip() {
    static Chip chip;
    return chip;
}

Chip::Chip() { ResetLocked(); }

// Restores the power-on state. It leaves asoundRoot_ alone, so a test's root survives a reset.
void Chip::ResetLocked() {
    initialised_ = false;
    initFails_ = false;
    // Two playback endpoints (speakers, then the headset) and the headset's microphone.
    endpoints_[0] = {{{0x100, 4, 0, 1}, "1,0,0,0,2,0,3"}, {{0x101, 12, 0, 1}, "1,0,0,0,2,0,3"}};
    endpoints_[1] = {{{0x200, 2, 0, 1}, "131073,0,0,0,16,0,32"}};
    values_.clear();
    readOnly_.clear();
    failures_.clear();
    log_.clear();
    // What a fresh chip answers before anybody set anything: its levels and switches.
    values_[KeyOf(1, "VolumeScalarControl", nullptr) + "-1"] = {true, 0, 0.8f};
    values_[KeyOf(1, "VolumeControl", nullptr) + "-1"] = {false, 80, 0};
    values_[KeyOf(1, "MuteControl", nullptr)] = {false, 0, 0};
    values_[KeyOf(1, "AAVolumeScalarControl", nullptr) + "0"] = {true, 0, 0.5f};
    values_[KeyOf(1, "AAVolumeControl", nullptr) + "0"] = {false, 50, 0};
    values_[KeyOf(1, "AAMuteControl", nullptr)] = {false, 1, 0};
    values_[KeyOf(1, "GetAAMaxVol", nullptr)] = {false, 100, 0};
    // GetAAMaxVol can be read, but sets are refused, and it is never saved or loaded.
    readOnly_.insert(KeyOf(1, "GetAAMaxVol", nullptr));
    mixer_.Close();
}

// Keys look like "1/VolumeScalarControl#-1": flow, name, then the channel word if a param was
// given. Control's value, unset and get commands build the same form by hand.
std::string Chip::KeyOf(int flow, const std::string& name, const void* param) const {
    std::string key = std::to_string(flow) + "/" + name + "#";
    if (param) key += std::to_string(FirstWord(param));
    return key;
}

int Chip::Init() {
    std::lock_guard lock(mutex_);
    if (initFails_) return kInjectedFailure;
    initialised_ = true;
    // Saved values are merged over the ResetLocked defaults, so settings from an earlier run win.
    LoadLocked();
    mixer_.Close();
    // If the card is missing or fails to open, the mixer stays closed and Init still succeeds;
    // properties then use the store alone.
    if (std::optional<int> card = FindUsbCard(asoundRoot_, kHeadsetUsbId)) mixer_.Open(*card);
    return kOk;
}

int Chip::CreateDeviceList() {
    std::lock_guard lock(mutex_);
    return initialised_ ? kOk : kNotInitialised;
}

int Chip::UnInit() {
    std::lock_guard lock(mutex_);
    initialised_ = false;
    mixer_.Close();
    return kOk;
}

int Chip::DeviceCount(int flow, int32_t* count) const {
    std::lock_guard lock(mutex_);
    if (!count || flow < 0 || flow > 1) return kBadArgument;
    if (!initialised_) return kNotInitialised;
    *count = static_cast<int32_t>(endpoints_[flow].size());
    return kOk;
}

int Chip::DeviceById(int flow, int index, DeviceRecord* out) const {
    std::lock_guard lock(mutex_);
    if (!out || flow < 0 || flow > 1) return kBadArgument;
    if (!initialised_) return kNotInitialised;
    if (index < 0 || index >= static_cast<int>(endpoints_[flow].size())) return kNoSuchDevice;
    *out = endpoints_[flow][static_cast<size_t>(index)].record;
    return kOk;
}

// Matches on id and type together and never on type 0, so a default record finds nothing. flow is
// written only on a match.
const Chip::Endpoint* Chip::FindLocked(const DeviceRecord& d, int& flow) const {
    for (int f = 0; f < 2; ++f)
        for (const Endpoint& e : endpoints_[f])
            if (e.record.id == d.id && e.record.type == d.type && d.type != 0) {
                flow = f;
                return &e;
            }
    return nullptr;
}

bool Chip::FailsLocked(const std::string& name, bool set) const {
    auto it = failures_.find(name);
    // A stored 3 has both bits, so both gets and sets fail.
    return it != failures_.end() && (it->second & (set ? kFailSet : kFailGet));
}

// Volumes answer only for their own channel (-1 capture, 0 playback). Otherwise nullopt sends
// Property to the store. Mute reads 1 when the switch is off.
std::optional<Chip::Value> Chip::MixerValueLocked(int flow, const std::string& name, int32_t channel) {
    if (!mixer_.IsOpen()) return std::nullopt;
    switch (MixerOf(flow, name)) {
    case Mixer::CaptureVolume:
        if (auto v = mixer_.Volume(AlsaMixerMap::Direction::Capture); v && channel == -1) return Value{true, 0, *v};
        break;
    case Mixer::PlaybackVolume:
        if (auto v = mixer_.Volume(AlsaMixerMap::Direction::Playback); v && channel == 0) return Value{true, 0, *v};
        break;
    case Mixer::CaptureMute:
        if (auto on = mixer_.Switch(AlsaMixerMap::Direction::Capture)) return Value{false, *on ? 0 : 1, 0};
        break;
    case Mixer::PlaybackMute:
        if (auto on = mixer_.Switch(AlsaMixerMap::Direction::Playback)) return Value{false, *on ? 0 : 1, 0};
        break;
    case Mixer::None: break;
    }
    return std::nullopt;
}

void Chip::MixerSetLocked(int flow, const std::string& name, int32_t channel, const Value& v) {
    if (!mixer_.IsOpen()) return;
    switch (MixerOf(flow, name)) {
    case Mixer::CaptureVolume:
        if (channel == -1) mixer_.SetVolume(AlsaMixerMap::Direction::Capture, v.f);
        break;
    case Mixer::PlaybackVolume:
        if (channel == 0) mixer_.SetVolume(AlsaMixerMap::Direction::Playback, v.f);
        break;
    // Mute 0 turns the switch on, any other value off. Card errors are ignored; the store already
    // holds the value.
    case Mixer::CaptureMute: mixer_.SetSwitch(AlsaMixerMap::Direction::Capture, v.i == 0); break;
    case Mixer::PlaybackMute: mixer_.SetSwitch(AlsaMixerMap::Direction::Playback, v.i == 0); break;
    case Mixer::None: break;
    }
}

int Chip::Property(const DeviceRecord& device, const char16_t* name, void** valueBuffer, const void* param, int set) {
    std::lock_guard lock(mutex_);
    if (!initialised_) return kNotInitialised;
    // Both directions need a real buffer: gets write text into it and sets read the raw value from
    // it.
    if (!name || !valueBuffer || !*valueBuffer) return kBadArgument;
    int flow = 0;
    const Endpoint* e = FindLocked(device, flow);
    if (!e) return kNoSuchDevice;
    const std::string n = NameOf(name);
    const int32_t channel = FirstWord(param);
    // Logged before the failure check, so injected failures still appear. The value is appended
    // only once a set is accepted.
    log_.push_back(std::string(set ? "set " : "get ") + std::to_string(flow) + " " + n +
                   (param ? " " + std::to_string(channel) : std::string()));
    if (FailsLocked(n, set != 0)) return kInjectedFailure;

    // The feature text is written as bytes, not UTF-16, cut to 1023 characters plus a zero.
    if (n == "GetSupportFeature") {
        if (set) return kBadArgument;
        auto* out = static_cast<char*>(*valueBuffer);
        const size_t len = std::min(e->feature.size(), kFeatureBytes - 1);
        std::memcpy(out, e->feature.data(), len);
        out[len] = 0;
        return kOk;
    }
    const std::string key = KeyOf(flow, n, param);
    if (!set) {
        // The live card wins for gets. Without it, the stored value is used, and a missing key
        // gives kNoValue.
        std::optional<Value> v = MixerValueLocked(flow, n, channel);
        if (!v) {
            auto it = values_.find(key);
            if (it == values_.end()) return kNoValue;
            v = it->second;
        }
        PutText(*valueBuffer, FormatValue(v->isFloat, v->i, v->f));
        return kOk;
    }
    if (readOnly_.count(key)) return kBadArgument;
    Value v;
    v.isFloat = IsScalarProperty(n);
    // The buffer holds a raw 4-byte float or int32, chosen by the name, not text.
    if (v.isFloat) std::memcpy(&v.f, *valueBuffer, sizeof v.f);
    else std::memcpy(&v.i, *valueBuffer, sizeof v.i);
    if (v.isFloat && !std::isfinite(v.f)) return kBadArgument;
    log_.back() += " = " + FormatValue(v.isFloat, v.i, v.f);
    // The store changes even if the card write fails. The whole state file is rewritten on every
    // accepted set.
    values_[key] = v;
    MixerSetLocked(flow, n, channel, v);
    SaveLocked();
    return kOk;
}

void Chip::SaveLocked() const {
    std::map<std::string, StoredValue> stored;
    for (const auto& [k, v] : values_)
        if (!readOnly_.count(k)) stored[k] = {v.isFloat, v.i, v.f};
    SaveState(StatePath(), stored);
}

void Chip::LoadLocked() {
    for (const auto& [k, v] : LoadState(StatePath()))
        if (!readOnly_.count(k)) values_[k] = {v.isFloat, v.i, v.f};
}

// Commands are colon-separated. A wrong field count falls through to kBadArgument, and any flow
// text but "1" means flow 0.
int Chip::Control(const std::string& command, std::string& out) {
    std::lock_guard lock(mutex_);
    const std::vector<std::string> p = Split(command, ':');
    if (p.empty()) return kBadArgument;
    const std::string& c = p[0];
    const auto flowOf = [](const std::string& s) { return s == "1" ? 1 : 0; };
    if (c == "reset") {
        ResetLocked();
        return kOk;
    }
    if (c == "init-fails" && p.size() == 2) {
        initFails_ = p[1] == "1";
        return kOk;
    }
    if (c == "endpoints" && p.size() >= 2) {
        // endpoints:<flow>:<type>,<state>;<type>,<state>...
        const int flow = flowOf(p[1]);
        // Ids restart at 0x100 or 0x200 in list order. Entries without exactly two fields are
        // skipped, and the flow's feature text returns to its default.
        endpoints_[flow].clear();
        const std::string feature = flow ? "131073,0,0,0,16,0,32" : "1,0,0,0,2,0,3";
        int id = flow ? 0x200 : 0x100;
        for (const std::string& e : Split(p.size() > 2 ? p[2] : std::string(), ';')) {
            const std::vector<std::string> ts = Split(e, ',');
            if (ts.size() != 2) continue;
            endpoints_[flow].push_back({{id++, std::atoi(ts[0].c_str()), 0, std::atoi(ts[1].c_str())}, feature});
        }
        return kOk;
    }
    if (c == "feature" && p.size() == 3) {
        for (Endpoint& e : endpoints_[flowOf(p[1])]) e.feature = p[2];
        return kOk;
    }
    if ((c == "fail" || c == "heal") && p.size() >= 2) {
        if (c == "heal") {
            failures_.erase(p[1]);
            return kOk;
        }
        const std::string how = p.size() > 2 ? p[2] : "both";
        // Any mode but get or set, including none, fails both directions.
        failures_[p[1]] = how == "get" ? kFailGet : how == "set" ? kFailSet : kFailGet | kFailSet;
        return kOk;
    }
    if (c == "value" && p.size() == 4) {
        // value:<flow>:<name>[#channel]:<text>
        const std::vector<std::string> nc = Split(p[2], '#');
        Value v;
        v.isFloat = IsScalarProperty(nc[0]);
        if (v.isFloat) v.f = std::strtof(p[3].c_str(), nullptr);
        else v.i = static_cast<int32_t>(std::strtol(p[3].c_str(), nullptr, 10));
        // Writes the store directly, with no card write, log entry or state save.
        values_[std::to_string(flowOf(p[1])) + "/" + nc[0] + "#" + (nc.size() > 1 ? nc[1] : "")] = v;
        return kOk;
    }
    if (c == "unset" && p.size() == 3) {
        const std::vector<std::string> nc = Split(p[2], '#');
        values_.erase(std::to_string(flowOf(p[1])) + "/" + nc[0] + "#" + (nc.size() > 1 ? nc[1] : ""));
        return kOk;
    }
    if (c == "get" && p.size() == 3) {
        const std::vector<std::string> nc = Split(p[2], '#');
        auto it = values_.find(std::to_string(flowOf(p[1])) + "/" + nc[0] + "#" + (nc.size() > 1 ? nc[1] : ""));
        if (it == values_.end()) return kNoValue;
        out = FormatValue(it->second.isFloat, it->second.i, it->second.f);
        return kOk;
    }
    if (c == "log") {
        for (const std::string& l : log_) out += l + "\n";
        return kOk;
    }
    if (c == "clear-log") {
        log_.clear();
        return kOk;
    }
    if (c == "alsa") {
        out = mixer_.IsOpen() ? mixer_.Name() : std::string();
        return kOk;
    }
    if (c == "asound-root" && p.size() == 2) {
        asoundRoot_ = p[1];
        return kOk;
    }
    return kBadArgument;
}

} // namespace osconf
