// The rules and the evaluator against a fake process table and a fake focus source; the
// rules file against files written by hand.
#include "autoswitch/AutoRules.h"
#include "platform/AtomicFile.h"
#include "profiles/TestFolder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace {

using autoswitch::Choice;
using autoswitch::Condition;
using autoswitch::Evaluator;
using autoswitch::Facts;
using autoswitch::LoadStatus;
using autoswitch::ProcessInfo;
using autoswitch::RuleSet;
using autoswitch::RuleState;

// The profiles the tests treat as existing. A rule or fallback naming anything else counts as
// gone. A rule naming one in other letter case ("racing") is applied with this list's spelling.
const std::vector<std::string> kProfiles = {"Desk", "Shooter", "Racing", "Night"};

// A fake machine: processes start and end, windows take the focus.
struct FakeMachine {
    // The snapshot the evaluator reads. Start, End and Focus edit it in place, so a test changes
    // the machine and then ticks with the same object.
    Facts facts;
    // Pids are handed out from 100 upward, so no two started processes share one. End works by
    // name instead and removes every process of that name.
    int nextPid = 100;
    int Start(const std::string& name, const std::string& exe = {}) {
        facts.processes.push_back({nextPid, name, exe});
        return nextPid++;
    }
    void End(const std::string& name) {
        std::erase_if(facts.processes, [&](const ProcessInfo& p) { return p.name == name; });
    }
    // Marks the focus as known, as the X11 source reports it. A FakeMachine that never calls Focus
    // keeps the default focus, which the rules see as unavailable.
    void Focus(const std::string& windowClass, int pid) { facts.focus = {true, windowClass, pid}; }
};

// A device whose profile the evaluator switches, and the user switches by hand.
struct Device {
    // The profile in use. Tests assign it directly to stand for the user picking one by hand,
    // which the evaluator can only notice through the value passed to Update.
    std::string profile = "Desk";
    std::vector<Choice> switches;
    Evaluator evaluator;
    // One scan. A returned Choice is recorded and applied, so switches lists every change the
    // rules made, in order; an empty result leaves the profile as it is. The profile list defaults
    // to kProfiles.
    void Tick(const RuleSet& set, const Facts& facts, const std::vector<std::string>& profiles = kProfiles) {
        if (auto c = evaluator.Update(set, facts, profiles, profile)) {
            switches.push_back(*c);
            profile = c->profile;
        }
    }
};

TEST(AutoRules, AGameStartingAndEndingSwitchesAndSwitchesBackOnce) {
    // A RuleSet is the rule list and then the fallback profile. Each rule is a condition kind, the
    // text it matches and the profile it selects.
    const RuleSet set{{{Condition::Process, "csgo_linux64", "Shooter"}}, "Desk"};
    FakeMachine m;
    Device d;
    m.Start("bash");
    d.Tick(set, m.facts);
    EXPECT_TRUE(d.switches.empty()) << "nothing holds at start: the device keeps what it has";

    m.Start("csgo_linux64");
    // Repeated ticks with the same facts must not switch again: the evaluator acts only when what
    // holds changes.
    for (int i = 0; i < 3; ++i) d.Tick(set, m.facts);
    ASSERT_EQ(d.switches.size(), 1u) << "one switch however often the table is scanned";
    // Choice pairs the profile with the index of the rule that chose it; the fallback further down
    // carries -1.
    EXPECT_EQ(d.switches[0], (Choice{"Shooter", 0}));
    // ChosenBy names the rule behind a profile the evaluator applied: 0 here, -1 after the
    // fallback, and nullopt for a profile it did not apply.
    EXPECT_EQ(d.evaluator.ChosenBy(d.profile), 0);

    m.End("csgo_linux64");
    d.Tick(set, m.facts);
    // The second tick with the game gone checks that the fallback, too, is applied only once.
    d.Tick(set, m.facts);
    ASSERT_EQ(d.switches.size(), 2u);
    EXPECT_EQ(d.switches[1], (Choice{"Desk", -1}));
    EXPECT_EQ(d.evaluator.ChosenBy(d.profile), -1);
}

// Traced through the ticks: steam alone holds rule 1 (Night). Racer then holds rule 0, which ranks
// first (Racing). With racer gone, rule 1 still holds (Night). With nothing holding, the fallback
// applies (Desk, -1).
TEST(AutoRules, TheFirstRuleThatHoldsWinsAndTheNextTakesOver) {
    const RuleSet set{{{Condition::Process, "racer", "Racing"}, {Condition::Process, "steam", "Night"}}, "Desk"};
    FakeMachine m;
    Device d;
    m.Start("steam");
    d.Tick(set, m.facts);
    m.Start("racer");
    d.Tick(set, m.facts);
    m.End("racer");
    d.Tick(set, m.facts);
    m.End("steam");
    d.Tick(set, m.facts);
    const std::vector<Choice> expected = {{"Night", 1}, {"Racing", 0}, {"Night", 1}, {"Desk", -1}};
    EXPECT_EQ(d.switches, expected);
}

TEST(AutoRules, AProfilePickedByHandHoldsUntilAConditionChanges) {
    const RuleSet set{{{Condition::Process, "racer", "Racing"}, {Condition::Process, "steam", "Night"}}, "Desk"};
    FakeMachine m;
    Device d;
    m.Start("racer");
    d.Tick(set, m.facts);
    ASSERT_EQ(d.profile, "Racing");

    d.profile = "Shooter"; // the user picks another profile in the combo
    for (int i = 0; i < 3; ++i) d.Tick(set, m.facts);
    EXPECT_EQ(d.profile, "Shooter") << "the rules do not fight the user";
    EXPECT_EQ(d.evaluator.ChosenBy(d.profile), std::nullopt) << "the page must not claim a rule chose it";

    m.End("racer"); // the next change of a condition decides again
    d.Tick(set, m.facts);
    EXPECT_EQ(d.profile, "Desk");
    // Racing from the first tick and Desk here; the hand-picked Shooter is never recorded as a
    // switch.
    EXPECT_EQ(d.switches.size(), 2u);
}

TEST(AutoRules, ARuleNamingADeletedProfileIsBrokenAndSkipped) {
    const RuleSet set{{{Condition::Process, "racer", "Gone"}, {Condition::Process, "racer", "racing"}}, "Desk"};
    FakeMachine m;
    Device d;
    // A missing profile makes the rule Broken whether or not its process runs, so the state does
    // not depend on the condition.
    EXPECT_EQ(autoswitch::Evaluate(set.rules[0], m.facts, kProfiles), RuleState::Broken);
    m.Start("racer");
    EXPECT_EQ(autoswitch::Evaluate(set.rules[0], m.facts, kProfiles), RuleState::Broken);
    // Rule 0 is skipped and rule 1, which matches the same process, decides; its Choice carries
    // index 1.
    d.Tick(set, m.facts);
    ASSERT_EQ(d.switches.size(), 1u);
    EXPECT_EQ(d.switches[0], (Choice{"Racing", 1})) << "skipped, and the list's spelling is applied";

    // Only broken rules: their conditions never move the device, nor override the user.
    const RuleSet broken{{{Condition::Process, "game", "Gone"}}, "Night"};
    Device u;
    u.profile = "Shooter";
    m.Start("game");
    u.Tick(broken, m.facts);
    m.End("game");
    u.Tick(broken, m.facts);
    // Neither the start nor the end of the game yields a Choice, so Shooter stays and the fallback
    // Night is never applied.
    EXPECT_TRUE(u.switches.empty());
    // A fallback that is gone is not applied either: the device stays.
    Device f;
    const RuleSet goneFallback{{{Condition::Process, "game", "Racing"}}, "Gone"};
    // "game" is started again here. "racer" from above still runs, but no rule of this set names
    // it.
    m.Start("game");
    f.Tick(goneFallback, m.facts);
    m.End("game");
    f.Tick(goneFallback, m.facts);
    EXPECT_EQ(f.switches, (std::vector<Choice>{{"Racing", 0}, {"Desk", -1}}))
        << "with the fallback gone, back to the profile the device had";
}

TEST(AutoRules, WithoutAFallbackTheProfileBeforeTheRulesComesBack) {
    // With no fallback named, ending the game returns to Night, the profile the device had before
    // the rule switched, still with index -1.
    const RuleSet set{{{Condition::Process, "game", "Racing"}}, ""};
    FakeMachine m;
    Device d;
    d.profile = "Night";
    m.Start("game");
    d.Tick(set, m.facts);
    m.End("game");
    d.Tick(set, m.facts);
    EXPECT_EQ(d.switches, (std::vector<Choice>{{"Racing", 0}, {"Night", -1}}));
}

TEST(AutoRules, ProcessNamesAndPaths) {
    struct Case {
        ProcessInfo p;
        std::string match;
        bool matches;
    };
    const Case cases[] = {
        {{1, "steam", "/usr/lib/steam/steam"}, "steam", true},
        {{1, "steam", "/usr/lib/steam/steam"}, "/usr/lib/steam/steam", true},
        {{1, "steam", "/usr/lib/steam/steam"}, "/opt/steam", false},
        {{1, "steam", ""}, "/usr/lib/steam/steam", false}, // path unknown: no match by path
        {{1, "steamwebhelper", ""}, "steam", false}, // no prefix matches
        {{1, "steam", ""}, "steamwebhelper", false},
        {{1, "Game-Win64-Ship", ""}, "Game-Win64-Shipping.exe", true}, // the kernel's 15 bytes
        {{1, "Game-Win64-Ship", ""}, "Game-Win64-Other.exe", false},
        {{1, "wine64-preload", "/usr/bin/wine64-preloader"}, "wine64-preloader", true},
        {{1, "STEAM", ""}, "steam", false}, // process names are case-sensitive
        {{1, "x", ""}, "", false},
    };
    // Each row gives a process, the rule's match text and the expected result. A match equal to
    // the name or to the full executable path matches, and prefixes either way do not. A 15-byte
    // name matches a longer match that starts with it. Names compare with case. In the wine row
    // the 14-byte name is neither equal to nor a cut of the 16-byte match, so the match can only
    // come from the executable path's last part. An empty match never matches.
    for (const Case& c : cases)
        EXPECT_EQ(autoswitch::ProcessMatches(c.p, c.match), c.matches) << c.p.name << " / " << c.match;
}

TEST(AutoRules, FocusAndGameModeConditions) {
    // Rule 0 needs the named window to have the focus, and rule 1 needs gamemode to be on; rule 0
    // ranks first.
    const RuleSet set{{{Condition::Focus, "supertuxkart", "Racing"}, {Condition::GameMode, "", "Shooter"}}, "Desk"};
    FakeMachine m;
    // Wayland: the focus cannot be known; no gamemode daemon either.
    EXPECT_EQ(autoswitch::Evaluate(set.rules[0], m.facts, kProfiles), RuleState::Unavailable);
    EXPECT_EQ(autoswitch::Evaluate(set.rules[1], m.facts, kProfiles), RuleState::Unavailable);

    Device d;
    const int game = m.Start("supertuxkart");
    // A window class holds the instance and the class joined by '\n', as the X11 source reports
    // them.
    m.Focus("term\nXTerm", 1);
    d.Tick(set, m.facts);
    EXPECT_TRUE(d.switches.empty()) << "running is not enough: the window must have the focus";
    m.Focus("", game); // a window without WM_CLASS: its process decides
    d.Tick(set, m.facts);
    m.Focus("term\nXTerm", 1);
    d.Tick(set, m.facts);
    m.Focus("stk\nSuperTuxKart", 0); // the class, compared without case
    d.Tick(set, m.facts);
    // Gamemode is now known and off, while the focus still holds rule 0, so nothing changes and no
    // switch is recorded.
    m.facts.gameMode = false;
    d.Tick(set, m.facts);
    m.Focus("term\nXTerm", 1);
    m.facts.gameMode = true;
    // The focus has moved away but gamemode is on, so rule 1 holds, giving Shooter with index 1,
    // the last entry expected.
    d.Tick(set, m.facts);
    const std::vector<Choice> expected = {{"Racing", 0}, {"Desk", -1}, {"Racing", 0}, {"Shooter", 1}};
    EXPECT_EQ(d.switches, expected);
}

TEST(AutoRules, EditedRulesAreTestedAfresh) {
    FakeMachine m;
    Device d;
    m.Start("game");
    RuleSet set{{{Condition::Process, "game", "Racing"}}, "Desk"};
    d.Tick(set, m.facts);
    d.profile = "Desk"; // by hand
    set.rules[0].profile = "Night"; // the user edits the rule while the game runs
    // Reset drops what the evaluator remembered, so the next Tick decides from scratch although no
    // condition moved. That is how the edited rule's Night replaces the hand-picked Desk.
    d.evaluator.Reset();
    d.Tick(set, m.facts);
    EXPECT_EQ(d.profile, "Night");
}

// ---- The rules file ---------------------------------------------------------------

void WriteText(const std::string& path, const std::string& text) { std::ofstream(path, std::ios::binary) << text; }

TEST(AutoRulesFile, SavedRulesLoadBackAsTheyWere) {
    testing_util::TestFolder dir;
    const std::string path = dir / "AutoProfiles.json";
    // An absent file loads as Missing, not as an error.
    EXPECT_EQ(autoswitch::LoadRules(path).status, LoadStatus::Missing);

    // The round trip covers all three condition kinds, an empty match, and non-ASCII paths and
    // profile names.
    const RuleSet set{{{Condition::Process, "/opt/游戏/game.bin", "射击"},
                       {Condition::GameMode, "", "Shooter"},
                       {Condition::Focus, "Steam", "Night"}},
                      "Desk"};
    ASSERT_TRUE(autoswitch::SaveRules(path, set));
    const auto loaded = autoswitch::LoadRules(path);
    EXPECT_EQ(loaded.status, LoadStatus::Ok) << loaded.message;
    EXPECT_EQ(loaded.set, set);
    const auto text = platform::ReadWholeFile(path);
    ASSERT_TRUE(text);
    EXPECT_NE(text->find("射击"), std::string::npos) << "UTF-8 as it is, not escaped";

    // Text that is not UTF-8 is refused and the file stays.
    RuleSet bad = set;
    bad.rules[0].match = "\xff\xfe";
    EXPECT_FALSE(autoswitch::SaveRules(path, bad));
    // Loading again gives the set saved before, so the refused save left the earlier file in
    // place.
    EXPECT_EQ(autoswitch::LoadRules(path).set, set);
}

TEST(AutoRulesFile, BadFilesGiveAClearResultAndAreKeptOnSave) {
    struct Case {
        const char* text;
        LoadStatus status;
        size_t rulesKept;
        const char* says;
    };
    // Empty text, cut-off JSON and a leading 0xff byte are NotJson; valid JSON of the wrong shape
    // is BadContent. rulesKept counts the rules that survive. In the last case these are rules 1
    // and 5 (gamemode needs no match), and the message names each dropped rule counting from 1.
    const Case cases[] = {
        {"", LoadStatus::NotJson, 0, "not JSON"},
        {"{\"rules\": [", LoadStatus::NotJson, 0, "not JSON"},
        {"\xff{}", LoadStatus::NotJson, 0, "UTF-8"},
        {"[1, 2]", LoadStatus::BadContent, 0, "object"},
        {"{\"rules\": 5}", LoadStatus::BadContent, 0, "\"rules\""},
        {"{\"fallback\": 3, \"rules\": []}", LoadStatus::BadContent, 0, "fallback"},
        {"{\"rules\": [{\"when\": \"process\", \"match\": \"a\", \"profile\": \"P\"}, {\"when\": \"moon\"}, 7,"
         " {\"when\": \"focus\", \"profile\": \"P\"}, {\"when\": \"gamemode\", \"profile\": \"Q\"}]}",
         LoadStatus::BadContent, 2, "rule 2 has no known \"when\"; rule 3 is not an object; rule 4 has no \"match\""},
    };
    // Each case gets its own folder, so the .bak check sees only that case's file.
    for (const Case& c : cases) {
        testing_util::TestFolder dir;
        const std::string path = dir / "AutoProfiles.json";
        WriteText(path, c.text);
        const auto loaded = autoswitch::LoadRules(path);
        EXPECT_EQ(loaded.status, c.status) << c.text;
        EXPECT_EQ(loaded.set.rules.size(), c.rulesKept) << c.text;
        EXPECT_NE(loaded.message.find(c.says), std::string::npos) << loaded.message;

        // Saving what was loaded must keep the user's original text as path + ".bak", byte for
        // byte, and must write a file that then loads Ok.
        ASSERT_TRUE(autoswitch::SaveRules(path, loaded.set));
        EXPECT_EQ(platform::ReadWholeFile(path + ".bak"), std::string(c.text)) << "the user's file is kept";
        EXPECT_EQ(autoswitch::LoadRules(path).status, LoadStatus::Ok);
    }
}

TEST(AutoRulesFile, AFileThatCannotBeReadIsSaidSoAndNotOverwritten) {
    testing_util::TestFolder dir;
    const std::string path = dir / "AutoProfiles.json";
    // A directory in the file's place: the path exists but cannot be read as a file.
    std::filesystem::create_directory(path); // there, but no file to read
    const auto loaded = autoswitch::LoadRules(path);
    EXPECT_EQ(loaded.status, LoadStatus::Unreadable);
    EXPECT_NE(loaded.message.find("cannot be read"), std::string::npos);
    // SaveRules must report failure instead of replacing the directory, which is then checked to
    // still be there.
    EXPECT_FALSE(autoswitch::SaveRules(path, {{{Condition::GameMode, "", "P"}}, ""})) << "a failure, not success";
    EXPECT_TRUE(std::filesystem::is_directory(path));
}

} // namespace
