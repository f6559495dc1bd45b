// The device panels' own controls: their rules, painting edge cases and notifications.
#include "UiTestUtil.h"

#include <QEnterEvent>
#include <QImage>
#include <QPainter>
#include <QTest>

#include <set>

using namespace ui;
using uitest::Tree;

namespace {

// Before each test the skin path is set so images resolve, and the custom controls are registered
// with the factory.
struct Registered : ::testing::Test {
    void SetUp() override {
        uitest::SetSkinToRepo();
        RegisterCustomControls();
    }
};

// Draws the control's widget into a black image, so any pixel the control does not paint shows as
// black.
QImage Render(CControlUI* c) {
    QImage img(c->GetWidget()->size(), QImage::Format_ARGB32);
    img.fill(Qt::black);
    c->GetWidget()->render(&img);
    return img;
}

} // namespace

// The factory is asked with the lower-cased tag and CreateCustomControl with the tag as written;
// both must report the tag as their class, and unique_ptr owns them since they are not in a tree.
TEST_F(Registered, CustomClassesAnswerTheirFactoryNames) {
    for (const char* tag :
         {"CircleProgress", "DeviceKeyButton", "HandImgButton", "HandImgSelectButton", "RedioMacroButton",
          "SelectPanel", "ComboEditContainerElement", "ChartView", "Wnd", "CloudShareListItemUI"}) {
        std::unique_ptr<CControlUI> c(CControlFactory::GetInstance().CreateControl(ToLower(tag)));
        ASSERT_NE(c, nullptr) << tag;
        EXPECT_EQ(c->GetClass(), tag);
        std::unique_ptr<CControlUI> direct(CreateCustomControl(tag));
        ASSERT_NE(direct, nullptr) << tag;
        EXPECT_EQ(direct->GetClass(), tag);
    }
}

// Three 40 px keys sit side by side along the top, a disabled key-class control follows at 120 to
// 160, and a plain button sits below key_0.
TEST_F(Registered, RubberBandSelectsTouchedKeysAndReportsOnce) {
    Tree t(R"(<SelectPanel name="panel">
        <DeviceKeyButton name="key_0" float="true" pos="0,0,40,40"/>
        <DeviceKeyButton name="key_1" float="true" pos="40,0,80,40"/>
        <DeviceKeyButton name="key_2" float="true" pos="80,0,120,40"/>
        <DeviceKeyButton name="led_picture" enabled="false" float="true" pos="120,0,160,40"/>
        <Button name="not_a_key" float="true" pos="0,50,40,90"/>
      </SelectPanel>)",
           nullptr, 200, 100);
    auto* panel = t.Find<CSelectPanelUI>("panel");
    auto key = [&](int i) { return t.Find<CDeviceKeyButtonUI>("key_" + std::to_string(i)); };
    QWidget* w = panel->GetWidget();

    // A click without a drag: nothing selected, nothing raised.
    QTest::mousePress(w, Qt::LeftButton, {}, QPoint(150, 60));
    QTest::mouseRelease(w, Qt::LeftButton, {}, QPoint(150, 60));
    EXPECT_EQ(t.rec.Count("click_select_end"), 0u);
    for (int i = 0; i < 3; ++i) EXPECT_FALSE(key(i)->IsSelected());

    // A band from (150,60) to (79,39): shares pixel (79,39) with key_1, none with key_0.
    QTest::mousePress(w, Qt::LeftButton, {}, QPoint(150, 60));
    QTest::mouseMove(w, QPoint(100, 45));
    // This move is built by hand so that it carries the held left button in its button state.
    QMouseEvent move(QEvent::MouseMove, QPointF(79, 39), QPointF(79, 39), Qt::NoButton, Qt::LeftButton, {});
    QApplication::sendEvent(w, &move);
    EXPECT_TRUE(panel->IsSelecting());
    // The band is stored with left and top taken from the smaller coordinates, whatever the drag
    // direction.
    EXPECT_EQ(panel->GetBandRect(), (UIRect{79, 39, 150, 60}));
    // The band spans x 79 to 150 and y 39 to 60: key_1 (40 to 80, last column 79) and key_2 (80 to
    // 120) touch it, key_0 ends at column 39, and the plain button at x 0 to 40 lies outside it.
    QTest::mouseRelease(w, Qt::LeftButton, {}, QPoint(79, 39));
    EXPECT_FALSE(key(0)->IsSelected());
    EXPECT_TRUE(key(1)->IsSelected());
    EXPECT_TRUE(key(2)->IsSelected());
    EXPECT_FALSE(t.Find<CDeviceKeyButtonUI>("led_picture")->IsSelected()) << "an LED picture is not picked";
    // A finished drag raises exactly one notification, sent by the panel itself.
    ASSERT_EQ(t.rec.Count("click_select_end"), 1u);
    EXPECT_EQ(t.rec.Last("click_select_end")->pSender, panel);

    // A band ending just left of key_1 (x = 80 is key_2's first column) deselects key_1.
    QTest::mousePress(w, Qt::LeftButton, {}, QPoint(150, 60));
    QMouseEvent move2(QEvent::MouseMove, QPointF(80, 20), QPointF(80, 20), Qt::NoButton, Qt::LeftButton, {});
    QApplication::sendEvent(w, &move2);
    QTest::mouseRelease(w, Qt::LeftButton, {}, QPoint(80, 20));
    // key_1 was selected before and is now cleared, so each band replaces the previous selection
    // instead of adding to it.
    EXPECT_FALSE(key(1)->IsSelected());
    EXPECT_TRUE(key(2)->IsSelected());
    EXPECT_EQ(t.rec.Count("click_select_end"), 2u);
}

// The drag starts on key_0's own widget; as key_0 sits at the panel origin, its coordinates
// (10,10) to (70,30) are also the panel's, so the band touches both keys.
TEST_F(Registered, RubberBandMayStartOnAKey) {
    Tree t(R"(<SelectPanel name="panel">
        <DeviceKeyButton name="key_0" float="true" pos="0,0,40,40"/>
        <DeviceKeyButton name="key_1" float="true" pos="60,0,100,40"/>
      </SelectPanel>)",
           nullptr, 200, 100);
    QWidget* k0 = t.Find("key_0")->GetWidget();
    QTest::mousePress(k0, Qt::LeftButton, {}, QPoint(10, 10));
    QMouseEvent move(QEvent::MouseMove, QPointF(70, 30), QPointF(70, 30), Qt::NoButton, Qt::LeftButton, {});
    QApplication::sendEvent(k0, &move);
    QTest::mouseRelease(k0, Qt::LeftButton, {}, QPoint(70, 30));
    EXPECT_TRUE(t.Find<CDeviceKeyButtonUI>("key_0")->IsSelected());
    EXPECT_TRUE(t.Find<CDeviceKeyButtonUI>("key_1")->IsSelected());
    EXPECT_EQ(t.rec.Count("click_select_end"), 1u);
}

TEST_F(Registered, CircleProgressSweepAndPainting) {
    // The sweep is (value - min) / (max - min) * 360, so 25 of 0 to 100 is a quarter turn, 90
    // degrees.
    EXPECT_DOUBLE_EQ(CCircleProgressUI::SweepDegrees(25, 0, 100), 90.0);
    EXPECT_DOUBLE_EQ(CCircleProgressUI::SweepDegrees(50, 50, 50), 0.0); // max == min: no division
    // A maximum below the minimum also gives no sweep.
    EXPECT_DOUBLE_EQ(CCircleProgressUI::SweepDegrees(5, 10, 0), 0.0);

    Tree t(R"(<VerticalLayout><CircleProgress name="ring" width="100" height="100" min="0" max="100" value="0"
               bkcolor="#FF202020" forecolor="#FFFF0000"/></VerticalLayout>)",
           nullptr, 100, 100);
    auto* ring = t.Find<CCircleProgressUI>("ring");
    // Only the colour bits are compared; alpha is masked off.
    auto colourAt = [&](int x, int y) { return Render(ring).pixel(x, y) & 0xFFFFFF; };
    // Value 0: only the background disc (ring area) and the white inner disc.
    EXPECT_EQ(colourAt(50, 95), 0x202020u); // bottom of the ring
    EXPECT_EQ(colourAt(50, 50), 0xFFFFFFu);
    // A quarter from the bottom, clockwise: the bottom-left part of the ring fills.
    ring->SetValue(25);
    EXPECT_EQ(colourAt(20, 80), 0xFF0000u);
    // The point at bottom-right lies past the quarter sweep, so it keeps the background colour.
    EXPECT_EQ(colourAt(80, 80), 0x202020u);
    EXPECT_EQ(colourAt(50, 50), 0xFFFFFFu);
    // max == min paints without the pie.
    ring->SetMaxValue(0);
    EXPECT_EQ(colourAt(20, 80), 0x202020u);
}

TEST_F(Registered, DeviceKeyButtonStateAndDoubleClick) {
    Tree t(R"(<VerticalLayout><DeviceKeyButton name="key_0" height="40" lightimage="key/light.png"
               keysetimage="key/keyset.png" gmnametextcolor="FF00FF"/></VerticalLayout>)");
    auto* k = t.Find<CDeviceKeyButtonUI>("key_0");
    // A new key starts with its key image hidden and no light overlay.
    EXPECT_TRUE(k->IsKeyImageHidden());
    EXPECT_FALSE(k->IsLightOverlayShown());
    // The invalidate count records repaint requests; setters given the value already held must not
    // add one.
    const int before = k->GetInvalidateCount();
    k->SetKeyImageHidden(true); // same value: no repaint
    k->SetSelected(false);
    EXPECT_EQ(k->GetInvalidateCount(), before);
    k->SetKeyImageHidden(false);
    EXPECT_EQ(k->GetInvalidateCount(), before + 1);
    k->SetSelected(true);
    EXPECT_TRUE(k->IsSelected());

    // A double-click raises dbclick with the key as sender; after disabling, the same double-click
    // raises none.
    QTest::mouseDClick(k->GetWidget(), Qt::LeftButton, {}, QPoint(5, 5));
    ASSERT_NE(t.rec.Last("dbclick"), nullptr);
    EXPECT_EQ(t.rec.Last("dbclick")->pSender, k);
    t.rec.msgs.clear();
    k->SetEnabled(false);
    QTest::mouseDClick(k->GetWidget(), Qt::LeftButton, {}, QPoint(5, 5));
    EXPECT_EQ(t.rec.Count("dbclick"), 0u);
}

TEST_F(Registered, DeviceKeyOverlayTakesTheLedColour) {
    Tree t(R"(<VerticalLayout><DeviceKeyButton name="k" width="40" height="40" lightimage="key/light.png"
               bkcolor="#FF0000FF"/></VerticalLayout>)",
           nullptr, 40, 40);
    auto* k = t.Find<CDeviceKeyButtonUI>("k");
    const QRgb plain = Render(k).pixel(20, 20);
    k->SetLightOverlay(true, 255, 255);
    const QRgb lit = Render(k).pixel(20, 20);
    // The key's centre pixel shows the blue key colour with the overlay off.
    EXPECT_EQ(plain & 0xFFFFFF, 0x0000FFu);
    EXPECT_EQ(lit & 0xFFFFFF, 0x0000FFu); // fully tinted glyph in the key's colour
    k->SetLightOverlay(true, 255, 0); // untinted: the white glyph shows
    // With the overlay shown but untinted, the white glyph raises red, which the blue key has none
    // of.
    EXPECT_GT(qRed(Render(k).pixel(20, 20)), 150);
}

// The keyboard picture's keys paint from cached pictures; they must look as the keys drawn
// primitive by primitive do, in every state a key shows.
TEST_F(Registered, DeviceKeyCachedPaintingLooksAsDrawnDirectly) {
    Tree t(R"(<VerticalLayout><DeviceKeyButton name="k" width="44" height="32" keysetimage="file='key/keyset.png'"
               bkcolor="#FF2A2E37" bordercolor="#FF3A3F4B" bordersize="1" borderround="4,4"
               textcolor="#FFE6E6E6" font="12" text="Esc"/></VerticalLayout>)",
           nullptr, 44, 32);
    // Each case fixes key colour, enabled and selected state, key image, pixel density and how far
    // a channel may differ.
    auto* k = t.Find<CDeviceKeyButtonUI>("k");
    const struct Case {
        const char* name;
        UIColor colour;
        bool enabled, selected, keyImage;
        qreal dpr;
        int tolerance; // of a colour channel: rounding only
    } cases[] = {
        {"unlit key", 0xFF2A2E37, true, false, false, 1, 1},
        {"white key, dark label", 0xFFFFFFFF, true, false, false, 1, 1},
        {"half-lit red", 0x80FF0000, true, false, false, 1, 1},
        {"no colour of its own", 0x0000FF00, true, false, false, 1, 1},
        {"disabled, dimmed", 0xFF0000FF, false, false, false, 1, 3},
        {"selected", 0xFF00FF00, true, true, false, 1, 1},
        {"key image over the colour", 0xFFFFFF00, true, false, true, 1, 1},
        {"high-density screen", 0xFFFF8000, true, false, false, 2, 1},
    };
    const QSize size = k->GetWidget()->size();
    // Short caps, a word wider than the cap (clipped), another script, no label at all.
    const char* labels[] = {"Esc", "F12", "Caps Lock", "Print Screen", "\xE9\x80\x80\xE6\xA0\xBC", "A&B", ""};
    for (const char* label : labels)
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.name) + ", label " + label);
            k->SetText(label);
            k->SetBkColor(c.colour);
            k->SetEnabled(c.enabled);
            k->SetSelected(c.selected);
            k->SetKeyImageHidden(!c.keyImage);
            auto paint = [&](bool cached) {
                // The image is scaled by the density, so density 2 gives 88 by 64 pixels drawn at
                // a logical 44 by 32.
                QImage img(size * c.dpr, QImage::Format_ARGB32_Premultiplied);
                img.setDevicePixelRatio(c.dpr);
                img.fill(QColor(0x1B, 0x1D, 0x22)); // the panel under the keys
                QPainter p(&img);
                // A disabled key is drawn under the theme's disabled opacity in both paths; the
                // blending is why that case allows a difference of 3.
                if (!c.enabled) p.setOpacity(theme::kDisabledOpacity);
                if (cached) k->DoPaint(p, QRect(QPoint(0, 0), size));
                else k->PaintUncached(p, QRect(QPoint(0, 0), size));
                return img;
            };
            const QImage direct = paint(false);
            paint(true); // builds the cache
            // Only the third paint is compared, so the result comes from a ready cache rather than
            // from the pass that built it.
            const QImage cached = paint(true);
            int worst = 0;
            for (int y = 0; y < direct.height(); ++y)
                for (int x = 0; x < direct.width(); ++x) {
                    const QRgb a = direct.pixel(x, y), b = cached.pixel(x, y);
                    // The worst difference over red, green and blue is kept; alpha is not
                    // compared.
                    worst = std::max({worst, std::abs(qRed(a) - qRed(b)), std::abs(qGreen(a) - qGreen(b)),
                                      std::abs(qBlue(a) - qBlue(b))});
                }
            EXPECT_LE(worst, c.tolerance) << "largest difference of a colour channel";
            // Not blank on both sides: the fill, the outline and the label's shades are there.
            std::set<QRgb> shades;
            for (int y = 0; y < direct.height(); ++y)
                for (int x = 0; x < direct.width(); ++x) shades.insert(direct.pixel(x, y));
            // At least six distinct pixel values with a label and three without, the panel, the
            // fill and the outline, show the direct drawing is not blank.
            EXPECT_GE(shades.size(), *label ? 6u : 3u);
        }
}

// The two counters record how often the key rebuilds its outline and lays out its label; colour
// alone must not cause either.
TEST_F(Registered, DeviceKeyPreparesItsOutlineAndLabelOnceAndAnewOnChange) {
    Tree t(R"(<VerticalLayout><DeviceKeyButton name="k" width="44" height="32" bkcolor="#FF2A2E37"
               bordercolor="#FF3A3F4B" bordersize="1" borderround="4,4" textcolor="#FFE6E6E6" font="12"
               text="Esc"/></VerticalLayout>)",
           nullptr, 44, 32);
    auto* k = t.Find<CDeviceKeyButtonUI>("k");
    auto frame = [&](UIColor colour) {
        k->SetBkColor(colour);
        return Render(k);
    };
    // A wave through dark and light keys (light and dark labels) prepares nothing more.
    for (int i = 0; i < 20; ++i) frame(i % 2 ? 0xFFFFFFFF : 0xFF000080 + UIColor(i));
    EXPECT_EQ(k->GetOutlineBuilds(), 1);
    EXPECT_EQ(k->GetLabelLayouts(), 1);

    const QImage esc = frame(0xFF000080);
    // A text change lays out the label again but keeps the outline.
    k->SetText("Tab"); // a language switch re-labels the same way
    const QImage tab = frame(0xFF000080);
    EXPECT_EQ(k->GetLabelLayouts(), 2);
    EXPECT_NE(esc, tab) << "the new label shows";
    k->ReloadText();
    frame(0xFF000080);
    // ReloadText counts as one more label layout while the outline still stays at its first build.
    EXPECT_EQ(k->GetLabelLayouts(), 3);
    EXPECT_EQ(k->GetOutlineBuilds(), 1);

    // A new widget size rebuilds both the outline and the label layout.
    k->GetWidget()->resize(60, 32); // a new layout size prepares both at that size
    const QImage wide = frame(0xFF000080);
    EXPECT_EQ(k->GetOutlineBuilds(), 2);
    EXPECT_EQ(k->GetLabelLayouts(), 4);
    EXPECT_EQ(wide.width(), 60);
    // Render fills black, so a non-zero red at the last column means the outline was drawn at the
    // new edge.
    EXPECT_NE(qRed(wide.pixel(59, 16)), 0) << "the outline follows the new width";
}

TEST_F(Registered, HandImgButtonHoverAndClickOnRelease) {
    Tree t(R"(<VerticalLayout><HandImgButton name="h" height="40" handimage="key/light.png"/></VerticalLayout>)");
    auto* h = t.Find<CHandImgButtonUI>("h");
    QWidget* w = h->GetWidget();
    QEnterEvent enter(QPointF(5, 5), QPointF(5, 5), QPointF(5, 5));
    // Entering and leaving raise msenter then msleave, in that order and nothing else.
    QApplication::sendEvent(w, &enter);
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(w, &leave);
    EXPECT_EQ(t.rec.Types(), (std::vector<std::string>{"msenter", "msleave"}));

    t.rec.msgs.clear();
    QTest::mousePress(w, Qt::LeftButton, {}, QPoint(5, 5));
    // The press only marks the button pushed; the click comes on release.
    EXPECT_TRUE(h->IsPushed());
    EXPECT_EQ(t.rec.Count("click"), 0u);
    QTest::mouseRelease(w, Qt::LeftButton, {}, QPoint(5, 5));
    EXPECT_EQ(t.rec.Types(), std::vector<std::string>{"click"});
    // Released outside: no click.
    QTest::mousePress(w, Qt::LeftButton, {}, QPoint(5, 5));
    // A release outside the widget adds no click, leaving the count at 1.
    QTest::mouseRelease(w, Qt::LeftButton, {}, QPoint(-5, 500));
    EXPECT_EQ(t.rec.Count("click"), 1u);
}

TEST_F(Registered, HandImgSelectButtonPansInsideTheImage) {
    // hand/hand.png is 480 x 300; the control shows 200 x 100 of it.
    Tree t(R"(<VerticalLayout><HandImgSelectButton name="p" width="200" height="100" handimage="hand/hand.png"
               cursor="hand"/></VerticalLayout>)",
           nullptr, 300, 200);
    auto* p = t.Find<CHandImgSelectButtonUI>("p");
    // The description gets a source rectangle the size of the control, starting at the picture's
    // top-left.
    EXPECT_EQ(p->GetHandImageDesc(), "file='hand/hand.png' source='0,0,200,100'");
    EXPECT_EQ(p->GetWidget()->cursor().shape(), Qt::PointingHandCursor);
    QWidget* w = p->GetWidget();
    auto drag = [&](QPoint from, QPoint to) {
        QTest::mousePress(w, Qt::LeftButton, {}, from);
        QMouseEvent m(QEvent::MouseMove, QPointF(to), QPointF(to), Qt::NoButton, Qt::LeftButton, {});
        QApplication::sendEvent(w, &m);
        QTest::mouseRelease(w, Qt::LeftButton, {}, to);
    };
    // Dragging 50 px left and 30 px up moves the source 50 right and 30 down, to (50,30).
    drag({150, 80}, {100, 50}); // pointer left and up: the view moves right and down
    EXPECT_EQ(p->GetSourceRect(), (UIRect{50, 30, 250, 130}));
    // Dragging right 180 and down 80 would take the source to (-130,-50); it is clamped at 0 on
    // both axes.
    drag({10, 10}, {190, 90}); // past the left/top edges: clamped at 0
    EXPECT_EQ(p->GetSourceRect(), (UIRect{0, 0, 200, 100}));
    // Each drag moves the source by (190,90); the clamp holds it at 480 - 200 = 280 and 300 - 100
    // = 200.
    for (int i = 0; i < 5; ++i) drag({190, 90}, {0, 0}); // far past right/bottom
    EXPECT_EQ(p->GetSourceRect(), (UIRect{280, 200, 480, 300}));
    EXPECT_EQ(p->GetHandImageDesc(), "file='hand/hand.png' source='280,200,480,300'");
    // Releasing the button ends the drag.
    EXPECT_FALSE(p->IsDragging());
    // A move without a press pans nothing.
    QMouseEvent m(QEvent::MouseMove, QPointF(5, 5), QPointF(5, 5), Qt::NoButton, Qt::NoButton, {});
    QApplication::sendEvent(w, &m);
    EXPECT_EQ(p->GetSourceRect(), (UIRect{280, 200, 480, 300}));

    // A picture that fits is drawn whole.
    Tree small(
        R"(<VerticalLayout><HandImgSelectButton name="s" width="500" height="400" handimage="hand/hand.png"/></VerticalLayout>)");
    // When the control is larger than the picture, the description is the bare file name with no
    // source rectangle.
    EXPECT_EQ(small.Find<CHandImgSelectButtonUI>("s")->GetHandImageDesc(), "hand/hand.png");
}

// From 255 each tick of timer 100 lowers the fade by 20 down to 95; the next step would be 75 and
// is held at 80, then the fade climbs by 20 to 240, the next is held at 255, and it falls again.
TEST_F(Registered, RedioButtonFadesBetween80And255OnTimer100) {
    Tree t(R"(<VerticalLayout><RedioMacroButton name="r" height="30" redioimage="macro/redio.png"/>
              <RedioMacroButton name="plain" height="30"/></VerticalLayout>)");
    auto* r = t.Find<CRedioMacroButtonUI>("r");
    std::vector<int> seen;
    TEventUI tick;
    tick.Type = UIEvent::Timer;
    tick.wParam = 100;
    for (int i = 0; i < 20; ++i) {
        r->DoEvent(tick);
        seen.push_back(r->GetFade());
    }
    const std::vector<int> expected = {235, 215, 195, 175, 155, 135, 115, 95,  80,  100,
                                       120, 140, 160, 180, 200, 220, 240, 255, 235, 215};
    EXPECT_EQ(seen, expected);
    // After twenty ticks the current fade, 215, is written into the normal image description
    // beside the image.
    EXPECT_EQ(r->GetNormalImage(), "res='macro/redio.png' fade='215'");
    // The fade ticks are handled inside the button and raise no timer notification.
    EXPECT_EQ(t.rec.Count("timer"), 0u); // the blink tick is the button's own

    // Another timer id, or no image: no fade change.
    tick.wParam = 101;
    // A tick of timer 101 leaves the fade at 215.
    r->DoEvent(tick);
    EXPECT_EQ(r->GetFade(), 215);
    auto* plain = t.Find<CRedioMacroButtonUI>("plain");
    tick.wParam = 100;
    // Without a blink image the tick changes nothing: the fade stays 255 and no normal image is
    // set.
    plain->DoEvent(tick);
    EXPECT_EQ(plain->GetFade(), 255);
    EXPECT_TRUE(plain->GetNormalImage().empty());
}

TEST_F(Registered, ComboEditElementBuildsItsRowAndReports) {
    Tree t(R"(<VerticalLayout><List name="lst" height="120">
        <ComboEditContainerElement name="row0" height="30" normalimage="x.png"/>
        <ComboEditContainerElement name="row1" height="30"/></List></VerticalLayout>)");
    auto* row = t.Find<CComboEditContainerElementUI>("row0");
    // The row builds its own two texts and delay edit when created.
    ASSERT_NE(row->GetText1(), nullptr);
    ASSERT_NE(row->GetText2(), nullptr);
    ASSERT_NE(row->GetDelayEdit(), nullptr);
    EXPECT_EQ(row->GetDelayEdit()->GetClass(), "EditUI");

    QWidget* w = row->GetWidget();
    QTest::mousePress(w, Qt::LeftButton, {}, QPoint(2, 2));
    // The press alone selects the row and raises itemselect.
    EXPECT_EQ(t.rec.Types(), std::vector<std::string>{"itemselect"});
    QTest::mouseRelease(w, Qt::LeftButton, {}, QPoint(2, 2));
    // The release then raises itemclick with the row as sender, and the list selects row 0.
    EXPECT_EQ(t.rec.msgs.back().sType, "itemclick");
    EXPECT_EQ(t.rec.msgs.back().pSender, row);
    EXPECT_EQ(t.Find<CListUI>("lst")->GetCurSel(), 0);

    // Ctrl-press on the selected row clears it.
    QTest::mousePress(w, Qt::LeftButton, Qt::ControlModifier, QPoint(2, 2));
    QTest::mouseRelease(w, Qt::LeftButton, Qt::ControlModifier, QPoint(2, 2));
    // Control-clicking the already selected row clears the selection to -1.
    EXPECT_EQ(t.Find<CListUI>("lst")->GetCurSel(), -1);

    EXPECT_FALSE(row->IsChanged());
    QTest::keyClick(row->GetDelayEdit()->GetWidget(), Qt::Key_Return);
    // Return in the delay edit marks the row changed and raises return.
    EXPECT_TRUE(row->IsChanged());
    EXPECT_EQ(t.rec.msgs.back().sType, "return");

    t.rec.msgs.clear();
    QTest::keyClick(w, Qt::Key_Return);
    // Return on the row itself raises itemactivate and then return.
    EXPECT_EQ(t.rec.Types(), (std::vector<std::string>{"itemactivate", "return"}));
}

TEST_F(Registered, WndKeepsHostedWindowOnItsRectangle) {
    Tree t(R"(<VerticalLayout><Control height="30"/><Wnd name="host" height="50"/></VerticalLayout>)", nullptr, 200,
           100);
    auto* wnd = t.Find<CWndUI>("host");
    QWidget child(&t.host);
    wnd->AttachHostedWindow(&child);
    // The hosted window takes the control's rectangle: below the 30 px control, full width 200 and
    // 50 px high.
    EXPECT_EQ(child.geometry(), QRect(0, 30, 200, 50));
    wnd->SetVisible(false);
    // Hiding the control also hides the hosted window.
    EXPECT_FALSE(child.isVisible());
    wnd->SetVisible(true);
    t.pm.DoLayout();
    EXPECT_TRUE(child.isVisible());
}

// Each case is a key colour and the label colour expected on it: dark text on light keys such as
// white, yellow and light green, and the light text on red, blue, the unlit key and a fully
// transparent key.
TEST(DeviceKeyButton, CapTextReadsOnAnyKeyColour) {
    constexpr UIColor kLight = 0xFFE6E6E6, kDark = 0xFF101216;
    const struct {
        UIColor key;
        UIColor text;
    } cases[] = {
        {0xFFFFFFFF, kDark}, // white
        {0xFFFFFF00, kDark}, // yellow
        {0xFF80FF80, kDark}, // light green
        {0xFFFF0000, kLight}, // red
        {0xFF0000FF, kLight}, // blue
        {0xFF2A2E37, kLight}, // the unlit key
        {0x00FFFFFF, kLight}, // no colour of its own: the panel shows through
    };
    // The key colour is printed in hex on failure.
    for (const auto& c : cases) EXPECT_EQ(CDeviceKeyButtonUI::CapTextColor(c.key, kLight), c.text) << std::hex << c.key;
}
