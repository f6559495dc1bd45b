// The builder: layout text to a named, attributed, classed tree; unknown tags go to
// the callback, then to the global registry; layout rules.
#include "UiTestUtil.h"

#include <QComboBox>
#include <chrono>

using namespace ui;
using uitest::Tree;

namespace {

// Records every tag it is asked about, in the case written in the layout, and builds a vertical
// layout marked from-callback only for FancyPanel in any case; returning nullptr lets the builder
// try the registry next.
class SeenCallback : public IDialogBuilderCallback {
public:
    std::vector<std::string> asked;
    CControlUI* CreateControl(std::string_view cls) override {
        asked.emplace_back(cls);
        if (EqualsNoCase(cls, "FancyPanel")) {
            auto* c = new CVerticalLayoutUI;
            c->SetUserData("from-callback");
            return c;
        }
        return nullptr;
    }
};

} // namespace

// The outer Window tag sets paint-manager properties such as the initial size, and its first child
// becomes the root control.
TEST(Builder, TreeCarriesNamesAttributesAndClasses) {
    Tree t(R"(<Window size="500,320">
      <VerticalLayout name="root" bkcolor="#FF101112" inset="4,4,4,4">
        <HorizontalLayout name="row" height="40" childpadding="6">
          <Button name="ok" text="OK" width="80" tooltip="press" userdata="7" normalimage="file='a.png' source='0,0,10,10'"/>
          <Label name="lbl" text="hello" visible="false"/>
          <Edit name="ed" text="12" enabled="false"/>
        </HorizontalLayout>
        <TabLayout name="tabs"><Control name="p0"/><Control name="p1"/></TabLayout>
        <Option name="o1" group="g" selected="true"/><CheckBox name="cb"/>
        <Slider name="sl" min="0" max="48" value="10"/><Progress name="pr" value="30"/>
        <Combo name="cmb"><ListLabelElement text="a" userdata="0"/><ListLabelElement text="b" userdata="1"/></Combo>
        <List name="lst"><ListLabelElement text="r0"/><ListContainerElement name="r1"/></List>
        <RichEdit name="re"/><ColorPalette name="pal"/><Text name="tx"/>
      </VerticalLayout></Window>)");
    ASSERT_NE(t.root, nullptr);
    EXPECT_EQ(t.root->GetName(), "root");
    // The bkcolor text is read as 0xAARRGGBB, with the leading FF as alpha.
    EXPECT_EQ(t.root->GetBkColor(), 0xFF101112u);
    EXPECT_EQ(t.pm.GetInitSize().cx, 500);

    auto* ok = t.Find<CButtonUI>("ok");
    ASSERT_NE(ok, nullptr);
    EXPECT_EQ(ok->GetClass(), "ButtonUI");
    EXPECT_EQ(ok->GetText(), "OK");
    EXPECT_EQ(ok->GetToolTip(), "press");
    EXPECT_EQ(ok->GetUserData(), "7");
    EXPECT_EQ(ok->GetFixedWidth(), 80);
    // Image descriptions are kept verbatim, quotes and all, for the painter to parse later.
    EXPECT_EQ(ok->GetNormalImage(), "file='a.png' source='0,0,10,10'");
    EXPECT_EQ(ok->GetParent(), t.Find("row"));
    // Each control owns a QWidget whose object name is the control's name.
    EXPECT_EQ(ok->GetWidget()->objectName().toStdString(), "ok");
    EXPECT_FALSE(t.Find("lbl")->IsVisible());
    EXPECT_FALSE(t.Find("ed")->IsEnabled());
    EXPECT_EQ(t.Find("ed")->GetText(), "12");

    // Each pair is a control name and its expected class, the tag name with UI appended.
    const std::pair<const char*, const char*> classes[] = {
        {"row", "HorizontalLayoutUI"},
        {"tabs", "TabLayoutUI"},
        {"o1", "OptionUI"},
        {"cb", "CheckBoxUI"},
        {"sl", "SliderUI"},
        {"pr", "ProgressUI"},
        {"cmb", "ComboUI"},
        {"lst", "ListUI"},
        {"re", "RichEditUI"},
        {"pal", "ColorPaletteUI"},
        {"tx", "TextUI"},
        {"r1", "ListContainerElementUI"},
    };
    for (auto [name, cls] : classes) {
        ASSERT_NE(t.Find(name), nullptr) << name;
        EXPECT_EQ(t.Find(name)->GetClass(), cls) << name;
    }
    EXPECT_EQ(static_cast<CSliderUI*>(t.Find("sl"))->GetMaxValue(), 48);
    EXPECT_EQ(static_cast<CSliderUI*>(t.Find("sl"))->GetValue(), 10);
    auto* cmb = t.Find<CComboUI>("cmb");
    // Combo items go both into the control and into its QComboBox, so both count two.
    EXPECT_EQ(cmb->GetCount(), 2);
    EXPECT_EQ(cmb->GetItemAt(1)->GetUserData(), "1");
    EXPECT_EQ(static_cast<QComboBox*>(cmb->GetWidget())->count(), 2);
    // The list holds both element kinds, the label element and the container element.
    EXPECT_EQ(t.Find<CContainerUI>("lst")->GetCount(), 2);
    EXPECT_TRUE(t.Find<COptionUI>("o1")->IsSelected());
    // The named search only looks below the given control: ed lives under row, not under tabs.
    EXPECT_EQ(t.pm.FindSubControlByName(t.Find("row"), "ed"), t.Find("ed"));
    EXPECT_EQ(t.pm.FindSubControlByName(t.Find("tabs"), "ed"), nullptr);
}

TEST(Builder, UnknownTagsAskCallbackThenRegistryWithoutCase) {
    // Registered in mixed case, found from an upper-case tag and unregistered in lower case, so
    // registry lookups ignore case.
    CControlFactory::GetInstance().RegistControl("RegisteredThing", [] {
        auto* c = new CLabelUI;
        c->SetUserData("from-registry");
        return static_cast<CControlUI*>(c);
    });
    SeenCallback cb;
    Tree t(R"(<VerticalLayout name="root">
        <fancypanel name="a"/><REGISTEREDTHING name="b"/><NoSuchThing name="c"/><Button name="d"/>
      </VerticalLayout>)",
           &cb);
    ASSERT_NE(t.root, nullptr);
    EXPECT_EQ(t.Find("a")->GetUserData(), "from-callback");
    EXPECT_EQ(t.Find("b")->GetUserData(), "from-registry");
    // A tag no one can build is skipped without failing the whole tree, since the root still
    // exists.
    EXPECT_EQ(t.Find("c"), nullptr);
    // Built-in tags never reach the callback; unknown ones do, in document order.
    EXPECT_EQ(cb.asked, (std::vector<std::string>{"fancypanel", "REGISTEREDTHING", "NoSuchThing"}));
    // The registry is global, so the entry is removed to keep it from reaching other tests.
    CControlFactory::GetInstance().UnregistControl("registeredthing");
}

// Both the callback and the registry can build Both; the callback is asked first and its control
// is kept.
TEST(Builder, CallbackWinsOverRegistry) {
    struct Cb : IDialogBuilderCallback {
        CControlUI* CreateControl(std::string_view cls) override {
            if (!EqualsNoCase(cls, "Both")) return nullptr;
            auto* c = new CControlUI;
            c->SetUserData("callback");
            return c;
        }
    } cb;
    CControlFactory::GetInstance().RegistControl("both", [] {
        auto* c = new CControlUI;
        c->SetUserData("registry");
        return c;
    });
    Tree t(R"(<VerticalLayout><Both name="x"/></VerticalLayout>)", &cb);
    EXPECT_EQ(t.Find("x")->GetUserData(), "callback");
    CControlFactory::GetInstance().UnregistControl("both");
}

TEST(Builder, IncludeStylesAndBadInput) {
    // The skin path and res.xml supply both the included file and the accent_button style.
    uitest::SetSkinToRepo();
    CResourceManager::GetInstance().LoadResource("res.xml");
    Tree t(R"(<VerticalLayout name="root">
        <Include source="XML\CustomControlXML\ComboEditElementItem.xml" count="2"/>
        <Button name="styled" style="accent_button"/>
      </VerticalLayout>)");
    auto* root = static_cast<CContainerUI*>(t.root);
    // Three children: two copies from the Include, whose count is 2, and the styled button.
    ASSERT_EQ(root->GetCount(), 3);
    EXPECT_NE(t.Find("delay_edit"), nullptr);
    EXPECT_EQ(t.Find("styled")->GetBkColor(), 0xFFFF4655u);

    CDialogBuilder b;
    // An unclosed Button tag makes the parse fail with nullptr and leaves an error message.
    EXPECT_EQ(b.Create("<VerticalLayout><Button></VerticalLayout>"), nullptr);
    EXPECT_FALSE(b.GetLastError().empty());
    // Text that is not markup is taken as a file path; a missing file also yields nullptr.
    EXPECT_EQ(b.Create("no/such/file.xml"), nullptr);
    // Children of a control that is not a container are dropped, not leaked into the tree.
    Tree t2(R"(<VerticalLayout><Button name="b"><Label name="inner"/></Button></VerticalLayout>)");
    EXPECT_EQ(t2.Find("inner"), nullptr);
}

// The 400 by 100 host less a 10 px inset leaves a 380 by 80 area starting at (10,10).
TEST(Builder, LayoutSharesSpaceAndKeepsFixedSizes) {
    Tree t(R"(<HorizontalLayout name="root" inset="10,10,10,10" childpadding="5">
        <Control name="fixed" width="100" padding="0,0,0,0"/>
        <Control name="s1"/><Control name="s2" padding="5,0,5,0"/>
        <Control name="float" float="true" pos="20,30,70,50"/>
        <Control name="hidden" width="999" visible="false"/>
      </HorizontalLayout>)",
           nullptr, 400, 100);
    // The fixed control keeps its 100 px width and takes the full inner height, 10 to 90.
    EXPECT_EQ(t.Find("fixed")->GetRelativePos(), (UIRect{10, 10, 110, 90}));
    // 380 wide inside; 100 fixed, 2 gaps of 5, 10 of padding: 260 left for two.
    EXPECT_EQ(t.Find("s1")->GetRelativePos(), (UIRect{115, 10, 245, 90}));
    // s2 starts after s1's right edge 245, a 5 px gap and its own 5 px left padding, at 255, and
    // its 130 px end at 385 leaves its 5 px right padding up to the inner edge at 390.
    EXPECT_EQ(t.Find("s2")->GetRelativePos(), (UIRect{255, 10, 385, 90}));
    // A floating control is placed at its pos as given, outside the flow and the inset.
    EXPECT_EQ(t.Find("float")->GetRelativePos(), (UIRect{20, 30, 70, 50}));
    t.Find("fixed")->SetVisible(false);
    t.pm.DoLayout();
    // With the fixed control hidden, s1 moves to the inset edge at 10, so hidden controls take no
    // space, as the hidden 999 px control already showed.
    EXPECT_EQ(t.Find("s1")->GetRelativePos().left, 10);
}

TEST(Builder, TabLayoutShowsOnePage) {
    Tree t(
        R"(<TabLayout name="tabs" selectedid="1"><Control name="p0"/><Control name="p1"/><Control name="p2"/></TabLayout>)");
    auto* tabs = t.Find<CTabLayoutUI>("tabs");
    // selectedid picks page 1 at build time and hides every other page.
    EXPECT_EQ(tabs->GetCurSel(), 1);
    EXPECT_FALSE(t.Find("p0")->IsVisible());
    EXPECT_TRUE(t.Find("p1")->IsVisible());
    EXPECT_TRUE(tabs->SelectItem(2));
    EXPECT_TRUE(t.Find("p2")->IsVisible());
    EXPECT_FALSE(t.Find("p1")->IsVisible());
    // Hiding a page also hides its QWidget, not only the control's flag.
    EXPECT_FALSE(t.Find("p1")->GetWidget()->isVisible());
    // Selecting past the last page returns false and keeps the current page.
    EXPECT_FALSE(tabs->SelectItem(3));
    EXPECT_EQ(tabs->GetCurSel(), 2);
}

// Six rows of 21 buttons make 126 keys, key_0 to key_125, each with a matching light_ user data.
TEST(Builder, KeyboardSizedPanelBuildsQuickly) {
    std::string xml = R"(<VerticalLayout name="root">)";
    for (int r = 0; r < 6; ++r) {
        xml += "<HorizontalLayout height=\"40\">";
        for (int c = 0; c < 21; ++c) {
            const int n = r * 21 + c;
            xml += "<Button name=\"key_" + std::to_string(n) + "\" userdata=\"light_" + std::to_string(n) +
                   "\" width=\"38\" normalimage=\"key/key_normal.png\"/>";
        }
        xml += "</HorizontalLayout>";
    }
    xml += "</VerticalLayout>";
    const auto start = std::chrono::steady_clock::now();
    Tree t(xml, nullptr, 900, 300);
    const auto ms =
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count();
    ASSERT_NE(t.Find("key_125"), nullptr);
    EXPECT_EQ(t.Find("key_125")->GetUserData(), "light_125");
    // key_22 is the second key of the second row; its left edge is one 38 px key width from its
    // row's start, so keys sit with no padding between them.
    EXPECT_EQ(t.Find("key_22")->GetRelativePos().left, 38);
    // Generous bound for a loaded 2-core machine; the benchmark gives the real number.
    EXPECT_LT(ms, 3000);
}
