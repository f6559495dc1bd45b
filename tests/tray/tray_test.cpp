// Closing to the tray on a real X server: with a tray host a left click on the icon
// hides a shown window and brings a hidden one back; without one nothing ever vanishes.
#include "app/AppTestSupport.h"
#include "app/MainWnd.h"
#include "emulator/VirtualHidBus.h"
#include "platform/WindowMessages.h"
#include "support/Processes.h"
#include "ui/UIManager.h"

#include <gtest/gtest.h>
#include <QGuiApplication>
#include <QProcess>
#include <QSystemTrayIcon>
#include <QWidget>

#include <memory>

namespace {

using apptest::Pump;
using apptest::WaitFor;

class TrayE2E : public ::testing::Test {
protected:
    void SetUp() override {
        if (QGuiApplication::platformName() != "xcb") GTEST_SKIP() << "no X server (Xvfb) for this suite";
        ui::CTrayIcon::SetTrayAvailableForTests(-1);
    }
    void TearDown() override {
        delete wnd;
        ui::FlushDeferredDeletes();
        hid::SetBackend(nullptr);
    }
    // The window with no device attached: the first scan shows it with its no-device page.
    void StartWindow() {
        bus = std::make_shared<emu::VirtualHidBus>();
        hid::SetBackend(bus);
        wnd = new app::CMainWnd;
        ASSERT_TRUE(wnd->Create(nullptr, "Zandri Gaming Mouse"));
        ASSERT_TRUE(WaitFor([&] { return wnd->IsInitialised() && wnd->IsVisibleNormally(); }, 8000));
    }
    bool Shown() { return wnd->GetHWND() && wnd->GetHWND()->isVisible(); }
    void Click(const char* name) {
        ui::CControlUI* c = wnd->GetPaintManager().FindControl(name);
        ASSERT_NE(c, nullptr) << name;
        wnd->GetPaintManager().SendNotify(c, "click");
    }
    // A real left click on the icon, through the X server.
    void ClickIcon() {
        const ui::UIRect r = wnd->Tray().GetTrayGeometry();
        ASSERT_FALSE(r.IsEmpty());
        const QString x = QString::number((r.left + r.right) / 2), y = QString::number((r.top + r.bottom) / 2);
        ASSERT_EQ(QProcess::execute("xdotool", {"mousemove", x, y, "click", "1"}), 0);
    }

    std::shared_ptr<emu::VirtualHidBus> bus;
    app::CMainWnd* wnd = nullptr;
};

TEST_F(TrayE2E, WithATrayHostALeftClickHidesAndShowsTheWindow) {
    ASSERT_TRUE(testsupport::OnPath("trayer")) << "the tray host (Debian package trayer)";
    ASSERT_TRUE(testsupport::OnPath("xdotool")) << "the clicker (Debian package xdotool)";
    testsupport::Spawned host({"trayer", "--edge", "bottom", "--align", "right", "--widthtype", "request", "--height",
                               "32", "--transparent", "false", "--expand", "false"});
    ASSERT_TRUE(WaitFor([] { return QSystemTrayIcon::isSystemTrayAvailable(); }, 10000)) << "trayer took the tray";
    StartWindow();
    ASSERT_TRUE(WaitFor([&] { return wnd->Tray().IsShownInTray() && !wnd->Tray().GetTrayGeometry().IsEmpty(); }));

    ClickIcon();
    ASSERT_TRUE(WaitFor([&] { return !Shown(); })) << "a click hides the shown window";
    ClickIcon();
    ASSERT_TRUE(WaitFor([&] { return wnd->IsVisibleNormally(); })) << "and shows it again";

    // Closing hides to the tray; the icon brings the window back.
    Click("closebtn");
    ASSERT_TRUE(WaitFor([&] { return !Shown(); }));
    ClickIcon();
    ASSERT_TRUE(WaitFor([&] { return wnd->IsVisibleNormally(); }));
}

TEST_F(TrayE2E, WithoutATrayHostNothingVanishes) {
    // A host of an earlier test in this process may take a moment to be seen gone.
    if (!WaitFor([] { return !QSystemTrayIcon::isSystemTrayAvailable(); }, 3000))
        GTEST_SKIP() << "a tray host is still registered on this display";
    StartWindow();
    for (const char* name : {"closebtn", "nodevice_ok_btn"}) {
        Click(name);
        Pump(300);
        EXPECT_TRUE(Shown()) << name << " must not hide a window nothing could bring back";
        EXPECT_TRUE(wnd->IsMinimized()) << name;
        // A new screen resolution sizes the window again; it stays where the user put it.
        wnd->SendMessage(platform::kWmDisplayChange);
        Pump(100);
        EXPECT_TRUE(Shown() && wnd->IsMinimized()) << name << " after a display change";
        wnd->ShowNormal();
        ASSERT_TRUE(WaitFor([&] { return wnd->IsVisibleNormally(); }));
    }
    // The window manager's close button goes the same way.
    wnd->Close(0);
    Pump(300);
    EXPECT_TRUE(Shown());
    EXPECT_TRUE(wnd->IsInitialised());
}

} // namespace
