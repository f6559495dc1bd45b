// Documents nested far deeper than any of ours: every reader refuses them as damaged or
// unreadable instead of letting the library's exception end the program.
#include "autoswitch/AutoRules.h"
#include "ctl/Ctl.h"
#include "macros/MacroEvent.h"
#include "macros/RecoilFiles.h"
#include "macros/RecoilPattern.h"
#include "platform/FileNotices.h"
#include "profiles/JsonFile.h"
#include "profiles/ProfileList.h"
#include "update/UpdateCheck.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>

namespace {

namespace fs = std::filesystem;

std::string Nest(int depth, const std::string& inner = "1", char open = '[', char close = ']') {
    return std::string(depth, open) + inner + std::string(depth, close);
}

// Far past the library's own limit (1000), where it throws.
const std::string kDeep = Nest(1001);

struct Folder {
    Folder() {
        char pattern[] = "/tmp/zandri-hostile-XXXXXX";
        path = ::mkdtemp(pattern);
    }
    ~Folder() {
        std::error_code ec;
        fs::remove_all(path, ec);
    }
    std::string operator/(const std::string& name) const { return path + "/" + name; }
    std::string path;
};

void Write(const std::string& path, const std::string& text) { std::ofstream(path, std::ios::binary) << text; }
std::string Read(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

TEST(JsonDepth, TheSharedReaderRefusesDeepTextAndKeepsWhatIsOurs) {
    Json::Value v;
    std::string why;
    EXPECT_FALSE(profiles::ParseJsonLimited(kDeep, v, &why));
    EXPECT_TRUE(v.isNull());
    EXPECT_NE(why.find("nested"), std::string::npos) << why;
    // Objects count as arrays do; one level past the limit is refused, the limit itself reads.
    EXPECT_FALSE(profiles::ParseJsonLimited(Nest(profiles::kMaxJsonDepth + 1, "", '[', ']'), v));
    EXPECT_FALSE(profiles::ParseJsonLimited(std::string(5000, '{'), v));
    ASSERT_TRUE(profiles::ParseJsonLimited(Nest(profiles::kMaxJsonDepth), v));
    EXPECT_TRUE(v.isArray());
    // Brackets inside strings and comments are no nesting; escaped quotes do not end a string.
    const std::string quoted = "{\"a\\\"[[\":\"" + std::string(3000, '[') + "\" /* " + std::string(3000, '{') +
                               " */ // " + std::string(3000, '[') + "\n}";
    ASSERT_TRUE(profiles::ParseJsonLimited(quoted, v, &why)) << why;
    EXPECT_EQ(v["a\"[["].asString(), std::string(3000, '['));
    // Not JSON at all: refused without an exception as before.
    EXPECT_FALSE(profiles::ParseJsonLimited("{\"a\":", v));
    EXPECT_FALSE(profiles::ParseJsonLimited("", v));
}

TEST(JsonDepth, EveryMessageAndAnswerReaderRefusesIt) {
    std::vector<std::string> args;
    EXPECT_FALSE(zandrictl::DecodeRequest("ctl " + kDeep, args));
    EXPECT_FALSE(zandrictl::DecodeRequest("ctl [\"info\"," + kDeep + "]", args));
    zandrictl::Result r;
    EXPECT_FALSE(zandrictl::DecodeReply("{\"code\":0,\"out\":" + kDeep + "}", r));
    EXPECT_FALSE(macros::ParseEventText("{\"Action\":" + kDeep + "}").has_value());
    EXPECT_FALSE(macros::recoil::IsPatternText("{\"Events\":" + kDeep + "}"));
    const update::UpdateInfo info = update::ParseAnswer("{\"path\":" + kDeep + "}", 1, false);
    EXPECT_TRUE(info.downloadPath.empty());
    // A sound request still reads.
    ASSERT_TRUE(zandrictl::DecodeRequest(zandrictl::EncodeRequest({"info", "mouse"}), args));
    EXPECT_EQ(args, (std::vector<std::string>{"info", "mouse"}));
}

TEST(JsonDepth, DeepFilesReadAsDamagedAndAreKeptOnRewrite) {
    Folder dir;
    const std::string profile = dir / "p.Json";
    Write(profile, "{\"Device\":" + kDeep + "}");
    EXPECT_TRUE(profiles::ReadJson(profile).isNull());
    // Rewriting it keeps the damaged file as .bak and tells the user.
    std::vector<platform::FileNotice> notices;
    platform::ResetFileNoticesForTests();
    platform::SetFileNoticeHandler([&](const platform::FileNotice& n) { notices.push_back(n); });
    Json::Value fresh(Json::objectValue);
    fresh["profilename"] = "A";
    EXPECT_EQ(profiles::wirtejsonFile(profile, fresh), 0);
    platform::SetFileNoticeHandler({});
    platform::ResetFileNoticesForTests();
    EXPECT_EQ(Read(profile + ".bak"), "{\"Device\":" + kDeep + "}");
    ASSERT_EQ(notices.size(), 1u);
    EXPECT_EQ(notices[0].kind, platform::FileNoticeKind::DamagedReplaced);

    // The rules file: a clear status, no rules.
    const std::string rules = dir / autoswitch::kRulesFile;
    Write(rules, "{\"rules\":" + kDeep + "}");
    const autoswitch::LoadResult loaded = autoswitch::LoadRules(rules);
    EXPECT_EQ(loaded.status, autoswitch::LoadStatus::NotJson);
    EXPECT_NE(loaded.message.find("nested"), std::string::npos) << loaded.message;

    // A recoil file: kept as .bak, the shipped pattern used.
    const std::string user = dir / "user", shipped = dir / "shipped";
    fs::create_directories(user);
    fs::create_directories(shipped);
    const std::string name = macros::recoil::PatternFileName(0);
    Write(shipped + "/" + name, "{\"Events\":[]}");
    Write(user + "/" + name, "{\"Events\":" + kDeep + "}");
    const macros::recoil::LoadedPattern pattern = macros::recoil::LoadPattern(user, shipped, 0);
    EXPECT_EQ(pattern.source, macros::recoil::PatternSource::Shipped);
    EXPECT_TRUE(fs::exists(user + "/" + name + ".bak"));
}

TEST(JsonDepth, ADeepProfileListStartsOverWithTheFileKept) {
    Folder dir;
    const std::string list = dir / "ProfileList.ini";
    Write(list, kDeep);
    profiles::CProfileListStore store;
    store.SetFolders(dir.path, dir / "none.Json");
    store.InitProfiles();
    EXPECT_GE(store.Count(), 1);
    EXPECT_TRUE(fs::exists(list + ".bak"));
}

} // namespace
