// The skin picker on the real main window: every choice reaches every window that
// shows the background, preset images and the default are kept in "main.ini" and come
// back after a restart, colours and own images are not kept.
#include "app/AppSuiteMain.h"
#include "app/AppTestSupport.h"
#include "app/MainWnd.h"
#include "app/SkinFrame.h"
#include "emulator/VirtualHidBus.h"
#include "platform/AtomicFile.h"
#include "platform/Folders.h"
#include "ui/UIContainer.h"
#include "ui/UIDialogs.h"
#include "update/SetWnd.h"

#include <gtest/gtest.h>
#include <QTest>
#include <QWidget>
#include <QWindow>

#include <cstdio>

using apptest::WaitFor;

namespace {

// Turns filters into name/pattern pairs, so that whole lists can be compared with EXPECT_EQ and
// printed when they differ.
std::vector<std::pair<std::string, std::string>> Pairs(const std::vector<ui::FileFilter>& filters) {
    std::vector<std::pair<std::string, std::string>> out;
    for (const ui::FileFilter& f : filters) out.emplace_back(f.name, f.pattern);
    return out;
}

// The expectations pin down the ini rules: section and key names match without regard to case, the
// other sections and comments are left untouched, a new key goes at the end of its own section,
// and an empty text gets a new section.
TEST(SkinSettingsFile, IniValuesKeepTheRestOfTheFile) {
    const std::string start = "; kept\n[OTHER]\nFLAGS=9\n\n[skinimage]\nimage=old.png\nX=1\n";
    const std::string set = app::SetIniValue(start, "SKINIMAGE", "FLAGS", "1");
    EXPECT_EQ(set, "; kept\n[OTHER]\nFLAGS=9\n\n[skinimage]\nimage=old.png\nX=1\nFLAGS=1\n");
    // Replacing an existing key rewrites its name in the caller's case ("image" becomes "IMAGE")
    // and drops the newline from the value.
    EXPECT_EQ(app::SetIniValue(set, "SKINIMAGE", "IMAGE", "a\nb.png"),
              "; kept\n[OTHER]\nFLAGS=9\n\n[skinimage]\nIMAGE=ab.png\nX=1\nFLAGS=1\n");
    EXPECT_EQ(app::SetIniValue("", "SKINIMAGE", "FLAGS", "0"), "[SKINIMAGE]\nFLAGS=0\n");
    EXPECT_EQ(app::GetIniValue(set, "SKINIMAGE", "flags").value_or("?"), "1");
    EXPECT_EQ(app::GetIniValue(set, "OTHER", "FLAGS").value_or("?"), "9");
    // A section that is not in the text gives an empty optional rather than an empty string.
    EXPECT_FALSE(app::GetIniValue(set, "NONE", "FLAGS"));
    EXPECT_EQ(Pairs(app::ParseDialogFilter(app::kCustomImageFilter)),
              (std::vector<std::pair<std::string, std::string>>{{"(*.png)", "*.png"}, {"(*.*)", "*.*"}}));
}

class SkinPicker : public ::testing::Test {
protected:
    void SetUp() override {
        std::remove(app::SkinSettingsPath().c_str());
        app::SetAwake(true);
        bus = std::make_shared<emu::VirtualHidBus>();
        hid::SetBackend(bus);
        OpenMain();
    }
    // The settings window is closed before the main window is deleted, and the wait ends when its
    // final handler clears `set`.
    void TearDown() override {
        if (set) {
            set->Close(0);
            WaitFor([&] { return set == nullptr; });
        }
        delete wnd;
        ui::FlushDeferredDeletes();
        hid::SetBackend(nullptr);
        ui::SetFileDialogHook(nullptr);
    }
    void OpenMain() {
        wnd = new app::CMainWnd;
        ASSERT_TRUE(wnd->Create(nullptr, "Zandri Gaming Mouse"));
        // The window counts as ready only once it is initialised and has been brought to the front
        // at least once.
        ASSERT_TRUE(WaitFor([&] { return wnd->IsInitialised() && wnd->BringToFrontCount() > 0; }));
    }
    // A second window that shows the background: the settings window, without a server.
    void OpenSettings() {
        set = new update::CSetWnd;
        set->SetMainWindow(wnd);
        // Clearing `set` here lets TearDown and Roots() see that the settings window is gone.
        set->SetFinalHandler([this] { set = nullptr; });
        ASSERT_TRUE(set->Create(nullptr, "SetWnd"));
    }
    app::CSkinFrame* OpenPicker() {
        // Opens the picker with a click on the skin button and returns the open picker, which is
        // null if none opened.
        wnd->GetPaintManager().SendNotify(wnd->GetPaintManager().FindControl("skinbtn"), "click");
        return app::CSkinFrame::Current();
    }
    // The n-th control of that name in the picker.
    ui::CControlUI* PickerButton(const char* name, size_t n = 0) {
        // Matches are collected in the order FindSubControlsByClass returns them, so n=1 gives the
        // second match; if there are n or fewer matches, the result is nullptr.
        ui::CPaintManagerUI& pm = app::CSkinFrame::Current()->GetPaintManager();
        std::vector<ui::CControlUI*> found;
        for (ui::CControlUI* c : pm.FindSubControlsByClass(pm.GetRoot(), "Control"))
            if (c->GetName() == name) found.push_back(c);
        return n < found.size() ? found[n] : nullptr;
    }
    void Click(ui::CControlUI* c) { app::CSkinFrame::Current()->GetPaintManager().SendNotify(c, "click"); }
    // Index 0 is always the main window; the settings window follows only while it is open.
    std::vector<ui::CControlUI*> Roots() {
        std::vector<ui::CControlUI*> roots{wnd->GetPaintManager().FindControl("root")};
        if (set) roots.push_back(set->GetPaintManager().FindControl("root"));
        return roots;
    }
    std::string Ini() {
        EXPECT_TRUE(platform::FlushFileWrites(4000));
        return platform::ReadWholeFile(app::SkinSettingsPath()).value_or("<none>");
    }

    std::shared_ptr<emu::VirtualHidBus> bus;
    app::CMainWnd* wnd = nullptr;
    update::CSetWnd* set = nullptr;
};

TEST_F(SkinPicker, OpensBelowTheButtonWithItsRightEdgeOnTheButtons) {
    app::CSkinFrame* picker = OpenPicker();
    ASSERT_NE(picker, nullptr);
    EXPECT_EQ(picker->GetWindowClassName(), "UISkinFrame");
    const ui::UIRect button = wnd->GetPaintManager().FindControl("skinbtn")->GetPos();
    // The button's bottom-right corner in screen coordinates, where the picker's top-right corner
    // must land.
    const ui::UIPoint corner = wnd->ClientToScreen({button.right, button.bottom});
    EXPECT_EQ(picker->GetWindowRect().right, corner.x);
    EXPECT_EQ(picker->GetWindowRect().top, corner.y);
    // A click anywhere outside closes it.
    // Through the window system, as a real click comes.
    QTest::mouseClick(wnd->GetHWND()->windowHandle(), Qt::LeftButton, {}, QPoint(400, 400));
    EXPECT_TRUE(WaitFor([] { return app::CSkinFrame::Current() == nullptr; }, 2000));
}

TEST_F(SkinPicker, ChoicesReachEveryWindowAndPresetsAreKept) {
    OpenSettings();
    ASSERT_NE(OpenPicker(), nullptr);
    // The tab layout shows the image page at index 0 and the colour page at index 1.
    auto* tab = ui::ControlCast<ui::CTabLayoutUI>(app::CSkinFrame::Current()->GetPaintManager().FindControl("skin_tab"),
                                                  "TabLayout");
    Click(PickerButton("skin_color"));
    EXPECT_EQ(tab->GetCurSel(), 1);
    Click(PickerButton("skin_image"));
    EXPECT_EQ(tab->GetCurSel(), 0);

    std::vector<int> repaints;
    // The invalidate counts taken before the click show below that each window repainted.
    for (ui::CControlUI* r : Roots()) repaints.push_back(r->GetInvalidateCount());
    ui::CControlUI* preset = PickerButton("skin_image_btn", 1);
    ASSERT_NE(preset, nullptr);
    // n=1 picks the second preset button, whose user data names the image it applies.
    ASSERT_EQ(preset->GetUserData(), "skinbg/bg_2.png");
    Click(preset);
    for (size_t i = 0; i < Roots().size(); ++i) {
        EXPECT_EQ(Roots()[i]->GetBkImage(), "skinbg/bg_2.png") << i;
        EXPECT_EQ(Roots()[i]->GetBkColor(), 0u) << i;
        EXPECT_GT(Roots()[i]->GetInvalidateCount(), repaints[i]) << i;
    }
    // A preset is kept with FLAGS=1 and its path.
    EXPECT_EQ(Ini(), "[SKINIMAGE]\nFLAGS=1\nIMAGE=skinbg/bg_2.png\n");

    // n=3 picks the fourth colour button; below, every window takes that button's own background
    // colour and loses its image.
    ui::CControlUI* colour = PickerButton("skin_color_btn", 3);
    Click(colour);
    for (ui::CControlUI* r : Roots()) {
        EXPECT_EQ(r->GetBkColor(), colour->GetBkColor());
        EXPECT_EQ(r->GetBkImage(), "");
    }
    EXPECT_EQ(Ini(), "[SKINIMAGE]\nFLAGS=1\nIMAGE=skinbg/bg_2.png\n"); // a colour is not kept

    // Reset shows the default background and keeps it with FLAGS=0.
    Click(PickerButton("skin_reset"));
    for (ui::CControlUI* r : Roots()) EXPECT_EQ(r->GetBkImage(), app::kDefaultBackground);
    EXPECT_EQ(Ini(), "[SKINIMAGE]\nFLAGS=0\nIMAGE=common/background.png\n");
}

TEST_F(SkinPicker, OwnImageIsShownButNotKept) {
    std::vector<ui::FileFilter> asked;
    // The '=' in the path checks that the chosen file is quoted whole inside file='...'.
    std::optional<std::string> answer = "/pictures/sun=set.png";
    // The hook stands in for the file dialog: it records the filters it was asked with and returns
    // `answer`, where an empty optional means the user cancelled.
    ui::SetFileDialogHook([&](const ui::FileDialogRequest& req) {
        asked = req.filters;
        return answer;
    });
    ASSERT_NE(OpenPicker(), nullptr);
    Click(PickerButton("skin_Custom"));
    // The pop-up makes way for the dialog, which the main window opens.
    ASSERT_TRUE(WaitFor([&] { return !asked.empty() && app::CSkinFrame::Current() == nullptr; }));
    EXPECT_EQ(Pairs(asked), Pairs(app::ParseDialogFilter(app::kCustomImageFilter)));
    // The own image is shown but the settings file is never written.
    EXPECT_EQ(Roots()[0]->GetBkImage(), "file='/pictures/sun=set.png'");
    EXPECT_EQ(Ini(), "<none>");

    answer.reset(); // cancelled: nothing changes
    asked.clear();
    ASSERT_NE(OpenPicker(), nullptr);
    Click(PickerButton("skin_Custom"));
    ASSERT_TRUE(WaitFor([&] { return !asked.empty(); }));
    // Pumping events gives any late change time to land before the image is checked again.
    apptest::Pump(20);
    EXPECT_EQ(Roots()[0]->GetBkImage(), "file='/pictures/sun=set.png'");
}

TEST_F(SkinPicker, PresetComesBackAfterARestart) {
    ASSERT_NE(OpenPicker(), nullptr);
    // n=4 picks the fifth preset, bg_5.png.
    Click(PickerButton("skin_image_btn", 4));
    // The write must reach the disk before the window is deleted, or the new window would read
    // nothing.
    ASSERT_TRUE(platform::FlushFileWrites(4000));
    delete wnd;
    ui::FlushDeferredDeletes();
    OpenMain();
    EXPECT_EQ(Roots()[0]->GetBkImage(), "skinbg/bg_5.png");
    EXPECT_EQ(Roots()[0]->GetBkColor(), 0u);

    // A hand-edited file naming something outside the skin is left alone.
    for (const char* image : {"../../../etc/passwd", "/etc/passwd", "skinbg/none.png"}) {
        // Each case writes the file directly and restarts the window: a path climbing out, an
        // absolute path or a preset that does not exist leaves the background empty.
        platform::WriteFileAtomic(app::SkinSettingsPath(), std::string("[SKINIMAGE]\nFLAGS=1\nIMAGE=") + image + "\n");
        delete wnd;
        ui::FlushDeferredDeletes();
        OpenMain();
        EXPECT_EQ(Roots()[0]->GetBkImage(), "") << image;
    }
}

} // namespace
