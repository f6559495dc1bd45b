// Names and paths that come from elsewhere: relative file names sent to the running
// program, profile names in imported files, process names the kernel cut mid-character.
#include "autoswitch/AutoRules.h"
#include "ctl/ArgText.h"
#include "ctl/Ctl.h"
#include "platform/Folders.h"
#include "profiles/ProfileList.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

using Args = std::vector<std::string>;

TEST(ArgPaths, FileArgumentsBecomeAbsoluteAndNothingElseChanges) {
    struct Case {
        Args in, out;
    } cases[] = {
        {{"profile", "export", "rel.json"}, {"profile", "export", "/home/u/rel.json"}},
        {{"profile", "export", "P1", "./d/rel.json"}, {"profile", "export", "P1", "/home/u/d/rel.json"}},
        {{"--family", "keyboard", "profile", "import", "rel.json", "--json"},
         {"--family", "keyboard", "profile", "import", "/home/u/rel.json", "--json"}},
        {{"macro", "export", "M", "m.mac"}, {"macro", "export", "M", "/home/u/m.mac"}},
        {{"macro", "import", "../m.mac"}, {"macro", "import", "/home/u/../m.mac"}},
        // Already absolute, a profile's name, an option's value, other commands: untouched.
        {{"profile", "import", "/abs/p.json"}, {"profile", "import", "/abs/p.json"}},
        {{"profile", "apply", "rel"}, {"profile", "apply", "rel"}},
        {{"--family", "rel", "profile", "list"}, {"--family", "rel", "profile", "list"}},
        {{"profile", "show", "rel.json"}, {"profile", "show", "rel.json"}},
    };
    for (const Case& c : cases) EXPECT_EQ(zandrictl::AbsoluteArgPaths(c.in, "/home/u"), c.out) << c.in.back();
    // Without a folder given, the working folder.
    const Args out = zandrictl::AbsoluteArgPaths({"profile", "import", "x.json"});
    ASSERT_FALSE(out[2].empty());
    EXPECT_EQ(out[2].front(), '/');
    EXPECT_EQ(out[2].substr(out[2].size() - 7), "/x.json");
}

TEST(PrintableText, ControlCharactersReachTheTerminalEscaped) {
    EXPECT_EQ(zandrictl::PrintableText("\x1b]0;pwned\x07"), "\\x1b]0;pwned\\x07");
    EXPECT_EQ(zandrictl::PrintableText("a\nb\tc\r"), "a\\x0ab\\x09c\\x0d");
    EXPECT_EQ(zandrictl::PrintableText("a\nb\tc\r", true), "a\nb\tc\\x0d");
    EXPECT_EQ(zandrictl::PrintableText(std::string("x\0y", 3)), "x\\x00y");
    // C1 controls (U+009B is a one-byte CSI) and stray bytes; real text stays as it is.
    EXPECT_EQ(zandrictl::PrintableText("\xC2\x9B"
                                       "2J"),
              "\\xc2\\x9b2J");
    EXPECT_EQ(zandrictl::PrintableText("\xFF\xC3"), "\\xff\\xc3");
    EXPECT_EQ(zandrictl::PrintableText("Maus Ü 鼠标 \\ \x7f"), "Maus Ü 鼠标 \\ \\x7f");
}

TEST(ImportedProfileName, FollowsTheRulesOfATypedName) {
    struct Case {
        std::string raw, name;
    } cases[] = {
        {"Office", "Office"},
        {"", "profile"},
        {std::string("a\0b", 3), "ab"},
        {"\x1b[2Jclear", "[2Jclear"},
        {"  \x07  ", "profile"},
        {std::string(1 << 20, 'x'), std::string(profiles::kMaxProfileNameChars, 'x')},
        // Counted in characters, never cut inside one.
        {std::string(40, 'a') + "Ü", std::string(32, 'a')},
        {"ÜÜÜÜÜÜÜÜÜÜÜÜÜÜÜÜÜÜÜÜÜÜÜÜÜÜÜÜÜÜÜÜÜÜ", "ÜÜÜÜÜÜÜÜÜÜÜÜÜÜÜÜÜÜÜÜÜÜÜÜÜÜÜÜÜÜÜÜ"},
        {"bad\xFF\xC3name", "badname"},
    };
    for (const Case& c : cases) EXPECT_EQ(profiles::ImportedProfileName(c.raw), c.name) << c.raw.substr(0, 40);
}

// A config folder of the test's own.
struct ConfigHome {
    ConfigHome() {
        char pattern[] = "/tmp/zandri-names-XXXXXX";
        path = ::mkdtemp(pattern);
        ::setenv("XDG_CONFIG_HOME", path.c_str(), 1);
    }
    ~ConfigHome() {
        ::unsetenv("XDG_CONFIG_HOME");
        std::error_code ec;
        std::filesystem::remove_all(path, ec);
    }
    std::string path;
};

TEST(ImportedProfileName, TheStoreImportsUnderTheCleanName) {
    ConfigHome home;
    const std::string folder = platform::DeviceDataFolder("mouse");
    profiles::CProfileListStore store;
    store.SetFolders(folder, folder + "none.Json");
    store.InitProfiles();
    const std::string file = home.path + "/evil.json";
    std::ofstream(file) << R"({"profilename":"\u001b]0;title\u0007Evil","profileUUID":"x","Device":[{}]})";
    const int index = store.ImportProfile(file);
    ASSERT_GE(index, 0);
    EXPECT_EQ(store.Names()[static_cast<size_t>(index)], "]0;titleEvil");
}

TEST(AutoRulesCli, AnEmptyProgramNameIsRefusedAndNothingIsWritten) {
    ConfigHome home;
    const std::string rules = platform::DeviceDataFolder("mouse") + autoswitch::kRulesFile;
    for (const char* when : {"process", "focus"}) {
        const zandrictl::Result r = zandrictl::Run({"auto", "add", when, "", "profile1"});
        EXPECT_EQ(r.code, zandrictl::kExitUsage) << when << r.err;
        EXPECT_NE(r.err.find("not empty"), std::string::npos) << r.err;
    }
    EXPECT_FALSE(std::filesystem::exists(rules));
}

TEST(ProcessMatches, AKernelNameCutInsideACharacterMatchesAsTheWindowShowedIt) {
    // The kernel keeps 15 bytes: "ÜberwachungsT" and the first byte of "ö".
    const std::string full = "ÜberwachungsTöol";
    const autoswitch::ProcessInfo p{42, full.substr(0, 15), ""};
    ASSERT_EQ(p.name.size(), 15u);
    const std::string shown = full.substr(0, 14) + "\xEF\xBF\xBD"; // the cut byte as U+FFFD
    EXPECT_TRUE(autoswitch::ProcessMatches(p, shown));
    EXPECT_TRUE(autoswitch::ProcessMatches(p, shown + "\xEF\xBF\xBD")); // one U+FFFD per byte
    EXPECT_TRUE(autoswitch::ProcessMatches(p, full.substr(0, 14))); // the cut character left out
    EXPECT_TRUE(autoswitch::ProcessMatches(p, full)); // the full name, as before
    EXPECT_FALSE(autoswitch::ProcessMatches(p, full.substr(0, 13)));
    EXPECT_FALSE(autoswitch::ProcessMatches(p, "ÜberwachungsX"));
    EXPECT_FALSE(autoswitch::ProcessMatches(p, ""));
    // Names that are UTF-8 match exactly as before.
    const autoswitch::ProcessInfo plain{1, "game", ""};
    EXPECT_FALSE(autoswitch::ProcessMatches(plain, "game\xEF\xBF\xBD"));
}

} // namespace
