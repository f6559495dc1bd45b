/*
 * Implements the program's custom controls on top of the button, progress, list and layout
 * classes, and a factory that builds them from a tag name. The key button has a cached paint path:
 * a rounded fill made from precomputed coverage runs, a border picture that can be merged into
 * that fill, and a one-line label shaped once with QTextLayout, each rebuilt only when the values
 * it depends on change. The select panel reads left-button mouse input on its own widget and,
 * through an event filter, on each added child, draws a rubber band in a transparent overlay, and
 * on release selects the key buttons the band touches. The remaining classes cover a ring
 * progress, hand-image buttons that capture or pan, a fading macro button, a chart, a hosted
 * window and a list item, and RegisterCustomControls hands each tag to the control factory.
 */
#include "ui/UICustomWidgets.h"

#include "ui/Theme.h"
#include "ui/UIBuilder.h"
#include "ui/UIImage.h"
#include "ui/UIManager.h"
#include "ui/UIWidget_p.h"

#include <QAbstractButton>
#include <QImage>
#include <QPaintEngine>
#include <QPainterPath>
#include <QTextLayout>
#include <cmath>
#include <cstdio>
#include <iterator>

namespace ui {

// ---------------------------------------------------------------- CircleProgress
void* CCircleProgressUI::GetInterface(std::string_view name) {
    if (EqualsNoCase(name, "CircleProgress")) return this;
    return CProgressUI::GetInterface(name);
}

// An empty or inverted range gives 0. Otherwise the value is scaled by 360/(max-min). Example:
// value 25 in 0..100 gives 90 degrees.
double CCircleProgressUI::SweepDegrees(int value, int minValue, int maxValue) {
    if (maxValue <= minValue) return 0.0;
    return double(value) * 360.0 / double(maxValue - minValue);
}

// Draws the background disc, then the filled sector in the fore colour, then a white disc inset by
// 10 DPI-scaled pixels, so only a ring of the sector stays visible; the text goes on top.
void CCircleProgressUI::DoPaint(QPainter& p, const QRect& rc) {
    p.setRenderHint(QPainter::Antialiasing, true);
    p.setPen(Qt::NoPen);
    const QRectF r(rc);
    p.setBrush(ToQColor(m_dwBkColor));
    p.drawEllipse(r);
    const double sweep = SweepDegrees(m_nValue, m_nMin, m_nMax);
    if (sweep != 0.0) {
        // Starts at the bottom and runs clockwise (Qt counts angles counter-clockwise).
        p.setBrush(ToQColor(m_dwForeColor));
        // drawPie takes sixteenths of a degree: a 90 degree sweep becomes a span of -1440.
        p.drawPie(r, -90 * 16, -static_cast<int>(std::lround(sweep * 16)));
    }
    const double inset = 10 * CPaintManagerUI::GetDPIScale();
    p.setBrush(ToQColor(theme::kWhite));
    p.drawEllipse(r.adjusted(inset, inset, -inset, -inset));
    PaintText(p, rc);
}

// ---------------------------------------------------------------- DeviceKeyButton
void* CDeviceKeyButtonUI::GetInterface(std::string_view name) {
    if (EqualsNoCase(name, "DeviceKeyButton")) return this;
    return CButtonUI::GetInterface(name);
}

// The light and key-set images repaint; every other name goes to the button with its original
// spelling.
void CDeviceKeyButtonUI::SetAttribute(std::string_view rawName, std::string_view value) {
    const std::string name = ToLower(rawName);
    if (name == "lightimage") {
        m_sLightImage = std::string(value);
        Invalidate();
    } else if (name == "keysetimage") SetKeySetImage(std::string(value));
    else if (name == "gmnametextcolor") ParseColor(value, m_dwGmNameTextColor);
    else CButtonUI::SetAttribute(rawName, value);
}

// A hidden key image is not drawn, so changing it needs no repaint.
void CDeviceKeyButtonUI::SetKeySetImage(const std::string& image) {
    if (m_sKeySetImage == image) return;
    m_sKeySetImage = image;
    if (!m_bKeyImageHidden) Invalidate();
}

// Both parts give "title\ntext"; when one part is empty, the other is used alone.
void CDeviceKeyButtonUI::SetKeyToolTip(const std::string& title, const std::string& text) {
    m_sTipTitle = title;
    m_sTipText = text;
    SetToolTip(title.empty() ? text : text.empty() ? title : title + "\n" + text);
}

// m_p1 is used as the light image's opacity and m_p2 as the strength of its tint, both out of 255
// (see PaintStatusImage).
void CDeviceKeyButtonUI::SetLightOverlay(bool show, int p1, int p2) {
    if (m_bOverlay == show && m_p1 == p1 && m_p2 == p2) return;
    m_bOverlay = show;
    m_p1 = p1;
    m_p2 = p2;
    Invalidate();
}

void CDeviceKeyButtonUI::SetKeyImageHidden(bool hidden) {
    if (m_bKeyImageHidden == hidden) return;
    m_bKeyImageHidden = hidden;
    Invalidate();
}

void CDeviceKeyButtonUI::SetSelected(bool selected) {
    if (m_bSelected == selected) return;
    m_bSelected = selected;
    Invalidate();
}

// A double click sends "dbclick" and is still passed on.
void CDeviceKeyButtonUI::DoEvent(TEventUI& event) {
    if (event.Type == UIEvent::DblClick && IsEnabled()) {
        if (m_pManager) m_pManager->SendNotify(this, "dbclick");
        event.bPassOn = true; // the button also shows pushed
        return;
    }
    CButtonUI::DoEvent(event);
}

// Order: the button's state images, then the light overlay, then the key-set image on top. With a
// tint (m_p2 > 0) and a background colour, the light image is drawn into a transparent layer, and
// a SourceAtop fill recolours only its drawn pixels with the key colour at alpha m_p2. The layer
// is then drawn at m_p1/255 of the painter's opacity: m_p1 = 128 halves it.
void CDeviceKeyButtonUI::PaintStatusImage(QPainter& p, const QRect& rc) {
    CButtonUI::PaintStatusImage(p, rc);
    if (m_bOverlay && !m_sLightImage.empty()) {
        const ImageDesc d = ParseImageDesc(m_sLightImage);
        if (m_p2 > 0 && m_dwBkColor != 0) {
            // The light glyph takes the key's LED colour.
            QImage layer(rc.size(), QImage::Format_ARGB32_Premultiplied);
            layer.fill(Qt::transparent);
            QPainter lp(&layer);
            DrawImage(lp, QRect(QPoint(0, 0), rc.size()), d);
            lp.setCompositionMode(QPainter::CompositionMode_SourceAtop);
            // Full alpha here means the tint strength comes from m_p2 alone.
            QColor c = ToQColor(WithAlpha(m_dwBkColor, 0xFF));
            c.setAlpha(std::clamp(m_p2, 0, 255));
            lp.fillRect(layer.rect(), c);
            lp.end();
            // The painter's opacity is put back so later drawing is unaffected.
            const qreal old = p.opacity();
            p.setOpacity(old * std::clamp(m_p1, 0, 255) / 255.0);
            p.drawImage(rc.topLeft(), layer);
            p.setOpacity(old);
        } else {
            // Without a tint the image is drawn as it is, with m_p1 passed to DrawImage.
            DrawImage(p, rc, d, m_p1);
        }
    }
    if (!m_bKeyImageHidden && !m_sKeySetImage.empty()) DrawImageDesc(p, rc, m_sKeySetImage);
}

// The selection ring comes after the border, so it lies over it.
void CDeviceKeyButtonUI::PaintBorder(QPainter& p, const QRect& rc) {
    CButtonUI::PaintBorder(p, rc);
    PaintSelection(p, rc);
}

void CDeviceKeyButtonUI::PaintSelection(QPainter& p, const QRect& rc) {
    if (!m_bSelected) return;
    p.setRenderHint(QPainter::Antialiasing, true);
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(ToQColor(theme::kAccent), 2));
    p.drawRoundedRect(QRectF(rc).adjusted(1, 1, -1, -1), 3, 3);
}

void CDeviceKeyButtonUI::OnTextChanged() {
    ++m_textGeneration; // a new text or language: the cached label is stale
    CButtonUI::OnTextChanged();
}

// The button's own full paint, used when the cached path does not apply.
void CDeviceKeyButtonUI::PaintUncached(QPainter& p, const QRect& rc) { CButtonUI::DoPaint(p, rc); }

// A pushed colour wins over a hot one, and a zero state colour falls back to the plain background;
// a key disabled anywhere in its tree always shows the plain background.
UIColor CDeviceKeyButtonUI::ShownBkColor() const {
    if (IsEnabledInTree()) {
        if (IsPushed() && m_dwPushedBkColor) return m_dwPushedBkColor;
        if (IsHot() && m_dwHotBkColor) return m_dwHotBkColor;
    }
    return m_dwBkColor;
}

namespace {
// Each 8-bit channel of x times a/255, rounded as Qt's raster engine does it, so a cached
// fill blends to the same pixels as a filled path.
uint32_t ByteMul(uint32_t x, uint32_t a) {
    // Red and blue share one word and alpha and green the other, so each line scales two channels
    // at once; adding x>>8 and 0x80 before the final shift divides by 255 with rounding. Example:
    // a channel of 255 with a = 128 gives 32640 + 127 + 128 = 32895, and 32895 >> 8 = 128.
    uint32_t t = (x & 0xff00ffu) * a;
    t = ((t + ((t >> 8) & 0xff00ffu) + 0x800080u) >> 8) & 0xff00ffu;
    x = ((x >> 8) & 0xff00ffu) * a;
    // The high pair needs no final shift: the mask keeps the results already in bytes 1 and 3.
    x = (x + ((x >> 8) & 0xff00ffu) + 0x800080u) & 0xff00ff00u;
    return x | t;
}

// Prefers the device of the paint engine, then the painter's device, then a ratio of 1.
qreal TargetPixelRatio(const QPainter& p) {
    if (const QPaintEngine* e = p.paintEngine())
        if (const QPaintDevice* d = e->paintDevice()) return d->devicePixelRatio();
    return p.device() ? p.device()->devicePixelRatio() : 1.0;
}

// Rounding up covers every partial pixel: 25x25 at a ratio of 1.5 gives 38x38.
QSize DevicePixels(const QSize& size, qreal dpr) {
    return QSize(int(std::ceil(size.width() * dpr)), int(std::ceil(size.height() * dpr)));
}
} // namespace

// Two cache levels. The coverage shape is rebuilt when the device size, the pixel ratio or the
// rounding changes. The fill pixels are recomputed when the colour, the use of the outline, or the
// outline picture changes.
void CDeviceKeyButtonUI::PaintCachedFill(QPainter& p, const QRect& rc, UIColor fill, qreal dpr, bool withOutline) {
    const QSize px = DevicePixels(rc.size(), dpr);
    const QSize round(m_cxyBorderRound.cx, m_cxyBorderRound.cy);
    if (m_shape.size() != px || m_shape.devicePixelRatio() != dpr || m_shapeRound != round) {
        m_shape = QImage(px, QImage::Format_ARGB32_Premultiplied);
        m_shape.setDevicePixelRatio(dpr);
        m_shape.fill(Qt::transparent);
        QPainter sp(&m_shape);
        sp.setRenderHint(QPainter::Antialiasing, true);
        QPainterPath path;
        // Radii are half of the round values, as in PaintBkColor, so the cached and uncached fills
        // match.
        path.addRoundedRect(QRectF(QPointF(0, 0), QSizeF(rc.size())), round.width() / 2.0, round.height() / 2.0);
        sp.fillPath(path, Qt::white);
        sp.end();
        m_shapeRound = round;
        // Runs of fully covered pixels take the colour as it is; only the rounded corners blend.
        m_fullRuns.clear();
        m_edgePixels.clear();
        // Scans the coverage into runs of full pixels (offset, length) and partial pixels (offset,
        // alpha); empty pixels are skipped and stay 0 in the fill buffer. Example row of alphas
        // 0,120,255,255,255,120,0: edge (1,120), run (2,3), edge (5,120).
        for (int y = 0; y < px.height(); ++y) {
            const auto* c = reinterpret_cast<const QRgb*>(m_shape.constScanLine(y));
            for (int x = 0; x < px.width();) {
                const uint32_t a = qAlpha(c[x]);
                if (a == 255) {
                    const int start = x;
                    while (x < px.width() && qAlpha(c[x]) == 255) ++x;
                    // Offsets are y*width+x, and they index m_fillPixels directly because that
                    // image's row stride is exactly width pixels.
                    m_fullRuns.push_back({y * px.width() + start, x - start});
                    continue;
                }
                if (a != 0) m_edgePixels.push_back({y * px.width() + x, a});
                ++x;
            }
        }
        // The picture draws straight from this buffer: writing it never makes Qt copy the image.
        m_fillPixels.assign(static_cast<size_t>(px.width()) * static_cast<size_t>(px.height()), 0);
        m_fill = QImage(reinterpret_cast<uchar*>(m_fillPixels.data()), px.width(), px.height(),
                        px.width() * int(sizeof(QRgb)), QImage::Format_ARGB32_Premultiplied);
        m_fill.setDevicePixelRatio(dpr);
        // A new shape makes the old fill pixels stale.
        m_fillValid = false;
    }
    // Comparing m_fillOutline with m_outlineBuilds notices that OutlineFor rebuilt the ring after
    // this fill was made.
    if (!m_fillValid || m_fillColour != fill || m_fillWithOutline != withOutline ||
        (withOutline && m_fillOutline != m_outlineBuilds)) {
        // The image is premultiplied, so ByteMul scales all four channels by coverage.
        const uint32_t colour = qPremultiply(QRgb(fill));
        QRgb* out = m_fillPixels.data();
        for (const auto& [at, n] : m_fullRuns) std::fill_n(out + at, n, colour);
        for (const auto& [at, a] : m_edgePixels) out[at] = ByteMul(colour, a);
        if (withOutline) {
            // The outline over the fill, blended as a source-over draw blends it.
            for (const auto& [at, ring] : m_outlinePixels) out[at] = ring + ByteMul(out[at], 255 - qAlpha(ring));
            // Records which outline build is baked into the fill.
            m_fillOutline = m_outlineBuilds;
        }
        m_fillColour = fill;
        m_fillWithOutline = withOutline;
        m_fillValid = true;
    }
    // The device pixel ratio set on m_fill makes this device-size picture cover rc at its logical
    // size.
    p.drawImage(rc.topLeft(), m_fill);
}

// The key holds everything that changes the border's pixels, the antialias hint included. On a
// match the cached picture is returned; otherwise the button's PaintBorder draws into a
// transparent image at the origin, every non-zero pixel is recorded for merging into the fill, and
// m_outlineBuilds rises so the fill cache sees the change.
const QImage& CDeviceKeyButtonUI::OutlineFor(const QPainter& p, const QRect& rc, qreal dpr) {
    OutlineKey key;
    key.pixels = DevicePixels(rc.size(), dpr);
    key.dpr = dpr;
    key.colour = m_dwBorderColor;
    key.size = m_nBorderSize;
    key.roundX = m_cxyBorderRound.cx;
    key.roundY = m_cxyBorderRound.cy;
    key.antialias = p.testRenderHint(QPainter::Antialiasing);
    if (!m_outline.isNull() && key == m_outlineKey) return m_outline;
    m_outlineKey = key;
    m_outline = QImage(key.pixels, QImage::Format_ARGB32_Premultiplied);
    m_outline.setDevicePixelRatio(dpr);
    m_outline.fill(Qt::transparent);
    QPainter op(&m_outline);
    op.setRenderHint(QPainter::Antialiasing, key.antialias);
    CButtonUI::PaintBorder(op, QRect(QPoint(0, 0), rc.size()));
    op.end();
    m_outlinePixels.clear();
    const auto* ring = reinterpret_cast<const QRgb*>(m_outline.constBits());
    // A 32-bit image row holds exactly width pixels, so i lines up with the fill buffer's
    // y*width+x offsets.
    for (int i = 0; i < key.pixels.width() * key.pixels.height(); ++i)
        if (ring[i] != 0) m_outlinePixels.push_back({i, ring[i]});
    ++m_outlineBuilds;
    return m_outline;
}

// The key holds everything that changes the shaped label, including m_textGeneration, which
// OnTextChanged raises. The label is marked valid before the checks below, so a label that is not
// simple is also cached and is not tested again on each frame. m_labelLayouts counts each rebuild.
void CDeviceKeyButtonUI::LayOutLabel(const QPainter& p, const QRect& textRect) {
    LabelKey key;
    key.rect = textRect.size();
    key.align = m_align;
    key.textGeneration = m_textGeneration;
    key.dpiScale = CPaintManagerUI::GetDPIScale();
    key.multiLine = m_bMultiLine;
    key.ellipsis = m_bEndEllipsis;
    key.rightToLeft = p.layoutDirection() == Qt::RightToLeft;
    key.font = m_widget ? m_widget->font() : ResolveFont();
    if (m_label.valid && m_label.key == key) return;
    m_label = Label{};
    m_label.key = key;
    m_label.valid = true;
    ++m_labelLayouts;
    const QString text = QString::fromStdString(GetText());
    // Only a plain single line left to right is laid out here; anything drawText treats
    // specially (wrapping, eliding, breaks, tabs, edge spaces) keeps going through drawText.
    if (text.isEmpty() || key.multiLine || key.ellipsis || key.rightToLeft || text.front().isSpace() ||
        text.back().isSpace())
        return;
    // A line break, a tab or any other listed control character also leaves the label to drawText.
    for (QChar c : text)
        if (c == u'\n' || c == u'\r' || c == u'\t' || c == QChar(0x9c) || c == QChar::LineSeparator) return;
    auto layout = std::make_shared<QTextLayout>(text, key.font);
    QTextOption option;
    option.setTextDirection(Qt::LeftToRight);
    option.setAlignment(Qt::AlignLeft);
    layout->setTextOption(option);
    layout->setCacheEnabled(true); // the shaped glyphs stay: no shaping per frame
    const QFontMetricsF fm(key.font);
    const qreal leading = fm.leading();
    qreal height = -leading, width = 0;
    layout->beginLayout();
    for (QTextLine line = layout->createLine(); line.isValid(); line = layout->createLine()) {
        // A very large width keeps the line from wrapping.
        line.setLineWidth(0x01000000);
        // height starts at -leading, so the first line lands at y = 0.
        height = std::ceil(height + leading); // lines on whole pixels
        line.setPosition(QPointF(0, height));
        height += line.ascent() + line.descent();
        width = std::max(width, line.naturalTextWidth());
        if (height >= textRect.height()) break;
    }
    layout->endLayout();
    // Only a single line is drawn through the cache; any other result stays not simple.
    if (layout->lineCount() != 1) return;
    const QRectF r(textRect);
    qreal y = 0, boundsX = 0, x = 0;
    // Example: a rect 20 high, a text 14 high and AlignVCenter give y = 3.
    if (m_align & Qt::AlignBottom) y = r.height() - height;
    else if (m_align & Qt::AlignVCenter) y = (r.height() - height) / 2;
    // The bounds use the natural text width, while the draw origin uses the line's advance.
    // Example: width 100, natural width 40 and AlignHCenter give boundsX = 30.
    if (m_align & Qt::AlignRight) {
        boundsX = r.width() - width;
        x = r.width() - layout->lineAt(0).horizontalAdvance();
    } else if (m_align & Qt::AlignHCenter) {
        boundsX = (r.width() - width) / 2;
        x = (r.width() - layout->lineAt(0).horizontalAdvance()) / 2;
    }
    m_label.bounds = QRectF(r.x() + boundsX, r.y() + y, width, height);
    // A clip is used only when the laid-out text leaves the text rect.
    m_label.clip = !r.contains(m_label.bounds);
    // The offset is relative to the text rect, and the key holds only the rect's size, so the
    // layout stays valid when the key moves.
    m_label.at = QPointF(r.x() + x, r.y() + y) - QPointF(textRect.topLeft());
    m_label.layout = std::move(layout);
    m_label.simple = true;
}

QRect CDeviceKeyButtonUI::TextRect(const QRect& rc) const {
    const double s = CPaintManagerUI::GetDPIScale();
    return rc.adjusted(int(m_rcTextPadding.left * s), int(m_rcTextPadding.top * s), -int(m_rcTextPadding.right * s),
                       -int(m_rcTextPadding.bottom * s));
}

// True when any image would be drawn between the fill and the outline, which rules out merging the
// outline into the fill.
bool CDeviceKeyButtonUI::DrawsImages() const {
    return !m_sBkImage.empty() || !m_sNormalImage.empty() || !m_sHotImage.empty() || !m_sPushedImage.empty() ||
           !m_sFocusedImage.empty() || !m_sDisabledImage.empty() || !m_sForeImage.empty() || !m_sHotForeImage.empty() ||
           !m_sPushedForeImage.empty() || (m_bOverlay && !m_sLightImage.empty()) ||
           (!m_bKeyImageHidden && !m_sKeySetImage.empty());
}

// A label that is not simple goes through PaintText with the whole rc.
void CDeviceKeyButtonUI::PaintCachedLabel(QPainter& p, const QRect& rc) {
    const QRect r = TextRect(rc);
    LayOutLabel(p, r);
    if (!m_label.simple) {
        PaintText(p, rc);
        return;
    }
    // The colour as PaintText picks it: one that reads on the key's colour.
    const bool shown = IsEnabledInTree() || m_dwDisabledTextColor == 0;
    // The font is the one the layout was shaped with.
    p.setPen(ToQColor(CapTextColor(m_dwBkColor, shown ? m_dwTextColor : m_dwDisabledTextColor)));
    p.setFont(m_label.key.font);
    if (m_label.clip) {
        p.save();
        p.setClipRect(r, Qt::IntersectClip);
    }
    m_label.layout->lineAt(0).draw(&p, QPointF(r.topLeft()) + m_label.at);
    if (m_label.clip) p.restore();
}

// s_paintCache turns the cached path on for every key button.
void CDeviceKeyButtonUI::DoPaint(QPainter& p, const QRect& rc) {
    // A scaled painter (a grab at another size) draws the primitives instead of blurring the cache.
    if (!s_paintCache || rc.isEmpty() || p.transform().type() > QTransform::TxTranslate) {
        PaintUncached(p, rc);
        return;
    }
    const qreal dpr = TargetPixelRatio(p);
    const UIColor fill = ShownBkColor();
    const bool outline = m_nBorderSize > 0 && m_dwBorderColor != 0;
    bool outlineDone = false;
    // Only a rounded, non-zero fill uses the cached picture; a square or empty fill goes through
    // the button's PaintBkColor.
    if (fill != 0 && (m_cxyBorderRound.cx > 0 || m_cxyBorderRound.cy > 0)) {
        p.setRenderHint(QPainter::Antialiasing, true); // as the filled path leaves the painter
        // With nothing drawn between the fill and the outline (no image, a label clear of
        // the edge) the outline goes into the fill's picture: one blit instead of two.
        LayOutLabel(p, TextRect(rc));
        // The label must stay two pixels clear of the border's inner edge.
        const QRectF inside =
            QRectF(rc).adjusted(m_nBorderSize + 2, m_nBorderSize + 2, -m_nBorderSize - 2, -m_nBorderSize - 2);
        // When the label is not simple, its bounds are unknown, so only an empty text counts as
        // clear.
        const bool labelClear = m_label.simple ? inside.contains(m_label.bounds) : GetText().empty();
        // A dimmed (disabled) key blends each part through the opacity on its own.
        outlineDone = outline && labelClear && !DrawsImages() && p.opacity() == 1.0;
        // The outline is built before the fill, so the fill sees the current m_outlineBuilds.
        if (outlineDone) OutlineFor(p, rc, dpr);
        PaintCachedFill(p, rc, fill, dpr, outlineDone);
    } else {
        CButtonUI::PaintBkColor(p, rc);
    }
    PaintBkImage(p, rc);
    PaintStatusImage(p, rc);
    PaintCachedLabel(p, rc);
    // An outline not merged into the fill is drawn after the label.
    if (outline && !outlineDone) p.drawImage(rc.topLeft(), OutlineFor(p, rc, dpr));
    PaintSelection(p, rc);
}

// A zero text colour means the theme text colour. A key with non-zero alpha whose brightness is
// above 150 gets a fixed dark colour instead. Example: white gives (255*299 + 255*587 +
// 255*114)/1000 = 255, so dark text; pure blue gives 29, so the text colour is kept.
UIColor CDeviceKeyButtonUI::CapTextColor(UIColor key, UIColor text) {
    if (text == 0) text = theme::kText;
    const int r = (key >> 16) & 0xFF, g = (key >> 8) & 0xFF, b = key & 0xFF;
    // Perceived brightness: a white, yellow or light green key takes a dark cap text.
    const bool lightKey = ((key >> 24) & 0xFF) != 0 && (r * 299 + g * 587 + b * 114) / 1000 > 150;
    return lightKey ? 0xFF101216 : text;
}

void CDeviceKeyButtonUI::PaintText(QPainter& p, const QRect& rc) {
    // A display-only key (an LED) keeps its look while disabled: the contrast rule decides.
    const bool shown = IsEnabledInTree() || m_dwDisabledTextColor == 0;
    // The chosen colour already accounts for the disabled state.
    const UIColor text = CapTextColor(m_dwBkColor, shown ? m_dwTextColor : m_dwDisabledTextColor);
    const UIColor disabled = m_dwDisabledTextColor;
    // m_dwDisabledTextColor is cleared only for the DrawText call and put back after it.
    m_dwDisabledTextColor = 0;
    DrawText(p, rc, text);
    m_dwDisabledTextColor = disabled;
}

// ---------------------------------------------------------------- HandImgButton
void* CHandImgButtonUI::GetInterface(std::string_view name) {
    if (EqualsNoCase(name, "HandImgButton")) return this;
    return CButtonUI::GetInterface(name);
}

// The delete images are only stored; they trigger no repaint.
void CHandImgButtonUI::SetAttribute(std::string_view rawName, std::string_view value) {
    const std::string name = ToLower(rawName);
    if (name == "handimage") {
        m_sHandImage = std::string(value);
        Invalidate();
    } else if (name == "deletenormalimage") m_sDeleteNormalImage = std::string(value);
    else if (name == "deletehotimage") m_sDeleteHotImage = std::string(value);
    else CButtonUI::SetAttribute(rawName, value);
}

// pt is in widget coordinates; right and bottom are exclusive. GetWidget creates the widget if it
// is missing.
static bool Inside(CControlUI* c, UIPoint pt) {
    QWidget* w = c->GetWidget();
    return pt.x >= 0 && pt.y >= 0 && pt.x < w->width() && pt.y < w->height();
}

// Hover and capture handling shared by the two hand-image buttons.
static bool HandHover(CButtonUI* self, TEventUI& e, bool& hot) {
    if (e.Type == UIEvent::MouseEnter) {
        if (self->IsEnabled()) {
            hot = true;
            self->Invalidate();
            if (self->GetManager()) self->GetManager()->SendNotify(self, "msenter");
        }
        return true;
    }
    if (e.Type == UIEvent::MouseLeave) {
        if (self->IsEnabled()) {
            hot = false;
            self->Invalidate();
            if (self->GetManager()) self->GetManager()->SendNotify(self, "msleave");
        }
        return true;
    }
    return false;
}

// A press inside captures; the release always ends the capture but activates only when it lands
// inside. Mouse moves are consumed and never reach the button.
void CHandImgButtonUI::DoEvent(TEventUI& e) {
    if (HandHover(this, e, m_bHotState)) return;
    switch (e.Type) {
    case UIEvent::ButtonDown:
    case UIEvent::DblClick:
        if (IsEnabled() && Inside(this, e.ptMouse)) {
            m_bPushedState = m_bCaptured = true;
            Invalidate();
        }
        return;
    case UIEvent::MouseMove: return;
    case UIEvent::ButtonUp:
        if (m_bCaptured) {
            m_bPushedState = m_bCaptured = false;
            Invalidate();
            if (Inside(this, e.ptMouse)) Activate();
        }
        return;
    default: CButtonUI::DoEvent(e);
    }
}

void CHandImgButtonUI::PaintStatusImage(QPainter& p, const QRect& rc) {
    CButtonUI::PaintStatusImage(p, rc);
    if (!m_sHandImage.empty()) DrawImageDesc(p, rc, m_sHandImage);
}

// ---------------------------------------------------------------- HandImgSelectButton
void* CHandImgSelectButtonUI::GetInterface(std::string_view name) {
    if (EqualsNoCase(name, "HandImgSelectButton")) return this;
    return CButtonUI::GetInterface(name);
}

// Looks names up case-insensitively; "icon" also maps to the arrow. An unknown name returns false
// and leaves shape unchanged.
bool CHandImgSelectButtonUI::CursorShapeForName(std::string_view name, int& shape) {
    static const std::pair<const char*, Qt::CursorShape> table[] = {
        {"arrow", Qt::ArrowCursor},    {"ibeam", Qt::IBeamCursor},        {"wait", Qt::WaitCursor},
        {"cross", Qt::CrossCursor},    {"uparrow", Qt::UpArrowCursor},    {"size", Qt::SizeAllCursor},
        {"icon", Qt::ArrowCursor},     {"sizenwse", Qt::SizeFDiagCursor}, {"sizenesw", Qt::SizeBDiagCursor},
        {"sizewe", Qt::SizeHorCursor}, {"sizens", Qt::SizeVerCursor},     {"sizeall", Qt::SizeAllCursor},
        {"no", Qt::ForbiddenCursor},   {"hand", Qt::PointingHandCursor},
    };
    for (const auto& [n, s] : table) {
        if (EqualsNoCase(name, n)) {
            shape = s;
            return true;
        }
    }
    return false;
}

// A new width or height reloads the hand image, so the panning decision uses the new size.
void CHandImgSelectButtonUI::SetAttribute(std::string_view rawName, std::string_view value) {
    const std::string name = ToLower(rawName);
    if (name == "handimage") SetHandImage(std::string(value));
    else if (name == "cursor") {
        int shape = 0;
        if (CursorShapeForName(value, shape)) GetWidget()->setCursor(QCursor(static_cast<Qt::CursorShape>(shape)));
    } else {
        CButtonUI::SetAttribute(rawName, value);
        if (name == "width" || name == "height") SetHandImage(m_sFile);
    }
}

// The size comes from the fixed size, else the widget's size, else 0, which turns panning off.
// Panning starts when the image is larger than the control in either direction. Example: a 400x300
// image on a 200x100 control pans, with source 0,0,200,100.
void CHandImgSelectButtonUI::SetHandImage(const std::string& file) {
    m_sFile = file;
    const QPixmap pm = LoadSkinImage(file);
    m_image = UISize{pm.width(), pm.height()};
    const int cw = GetFixedWidth() > 0 ? GetFixedWidth() : (HasWidget() ? GetWidget()->width() : 0);
    const int ch = GetFixedHeight() > 0 ? GetFixedHeight() : (HasWidget() ? GetWidget()->height() : 0);
    m_bPanning = !pm.isNull() && cw > 0 && ch > 0 && (m_image.cx > cw || m_image.cy > ch);
    m_rcSource = m_bPanning ? UIRect{0, 0, cw, ch} : UIRect{0, 0, m_image.cx, m_image.cy};
    UpdateDesc();
}

// Without panning the descriptor is the bare file name; with it, the file plus the source window.
void CHandImgSelectButtonUI::UpdateDesc() {
    if (!m_bPanning) {
        m_sDesc = m_sFile;
    } else {
        char buf[96];
        std::snprintf(buf, sizeof buf, "source='%d,%d,%d,%d'", m_rcSource.left, m_rcSource.top, m_rcSource.right,
                      m_rcSource.bottom);
        m_sDesc = "file='" + m_sFile + "' " + buf;
    }
    Invalidate();
}

// Press inside starts a drag, each move pans, and release ends it.
void CHandImgSelectButtonUI::DoEvent(TEventUI& e) {
    if (HandHover(this, e, m_bHotState)) return;
    switch (e.Type) {
    case UIEvent::ButtonDown:
    case UIEvent::DblClick:
        if (IsEnabled() && Inside(this, e.ptMouse)) {
            m_ptPress = e.ptMouse;
            m_bDragging = true;
        }
        return;
    case UIEvent::MouseMove:
        if (m_bDragging) {
            if (m_bPanning) {
                // The picture follows the pointer: the source moves the other way,
                // kept inside the image.
                const int w = m_rcSource.Width(), h = m_rcSource.Height();
                // Each move uses the change since the last one, because m_ptPress is updated
                // below. Example: left 50 and the pointer moving 10 px right give 40; with a
                // 400-wide image and a 200-wide window, left stays within 0..200.
                int left = m_rcSource.left - (e.ptMouse.x - m_ptPress.x);
                int top = m_rcSource.top - (e.ptMouse.y - m_ptPress.y);
                left = std::clamp(left, 0, std::max(0, m_image.cx - w));
                top = std::clamp(top, 0, std::max(0, m_image.cy - h));
                m_rcSource = UIRect{left, top, left + w, top + h};
                UpdateDesc();
            }
            m_ptPress = e.ptMouse;
        }
        return;
    case UIEvent::ButtonUp: m_bDragging = false; return;
    default: CButtonUI::DoEvent(e);
    }
}

void CHandImgSelectButtonUI::PaintStatusImage(QPainter& p, const QRect& rc) {
    CButtonUI::PaintStatusImage(p, rc);
    if (!m_sDesc.empty()) {
        if (m_bPanning) {
            // Source and destination are the same size: the picture is shown 1:1.
            ImageDesc d = ParseImageDesc(m_sDesc);
            const double s = CPaintManagerUI::GetDPIScale();
            // The picture is drawn from the control's top-left at the source size times the DPI
            // scale, not stretched to rc.
            DrawImage(p, QRect(rc.topLeft(), QSize(int(d.source.Width() * s), int(d.source.Height() * s))), d);
        } else {
            DrawImageDesc(p, rc, m_sDesc);
        }
    }
}

// ---------------------------------------------------------------- RedioMacroButton
void* CRedioMacroButtonUI::GetInterface(std::string_view name) {
    if (EqualsNoCase(name, "RedioMacroButton")) return this;
    return CButtonUI::GetInterface(name);
}

// The image is only stored; StepFade uses it.
void CRedioMacroButtonUI::SetAttribute(std::string_view rawName, std::string_view value) {
    if (EqualsNoCase(rawName, "redioimage")) {
        m_sRedioImage = std::string(value);
        return;
    }
    CButtonUI::SetAttribute(rawName, value);
}

// Bounces the fade between 80 and 255 in steps of 20, clamped at both ends. Example: 240 rising
// gives 255, and the next call turns down to 235; 95 falling gives 80, and the next call turns up
// to 100.
void CRedioMacroButtonUI::StepFade() {
    if (m_sRedioImage.empty()) return;
    if (m_nFade > 254) m_bFadeUp = false;
    else if (m_nFade <= 80) m_bFadeUp = true;
    m_nFade = std::clamp(m_nFade + (m_bFadeUp ? 20 : -20), 80, 255);
    char buf[32];
    std::snprintf(buf, sizeof buf, "fade='%d'", m_nFade);
    SetNormalImage("res='" + m_sRedioImage + "' " + buf);
}

void CRedioMacroButtonUI::DoEvent(TEventUI& event) {
    // Only the blink timer with an image set is taken; any other timer goes to the button.
    if (event.Type == UIEvent::Timer && event.wParam == kBlinkTimer && !m_sRedioImage.empty()) {
        StepFade();
        return;
    }
    CButtonUI::DoEvent(event);
}

// ---------------------------------------------------------------- SelectPanel
namespace {
// A child of the panel's widget that never takes the mouse and paints the band only while the
// panel is selecting.
class BandOverlay : public QWidget {
public:
    BandOverlay(CSelectPanelUI* panel, QWidget* parent) : QWidget(parent), m_panel(panel) {
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setAttribute(Qt::WA_NoSystemBackground);
    }
    CSelectPanelUI* m_panel;

protected:
    void paintEvent(QPaintEvent*) override {
        if (!m_panel || !m_panel->IsSelecting()) return;
        QPainter p(this);
        m_panel->PaintBand(p);
    }
};

// Sees the pointer over key buttons too, so a band may start on a key.
class PanelFilter : public QObject {
public:
    // Maps a child widget's left-button press or release, and any move, into panel coordinates. It
    // returns false so the child still gets the event.
    PanelFilter(CSelectPanelUI* panel) : m_panel(panel) {}
    CSelectPanelUI* m_panel;
    bool eventFilter(QObject* o, QEvent* e) override {
        auto* w = qobject_cast<QWidget*>(o);
        if (!w || !m_panel->HasWidget()) return false;
        if (e->type() == QEvent::MouseButtonPress || e->type() == QEvent::MouseMove ||
            e->type() == QEvent::MouseButtonRelease) {
            auto* me = static_cast<QMouseEvent*>(e);
            if (e->type() != QEvent::MouseMove && me->button() != Qt::LeftButton) return false;
            const QPoint p = w->mapTo(m_panel->GetWidget(), me->position().toPoint());
            const UIEvent t = e->type() == QEvent::MouseButtonPress ? UIEvent::ButtonDown
                              : e->type() == QEvent::MouseMove      ? UIEvent::MouseMove
                                                                    : UIEvent::ButtonUp;
            m_panel->OnPanelMouse(t, UIPoint{p.x(), p.y()});
        }
        return false;
    }
};
} // namespace

// The filter has no QObject parent; the destructor deletes it.
CSelectPanelUI::CSelectPanelUI() : m_filter(new PanelFilter(this)) {}

CSelectPanelUI::~CSelectPanelUI() {
    // Children go first (container), the filter after them.
    for (CControlUI* c : m_items) delete c;
    m_items.clear();
    delete m_filter;
}

void* CSelectPanelUI::GetInterface(std::string_view name) {
    if (EqualsNoCase(name, "SelectPanel")) return this;
    return CVerticalLayoutUI::GetInterface(name);
}

// The overlay starts hidden on top of the panel's widget. With mouse tracking off, Qt sends move
// events only while a button is held.
QWidget* CSelectPanelUI::CreateWidget() {
    QWidget* w = CVerticalLayoutUI::CreateWidget();
    w->setMouseTracking(false);
    m_overlay = new BandOverlay(this, w);
    m_overlay->hide();
    return w;
}

// Each child gets the filter, so a band can start on a key; the overlay is raised above the new
// child.
bool CSelectPanelUI::AddAt(CControlUI* control, int index) {
    if (!CVerticalLayoutUI::AddAt(control, index)) return false;
    control->GetWidget()->installEventFilter(m_filter);
    if (m_overlay) m_overlay->raise();
    return true;
}

void CSelectPanelUI::OnWidgetResized() {
    CVerticalLayoutUI::OnWidgetResized();
    if (m_overlay) m_overlay->setGeometry(GetWidget()->rect());
}

// Normalises the band whatever the drag direction. Example: press (50,40) and current (10,60) give
// {10,40,50,60}.
void CSelectPanelUI::UpdateBand() {
    m_rcBand = UIRect{std::min(m_ptPress.x, m_ptCurrent.x), std::min(m_ptPress.y, m_ptCurrent.y),
                      std::max(m_ptPress.x, m_ptCurrent.x), std::max(m_ptPress.y, m_ptCurrent.y)};
}

// Press arms the drag, the first move starts selecting and shows the overlay, and release ends
// both. A press and release without a move leaves the selection as it was.
void CSelectPanelUI::OnPanelMouse(UIEvent type, UIPoint pt) {
    switch (type) {
    case UIEvent::ButtonDown:
        if (!IsEnabled()) return;
        m_bPressed = true;
        m_bSelecting = false;
        m_ptPress = m_ptCurrent = pt;
        return;
    case UIEvent::MouseMove:
        if (!m_bPressed) return;
        m_bSelecting = true;
        m_ptCurrent = pt;
        UpdateBand();
        if (m_overlay) {
            m_overlay->setGeometry(GetWidget()->rect());
            m_overlay->show();
            m_overlay->raise();
            m_overlay->update();
        }
        return;
    case UIEvent::ButtonUp: {
        const bool selecting = m_bSelecting;
        m_bPressed = m_bSelecting = false;
        if (m_overlay) m_overlay->hide();
        if (!selecting) return;
        // The band includes both corner pixels; one shared pixel selects a key.
        const UIRect band{m_rcBand.left, m_rcBand.top, m_rcBand.right + 1, m_rcBand.bottom + 1};
        // A disabled button is a picture of an LED (its colour shows the effect): never picked.
        for (CControlUI* c : m_items) {
            // Every key button is set to selected or not, so the band replaces the previous
            // selection rather than adding to it.
            if (c->GetClass() != "DeviceKeyButton") continue;
            static_cast<CDeviceKeyButtonUI*>(c)->SetSelected(c->IsEnabled() && c->GetRelativePos().Intersects(band));
        }
        if (m_pManager) m_pManager->SendNotify(this, "click_select_end");
        return;
    }
    default: return;
    }
}

// For press and release, wParam carries the button; only the left one counts. All three mouse
// events are consumed here.
void CSelectPanelUI::DoEvent(TEventUI& event) {
    if (event.Type == UIEvent::ButtonDown || event.Type == UIEvent::MouseMove || event.Type == UIEvent::ButtonUp) {
        if (event.Type == UIEvent::MouseMove || event.wParam == static_cast<uintptr_t>(Qt::LeftButton))
            OnPanelMouse(event.Type, event.ptMouse);
        return;
    }
    CVerticalLayoutUI::DoEvent(event);
}

void CSelectPanelUI::PaintBand(QPainter& p) {
    // QRect built from two corners includes both corner pixels.
    const QRect r(QPoint(m_rcBand.left, m_rcBand.top), QPoint(m_rcBand.right, m_rcBand.bottom));
    p.fillRect(r, ToQColor(theme::kBandFill));
    QPen pen(ToQColor(theme::kBand));
    pen.setWidth(2);
    p.setPen(pen);
    p.setBrush(Qt::NoBrush);
    p.drawRect(r);
}

// ---------------------------------------------------------------- ComboEditContainerElement
void* CComboEditContainerElementUI::GetInterface(std::string_view name) {
    if (EqualsNoCase(name, "ComboEditContainerElement")) return this;
    return CListContainerElementUI::GetInterface(name);
}

void CComboEditContainerElementUI::SetAttribute(std::string_view rawName, std::string_view value) {
    const std::string name = ToLower(rawName);
    // These state images are dropped without effect.
    if (name == "normalimage" || name == "hotimage" || name == "selectedimage") return;
    if (name == "menu") {
        m_bContextMenu = ParseBool(value);
        return;
    }
    CListContainerElementUI::SetAttribute(rawName, value);
}

// Recurses into containers so nested children are watched too. The listener returns false, so the
// notification still goes on to the window; "return" counts only when it comes from the delay
// edit.
void CComboEditContainerElementUI::Watch(CControlUI* c) {
    c->OnNotify.push_back([this, c](TNotifyUI& msg) {
        if (msg.sType == "selectchanged") m_bChanged = true;
        else if (msg.sType == "return" && c == m_delayEdit) m_bChanged = true;
        return false;
    });
    if (auto* box = static_cast<CContainerUI*>(c->GetInterface("Container")))
        for (int i = 0; i < box->GetCount(); ++i) Watch(box->GetItemAt(i));
}

// The built-in layout is built only when no children came from the markup. The looked-up children
// are null when absent.
void CComboEditContainerElementUI::DoInit() {
    if (GetCount() == 0) {
        CDialogBuilder builder;
        builder.Create(kLayout, {}, nullptr, m_pManager, this);
    }
    m_text1 = FindSubControl("text1");
    m_text2 = FindSubControl("text2");
    m_delayEdit = FindSubControl("delay_edit");
    for (CControlUI* c : m_items) Watch(c);
}

// Ctrl with a click on a selected item unselects it; any other click selects it. "itemclick" is
// sent only for a release after a press on this element; Enter activates and sends "return"; the
// context menu notifies only when the menu attribute is set.
void CComboEditContainerElementUI::DoEvent(TEventUI& e) {
    switch (e.Type) {
    case UIEvent::ButtonDown:
        if (IsEnabled()) {
            m_bPressed = true;
            if (m_pOwner) {
                if ((e.wKeyState & kKeyStateControl) && m_bSelected) m_pOwner->UnselectItem(m_iIndex, true);
                else m_pOwner->SelectItem(m_iIndex, true, true);
            }
        }
        return;
    case UIEvent::ButtonUp:
        if (IsEnabled() && m_bPressed && m_pManager) m_pManager->SendNotify(this, "itemclick");
        m_bPressed = false;
        return;
    case UIEvent::KeyDown:
        if (IsEnabled() && (e.wParam == Qt::Key_Return || e.wParam == Qt::Key_Enter)) {
            Activate();
            if (m_pManager) m_pManager->SendNotify(this, "return");
            return;
        }
        break;
    case UIEvent::ContextMenu:
        if (m_bContextMenu && m_pManager) m_pManager->SendNotify(this, "menu", 0, 0);
        return;
    default: break;
    }
    CListContainerElementUI::DoEvent(e);
}

// ---------------------------------------------------------------- ChartView
void* CChartViewUI::GetInterface(std::string_view name) {
    if (EqualsNoCase(name, "ChartView")) return this;
    return CControlUI::GetInterface(name);
}

void CChartViewUI::SetAttribute(std::string_view rawName, std::string_view value) {
    const std::string name = ToLower(rawName);
    // Any view other than "histpgram", case-insensitively, gives the pie. "showhtml" is accepted
    // and ignored.
    if (name == "view") m_bPie = !EqualsNoCase(value, "histpgram");
    else if (name == "shadowimage") m_sShadowImage = std::string(value);
    else if (name == "shadowimageheight") m_nShadowHeight = ParseInt(value);
    else if (name == "pillarimage") m_sPillarImage = std::string(value);
    else if (name == "pillarimagewidth") m_nPillarWidth = ParseInt(value);
    else if (name == "showtext") m_bShowText = ParseBool(value);
    else if (name == "showhtml") {
    } else CControlUI::SetAttribute(rawName, value);
}

void CChartViewUI::AddItem(const std::string& name, double value) {
    m_items.push_back(Item{name, value});
    Invalidate();
}

void CChartViewUI::RemoveAllItems() {
    m_items.clear();
    Invalidate();
}

// Negative values count as 0, and a zero total draws nothing. The pie starts at the top and runs
// clockwise: values 1,1,2 give spans of 90, 90 and 180 degrees.
void CChartViewUI::PaintStatusImage(QPainter& p, const QRect& rc) {
    if (m_items.empty()) return;
    double total = 0, maxv = 0;
    for (const Item& it : m_items) {
        total += std::max(0.0, it.value);
        maxv = std::max(maxv, it.value);
    }
    if (total <= 0) return;
    p.setRenderHint(QPainter::Antialiasing, true);
    constexpr size_t kSeries = std::size(theme::kChartSeries);
    if (m_bPie) {
        const int side = std::min(rc.width(), rc.height());
        const QRect pie(rc.left() + (rc.width() - side) / 2, rc.top() + (rc.height() - side) / 2, side, side);
        double start = 90.0;
        for (size_t i = 0; i < m_items.size(); ++i) {
            const double span = 360.0 * std::max(0.0, m_items[i].value) / total;
            p.setPen(Qt::NoPen);
            p.setBrush(ToQColor(theme::kChartSeries[i % kSeries]));
            p.drawPie(pie, int(start * 16), int(-span * 16));
            start -= span;
        }
        return;
    }
    const int n = static_cast<int>(m_items.size());
    // Example: a 300x200 rect, values 10,5,0 and showtext give a slot of 100, a bar width of 50,
    // room 180 and heights 180, 90 and 0.
    const int slot = rc.width() / std::max(1, n);
    const int barW = m_nPillarWidth > 0 ? m_nPillarWidth : std::max(4, slot / 2);
    for (int i = 0; i < n; ++i) {
        const int room = rc.height() - (m_bShowText ? 20 : 4);
        const int h = maxv > 0 ? int(room * std::max(0.0, m_items[size_t(i)].value) / maxv) : 0;
        const QRect bar(rc.left() + i * slot + (slot - barW) / 2, rc.bottom() + 1 - h, barW, h);
        // A plain fill is used when there is no pillar image or DrawImageDesc returns false.
        if (m_sPillarImage.empty() || !DrawImageDesc(p, bar, m_sPillarImage))
            p.fillRect(bar, ToQColor(theme::kChartSeries[size_t(i) % kSeries]));
        if (m_bShowText) {
            p.setPen(ToQColor(theme::kText));
            p.drawText(QRect(bar.left() - 10, bar.top() - 18, bar.width() + 20, 16), Qt::AlignCenter,
                       QString::fromStdString(m_items[size_t(i)].name));
        }
    }
}

// ---------------------------------------------------------------- Wnd
void* CWndUI::GetInterface(std::string_view name) {
    if (EqualsNoCase(name, "Wnd")) return this;
    return CControlUI::GetInterface(name);
}

void CWndUI::AttachHostedWindow(QWidget* window) {
    m_hosted = window;
    SyncHosted();
}

// Places the hosted window over this control's widget at its size and copies its visibility;
// position and visibility changes call this again.
void CWndUI::SyncHosted() {
    if (!m_hosted || !HasWidget()) return;
    QWidget* self = GetWidget();
    // A child window is placed in its parent's coordinates, a top-level one on the screen.
    const QPoint global = self->mapToGlobal(QPoint(0, 0));
    QPoint origin = global;
    if (!m_hosted->isWindow() && m_hosted->parentWidget()) origin = m_hosted->parentWidget()->mapFromGlobal(global);
    m_hosted->setGeometry(QRect(origin, self->size()));
    m_hosted->setVisible(IsVisible());
}

void CWndUI::SetPos(const QRect& rc) {
    CControlUI::SetPos(rc);
    SyncHosted();
}

void CWndUI::SetVisible(bool visible) {
    CControlUI::SetVisible(visible);
    SyncHosted();
}

void CWndUI::SetInternVisible(bool visible) {
    CControlUI::SetInternVisible(visible);
    SyncHosted();
}

// ---------------------------------------------------------------- CloudShareListItem
void* CCloudShareListItemUI::GetInterface(std::string_view name) {
    if (EqualsNoCase(name, "CloudShareListItemUI")) return this;
    return CListContainerElementUI::GetInterface(name);
}

// ---------------------------------------------------------------- registration
CControlUI* CreateCustomControl(std::string_view tag) {
    if (EqualsNoCase(tag, "CircleProgress")) return new CCircleProgressUI;
    if (EqualsNoCase(tag, "SelectPanel")) return new CSelectPanelUI;
    if (EqualsNoCase(tag, "DeviceKeyButton")) return new CDeviceKeyButtonUI;
    if (EqualsNoCase(tag, "HandImgButton")) return new CHandImgButtonUI;
    if (EqualsNoCase(tag, "HandImgSelectButton")) return new CHandImgSelectButtonUI;
    if (EqualsNoCase(tag, "RedioMacroButton")) return new CRedioMacroButtonUI;
    if (EqualsNoCase(tag, "ComboEditContainerElement")) return new CComboEditContainerElementUI;
    if (EqualsNoCase(tag, "ChartView")) return new CChartViewUI;
    if (EqualsNoCase(tag, "Wnd")) return new CWndUI;
    if (EqualsNoCase(tag, "CloudShareListItemUI")) return new CCloudShareListItemUI;
    return nullptr;
}

// Each lambda captures its name by value, so it stays valid after the loop.
void RegisterCustomControls() {
    for (const char* name :
         {"CircleProgress", "SelectPanel", "DeviceKeyButton", "HandImgButton", "HandImgSelectButton",
          "RedioMacroButton", "ComboEditContainerElement", "ChartView", "Wnd", "CloudShareListItemUI"}) {
        const std::string n = name;
        CControlFactory::GetInstance().RegistControl(n, [n] { return CreateCustomControl(n); });
    }
}

} // namespace ui
