#pragma once
// The binding to the headset chip's audio-effects library, loaded at run time from
// the "SDK" folder beside the executable (under lib/zandri when installed). Every
// export is looked up by name; a library that is missing, does not load or lacks an
// export is not used at all, and every call then fails with kNotLoaded, so the
// callers take their failure paths.
#include "audio/AudioValues.h"

#include <cstdint>
#include <string>

namespace audio {

inline constexpr int kNotLoaded = -1;

// The exports, in the order the library documents them. Only the first five are called.
inline constexpr const char* kExportNames[] = {
    "ConfLibInit",    "GetDeviceById",    "PropertyControl", "RegisterCallbackFunction",
    "GetDeviceCount", "CreateDeviceList", "ConfLibUnInit",   "ShowAsioPanel",
    "PlayTestSound",  "StopTestSound",    "CloseTestSound",
};
inline constexpr size_t kExportCount = std::size(kExportNames);

class CAudioLibrary {
public:
    CAudioLibrary() = default;
    ~CAudioLibrary();
    CAudioLibrary(const CAudioLibrary&) = delete;
    CAudioLibrary& operator=(const CAudioLibrary&) = delete;

    // Loads the library (its own dependencies resolve beside it). False, and nothing
    // bound, when the file is missing, does not load or lacks one of the exports.
    bool Load(const std::string& path);
    bool IsLoaded() const { return handle_ != nullptr; }
    // Why the last Load failed ("" after a good one).
    const std::string& LoadError() const { return error_; }
    const std::string& Path() const { return path_; }

    int ConfLibInit();
    int CreateDeviceList();
    int GetDeviceCount(int flow, int32_t* count);
    int GetDeviceById(int flow, int index, EndpointRecord* record);
    int PropertyControl(const EndpointRecord& endpoint, const char16_t* name, void** valueBuffer, void* paramBuffer,
                        int set);

    // The raw export of a loaded library (tests reach their own control functions).
    void* Symbol(const char* name) const;

private:
    using InitFn = int (*)();
    using CountFn = int (*)(int, int32_t*);
    using ByIdFn = int (*)(int, int, EndpointRecord*);
    using PropertyFn = int (*)(EndpointRecord, const char16_t*, void**, void*, int);

    void* handle_ = nullptr;
    std::string path_;
    std::string error_;
    InitFn init_ = nullptr;
    InitFn createList_ = nullptr;
    CountFn count_ = nullptr;
    ByIdFn byId_ = nullptr;
    PropertyFn property_ = nullptr;
};

// PrivateLibraryFolder() + "SDK/x64/linux/libosConfLib.so" (x86 on a 32-bit build): beside
// the executable in the build tree, under <prefix>/lib/zandri/ when installed.
std::string DefaultLibraryPath();
// Tests and packagers may point the process's library elsewhere before it is first used.
void SetLibraryPath(const std::string& path);
// The process's library, loaded on first use and kept for the life of the process.
CAudioLibrary& SharedLibrary();
// Tests: the library SharedLibrary() answers with from now on (null: the process's own).
void OverrideSharedLibrary(CAudioLibrary* library);

} // namespace audio
