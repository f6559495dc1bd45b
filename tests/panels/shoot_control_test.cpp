// The recoil page built from its skin layout against a user folder of its own and the
// shipped patterns: choosing guns and bullets, what reaches the gun's file and when, and
// the reset.
#include "macros/RecoilFiles.h"
#include "panels/ShootControlUI.h"
#include "profiles/TestFolder.h"
#include "ui/UiTestUtil.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <tuple>

using namespace panels;
using macros::recoil::Bullet;
using macros::recoil::PatternFileName;
using testing_util::Exists;
using testing_util::Parse;
using testing_util::ReadText;
using testing_util::WriteText;

namespace {

// Skin layout that SetUp builds into a tree. Its root element must be a CShootControlUI named
// "ShootControl".
const char* kLayout = "XML\\CustomControlXML\\ShootControl.xml";

// Each test gets a fresh TestFolder whose mouse/ subfolder is the user folder. The shipped
// DefaultData folder comes from ZANDRI_RESOURCE_DIR, which main sets when it is absent.
class ShootControl : public ::testing::Test {
protected:
    // The page has both folders before FindControls and the first selections, so every test starts
    // on gun 0, bullet 0, shown from those folders.
    void SetUp() override {
        uitest::SetSkinToRepo();
        // Registered before the tree is built, so that the layout's CShootControlUI element can be
        // created.
        ui::CControlFactory::GetInstance().RegistControl("CShootControlUI", [] { return new CShootControlUI; });
        // Both folder strings end in '/', so PatternFileName can be appended directly.
        shipped = std::string(std::getenv("ZANDRI_RESOURCE_DIR")) + "/DefaultData/";
        user = dir / "mouse/";
        std::filesystem::create_directories(user);
        tree = std::make_unique<uitest::Tree>(kLayout, nullptr, 850, 480);
        page = ui::ControlCast<CShootControlUI>(tree->root, "ShootControl");
        // An ASSERT in SetUp ends the test here, so no test body runs with a null page.
        ASSERT_NE(page, nullptr) << "ShootControl.xml must build a CShootControlUI at its root";
        page->SetUserFolder(user);
        page->SetDefaultFolder(shipped);
        page->FindControls();
        page->SelectGun(0);
        page->SelectBullet(0);
    }
    ui::CControlUI* Find(const std::string& name) { return tree->Find(name); }
    ui::COptionUI* Option(const std::string& name) { return ui::ControlCast<ui::COptionUI>(Find(name), "Option"); }
    std::string Text(const std::string& name) { return Find(name)->GetText(); }
    // Only fills the three edit fields; nothing is written until a save or a bullet change.
    void Type(int x, int y, int delay) {
        Find("bullet_x_eidt")->SetText(std::to_string(x));
        Find("bullet_y_eidt")->SetText(std::to_string(y));
        Find("bullet_delay_eidt")->SetText(std::to_string(delay));
    }
    // The user file exists only after a save, so this is used only after one.
    Json::Value UserFile(int gun) { return Parse(ReadText(user + PatternFileName(gun))); }
    Json::Value ShippedFile(int gun) { return Parse(ReadText(shipped + PatternFileName(gun))); }
    // The bullet as the controls hold it now, including typing that has not been saved.
    Bullet Shown() { return page->ReadControls(); }

    testing_util::TestFolder dir;
    std::string user, shipped;
    std::unique_ptr<uitest::Tree> tree;
    CShootControlUI* page = nullptr;
};

// Each named control must exist and answer its interface. There must be 4 gun options, 30 bullet
// options, and 4 picture pages whose background names gun_0.png to gun_3.png in order.
TEST_F(ShootControl, LayoutHoldsEveryNamedControl) {
    const std::pair<std::string, const char*> controls[] = {{"shoot_image_display_switch", "TabLayout"},
                                                            {"bullet_select_index", "Label"},
                                                            {"bullet_selected_prev", "Button"},
                                                            {"bullet_selected_next", "Button"},
                                                            {"bullet_edit_layout", "Container"},
                                                            {"bullet_x_check", "CheckBox"},
                                                            {"bullet_y_check", "CheckBox"},
                                                            {"bullet_x_eidt", "Edit"},
                                                            {"bullet_y_eidt", "Edit"},
                                                            {"bullet_delay_eidt", "Edit"},
                                                            {"shootdate_reset_btn", "Button"},
                                                            {"shootdate_save_btn", "Button"},
                                                            {"shootdate_import_btn", "Button"},
                                                            {"shootdate_export_btn", "Button"}};
    for (const auto& [name, iface] : controls)
        EXPECT_NE(Find(name) ? Find(name)->GetInterface(iface) : nullptr, nullptr) << name;
    for (int g = 0; g < 4; ++g) EXPECT_NE(Option("shoot_gun_op_" + std::to_string(g)), nullptr) << g;
    for (int b = 0; b < 30; ++b) EXPECT_NE(Option("bullet_op_" + std::to_string(b)), nullptr) << b;
    auto* pictures = ui::ControlCast<ui::CTabLayoutUI>(Find("shoot_image_display_switch"), "TabLayout");
    ASSERT_NE(pictures, nullptr);
    EXPECT_EQ(pictures->GetCount(), 4);
    for (int g = 0; g < 4; ++g)
        EXPECT_NE(pictures->GetItemAt(g)->GetBkImage().find("gun_" + std::to_string(g) + ".png"), std::string::npos);
}

TEST_F(ShootControl, BulletsAndGunsAreChosenWithinTheirRangeWithoutNotifications) {
    const size_t before = tree->rec.msgs.size();
    // Each pair is asked and got. 30 clamps to 29, -1 to 0, and 7 stays, so the label shows 30, 1
    // and 8 (one-based).
    const std::pair<int, int> bullets[] = {{30, 29}, {-1, 0}, {7, 7}};
    for (const auto& [asked, got] : bullets) {
        page->SelectBullet(asked);
        EXPECT_EQ(page->CurrentBullet(), got) << asked;
        EXPECT_EQ(Text("bullet_select_index"), std::to_string(got + 1));
        // Exactly one bullet option is selected: the one for the chosen bullet.
        for (int b = 0; b < 30; ++b) EXPECT_EQ(Option("bullet_op_" + std::to_string(b))->IsSelected(), b == got);
    }
    // Another gun keeps the bullet and shows that bullet of its own pattern (the shipped one).
    page->SelectGun(2);
    EXPECT_EQ(page->CurrentBullet(), 7);
    EXPECT_EQ(ui::ControlCast<ui::CTabLayoutUI>(Find("shoot_image_display_switch"), "TabLayout")->GetCurSel(), 2);
    // The user folder has no file for gun 2, so the shipped pattern's bullet 7 is what the
    // controls show.
    EXPECT_EQ(Shown(), macros::recoil::ReadBullet(ShippedFile(2), 7));
    // 9 is out of range and clamps to the last gun, 3.
    page->SelectGun(9);
    EXPECT_EQ(page->CurrentGun(), 3);
    EXPECT_TRUE(Option("shoot_gun_op_3")->IsSelected());
    EXPECT_FALSE(Option("shoot_gun_op_2")->IsSelected());
    // The recorder's message count is unchanged across all these selections.
    EXPECT_EQ(tree->rec.msgs.size(), before) << "setters raise nothing";
    EXPECT_FALSE(Exists(user + PatternFileName(2))) << "showing writes nothing";
}

TEST_F(ShootControl, LeavingAnEditSavesTheBulletOnlyWhenItWasChanged) {
    page->SelectGun(1);
    page->SelectBullet(2);
    // Nothing differs from what was shown, so no save happens and no user file appears.
    EXPECT_FALSE(page->SaveIfEdited());
    EXPECT_FALSE(Exists(user + PatternFileName(1)));

    Option("bullet_x_check")->Selected(true, false);
    Option("bullet_y_check")->Selected(false, false);
    Type(3, 12, 95);
    ASSERT_TRUE(page->SaveIfEdited());

    // Bullet 2 occupies events 8 to 11 of 120, four per bullet across 30 bullets. The typed 3 and
    // 12 land as the Button of events 10 and 11, and 95 as the Delay of event 11. Every other
    // event must match the shipped file.
    const Json::Value file = UserFile(1), base = ShippedFile(1);
    const Json::Value want = Parse(R"([{"Action":"down","Button":1,"Delay":10,"Type":1},
        {"Action":"up","Button":1,"Delay":0,"Type":1}, {"Action":"down","Button":3,"Delay":5,"Type":4},
        {"Action":"up","Button":12,"Delay":95,"Type":5}])");
    for (Json::ArrayIndex i = 0; i < 120; ++i)
        EXPECT_EQ(file["Events"][i], i >= 8 && i <= 11 ? want[i - 8] : base["Events"][i]) << "element " << i;
    // The edits now match the file, so a second call finds nothing to save.
    EXPECT_FALSE(page->SaveIfEdited()) << "nothing new to save";
}

TEST_F(ShootControl, ADirectionToggleChangesTheTextAndReachesTheFileWithTheNextSave) {
    page->SelectBullet(4);
    const Bullet before = Shown();
    // Flips the X direction against what the file holds for bullet 4.
    Option("bullet_x_check")->Selected(!before.left, false);
    // The checkbox's raw text is a resource key that names the direction now chosen.
    page->ShowDirectionTexts();
    EXPECT_EQ(Find("bullet_x_check")->GetRawText(),
              before.left ? "mouse_move_to_right_text" : "mouse_move_to_left_text");
    EXPECT_FALSE(Exists(user + PatternFileName(0))) << "the toggle alone writes nothing";

    // Choosing another bullet does not lose it.
    page->SelectBullet(5);
    // Moving to bullet 5 saved the pending toggle of bullet 4 into gun 0's user file.
    EXPECT_EQ(macros::recoil::ReadBullet(UserFile(0), 4).left, !before.left);
    // Coming back to bullet 4 shows the saved direction and the matching text.
    page->SelectBullet(4);
    EXPECT_EQ(Shown().left, !before.left);
    EXPECT_EQ(Find("bullet_x_check")->GetRawText(),
              before.left ? "mouse_move_to_right_text" : "mouse_move_to_left_text");
}

TEST_F(ShootControl, ResetBringsBackTheShippedPatternAndDropsWhatWasTyped) {
    page->SelectGun(3);
    page->SelectBullet(1);
    Type(77, 88, 99);
    // The typed 77, 88, 99 go to gun 3's user file, so it now differs from the shipped one.
    ASSERT_TRUE(page->SaveBullet());
    Type(11, 22, 33); // typed, not yet saved

    // Reset copies the shipped file over the user file byte for byte and reloads the controls. The
    // typed 11, 22, 33 is dropped, and bullet 1 stays chosen.
    EXPECT_EQ(page->ResetGun(), macros::recoil::ResetResult::Restored);
    EXPECT_EQ(ReadText(user + PatternFileName(3)), ReadText(shipped + PatternFileName(3)));
    EXPECT_EQ(Shown(), macros::recoil::ReadBullet(ShippedFile(3), 1));
    EXPECT_EQ(page->CurrentBullet(), 1);
}

TEST_F(ShootControl, AResetWithoutAShippedPatternKeepsTheUsersPatternAndWhatWasTyped) {
    const std::string empty = (dir / "empty/");
    std::filesystem::create_directories(empty);
    // The shipped folder is now empty, so gun 0 has no shipped pattern to restore.
    page->SetDefaultFolder(empty);
    Type(5, 6, 7);
    ASSERT_TRUE(page->SaveBullet());
    const std::string mine = ReadText(user + PatternFileName(0));
    Type(8, 9, 10);

    // The user file keeps the saved 5, 6, 7, and the controls keep the unsaved 8, 9, 10.
    EXPECT_EQ(page->ResetGun(), macros::recoil::ResetResult::ShippedMissing);
    EXPECT_EQ(ReadText(user + PatternFileName(0)), mine);
    const Bullet typed = Shown();
    EXPECT_EQ(std::tuple(typed.x, typed.y, typed.delay), std::tuple(8, 9, 10));
}

} // namespace
