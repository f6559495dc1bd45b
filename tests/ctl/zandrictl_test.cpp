// zandrictl against the four emulated devices, run as a separate process.
#include "devices/SupportedDevices.h"

#include <gtest/gtest.h>

#include <sys/wait.h>

#include <unistd.h>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

struct Run {
    std::string out;
    int exitCode = -1;
};

// Runs ZANDRICTL_EXE through the shell with args appended unquoted, so spaces in args split into
// separate words; stdout is read to end of stream in 512-byte pieces, and stderr is merged into it
// when withStderr is set, otherwise discarded.
Run Zandrictl(const std::string& args, bool withStderr = false) {
    Run r;
    const std::string cmd = std::string(ZANDRICTL_EXE) + " " + args + (withStderr ? " 2>&1" : " 2>/dev/null");
    FILE* p = ::popen(cmd.c_str(), "r");
    if (!p) return r;
    char buf[512];
    while (std::fgets(buf, sizeof buf, p)) r.out += buf;
    const int status = ::pclose(p);
    // pclose returns a wait status, so the program's own exit code is taken out only on a normal
    // exit; a process ended by a signal, or a failed popen, leaves exitCode at -1.
    r.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return r;
}

// Each search restarts one character after the last hit, so overlapping hits count: "aaa" searched
// for "aa" gives 2.
size_t Count(const std::string& text, const std::string& what) {
    size_t n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
    return n;
}

} // namespace

TEST(Zandrictl, SimulateListShowsEverySlotOfTheFourFamilies) {
    const auto r = Zandrictl("--simulate list");
    ASSERT_EQ(r.exitCode, 0) << r.out;
    // Each family name must stand between spaces, so one name appearing inside a longer word does
    // not satisfy the check.
    for (const auto& o : devices::DeviceOptionTable)
        EXPECT_NE(r.out.find(" " + std::string(o.familyName) + " "), std::string::npos) << o.familyName;
    // Seven interfaces: command and sync of mouse, keyboard and pad; the headset's command interface.
    EXPECT_EQ(Count(r.out, "\\\\?\\hid#"), 7u);
    // One "255 (sync)" per sync interface: mouse, keyboard and pad have one each, and the headset
    // has none.
    EXPECT_EQ(Count(r.out, "255 (sync)"), 3u);
    EXPECT_NE(r.out.find("vid_ffff&pid_ffff&mi_01&col04"), std::string::npos); // keyboard, emulation only
    // The headset path ends at "#" right after mi_03, with no col part.
    EXPECT_NE(r.out.find("vid_0d8c&pid_01da&mi_03#"), std::string::npos);
}

TEST(Zandrictl, SimulateInfoDecodesEachCommandInterface) {
    const auto r = Zandrictl("--simulate info");
    ASSERT_EQ(r.exitCode, 0) << r.out;
    // One DeviceInfo line per command interface, so four in all.
    EXPECT_EQ(Count(r.out, "DeviceInfo: "), 4u);
    for (const char* family : {"mouse", "keyboard", "MousePad", "HD"})
        EXPECT_NE(r.out.find(std::string("  ") + family + "  "), std::string::npos) << family;
    // The macro memory figure is the product of its two parts, 32 x 128 = 4096 bytes.
    EXPECT_NE(r.out.find("key count 6, macro memory 4096 bytes (32 x 128), DPI step 100, min DPI 200"),
              std::string::npos)
        << r.out;
    EXPECT_NE(r.out.find("key count 126, macro memory 8192 bytes"), std::string::npos);
}

TEST(Zandrictl, UsageErrorsAndNoDevices) {
    // Running with no arguments at all is a usage error, exit code 2.
    EXPECT_EQ(Zandrictl("").exitCode, 2);
    const auto bad = Zandrictl("--simulate frobnicate", true);
    EXPECT_EQ(bad.exitCode, 2);
    EXPECT_EQ(bad.out, "zandrictl: unknown command \"frobnicate\" (zandrictl --help lists them)\n");
    // Without --simulate: either real devices are listed, or a clear reason and a non-zero exit.
    const auto r = Zandrictl("list", true);
    // Exit 3 and exit 5 must each carry their own message, and any other code must be 0, so the
    // test passes with or without hardware attached.
    if (r.exitCode == 3) EXPECT_NE(r.out.find("no supported Zandri device found"), std::string::npos) << r.out;
    else if (r.exitCode == 5) EXPECT_NE(r.out.find("70-zandri.rules"), std::string::npos) << r.out;
    else EXPECT_EQ(r.exitCode, 0) << r.out;
}

// "auto" edits a family's rules file beside its profiles; the program reads the same file.
TEST(Zandrictl, AutoAddsListsAndRemovesRulesOfAFamily) {
    char pattern[] = "/tmp/zandrictl-auto-XXXXXX";
    const std::string config = ::mkdtemp(pattern);
    ::setenv("XDG_CONFIG_HOME", config.c_str(), 1);
    const std::string folder = config + "/Zandri Gaming Mouse/keyboard/";
    ASSERT_EQ(std::system(("mkdir -p '" + folder + "'").c_str()), 0);
    FILE* list = std::fopen((folder + "ProfileList.ini").c_str(), "w");
    ASSERT_NE(list, nullptr);
    // The profile list holds two profiles, profile1 and Game, with profile1 selected.
    std::fputs(R"({"profilelist":[{"profilename":"profile1","profileUUID":"a"},)"
               R"({"profilename":"Game","profileUUID":"b"}],"profileselect":0})",
               list);
    std::fclose(list);

    // The rule names "game" in lower case; the list output at 99 shows it as "Game", as the
    // profile list spells it.
    EXPECT_EQ(Zandrictl("auto add --family keyboard process steam game").exitCode, 0);
    // Inserting at position 1 moves the process rule to position 2.
    EXPECT_EQ(Zandrictl("auto add --family keyboard --at 1 gamemode profile1").exitCode, 0);
    EXPECT_EQ(Zandrictl("auto add --family keyboard focus x Missing").exitCode, 1) << "no such profile";
    // Position 9 is past the end of a two-rule list, which is a usage error (2); rule 3 at 95 does
    // not exist, giving 1.
    EXPECT_EQ(Zandrictl("auto add --family keyboard --at 9 focus x Game").exitCode, 2);
    EXPECT_EQ(Zandrictl("auto remove --family keyboard 3").exitCode, 1);
    auto r = Zandrictl("auto list --family keyboard");
    ASSERT_EQ(r.exitCode, 0);
    EXPECT_NE(r.out.find("1  gamemode"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("2  process   steam                    -> \"Game\""), std::string::npos)
        << "the list's spelling of the profile\n"
        << r.out;

    // A profile that went away shows the rule as broken.
    list = std::fopen((folder + "ProfileList.ini").c_str(), "w");
    // Rewriting the list without Game leaves the process rule pointing at a missing profile, so
    // exactly one rule shows as broken.
    std::fputs(R"({"profilelist":[{"profilename":"profile1","profileUUID":"a"}],"profileselect":0})", list);
    std::fclose(list);
    r = Zandrictl("auto list --family keyboard");
    EXPECT_EQ(Count(r.out, "broken"), 1u) << r.out;

    // Removing rule 1 drops gamemode and renumbers the process rule to 1.
    EXPECT_EQ(Zandrictl("auto remove --family keyboard 1").exitCode, 0);
    r = Zandrictl("auto list --family keyboard");
    EXPECT_EQ(r.out.find("gamemode"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("1  process"), std::string::npos) << r.out;
    // The mouse family has no rules file here, so the whole output is the fallback line and "no
    // rules".
    EXPECT_EQ(Zandrictl("auto list --family mouse").out,
              "mouse: fallback (the profile before the rules)\n  no rules\n");
    ::unsetenv("XDG_CONFIG_HOME");
    std::system(("rm -rf '" + config + "'").c_str());
}

// The bash completion offers the words a command takes at the place the cursor is.
TEST(Zandrictl, BashCompletionOffersTheNextWord) {
    struct Case {
        const char* line; // the words typed, the last one being completed
        const char* offered;
    };
    const Case cases[] = {
        {"zandrictl k", "key"},
        {"zandrictl --json key s", "set"},
        {"zandrictl key set 3 mi", "middle"},
        {"zandrictl key set 3 dpi-", "dpi-up dpi-down dpi-cycle"},
        {"zandrictl key set mid", ""}, // the key itself is not guessed
        {"zandrictl rate set 1", "125 1000"},
        {"zandrictl --family k", "keyboard"},
        {"zandrictl --family keyboard profile a", "apply"},
        {"zandrictl light set --direction f", "forward"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        // COMP_WORDS is filled from the typed words and COMP_CWORD points at the last one, as bash
        // sets them before calling the completion function; COMPREPLY is then printed joined by
        // spaces.
        const std::string script = std::string("source '") + ZANDRICTL_COMPLETION + "'; COMP_WORDS=(" + c.line +
                                   "); COMP_CWORD=$((${#COMP_WORDS[@]} - 1)); _zandrictl; echo \"${COMPREPLY[*]}\"";
        FILE* p = ::popen(("bash -c '" + script + "'").c_str(), "r");
        ASSERT_NE(p, nullptr);
        std::string out;
        char buf[256];
        while (std::fgets(buf, sizeof buf, p)) out += buf;
        EXPECT_EQ(::pclose(p), 0);
        // An empty offering still prints the newline from echo.
        EXPECT_EQ(out, std::string(c.offered) + "\n");
    }
}
