// Resource index, language texts of resource-text controls, reload, and the
// one-placeholder fill of language texts.
#include "UiTestUtil.h"

#include "platform/AtomicFile.h"
#include "ui/UIXml.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QDir>
#include <QTemporaryDir>
#include <set>

using namespace ui;
using uitest::Tree;

namespace {

// A skin folder of its own so the test can write language files.
struct TempSkin {
    QTemporaryDir dir;
    std::string old;
    // Saves the current resource path and points the framework at the temporary folder; the
    // destructor restores the saved path so later tests read the original skin.
    TempSkin() : old(CPaintManagerUI::GetResourcePath()) { CPaintManagerUI::SetResourcePath(dir.path().toStdString()); }
    ~TempSkin() { CPaintManagerUI::SetResourcePath(old); }
    void Write(const std::string& name, const std::string& text) {
        // A failed write ends only this helper; the test goes on with the failure recorded.
        ASSERT_TRUE(platform::WriteFileAtomic(dir.path().toStdString() + "/" + name, text));
    }
};

// Both tables carry the same three ids, so switching from one table to the other changes every
// resource text in the tree.
const char* kCn = R"(<Language><Text id="greet" value="你好"/><Text id="item" value="甲"/>
  <Text id="tip" value="提示"/></Language>)";
const char* kEn = R"(<Language><Text id="greet" value="Hello"/><Text id="item" value="First"/>
  <Text id="tip" value="Hint"/></Language>)";

} // namespace

TEST(Language, ResourceTextFollowsLanguageAndReload) {
    TempSkin skin;
    skin.Write("lan_a.xml", kCn);
    skin.Write("lan_b.xml", kEn);
    auto& rm = CResourceManager::GetInstance();
    ASSERT_TRUE(rm.LoadLanguage("lan_a.xml"));
    // Only controls marked resourcetext look their text up in the table: plain keeps the key as
    // its text, and the button's tooltip is translated as well.
    Tree t(R"(<VerticalLayout><Label name="l" text="greet" resourcetext="true"/>
        <Label name="plain" text="greet"/><Button name="b" text="greet" tooltip="tip" resourcetext="true"/>
        <Combo name="c"><ListLabelElement text="item" resourcetext="true"/></Combo></VerticalLayout>)");
    EXPECT_EQ(t.Find("l")->GetText(), "你好");
    EXPECT_EQ(t.Find("l")->GetRawText(), "greet");
    EXPECT_EQ(t.Find("plain")->GetText(), "greet");
    EXPECT_EQ(t.Find("b")->GetToolTip(), "提示");
    auto* box = static_cast<QComboBox*>(t.Find("c")->GetWidget());
    EXPECT_EQ(box->itemText(0).toStdString(), "甲");

    rm.SetLanguage("en_US");
    ASSERT_TRUE(rm.LoadLanguage("lan_b.xml"));
    EXPECT_EQ(rm.GetLanguage(), "en_US");
    EXPECT_EQ(t.Find("l")->GetText(), "Hello"); // the text table is read when asked
    const int before = t.Find("l")->GetInvalidateCount();
    // ReloadText pushes the new table into the widgets, so the combo item and the button's own
    // text and tooltip are checked after it.
    rm.ReloadText();
    EXPECT_GT(t.Find("l")->GetInvalidateCount(), before); // and the controls repaint on reload
    EXPECT_EQ(box->itemText(0).toStdString(), "First");
    EXPECT_EQ(t.Find("b")->GetWidget()->toolTip().toStdString(), "Hint");
    EXPECT_EQ(static_cast<QAbstractButton*>(t.Find("b")->GetWidget())->text().toStdString(), "Hello");

    // A broken file keeps the table; a missing key shows the key.
    skin.Write("lan_bad.xml", "<Language><Text id=");
    // The parse fails and LoadLanguage returns false, leaving the English table in place.
    EXPECT_FALSE(rm.LoadLanguage("lan_bad.xml"));
    EXPECT_EQ(t.Find("l")->GetText(), "Hello");
    EXPECT_EQ(rm.GetText("no_such_key"), "no_such_key");
}

TEST(Language, QueryInterfaceAnswersMissingKeys) {
    struct Query : IQueryControlText {
        std::optional<std::string> QueryControlText(std::string_view key, std::string_view) override {
            if (key == "dynamic") return std::string("from window");
            return std::nullopt;
        }
    } q;
    auto& rm = CResourceManager::GetInstance();
    // The query object is asked only for keys the table lacks; returning nullopt lets GetText fall
    // back to the key itself.
    rm.SetTextQueryInterface(&q);
    EXPECT_EQ(rm.GetText("dynamic"), "from window");
    EXPECT_EQ(rm.GetText("other"), "other");
    // Cleared before q leaves scope, because the singleton keeps the pointer and a later lookup
    // would reach a destroyed object.
    rm.SetTextQueryInterface(nullptr);
    EXPECT_EQ(rm.GetText("dynamic"), "dynamic");
}

TEST(Language, NumberFillsOnlyTheFirstPlaceholder) {
    // Language texts are data: "%s" or "%n" must come out literally.
    const std::pair<const char*, const char*> cases[] = {
        {"result %d", "result -3"}, {"%d of %d", "-3 of %d"},           {"%s %n %x %d", "%s %n %x -3"},
        {"no number", "no number"}, {"100%% done %d", "100%% done -3"}, {"", ""},
    };
    // Only the first %d is replaced: "%d of %d" becomes "-3 of %d", "100%% done %d" keeps its %%
    // and fills the %d, and other conversions stay literal.
    for (auto [in, out] : cases) EXPECT_EQ(ReplaceFirstNumber(in, -3), out) << in;

    TempSkin skin;
    skin.Write("lan_n.xml", R"(<Language><Text id="message_text_16" value="写入 %s 结果 %d"/></Language>)");
    auto& rm = CResourceManager::GetInstance();
    ASSERT_TRUE(rm.LoadLanguage("lan_n.xml"));
    // GetTextWithNumber fills the table text the same way, so %s survives and %d becomes 5.
    EXPECT_EQ(rm.GetTextWithNumber("message_text_16", 5), "写入 %s 结果 5");
}

TEST(Language, ShippedFilesCarryTheSameKeys) {
    uitest::SetSkinToRepo();
    auto& rm = CResourceManager::GetInstance();
    ASSERT_TRUE(rm.LoadResource("res.xml"));
    EXPECT_EQ(rm.GetXmlPath("XML_MSG"), "msgwnd.xml");
    ASSERT_TRUE(rm.LoadLanguage("lan_cn.xml"));
    const std::vector<std::string> keys = {"message_text_2",  "message_text_4",  "message_text_5",  "message_text_6",
                                           "message_text_7",  "message_text_16", "message_text_22", "message_text_24",
                                           "message_text_25", "message_text_26", "message_text_27", "confirm_text",
                                           "cancel_text"};
    for (const auto& k : keys) EXPECT_TRUE(rm.HasText(k)) << "cn " << k;
    // The text must keep its %d in each language, because GetTextWithNumber fills only the first
    // one.
    EXPECT_NE(rm.GetText("message_text_16").find("%d"), std::string::npos);
    ASSERT_TRUE(rm.LoadLanguage("lan_en.xml"));
    for (const auto& k : keys) EXPECT_TRUE(rm.HasText(k)) << "en " << k;
    EXPECT_NE(rm.GetText("message_text_16").find("%d"), std::string::npos);

    // Both files carry exactly the same keys.
    auto ids = [](const char* file) {
        std::set<std::string> out;
        auto doc = LoadXmlFile(ResolveSkinPath(file));
        if (doc)
            for (const XmlNode& n : doc->children)
                if (const std::string* id = n.Attr("id")) out.insert(*id);
        return out;
    };
    const auto cn = ids("lan_cn.xml");
    // The files hold more ids than the listed keys, so the set comparison also covers keys not
    // named here.
    EXPECT_GT(cn.size(), keys.size());
    EXPECT_EQ(cn, ids("lan_en.xml"));
}
