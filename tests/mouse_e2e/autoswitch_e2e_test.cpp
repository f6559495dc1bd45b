// Profiles that switch by themselves, end to end: the real main window and the emulated
// mouse, with a fake process table behind the watcher.
#include "MouseFixture.h"
#include "app/AppMessages.h"
#include "app/AutoRulesWnd.h"
#include "app/AutoSwitch.h"
#include "panels/DeviceProfileUI.h"
#include "profiles/JsonFile.h"
#include "ui/UIList.h"
#include "ui/UIResource.h"

#include <gtest/gtest.h>

#include <mutex>

namespace {

using autoswitch::Condition;
using mousetest::MouseE2E;
using mousetest::Pump;
using mousetest::WaitFor;

constexpr int kScanMs = 20;
const size_t kChunksPerBlock = (mousetest::kBlockLength + 55) / 56;
constexpr uint8_t kStage0Of1 = 7, kStage0Of2 = 20;

std::string Text(const char* key) { return ui::CResourceManager::GetInstance().GetText(key); }

// The processes the watcher sees.
struct FakeTable {
    std::mutex lock; // guards processes; a leaf
    std::vector<autoswitch::ProcessInfo> processes{{1, "systemd", "/usr/lib/systemd/systemd"}};
    void Start(const std::string& name) {
        std::lock_guard g(lock);
        processes.push_back({static_cast<int>(processes.size()) + 100, name, "/opt/games/" + name});
    }
    void End(const std::string& name) {
        std::lock_guard g(lock);
        std::erase_if(processes, [&](const autoswitch::ProcessInfo& p) { return p.name == name; });
    }
    std::vector<autoswitch::ProcessInfo> Scan() {
        std::lock_guard g(lock);
        return processes;
    }
};

class AutoSwitchE2E : public MouseE2E {
protected:
    void SetUp() override {
        app::AutoSwitchFront::SetSourcesForTests([this] { return table.Scan(); },
                                                 [] { return autoswitch::MakeNoFocusSource("test"); }, kScanMs);
        MouseE2E::SetUp();
        front = wnd->AutoSwitch();
        ASSERT_NE(front, nullptr);
        bar = mouse->ProfilePanel();
        ASSERT_NE(bar, nullptr);
        // A second profile; stage 0 tells the two apart in the mouse's block.
        ASSERT_TRUE(bar->AddProfile());
        ASSERT_TRUE(Written());
        for (int i : {0, 1}) {
            const std::string file = bar->Store().ProfilePath(bar->Store().ReadEntries()[i].id);
            Json::Value f = profiles::ReadJson(file);
            f["Device"][0]["DPIStages"]["StageDPIs"][0]["StageDPIX"] = i == 0 ? kStage0Of1 : kStage0Of2;
            ASSERT_EQ(profiles::wirtejsonFile(file, f), 0);
        }
        ASSERT_TRUE(front->SetRules(mouse, {{{Condition::Process, "fakegame", "profile2"}}, "profile1"}));
    }
    void TearDown() override {
        MouseE2E::TearDown();
        app::AutoSwitchFront::SetSourcesForTests({}, {});
    }
    // Waits for one switch to reach the mouse, then lets the watcher scan many more times.
    bool SwitchedOnceFrom(size_t before) {
        if (!WaitFor([&] { return ConfigWrites() > before; }, 3000) || !Written()) return false;
        Pump(20 * kScanMs);
        return ConfigWrites() == before + kChunksPerBlock;
    }
    std::string Reason() { return Ctl("auto_profile_reason")->GetText(); }
    bool ReasonShown() { return !Reason().empty(); }

    FakeTable table;
    app::AutoSwitchFront* front = nullptr;
    panels::CDeviceProfileUI* bar = nullptr;
};

TEST_F(AutoSwitchE2E, AGameStartingSendsItsProfileOnceAndItsEndSendsTheFallbackOnce) {
    Pump(10 * kScanMs);
    size_t before = ConfigWrites();
    EXPECT_FALSE(ReasonShown());

    table.Start("fakegame");
    ASSERT_TRUE(SwitchedOnceFrom(before)) << ConfigWrites() - before << " reports";
    EXPECT_EQ(Block()[15], kStage0Of2) << "the rule's profile is in the mouse";
    EXPECT_EQ(bar->GetSelectedIndex(), 1) << "the combo shows it";
    EXPECT_EQ(bar->Store().GetSelectedIndex(), 1);
    EXPECT_EQ(mouse->GetProfilePath(), bar->Store().SelectedProfilePath());
    EXPECT_TRUE(ReasonShown());
    EXPECT_EQ(Reason(),
              ui::CResourceManager::GetInstance().GetTextWithNumber("auto_profile_rule_text", 1) + " · fakegame")
        << "the page says which rule chose it";
    EXPECT_TRUE(ui::CResourceManager::GetInstance().HasText("auto_profile_rule_text")) << "a text, not its key";

    before = ConfigWrites();
    table.End("fakegame");
    ASSERT_TRUE(SwitchedOnceFrom(before));
    EXPECT_EQ(Block()[15], kStage0Of1);
    EXPECT_EQ(bar->GetSelectedIndex(), 0);
    EXPECT_EQ(Reason(), Text("auto_profile_fallback_text"));
    EXPECT_EQ(front->Switches(), 2);
}

TEST_F(AutoSwitchE2E, AProfilePickedInTheComboHoldsWhileTheGameRuns) {
    table.Start("fakegame");
    ASSERT_TRUE(WaitFor([&] { return front->Switches() == 1; }));
    ASSERT_TRUE(Written());

    // The user picks profile1 in the combo while the game still runs.
    auto* combo = ui::ControlCast<ui::CComboUI>(Ctl("device_profile_combo"), "Combo");
    combo->SelectItem(0, false, true);
    ASSERT_TRUE(WaitFor([&] { return bar->Store().GetSelectedIndex() == 0; }, 3000));
    ASSERT_TRUE(Written());
    EXPECT_FALSE(ReasonShown()) << "no rule chose this one";
    const size_t before = ConfigWrites();
    Pump(30 * kScanMs);
    EXPECT_EQ(ConfigWrites(), before) << "the rules do not fight the user";
    EXPECT_EQ(Block()[15], kStage0Of1);

    // The game ends: the rule's condition changed, so the rules decide again; the
    // fallback is what the mouse has already, so nothing is sent.
    table.End("fakegame");
    Pump(30 * kScanMs);
    EXPECT_EQ(ConfigWrites(), before);
    EXPECT_EQ(Reason(), Text("auto_profile_fallback_text"));
}

TEST_F(AutoSwitchE2E, NothingSwitchesWhileAnotherProgramHasTheLightingOrTheMachineSleeps) {
    wnd->SetLightControl(false);
    EXPECT_TRUE(front->Paused());
    const size_t before = ConfigWrites();
    table.Start("fakegame");
    Pump(30 * kScanMs);
    EXPECT_EQ(ConfigWrites(), before);
    EXPECT_EQ(front->Switches(), 0);

    wnd->SetLightControl(true); // the facts of this moment count at once
    EXPECT_FALSE(front->Paused());
    ASSERT_TRUE(SwitchedOnceFrom(before));
    EXPECT_EQ(Block()[15], kStage0Of2);

    wnd->SendMessage(app::kWmPowerBroadcast, app::kPbtSuspend, 0);
    EXPECT_TRUE(front->Paused());
    table.End("fakegame");
    Pump(30 * kScanMs);
    EXPECT_EQ(front->Switches(), 1);
    wnd->SendMessage(app::kWmPowerBroadcast, app::kPbtResume, 0);
    EXPECT_FALSE(front->Paused());
    ASSERT_TRUE(WaitFor([&] { return front->Switches() == 2; }));
}

TEST_F(AutoSwitchE2E, AnEditNotYetSavedHoldsTheSwitchBackUntilItIsDone) {
    wnd->SetEditState(0); // a key assignment waits to be written
    const size_t before = ConfigWrites();
    table.Start("fakegame");
    Pump(30 * kScanMs);
    EXPECT_EQ(front->Switches(), 0) << "switching would reload the page under the user's edit";
    EXPECT_EQ(ConfigWrites(), before);
    wnd->SetEditState(1);
    ASSERT_TRUE(SwitchedOnceFrom(before));
    EXPECT_EQ(Block()[15], kStage0Of2);
}

TEST_F(AutoSwitchE2E, ARuleWhoseProfileWasDeletedIsShownBrokenAndNeverApplied) {
    ASSERT_TRUE(front->SetRules(
        mouse, {{{Condition::Process, "fakegame", "gone"}, {Condition::Process, "fakegame", "profile2"}}, "profile1"}));
    EXPECT_EQ(front->States(mouse),
              (std::vector<autoswitch::RuleState>{autoswitch::RuleState::Broken, autoswitch::RuleState::Idle}));
    table.Start("fakegame");
    ASSERT_TRUE(WaitFor([&] { return front->Switches() == 1; }));
    EXPECT_EQ(front->ChosenBy(mouse), 1);
    EXPECT_EQ(bar->Store().GetSelectedIndex(), 1);
    // The rules file is there beside the profiles, and reads back as set.
    const auto loaded = autoswitch::LoadRules(mouse->DeviceDataFolder() + autoswitch::kRulesFile);
    EXPECT_EQ(loaded.status, autoswitch::LoadStatus::Ok);
    EXPECT_EQ(loaded.set.rules.size(), 2u);
}

} // namespace

TEST_F(AutoSwitchE2E, RulesWrittenByAnotherProgramArePickedUp) {
    table.Start("othergame");
    Pump(10 * kScanMs);
    ASSERT_EQ(front->Switches(), 0);
    // As "zandrictl auto add process othergame profile2" writes them.
    const std::string path = mouse->DeviceDataFolder() + autoswitch::kRulesFile;
    ASSERT_TRUE(autoswitch::SaveRules(path, {{{Condition::Process, "othergame", "profile2"}}, "profile1"}));
    ASSERT_TRUE(WaitFor([&] { return front->Switches() == 1; }, 2 * app::kAutoRulesCheckMs + 1000));
    EXPECT_EQ(bar->Store().GetSelectedIndex(), 1);
    ASSERT_NE(front->Rules(mouse), nullptr);
    EXPECT_EQ(front->Rules(mouse)->rules.at(0).match, "othergame");
}

// The rules window, driven by its controls as the user does.
TEST_F(AutoSwitchE2E, TheRulesWindowAddsReordersAndRemovesRules) {
    table.Start("mouse_e2e_tests"); // the watcher's (fake) table has this program running too
    Pump(10 * kScanMs);
    Raise("auto_rules_btn", "click");
    app::CAutoRulesWnd* rules = app::CAutoRulesWnd::Current();
    ASSERT_NE(rules, nullptr);
    auto& pm = rules->GetPaintManager();
    auto ctl = [&](const char* name) {
        ui::CControlUI* c = pm.FindControl(name);
        EXPECT_NE(c, nullptr) << name;
        return c;
    };
    auto combo = [&](const char* name) { return ui::ControlCast<ui::CComboUI>(ctl(name), "Combo"); };
    auto click = [&](const char* name) { pm.SendNotify(ctl(name), "click"); };
    auto saved = [&] { return autoswitch::LoadRules(mouse->DeviceDataFolder() + autoswitch::kRulesFile).set; };
    ASSERT_EQ(rules->RuleRows().size(), 1u) << "the fixture's rule";

    // A running program (of the machine's own table) picked from the list names the new rule's program.
    const std::vector<std::string> running = rules->ProcessRows();
    const auto self = std::find(running.begin(), running.end(), "mouse_e2e_tests");
    ASSERT_NE(self, running.end()) << "this test's own process is listed";
    auto* processes = ui::ControlCast<ui::CListUI>(ctl("auto_process_list"), "List");
    processes->SelectItem(static_cast<int>(self - running.begin()), false, true);
    EXPECT_EQ(ctl("auto_match_edit")->GetText(), "mouse_e2e_tests");
    combo("auto_profile_combo")->SelectItem(0);
    click("auto_rule_add");
    ASSERT_EQ(saved().rules.size(), 2u);
    EXPECT_EQ(saved().rules[1], (autoswitch::Rule{Condition::Process, "mouse_e2e_tests", "profile1"}));
    ASSERT_EQ(rules->RuleRows().size(), 2u);
    EXPECT_NE(rules->RuleRows()[1].find(Text("auto_state_holds_text")), std::string::npos)
        << "this process runs: " << rules->RuleRows()[1];

    // Gamemode needs no name; the new rule goes last and moves up to the top.
    combo("auto_when_combo")->SelectItem(2);
    combo("auto_profile_combo")->SelectItem(1);
    click("auto_rule_add");
    ASSERT_EQ(saved().rules.size(), 3u);
    click("auto_rule_up");
    click("auto_rule_up");
    click("auto_rule_up"); // already first: nothing
    auto now = saved();
    EXPECT_EQ(now.rules[0], (autoswitch::Rule{Condition::GameMode, "", "profile2"}));
    EXPECT_EQ(now.rules[1].match, "fakegame");
    EXPECT_NE(rules->RuleRows()[0].find(Text("auto_state_unavailable_text")), std::string::npos)
        << "no gamemode daemon here: " << rules->RuleRows()[0];

    // A process rule without a name is refused and said so.
    combo("auto_when_combo")->SelectItem(0);
    click("auto_rule_add");
    EXPECT_EQ(saved().rules.size(), 3u);
    EXPECT_NE(ctl("auto_rules_status")->GetText().find(Text("auto_rule_needs_name_text")), std::string::npos);

    click("auto_rule_remove"); // the selected first rule
    now = saved();
    ASSERT_EQ(now.rules.size(), 2u);
    EXPECT_EQ(now.rules[0].match, "fakegame");

    // The fallback: item 0 is "the profile before the rules".
    combo("auto_fallback_combo")->SelectItem(2, false, true);
    EXPECT_EQ(saved().fallback, "profile2");
    combo("auto_fallback_combo")->SelectItem(0, false, true);
    EXPECT_EQ(saved().fallback, "");
    rules->Close(0);
    Pump(50);
    EXPECT_EQ(app::CAutoRulesWnd::Current(), nullptr);
}

TEST_F(AutoSwitchE2E, RenamingAProfileKeepsTheRulesThatNameIt) {
    table.Start("fakegame");
    ASSERT_TRUE(WaitFor([&] { return front->Switches() == 1; }));
    // The user renames profile2 (now the device's) with the profile bar.
    Ctl("device_profile_name_edit")->SetText("Shooter");
    Raise("device_profile_edit_save_btn", "click");
    ASSERT_EQ(bar->Store().Names().at(1), "Shooter");
    EXPECT_EQ(front->Rules(mouse)->rules.at(0).profile, "Shooter");
    EXPECT_EQ(autoswitch::LoadRules(mouse->DeviceDataFolder() + autoswitch::kRulesFile).set.rules.at(0).profile,
              "Shooter");
    EXPECT_EQ(front->States(mouse).at(0), autoswitch::RuleState::Holds) << "not broken";
    EXPECT_EQ(front->ChosenBy(mouse), 0) << "still the rule's choice";
    EXPECT_FALSE(Reason().empty());
}
