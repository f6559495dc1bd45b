// Load and save of a full keyboard profile (126 keys, four custom colour
// groups of 126) and of a 2000-step macro, on a temporary folder.
#include "macros/MacroStore.h"
#include "platform/Folders.h"
#include "profiles/JsonFile.h"
#include "profiles/ProfileData.h"

#include <benchmark/benchmark.h>

#include <unistd.h>
#include <cstdlib>
#include <filesystem>

namespace {

// Gives each benchmark its own empty directory under /tmp and points XDG_CONFIG_HOME at it while
// the object lives. The destructor deletes the whole tree.
struct TempHome {
    TempHome() {
        // mkdtemp replaces the trailing XXXXXX in place, so the pattern must be a writable array
        // rather than a string literal.
        char pattern[] = "/tmp/zandri-bench-XXXXXX";
        path = ::mkdtemp(pattern);
        ::setenv("XDG_CONFIG_HOME", path.c_str(), 1);
    }
    ~TempHome() {
        std::error_code ec;
        // The error_code overload keeps remove_all from throwing inside a destructor.
        std::filesystem::remove_all(path, ec);
    }
    std::string path;
};

// A keyboard profile file made from the shipped factory data.
std::string MakeKeyboardProfile() {
    const std::string path = platform::DeviceDataFolder("keyboard") + "2020_01_01_00_00_00_000.Json";
    profiles::CKeyboardProfiledata data;
    data.SetDefaultDataPath(platform::DefaultDataFolder() + "keyboard.Json");
    data.Load(path);
    return path;
}

void BM_KeyboardProfileLoad(benchmark::State& state) {
    TempHome home;
    const std::string path = MakeKeyboardProfile();
    profiles::CKeyboardProfiledata data;
    for (auto _ : state) {
        data.Load(path);
        auto keys = data.GetKeyList();
        // Reads the colours of the current custom group for 126 keys, the key count the run checks
        // at the end.
        auto colours = data.GetCustomColors(data.GetCustomGroup(), 126);
        auto lights = data.GetLightList();
        benchmark::DoNotOptimize(keys.data());
        benchmark::DoNotOptimize(colours.data());
        benchmark::DoNotOptimize(lights.data());
    }
    // The check runs after the loop, so a profile that did not load as 126 keys marks the run as
    // failed instead of timing an empty load.
    if (data.GetKeyList().size() != 126) state.SkipWithError("factory keyboard profile not found");
}
BENCHMARK(BM_KeyboardProfileLoad)->Unit(benchmark::kMicrosecond);

// Read-modify-write of the whole file, temporary file, fsync and rename.
void BM_KeyboardProfileSave(benchmark::State& state) {
    TempHome home;
    const std::string path = MakeKeyboardProfile();
    profiles::CKeyboardProfiledata data;
    data.SetProfilePath(path);
    data.Load(path);
    auto keys = data.GetKeyList();
    auto colours = data.GetCustomColors(0, 126);
    // n is uint8_t, so ++n wraps from 255 to 0. Each pass still stores a value different from the
    // previous one, so every Save has changed content to write.
    uint8_t n = 0;
    for (auto _ : state) {
        keys[5].current.b0 = ++n;
        colours[7].red = n;
        data.SetKeyList(keys);
        data.SetCustomColors(colours, 0);
        if (!data.Save()) state.SkipWithError("save failed");
    }
}
BENCHMARK(BM_KeyboardProfileSave)->Unit(benchmark::kMicrosecond);

// The text rendering alone, without any file system work.
void BM_KeyboardProfileStyledText(benchmark::State& state) {
    TempHome home;
    // The JSON is read once, outside the loop, so only StyledText is timed.
    const Json::Value file = profiles::ReadJson(MakeKeyboardProfile());
    size_t bytes = 0;
    for (auto _ : state) {
        const std::string text = profiles::StyledText(file);
        bytes = text.size();
        benchmark::DoNotOptimize(text.data());
    }
    // Reports the size of the last rendering of the unchanged JSON value.
    state.counters["bytes"] = static_cast<double>(bytes);
}
BENCHMARK(BM_KeyboardProfileStyledText)->Unit(benchmark::kMicrosecond);

// Builds n key events. The first field cycles 0..499, the bool is true for even i, and the last
// byte runs 4..29 as 4 + i % 26; for example, i = 27 gives 27, false, 5.
std::vector<macros::MacroEvent> Steps(size_t n) {
    std::vector<macros::MacroEvent> v;
    for (size_t i = 0; i < n; ++i)
        v.push_back({static_cast<uint16_t>(i % 500), macros::kKey, i % 2 == 0, static_cast<uint8_t>(4 + i % 26)});
    return v;
}

void BM_Macro2000Save(benchmark::State& state) {
    TempHome home;
    macros::CMacroStore store(platform::DeviceDataFolder("keyboard"));
    // One macro is added first so that index 0 exists for SaveMacro.
    store.AddMacro();
    const auto steps = Steps(2000);
    for (auto _ : state)
        if (!store.SaveMacro(0, steps)) state.SkipWithError("save failed");
}
BENCHMARK(BM_Macro2000Save)->Unit(benchmark::kMicrosecond);

void BM_Macro2000Load(benchmark::State& state) {
    TempHome home;
    macros::CMacroStore store(platform::DeviceDataFolder("keyboard"));
    store.AddMacro();
    store.SaveMacro(0, Steps(2000));
    // The saved macro's guid is taken from the index once, so the loop times LoadEvents alone.
    const std::string guid = store.LoadIndex()[0].guid;
    size_t count = 0;
    for (auto _ : state) {
        const auto events = store.LoadEvents(guid);
        count = events.size();
        benchmark::DoNotOptimize(events.data());
    }
    // count holds the size of the last read; anything but 2000 marks the run as failed.
    if (count != 2000) state.SkipWithError("macro not read back");
}
BENCHMARK(BM_Macro2000Load)->Unit(benchmark::kMicrosecond);

} // namespace
