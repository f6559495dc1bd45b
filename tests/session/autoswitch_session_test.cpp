// A gamemode rule end to end: the main window and the emulated mouse on a private session
// bus where a stand-in gamemode daemon registers a game.
#include "FakeGameMode.h"
#include "MouseFixture.h"
#include "app/AutoSwitch.h"
#include "panels/DeviceProfileUI.h"
#include "profiles/JsonFile.h"

#include <gtest/gtest.h>

namespace {

using mousetest::MouseE2E;
using mousetest::Pump;
using mousetest::WaitFor;

// The mouse fixture with one auto-switch rule: while gamemode reports a game the mouse takes
// profile2, otherwise profile1.
class GameModeE2E : public MouseE2E {
protected:
    // The test sources are set before the base SetUp runs, and cleared again in TearDown only
    // after the base TearDown.
    void SetUp() override {
        // No process table: only the gamemode condition moves anything here.
        app::AutoSwitchFront::SetSourcesForTests([] { return std::vector<autoswitch::ProcessInfo>{}; },
                                                 [] { return autoswitch::MakeNoFocusSource("test"); }, 20);
        MouseE2E::SetUp();
        ASSERT_TRUE(mouse->ProfilePanel()->AddProfile());
        ASSERT_TRUE(Written());
        const auto& store = mouse->ProfilePanel()->Store();
        // The added profile is entry 1 of the store; its first DPI stage gets an X of 20, which
        // the test later reads back as byte 15 of the written block to tell the profiles apart.
        const std::string file = store.ProfilePath(store.ReadEntries()[1].id);
        Json::Value f = profiles::ReadJson(file);
        f["Device"][0]["DPIStages"]["StageDPIs"][0]["StageDPIX"] = 20;
        ASSERT_EQ(profiles::wirtejsonFile(file, f), 0);
        ASSERT_TRUE(
            wnd->AutoSwitch()->SetRules(mouse, {{{autoswitch::Condition::GameMode, "", "profile2"}}, "profile1"}));
    }
    void TearDown() override {
        MouseE2E::TearDown();
        app::AutoSwitchFront::SetSourcesForTests({}, {});
    }
};

TEST_F(GameModeE2E, AGameRegisteredWithTheDaemonSwitchesTheMouseOnceAndBack) {
    FakeGameMode daemon;
    ASSERT_TRUE(daemon.Start());
    // The wait is for false, not for an empty optional, so the daemon has been found on the bus
    // before a game registers.
    ASSERT_TRUE(WaitFor([&] { return wnd->AutoSwitch()->Facts().gameMode == std::optional<bool>(false); }))
        << "the daemon is seen on the bus";
    // The number of writes one block takes, rounded up to 56-byte chunks: a 100-byte block would
    // give (100 + 55) / 56 = 2.
    const size_t chunks = (mousetest::kBlockLength + 55) / 56;
    size_t before = ConfigWrites();

    daemon.Register(4242);
    ASSERT_TRUE(WaitFor([&] { return ConfigWrites() > before; }) && Written());
    // The extra 200 ms gives a second, duplicate switch time to arrive before the count is
    // checked.
    Pump(200);
    EXPECT_EQ(ConfigWrites(), before + chunks) << "the block goes out once";
    EXPECT_EQ(Block()[15], 20);
    EXPECT_EQ(wnd->AutoSwitch()->ChosenBy(mouse), 0);

    before = ConfigWrites();
    daemon.Unregister(4242);
    ASSERT_TRUE(WaitFor([&] { return ConfigWrites() > before; }) && Written());
    // Unregistering the game brings back index 0, profile1, and the switch count covers both
    // moves.
    EXPECT_EQ(mouse->ProfilePanel()->Store().GetSelectedIndex(), 0);
    EXPECT_EQ(wnd->AutoSwitch()->Switches(), 2);
}

} // namespace
