// The autostart entry: where it goes, how the program's path is written into it,
// and that switching it off removes it.
#include "platform/Autostart.h"
#include "platform/AtomicFile.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <string>

namespace {

class Autostart : public ::testing::Test {
protected:
    void SetUp() override {
        char pattern[] = "/tmp/zandri-autostart-XXXXXX";
        config = ::mkdtemp(pattern);
        ::setenv("XDG_CONFIG_HOME", config.c_str(), 1);
    }
    void TearDown() override {
        ::unsetenv("XDG_CONFIG_HOME");
        std::filesystem::remove_all(config);
    }
    std::string config;
};

TEST_F(Autostart, OnWritesTheEntryAndOffRemovesIt) {
    const std::string path = config + "/autostart/zandri.desktop";
    EXPECT_EQ(platform::AutostartEntryPath(), path);
    EXPECT_FALSE(platform::IsAutostartInstalled());
    ASSERT_TRUE(platform::SetAutostart(true, "/opt/zandri/zandri"));
    EXPECT_TRUE(platform::IsAutostartInstalled());
    const auto text = platform::ReadWholeFile(path);
    ASSERT_TRUE(text);
    EXPECT_EQ(text->rfind("[Desktop Entry]\n", 0), 0u);
    EXPECT_NE(text->find("\nExec=/opt/zandri/zandri --minimized\n"), std::string::npos) << *text;
    EXPECT_NE(text->find("\nType=Application\n"), std::string::npos);
    // Only the entry is left in the folder: the temporary file was renamed over it.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(config + "/autostart"),
                            std::filesystem::directory_iterator()),
              1);

    ASSERT_TRUE(platform::SetAutostart(false, ""));
    EXPECT_FALSE(platform::IsAutostartInstalled());
    EXPECT_TRUE(platform::SetAutostart(false, "")) << "removing an entry that is not there is done";
}

TEST_F(Autostart, ThePathIsQuotedAsTheEntryFormatWants) {
    const struct {
        const char* path;
        const char* exec;
    } cases[] = {
        {"/usr/bin/zandri", "/usr/bin/zandri"},
        {"/opt/My Apps/zandri", "\"/opt/My Apps/zandri\""},
        {"/opt/a$b/zandri", "\"/opt/a\\\\$b/zandri\""},
        {"/opt/50%/zandri", "/opt/50%%/zandri"},
        {"/opt/\"q\"/zandri", "\"/opt/\\\\\"q\\\\\"/zandri\""},
    };
    for (const auto& c : cases) {
        const std::string entry = platform::AutostartEntry(c.path);
        EXPECT_NE(entry.find(std::string("\nExec=") + c.exec + " --minimized\n"), std::string::npos) << c.path << "\n"
                                                                                                     << entry;
    }
    // A line break would end the Exec line early: no entry, and nothing written.
    EXPECT_EQ(platform::AutostartEntry("/opt/x\nExec=evil"), "");
    errno = 0;
    EXPECT_FALSE(platform::SetAutostart(true, "/opt/x\nExec=evil"));
    EXPECT_EQ(errno, EINVAL);
    EXPECT_FALSE(platform::IsAutostartInstalled());
}

TEST_F(Autostart, AFolderThatCannotBeMadeIsReported) {
    // A plain file where the autostart folder should be.
    ASSERT_TRUE(platform::WriteFileAtomic(config + "/autostart", "not a folder"));
    EXPECT_FALSE(platform::SetAutostart(true, "/usr/bin/zandri"));
    EXPECT_FALSE(platform::IsAutostartInstalled());
}

} // namespace
