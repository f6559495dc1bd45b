// Profile list store: "ProfileList.ini" and the profile files beside it.
#include "TestFolder.h"
#include "platform/FileNoticeLog.h"
#include "platform/Folders.h"
#include "profiles/ProfileId.h"
#include "profiles/ProfileList.h"

#include <gtest/gtest.h>

#include <regex>
#include <set>

using namespace profiles;
using testing_util::Exists;
using testing_util::Parse;
using testing_util::ReadText;
using testing_util::TestFolder;
using testing_util::WriteText;

namespace {

// Each test starts from SetUp's template, whose LightInfo SelectItem is 1 and whose equaliser is
// named "factory", so a profile built from it can be told apart from one written by WriteList.
// Device kind 2 is set before the folders are given to the store.
class ProfileListTest : public ::testing::Test {
protected:
    void SetUp() override {
        WriteText(template_, R"({"profilename":"","profileUUID":"","Device":[{"LightInfo":{"SelectItem":1},)"
                             R"("CustomEQNameInfo":[{"Name":"factory"}],"CustomEQHzValueInfo":[[{"value":0}]]}]})");
        store_.SetDeviceKind(2);
        store_.SetFolders(folder_, template_);
    }
    // A list file with the given names (IDs made up) and selection.
    void WriteList(const std::vector<std::string>& names, int select = 0) {
        Json::Value list;
        for (size_t i = 0; i < names.size(); ++i) {
            // The ID has a three-digit counter: i = 3 gives "2020_01_01_00_00_00_003" and i = 12
            // gives "..._012". This matches the timestamp form that the first-start test checks
            // with its regex.
            const std::string id = "2020_01_01_00_00_00_" + std::string(i < 10 ? "00" : "0") + std::to_string(i);
            Json::Value e;
            e["profilename"] = names[i];
            e["profileUUID"] = id;
            e["profileislink"] = 0;
            e["profilelinkmame"] = "";
            list["profilelist"].append(e);
            Json::Value file;
            file["profilename"] = names[i];
            file["profileUUID"] = id;
            // SelectItem is set to the entry's position, so a profile file's content shows which
            // list entry it came from. The copy test checks for 0, the content of "A".
            file["Device"][0]["LightInfo"]["SelectItem"] = static_cast<int>(i);
            // A fatal assertion inside this void helper only leaves WriteList. The calling test
            // goes on unless it checks HasFatalFailure.
            ASSERT_EQ(wirtejsonFile(folder_ + id + ".Json", file), 0);
        }
        list["profileselect"] = select;
        ASSERT_EQ(wirtejsonFile(ListPath(), list), 0);
    }
    std::string ListPath() const { return folder_ + "ProfileList.ini"; }
    // Parses the list file straight from disk without going through the store, so the tests see
    // what was actually written.
    Json::Value List() const { return Parse(ReadText(ListPath())); }
    std::vector<std::string> ListNames() const {
        std::vector<std::string> out;
        // Names are taken in the order ReadEntries returns them. The add test compares them with
        // Names().
        for (const auto& e : store_.ReadEntries()) out.push_back(e.name);
        return out;
    }
    // The index is a list position. It is turned into an ID through ReadEntries and then into a
    // path by ProfilePath.
    Json::Value ProfileFile(int index) const { return ReadJson(store_.ProfilePath(store_.ReadEntries()[index].id)); }

    TestFolder dir_;
    std::string folder_ = platform::DeviceDataFolder("mouse");
    // This relies on dir_ being declared, and so constructed, before template_. Moving the
    // declarations would make template_ use a folder that does not exist yet.
    std::string template_ = dir_ / "DefaultData/mouse.Json";
    CProfileListStore store_;
};

TEST_F(ProfileListTest, FirstStartCreatesProfile1FromTheTemplate) {
    // With no list file, InitProfiles returns the selected index 0 and creates a single
    // "profile1". Its file is the template, with the new name and ID written into it and the
    // template's SelectItem of 1 left unchanged.
    EXPECT_EQ(store_.InitProfiles(), 0);
    ASSERT_EQ(store_.Names(), std::vector<std::string>{"profile1"});
    const Json::Value list = List();
    EXPECT_EQ(list["profileselect"], 0);
    const Json::Value& e = list["profilelist"][0];
    EXPECT_EQ(e["profileislink"], 0);
    EXPECT_EQ(e["profilelinkmame"], "");
    const std::string id = e["profileUUID"].asString();
    EXPECT_EQ(store_.GetSelectedProfileId(), id);
    EXPECT_TRUE(std::regex_match(id, std::regex(R"(\d{4}_\d\d_\d\d_\d\d_\d\d_\d\d_\d{3})"))) << id;

    const Json::Value file = ReadJson(folder_ + id + ".Json");
    EXPECT_EQ(file["profilename"], "profile1");
    EXPECT_EQ(file["profileUUID"], id);
    EXPECT_EQ(file["Device"][0]["LightInfo"]["SelectItem"], 1);
}

TEST_F(ProfileListTest, CorruptListIsKeptAndReplacedWithOneNotice) {
    // The four inputs are truncated JSON, a bare number, a top-level array, and a "profilelist"
    // that is an object rather than an array. Each one must be kept byte for byte as ".bak" and
    // replaced by a fresh "profile1".
    for (const std::string content : {"{\"profilelist\":[{\"profilename\":\"A\"", "7", R"([{"profilename":"A"}])",
                                      R"({"profilelist":{"profilename":"A"}})"}) {
        // The log is made inside the loop, so each content counts only the notices raised by its
        // own InitProfiles.
        testing_util::FileNoticeLog log;
        WriteText(ListPath(), content);
        store_.InitProfiles();
        EXPECT_EQ(store_.Names(), std::vector<std::string>{"profile1"}) << content;
        EXPECT_EQ(ReadText(ListPath() + ".bak"), content);
        const auto notices = log.Notices();
        ASSERT_EQ(notices.size(), 1u) << content;
        EXPECT_EQ(notices[0].kind, platform::FileNoticeKind::DamagedReplaced);
        EXPECT_EQ(notices[0].path, ListPath());
        EXPECT_EQ(notices[0].backupPath, ListPath() + ".bak");
    }
}

TEST_F(ProfileListTest, StoredSelectionIsClampedToTheList) {
    struct Case {
        int stored;
        int selected;
    };
    // A stored 1 is in range and kept, 7 is clamped to the last index 1, and -1 is raised to 0.
    // InitProfiles returns the clamped index and writes it back to the list.
    for (const Case c : {Case{1, 1}, Case{7, 1}, Case{-1, 0}}) {
        WriteList({"A", "B"}, c.stored);
        EXPECT_EQ(store_.InitProfiles(), c.selected) << c.stored;
        EXPECT_EQ(List()["profileselect"], c.selected);
        EXPECT_EQ(List()["profilelist"].size(), 2u); // no element made up by the index
        EXPECT_EQ(store_.GetSelectedProfileId(), store_.ReadEntries()[c.selected].id);
    }
}

TEST_F(ProfileListTest, AddNamesTheFirstFreeProfileNumber) {
    struct Case {
        std::vector<std::string> names;
        const char* added;
    };
    // Numbers are taken from the lowest free one. The gap in {profile1, profile3} gives profile2.
    // "PROFILE1" still takes 1 because names are compared without case. {profile2} alone gives
    // profile1.
    const Case cases[] = {
        {{"profile1", "profile3"}, "profile2"},
        {{"PROFILE1"}, "profile2"},
        {{"profile2"}, "profile1"},
    };
    for (const Case& c : cases) {
        WriteList(c.names);
        store_.InitProfiles();
        const int index = store_.AddProfile();
        // A new profile is always appended, so its index equals the count before the add.
        ASSERT_EQ(index, static_cast<int>(c.names.size()));
        EXPECT_EQ(store_.Names().back(), c.added);
        EXPECT_EQ(ListNames().back(), c.added);
        // The list names the new profile as selected; the store's selection stays.
        EXPECT_EQ(List()["profileselect"], index);
        EXPECT_EQ(store_.GetSelectedIndex(), 0);
        const Json::Value file = ProfileFile(index);
        EXPECT_EQ(file["profilename"], c.added);
        // The new profile's content comes from the template (SelectItem 1), not from the selected
        // profile, whose SelectItem is 0.
        EXPECT_EQ(file["Device"][0]["LightInfo"]["SelectItem"], 1);
    }
}

TEST_F(ProfileListTest, AddStopsAtFiftyProfiles) {
    store_.InitProfiles();
    // InitProfiles leaves one profile, so the adds return the indices 1 to kMaxProfiles - 1. The
    // next add returns -1 and the list keeps kMaxProfiles entries.
    for (int i = 1; i < kMaxProfiles; ++i) ASSERT_EQ(store_.AddProfile(), i);
    EXPECT_EQ(store_.AddProfile(), -1);
    EXPECT_EQ(store_.Count(), kMaxProfiles);
    EXPECT_EQ(List()["profilelist"].size(), static_cast<unsigned>(kMaxProfiles));
    std::set<std::string> ids;
    for (const auto& e : store_.ReadEntries()) ids.insert(e.id);
    EXPECT_EQ(ids.size(), static_cast<size_t>(kMaxProfiles)); // created within milliseconds, all distinct
}

TEST_F(ProfileListTest, DeleteRemovesTheFileAndSelectsTheNeighbour) {
    // Deleting index 0 removes "A"'s file and entry, and the selection stays at 0, which is now
    // "B". After SelectProfile(1), deleting "C" leaves only "B", which cannot be deleted.
    WriteList({"A", "B", "C"}, 0);
    store_.InitProfiles();
    const std::string gone = store_.SelectedProfilePath();
    // DeleteProfile returns the new selected index, here 0.
    EXPECT_EQ(store_.DeleteProfile(), 0);
    EXPECT_FALSE(Exists(gone));
    EXPECT_EQ(ListNames(), (std::vector<std::string>{"B", "C"}));
    EXPECT_EQ(List()["profileselect"], 0);
    EXPECT_EQ(store_.Names(), (std::vector<std::string>{"B", "C"}));

    store_.SelectProfile(1);
    EXPECT_EQ(store_.DeleteProfile(), 0);
    EXPECT_EQ(ListNames(), std::vector<std::string>{"B"});
    EXPECT_EQ(store_.DeleteProfile(), -1); // the last profile stays
    EXPECT_EQ(ListNames(), std::vector<std::string>{"B"});
}

TEST_F(ProfileListTest, CopyAppendsCopyUntilTheNameIsFree) {
    // Names are compared without case, so "A copy" is taken by "a copy" and the copy of "A"
    // becomes "A copy copy". "B copy" is free at the first try.
    WriteList({"A", "a copy", "B"}, 0);
    store_.InitProfiles();
    EXPECT_EQ(store_.CopyProfile(), 3);
    store_.SelectProfile(2);
    EXPECT_EQ(store_.CopyProfile(), 4);
    EXPECT_EQ(ListNames(), (std::vector<std::string>{"A", "a copy", "B", "A copy copy", "B copy"}));
    // Copying does not move the list's selection to the copy, unlike AddProfile. It stays at 2,
    // where SelectProfile put it.
    EXPECT_EQ(List()["profileselect"], 2);
    const Json::Value copy = ProfileFile(3);
    EXPECT_EQ(copy["profilename"], "A copy copy");
    EXPECT_EQ(copy["profileUUID"], store_.ReadEntries()[3].id);
    EXPECT_EQ(copy["Device"][0]["LightInfo"]["SelectItem"], 0); // the content of A
}

TEST_F(ProfileListTest, ImportMakesTheNameUnique) {
    const std::string source = dir_ / "export/A.json";
    // The exported file carries its own profileUUID. The import must replace it with a fresh ID,
    // as checked against ReadEntries below.
    WriteText(source, R"({"profilename":"A","profileUUID":"whatever","Device":[{"LightInfo":{"SelectItem":6}}]})");
    const std::string sourceBytes = ReadText(source);
    WriteList({"B"});
    store_.InitProfiles();
    // Returns are the appended indices 1, 2 and 3. The name starts from the source's profilename.
    // When it is taken, "(k)" is appended, with k counting the attempts: "A", then "A(1)", then
    // "A(1)(2)".
    for (int i = 0; i < 3; ++i) ASSERT_EQ(store_.ImportProfile(source), i + 1);
    EXPECT_EQ(ListNames(), (std::vector<std::string>{"B", "A", "A(1)", "A(1)(2)"}));
    // Importing only reads the source; its bytes are unchanged.
    EXPECT_EQ(ReadText(source), sourceBytes);
    const Json::Value imported = ProfileFile(3);
    EXPECT_EQ(imported["profilename"], "A(1)(2)");
    EXPECT_EQ(imported["profileUUID"], store_.ReadEntries()[3].id);
    EXPECT_EQ(imported["Device"][0]["LightInfo"]["SelectItem"], 6);

    // Not a profile: nothing is added.
    WriteText(source, R"({"profilename":"X"})");
    // A file with a profilename but no "Device", and text that is not JSON, both return -1 and
    // leave the count at 4.
    EXPECT_EQ(store_.ImportProfile(source), -1);
    WriteText(source, "not json");
    EXPECT_EQ(store_.ImportProfile(source), -1);
    EXPECT_EQ(store_.Count(), 4);
}

TEST_F(ProfileListTest, ExportWritesTheSelectedProfile) {
    WriteList({"A", "B"}, 1);
    store_.InitProfiles();
    const std::string target = dir_ / "out.json";
    ASSERT_TRUE(store_.ExportProfile(target));
    // The export is a byte-for-byte copy of the selected profile's file.
    EXPECT_EQ(ReadText(target), ReadText(store_.SelectedProfilePath()));
}

TEST_F(ProfileListTest, RenameRefusesNamesOfOtherProfiles) {
    WriteList({"A", "B"}, 1);
    store_.InitProfiles();
    // "a" differs from the other profile's "A" only in case, so the rename is refused with the
    // return 0 and the names stay as they were.
    EXPECT_EQ(store_.RenameProfile("a"), 0);
    EXPECT_EQ(ListNames(), (std::vector<std::string>{"A", "B"}));
    EXPECT_EQ(store_.RenameProfile("b"), 1); // its own name in another case is fine
    EXPECT_EQ(store_.RenameProfile("Ünïcode 配置"), 1);
    EXPECT_EQ(ListNames(), (std::vector<std::string>{"A", "Ünïcode 配置"}));
    EXPECT_EQ(ProfileFile(1)["profilename"], "Ünïcode 配置");
    // The list file is searched as raw bytes, so the name must be stored as plain UTF-8 rather
    // than as escapes.
    EXPECT_NE(ReadText(ListPath()).find("Ünïcode 配置"), std::string::npos);

    // A second store, given only the folders, must read the UTF-8 name back from disk.
    CProfileListStore again;
    again.SetFolders(folder_, template_);
    again.InitProfiles();
    EXPECT_EQ(again.Names()[1], "Ünïcode 配置");
}

TEST_F(ProfileListTest, ResetReturnsToTheTemplate) {
    WriteList({"A", "B"}, 1);
    store_.InitProfiles();
    const std::string path = store_.SelectedProfilePath();
    Json::Value mine = ReadJson(path);
    mine["Device"][0]["CustomEQNameInfo"][0]["Name"] = "mine";
    mine["Device"][0]["CustomEQHzValueInfo"][0][0]["value"] = 7;
    ASSERT_EQ(wirtejsonFile(path, mine), 0);

    for (int kind : {2, 7}) {
        store_.SetDeviceKind(kind);
        ASSERT_TRUE(store_.ResetProfile());
        const Json::Value reset = ReadJson(path);
        // The reset keeps the profile's own name and ID while taking the rest from the template.
        EXPECT_EQ(reset["profilename"], "B");
        EXPECT_EQ(reset["profileUUID"], store_.GetSelectedProfileId());
        EXPECT_EQ(reset["Device"][0]["LightInfo"]["SelectItem"], 1);
        // Kind 2 took the factory equalisers; the headset keeps its own (here: factory again
        // after the first reset, so restore the user's before checking kind 7).
        if (kind == 2) {
            EXPECT_EQ(reset["Device"][0]["CustomEQNameInfo"][0]["Name"], "factory");
            ASSERT_EQ(wirtejsonFile(path, mine), 0);
        } else {
            EXPECT_EQ(reset["Device"][0]["CustomEQNameInfo"][0]["Name"], "mine");
            EXPECT_EQ(reset["Device"][0]["CustomEQHzValueInfo"][0][0]["value"], 7);
        }
    }
}

TEST_F(ProfileListTest, ResetWithoutTemplateKeepsTheUsersFile) {
    WriteList({"A"});
    store_.InitProfiles();
    const std::string before = ReadText(store_.SelectedProfilePath());
    std::filesystem::remove(template_);
    // Without a template, the reset fails and the user's file stays byte-identical.
    EXPECT_FALSE(store_.ResetProfile());
    EXPECT_EQ(ReadText(store_.SelectedProfilePath()), before);
}

TEST_F(ProfileListTest, OperationsWithoutSelectionDoNothing) {
    // Before InitProfiles nothing is selected (index -1).
    WriteList({"A"});
    const std::string before = ReadText(ListPath());
    // Each operation returns its failure value (-1 or false) and the list's bytes are unchanged.
    EXPECT_EQ(store_.GetSelectedIndex(), -1);
    EXPECT_EQ(store_.CopyProfile(), -1);
    EXPECT_FALSE(store_.ResetProfile());
    EXPECT_EQ(store_.RenameProfile("x"), -1);
    EXPECT_FALSE(store_.ExportProfile(dir_ / "x.json"));
    EXPECT_EQ(store_.DeleteProfile(), -1);
    EXPECT_FALSE(store_.SelectProfile(3));
    EXPECT_EQ(ReadText(ListPath()), before);
}

TEST_F(ProfileListTest, IdsFromTheListNeverLeaveTheFolder) {
    const std::string victim = dir_ / "victim.Json";
    WriteText(victim, "{}");
    // The first entry's ID climbs out of the profile folder. The second is an ordinary timestamp
    // ID.
    WriteText(ListPath(), R"({"profileselect":0,"profilelist":[)"
                          R"({"profilename":"evil","profileUUID":"../../victim"},)"
                          R"({"profilename":"ok","profileUUID":"2020_01_01_00_00_00_000"}]})");
    store_.InitProfiles();
    // The unsafe ID gets no path at all, so reset has no file to write.
    EXPECT_EQ(store_.SelectedProfilePath(), "");
    EXPECT_FALSE(store_.ResetProfile());
    EXPECT_EQ(store_.RenameProfile("evil2"), 1);
    EXPECT_EQ(store_.CopyProfile(), 2);
    EXPECT_EQ(store_.DeleteProfile(), 0);
    // Rename, copy and delete still return the values shown, but the file outside the folder is
    // neither written nor backed up.
    EXPECT_EQ(ReadText(victim), "{}");
    EXPECT_FALSE(Exists(dir_ / "victim.Json.bak"));
}

TEST(ProfileId, TimestampFormAndSafeIds) {
    std::tm t{};
    // The tm fields are offset as the C library defines them: the year from 1900 and the month
    // counted from 0, so 11 is December. tm_isdst = -1 lets mktime decide daylight saving for the
    // local time.
    t.tm_year = 2019 - 1900;
    t.tm_mon = 11;
    t.tm_mday = 11;
    t.tm_hour = 8;
    t.tm_min = 5;
    t.tm_sec = 9;
    t.tm_isdst = -1;
    const auto when = std::chrono::system_clock::from_time_t(std::mktime(&t)) + std::chrono::milliseconds(42);
    // The milliseconds become the last field with three digits: 42 gives "042".
    EXPECT_EQ(MakeTimestampId(when), "2019_12_11_08_05_09_042");

    for (const char* ok : {"2019_12_11_08_05_09_042", "{4695579F-999A-41d4-9FAF-EFFCE93EBF16}"})
        EXPECT_TRUE(IsSafeId(ok)) << ok;
    // Rejected are the empty ID, ".." and anything with a path separator of either kind, a dot, a
    // space or a control byte.
    for (const char* bad : {"", "..", "../x", "a/b", "a\\b", "x.Json", "a b", "\x01"})
        EXPECT_FALSE(IsSafeId(bad)) << bad;

    // Taken IDs are skipped one millisecond at a time.
    std::set<std::string> taken;
    // MakeUniqueId gets a predicate that reports IDs already taken. Each result is inserted before
    // the next call, so five calls in quick succession must yield five distinct IDs.
    for (int i = 0; i < 5; ++i) taken.insert(MakeUniqueId([&](const std::string& id) { return taken.count(id) > 0; }));
    EXPECT_EQ(taken.size(), 5u);
}

} // namespace
