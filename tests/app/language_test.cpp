// Languages: every text key the skin and the program use exists in every language the
// list offers (no raw keys, no placeholders); the stored choice, the first start's
// locale; the font family rules; and a switch at run time in the real main window.
#include "app/Language.h"
#include "AppTestSupport.h"
#include "app/AppMessages.h"
#include "app/KeyMacroRoutes.h"
#include "app/MainWnd.h"
#include "ctl/KeyArgs.h"
#include "devices/DeviceTables.h"
#include "devices/objects/FamilyTraits.h"
#include "emulator/VirtualHidBus.h"
#include "keycodes/KeyFunctions.h"
#include "keycodes/KeyTexts.h"
#include "macros/KeyTables.h"
#include "platform/Folders.h"
#include "profiles/JsonFile.h"
#include "ui/UIManager.h"
#include "ui/UIResource.h"

#include <gtest/gtest.h>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QTemporaryDir>
#include <QXmlStreamReader>

#include <map>
#include <set>
#include <string>

namespace {

using apptest::WaitFor;

// Every layout and language file is read from this folder.
std::string SkinFolder() { return platform::ResourceFolder() + "skin/"; }

// id -> value of a language file.
std::map<std::string, std::string> ReadTexts(const std::string& file) {
    return zandrictl::ReadLanguageTexts(SkinFolder() + file);
}

// Every key a layout or menu shows as language text.
std::set<std::string> SkinKeys() {
    std::set<std::string> keys;
    // Scans every .xml file under the skin folder, subfolders included.
    QDirIterator it(QString::fromStdString(SkinFolder()), {"*.xml"}, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        // Language files and res.xml are skipped, since their values are not layout text.
        if (QFileInfo(path).fileName().startsWith("lan_") || QFileInfo(path).fileName() == "res.xml") continue;
        QFile f(path);
        // A file that cannot be opened is skipped without failing the test.
        if (!f.open(QIODevice::ReadOnly)) continue;
        QXmlStreamReader xml(&f);
        while (!xml.atEnd()) {
            if (xml.readNext() != QXmlStreamReader::StartElement) continue;
            const auto a = xml.attributes();
            // Only elements marked resourcetext="true" (any case) carry keys. Both text and
            // tooltip count, and empty values are ignored.
            if (a.value("resourcetext").toString().toLower() != "true") continue;
            for (const char* attr : {"text", "tooltip"})
                if (!a.value(attr).isEmpty()) keys.insert(a.value(attr).toString().toStdString());
        }
    }
    return keys;
}

// Keys the program puts into controls and message boxes itself.
std::set<std::string> ProgramKeys() {
    // Keys the program sets in code, listed by hand because no layout names them.
    std::set<std::string> keys = {"message_text_2",
                                  "message_text_4",
                                  "message_text_5",
                                  "message_text_6",
                                  "message_text_7",
                                  "message_text_16",
                                  "message_text_22",
                                  "message_text_24",
                                  "message_text_25",
                                  "message_text_26",
                                  "message_text_27",
                                  "macro_down_text",
                                  "macro_up_text",
                                  "profile_limit_text",
                                  "profile_import_not_family_text",
                                  "shoot_reset_failed_text",
                                  "Light_Set",
                                  "Overall_Light_Set",
                                  "Key_Set",
                                  "light_control_off_text",
                                  "UpdateUnknownText",
                                  "notice_exported_text",
                                  "notice_export_failed_text",
                                  "notice_imported_text",
                                  "notice_import_failed_text",
                                  "notice_saved_device_text",
                                  "notice_save_failed_text",
                                  "profile_name_empty_text",
                                  "sdk_driver_text",
                                  "sdk_driver_waiting_text",
                                  "sdk_server_listening_text",
                                  "sdk_server_busy_text",
                                  "sdk_server_failed_text"};
    // Key function, key text and mouse code tables each add the name key of every row.
    for (const auto& row : keycodes::KeyFunctionTable()) keys.insert(row.nameKey);
    for (const std::string& key : keycodes::KeyTextNameKeys()) keys.insert(key);
    for (const auto& row : macros::MouseCodeTable) keys.insert(std::string(row.nameKey));
    for (const devices::FamilyTraits& f : devices::BuiltInCatalog().families) {
        keys.insert(std::string(f.tileNameKey));
        keys.insert(app::InSentenceNameKey(f.tileNameKey)); // "Saved to the mouse"
    }
    // Each list in default_light.json holds one array per family, and each mode in it names its
    // LightName key.
    const Json::Value light = profiles::ReadJson(platform::DefaultDataFolder() + "default_light.json");
    for (const char* list : {"DefaultLightName", "AreaLightName"})
        for (const auto& family : light[list])
            for (const auto& mode : family) keys.insert(mode["LightName"].asString());
    return keys;
}

TEST(LanguageFiles, EveryKeyHasARealTextInEveryOfferedLanguage) {
    const std::vector<app::LanguageEntry> list = app::ReadLanguageList();
    // The list must offer exactly three languages.
    ASSERT_EQ(list.size(), 3u);
    std::set<std::string> keys = SkinKeys();
    const std::set<std::string> program = ProgramKeys();
    keys.insert(program.begin(), program.end());
    // The lower bound guards against an empty scan. If the skin folder were not found, the loop
    // below would pass with no keys to check.
    ASSERT_GT(keys.size(), 300u) << "the skin's keys were found";
    for (const app::LanguageEntry& language : list) {
        const auto texts = ReadTexts(language.file);
        ASSERT_FALSE(texts.empty()) << language.file;
        for (const std::string& key : keys) {
            const auto it = texts.find(key);
            if (it == texts.end()) {
                ADD_FAILURE() << language.file << " lacks \"" << key << "\"";
                // ADD_FAILURE with continue lets one run report every missing key in every
                // language instead of stopping at the first.
                continue;
            }
            EXPECT_FALSE(it->second.empty()) << language.file << " " << key;
            // A text equal to its own key would show the raw key on screen.
            EXPECT_NE(it->second, key) << language.file << " shows the raw key";
        }
    }
}

class LanguageStore : public ::testing::Test {
protected:
    QTemporaryDir dir;
    // The store is declared after dir, so the temporary folder exists when the store's path is
    // built.
    platform::SettingsStore store{dir.path().toStdString() + "/registry.ini"};
    std::vector<app::LanguageEntry> list = {
        {"zh_CN", "lan_cn.xml", "", 2052}, {"en_US", "lan_en.xml", "", 1033}, {"zh_TW", "lan_tw.xml", "", 1028}};
};

TEST_F(LanguageStore, AStoredChoiceWinsAndAFirstStartFollowsTheLocale) {
    // Pairs of first-start locale and expected index. zh_CN and zh_SG give 0, zh_TW and zh_HK give
    // 2, and any other locale, including "C" and empty, gives 1.
    const std::pair<const char*, int> locales[] = {{"zh_CN", 0}, {"zh_SG", 0}, {"zh_TW", 2}, {"zh_HK", 2},
                                                   {"de_DE", 1}, {"C", 1},     {"", 1}};
    for (const auto& [locale, index] : locales) EXPECT_EQ(app::ReadLanguageIndex(store, list, locale), index) << locale;
    EXPECT_FALSE(store.HasGroup(platform::kProgramKey)) << "reading creates nothing";

    // The stored id 1028 matches list[2], and it wins over the en_US locale.
    ASSERT_TRUE(app::WriteLanguageId(store, 1028));
    EXPECT_EQ(app::ReadLanguageIndex(store, list, "en_US"), 2);
    // The ID is what counts: the same language at another place in the list is found.
    std::swap(list[0], list[2]);
    EXPECT_EQ(app::ReadLanguageIndex(store, list, "en_US"), 0);
    // A stored value no entry has, or text that is no number, gives index 0.
    ASSERT_TRUE(store.Write(platform::kProgramKey, "LANGUAGE", "9999"));
    EXPECT_EQ(app::ReadLanguageIndex(store, list, "zh_TW"), 0);
    ASSERT_TRUE(store.Write(platform::kProgramKey, "LANGUAGE", "abc"));
    EXPECT_EQ(app::ReadLanguageIndex(store, list, "zh_TW"), 0);
}

TEST_F(LanguageStore, TheStoreKeepsLinesItDoesNotOwn) {
    QFile f(QString::fromStdString(store.Path()));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    // The file starts with a comment, an unrelated group and the program's group. The writes below
    // must leave the first two in place.
    f.write("; kept\n[other]\nx=1\n\n[HKCU/SOFTWARE/Zandri Gaming Mouse]\nLANGUAGE=1033\n");
    f.close();
    ASSERT_TRUE(app::WriteLanguageId(store, 2052));
    ASSERT_TRUE(store.Write("third", "y", "2"));
    EXPECT_EQ(store.Read(platform::kProgramKey, "LANGUAGE"), "2052");
    EXPECT_EQ(store.Read("other", "x"), "1");
    EXPECT_EQ(store.Read("third", "y"), "2");
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    // The text before the program's group keeps its exact bytes and order.
    EXPECT_TRUE(f.readAll().startsWith("; kept\n[other]\nx=1\n"));
}

// The second argument is the index of the language shown before, with -1 at the start. Indices 0,
// 2 and 15 get their own families, while 1, 3 and 4 share one. An empty result means the current
// font is kept.
TEST(LanguageFonts, EachScriptGetsItsFamilyAndOtherLanguagesKeepTheirs) {
    EXPECT_EQ(app::FontFamilyFor(0, -1), "汉仪菱心体简");
    EXPECT_EQ(app::FontFamilyFor(2, 1), "Noto Sans CJK TC Regular");
    EXPECT_EQ(app::FontFamilyFor(15, 1), "Noto Sans Thai");
    EXPECT_EQ(app::FontFamilyFor(4, 0), "Verdana Unicode MS");
    EXPECT_EQ(app::FontFamilyFor(1, -1), "Verdana Unicode MS");
    EXPECT_EQ(app::FontFamilyFor(4, 3), "") << "from one such language to another the fonts stay";
}

class LanguageSwitch : public ::testing::Test {
protected:
    void SetUp() override {
        app::SetAwake(true);
        bus = std::make_shared<emu::VirtualHidBus>();
        hid::SetBackend(bus);
        // Built with the default catalog, unlike the family seam tests.
        wnd = new app::CMainWnd;
        ASSERT_TRUE(wnd->Create(nullptr, "Zandri Gaming Mouse"));
        ASSERT_TRUE(WaitFor([&] { return wnd->IsInitialised(); }));
    }
    void TearDown() override {
        delete wnd;
        ui::FlushDeferredDeletes();
        hid::SetBackend(nullptr);
    }
    std::string Text(const char* name) { return wnd->GetPaintManager().FindControl(name)->GetText(); }
    // Reads the default settings store, the one the window itself writes, not a temporary file.
    std::optional<std::string> Stored() { return platform::SettingsStore().Read(platform::kProgramKey, "LANGUAGE"); }

    std::shared_ptr<emu::VirtualHidBus> bus;
    app::CMainWnd* wnd = nullptr;
};

TEST_F(LanguageSwitch, ARunTimeSwitchChangesEveryTextTheFontAndTheStoredId) {
    const auto en = ReadTexts("lan_en.xml"), cn = ReadTexts("lan_cn.xml"), tw = ReadTexts("lan_tw.xml");
    // Each row gives the list index, that language's texts, the id expected in the store and the
    // requested font family.
    for (const auto& [index, texts, id, family] :
         {std::tuple{0, &cn, "2052", "汉仪菱心体简"}, std::tuple{1, &en, "1033", "Verdana Unicode MS"},
          std::tuple{2, &tw, "1028", "Noto Sans CJK TC Regular"}}) {
        // The index chosen travels as wParam.
        wnd->SendMessage(app::kWmLanguageChosen, static_cast<uintptr_t>(index));
        EXPECT_EQ(wnd->GetLanguageIndex(), index);
        EXPECT_EQ(Text("nodevice_title"), texts->at("nodevice_title_text")) << index;
        EXPECT_EQ(Stored(), id);
        // The default font is compared with InstalledFamily of the requested family, not with the
        // requested name itself.
        EXPECT_EQ(wnd->GetPaintManager().GetDefaultFont().family().toStdString(), app::InstalledFamily(family));
    }
    // The language already shown: nothing is reloaded or stored.
    ASSERT_TRUE(platform::SettingsStore().Write(platform::kProgramKey, "LANGUAGE", "7"));
    wnd->SendMessage(app::kWmLanguageChosen, 2);
    EXPECT_EQ(Stored(), "7");
}

} // namespace
