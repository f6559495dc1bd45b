// Macro files far larger than any device holds: what is read is bounded, and an import
// that is too large is refused before anything is copied.
#include "macros/MacroStore.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

namespace {

namespace fs = std::filesystem;

struct MacroFolder {
    MacroFolder() {
        char pattern[] = "/tmp/zandri-macros-XXXXXX";
        path = std::string(::mkdtemp(pattern)) + "/";
    }
    ~MacroFolder() {
        std::error_code ec;
        fs::remove_all(path, ec);
    }
    std::string path;
};

std::string Steps(size_t n) {
    std::string s = "{\"Version\":64,\"Events\":[";
    for (size_t i = 0; i < n; ++i)
        s += std::string(i ? "," : "") + R"({"Action":"down","Button":4,"Type":1,"Delay":"10"})";
    return s + "]}";
}

TEST(MacroBounds, AHugeIndexReadsAsTheMacrosADeviceHolds) {
    MacroFolder dir;
    {
        std::ofstream index(dir.path + macros::kMacroIndexFile);
        index << "{\"MacroInfo\":[";
        for (int i = 0; i < 20000; ++i)
            index << (i ? "," : "") << "{\"MacroName\":\"m" << i << "\",\"Guid\":\"2019_12_11_08_05_09_" << i << "\"}";
        index << "]}";
    }
    macros::CMacroStore store(dir.path);
    const std::vector<macros::MacroEntry> entries = store.LoadIndex();
    ASSERT_EQ(entries.size(), static_cast<size_t>(macros::kMaxMacros));
    EXPECT_EQ(entries.back().name, "m49");
    const macros::MacroImageInput image = macros::ReadMacroImageInput(dir.path, 32640);
    EXPECT_EQ(image.macros.size(), static_cast<size_t>(macros::kMaxMacros));
    EXPECT_EQ(store.AddMacro(), "") << "a full list takes no more";
}

TEST(MacroBounds, StepsAndFileSizesAreBounded) {
    MacroFolder dir;
    macros::CMacroStore store(dir.path);
    ASSERT_EQ(store.AddMacro(), "macro_1");
    const std::string guid = store.LoadIndex()[0].guid;
    const std::string mac = store.MacroPath(guid);
    std::ofstream(mac) << Steps(macros::kMaxMacroSteps + 100);
    EXPECT_EQ(store.LoadEvents(guid).size(), macros::kMaxMacroSteps);
    std::ofstream(mac) << Steps(3);
    EXPECT_EQ(store.LoadEvents(guid).size(), 3u);
    // Past the size limit the file is not read at all.
    std::ofstream(mac) << Steps(3) << std::string(macros::kMaxMacroFileBytes, ' ');
    EXPECT_TRUE(store.LoadEvents(guid).empty());

    // Too large to import: refused before an entry is made or a byte copied.
    const std::string big = dir.path + "big.mac";
    std::ofstream(big) << Steps(1) << std::string(macros::kMaxMacroFileBytes, ' ');
    EXPECT_EQ(store.ImportMacro(big), "");
    EXPECT_EQ(store.LoadIndex().size(), 1u);
    const std::string small = dir.path + "small.mac";
    std::ofstream(small) << Steps(2);
    EXPECT_EQ(store.ImportMacro(small), "macro_2");
    EXPECT_EQ(store.LoadEvents(store.LoadIndex()[1].guid).size(), 2u);
}

} // namespace
