// Recoil patterns: a bullet's four steps in the pattern document, the numbers the user
// types, and the gun files: saving one bullet, the shipped pattern standing in for a
// missing or damaged user file, and the reset from the shipped file.
#include "macros/RecoilFiles.h"
#include "macros/RecoilPattern.h"
#include "platform/FileNotices.h"
#include "platform/Folders.h"
#include "profiles/TestFolder.h"

#include <gtest/gtest.h>

#include <climits>
#include <filesystem>
#include <vector>

using namespace macros::recoil;
using testing_util::Exists;
using testing_util::Parse;
using testing_util::ReadText;
using testing_util::TestFolder;
using testing_util::WriteText;

namespace {

// Delay and Button are stored as JSON integers here, matching what WriteBullet produces, so whole
// elements can be compared.
Json::Value Step(const char* action, int button, int delay, int type) {
    Json::Value v;
    v["Action"] = action;
    v["Button"] = button;
    v["Delay"] = delay;
    v["Type"] = type;
    return v;
}

// Reads gun's pattern from the shipped data folder; tests use it as the reference content for that
// gun.
std::string ShippedText(int gun) { return ReadText(platform::DefaultDataFolder() + PatternFileName(gun)); }

// Each bullet takes four elements, so bullet 2 fills 8..11. The first pair, button 1 type 1 down
// then up with delays 10 and 0, is fixed. Next comes a type 4 step with Button x and delay 5, down
// because left is true. Then a type 5 step with Button y and the bullet's delay 95, up because up
// is false. The other 116 elements and the unknown Comment member stay as they were.
TEST(RecoilPattern, SavingABulletWritesItsFourStepsAndNothingElse) {
    Json::Value doc = Parse(ShippedText(1));
    ASSERT_EQ(doc["Events"].size(), 120u);
    doc["Comment"] = "kept"; // a member the program does not know
    const Json::Value before = doc;

    WriteBullet(doc, 2, {.left = true, .x = 3, .up = false, .y = 12, .delay = 95});

    const Json::Value want[] = {Step("down", 1, 10, 1), Step("up", 1, 0, 1), Step("down", 3, 5, 4),
                                Step("up", 12, 95, 5)};
    for (int k = 0; k < 4; ++k) EXPECT_EQ(doc["Events"][8 + k], want[k]) << "element " << 8 + k;
    ASSERT_EQ(doc["Events"].size(), 120u);
    for (Json::ArrayIndex i = 0; i < 120; ++i)
        if (i < 8 || i > 11) {
            EXPECT_EQ(doc["Events"][i], before["Events"][i]) << "element " << i;
        }
    EXPECT_EQ(doc["Comment"], "kept");
    EXPECT_EQ(ReadBullet(doc, 2), (Bullet{true, 3, false, 12, 95}));
}

// A null document, a string, or an Events that is not an array is turned into an Events array. It
// is padded with nulls through element 11 so that bullet 3 lands at 12..15, giving size 16. A
// bullet made of null elements reads as a default Bullet.
TEST(RecoilPattern, AnEmptyDocumentGetsNullsBeforeTheSavedBullet) {
    for (const Json::Value& start : {Json::Value(), Json::Value("not an object"), Parse(R"({"Events": 7})")}) {
        Json::Value doc = start;
        WriteBullet(doc, 3, {.left = false, .x = 1, .up = true, .y = 2, .delay = 50});
        ASSERT_EQ(doc["Events"].size(), 16u);
        for (Json::ArrayIndex i = 0; i < 12; ++i) EXPECT_TRUE(doc["Events"][i].isNull()) << i;
        EXPECT_EQ(doc["Events"][15], Step("down", 2, 50, 5));
        EXPECT_EQ(ReadBullet(doc, 0), Bullet{});
        EXPECT_EQ(ReadBullet(doc, 3), (Bullet{false, 1, true, 2, 50}));
    }
}

// Bullet 0's direction steps sit at elements 2 and 3. Action is matched whatever its case, Button
// may be the string "7" or the double 4.0, and Delay may be the string "120". The bullet's delay
// comes from the vertical step, 120, not the horizontal one's 5. Bullet 1 has only element 6, so
// its vertical fields read 0. Indexes 30 and -1 lie outside the 30 bullets and read as default.
TEST(RecoilPattern, ReadingToleratesWhatOlderFilesHold) {
    Json::Value doc = Parse(R"({"Events": [null, null,
        {"Action": "DOWN", "Button": "7", "Delay": 5, "Type": 4},
        {"Action": "Down", "Button": 4.0, "Delay": "120", "Type": 5},
        null, null, {"Action": "up", "Button": 9, "Delay": 5, "Type": 4}]})");
    EXPECT_EQ(ReadBullet(doc, 0), (Bullet{true, 7, true, 4, 120}));
    // Bullet 1 has its horizontal step only; the vertical one reads as missing.
    EXPECT_EQ(ReadBullet(doc, 1), (Bullet{false, 9, false, 0, 0}));
    EXPECT_EQ(ReadBullet(doc, 2), Bullet{});
    EXPECT_EQ(ReadBullet(doc, 30), Bullet{});
    EXPECT_EQ(ReadBullet(doc, -1), Bullet{});
}

// A pattern is an object whose Events is missing or is an array of nulls and objects. Text that is
// empty or truncated, a top-level array or number, an Events object, or numeric elements are all
// rejected.
TEST(RecoilPattern, WhatCountsAsAPattern) {
    EXPECT_TRUE(IsPatternText(ShippedText(0)));
    EXPECT_TRUE(IsPatternText("{}"));
    EXPECT_TRUE(IsPatternText(R"({"Events": [null, {"Action": "up"}]})"));
    for (const char* text : {"", "{", "[]", "12", R"({"Events": {}})", R"({"Events": [1, 2]})"})
        EXPECT_FALSE(IsPatternText(text)) << text;
}

// ParseNumber skips leading spaces, takes an optional sign and stops at the first non-digit, so "
// 7x" gives 7. Text without digits gives 0, and out-of-range values saturate at INT_MAX or
// INT_MIN. Bullets are clamped to 0..29 and guns to at most 3.
TEST(RecoilPattern, TypedNumbers) {
    const std::pair<const char*, int> cases[] = {{"95", 95},
                                                 {"", 0},
                                                 {"abc", 0},
                                                 {"  7x", 7},
                                                 {"-3", -3},
                                                 {"+4", 4},
                                                 {"99999999999", INT_MAX},
                                                 {"-99999999999", INT_MIN}};
    for (const auto& [text, want] : cases) EXPECT_EQ(ParseNumber(text), want) << text;
    EXPECT_EQ(ClampBullet(30), 29);
    EXPECT_EQ(ClampBullet(-1), 0);
    EXPECT_EQ(ClampGun(9), 3);
}

// SetUp clears earlier notices and collects new ones into notices. It also copies every gun's
// shipped file into the fixture's own DefaultData folder so tests can spoil them. TearDown removes
// the handler before the fixture that the lambda captures goes away.
class RecoilFiles : public ::testing::Test {
protected:
    void SetUp() override {
        platform::ResetFileNoticesForTests();
        platform::SetFileNoticeHandler([this](const platform::FileNotice& n) { notices.push_back(n); });
        for (int gun = 0; gun < kGunCount; ++gun) WriteText(Shipped(gun), ShippedText(gun));
        std::filesystem::create_directories(user);
    }
    void TearDown() override {
        platform::SetFileNoticeHandler({});
        platform::ResetFileNoticesForTests();
    }
    std::string User(int gun) const { return user + PatternFileName(gun); }
    std::string Shipped(int gun) const { return shipped + PatternFileName(gun); }

    TestFolder dir;
    // Both folder strings end in a slash because User and Shipped append the file name directly.
    std::string user = dir / "mouse/";
    std::string shipped = dir / "DefaultData/";
    std::vector<platform::FileNotice> notices;
};

// Bullet 3 maps to 12..15. The horizontal step at 14 keeps delay 5 while the vertical step at 15
// takes 42, and both are down since left and up are true. Listing the folder afterwards shows only
// gun 2's file, so SavePattern leaves no other file behind.
TEST_F(RecoilFiles, EditingBulletThreeChangesElementsTwelveToFifteenOfThatGunOnly) {
    WriteText(User(2), ShippedText(2));
    const Json::Value before = Parse(ReadText(User(2)));

    LoadedPattern p = LoadPattern(user, shipped, 2);
    ASSERT_EQ(p.source, PatternSource::User);
    WriteBullet(p.doc, 3, {.left = true, .x = 40, .up = true, .y = 41, .delay = 42});
    ASSERT_TRUE(SavePattern(user, 2, p.doc));

    const Json::Value after = Parse(ReadText(User(2)));
    ASSERT_EQ(after["Events"].size(), 120u);
    for (Json::ArrayIndex i = 0; i < 120; ++i) {
        if (i < 12 || i > 15) {
            EXPECT_EQ(after["Events"][i], before["Events"][i]) << i;
        }
    }
    EXPECT_EQ(after["Events"][14], Step("down", 40, 5, 4));
    EXPECT_EQ(after["Events"][15], Step("down", 41, 42, 5));
    EXPECT_EQ(ReadBullet(LoadPattern(user, shipped, 2).doc, 3), (Bullet{true, 40, true, 41, 42}));
    for (int gun : {0, 1, 3}) EXPECT_FALSE(Exists(User(gun))) << gun;
    for (const auto& e : std::filesystem::directory_iterator(user))
        EXPECT_EQ(e.path().filename(), PatternFileName(2)) << "no temporary file is left";
}

// Falling back to the shipped pattern creates no user file.
TEST_F(RecoilFiles, AMissingUserFileReadsAsTheShippedPatternWithoutWritingIt) {
    const LoadedPattern p = LoadPattern(user, shipped, 1);
    EXPECT_EQ(p.source, PatternSource::Shipped);
    EXPECT_EQ(p.doc, Parse(ShippedText(1)));
    EXPECT_FALSE(Exists(User(1)));
}

// A user file that does not parse is kept as a .bak copy with its bytes intact. The shipped text
// is written in its place, and exactly one DamagedReplaced notice names the backup path.
TEST_F(RecoilFiles, ADamagedUserFileIsKeptAsBakAndTheShippedOneTakesItsPlace) {
    const std::string broken = "{\"Events\": [ {\"Action\": \"down\", \"Butt";
    WriteText(User(0), broken);

    const LoadedPattern p = LoadPattern(user, shipped, 0);

    EXPECT_EQ(p.source, PatternSource::Shipped);
    EXPECT_EQ(p.doc, Parse(ShippedText(0)));
    EXPECT_EQ(ReadText(User(0) + ".bak"), broken);
    EXPECT_EQ(ReadText(User(0)), ShippedText(0));
    ASSERT_EQ(notices.size(), 1u);
    EXPECT_EQ(notices[0].kind, platform::FileNoticeKind::DamagedReplaced);
    EXPECT_EQ(notices[0].backupPath, User(0) + ".bak");
}

// When the shipped file does not parse either, loading returns source None and a null document. It
// touches nothing: the user file is unchanged and no .bak is made.
TEST_F(RecoilFiles, WithTheShippedFileDamagedTooTheUserFileStaysAsItIs) {
    const std::string broken = "[1, 2, 3]";
    WriteText(User(3), broken);
    WriteText(Shipped(3), "{ not json");

    const LoadedPattern p = LoadPattern(user, shipped, 3);

    EXPECT_EQ(p.source, PatternSource::None);
    EXPECT_TRUE(p.doc.isNull());
    EXPECT_EQ(ReadText(User(3)), broken);
    EXPECT_FALSE(Exists(User(3) + ".bak"));
    // Saving a bullet then keeps the damaged file before replacing it.
    Json::Value doc = p.doc;
    WriteBullet(doc, 0, {.left = true, .x = 1, .up = true, .y = 1, .delay = 1});
    ASSERT_TRUE(SavePattern(user, 3, doc));
    EXPECT_EQ(ReadText(User(3) + ".bak"), broken);
    EXPECT_EQ(ReadBullet(LoadPattern(user, shipped, 3).doc, 0), (Bullet{true, 1, true, 1, 1}));
}

// Reset writes the shipped bytes, not a re-serialised document, and it creates the user file when
// there is none.
TEST_F(RecoilFiles, ResetCopiesTheShippedFileByteForByte) {
    Json::Value doc = Parse(ShippedText(1));
    WriteBullet(doc, 0, {.left = true, .x = 99, .up = true, .y = 99, .delay = 9});
    ASSERT_TRUE(SavePattern(user, 1, doc));
    ASSERT_NE(ReadText(User(1)), ShippedText(1));

    EXPECT_EQ(ResetPattern(user, shipped, 1), ResetResult::Restored);
    EXPECT_EQ(ReadText(User(1)), ShippedText(1));
    // Without a user file the reset makes one.
    EXPECT_EQ(ResetPattern(user, shipped, 2), ResetResult::Restored);
    EXPECT_EQ(ReadText(User(2)), ShippedText(2));
}

TEST_F(RecoilFiles, AResetFromAnUnusableShippedFileIsRefusedAndKeepsTheUsersPattern) {
    // Adding a newline makes the user's text differ from any restored copy, so an unwanted reset
    // would show in the comparison.
    const std::string mine = ReadText(Shipped(0)) + "\n";
    struct Case {
        const char* what;
        std::function<void()> spoil;
        ResetResult want;
    };
    const Case cases[] = {
        {"missing", [&] { std::filesystem::remove(Shipped(0)); }, ResetResult::ShippedMissing},
        {"empty", [&] { WriteText(Shipped(0), ""); }, ResetResult::ShippedBroken},
        {"torn", [&] { WriteText(Shipped(0), ShippedText(0).substr(0, 300)); }, ResetResult::ShippedBroken},
        {"not a pattern", [&] { WriteText(Shipped(0), R"({"Events": "none"})"); }, ResetResult::ShippedBroken},
    };
    for (const Case& c : cases) {
        WriteText(User(0), mine);
        c.spoil();
        EXPECT_EQ(ResetPattern(user, shipped, 0), c.want) << c.what;
        EXPECT_EQ(ReadText(User(0)), mine) << c.what;
    }
    // A user file that cannot be replaced (a folder in its place) is reported, not claimed done.
    WriteText(Shipped(0), ShippedText(0));
    std::filesystem::remove(User(0));
    std::filesystem::create_directories(User(0) + "/inside");
    // A folder sitting where the user file should be makes the write fail; the result is
    // NotWritten and the folder stays.
    EXPECT_EQ(ResetPattern(user, shipped, 0), ResetResult::NotWritten);
    EXPECT_TRUE(Exists(User(0) + "/inside"));
}

} // namespace
