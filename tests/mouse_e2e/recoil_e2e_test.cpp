// The recoil page of the mouse end to end: the real main window raised by control name,
// asserted on the gun files in the mouse's data folder.
#include "MouseFixture.h"
#include "macros/RecoilPattern.h"
#include "panels/ShootControlUI.h"
#include "platform/Folders.h"
#include "profiles/JsonFile.h"
#include "ui/UIResource.h"
#include "ui/UIWindow.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

namespace {

using macros::recoil::PatternFileName;
using mousetest::MouseE2E;
using mousetest::WaitFor;

// Reads a whole file as raw bytes so tests can compare files byte for byte; a file that cannot be
// opened yields an empty string, because nothing reaches the stream.
std::string Bytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

// Each message box is closed with 0 and its MessageText recorded in boxes, so a test can count the
// messages shown and compare their text.
class RecoilE2E : public MouseE2E {
protected:
    void SetUp() override {
        MouseE2E::SetUp();
        page = mouse->RecoilPanel();
        ASSERT_NE(page, nullptr);
        ui::WindowImplBase::SetModalHook([this](ui::WindowImplBase* box) {
            boxes.push_back(box->GetPaintManager().FindControl("MessageText")->GetText());
            box->Close(0);
        });
        // The recoil controls belong to the cursor tab, so that tab is chosen before any test
        // raises them.
        Ctl<ui::COptionUI>("cursor_Op_tab", "Option")->Selected(true, true);
    }
    void TearDown() override {
        // The recording hook captures this, so it is swapped for one that only closes boxes before
        // the fixture goes away.
        ui::WindowImplBase::SetModalHook([](ui::WindowImplBase* box) { box->Close(0); });
        MouseE2E::TearDown();
    }
    // An option the user picks: selected, then its notification.
    void Pick(const std::string& option) {
        auto* o = Ctl<ui::COptionUI>(option, "Option");
        ASSERT_NE(o, nullptr) << option;
        // The option is marked selected first, so the page reads it as chosen when the raised
        // selectchanged arrives.
        o->Selected(true, false);
        Raise(option, "selectchanged");
    }
    // UserFile is the gun's pattern in the device's own folder, which edits write; ShippedFile is
    // the default copy beside the application, used as the reference.
    std::string UserFile(int gun) { return mouse->DeviceDataFolder() + PatternFileName(gun); }
    std::string ShippedFile(int gun) { return platform::DefaultDataFolder() + PatternFileName(gun); }

    panels::CShootControlUI* page = nullptr;
    std::vector<std::string> boxes;
};

// Each bullet spans four elements of the 120 "Events" (30 bullets × 4), so bullet 3 is elements
// 3×4 = 12 to 15; the index label counts from one and shows "4".
TEST_F(RecoilE2E, EditingBulletThreeOfAGunWritesItsElementsTwelveToFifteenOnly) {
    EXPECT_EQ(mouse->GetKind(), 5);
    EXPECT_EQ(page->CurrentGun(), 0);
    EXPECT_EQ(page->CurrentBullet(), 0);
    Pick("shoot_gun_op_1");
    Pick("bullet_op_3");
    ASSERT_EQ(page->CurrentGun(), 1);
    ASSERT_EQ(page->CurrentBullet(), 3);
    EXPECT_EQ(Ctl("bullet_select_index")->GetText(), "4");

    Ctl<ui::COptionUI>("bullet_x_check", "Option")->Selected(true, false);
    Raise("bullet_x_check", "selectchanged");
    // Ticking a direction does not create the gun file; the save comes with the delay edit's
    // killfocus below.
    EXPECT_FALSE(std::filesystem::exists(UserFile(1))) << "a direction alone is not saved yet";
    Ctl("bullet_x_eidt")->SetText("21");
    Ctl("bullet_y_eidt")->SetText("34");
    Ctl("bullet_delay_eidt")->SetText("110");
    Raise("bullet_delay_eidt", "killfocus");

    const Json::Value file = profiles::ReadJson(UserFile(1)), shipped = profiles::ReadJson(ShippedFile(1));
    ASSERT_EQ(file["Events"].size(), 120u);
    // All elements outside 12 to 15 must still equal the shipped file's.
    for (Json::ArrayIndex i = 0; i < 120; ++i)
        if (i < 12 || i > 15) {
            EXPECT_EQ(file["Events"][i], shipped["Events"][i]) << "element " << i;
        }
    EXPECT_EQ(file["Events"][14]["Action"], "down");
    EXPECT_EQ(file["Events"][14]["Button"], 21);
    EXPECT_EQ(file["Events"][15]["Button"], 34);
    EXPECT_EQ(file["Events"][15]["Delay"], 110);
    // Only gun 1 was edited, so no other gun gets a user file.
    for (int gun : {0, 2, 3}) EXPECT_FALSE(std::filesystem::exists(UserFile(gun))) << gun;

    // Leaving another edit without a change writes nothing new; the inert buttons do nothing.
    const std::string saved = Bytes(UserFile(1));
    // A killfocus with no changed value must leave the file byte for byte as it was.
    Raise("bullet_x_eidt", "killfocus");
    for (const char* inert : {"shootdate_save_btn", "shootdate_import_btn", "shootdate_export_btn"})
        Raise(inert, "click");
    EXPECT_EQ(Bytes(UserFile(1)), saved);
    EXPECT_TRUE(boxes.empty());
}

// Steps clamp at both ends: prev at bullet 0 stays 0, and next at bullet 29, the last, stays 29;
// after one step back the label shows 28 + 1 = "29".
TEST_F(RecoilE2E, BulletStepsStayWithinTheThirtyBullets) {
    Raise("bullet_selected_prev", "click");
    EXPECT_EQ(page->CurrentBullet(), 0) << "no bullet before the first";
    Pick("bullet_op_29");
    Raise("bullet_selected_next", "click");
    EXPECT_EQ(page->CurrentBullet(), 29);
    Raise("bullet_selected_prev", "click");
    EXPECT_EQ(page->CurrentBullet(), 28);
    EXPECT_EQ(Ctl("bullet_select_index")->GetText(), "29");
    // A number beyond the page from some other control's name is ignored.
    ui::COptionUI outside;
    // The option is outside the window's tree and bullet 99 lies beyond 29, so the page must keep
    // bullet 28.
    outside.SetName("bullet_op_99");
    outside.Selected(true, false);
    wnd->GetPaintManager().SendNotify(&outside, "selectchanged");
    EXPECT_EQ(page->CurrentBullet(), 28);
}

TEST_F(RecoilE2E, AResetWithoutTheShippedPatternTellsTheUserAndKeepsTheirs) {
    // This edit writes gun 0's user file, so there is something for the failed reset to keep.
    Ctl("bullet_x_eidt")->SetText("9");
    Raise("bullet_x_eidt", "killfocus");
    const std::string mine = Bytes(UserFile(0));
    ASSERT_FALSE(mine.empty());
    const std::string nowhere = mouse->DeviceDataFolder() + "no-shipped-patterns/";
    page->SetDefaultFolder(nowhere);
    Raise("shootdate_reset_btn", "click");
    EXPECT_EQ(Bytes(UserFile(0)), mine);
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0], ui::CResourceManager::GetInstance().GetText("shoot_reset_failed_text"));
}

TEST_F(RecoilE2E, ResetRestoresTheShippedFileAndABrokenGunFileIsKeptAsBak) {
    Pick("shoot_gun_op_2");
    Ctl("bullet_y_eidt")->SetText("250");
    // "return" saves the edit just as killfocus does.
    Raise("bullet_y_eidt", "return");
    ASSERT_NE(Bytes(UserFile(2)), Bytes(ShippedFile(2)));
    Raise("shootdate_reset_btn", "click");
    EXPECT_EQ(Bytes(UserFile(2)), Bytes(ShippedFile(2)));
    EXPECT_EQ(page->ReadControls(), macros::recoil::ReadBullet(profiles::ReadJson(ShippedFile(2)), 0));
    EXPECT_TRUE(boxes.empty());

    // A gun file torn by something else: kept beside, the shipped pattern shown and used.
    const std::string torn = Bytes(ShippedFile(3)).substr(0, 500);
    { std::ofstream(UserFile(3), std::ios::binary) << torn; }
    Pick("shoot_gun_op_3");
    EXPECT_EQ(Bytes(UserFile(3) + ".bak"), torn);
    EXPECT_EQ(Bytes(UserFile(3)), Bytes(ShippedFile(3)));
    EXPECT_EQ(page->ReadControls(), macros::recoil::ReadBullet(profiles::ReadJson(ShippedFile(3)), 0));
    // The message about the kept file arrives later than the pick, so the test waits for it.
    EXPECT_TRUE(WaitFor([&] { return !boxes.empty(); })) << "the user is told of the kept file";
}

TEST_F(RecoilE2E, RecoilRowsDoNothingForAnotherPage) {
    // With no mouse selected the rows find no device to act on.
    Ctl<ui::COptionUI>("bullet_op_5", "Option")->Selected(true, false);
    // The option is selected before the unplug; once no device is selected, its notification must
    // leave the bullet at 0.
    bus->Unplug(model);
    ASSERT_TRUE(WaitFor([&] { return wnd->GetSelectedDevice() == nullptr; }));
    Raise("bullet_op_5", "selectchanged");
    EXPECT_EQ(page->CurrentBullet(), 0);
}

} // namespace
