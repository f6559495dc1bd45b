// The theme as drawn: a control disabled through its container is dimmed and shows
// no hover, and tooltips are dark.
#include "ui/Theme.h"
#include "UiTestUtil.h"
#include "ui/UIApplication.h"

#include <QImage>
#include <QToolTip>

using namespace ui;
using uitest::Tree;

namespace {

// The control as it shows on screen: its window rendered, cut to the control.
QImage Shown(Tree& t, CControlUI* c) {
    uitest::Pump();
    const QImage all = t.host.grab().toImage();
    QWidget* w = c->GetWidget();
    return all.copy(QRect(w->mapTo(&t.host, QPoint(0, 0)), w->size()));
}

QRgb Centre(const QImage& img) { return img.pixel(img.width() / 2, img.height() / 2); }

} // namespace

TEST(Theme, ControlsDisabledThroughTheirContainerAreDimmedWithoutHover) {
    Tree t(R"(<Window><VerticalLayout bkcolor="#FF1A1D23"><Control height="100"/>
               <HorizontalLayout name="group" height="40" inset="100,0,0,0">
                 <Button name="b" width="60" bkcolor="#FFFF0000" hotbkcolor="#FF00FF00"/>
               </HorizontalLayout><Control/></VerticalLayout></Window>)");
    auto* group = t.Find("group");
    auto* button = t.Find<CButtonUI>("b");
    ASSERT_TRUE(group && button);
    QWidget* widget = button->GetWidget();
    // The offscreen pointer may rest anywhere; the test says where it is.
    auto hover = [&](bool on) {
        widget->setAttribute(Qt::WA_UnderMouse, on);
        button->Invalidate();
    };
    hover(false);
    const QImage normal = Shown(t, button);
    EXPECT_EQ(Centre(normal), qRgb(255, 0, 0));
    hover(true);
    EXPECT_EQ(Centre(Shown(t, button)), qRgb(0, 255, 0)) << "enabled: the hover colour shows";

    group->SetEnabled(false);
    EXPECT_TRUE(button->IsEnabled()) << "its own flag is untouched";
    EXPECT_FALSE(button->IsEnabledInTree());
    EXPECT_FALSE(button->IsHot());
    const QImage hovered = Shown(t, button);
    hover(false);
    const QImage resting = Shown(t, button);
    EXPECT_EQ(hovered, resting) << "a disabled control does not react to the pointer";
    const QColor dim(Centre(resting));
    EXPECT_LT(dim.red(), 150) << "red over the dark panel, dimmed";
    EXPECT_GT(dim.red(), dim.green() + 40) << "still recognisably red";

    group->SetEnabled(true);
    hover(false);
    EXPECT_EQ(Shown(t, button), normal);
}

TEST(Theme, DisabledImageOfTheSkinIsNotDimmedAgain) {
    Tree t(R"(<Window><VerticalLayout bkcolor="#FF1A1D23">
               <Button name="b" height="40" bkcolor="#FFFF0000" disabledimage="file='none.png'"/>
               <Label name="l" height="40" bkcolor="#FFFF0000" disabledtextcolor="#FF808080"/>
             </VerticalLayout></Window>)");
    for (const char* name : {"b", "l"}) {
        CControlUI* c = t.Find(name);
        ASSERT_NE(c, nullptr);
        c->SetEnabled(false);
        EXPECT_EQ(Centre(Shown(t, c)), qRgb(255, 0, 0)) << name << ": the skin's own disabled look is left to it";
    }
}

TEST(Theme, TooltipsUseTheDarkPalette) {
    ApplyApplicationTheme();
    QWidget w;
    w.resize(120, 40);
    w.show();
    // Looked at at once: the tip hides itself on the activation events a pump would deliver.
    QToolTip::showText(w.mapToGlobal(QPoint(10, 10)), "a tip with some text", &w);
    QWidget* tip = nullptr;
    for (QWidget* top : QApplication::topLevelWidgets())
        if (top->inherits("QTipLabel") && top->isVisible()) tip = top;
    ASSERT_NE(tip, nullptr) << "no tooltip shown";
    EXPECT_EQ(tip->palette().color(QPalette::ToolTipBase), ToQColor(theme::kRaisedSurface));
    EXPECT_EQ(tip->palette().color(QPalette::ToolTipText), ToQColor(theme::kText));
    // Painted dark: most of the tip is its background, the text is a few light pixels.
    const QImage img = tip->grab().toImage();
    int dark = 0;
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x) dark += qGray(img.pixel(x, y)) < 80;
    EXPECT_GT(dark, img.width() * img.height() / 2);
    QToolTip::hideText();
}
