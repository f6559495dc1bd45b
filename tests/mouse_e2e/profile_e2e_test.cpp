// The profile bar of the mouse page end to end: the real main window, its buttons
// raised by name with the message boxes and file dialogs answered by script, asserted
// on "ProfileList.ini", the profile files and the emulated mouse's memory.
#include "MouseFixture.h"
#include "app/AppSuiteMain.h"
#include "app/ProfileRoutes.h"
#include "panels/DeviceProfileUI.h"
#include "platform/Folders.h"
#include "profiles/JsonFile.h"
#include "ui/UIDialogs.h"
#include "ui/UIList.h"
#include "ui/UIResource.h"
#include "ui/UIWindow.h"

#include <gtest/gtest.h>
#include <QDir>
#include <QFile>

#include <optional>
#include <string>
#include <vector>

namespace {

using mousetest::MouseE2E;
using mousetest::Pump;
using mousetest::WaitFor;

class ProfileE2E : public MouseE2E {
protected:
    void SetUp() override {
        MouseE2E::SetUp();
        bar = mouse->ProfilePanel();
        ASSERT_NE(bar, nullptr);
        folder = mouse->DeviceDataFolder();
        Answer(true);
    }
    void TearDown() override {
        ui::WindowImplBase::SetModalHook(DefaultModalHook);
        ui::SetFileDialogHook(nullptr);
        MouseE2E::TearDown();
    }
    // Every message box is answered with OK (true) or cancel; boxes shown are counted.
    void Answer(bool ok) {
        ui::WindowImplBase::SetModalHook([this, ok](ui::WindowImplBase* box) {
            boxes.push_back(box->GetPaintManager().FindControl("MessageText")->GetText());
            box->Close(ok ? 1 : 0);
        });
    }
    void FileDialogAnswers(std::optional<std::string> path) {
        ui::SetFileDialogHook([path](const ui::FileDialogRequest&) { return path; });
    }
    void Click(const char* name) { Raise(name, "click"); }
    Json::Value List() {
        EXPECT_TRUE(platform::FlushFileWrites(4000));
        return profiles::ReadJson(folder + "ProfileList.ini");
    }
    std::vector<std::string> Names() {
        std::vector<std::string> out;
        const Json::Value list = List();
        for (const auto& e : list["profilelist"]) out.push_back(e["profilename"].asString());
        return out;
    }
    std::string IdAt(int i) { return List()["profilelist"][i]["profileUUID"].asString(); }
    Json::Value FileOf(int i) { return profiles::ReadJson(folder + IdAt(i) + ".Json"); }
    std::vector<std::string> ComboTexts() {
        std::vector<std::string> out;
        auto* combo = ui::ControlCast<ui::CComboUI>(Ctl("device_profile_combo"), "Combo");
        for (int i = 0; combo && i < combo->GetCount(); ++i) out.push_back(combo->GetItemAt(i)->GetText());
        return out;
    }
    ui::CComboUI* Combo() { return ui::ControlCast<ui::CComboUI>(Ctl("device_profile_combo"), "Combo"); }
    // Stage 0's DPI index in a profile file, as the mouse gets it in block byte 15.
    static void SetStage0(Json::Value& file, int index) {
        file["Device"][0]["DPIStages"]["StageDPIs"][0]["StageDPIX"] = index;
    }
    std::string TempFile(const char* name) { return QDir::tempPath().toStdString() + "/" + name; }

    panels::CDeviceProfileUI* bar = nullptr;
    std::string folder;
    std::vector<std::string> boxes;
};

TEST_F(ProfileE2E, TheBarsCommandsKeepTheListAndTheFilesInStep) {
    EXPECT_EQ(Names(), (std::vector<std::string>{"profile1"}));
    EXPECT_EQ(mouse->GetProfilePath(), folder + IdAt(0) + ".Json") << "the mouse uses the chosen profile's file";

    // Add asks first; cancelled, nothing changes.
    Answer(false);
    Click("device_add_btn");
    EXPECT_EQ(Names().size(), 1u);
    Answer(true);
    Click("device_add_btn");
    ASSERT_EQ(Names(), (std::vector<std::string>{"profile1", "profile2"}));
    // The new profile is the one shown, chosen in the list and the one the mouse runs.
    EXPECT_EQ(List()["profileselect"].asInt(), 1) << "the list names the new profile";
    EXPECT_EQ(bar->GetSelectedIndex(), 1) << "the window shows the new profile";
    EXPECT_EQ(mouse->GetProfilePath(), folder + IdAt(1) + ".Json") << "and edits go into it";
    ASSERT_TRUE(Written());
    EXPECT_EQ(FileOf(1)["profilename"].asString(), "profile2");
    EXPECT_EQ(FileOf(1)["profileUUID"].asString(), IdAt(1));
    EXPECT_TRUE(FileOf(1)["Device"][0].isMember("DPIStages")) << "a new profile starts from the defaults";
    // A click now changes the new profile, not the old one.
    const Json::Value oldFile = FileOf(0);
    auto* rate = Ctl<ui::COptionUI>("polling_rate_option_0", "Option");
    ASSERT_NE(rate, nullptr);
    rate->Selected(true, true);
    ASSERT_TRUE(Written());
    EXPECT_TRUE(platform::FlushFileWrites(4000));
    EXPECT_EQ(FileOf(0), oldFile);
    EXPECT_EQ(FileOf(1)["Device"][0]["ReportStages"]["StageActive"].asInt(), 0);
    // Back to the first profile for the commands below.
    bar->SelectProfile(0, false);
    app::ApplyProfile(*wnd, *mouse, 0);
    ASSERT_TRUE(Written());

    // Copy needs no confirmation; the copy's content is the source's.
    Json::Value first = FileOf(0);
    SetStage0(first, 33);
    ASSERT_EQ(profiles::wirtejsonFile(folder + IdAt(0) + ".Json", first), 0);
    Click("device_copy_btn");
    ASSERT_EQ(Names(), (std::vector<std::string>{"profile1", "profile2", "profile1 copy"}));
    EXPECT_EQ(FileOf(2)["Device"][0]["DPIStages"]["StageDPIs"][0]["StageDPIX"].asInt(), 33);
    EXPECT_EQ(ComboTexts(), Names());

    // Rename: a name another profile has is refused with a message; characters a file
    // name could not hold are fine, because files are named by ID.
    boxes.clear();
    bar->SetNameEditText("PROFILE2");
    Click("device_profile_edit_save_btn");
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(Names()[0], "profile1");
    // A blank name is refused, and the message says why.
    for (const char* blank : {"", "   "}) {
        boxes.clear();
        bar->SetNameEditText(blank);
        Click("device_profile_edit_save_btn");
        ASSERT_EQ(boxes.size(), 1u) << "\"" << blank << "\"";
        EXPECT_EQ(boxes[0], ui::CResourceManager::GetInstance().GetText("profile_name_empty_text"));
        EXPECT_EQ(Names()[0], "profile1");
    }
    const std::string odd = "a/b:c*?\"<>|";
    bar->SetNameEditText(odd);
    Click("device_profile_edit_save_btn");
    EXPECT_EQ(Names()[0], odd);
    EXPECT_EQ(FileOf(0)["profilename"].asString(), odd);
    EXPECT_TRUE(QFile::exists(QString::fromStdString(folder + IdAt(0) + ".Json")));
    EXPECT_EQ(ComboTexts()[0], odd);

    // Export writes the chosen profile where the dialog says. The dialog opens at home
    // with the profile's name as a file name, and the window says where the file went.
    const std::string exported = TempFile("zandri-export.json");
    QFile::remove(QString::fromStdString(exported));
    std::vector<ui::FileDialogRequest> asked;
    ui::SetFileDialogHook([&](const ui::FileDialogRequest& r) -> std::optional<std::string> {
        asked.push_back(r);
        return exported;
    });
    Click("device_export_btn");
    EXPECT_EQ(profiles::ReadJson(exported)["profileUUID"].asString(), IdAt(0));
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0].suggestedName, "a_b_c______.json");
    EXPECT_EQ(asked[0].directory, QDir::homePath().toStdString());
    const auto& texts = ui::CResourceManager::GetInstance();
    EXPECT_EQ(ui::CurrentNotice(wnd), texts.GetText("notice_exported_text") + " " + exported);

    // Import takes it in under a free name and a new ID; the next dialog opens where the last file was.
    Click("device_import_btn");
    ASSERT_EQ(asked.size(), 2u);
    EXPECT_EQ(asked[1].directory, QDir::tempPath().toStdString());
    EXPECT_EQ(ui::CurrentNotice(wnd), texts.GetText("notice_imported_text") + " " + exported);
    ASSERT_EQ(Names().size(), 4u);
    EXPECT_EQ(Names()[3], odd + "(1)");
    EXPECT_NE(IdAt(3), IdAt(0));
    EXPECT_EQ(FileOf(3)["Device"][0]["DPIStages"]["StageDPIs"][0]["StageDPIX"].asInt(), 33);

    // Reset brings the chosen profile back to the defaults and writes it to the mouse.
    const size_t writes = ConfigWrites();
    Click("device_reset_btn");
    ASSERT_TRUE(Written());
    EXPECT_NE(FileOf(0)["Device"][0]["DPIStages"]["StageDPIs"][0]["StageDPIX"].asInt(), 33);
    EXPECT_EQ(FileOf(0)["profilename"].asString(), odd) << "the name survives a reset";
    EXPECT_GT(ConfigWrites(), writes);

    // Delete removes the chosen profile and its file, and the mouse moves to the next one.
    const std::string gone = folder + IdAt(0) + ".Json";
    Click("device_sub_btn");
    EXPECT_EQ(Names().size(), 3u);
    EXPECT_FALSE(QFile::exists(QString::fromStdString(gone)));
    EXPECT_EQ(mouse->GetProfilePath(), folder + IdAt(0) + ".Json") << "no more saves into the deleted file";
    mouse->SaveProfile();
    EXPECT_TRUE(platform::FlushFileWrites(4000));
    EXPECT_FALSE(QFile::exists(QString::fromStdString(gone)));
}

TEST_F(ProfileE2E, AChoiceAppliesAfterTheWaitAndASecondChoiceRestartsIt) {
    Click("device_add_btn");
    Click("device_add_btn");
    ASSERT_EQ(Names().size(), 3u);
    for (int i : {1, 2}) {
        Json::Value f = FileOf(i);
        SetStage0(f, 10 * i);
        ASSERT_EQ(profiles::wirtejsonFile(folder + IdAt(i) + ".Json", f), 0);
    }
    ASSERT_TRUE(Written());
    const size_t before = ConfigWrites();
    // Two choices without the event loop running in between: well within the wait.
    Combo()->SelectItem(1, false, true);
    Combo()->SelectItem(2, false, true);
    EXPECT_EQ(ConfigWrites(), before) << "nothing is applied at once";
    ASSERT_TRUE(WaitFor([&] { return ConfigWrites() > before; }, 3000));
    ASSERT_TRUE(Written());
    Pump(500);
    // One block goes out in 56-byte chunks.
    const size_t chunksPerBlock = (mousetest::kBlockLength + 55) / 56;
    EXPECT_EQ(ConfigWrites(), before + chunksPerBlock) << "only the last choice reaches the mouse";
    EXPECT_EQ(Block()[15], 20) << "stage 0 of the third profile";
    EXPECT_EQ(mouse->GetProfilePath(), folder + IdAt(2) + ".Json");
    EXPECT_EQ(List()["profileselect"].asInt(), 2);
}

TEST_F(ProfileE2E, AtFiftyProfilesAddSaysSoAndAddsNothing) {
    for (int i = 1; i < profiles::kMaxProfiles; ++i) bar->AddProfile();
    ASSERT_EQ(Names().size(), size_t(profiles::kMaxProfiles));
    boxes.clear();
    Click("device_add_btn");
    EXPECT_EQ(Names().size(), size_t(profiles::kMaxProfiles));
    ASSERT_EQ(boxes.size(), 1u) << "the limit is told, no confirmation is asked";
    EXPECT_NE(boxes[0].find("50"), std::string::npos) << boxes[0];
}

TEST_F(ProfileE2E, ImportTakesOnlyAProfileOfThisDevice) {
    struct Case {
        const char* what;
        std::string content;
    } cases[] = {
        {"not JSON", "{ this is not"},
        {"no profile members", R"({"Device":[{}]})"},
        {"a keyboard profile", profiles::readjsonFile(platform::DefaultDataFolder() + "keyboard.Json")},
        {"a mouse pad profile", profiles::readjsonFile(platform::DefaultDataFolder() + "MousePad.Json")},
    };
    const std::string path = TempFile("zandri-import.json");
    FileDialogAnswers(path);
    for (const Case& c : cases) {
        ASSERT_FALSE(c.content.empty()) << c.what;
        ASSERT_TRUE(platform::WriteFileAtomic(path, c.content));
        boxes.clear();
        Click("device_import_btn");
        EXPECT_EQ(Names().size(), 1u) << c.what;
        EXPECT_EQ(boxes.size(), 1u) << c.what << ": the user is told why nothing happened";
    }
    // A mouse profile goes in.
    ASSERT_TRUE(platform::WriteFileAtomic(path, profiles::readjsonFile(platform::DefaultDataFolder() + "mouse.Json")));
    Click("device_import_btn");
    EXPECT_EQ(Names().size(), 2u);
}

TEST_F(ProfileE2E, TheMenuFoldsOutAndBackAndTheTabsFollowThePage) {
    EXPECT_FALSE(bar->IsProfileMenuVisible());
    Click("profile_fun_spread_btn");
    EXPECT_TRUE(bar->IsProfileMenuVisible());
    EXPECT_FALSE(Ctl("device_profile_combo")->IsOwnVisible()) << "the menu takes the combo's place";
    Click("profile_fun_spread_btn");
    EXPECT_FALSE(bar->IsProfileMenuVisible());
    EXPECT_TRUE(Ctl("device_profile_combo")->IsOwnVisible());
    EXPECT_TRUE(Ctl("device_profile_name_edit")->IsOwnVisible());
    ui::CButtonUI shouting;
    shouting.SetName("PROFILE_FUN_SPREAD_BTN");
    wnd->GetPaintManager().SendNotify(&shouting, "click");
    EXPECT_FALSE(bar->IsProfileMenuVisible()) << "this name matches only as written";

    // The mouse page has no voice pages; its tabs are a group of their own.
    EXPECT_FALSE(Ctl("6533_voice_Op_tab")->IsOwnVisible());
    EXPECT_TRUE(Ctl("cursor_Op_tab")->IsOwnVisible());
    bar->SelectFunctionTab(4);
    EXPECT_TRUE(Ctl<ui::COptionUI>("system_Op_tab", "Option")->IsSelected());
    EXPECT_FALSE(Ctl<ui::COptionUI>("deng_Op_tab", "Option")->IsSelected());
}

TEST_F(ProfileE2E, DefaultsAreRestoredOnlyAfterTheUserConfirms) {
    // The stored profile moves away from the defaults.
    const int defaultStage0 = ProfileOnDisk()["DPIStages"]["StageDPIs"][0]["StageDPIX"].asInt();
    Json::Value mine = FileOf(0);
    SetStage0(mine, defaultStage0 + 7);
    ASSERT_EQ(profiles::wirtejsonFile(folder + IdAt(0) + ".Json", mine), 0);
    mouse->LoadProfile();

    Answer(false);
    const size_t writes = ConfigWrites();
    Click("default_btn");
    Pump(300);
    EXPECT_EQ(ConfigWrites(), writes) << "cancelled: nothing is written";
    EXPECT_EQ(ProfileOnDisk()["DPIStages"]["StageDPIs"][0]["StageDPIX"].asInt(), defaultStage0 + 7);

    Answer(true);
    Click("default_btn");
    ASSERT_TRUE(WaitFor([&] { return ConfigWrites() > writes; }, 3000));
    ASSERT_TRUE(Written());
    EXPECT_EQ(ProfileOnDisk()["DPIStages"]["StageDPIs"][0]["StageDPIX"].asInt(), defaultStage0);
    EXPECT_EQ(Block()[15], defaultStage0) << "the mouse has the defaults";
    EXPECT_EQ(Names(), (std::vector<std::string>{"profile1"})) << "the profile keeps its place and name";
}

} // namespace
