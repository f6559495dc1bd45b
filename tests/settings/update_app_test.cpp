// The settings window from the real main window: the start-up check with the versions
// of the attached devices, the badge and the centred window it opens, the updater's
// progress passed on by the main window, and the settings button.
#include "FakeInstaller.h"
#include "app/AppMessages.h"
#include "app/AppSuiteMain.h"
#include "app/AppTestSupport.h"
#include "app/MainWnd.h"
#include "app/UpdateRoutes.h"
#include "emulator/Models.h"
#include "emulator/VirtualHidBus.h"
#include "update/SetWnd.h"
#include "update/TestServer.h"
#include "update/UpdateInfoListItemUI.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>

using apptest::WaitFor;
using settingstest::FakeInstaller;
using settingstest::InstallerScript;

namespace {

class MainWindowUpdates : public ::testing::Test {
protected:
    void SetUp() override {
        app::SetAwake(true);
        bus = std::make_shared<emu::VirtualHidBus>();
        hid::SetBackend(bus);
        script = std::make_shared<InstallerScript>();
        script->message = app::RegisterWindowMessage(app::kForwardNoticeName);
        // Every installer the settings window starts is a FakeInstaller sharing `script`, which
        // carries the registered notice message it reports progress with.
        update::CSetWnd::SetLauncherFactoryForTests([s = script] { return std::make_unique<FakeInstaller>(s); });
        // Every query is counted; only a body that starts with the mouse's key and version 104
        // gets an update, which points at the download route below, and any other query gets an
        // empty answer.
        server.Http().Post("/api/updates", [this](const httplib::Request& req, httplib::Response& res) {
            ++queries;
            if (req.body.rfind("app_key=KELTO_1_QORBEN_Zandri_1&version=104", 0) == 0)
                res.set_content(R"({"path":")" + server.Base() + R"(/fw/zandri.sh","name":"Zandri","version":"0105"})",
                                "application/json");
            else res.set_content("{}", "application/json");
        });
        server.Http().Get("/fw/zandri.sh", [](const httplib::Request&, httplib::Response& res) {
            res.set_content("#!/bin/sh\nexit 0\n", "application/octet-stream");
        });
        ASSERT_TRUE(server.Start());
    }
    void TearDown() override {
        // Releasing first lets a fake installer that is still waiting finish before the window
        // goes.
        script->release.Set();
        delete wnd;
        ui::FlushDeferredDeletes();
        hid::SetBackend(nullptr);
        ::unsetenv("ZANDRI_UPDATE_SERVER");
        ::unsetenv("ZANDRI_UPDATE_CA");
        // The default modal hook is put back so that a later test shows windows normally.
        ui::WindowImplBase::SetModalHook(DefaultModalHook);
        update::CSetWnd::SetLauncherFactoryForTests(nullptr);
    }
    // Points the updater at the test server and its CA through the environment; without this the
    // start-up check asks nobody.
    void UseServer() {
        ::setenv("ZANDRI_UPDATE_SERVER", server.Base().c_str(), 1);
        ::setenv("ZANDRI_UPDATE_CA", updatetest::Pki().caFile.c_str(), 1);
    }
    void OpenMain() {
        wnd = new app::CMainWnd;
        ASSERT_TRUE(wnd->Create(nullptr, "Zandri Gaming Mouse"));
        ASSERT_TRUE(WaitFor([&] { return wnd->IsInitialised() && wnd->BringToFrontCount() > 0; }));
    }
    ui::CControlUI* Find(const char* name) { return wnd->GetPaintManager().FindControl(name); }

    std::shared_ptr<emu::VirtualHidBus> bus;
    std::shared_ptr<InstallerScript> script;
    updatetest::TestServer server;
    std::atomic<int> queries{0};
    app::CMainWnd* wnd = nullptr;
};

TEST_F(MainWindowUpdates, StartupCheckMarksTheButtonAndOpensTheSettingsCentred) {
    UseServer();
    bus->Plug(emu::MakeMouse()); // firmware 0x0104; nothing else is attached
    update::CSetWnd* shown = nullptr;
    bool badge = false, centred = false;
    size_t rows = 0;
    std::string firstRow;
    int finalState = -1, seenProgress = -1;
    // The hook runs while a window is shown modally; any window other than the settings window is
    // closed at once.
    ui::WindowImplBase::SetModalHook([&](ui::WindowImplBase* w) {
        shown = dynamic_cast<update::CSetWnd*>(w);
        if (!shown) return w->Close(0);
        badge = Find("setbtn")->GetForeImage() == app::UpdateFront::kBadgeImage;
        const ui::UIRect main = wnd->GetWindowRect(), set = w->GetWindowRect();
        // Comparing doubled centres (left+right) avoids halving; a tolerance of 2 allows a centre
        // off by one pixel.
        centred = std::abs((main.left + main.right) - (set.left + set.right)) <= 2 &&
                  std::abs((main.top + main.bottom) - (set.top + set.bottom)) <= 2;
        // The check may take up to 10 s; if it never finishes, the window is closed and the
        // expectations below fail.
        if (!WaitFor([&] { return shown->GetStatus() != update::kStatusChecking; }, 10000)) return w->Close(0);
        rows = shown->Rows().Count();
        firstRow = shown->Rows().Row(0).info.name + " " + shown->Rows().Row(0).info.oldVersion;
        // The installer reports to the main window, which passes it on.
        script->target = wnd;
        // The click starts the fake installer, whose progress of 40 comes through the main window
        // to the first row.
        shown->GetPaintManager().SendNotify(shown->GetPaintManager().FindControl("update_OK_btn"), "click");
        WaitFor([&] { return shown->RowControl(0)->GetProgress() == 40; }, 10000);
        seenProgress = shown->RowControl(0)->GetProgress();
        // Released, the installer finishes and the row turns up to date.
        script->release.Set();
        WaitFor([&] { return shown->Rows().Row(0).info.state == update::kStateUpToDate; });
        finalState = shown->Rows().Row(0).info.state;
        w->Close(0);
    });
    OpenMain();
    // The test ends when the settings window has been shown and the main window no longer holds
    // it.
    ASSERT_TRUE(WaitFor([&] { return shown != nullptr && wnd->Update().SettingsWindow() == nullptr; }, 20000));
    EXPECT_TRUE(badge);
    EXPECT_TRUE(centred);
    // One row for the mouse's firmware, taken from its version 0x0104, and one for the
    // application.
    EXPECT_EQ(rows, 2u); // the mouse's firmware and the application; no device, no row
    EXPECT_EQ(firstRow, "Zandri V0104");
    EXPECT_EQ(seenProgress, 40);
    EXPECT_EQ(finalState, update::kStateUpToDate);
    EXPECT_EQ(script->started.size(), 1u);
}

TEST_F(MainWindowUpdates, SettingsButtonOpensTheWindowBesideTheMainWindow) {
    OpenMain(); // no server: the start-up check asks nobody
    int opened = 0;
    ui::UIRect main, set;
    bool alone = false;
    ui::WindowImplBase::SetModalHook([&](ui::WindowImplBase* w) {
        ++opened;
        main = wnd->GetWindowRect();
        set = w->GetWindowRect();
        // An update found meanwhile marks the button but opens no second window.
        wnd->SendMessage(app::kWmOpenSettings, 0, 0);
        alone = wnd->Update().SettingsWindow() == w;
        w->Close(0);
    });
    wnd->GetPaintManager().SendNotify(Find("setbtn"), "click");
    EXPECT_EQ(opened, 1);
    EXPECT_TRUE(alone);
    // The offsets of 30 and 60 pixels scale with the DPI and are truncated to whole pixels.
    const double scale = ui::CPaintManagerUI::GetDPIScale();
    EXPECT_EQ(set.left, main.right - set.Width() - static_cast<int>(30 * scale));
    EXPECT_EQ(set.top, main.top + static_cast<int>(60 * scale));
    EXPECT_EQ(wnd->Update().SettingsWindow(), nullptr);
    // With no server set, the start-up check sent no query.
    EXPECT_EQ(queries, 0);
    EXPECT_EQ(Find("setbtn")->GetForeImage(), app::UpdateFront::kBadgeImage);
    // The clear message takes the badge off the settings button.
    wnd->SendMessage(app::kWmClearUpdateBadge, 0, 0);
    EXPECT_EQ(Find("setbtn")->GetForeImage(), "");
}

} // namespace
