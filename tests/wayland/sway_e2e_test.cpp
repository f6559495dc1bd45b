// A "window has focus" rule end to end on Wayland: the main window with the emulated mouse,
// inside a real headless sway where swaymsg moves the focus between two terminal windows.
// The focus source is the one the program picks by itself, and each of the two sway offers.
#include "MouseFixture.h"
#include "SwayDesk.h"
#include "app/AutoSwitch.h"
#include "panels/DeviceProfileUI.h"
#include "profiles/JsonFile.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace {

using mousetest::MouseE2E;
using mousetest::Pump;
using mousetest::WaitFor;

class SwayE2E : public MouseE2E, public ::testing::WithParamInterface<const char*> {
protected:
    void SetUp() override {
        ASSERT_TRUE(desk.Open("zandri-editor") && desk.Open("zandri-game"));
        ASSERT_TRUE(swaytest::Focus("zandri-editor"));
        if (*GetParam()) ::setenv("ZANDRI_FOCUS_SOURCE", GetParam(), 1);
        // No process table: only the focus moves anything here, and the scans are a minute
        // apart, so every switch below comes from the compositor's events.
        app::AutoSwitchFront::SetSourcesForTests([] { return std::vector<autoswitch::ProcessInfo>{}; },
                                                 [] { return autoswitch::MakeFocusSource(); }, 60000);
        MouseE2E::SetUp();
        ASSERT_TRUE(mouse->ProfilePanel()->AddProfile());
        ASSERT_TRUE(Written());
        const auto& store = mouse->ProfilePanel()->Store();
        const std::string file = store.ProfilePath(store.ReadEntries()[1].id);
        Json::Value f = profiles::ReadJson(file);
        f["Device"][0]["DPIStages"]["StageDPIs"][0]["StageDPIX"] = 20;
        ASSERT_EQ(profiles::wirtejsonFile(file, f), 0);
        ASSERT_TRUE(wnd->AutoSwitch()->SetRules(
            mouse, {{{autoswitch::Condition::Focus, "zandri-game", "profile2"}}, "profile1"}));
    }
    void TearDown() override {
        MouseE2E::TearDown();
        app::AutoSwitchFront::SetSourcesForTests({}, {});
        ::unsetenv("ZANDRI_FOCUS_SOURCE");
    }
    swaytest::Desk desk;
};

TEST_P(SwayE2E, FocusingTheGameSwitchesTheMouseOnceAndBack) {
    ASSERT_EQ(wnd->AutoSwitch()->FocusUnavailable(), "");
    ASSERT_TRUE(WaitFor([&] { return wnd->AutoSwitch()->Facts().focus.windowClass == "zandri-editor"; }));
    const size_t chunks = (mousetest::kBlockLength + 55) / 56;
    size_t before = ConfigWrites();

    ASSERT_TRUE(swaytest::Focus("zandri-game"));
    ASSERT_TRUE(WaitFor([&] { return ConfigWrites() > before; }) && Written());
    Pump(300);
    EXPECT_EQ(ConfigWrites(), before + chunks) << "the block goes out once";
    EXPECT_EQ(Block()[15], 20);
    EXPECT_EQ(wnd->AutoSwitch()->ChosenBy(mouse), 0);

    before = ConfigWrites();
    ASSERT_TRUE(swaytest::Focus("zandri-editor"));
    ASSERT_TRUE(WaitFor([&] { return ConfigWrites() > before; }) && Written());
    Pump(300);
    EXPECT_EQ(ConfigWrites(), before + chunks) << "the fallback's block goes out once";
    EXPECT_EQ(mouse->ProfilePanel()->Store().GetSelectedIndex(), 0);
    EXPECT_EQ(wnd->AutoSwitch()->ChosenBy(mouse), -1);
    EXPECT_EQ(wnd->AutoSwitch()->Switches(), 2);
}

// "": the program's own choice under sway (the protocol).
INSTANTIATE_TEST_SUITE_P(Sources, SwayE2E, ::testing::Values("", "wlr", "sway"), [](const auto& info) {
    return *info.param ? std::string(info.param) : std::string("chosen");
});

} // namespace
