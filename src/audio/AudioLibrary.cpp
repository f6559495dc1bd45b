/*
 * Loads the audio-effects library with dlopen and checks that it exports every name in
 * kExportNames. It then binds the five called exports to function pointers, and each wrapper
 * returns kNotLoaded while its pointer is null. SharedLibrary hands out one process-wide instance,
 * unless a test override is installed. That instance is loaded on first use from the path set by
 * SetLibraryPath, or else from DefaultLibraryPath.
 */
#include "audio/AudioLibrary.h"

#include "platform/Debug.h"
#include "platform/Folders.h"

#include <dlfcn.h>

#include <atomic>
#include <mutex>

namespace audio {

CAudioLibrary::~CAudioLibrary() {
    if (handle_) dlclose(handle_);
}

bool CAudioLibrary::Load(const std::string& path) {
    // Everything from an earlier load is closed and cleared first, so a failed reload leaves no
    // library bound, not even the previous one.
    if (handle_) dlclose(handle_);
    handle_ = nullptr;
    init_ = createList_ = nullptr;
    count_ = nullptr;
    byId_ = nullptr;
    property_ = nullptr;
    path_ = path;
    error_.clear();
    // RTLD_LOCAL: its symbols stay its own; an absolute path finds its dependencies by its own RUNPATH.
    void* h = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!h) {
        const char* e = dlerror();
        // dlerror may return null; the fixed text keeps error_ non-empty after a failure.
        error_ = e ? e : "dlopen failed";
        platform::DebugOut("audio library not loaded: " + error_);
        return false;
    }
    // All eleven names must resolve before anything is bound, though only five are stored.
    for (const char* name : kExportNames) {
        if (!dlsym(h, name)) {
            error_ = std::string("missing export ") + name;
            platform::DebugOut("audio library not used: " + error_);
            dlclose(h);
            return false;
        }
    }
    handle_ = h;
    init_ = reinterpret_cast<InitFn>(dlsym(h, "ConfLibInit"));
    createList_ = reinterpret_cast<InitFn>(dlsym(h, "CreateDeviceList"));
    count_ = reinterpret_cast<CountFn>(dlsym(h, "GetDeviceCount"));
    byId_ = reinterpret_cast<ByIdFn>(dlsym(h, "GetDeviceById"));
    property_ = reinterpret_cast<PropertyFn>(dlsym(h, "PropertyControl"));
    return true;
}

void* CAudioLibrary::Symbol(const char* name) const { return handle_ ? dlsym(handle_, name) : nullptr; }

int CAudioLibrary::ConfLibInit() { return init_ ? init_() : kNotLoaded; }
int CAudioLibrary::CreateDeviceList() { return createList_ ? createList_() : kNotLoaded; }
int CAudioLibrary::GetDeviceCount(int flow, int32_t* count) { return count_ ? count_(flow, count) : kNotLoaded; }
int CAudioLibrary::GetDeviceById(int flow, int index, EndpointRecord* record) {
    return byId_ ? byId_(flow, index, record) : kNotLoaded;
}
int CAudioLibrary::PropertyControl(const EndpointRecord& endpoint, const char16_t* name, void** valueBuffer,
                                   void* paramBuffer, int set) {
    return property_ ? property_(endpoint, name, valueBuffer, paramBuffer, set) : kNotLoaded;
}

namespace {
std::mutex g_pathMutex;
std::string g_path;
std::atomic<CAudioLibrary*> g_override{nullptr};
} // namespace

std::string DefaultLibraryPath() {
    // sizeof(void*) == 8 picks the x64 folder; any other size picks x86.
    return platform::PrivateLibraryFolder() + (sizeof(void*) == 8 ? "SDK/x64/linux/" : "SDK/x86/linux/") +
           "libosConfLib.so";
}

void SetLibraryPath(const std::string& path) {
    std::lock_guard lock(g_pathMutex);
    g_path = path;
}

void OverrideSharedLibrary(CAudioLibrary* library) { g_override = library; }

CAudioLibrary& SharedLibrary() {
    // The override is checked on every call, and while it is set the process's own library is not
    // loaded.
    if (CAudioLibrary* o = g_override.load()) return *o;
    static CAudioLibrary library;
    static std::once_flag loaded;
    // call_once loads at most once, and a failed load is not retried. g_path is read under its
    // mutex at that moment, so SetLibraryPath after the first call changes nothing.
    std::call_once(loaded, [] {
        std::string path;
        {
            std::lock_guard lock(g_pathMutex);
            path = g_path.empty() ? DefaultLibraryPath() : g_path;
        }
        library.Load(path);
    });
    return library;
}

} // namespace audio
