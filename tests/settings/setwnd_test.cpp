// The settings window on its own against a local HTTPS update server: what the check
// shows, the update run through a fake installer, failed downloads, the close rules
// and the language combo.
#include "update/SetWnd.h"
#include "FakeInstaller.h"
#include "app/AppTestSupport.h"
#include "platform/AtomicFile.h"
#include "platform/Autostart.h"
#include "platform/Folders.h"
#include "ui/UICommonControls.h"
#include "ui/UIList.h"
#include "ui/UIResource.h"
#include "ui/UITextFit.h"
#include "update/TestServer.h"
#include "update/UpdateInfoListItemUI.h"

#include <gtest/gtest.h>
#include <QTemporaryDir>

#include <fstream>
#include <map>
#include <mutex>
#include <set>

using apptest::WaitFor;
using namespace update;
using settingstest::FakeInstaller;
using settingstest::InstallerScript;

namespace {

// The message number the window is told to expect from the updater, and the one the fake installer
// posts; both come from this one constant.
constexpr unsigned kUpdaterMessage = 0xC0F5;

// A shell script of exactly n bytes: the shebang, then comment lines until there are at least n
// bytes, cut to n. For 2500: 10 + 227 × 11 = 2507 bytes, resized to 2500.
std::string Script(size_t n) {
    std::string s = "#!/bin/sh\n";
    while (s.size() < n) s += "# firmware\n";
    s.resize(n);
    return s;
}

// Stands in for the main window: it only records the messages it is sent.
class Recorder : public ui::WindowImplBase {
public:
    std::string GetWindowClassName() const override { return "Recorder"; }
    std::string GetSkinFile() override { return "XML_MSG"; }
    std::vector<std::pair<unsigned, uintptr_t>> seen;

protected:
    // Every message is recorded; only kWmClose is reported as not handled.
    intptr_t HandleCustomMessage(unsigned msg, uintptr_t wParam, intptr_t, bool& handled) override {
        seen.emplace_back(msg, wParam);
        handled = msg != ui::kWmClose; // closes only through the test
        return 0;
    }
};

// Each test gets a fresh script, a local HTTPS server and a temporary folder; the window is closed
// through Close or its own buttons, and its final handler clears wnd and sets gone.
class SetWndTest : public ::testing::Test {
protected:
    void SetUp() override {
        script = std::make_shared<InstallerScript>();
        script->message = kUpdaterMessage;
        // Every CSetWnd made during the test gets a FakeInstaller sharing this one script, so the
        // test sees what was started.
        CSetWnd::SetLauncherFactoryForTests([s = script] { return std::make_unique<FakeInstaller>(s); });
        // The answer is chosen by the body text from its ninth character up to the first '&'; a
        // key that Answer never set gets an empty JSON object. The mutex is needed because the
        // server's threads read the answers while the test writes them.
        server.Http().Post("/api/updates", [this](const httplib::Request& req, httplib::Response& res) {
            std::lock_guard lock(mutex);
            const std::string key = req.body.substr(8, req.body.find('&') - 8);
            res.set_content(answers.count(key) ? answers[key] : std::string("{}"), "application/json");
        });
        server.Http().Get("/fw/zandri.sh", [](const httplib::Request&, httplib::Response& res) {
            res.set_content(Script(2500), "application/octet-stream");
        });
        // Declares 1 MiB but sends only the 10-byte shebang, then stalls until releasing is set
        // and returns false, which drops the connection, so this download never completes.
        server.Http().Get("/fw/slow.sh", [this](const httplib::Request&, httplib::Response& res) {
            res.set_content_provider(1 << 20, "application/octet-stream",
                                     [this](size_t offset, size_t, httplib::DataSink& sink) {
                                         if (offset == 0) return sink.write("#!/bin/sh\n", 10);
                                         while (!server.releasing)
                                             std::this_thread::sleep_for(std::chrono::milliseconds(5));
                                         return false;
                                     });
        });
        ASSERT_TRUE(server.Start());
        // The date of the last check is kept in the temporary folder.
        lastCheck = folder.path().toStdString() + "/updatetime.config";
    }
    void TearDown() override {
        // Set first, so a stalled slow.sh handler can end.
        server.releasing = true;
        if (wnd) {
            // Releasing the installer and waiting up to 5 s for the rows to go idle lets the
            // window accept Close, which it refuses while busy.
            script->release.Set();
            WaitFor([&] { return !wnd->Rows().Busy(); }, 5000);
            wnd->Close(0);
            WaitFor([&] { return gone; });
        }
        CSetWnd::SetLauncherFactoryForTests(nullptr);
        // Tests switch languages; each one starts again from lan_cn.xml.
        ui::CResourceManager::GetInstance().LoadLanguage("lan_cn.xml");
    }

    void Answer(const std::string& key, const std::string& json) {
        std::lock_guard lock(mutex);
        answers[key] = json;
    }
    // Mouse firmware 0x0104 (Zandri), no Tamsel, pad firmware 0x0201 (Drosk), application 1.0.0.
    void Open(UpdateServer config, ui::WindowImplBase* main = nullptr) {
        // wnd is not deleted by the fixture; the final handler clears it once the window is gone.
        wnd = new CSetWnd;
        wnd->SetItems(PrepareItems({0x0104, 0, 0x0201}, 100));
        wnd->SetServer(std::move(config));
        wnd->SetUpdaterMessage(kUpdaterMessage);
        wnd->SetLastCheckFile(lastCheck);
        wnd->SetMainWindow(main);
        wnd->SetFinalHandler([this] {
            gone = true;
            wnd = nullptr;
        });
        ASSERT_TRUE(wnd->Create(nullptr, "SetWnd"));
        // Set after Create, so the fake installer's progress and outcome messages go to this
        // window.
        script->target = wnd;
        wnd->ShowWindow(true);
    }
    // The local server, with the test CA file passed as its certificate authority.
    void Open() { Open(MakeUpdateServer(server.Base(), updatetest::Pki().caFile)); }
    bool Checked() {
        // True once the status has left kStatusChecking, within 10 s.
        return WaitFor([&] { return wnd->GetStatus() != kStatusChecking; }, 10000);
    }
    ui::CControlUI* Find(const char* name) { return wnd->GetPaintManager().FindControl(name); }
    void Click(const char* name) { wnd->GetPaintManager().SendNotify(Find(name), "click"); }
    // As the user does it: the box changes and says so.
    void Tick(size_t row, bool on) {
        auto* box = ui::ControlCast<ui::CCheckBoxUI>(wnd->RowControl(row)->CheckBox(), "CheckBox");
        box->Selected(on, true);
    }
    // The model's row state; RowControl(row)->GetState() is what the row shows.
    int State(size_t row) { return wnd->Rows().Row(row).info.state; }
    std::string StatusText() { return Find("Update_Status_text")->GetText(); }

    QTemporaryDir folder;
    std::string lastCheck;
    std::mutex mutex;
    std::map<std::string, std::string> answers;
    updatetest::TestServer server;
    std::shared_ptr<InstallerScript> script;
    CSetWnd* wnd = nullptr;
    bool gone = false;
};

// The box writes the autostart entry for this program and takes it away again, and it
// shows an entry that is already there when the window opens.
TEST_F(SetWndTest, TheAutostartBoxInstallsAndRemovesTheEntry) {
    // XDG_CONFIG_HOME points into the temporary folder, so the entries are written there; an entry
    // for another path, /old/zandri, exists before the window opens.
    const std::string config = folder.path().toStdString() + "/config";
    ::setenv("XDG_CONFIG_HOME", config.c_str(), 1);
    ASSERT_TRUE(platform::SetAutostart(true, "/old/zandri"));
    Open();
    auto* box = ui::ControlCast<ui::CCheckBoxUI>(Find("autostart_check"), "CheckBox");
    ASSERT_NE(box, nullptr);
    EXPECT_TRUE(box->GetCheck());

    // With true the box also sends its change notice, so the window removes and then rewrites the
    // entry.
    box->SetCheck(false, true);
    EXPECT_FALSE(platform::IsAutostartInstalled());
    EXPECT_FALSE(box->GetCheck());
    box->SetCheck(true, true);
    EXPECT_TRUE(box->GetCheck());
    const auto entry = platform::ReadWholeFile(config + "/autostart/zandri.desktop");
    ASSERT_TRUE(entry);
    // The rewritten entry runs this program from its own folder with --minimized, in place of
    // /old/zandri.
    EXPECT_NE(entry->find("\nExec=" + platform::ExecutableFolder() + "zandri --minimized\n"), std::string::npos)
        << *entry;
    ::unsetenv("XDG_CONFIG_HOME");
}

TEST_F(SetWndTest, CheckListsItemsWithAVersionAndTicksTheUpdates) {
    // Zandri is offered 0105 over its 0104, and Drosk is offered 0201, the version it already has;
    // Tamsel, given version 0, is never asked.
    Answer("KELTO_1_QORBEN_Zandri_1",
           R"({"path":")" + server.Base() + R"(/fw/zandri.sh","name":"Zandri","version":"0105","device_id":2})");
    Answer("KELTO_2_MIRVETH_Drosk_1", R"({"name":"Drosk","version":"0201"})");
    Open();
    ASSERT_TRUE(Checked());
    ASSERT_EQ(wnd->Rows().Count(), 3u); // Tamsel has no version: neither asked nor listed
    EXPECT_EQ(wnd->GetStatus(), kStatusUpdateAvailable);
    EXPECT_EQ(StatusText(), ui::CResourceManager::GetInstance().GetText("HaveUpdateInfoText"));
    EXPECT_FALSE(Find("update_status_ring")->IsOwnVisible());
    EXPECT_FALSE(Find("update_server_note")->IsOwnVisible());

    // Only Zandri has a newer version: it is ticked and its box can be changed, while Drosk, up to
    // date, shows no new version and its box is disabled.
    CUpdateInfoListItemUI* zandri = wnd->RowControl(0);
    EXPECT_EQ(zandri->CheckBox()->GetText(), "Zandri");
    EXPECT_EQ(zandri->FindSubControl("OldRev")->GetText(), "V0104");
    EXPECT_EQ(zandri->FindSubControl("updateRev")->GetText(), "V0105");
    EXPECT_TRUE(zandri->FindSubControl("updateRev")->IsOwnVisible());
    EXPECT_TRUE(zandri->IsTicked());
    EXPECT_TRUE(zandri->CheckBox()->IsEnabled());
    // The row keeps the download address from the answer's path.
    EXPECT_EQ(zandri->GetUserData(), server.Base() + "/fw/zandri.sh");
    CUpdateInfoListItemUI* drosk = wnd->RowControl(1);
    EXPECT_EQ(drosk->GetState(), kStateUpToDate);
    EXPECT_FALSE(drosk->FindSubControl("updateRev")->IsOwnVisible());
    EXPECT_FALSE(drosk->CheckBox()->IsEnabled());
    EXPECT_EQ(wnd->RowControl(2)->CheckBox()->GetText(), "AP");
    // Every answer rewrote the date of the last check.
    ASSERT_TRUE(platform::FlushFileWrites(4000));
    EXPECT_EQ(ReadLastCheck(lastCheck).value_or(""), TodayText());

    // The start button follows the ticks.
    ui::CControlUI* start = Find("update_fw_and_ap");
    EXPECT_TRUE(start->IsOwnVisible() && start->IsEnabled());
    // With the only updatable row unticked the start button is hidden and disabled; ticking it
    // again brings both back.
    Tick(0, false);
    EXPECT_FALSE(start->IsOwnVisible() || start->IsEnabled());
    Tick(0, true);
    EXPECT_TRUE(start->IsOwnVisible() && start->IsEnabled());
}

TEST_F(SetWndTest, StatusWhenNothingIsOffered) {
    // Four servers that offer nothing: one with no answers, none at all, a plain http address and
    // a closed port. Only the first counts as up to date, and only the missing and the http server
    // get a note.
    const struct {
        const char* what;
        UpdateServer config;
        int status;
        const char* note; // nullptr: no note
    } cases[] = {
        {"up to date", MakeUpdateServer(server.Base(), updatetest::Pki().caFile), kStatusUpToDate, nullptr},
        {"no server", MakeUpdateServer("", ""), kStatusNoInformation, "NoUpdateServerText"},
        {"plain http", MakeUpdateServer("http://127.0.0.1:1", ""), kStatusNoInformation, "UpdateServerNotHttpsText"},
        {"unreachable", MakeUpdateServer("https://127.0.0.1:" + std::to_string(updatetest::ClosedPort()), ""),
         kStatusNoInformation, nullptr},
    };
    for (const auto& c : cases) {
        // Each case opens and closes its own window, so gone is reset first.
        gone = false;
        Open(c.config);
        ASSERT_TRUE(Checked()) << c.what;
        EXPECT_EQ(wnd->GetStatus(), c.status) << c.what;
        // Rows without an answer never claim to be up to date.
        const int rowState = c.status == kStatusUpToDate ? kStateUpToDate : kStateUnknown;
        for (size_t i = 0; i < wnd->Rows().Count(); ++i) {
            EXPECT_EQ(State(i), rowState) << c.what;
            EXPECT_EQ(wnd->RowControl(i)->GetState(), rowState) << c.what << ": the row shows its state";
        }
        EXPECT_EQ(Find("update_server_note")->IsOwnVisible(), c.note != nullptr) << c.what;
        if (c.note) {
            // The raw text is compared with the resource key the window set.
            EXPECT_EQ(Find("update_server_note")->GetRawText(), c.note) << c.what;
        }
        // With nothing offered the start button stays hidden.
        EXPECT_FALSE(Find("update_fw_and_ap")->IsOwnVisible()) << c.what;
        wnd->Close(0);
        ASSERT_TRUE(WaitFor([&] { return gone; })) << c.what;
    }
}

TEST_F(SetWndTest, UpToDateTextFollowsTheLanguageWithTheDate) {
    Open();
    ASSERT_TRUE(Checked());
    ASSERT_EQ(wnd->GetStatus(), kStatusUpToDate);
    // The date shown is today's, from the check just made.
    const std::string date = wnd->LastCheckDate();
    EXPECT_EQ(date, TodayText());
    EXPECT_EQ(StatusText(), ui::CResourceManager::GetInstance().GetText("UpdateIsLastText") + date);
    ASSERT_TRUE(ui::CResourceManager::GetInstance().LoadLanguage("lan_en.xml"));
    // After lan_en.xml is loaded, kWmLanguageChosen makes the window rebuild the status text in
    // English with the same date.
    wnd->SendMessage(platform::kWmLanguageChosen, 0, 0);
    EXPECT_EQ(StatusText(), "Everything is up to date. Last checked: " + date);
}

TEST_F(SetWndTest, UpdateRunsThroughDownloadAndTheInstallersReports) {
    Answer("KELTO_1_QORBEN_Zandri_1",
           R"({"path":")" + server.Base() + R"(/fw/zandri.sh","name":"Zandri","version":"0105","device_id":2})");
    Open();
    ASSERT_TRUE(Checked());
    // The start button opens page 1 of the tab layout; OK there goes back to page 0 and starts the
    // update, after which the start button is disabled.
    Click("update_fw_and_ap");
    EXPECT_EQ(ui::ControlCast<ui::CTabLayoutUI>(Find("get_update_tab_layout"), "TabLayout")->GetCurSel(), 1);
    Click("update_OK_btn");
    EXPECT_EQ(ui::ControlCast<ui::CTabLayoutUI>(Find("get_update_tab_layout"), "TabLayout")->GetCurSel(), 0);
    EXPECT_FALSE(Find("update_fw_and_ap")->IsEnabled());

    // Downloaded whole, started once, and reporting 40 %.
    ASSERT_TRUE(WaitFor([&] { return State(0) == kStateInstalling && wnd->RowControl(0)->GetProgress() == 40; }));
    ASSERT_EQ(script->started.size(), 1u);
    // The file is saved in the update data folder under the answer's name with .sh, started
    // hidden, and holds all 2500 served bytes.
    EXPECT_EQ(script->started[0], UpdateDataFolder() + "Zandri.sh");
    EXPECT_FALSE(script->visible[0]);
    std::ifstream file(script->started[0], std::ios::binary);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(file), {}), Script(2500));
    EXPECT_EQ(wnd->GetStatus(), kStatusUpdating);
    EXPECT_TRUE(Find("update_status_image")->IsOwnVisible());

    // Busy: neither the close button, nor the window manager's close, nor Escape closes it.
    Click("closebtn");
    wnd->SendMessage(platform::kWmSysCommand, platform::kScClose, 0);
    wnd->Close(0);
    apptest::Pump(50);
    ASSERT_FALSE(gone);
    EXPECT_TRUE(wnd->CheckRunning() || wnd->DownloadsRunning());

    // Released, the fake posts the outcome 1 and then calls the exit handler on the thread that
    // made the installer.
    script->release.Set(); // the installer reports success
    ASSERT_TRUE(WaitFor([&] { return State(0) == kStateUpToDate && script->exited == 1; }));
    const UpdateRow& row = wnd->Rows().Row(0);
    // On success the new version becomes the old one, the row is unticked and shows no newer
    // version, and the installer is not started a second time.
    EXPECT_EQ(row.info.oldVersion, "V0105");
    EXPECT_FALSE(row.ticked);
    EXPECT_EQ(wnd->RowControl(0)->FindSubControl("OldRev")->GetText(), "V0105");
    EXPECT_FALSE(wnd->RowControl(0)->FindSubControl("updateRev")->IsOwnVisible());
    EXPECT_EQ(wnd->GetStatus(), kStatusUpToDate);
    EXPECT_EQ(script->started.size(), 1u);

    // Nothing busy any more: the window manager's close ends this window only.
    wnd->SendMessage(platform::kWmSysCommand, platform::kScClose, 0);
    EXPECT_TRUE(WaitFor([&] { return gone; }));
}

// Only a complete 2xx https download is ever handed to the installer.
TEST_F(SetWndTest, FailedDownloadsAreNeverStarted) {
    // Three rows that must fail: a path the server does not have, the right file over plain http,
    // and an application answer with no path at all.
    const std::string port = std::to_string(server.Port());
    Answer("KELTO_1_QORBEN_Zandri_1",
           R"({"path":")" + server.Base() + R"(/fw/missing.sh","name":"Zandri","version":"0105"})");
    Answer("KELTO_2_MIRVETH_Drosk_1",
           R"({"path":"http://127.0.0.1:)" + port + R"(/fw/zandri.sh","name":"Drosk","version":"0300"})");
    Answer("KELTO_0_ALL_Drosk_Varnet_Tamsel_1", R"({"name":"AP","version":"101","version_name":"V1.0.1"})");
    Open();
    ASSERT_TRUE(Checked());
    for (size_t i = 0; i < 3; ++i) ASSERT_EQ(State(i), kStateUpdatable);
    // OK is clicked directly, without opening page 1 first.
    Click("update_OK_btn");
    ASSERT_TRUE(
        WaitFor([&] { return State(0) == kStateFailed && State(1) == kStateFailed && State(2) == kStateFailed; }));
    // No download reached the installer.
    EXPECT_TRUE(script->started.empty());
    EXPECT_EQ(wnd->RowControl(0)->StatusText()->GetRawText(), "DownloadFailText");
    // Nothing is under way: the update can be tried again.
    EXPECT_EQ(wnd->GetStatus(), kStatusUpdateAvailable);
    EXPECT_TRUE(Find("update_fw_and_ap")->IsEnabled());
}

TEST_F(SetWndTest, ClosingWaitsForARunningDownload) {
    Answer("KELTO_1_QORBEN_Zandri_1",
           R"({"path":")" + server.Base() + R"(/fw/slow.sh","name":"Zandri","version":"0105"})");
    Open();
    ASSERT_TRUE(Checked());
    Click("update_OK_btn");
    // slow.sh keeps the download open until releasing is set.
    ASSERT_TRUE(WaitFor([&] { return State(0) == kStateDownloading; }));
    // Neither button closes the window while the download runs.
    for (const char* button : {"closebtn", "laterbtn"}) {
        Click(button);
        apptest::Pump(20);
        ASSERT_FALSE(gone) << button;
        // The workers go on: the download is still under way.
        EXPECT_TRUE(wnd->DownloadsRunning()) << button;
        EXPECT_EQ(State(0), kStateDownloading) << button;
    }
    server.releasing = true; // the connection drops
    // With the download failed nothing is busy, and the later button now closes the window.
    ASSERT_TRUE(WaitFor([&] { return State(0) == kStateFailed; }));
    Click("laterbtn");
    EXPECT_TRUE(WaitFor([&] { return gone; }));
}

TEST_F(SetWndTest, LanguageComboTellsTheMainWindow) {
    // Loaded first so that index 0 of the combo matches the language in use.
    ASSERT_TRUE(ui::CResourceManager::GetInstance().LoadLanguage("lan_cn.xml"));
    // A Recorder stands in as the main window to catch kWmLanguageChosen.
    auto* main = new Recorder;
    ASSERT_TRUE(main->Create(nullptr, "recorder"));
    Open(MakeUpdateServer("", ""), main);
    auto* combo = ui::ControlCast<ui::CComboUI>(Find("Language_combox_info"), "Combo");
    ASSERT_GE(combo->GetCount(), 2);
    EXPECT_EQ(combo->GetCurSel(), 0); // lan_cn.xml is loaded
    EXPECT_EQ(wnd->GetLanguageIndex(), 0);
    // Choosing item 1 with a change notice updates the window's index and sends kWmLanguageChosen
    // with wParam 1 to the main window.
    combo->SelectItem(1, false, true);
    EXPECT_EQ(wnd->GetLanguageIndex(), 1);
    const std::pair<unsigned, uintptr_t> chosen{platform::kWmLanguageChosen, 1};
    EXPECT_NE(std::find(main->seen.begin(), main->seen.end(), chosen), main->seen.end());
    // The check against no server finishes before the window is closed.
    ASSERT_TRUE(Checked());
    wnd->Close(0);
    ASSERT_TRUE(WaitFor([&] { return gone; }));
    // The Recorder is deleted only after the settings window that pointed at it is gone.
    delete main;
}

} // namespace

namespace {

// For every language and every page of the tab layout, each shown control's texts are measured
// against their room; all misses go into one sorted set and are reported together.
TEST_F(SetWndTest, EveryTextFitsInEveryLanguage) {
    Open();
    ASSERT_TRUE(Checked());
    auto* pages = ui::ControlCast<ui::CTabLayoutUI>(Find("get_update_tab_layout"), "TabLayout");
    ASSERT_TRUE(pages);
    std::set<std::string> misses;
    for (const char* file : {"lan_en.xml", "lan_tw.xml", "lan_cn.xml"}) {
        ASSERT_TRUE(ui::CResourceManager::GetInstance().LoadLanguage(file));
        ui::CResourceManager::GetInstance().ReloadText();
        for (int page = 0; page < pages->GetCount(); ++page) {
            pages->SelectItem(page);
            // Pumping 30 ms after selecting a page, before its controls are measured.
            apptest::Pump(30);
            for (ui::CControlUI* c : ui::ShownControls(wnd->GetPaintManager().GetRoot()))
                for (const ui::TextMiss& m : ui::TextMisses(c))
                    misses.insert(std::string(file) + " page " + std::to_string(page) + " " + c->GetName() + " \"" +
                                  m.text + "\" needs " + std::to_string(m.need) + " px, has " + std::to_string(m.room));
        }
    }
    std::string all;
    for (const std::string& m : misses) all += m + "\n";
    EXPECT_TRUE(misses.empty()) << misses.size() << " texts do not fit:\n" << all;
}

} // namespace
