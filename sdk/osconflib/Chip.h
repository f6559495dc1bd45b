#pragma once
// The simulated 6533 chip behind the stand-in library: its endpoints, the property
// store with the value encodings the library's callers expect, the feature text,
// the state kept between runs, and the failures tests ask for.
#include "osconflib/AlsaMap.h"

#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace osconf {

// The 16-byte endpoint record callers get and hand back by value.
struct DeviceRecord {
    int32_t id = 0;
    int32_t type = 0;
    int32_t word = 0;
    int32_t state = 0;
};
static_assert(sizeof(DeviceRecord) == 16);

enum Result : int32_t {
    kOk = 0,
    kNotInitialised = 1,
    kBadArgument = 2,
    kNoSuchDevice = 3,
    kNoValue = 4,
    kInjectedFailure = 5,
};

class Chip {
public:
    Chip();

    int Init();
    int CreateDeviceList();
    int DeviceCount(int flow, int32_t* count) const;
    int DeviceById(int flow, int index, DeviceRecord* out) const;
    // valueBuffer: *valueBuffer points at the caller's buffer (at least 1024 bytes;
    // 2048 for "GetSupportFeature"); param: the channel words or null.
    int Property(const DeviceRecord& device, const char16_t* name, void** valueBuffer, const void* param, int set);
    int UnInit();

    // Test control (one command, an answer in out): see Exports.cpp.
    int Control(const std::string& command, std::string& out);

private:
    struct Endpoint {
        DeviceRecord record;
        std::string feature; // "GetSupportFeature" text
    };
    struct Value {
        bool isFloat = false;
        int32_t i = 0;
        float f = 0;
    };

    void ResetLocked();
    const Endpoint* FindLocked(const DeviceRecord& d, int& flow) const;
    std::string KeyOf(int flow, const std::string& name, const void* param) const;
    bool FailsLocked(const std::string& name, bool set) const;
    std::optional<Value> MixerValueLocked(int flow, const std::string& name, int32_t channel);
    void MixerSetLocked(int flow, const std::string& name, int32_t channel, const Value& v);
    void SaveLocked() const;
    void LoadLocked();

    mutable std::mutex mutex_;
    bool initialised_ = false;
    bool initFails_ = false;
    std::vector<Endpoint> endpoints_[2];
    std::map<std::string, Value> values_;
    std::set<std::string> readOnly_;
    std::map<std::string, int> failures_; // name -> 1 get, 2 set, 3 both
    std::vector<std::string> log_;
    std::string asoundRoot_ = "/proc/asound";
    AlsaMixerMap mixer_;
};

// The process's chip (the library keeps one).
Chip& TheChip();

// Text forms the library answers with.
std::string FormatValue(bool isFloat, int32_t i, float f);
bool IsScalarProperty(const std::string& name);

} // namespace osconf
