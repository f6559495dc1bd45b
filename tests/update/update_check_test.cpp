// The update query: keys and bodies, the answers and the versions they offer, the
// start-up check's order, and the files the update keeps.
#include "platform/AtomicFile.h"
#include "platform/Event.h"
#include "update/TestServer.h"
#include "update/UpdateCheck.h"
#include "update/UpdateConfig.h"
#include "update/UpdateWorkers.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <mutex>

using namespace update;

namespace {

TEST(UpdateQuery, KeysAndBodies) {
    // Three version entries and the application version give four items, with the application
    // last.
    const std::vector<UpdateItem> items = PrepareItems({0x0104, 0, 0x0201}, 102);
    ASSERT_EQ(items.size(), 4u);
    EXPECT_EQ(AppKey(items[0]), "KELTO_1_QORBEN_Zandri_1");
    EXPECT_EQ(AppKey(items[1]), "NULL"); // no open device
    EXPECT_EQ(AppKey(items[2]), "KELTO_2_MIRVETH_Drosk_1");
    EXPECT_EQ(AppKey(items[3]), "KELTO_0_ALL_Drosk_Varnet_Tamsel_1");
    // The version is written without leading zeros in both modes: 0x0105 in hex gives 105, and 102
    // in decimal gives 102. Each body is 22 bytes including its trailing zero.
    EXPECT_EQ(QueryBody("K", 0x0105, true), std::string("app_key=K&version=105\0", 22));
    EXPECT_EQ(QueryBody("K", 102, false), std::string("app_key=K&version=102\0", 22));
    // The slash already on the base is not doubled.
    EXPECT_EQ(QueryUrl("https://h:1/"), "https://h:1/api/updates");
}

TEST(UpdateQuery, OfferedVersionsAgainstInstalledOnes) {
    const struct {
        const char* answer;
        uint32_t installed;
        bool hex;
        int state;
        const char* oldText;
        const char* newText;
    } cases[] = {
        {R"({"name":"Zandri","version":"0106"})", 0x0105, true, kStateUpdatable, "V0105", "V0106"},
        {R"({"name":"Zandri","version":"0105"})", 0x0105, true, kStateUpToDate, "V0105", "V0105"},
        {R"({"name":"Zandri","version":"abc"})", 0x0105, true, kStateUpdatable, "V0105", "Vabc"},
        {R"({"name":"Zandri","version":106})", 0x0105, true, kStateUpdatable, "V0105", "V106"},
        {R"({"name":"AP","version":"101","version_name":"V1.0.1"})", 102, false, kStateUpToDate, "V102", "V1.0.1"},
        {R"({"name":"AP","version":"103","version_name":"V1.0.3"})", 102, false, kStateUpdatable, "V102", "V1.0.3"},
        {R"({"name":"AP","version":"-1"})", 102, false, kStateUpToDate, "V102", ""},
    };
    // In hex mode 0106 is newer than 0x0105, and a non-numeric or numeric-typed version still
    // reads as updatable. In decimal mode version_name becomes the new text and -1 reads as up to
    // date with no new text.
    for (const auto& c : cases) {
        const UpdateInfo info = ParseAnswer(c.answer, c.installed, c.hex);
        EXPECT_EQ(info.state, c.state) << c.answer;
        EXPECT_EQ(info.oldVersion, c.oldText) << c.answer;
        EXPECT_EQ(info.newVersion, c.newText) << c.answer;
    }
    const UpdateInfo full = ParseAnswer(
        R"({"path":"https://x/AP.deb","name":"AP","version":"2","version_name":"n","device_id":1})", 1, false);
    // A complete answer also fills the download path and the device id.
    EXPECT_EQ(full.downloadPath, "https://x/AP.deb");
    EXPECT_EQ(full.deviceId, 1);
}

TEST(UpdateQuery, AnswersThatDoNotParseLeaveNothing) {
    // Empty text, plain text, a JSON array, cut-off JSON and HTML each give NotUpdatable with no
    // fields set.
    for (const char* answer : {"", "NO_LINK", "[1,2]", "{\"name\":", "<html>error</html>"}) {
        const UpdateInfo info = ParseAnswer(answer, 0x0105, true);
        EXPECT_EQ(info.state, kStateNotUpdatable) << answer;
        EXPECT_TRUE(info.name.empty() && info.newVersion.empty() && info.downloadPath.empty()) << answer;
    }
    // Members of the wrong kind read as missing ones, never as a crash.
    const UpdateInfo odd = ParseAnswer(R"({"name":5,"path":[],"device_id":"x","version":{}})", 1, true);
    EXPECT_TRUE(odd.name.empty());
    EXPECT_EQ(odd.deviceId, 0);
    // Unlike the unparsable texts above, an object with unusable members reads as UpToDate and
    // offers nothing.
    EXPECT_EQ(odd.state, kStateUpToDate);
}

TEST(UpdateQuery, DottedVersions) {
    // 1.0.2 gives 102 and 1.0.0 gives 100; text with no number gives 0.
    EXPECT_EQ(ParseDottedVersion("1.0.2"), 102u);
    EXPECT_EQ(ParseDottedVersion("1.0.0"), 100u);
    EXPECT_EQ(ParseDottedVersion("x"), 0u);
    // Ties the installed number to the version text, so the two cannot disagree.
    EXPECT_EQ(InstalledAppVersion(), ParseDottedVersion(AppVersionText()));
    EXPECT_GT(InstalledAppVersion(), 0u);
}

TEST(UpdateServerConfig, OnlyHttpsAddressesAreUsed) {
    // Surrounding spaces are trimmed before the https check, and the stored base keeps none.
    EXPECT_TRUE(MakeUpdateServer(" https://u.example:8443 ", "").Usable());
    EXPECT_EQ(MakeUpdateServer("https://u.example:8443 ", "").base, "https://u.example:8443");
    EXPECT_EQ(MakeUpdateServer("http://u.example", "").problem, UpdateServer::Problem::NotHttps);
    EXPECT_EQ(MakeUpdateServer("", "").problem, UpdateServer::Problem::NotConfigured);
    // LoadUpdateServer reads the server and CA from these variables; they are unset right after so
    // later calls see neither.
    setenv("ZANDRI_UPDATE_SERVER", "https://env.example", 1);
    setenv("ZANDRI_UPDATE_CA", "/ca.pem", 1);
    const UpdateServer fromEnv = LoadUpdateServer();
    unsetenv("ZANDRI_UPDATE_SERVER");
    unsetenv("ZANDRI_UPDATE_CA");
    EXPECT_EQ(fromEnv.base, "https://env.example");
    EXPECT_EQ(fromEnv.caFile, "/ca.pem");
    EXPECT_FALSE(LoadUpdateServer().Usable()); // nothing beside the test program
}

// The downloads land in a folder only this user can write to.
TEST(UpdateFiles, LocalPathsInAPrivateFolder) {
    char tmpl[] = "/tmp/zandri-tmpdir-XXXXXX";
    const std::string temp = mkdtemp(tmpl);
    const char* saved = std::getenv("TMPDIR");
    const std::string savedValue = saved ? saved : "";
    // Points TMPDIR at a fresh folder so UpdateDataFolder builds its path there; the old value is
    // restored at the end.
    setenv("TMPDIR", temp.c_str(), 1);
    const std::string own = temp + "/UpdateData/";
    EXPECT_EQ(UpdateDataFolder(), own);
    // The extension comes from the URL path with the query ignored, and the base name comes from
    // the item: AP plus .deb. No extension, or one containing a space, gives the bare item name.
    EXPECT_EQ(LocalFilePath("AP", "https://h/dl/zandri_1.0.3_amd64.deb?token=1"), own + "AP.deb");
    EXPECT_EQ(LocalFilePath("Drosk", "https://h/fw/drosk.sh"), own + "Drosk.sh");
    EXPECT_EQ(LocalFilePath("Drosk", "https://h/fw/drosk"), own + "Drosk");
    EXPECT_EQ(LocalFilePath("Drosk", "https://h/fw/x.a b"), own + "Drosk");
    struct stat st {};
    ASSERT_EQ(::stat(own.c_str(), &st), 0);
    // The folder is created with mode 0700.
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    // Somebody else's folder (open to all, or a link) is passed over.
    const std::string fallback = temp + "/UpdateData-" + std::to_string(::geteuid()) + "/";
    ::chmod(own.c_str(), 0777);
    // After chmod 0777 the folder is no longer private, so the folder suffixed with the effective
    // uid is used instead.
    EXPECT_EQ(UpdateDataFolder(), fallback);
    ::rmdir(own.c_str());
    ::rmdir(fallback.c_str());
    // A symlink at the usual name is refused too, even after both folders have been removed.
    ASSERT_EQ(::symlink("/", (temp + "/UpdateData").c_str()), 0);
    EXPECT_EQ(UpdateDataFolder(), fallback);
    if (saved) setenv("TMPDIR", savedValue.c_str(), 1);
    else unsetenv("TMPDIR");
    std::filesystem::remove_all(temp);
}

TEST(UpdateFiles, LastCheckDate) {
    const std::string path = updatetest::Pki().folder + "/updatetime.config";
    // With no file yet, ReadLastCheck gives an empty optional.
    EXPECT_FALSE(ReadLastCheck(path));
    WriteLastCheck(path, "2024-5-3");
    // The written value is flushed before it is read back, with 4000 as the limit passed to the
    // flush.
    ASSERT_TRUE(platform::FlushFileWrites(4000));
    EXPECT_EQ(ReadLastCheck(path).value_or(""), "2024-5-3");
    EXPECT_EQ(platform::ReadWholeFile(path).value_or(""),
              "{\n   \"updatelasttime\" : {\n      \"value\" : \"2024-5-3\"\n   }\n}\n");
    const std::string today = TodayText();
    // TodayText has three dash-separated parts and no leading zero in its first part, the same
    // form as the stored value.
    EXPECT_EQ(std::count(today.begin(), today.end(), '-'), 2);
    EXPECT_NE(today[0], '0');
}

// A server that answers each key with its own reply and remembers what it was asked.
class QueryServer : public ::testing::Test {
protected:
    void SetUp() override {
        server.Http().Post("/api/updates", [this](const httplib::Request& req, httplib::Response& res) {
            std::lock_guard lock(mutex);
            bodies.push_back(req.body);
            // The key is the text between app_key= (8 characters) and the first &; a key with no
            // stored answer gets an empty body.
            const std::string key = req.body.substr(8, req.body.find('&') - 8);
            auto it = answers.find(key);
            res.set_content(it == answers.end() ? std::string() : it->second, "application/json");
        });
        ASSERT_TRUE(server.Start());
        // Trusts the test CA, so the queries verify against the local server.
        config = MakeUpdateServer(server.Base(), updatetest::Pki().caFile);
    }
    std::vector<std::string> Bodies() {
        std::lock_guard lock(mutex);
        return bodies;
    }
    std::mutex mutex;
    std::map<std::string, std::string> answers;
    std::vector<std::string> bodies;
    updatetest::TestServer server;
    UpdateServer config;
    platform::Event stop{true, false};
};

TEST_F(QueryServer, CheckUpdateSendsTheKeyAndReadsTheAnswer) {
    answers["KELTO_1_QORBEN_Zandri_1"] = R"({"path":"https://h/Zandri.sh","name":"Zandri","version":"0106"})";
    const UpdateInfo info =
        CheckUpdate(config.base, "KELTO_1_QORBEN_Zandri_1", 0x0105, true, SettingsFor(config, &stop));
    EXPECT_EQ(info.state, kStateUpdatable);
    EXPECT_EQ(info.downloadPath, "https://h/Zandri.sh");
    // Exactly one body was sent: 44 bytes including the trailing zero, with hex 0x0105 written as
    // 105.
    EXPECT_EQ(Bodies(), (std::vector<std::string>{std::string("app_key=KELTO_1_QORBEN_Zandri_1&version=105\0", 44)}));
    // No server configured: nothing is sent, and it reads as no connection.
    EXPECT_EQ(CheckUpdate("", "K", 1, true).name, kNoLinkServer);
    // Still one body, so the empty base sent nothing.
    EXPECT_EQ(Bodies().size(), 1u);
}

TEST_F(QueryServer, StartupCheckSkipsUnknownVersionsAndStopsAtTheFirstUpdate) {
    answers["KELTO_1_QORBEN_Zandri_1"] = R"({"name":"Zandri","version":"0104"})"; // up to date
    answers["KELTO_2_MIRVETH_Drosk_1"] = R"({"name":"Drosk","version":"0300"})"; // newer
    const std::vector<UpdateItem> items = PrepareItems({0x0104, 0, 0x0201}, 100);
    // 0104 against the installed 0x0104 is up to date, so the check goes on; Drosk's 0300 is newer
    // than 0x0201 and ends it with UpdateFound.
    EXPECT_EQ(RunStartupCheck(items, config, stop), StartupOutcome::UpdateFound);
    const std::vector<std::string> asked = Bodies();
    ASSERT_EQ(asked.size(), 2u); // Tamsel has no device; the application is never reached
    EXPECT_EQ(asked[0].substr(0, 31), "app_key=KELTO_1_QORBEN_Zandri_1");
    EXPECT_EQ(asked[1].substr(0, 31), "app_key=KELTO_2_MIRVETH_Drosk_1");

    answers["KELTO_2_MIRVETH_Drosk_1"] = R"({"name":"Drosk","version":"0201"})";
    // With Drosk now at its installed 0x0201 nothing is newer, so both device rows and the
    // application are asked, adding three bodies.
    EXPECT_EQ(RunStartupCheck(items, config, stop), StartupOutcome::NoUpdate);
    EXPECT_EQ(Bodies().size(), 5u); // all three rows with a version

    // No connection ends the check at the first row.
    UpdateServer closed = MakeUpdateServer("https://127.0.0.1:" + std::to_string(updatetest::ClosedPort()), "");
    // An unreachable server is reported as NoUpdate rather than as a separate outcome.
    EXPECT_EQ(RunStartupCheck(items, closed, stop), StartupOutcome::NoUpdate);
}

} // namespace
