// Every page of the window with all four devices attached, in every language: each
// text fits its control, and each control the user can press does something.
#include "AppTestSupport.h"
#include "app/AppMessages.h"
#include "app/DeviceOptionUI.h"
#include "app/Language.h"
#include "app/MainWnd.h"
#include "emulator/Models.h"
#include "emulator/VirtualHidBus.h"
#include "ui/UICommonControls.h"
#include "ui/UIContainer.h"
#include "ui/UICustomWidgets.h"
#include "ui/UITextFit.h"

#include <gtest/gtest.h>

#include <functional>
#include <set>
#include <sstream>
#include <string>
#include <vector>

using apptest::Pump;
using apptest::WaitFor;

namespace {

// Each test gets a fresh window on a virtual HID bus carrying a mouse, a keyboard, a mouse pad and
// a headset. The tests then walk the window's controls and work its pages, and TearDown takes the
// window down before the bus.
class WindowPages : public ::testing::Test {
protected:
    // The backend is installed before the window is created. The models are plugged only once the
    // window is initialised and has been brought to the front at least once, so the plugging
    // reaches a running window.
    void SetUp() override {
        app::SetAwake(true);
        bus = std::make_shared<emu::VirtualHidBus>();
        hid::SetBackend(bus);
        wnd = new app::CMainWnd;
        ASSERT_TRUE(wnd->Create(nullptr, "Zandri Gaming Mouse"));
        ASSERT_TRUE(WaitFor([&] { return wnd->IsInitialised() && wnd->BringToFrontCount() > 0; }));
        models = {emu::MakeMouse(), emu::MakeKeyboard(), emu::MakeMousePad(), emu::MakeHeadset()};
        for (auto& m : models) bus->Plug(m);
        // This waits up to 10 s until every device the window lists reports itself connected; an
        // empty device list passes at once.
        ASSERT_TRUE(WaitFor(
            [&] {
                for (const auto& d : wnd->Devices())
                    if (!d.device->IsConnected()) return false;
                return true;
            },
            10000));
    }
    // The window is deleted first, then the deletions it deferred are run, and only after that is
    // the backend cleared, so nothing the window leaves behind still reaches the bus.
    void TearDown() override {
        delete wnd;
        ui::FlushDeferredDeletes();
        hid::SetBackend(nullptr);
    }

    // Brings every page of every tab layout on screen once (its enclosing pages and its
    // device selected first) and calls check with the page's root.
    void VisitPages(const std::function<void(ui::CControlUI* page, const std::string& where)>& check) {
        // Tiles that are null or hidden are skipped, so only devices the user can pick are walked.
        for (int t = 0; t < wnd->GetTileCount(); ++t) {
            app::CDeviceOptionUI* tile = wnd->GetTile(t);
            if (!tile || !tile->IsOwnVisible()) continue;
            tile->Select(true);
            Pump(20);
            ui::CControlUI* panel = tile->GetDevice();
            // The whole window root is checked once per device, with that device selected, so the
            // bar and header texts are seen under each device.
            check(wnd->GetPaintManager().GetRoot(), "device " + std::to_string(t));
            // The tab layouts are collected before any page is switched, and AllControls includes
            // hidden controls, so tabs nested on pages not yet shown are found too.
            std::vector<ui::CTabLayoutUI*> tabs;
            for (ui::CControlUI* c : AllControls(panel))
                if (auto* tab = ui::ControlCast<ui::CTabLayoutUI>(c, "TabLayout")) tabs.push_back(tab);
            for (ui::CTabLayoutUI* tab : tabs) {
                const int keep = tab->GetCurSel();
                for (int i = 0; i < tab->GetCount(); ++i) {
                    // This runs before each selection because another tab's walk may have switched
                    // an enclosing page away. Selecting a page of a tab that sits on a hidden
                    // outer page would show nothing.
                    ShowPath(tab, panel);
                    tab->SelectItem(i);
                    Pump(15);
                    check(tab->GetItemAt(i),
                          "device " + std::to_string(t) + " " + tab->GetName() + "[" + std::to_string(i) + "]");
                }
                // The tab's page from before the walk is restored, so later tabs and tests start
                // from the window's own selection.
                tab->SelectItem(keep);
            }
        }
    }

    // Every control under root, shown or not.
    static std::vector<ui::CControlUI*> AllControls(ui::CControlUI* root) {
        // The walk is depth-first with an explicit stack. The root is listed first, and children
        // come out in reverse order of their index.
        std::vector<ui::CControlUI*> out, stack{root};
        while (!stack.empty()) {
            ui::CControlUI* c = stack.back();
            stack.pop_back();
            out.push_back(c);
            // A combo is listed, but its items are not walked.
            if (ui::ControlCast<ui::CComboUI>(c, "Combo")) continue;
            if (auto* box = ui::ControlCast<ui::CContainerUI>(c, "Container"))
                for (int i = 0; i < box->GetCount(); ++i) stack.push_back(box->GetItemAt(i));
        }
        return out;
    }

    // Selects, in every tab layout above c up to top, the page that holds c.
    static void ShowPath(ui::CControlUI* c, ui::CControlUI* top) {
        // The walk goes up from c through its parents and stops at top or at a null parent.
        // Wherever a parent is a tab layout showing some other page, that layout is switched to
        // the child on the path.
        for (ui::CControlUI* child = c; child && child != top; child = child->GetParent()) {
            auto* tab = ui::ControlCast<ui::CTabLayoutUI>(child->GetParent(), "TabLayout");
            if (tab && tab->GetItemAt(tab->GetCurSel()) != child) tab->SelectItem(child);
        }
    }

    // The bus is shared with the HID backend and stays alive for the whole test. The models are
    // held here so they outlive their plugging.
    std::shared_ptr<emu::VirtualHidBus> bus;
    std::vector<std::shared_ptr<emu::DeviceModel>> models;
    // The window is owned here as a raw pointer and is deleted in TearDown.
    app::CMainWnd* wnd = nullptr;
};

TEST_F(WindowPages, EveryTextFitsItsControlInEveryLanguage) {
    const std::vector<app::LanguageEntry> languages = app::ReadLanguageList();
    ASSERT_EQ(languages.size(), 3u);
    const int shown = wnd->GetLanguageIndex();
    // A profile name of a common length, as a copy gets it.
    for (const auto& d : wnd->Devices())
        if (ui::CControlUI* name = d.device->FindSubControl("device_profile_name_edit")) name->SetText("Shooter copy");
    // A set is used so that a control seen on several visits (the root is checked once per device)
    // yields one line, and the report comes out sorted.
    std::set<std::string> misses;
    size_t texts = 0, caps = 0;
    for (size_t lang = 0; lang < languages.size(); ++lang) {
        // The language is passed as its index in the list read above.
        wnd->SendMessage(app::kWmLanguageChosen, lang, 0); // as the settings window chooses it
        Pump(30);
        const auto check = [&](ui::CControlUI* page, const std::string& where) {
            for (ui::CControlUI* c : ui::ShownControls(page)) {
                if (!c->GetText().empty()) ++texts;
                // With three languages, more than 300 caps means the keyboard page's key buttons
                // were reached, about a hundred per language.
                if (!c->GetText().empty() && c->GetClass() == "DeviceKeyButton") ++caps;
                // A control pushed out of its row is cut off at the row's edge, whatever its own width.
                ui::CControlUI* parent = c->GetParent();
                // A pixel of slack is allowed on each side, and zero-width controls are skipped.
                // For example, a child at 10..205 in a parent at 0..200 is reported (205 > 201),
                // while one at 10..201 is not.
                if (!c->GetText().empty() && parent && c->GetPos().Width() > 0 &&
                    (c->GetPos().right > parent->GetPos().right + 1 || c->GetPos().left < parent->GetPos().left - 1))
                    misses.insert(languages[lang].file + " " + where + " " + c->GetName() + " \"" + c->GetText() +
                                  "\" is cut off by its container " + parent->GetName() + " (" +
                                  std::to_string(c->GetPos().left) + ".." + std::to_string(c->GetPos().right) + " in " +
                                  std::to_string(parent->GetPos().left) + ".." +
                                  std::to_string(parent->GetPos().right) + ")");
                // Each text the control cannot show in full is reported with the pixels it needs
                // against the pixels it has.
                for (const ui::TextMiss& m : ui::TextMisses(c)) {
                    std::ostringstream line;
                    line << languages[lang].file << " " << where << " " << c->GetName() << " (" << c->GetClass()
                         << ") \"" << m.text << "\" needs " << m.need << " px, has " << m.room;
                    misses.insert(line.str());
                }
            }
        };
        VisitPages(check);
        // The profile menu, out on each device's bar.
        for (int t = 0; t < wnd->GetTileCount(); ++t) {
            wnd->GetTile(t)->Select(true);
            ui::CControlUI* toggle = wnd->GetTile(t)->GetDevice()->FindSubControl("profile_fun_spread_btn");
            // The first click opens the menu so its texts are laid out and can be checked. The
            // second click, after the check, closes it again for the next device.
            wnd->GetPaintManager().SendNotify(toggle, "click");
            Pump(20);
            check(wnd->GetTile(t)->GetDevice()->FindSubControl("profile_menu_layout"),
                  "device " + std::to_string(t) + " profile menu");
            wnd->GetPaintManager().SendNotify(toggle, "click");
        }
    }
    // The language that was shown before the test is restored.
    wnd->SendMessage(app::kWmLanguageChosen, static_cast<uintptr_t>(shown), 0);
    EXPECT_GT(texts, 1000u) << "the walk reached the pages' texts";
    EXPECT_GT(caps, 3 * 100u) << "the walk reached the keyboard's caps in every language";
    std::string all;
    for (const std::string& m : misses) all += m + "\n";
    EXPECT_TRUE(misses.empty()) << misses.size() << " texts do not fit:\n" << all;
}

} // namespace

namespace {

// Boxes that hold a choice the program reads when it acts, not when they change.
const std::set<std::string> kReadWhenUsed = {
    "macro_check_time", // fixed or measured delays, read when a recording starts
};

// A control counts as pressable when it casts to a button and it and all its ancestors are
// enabled.
bool Pressable(ui::CControlUI* c) { return ui::ControlCast<ui::CButtonUI>(c, "Button") && c->IsEnabledInTree(); }

// A shown, pressable control passes if it has its own listener, is listed in kReadWhenUsed, is an
// option bound to a tab page, or has a window route for a click or a selection change. Every other
// one is reported.
TEST_F(WindowPages, EveryShownEnabledControlHasAnEffect) {
    const app::NotifyRoutes& routes = wnd->Routes();
    std::set<std::string> dead;
    size_t pressable = 0;
    VisitPages([&](ui::CControlUI* page, const std::string& where) {
        for (ui::CControlUI* c : ui::ShownControls(page)) {
            if (!Pressable(c)) continue;
            ++pressable;
            // Its own listener, a page it switches to, or a route of the window for its events.
            if (!c->OnNotify.empty() || kReadWhenUsed.count(c->GetName())) continue;
            auto* option = ui::ControlCast<ui::COptionUI>(c, "Option");
            // An option with a bound tab index switches that page, and that switch is its effect.
            if (option && option->GetBindTabIndex() >= 0) continue;
            bool routed = false;
            // Once one event type is routed, the short-circuit skips asking the routes again.
            for (const char* type : {"click", "selectchanged"}) {
                ui::TNotifyUI msg;
                msg.sType = type;
                msg.pSender = c;
                routed = routed || routes.Handles(msg);
            }
            if (!routed) dead.insert(where + " " + c->GetName() + " (" + c->GetClass() + ") \"" + c->GetText() + "\"");
        }
    });
    EXPECT_GT(pressable, 100u) << "the walk reached the pages' controls";
    std::string all;
    for (const std::string& d : dead) all += d + "\n";
    EXPECT_TRUE(dead.empty()) << dead.size() << " controls do nothing:\n" << all;
}

} // namespace

namespace {

TEST_F(WindowPages, TheProfileMenuOpensAndClosesUnderTheSameToggle) {
    for (int t = 0; t < wnd->GetTileCount(); ++t) {
        app::CDeviceOptionUI* tile = wnd->GetTile(t);
        ASSERT_TRUE(tile && tile->IsOwnVisible());
        tile->Select(true);
        Pump(20);
        auto* device = tile->GetDevice();
        ui::CControlUI* toggle = device->FindSubControl("profile_fun_spread_btn");
        ui::CControlUI* menu = device->FindSubControl("profile_menu_layout");
        ui::CControlUI* bar = device->FindSubControl("DeviceProfileItem");
        ASSERT_TRUE(toggle && menu && bar) << t;
        // The toggle's position is taken while the menu is closed. Opening the menu must leave it
        // exactly there.
        const ui::UIRect closed = toggle->GetPos();
        EXPECT_LE(closed.right, bar->GetPos().right) << "device " << t << ": the toggle is on the bar";
        wnd->GetPaintManager().SendNotify(toggle, "click");
        Pump(20);
        ASSERT_TRUE(menu->IsVisible()) << t;
        EXPECT_EQ(toggle->GetPos().left, closed.left) << "device " << t << ": the menu pushed its toggle";
        EXPECT_EQ(toggle->GetPos().right, closed.right) << t;
        // The open menu must end at or before the toggle's left edge, so it never covers the
        // toggle.
        EXPECT_LE(menu->GetPos().right, closed.left) << "device " << t << ": the menu stays left of the toggle";
        wnd->GetPaintManager().SendNotify(toggle, "click");
        Pump(20);
        EXPECT_FALSE(menu->IsVisible()) << "device " << t << ": a second click on the toggle closes the menu";
    }
}

} // namespace

namespace {

TEST_F(WindowPages, PaintedKeyOutlinesStayOnTheLightingPage) {
    app::CDeviceOptionUI* tile = wnd->GetTile(1);
    ASSERT_TRUE(tile && tile->GetDevice());
    tile->Select(true);
    auto* kb = tile->GetDevice();
    const auto button = [kb](int k) {
        return ui::ControlCast<ui::CDeviceKeyButtonUI>(kb->KeyButton(k), "DeviceKeyButton");
    };
    for (int k : {22, 23, 24}) button(k)->SetSelected(true); // a frame drawn round three keys
    auto* keysTab = ui::ControlCast<ui::COptionUI>(kb->FindSubControl("key_Op_tab"), "Option");
    ASSERT_TRUE(keysTab);
    // Switching to the keys tab must drop the three-key frame drawn on the lighting page.
    keysTab->Selected(true, true);
    // Every key button must be unselected except the single key GetSelectedKey names.
    for (int k = 0; k < kb->GetKeyCount(); ++k)
        EXPECT_EQ(button(k)->IsSelected(), k == kb->GetSelectedKey()) << "key " << k;
}

} // namespace
