/*
 * Implements the skin's common controls on top of CControlUI: labels that draw padded, aligned
 * text; buttons and options whose images, colours and text follow the hot, pushed, focused,
 * disabled and selected states; and edits, sliders and a colour picker that keep a Qt widget in
 * step with their own fields. Each class reads its own skin attributes in SetAttribute, passes
 * unknown names to its base class and answers its own name in GetInterface. User actions reach the
 * paint manager as named notifications. Options in a group stay mutually exclusive through the
 * manager's option-group lists.
 */
#include "ui/UICommonControls.h"

#include "ui/Theme.h"
#include "ui/UIContainer.h"
#include "ui/UIImage.h"
#include "ui/UIManager.h"
#include "ui/UIResource.h"
#include "ui/UIWidget_p.h"

#include <QAbstractButton>
#include <QLineEdit>
#include <QProxyStyle>
#include <QRegularExpressionValidator>
#include <QSlider>
#include <QTextEdit>
#include <cmath>

namespace ui {

// Only the bits of the chosen direction are replaced, so left|vcenter with "right" becomes
// right|vcenter. Any horizontal word other than "center" or "right" gives left, and any vertical
// word other than "top" or "bottom" gives vcenter.
static int ParseAlign(std::string_view v, int current, bool vertical) {
    const std::string s = ToLower(v);
    if (!vertical) {
        current &= ~(Qt::AlignLeft | Qt::AlignRight | Qt::AlignHCenter);
        if (s == "center") return current | Qt::AlignHCenter;
        if (s == "right") return current | Qt::AlignRight;
        return current | Qt::AlignLeft;
    }
    current &= ~(Qt::AlignTop | Qt::AlignBottom | Qt::AlignVCenter);
    if (s == "top") return current | Qt::AlignTop;
    if (s == "bottom") return current | Qt::AlignBottom;
    return current | Qt::AlignVCenter;
}

// ---------------------------------------------------------------- Label
void* CLabelUI::GetInterface(std::string_view name) {
    if (EqualsNoCase(name, "Label")) return this;
    return CControlUI::GetInterface(name);
}

void CLabelUI::SetAttribute(std::string_view rawName, std::string_view value) {
    const std::string name = ToLower(rawName);
    UIColor c = 0;
    if (name == "textcolor") {
        if (ParseColor(value, c)) SetTextColor(c);
    } else if (name == "disabledtextcolor") {
        if (ParseColor(value, c)) SetDisabledTextColor(c);
    } else if (name == "textpadding") SetTextPadding(ParseRect(value));
    else if (name == "align") {
        // "align" takes either direction: "top", "bottom" and "vcenter" set the vertical part and
        // any other word sets the horizontal part, so align="center" centres horizontally and
        // keeps the vertical part.
        const std::string s = ToLower(value);
        if (s == "top" || s == "bottom" || s == "vcenter") m_align = ParseAlign(value, m_align, true);
        else m_align = ParseAlign(value, m_align, false);
        Invalidate();
    } else if (name == "valign") {
        m_align = ParseAlign(value, m_align, true);
        Invalidate();
    } else if (name == "multiline" || name == "wordbreak") {
        m_bMultiLine = ParseBool(value);
        Invalidate();
    } else if (name == "endellipsis") {
        m_bEndEllipsis = ParseBool(value);
        Invalidate();
    } else CControlUI::SetAttribute(rawName, value);
}

void CLabelUI::DrawText(QPainter& p, const QRect& rc, UIColor color) {
    const std::string text = GetText();
    if (text.empty()) return;
    // Padding is stored in unscaled units and multiplied by the DPI scale here, so a left padding
    // of 4 at scale 1.5 insets the text by 6 pixels.
    const double s = CPaintManagerUI::GetDPIScale();
    const QRect r = rc.adjusted(int(m_rcTextPadding.left * s), int(m_rcTextPadding.top * s),
                                -int(m_rcTextPadding.right * s), -int(m_rcTextPadding.bottom * s));
    // A colour of 0 means unset and takes the theme text colour. In a disabled subtree the
    // disabled colour replaces it, but only when the skin gave one.
    if (color == 0) color = theme::kText;
    if (!IsEnabledInTree() && m_dwDisabledTextColor != 0) color = m_dwDisabledTextColor;
    p.setPen(ToQColor(color));
    // The widget's font is used when there is a widget, so the painted text matches it.
    p.setFont(m_widget ? m_widget->font() : ResolveFont());
    QString qs = QString::fromStdString(text);
    int flags = m_align;
    // Word wrap and the ellipsis exclude each other: with multiline on, endellipsis has no effect.
    if (m_bMultiLine) flags |= Qt::TextWordWrap;
    else if (m_bEndEllipsis) qs = p.fontMetrics().elidedText(qs, Qt::ElideRight, r.width());
    p.drawText(r, flags, qs);
}

// Labels use the normal colour; subclasses pass their state colours to DrawText.
void CLabelUI::PaintText(QPainter& p, const QRect& rc) { DrawText(p, rc, m_dwTextColor); }

// ---------------------------------------------------------------- Button
namespace {
class ButtonWidget : public detail::EventWidget<QAbstractButton> {
public:
    using EventWidget::EventWidget;
    // Fixed at 60x24 whatever the text.
    QSize sizeHint() const override { return QSize(60, 24); }
};
} // namespace

void* CButtonUI::GetInterface(std::string_view name) {
    if (EqualsNoCase(name, "Button")) return this;
    return CLabelUI::GetInterface(name);
}

QWidget* CButtonUI::CreateWidget() {
    auto* w = new ButtonWidget(this);
    w->setAttribute(Qt::WA_Hover, true);
    // Keyboard focus comes only through Tab. Clicks go through the clicked signal to Activate,
    // which sends "click".
    w->setFocusPolicy(Qt::TabFocus);
    QObject::connect(w, &QAbstractButton::clicked, [this] { Activate(); });
    return w;
}

void CButtonUI::ApplyWidgetState() {
    CLabelUI::ApplyWidgetState();
    static_cast<QAbstractButton*>(m_widget.data())->setText(QString::fromStdString(GetText()));
}

void CButtonUI::OnTextChanged() {
    if (m_widget) static_cast<QAbstractButton*>(m_widget.data())->setText(QString::fromStdString(GetText()));
    Invalidate();
}

// A disabled button reports nothing and returns false; COptionUI::Activate builds on this result.
bool CButtonUI::Activate() {
    if (!IsEnabled()) return false;
    if (m_pManager) m_pManager->SendNotify(this, "click");
    return true;
}

bool CButtonUI::IsHot() const {
    // Nothing in a disabled subtree is hot. Otherwise it is hot when the hot flag is set or the
    // widget is under the mouse.
    if (!IsEnabledInTree()) return false;
    return m_bHotState || (m_widget && m_widget->underMouse());
}

bool CButtonUI::IsPushed() const {
    if (!IsEnabledInTree()) return false;
    if (m_bPushedState) return true;
    auto* b = qobject_cast<QAbstractButton*>(m_widget.data());
    return b && b->isDown();
}

void CButtonUI::DoEvent(TEventUI& event) {
    // The hot look depends on the mouse, so entering and leaving repaint the button.
    if (event.Type == UIEvent::MouseEnter || event.Type == UIEvent::MouseLeave) Invalidate();
    CLabelUI::DoEvent(event);
}

void CButtonUI::SetAttribute(std::string_view rawName, std::string_view value) {
    const std::string name = ToLower(rawName);
    const std::string v(value);
    UIColor c = 0;
    if (name == "normalimage") SetNormalImage(v);
    else if (name == "hotimage") SetHotImage(v);
    else if (name == "pushedimage") SetPushedImage(v);
    else if (name == "focusedimage") m_sFocusedImage = v;
    else if (name == "disabledimage") SetDisabledImage(v);
    else if (name == "hotforeimage") m_sHotForeImage = v;
    else if (name == "pushedforeimage") m_sPushedForeImage = v;
    else if (name == "hottextcolor") {
        if (ParseColor(v, c)) m_dwHotTextColor = c;
    } else if (name == "pushedtextcolor") {
        if (ParseColor(v, c)) m_dwPushedTextColor = c;
    } else if (name == "focusedtextcolor") {
        if (ParseColor(v, c)) m_dwFocusedTextColor = c;
    } else if (name == "hotbkcolor") {
        if (ParseColor(v, c)) m_dwHotBkColor = c;
    } else if (name == "pushedbkcolor") {
        if (ParseColor(v, c)) m_dwPushedBkColor = c;
    } else CLabelUI::SetAttribute(rawName, value);
}

void CButtonUI::PaintBkColor(QPainter& p, const QRect& rc) {
    // The state colour is swapped into m_dwBkColor for the base painter and restored afterwards.
    // Pushed beats hot, and a state colour of 0 keeps the normal background.
    const UIColor saved = m_dwBkColor;
    if (IsEnabledInTree()) {
        if (IsPushed() && m_dwPushedBkColor) m_dwBkColor = m_dwPushedBkColor;
        else if (IsHot() && m_dwHotBkColor) m_dwBkColor = m_dwHotBkColor;
    }
    CLabelUI::PaintBkColor(p, rc);
    m_dwBkColor = saved;
}

void CButtonUI::PaintStatusImage(QPainter& p, const QRect& rc) {
    // Image precedence is disabled, then pushed, hot and focused, each used only when set, else
    // the normal image. A disabled button without a disabled image shows its normal image.
    const std::string* img = &m_sNormalImage;
    if (!IsEnabledInTree()) {
        if (!m_sDisabledImage.empty()) img = &m_sDisabledImage;
    } else if (IsPushed() && !m_sPushedImage.empty()) img = &m_sPushedImage;
    else if (IsHot() && !m_sHotImage.empty()) img = &m_sHotImage;
    else if (IsFocused() && !m_sFocusedImage.empty()) img = &m_sFocusedImage;
    if (!img->empty()) DrawImageDesc(p, rc, *img);
    // The fore image is drawn over the status image. IsPushed and IsHot are false when disabled,
    // so a disabled button keeps the plain fore image.
    const std::string* fore = &m_sForeImage;
    if (IsPushed() && !m_sPushedForeImage.empty()) fore = &m_sPushedForeImage;
    else if (IsHot() && !m_sHotForeImage.empty()) fore = &m_sHotForeImage;
    if (!fore->empty()) DrawImageDesc(p, rc, *fore);
}

void CButtonUI::PaintText(QPainter& p, const QRect& rc) {
    // Same precedence as the images, pushed, then hot, then focused; DrawText later maps a 0
    // colour to the theme colour.
    UIColor c = m_dwTextColor;
    if (IsEnabledInTree()) {
        if (IsPushed() && m_dwPushedTextColor) c = m_dwPushedTextColor;
        else if (IsHot() && m_dwHotTextColor) c = m_dwHotTextColor;
        else if (IsFocused() && m_dwFocusedTextColor) c = m_dwFocusedTextColor;
    }
    DrawText(p, rc, c);
}

// ---------------------------------------------------------------- Option
COptionUI::~COptionUI() {
    // The manager's group holds pointers to its members, so the option leaves its group before it
    // is destroyed.
    if (m_pManager && !m_sGroupName.empty()) m_pManager->RemoveOptionGroup(m_sGroupName, this);
}

void* COptionUI::GetInterface(std::string_view name) {
    if (EqualsNoCase(name, "Option")) return this;
    return CButtonUI::GetInterface(name);
}

void COptionUI::SetManager(CPaintManagerUI* manager, CControlUI* parent, bool init) {
    // Moving to another manager first leaves the old manager's group. The group is joined only
    // when the manager really changes to a non-null one.
    if (m_pManager && m_pManager != manager && !m_sGroupName.empty()) m_pManager->RemoveOptionGroup(m_sGroupName, this);
    const bool joined = manager && manager != m_pManager;
    CButtonUI::SetManager(manager, parent, init);
    if (joined && !m_sGroupName.empty()) {
        manager->AddOptionGroup(m_sGroupName, this);
        // Clearing the flag and selecting again makes Selected deselect the group's other members
        // and apply the tab binding, without sending notifications.
        if (m_bSelected) {
            // A layout may mark several options of a group selected: the last one wins.
            bool was = m_bSelected;
            m_bSelected = false;
            Selected(was, false);
        }
    }
}

void COptionUI::SetGroup(const std::string& group) {
    if (group == m_sGroupName) return;
    // Membership changes go through the manager, so the old group no longer deselects this option.
    if (m_pManager && !m_sGroupName.empty()) m_pManager->RemoveOptionGroup(m_sGroupName, this);
    m_sGroupName = group;
    if (m_pManager && !m_sGroupName.empty()) m_pManager->AddOptionGroup(m_sGroupName, this);
    Selected(m_bSelected, false);
}

// Applies the tab binding again for an option that was already selected, in case the bound tab
// layout could not be found when the selection was made.
void COptionUI::DoInit() {
    if (m_bSelected) ApplyBinding();
}

void COptionUI::ApplyBinding() {
    // Does nothing without an index of 0 or more, a layout name and a manager. Values of
    // bindtabindex that do not parse are stored as -1.
    if (m_iBindTabIndex < 0 || m_sBindTabLayoutName.empty() || !m_pManager) return;
    if (auto* tab = ControlCast<CTabLayoutUI>(m_pManager->FindControl(m_sBindTabLayoutName), "TabLayout"))
        tab->SelectItem(m_iBindTabIndex);
}

void COptionUI::Selected(bool selected, bool triggerEvent) {
    // Selecting an option that is already selected does nothing and sends no notification.
    if (m_bSelected == selected) return;
    m_bSelected = selected;
    if (m_bSelected && m_pManager && !m_sGroupName.empty()) {
        if (const auto* group = m_pManager->GetOptionGroup(m_sGroupName)) {
            const auto members = *group; // deselecting may not change the group, but stay safe
            for (CControlUI* c : members) {
                auto* o = static_cast<COptionUI*>(c);
                // When triggerEvent is set, each deselected member sends its own "selectchanged"
                // before this option sends its own.
                if (o != this && o->IsSelected()) o->Selected(false, triggerEvent);
            }
        }
    }
    // Only selecting drives the binding; deselecting leaves the tab layout where it is.
    if (m_bSelected) ApplyBinding();
    if (triggerEvent && m_pManager) m_pManager->SendNotify(this, "selectchanged");
    Invalidate();
}

// A grouped option acts as a radio button, so clicking it while selected changes nothing. An
// ungrouped option toggles like a check box.
bool COptionUI::Activate() {
    if (!CButtonUI::Activate()) return false;
    if (!m_sGroupName.empty()) Selected(true, true);
    else Selected(!m_bSelected, true);
    return true;
}

void COptionUI::SetAttribute(std::string_view rawName, std::string_view value) {
    const std::string name = ToLower(rawName);
    const std::string v(value);
    UIColor c = 0;
    if (name == "group") SetGroup(v);
    else if (name == "selected") Selected(ParseBool(v), false);
    else if (name == "selectedimage") SetSelectedImage(v);
    else if (name == "selectedhotimage") m_sSelectedHotImage = v;
    else if (name == "selectedpushedimage") m_sSelectedPushedImage = v;
    else if (name == "selectedforeimage") m_sSelectedForeImage = v;
    else if (name == "selectedtextcolor") {
        if (ParseColor(v, c)) m_dwSelectedTextColor = c;
    } else if (name == "selectedbkcolor") {
        if (ParseColor(v, c)) m_dwSelectedBkColor = c;
    } else if (name == "bindtabindex") m_iBindTabIndex = ParseInt(v, -1);
    else if (name == "bindtablayoutname") m_sBindTabLayoutName = v;
    else CButtonUI::SetAttribute(rawName, value);
}

void COptionUI::PaintBkColor(QPainter& p, const QRect& rc) {
    // The selected background bypasses CButtonUI, so hot and pushed colours do not override it
    // while the option is selected.
    if (m_bSelected && m_dwSelectedBkColor) {
        const UIColor saved = m_dwBkColor;
        m_dwBkColor = m_dwSelectedBkColor;
        CLabelUI::PaintBkColor(p, rc);
        m_dwBkColor = saved;
        return;
    }
    CButtonUI::PaintBkColor(p, rc);
}

void COptionUI::PaintStatusImage(QPainter& p, const QRect& rc) {
    // While selected, the selected image or its pushed or hot variant is used. If the chosen image
    // is empty, the option is painted like an unselected button, fore image included.
    if (m_bSelected) {
        const std::string* img = &m_sSelectedImage;
        if (IsPushed() && !m_sSelectedPushedImage.empty()) img = &m_sSelectedPushedImage;
        else if (IsHot() && !m_sSelectedHotImage.empty()) img = &m_sSelectedHotImage;
        if (!img->empty()) {
            DrawImageDesc(p, rc, *img);
            // The selected fore image replaces the ordinary one only when it is set.
            const std::string& fore = m_sSelectedForeImage.empty() ? m_sForeImage : m_sSelectedForeImage;
            if (!fore.empty()) DrawImageDesc(p, rc, fore);
            return;
        }
    }
    CButtonUI::PaintStatusImage(p, rc);
}

void COptionUI::PaintText(QPainter& p, const QRect& rc) {
    if (m_bSelected && m_dwSelectedTextColor) {
        DrawText(p, rc, m_dwSelectedTextColor);
        return;
    }
    CButtonUI::PaintText(p, rc);
}

void* CCheckBoxUI::GetInterface(std::string_view name) {
    if (EqualsNoCase(name, "CheckBox")) return this;
    return COptionUI::GetInterface(name);
}

void CCheckBoxUI::PaintStatusImage(QPainter& p, const QRect& rc) {
    // Any normal or selected image in the skin means the skin draws the box.
    if (!m_sNormalImage.empty() || !m_sSelectedImage.empty()) {
        COptionUI::PaintStatusImage(p, rc);
        return;
    }
    // No images in the skin: a plain box with a tick, left of the text.
    const int side = std::min(rc.height() - 4, int(16 * CPaintManagerUI::GetDPIScale()));
    const QRect box(rc.left() + 2, rc.top() + (rc.height() - side) / 2, side, side);
    p.setRenderHint(QPainter::Antialiasing, true);
    p.setPen(QPen(ToQColor(IsEnabledInTree() ? theme::kBoxFrame : theme::kBoxFrameDisabled), 1.5));
    p.setBrush(m_bSelected ? ToQColor(theme::kAccent) : QColor(Qt::transparent));
    // The half-pixel inset keeps the 1.5-pixel pen inside the box.
    p.drawRoundedRect(QRectF(box).adjusted(0.5, 0.5, -0.5, -0.5), 3, 3);
    if (m_bSelected) {
        p.setPen(QPen(Qt::white, 2));
        // The tick points are fractions of the side, so the tick scales with the box.
        const QPointF a(box.left() + side * 0.22, box.top() + side * 0.52);
        const QPointF b(box.left() + side * 0.43, box.top() + side * 0.72);
        const QPointF c(box.left() + side * 0.78, box.top() + side * 0.30);
        p.drawLine(a, b);
        p.drawLine(b, c);
    }
    // Without a left padding from the skin, the text moves past the box, e.g. side 16 gives a
    // padding of 24. Only a zero padding is replaced, so a value from the skin stays.
    if (m_rcTextPadding.left == 0) m_rcTextPadding.left = side + 8;
}

// ---------------------------------------------------------------- Edit
void* CEditUI::GetInterface(std::string_view name) {
    if (EqualsNoCase(name, "Edit")) return this;
    return CLabelUI::GetInterface(name);
}

QWidget* CEditUI::CreateWidget() {
    auto* w = new detail::EventWidget<QLineEdit>(this);
    w->customPaint = false;
    // textEdited fires only for user edits and not for setText, so the stored text and the
    // "textchanged" notification follow typing alone.
    QObject::connect(w, &QLineEdit::textEdited, [this](const QString& t) {
        m_sText = t.toStdString();
        if (m_pManager) m_pManager->SendNotify(this, "textchanged");
    });
    QObject::connect(w, &QLineEdit::returnPressed, [this] {
        if (m_pManager) m_pManager->SendNotify(this, "return");
    });
    return w;
}

void CEditUI::ApplyWidgetState() {
    CLabelUI::ApplyWidgetState();
    auto* e = static_cast<QLineEdit*>(m_widget.data());
    e->setMaxLength(m_iMaxChar);
    e->setReadOnly(m_bReadOnly);
    e->setEchoMode(m_bPassword ? QLineEdit::Password : QLineEdit::Normal);
    // Allows digits only; an empty text still matches the pattern.
    if (m_bNumberOnly) e->setValidator(new QRegularExpressionValidator(QRegularExpression("[0-9]*"), e));
    e->setAlignment(Qt::Alignment(m_align));
    OnTextChanged();
    ApplyStyle();
}

void CEditUI::ApplyStyle() {
    if (!m_widget) return;
    // Zero colours fall back to the theme. The border is at least 1 px, and both sides get the
    // scaled left text padding plus 2, e.g. a left padding of 4 at scale 1.5 gives 8px.
    const UIColor bk = m_dwBkColor ? m_dwBkColor : theme::kSurface;
    const UIColor fg = m_dwTextColor ? m_dwTextColor : theme::kText;
    const UIColor border = m_dwBorderColor ? m_dwBorderColor : theme::kBorder;
    const double s = CPaintManagerUI::GetDPIScale();
    std::string css = "QLineEdit{background:" + CssColor(bk) + ";color:" + CssColor(fg) +
                      ";border:" + std::to_string(std::max(1, m_nBorderSize)) + "px solid " + CssColor(border) +
                      ";border-radius:3px;padding:0 " + std::to_string(int(m_rcTextPadding.left * s) + 2) +
                      "px;selection-background-color:" + CssColor(theme::kAccent) +
                      ";}QLineEdit:focus{border-color:" + CssColor(theme::kAccent) +
                      ";}QLineEdit:disabled{color:" + CssColor(theme::kDisabledText) + ";}";
    m_widget->setStyleSheet(QString::fromStdString(css));
}

void CEditUI::OnTextChanged() {
    if (!m_widget) return;
    auto* e = static_cast<QLineEdit*>(m_widget.data());
    // A resource-text edit's hint is a language key too, so it follows the language; the
    // hint stays out of the text the user types.
    const std::string prompt = m_bResourceText ? CResourceManager::GetInstance().GetText(m_sPrompt) : m_sPrompt;
    // An empty prompt clears the placeholder, also in resource-text mode.
    e->setPlaceholderText(m_sPrompt.empty() ? QString() : QString::fromStdString(prompt));
    // CLabelUI::GetText reads the stored text. This class's own GetText would read the widget back
    // and always match.
    const QString t = QString::fromStdString(CLabelUI::GetText());
    // Only a text that differs is written, because setText moves the cursor to the end and clears
    // the undo history.
    if (e->text() != t) {
        const QSignalBlocker block(e);
        e->setText(t);
    }
}

std::string CEditUI::GetText() const {
    // While the widget exists it holds the current text; the stored text is read only before the
    // widget is created.
    if (m_widget) return static_cast<QLineEdit*>(m_widget.data())->text().toStdString();
    return CLabelUI::GetText();
}

void CEditUI::SetText(const std::string& text) {
    m_sText = text;
    OnTextChanged();
}

void CEditUI::SetMaxChar(int n) {
    m_iMaxChar = n;
    if (m_widget) static_cast<QLineEdit*>(m_widget.data())->setMaxLength(n);
}

void CEditUI::SetReadOnly(bool ro) {
    m_bReadOnly = ro;
    if (m_widget) static_cast<QLineEdit*>(m_widget.data())->setReadOnly(ro);
}

void CEditUI::SetNumberOnly(bool only) {
    m_bNumberOnly = only;
    if (!m_widget) return;
    auto* e = static_cast<QLineEdit*>(m_widget.data());
    e->setValidator(only ? new QRegularExpressionValidator(QRegularExpression("[0-9]*"), e) : nullptr);
}

void CEditUI::SetPasswordMode(bool on) {
    m_bPassword = on;
    if (m_widget) static_cast<QLineEdit*>(m_widget.data())->setEchoMode(on ? QLineEdit::Password : QLineEdit::Normal);
}

void CEditUI::SetSel(int start, int end) {
    if (!m_widget) return;
    auto* e = static_cast<QLineEdit*>(m_widget.data());
    // A negative end selects to the end of the text, so SetSel(0, -1) selects everything. Without
    // a widget the call does nothing.
    if (end < 0) end = e->text().size();
    e->setSelection(start, end - start);
}

void CEditUI::SetAttribute(std::string_view rawName, std::string_view value) {
    const std::string name = ToLower(rawName);
    // A maxchar that does not parse becomes 255.
    if (name == "maxchar") SetMaxChar(ParseInt(value, 255));
    else if (name == "readonly") SetReadOnly(ParseBool(value));
    else if (name == "numberonly") SetNumberOnly(ParseBool(value));
    else if (name == "password") SetPasswordMode(ParseBool(value));
    else if (name == "prompttext") {
        m_sPrompt = std::string(value);
        OnTextChanged();
    } else {
        CLabelUI::SetAttribute(rawName, value);
        // The edit's look lives in its style sheet, so attributes baked into the sheet rebuild it
        // after the base class has stored them.
        if (name == "bkcolor" || name == "textcolor" || name == "bordercolor" || name == "textpadding") ApplyStyle();
        if (name == "align" && m_widget) static_cast<QLineEdit*>(m_widget.data())->setAlignment(Qt::Alignment(m_align));
    }
}

// ---------------------------------------------------------------- RichEdit
void* CRichEditUI::GetInterface(std::string_view name) {
    if (EqualsNoCase(name, "RichEdit")) return this;
    return CLabelUI::GetInterface(name);
}

QWidget* CRichEditUI::CreateWidget() {
    auto* w = new detail::EventWidget<QTextEdit>(this);
    w->customPaint = false;
    // Pasted or typed formatting is dropped, so the control holds plain text only.
    w->setAcceptRichText(false);
    // textChanged also fires for changes made by code, which is why OnTextChanged blocks signals
    // while it writes text.
    QObject::connect(w, &QTextEdit::textChanged, [this, w] {
        m_sText = w->toPlainText().toStdString();
        if (m_pManager) m_pManager->SendNotify(this, "textchanged");
    });
    return w;
}

void CRichEditUI::ApplyWidgetState() {
    CLabelUI::ApplyWidgetState();
    auto* e = static_cast<QTextEdit*>(m_widget.data());
    e->setReadOnly(m_bReadOnly);
    const UIColor bk = m_dwBkColor ? m_dwBkColor : theme::kSurface;
    const UIColor fg = m_dwTextColor ? m_dwTextColor : theme::kText;
    e->setStyleSheet(QString::fromStdString("QTextEdit{background:" + CssColor(bk) + ";color:" + CssColor(fg) +
                                            ";border:1px solid " + CssColor(theme::kBorder) + ";border-radius:3px;}"));
    OnTextChanged();
}

void CRichEditUI::OnTextChanged() {
    if (!m_widget) return;
    auto* e = static_cast<QTextEdit*>(m_widget.data());
    const QString t = QString::fromStdString(CLabelUI::GetText());
    if (e->toPlainText() != t) {
        const QSignalBlocker block(e);
        e->setPlainText(t);
    }
}

std::string CRichEditUI::GetText() const {
    if (m_widget) return static_cast<QTextEdit*>(m_widget.data())->toPlainText().toStdString();
    return CLabelUI::GetText();
}

void CRichEditUI::SetText(const std::string& text) {
    m_sText = text;
    OnTextChanged();
}

// Replaces the whole text with the old text plus the addition.
void CRichEditUI::AppendText(const std::string& text) { SetText(GetText() + text); }

void CRichEditUI::SetReadOnly(bool ro) {
    m_bReadOnly = ro;
    if (m_widget) static_cast<QTextEdit*>(m_widget.data())->setReadOnly(ro);
}

void CRichEditUI::SetAttribute(std::string_view rawName, std::string_view value) {
    const std::string name = ToLower(rawName);
    if (name == "readonly") SetReadOnly(ParseBool(value));
    else if (name == "wantreturn") m_bWantReturn = ParseBool(value);
    else if (name == "multiline" || name == "rich" || name == "vscrollbar" || name == "autovscroll") {
    } else CLabelUI::SetAttribute(rawName, value);
}

// ---------------------------------------------------------------- Progress
void* CProgressUI::GetInterface(std::string_view name) {
    if (EqualsNoCase(name, "Progress")) return this;
    return CLabelUI::GetInterface(name);
}

void CProgressUI::SetMinValue(int v) {
    m_nMin = v;
    Invalidate();
}
void CProgressUI::SetMaxValue(int v) {
    m_nMax = v;
    Invalidate();
}
void CProgressUI::SetValue(int v) {
    // An unchanged value skips the repaint.
    if (v == m_nValue) return;
    m_nValue = v;
    Invalidate();
}

void CProgressUI::SetAttribute(std::string_view rawName, std::string_view value) {
    const std::string name = ToLower(rawName);
    UIColor c = 0;
    if (name == "min") SetMinValue(ParseInt(value));
    else if (name == "max") SetMaxValue(ParseInt(value));
    else if (name == "value") SetValue(ParseInt(value));
    else if (name == "hor") m_bHorizontal = ParseBool(value);
    else if (name == "forecolor") {
        if (ParseColor(value, c)) SetForeColor(c);
    } else if (name == "isstretchfore") {
    } else CLabelUI::SetAttribute(rawName, value);
}

void CProgressUI::PaintStatusImage(QPainter& p, const QRect& rc) {
    // An empty or inverted range draws no bar.
    if (m_nMax <= m_nMin) return;
    // With min 0, max 200 and value 50, f is 0.25, which gives a 25-pixel bar in a 100-pixel-wide
    // horizontal control. Vertical bars grow from the bottom; the +1 is there because
    // QRect::bottom() is the last pixel row.
    const double f = std::clamp(double(m_nValue - m_nMin) / double(m_nMax - m_nMin), 0.0, 1.0);
    QRect fore = rc;
    if (m_bHorizontal) fore.setWidth(int(rc.width() * f));
    else fore.setTop(rc.bottom() + 1 - int(rc.height() * f));
    if (fore.isEmpty()) return;
    if (m_dwForeColor) {
        p.setRenderHint(QPainter::Antialiasing, true);
        p.setPen(Qt::NoPen);
        p.setBrush(ToQColor(m_dwForeColor));
        // Rounded ends use half the shorter side as radius whenever the skin sets any horizontal
        // border rounding.
        const double r = std::min(fore.height(), fore.width()) / 2.0;
        if (m_cxyBorderRound.cx > 0) p.drawRoundedRect(fore, r, r);
        else p.drawRect(fore);
    }
    if (!m_sForeImage.empty()) {
        p.save();
        // The fore image is laid out over the whole control and clipped to the filled part, so
        // growing values reveal more of it rather than squeezing it.
        p.setClipRect(fore);
        DrawImageDesc(p, rc, m_sForeImage);
        p.restore();
    }
}

// ---------------------------------------------------------------- Slider
namespace {
// Clicking the groove moves the thumb there (the skin's sliders have no page steps).
class SliderStyle : public QProxyStyle {
public:
    // Returning the left button for SH_Slider_AbsoluteSetButtons makes a left click jump the value
    // to the click point.
    int styleHint(StyleHint hint, const QStyleOption* opt, const QWidget* w, QStyleHintReturn* ret) const override {
        if (hint == QStyle::SH_Slider_AbsoluteSetButtons) return Qt::LeftButton;
        return QProxyStyle::styleHint(hint, opt, w, ret);
    }
};
} // namespace

void* CSliderUI::GetInterface(std::string_view name) {
    if (EqualsNoCase(name, "Slider")) return this;
    return CProgressUI::GetInterface(name);
}

QWidget* CSliderUI::CreateWidget() {
    // Starts horizontal; SyncWidget later sets the skin's orientation, range and value.
    auto* w = new detail::EventWidget<QSlider>(this, Qt::Horizontal);
    // One style object is created on first use and shared by every slider.
    static SliderStyle* style = new SliderStyle;
    w->setStyle(style);
    w->setAttribute(Qt::WA_Hover, true);
    // Tracking makes valueChanged fire continuously while the thumb is dragged.
    w->setTracking(true);
    QObject::connect(w, &QSlider::valueChanged, [this, w](int v) {
        m_nValue = v;
        Invalidate();
        if (!m_pManager) return;
        // While the thumb is dragged the value only "moves"; the release reports it.
        m_pManager->SendNotify(this, w->isSliderDown() ? "movevaluechanged" : "valuechanged");
    });
    // Sent after the drag's last "movevaluechanged", so listeners that ignore moves still get the
    // final value.
    QObject::connect(w, &QSlider::sliderReleased, [this] {
        if (m_pManager) m_pManager->SendNotify(this, "valuechanged");
    });
    return w;
}

void CSliderUI::ApplyWidgetState() {
    CProgressUI::ApplyWidgetState();
    SyncWidget();
}

void CSliderUI::SyncWidget() {
    if (!m_widget) return;
    auto* s = static_cast<QSlider*>(m_widget.data());
    // Signals are blocked, so pushing stored values into the widget sends no notifications.
    const QSignalBlocker block(s);
    s->setOrientation(m_bHorizontal ? Qt::Horizontal : Qt::Vertical);
    // An inverted range collapses to its minimum. The widget clamps the value into the range and
    // the result is read back, so range 0..10 with value 15 leaves 10 in m_nValue.
    s->setRange(m_nMin, std::max(m_nMin, m_nMax));
    s->setSingleStep(m_nStep);
    s->setPageStep(m_nStep);
    s->setValue(m_nValue);
    m_nValue = s->value();
}

void CSliderUI::SetMinValue(int v) {
    m_nMin = v;
    SyncWidget();
    Invalidate();
}
void CSliderUI::SetMaxValue(int v) {
    m_nMax = v;
    SyncWidget();
    Invalidate();
}
void CSliderUI::SetValue(int v) {
    // Clamped here too, so the stored value is in range even before the widget exists.
    m_nValue = std::clamp(v, m_nMin, std::max(m_nMin, m_nMax));
    SyncWidget();
    Invalidate();
}
void CSliderUI::SetChangeStep(int step) {
    // A step below 1 becomes 1; it is used for both single and page steps.
    m_nStep = std::max(1, step);
    SyncWidget();
}

void CSliderUI::SetAttribute(std::string_view rawName, std::string_view value) {
    const std::string name = ToLower(rawName);
    UIColor c = 0;
    if (name == "thumbimage") m_sThumbImage = std::string(value);
    else if (name == "thumbhotimage") m_sThumbHotImage = std::string(value);
    else if (name == "thumbpushedimage") m_sThumbPushedImage = std::string(value);
    else if (name == "thumbsize") m_szThumb = ParseSize(value);
    else if (name == "thumbcolor") {
        if (ParseColor(value, c)) m_dwThumbColor = c;
    } else if (name == "step") SetChangeStep(ParseInt(value, 1));
    else if (name == "sendmove") {
    } else {
        CProgressUI::SetAttribute(rawName, value);
        // The base class stores these values, then the widget is brought in line with them.
        if (name == "min" || name == "max" || name == "value" || name == "hor") SyncWidget();
    }
}

QRect CSliderUI::GetThumbRect(const QRect& rc) const {
    const double s = CPaintManagerUI::GetDPIScale();
    // The thumb slides within the control so it never sticks out: width 200, thumb 20 and f 0.5
    // give x = left + 90. Vertical thumbs move up from the bottom as the value grows.
    const int tw = int(m_szThumb.cx * s), th = int(m_szThumb.cy * s);
    const double f = m_nMax > m_nMin ? std::clamp(double(m_nValue - m_nMin) / (m_nMax - m_nMin), 0.0, 1.0) : 0.0;
    if (m_bHorizontal) {
        const int x = rc.left() + int((rc.width() - tw) * f);
        return QRect(x, rc.top() + (rc.height() - th) / 2, tw, th);
    }
    const int y = rc.bottom() + 1 - th - int((rc.height() - th) * f);
    return QRect(rc.left() + (rc.width() - tw) / 2, y, tw, th);
}

QRect CSliderUI::GetTrackRect(const QRect& rc, const std::string& image) const {
    const QPixmap pm = LoadSkinImage(ParseImageDesc(image).file);
    // An image that cannot be loaded uses the whole control; an image thinner than the control is
    // centred across the slider's direction.
    if (pm.isNull()) return rc;
    if (m_bHorizontal && pm.height() < rc.height())
        return QRect(rc.left(), rc.top() + (rc.height() - pm.height()) / 2, rc.width(), pm.height());
    if (!m_bHorizontal && pm.width() < rc.width())
        return QRect(rc.left() + (rc.width() - pm.width()) / 2, rc.top(), pm.width(), rc.height());
    return rc;
}

void CSliderUI::PaintBkImage(QPainter& p, const QRect& rc) {
    if (!m_sBkImage.empty()) DrawImageDesc(p, GetTrackRect(rc, m_sBkImage), m_sBkImage);
}

void CSliderUI::PaintStatusImage(QPainter& p, const QRect& rc) {
    const QRect thumb = GetThumbRect(rc);
    const bool hasImages = !m_sBkImage.empty() || !m_sForeImage.empty();
    if (!hasImages) {
        // A groove with the filled part in the accent colour.
        p.setRenderHint(QPainter::Antialiasing, true);
        p.setPen(Qt::NoPen);
        // The groove is a fifth of the control's height thick, at least 4. It is inset by half a
        // thumb at each end so the thumb centre runs along it, and the fill ends at the thumb
        // centre.
        const int gh = std::max(4, rc.height() / 5);
        QRect groove =
            m_bHorizontal
                ? QRect(rc.left() + thumb.width() / 2, rc.center().y() - gh / 2, rc.width() - thumb.width(), gh)
                : QRect(rc.center().x() - gh / 2, rc.top() + thumb.height() / 2, gh, rc.height() - thumb.height());
        p.setBrush(ToQColor(theme::kBorder));
        p.drawRoundedRect(groove, gh / 2.0, gh / 2.0);
        QRect fill = groove;
        if (m_bHorizontal) fill.setRight(thumb.center().x());
        else fill.setTop(thumb.center().y());
        p.setBrush(ToQColor(m_dwForeColor ? m_dwForeColor : theme::kAccent));
        p.drawRoundedRect(fill, gh / 2.0, gh / 2.0);
    } else {
        // With images, only the fore image is drawn here, clipped to the part before the thumb
        // centre; PaintBkImage draws the background image.
        QRect fore = rc;
        if (m_bHorizontal) fore.setRight(thumb.center().x());
        else fore.setTop(thumb.center().y());
        if (!m_sForeImage.empty()) {
            p.save();
            p.setClipRect(fore);
            DrawImageDesc(p, GetTrackRect(rc, m_sForeImage), m_sForeImage);
            p.restore();
        }
    }
    const std::string* img = &m_sThumbImage;
    auto* s = qobject_cast<QSlider*>(m_widget.data());
    // The pushed image is used while dragging and the hot image when enabled and under the mouse;
    // otherwise the normal thumb image.
    if (s && s->isSliderDown() && !m_sThumbPushedImage.empty()) img = &m_sThumbPushedImage;
    else if (IsEnabledInTree() && m_widget && m_widget->underMouse() && !m_sThumbHotImage.empty())
        img = &m_sThumbHotImage;
    // A missing thumb image, or one that fails to draw, gives a circle in the thumb colour with an
    // accent rim.
    if (img->empty() || !DrawImageDesc(p, thumb, *img)) {
        p.setRenderHint(QPainter::Antialiasing, true);
        p.setPen(QPen(ToQColor(theme::kAccent), 2));
        p.setBrush(ToQColor(m_dwThumbColor ? m_dwThumbColor : theme::kThumb));
        p.drawEllipse(QRectF(thumb).adjusted(1, 1, -1, -1));
    }
}

// ---------------------------------------------------------------- ColorPalette
void* CColorPaletteUI::GetInterface(std::string_view name) {
    if (EqualsNoCase(name, "ColorPalette")) return this;
    return CControlUI::GetInterface(name);
}

void CColorPaletteUI::SetAttribute(std::string_view rawName, std::string_view value) {
    const std::string name = ToLower(rawName);
    // A palletheight of 0 lets the field take whatever height the bar and a 4-pixel gap leave;
    // barheight falls back to 12.
    if (name == "palletheight") m_nPalletHeight = ParseInt(value);
    else if (name == "barheight") m_nBarHeight = ParseInt(value, 12);
    else if (name == "thumbimage") {
    } else CControlUI::SetAttribute(rawName, value);
}

// Hue, saturation and value are kept as fractions from 0 to 1; the colour built from them is fully
// opaque.
UIColor CColorPaletteUI::GetSelectColor() const {
    return FromQColor(QColor::fromHsvF(float(m_h), float(m_s), float(m_v)));
}

void CColorPaletteUI::SetSelectColor(UIColor color) {
    // Alpha is ignored. Qt reports a hue of -1 for greys, so the previous hue is kept and the hue
    // marker does not jump.
    const QColor c = ToQColor(WithAlpha(color, 0xFF));
    float h = 0, s = 0, v = 0;
    c.getHsvF(&h, &s, &v);
    if (h >= 0) m_h = h;
    m_s = s;
    m_v = v;
    Invalidate();
}

void CColorPaletteUI::PickAt(UIPoint pt) {
    if (!m_widget) return;
    const QRect rc = m_widget->rect();
    const double scale = CPaintManagerUI::GetDPIScale();
    const int bar = int(m_nBarHeight * scale);
    // Uses the same layout as DoEvent and PaintStatusImage: the field on top and the hue bar at
    // the bottom.
    const int fieldH = m_nPalletHeight > 0 ? int(m_nPalletHeight * scale) : rc.height() - bar - 4;
    // x becomes a fraction of the width, so x 50 in a 101-pixel-wide control gives 0.5.
    const double fx = std::clamp(double(pt.x) / std::max(1, rc.width() - 1), 0.0, 1.0);
    if (m_drag == 2) {
        // A hue-bar drag sets only the hue, kept just below 1 like the bar's last gradient stop. A
        // field drag sets saturation from x and value from y, with value 1 at the top.
        m_h = std::min(fx, 0.999);
    } else {
        m_s = fx;
        m_v = 1.0 - std::clamp(double(pt.y) / std::max(1, fieldH - 1), 0.0, 1.0);
    }
    Invalidate();
}

void CColorPaletteUI::DoEvent(TEventUI& event) {
    // A disabled palette, or one without a widget, takes no drags and passes every event to the
    // base class.
    if (!IsEnabled() || !m_widget) {
        CControlUI::DoEvent(event);
        return;
    }
    const double scale = CPaintManagerUI::GetDPIScale();
    const int bar = int(m_nBarHeight * scale);
    const int fieldH = m_nPalletHeight > 0 ? int(m_nPalletHeight * scale) : m_widget->height() - bar - 4;
    switch (event.Type) {
    case UIEvent::ButtonDown:
        // A press above fieldH starts a field drag (1); any other press, the gap included, starts
        // a hue drag (2). m_drag stays set until the button is released.
        m_drag = event.ptMouse.y < fieldH ? 1 : 2;
        PickAt(event.ptMouse);
        return;
    case UIEvent::MouseMove:
        if (m_drag) PickAt(event.ptMouse);
        return;
    case UIEvent::ButtonUp:
        if (m_drag) {
            PickAt(event.ptMouse);
            m_drag = 0;
            // The colour is sent once per drag, on release, and not while the mouse moves.
            if (m_pManager) m_pManager->SendNotify(this, "colorchanged", GetSelectColor());
        }
        return;
    default: CControlUI::DoEvent(event);
    }
}

void CColorPaletteUI::PaintStatusImage(QPainter& p, const QRect& rc) {
    const double scale = CPaintManagerUI::GetDPIScale();
    const int bar = int(m_nBarHeight * scale);
    const int fieldH = m_nPalletHeight > 0 ? int(m_nPalletHeight * scale) : rc.height() - bar - 4;
    const QRect field(rc.left(), rc.top(), rc.width(), fieldH);
    // Saturation runs from white to the pure hue left to right, then a transparent-to-black
    // overlay darkens it towards the bottom to show value.
    QLinearGradient sat(field.topLeft(), field.topRight());
    sat.setColorAt(0, Qt::white);
    sat.setColorAt(1, QColor::fromHsvF(float(m_h), 1.0f, 1.0f));
    p.fillRect(field, sat);
    QLinearGradient val(field.topLeft(), field.bottomLeft());
    val.setColorAt(0, QColor(0, 0, 0, 0));
    val.setColorAt(1, QColor(0, 0, 0, 255));
    p.fillRect(field, val);
    const QRect hue(rc.left(), rc.bottom() + 1 - bar, rc.width(), bar);
    QLinearGradient hg(hue.topLeft(), hue.topRight());
    // Seven stops around the hue circle, with the last one kept just below 1.
    for (int i = 0; i <= 6; ++i) hg.setColorAt(i / 6.0, QColor::fromHsvF(std::min(0.999f, i / 6.0f), 1.0f, 1.0f));
    p.fillRect(hue, hg);
    p.setRenderHint(QPainter::Antialiasing, true);
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(Qt::white, 2));
    // The ring marks the current saturation and value, and a 4-pixel bar marks the hue.
    const QPointF mark(field.left() + m_s * (field.width() - 1), field.top() + (1.0 - m_v) * (field.height() - 1));
    p.drawEllipse(mark, 5, 5);
    const double hx = hue.left() + m_h * (hue.width() - 1);
    p.drawRect(QRectF(hx - 2, hue.top(), 4, hue.height()));
}

} // namespace ui
