/*
 * Checks whether the text a control shows fits the pixels its Qt widget gives it. TextMisses picks
 * a measure by control kind (combo, then edit, then label) and measures in the widget's font with
 * QFontMetrics. It reports each overflow with its need and its room. ShownControls collects the
 * visible controls of a tree in pre-order, so a caller can run TextMisses over every one of them.
 */
#include "ui/UITextFit.h"

#include "ui/UICommonControls.h"
#include "ui/UIContainer.h"
#include "ui/UIList.h"
#include "ui/UIManager.h"

#include <QComboBox>
#include <QFontMetrics>
#include <QWidget>

#include <algorithm>

namespace ui {

namespace {

// The label's layout settings are its own business; the fit check reads them through
// member pointers instead of widening the controls' interface for one test tool.
struct LabelAccess : CLabelUI {
    // &LabelAccess::m_x names a member declared in CLabelUI, so the pointer's type is a pointer to
    // a CLabelUI member and applies to any label through label->*ptr.
    static constexpr auto padding = &LabelAccess::m_rcTextPadding;
    static constexpr auto multiLine = &LabelAccess::m_bMultiLine;
    static constexpr auto endEllipsis = &LabelAccess::m_bEndEllipsis;
};
struct ButtonAccess : CButtonUI {
    static constexpr auto normalImage = &ButtonAccess::m_sNormalImage;
};
struct OptionAccess : COptionUI {
    static constexpr auto selectedImage = &OptionAccess::m_sSelectedImage;
};
struct EditAccess : CEditUI {
    static constexpr auto borderSize = &EditAccess::m_nBorderSize;
};

// True only when c and every ancestor are visible. A null start counts as shown.
bool ShownInTree(const CControlUI* c) {
    for (; c; c = c->GetParent())
        if (!c->IsVisible()) return false;
    return true;
}

std::vector<TextMiss> LabelMisses(CLabelUI* label, QWidget* w) {
    const std::string text = label->GetText();
    // Text drawn with an end ellipsis is cut on purpose, so it is never reported.
    if (text.empty() || label->*LabelAccess::endEllipsis) return {};
    const double s = CPaintManagerUI::GetDPIScale();
    UIRect pad = label->*LabelAccess::padding;
    // A check box without images draws its own box left of the text (as it paints).
    if (auto* box = ControlCast<CCheckBoxUI>(label, "CheckBox"); box && pad.left == 0) {
        if ((box->*ButtonAccess::normalImage).empty() && (box->*OptionAccess::selectedImage).empty())
            pad.left = std::min(w->height() - 4, int(16 * s)) + 8;
    }
    // Padding is stored unscaled: a left padding of 10 at scale 1.5 trims 15 px.
    const QRect room =
        w->rect().adjusted(int(pad.left * s), int(pad.top * s), -int(pad.right * s), -int(pad.bottom * s));
    const QFontMetrics fm(w->font());
    const QString qs = QString::fromStdString(text);
    if (label->*LabelAccess::multiLine) {
        // Wrapped text is laid out in the room's width with an effectively unbounded height, so
        // the result's height is what the text needs.
        const QRect need = fm.boundingRect(QRect(0, 0, room.width(), 100000), Qt::TextWordWrap, qs);
        if (need.height() <= room.height() && need.width() <= room.width()) return {};
        // For wrapped text, need and room are heights; for single-line text they are widths.
        return {{label, text, need.height(), room.height()}};
    }
    const int need = fm.horizontalAdvance(qs);
    if (need <= room.width()) return {};
    return {{label, text, need, room.width()}};
}

std::vector<TextMiss> EditMisses(CEditUI* edit, QWidget* w) {
    const std::string text = edit->GetText();
    if (text.empty()) return {};
    const double s = CPaintManagerUI::GetDPIScale();
    // Border, the style's side padding (as CEditUI::ApplyStyle sets it) and the line edit's own margins.
    const int border = std::max(1, edit->*EditAccess::borderSize);
    // Example: border 1 and padding 4 at scale 1 give 1 + 4 + 2 + 2 = 9 px per side, so a 100 px
    // edit leaves 82 px.
    const int side = border + int((edit->*LabelAccess::padding).left * s) + 2 + 2;
    const int room = w->width() - 2 * side;
    const int need = QFontMetrics(w->font()).horizontalAdvance(QString::fromStdString(text));
    if (need <= room) return {};
    return {{edit, text, need, room}};
}

std::vector<TextMiss> ComboMisses(CComboUI* combo, QWidget* w) {
    auto* box = qobject_cast<QComboBox*>(w);
    // A combo whose widget is not a QComboBox reports nothing.
    if (!box) return {};
    // Border, the style's 6 px padding each side and the 18 px drop-down arrow.
    const int room = w->width() - 2 - 12 - 18;
    const QFontMetrics fm(w->font());
    std::vector<TextMiss> misses;
    for (int i = 0; i < box->count(); ++i) {
        const int need = fm.horizontalAdvance(box->itemText(i));
        // Every item is checked, not only the one shown, since any of them can be selected.
        if (need > room) misses.push_back({combo, box->itemText(i).toStdString(), need, room});
    }
    return misses;
}

} // namespace

std::vector<TextMiss> TextMisses(CControlUI* control) {
    // A control with no widget yet, or whose widget has no width, gives nothing.
    if (!control || !control->HasWidget()) return {};
    QWidget* w = control->GetWidget();
    if (w->width() <= 0) return {};
    if (auto* combo = ControlCast<CComboUI>(control, "Combo")) return ComboMisses(combo, w);
    // Edit is tested before Label because an edit is also a label (its padding is read through the
    // label's member) and needs its own measure.
    if (auto* edit = ControlCast<CEditUI>(control, "Edit")) return EditMisses(edit, w);
    if (auto* label = ControlCast<CLabelUI>(control, "Label")) return LabelMisses(label, w);
    return {};
}

std::vector<CControlUI*> ShownControls(CControlUI* root) {
    std::vector<CControlUI*> out;
    // If root or any ancestor is hidden, nothing under it shows, so the result is empty.
    if (!root || !ShownInTree(root)) return out;
    std::vector<CControlUI*> stack{root};
    while (!stack.empty()) {
        CControlUI* c = stack.back();
        stack.pop_back();
        // A hidden control is skipped together with its whole subtree.
        if (!c->IsVisible()) continue;
        out.push_back(c);
        // A combo's items are its list, not controls of the page.
        if (ControlCast<CComboUI>(c, "Combo")) continue;
        // Children are pushed last-first, so the stack pops them in their own order and the result
        // comes out in pre-order.
        if (auto* box = ControlCast<CContainerUI>(c, "Container"))
            for (int i = box->GetCount() - 1; i >= 0; --i)
                if (CControlUI* child = box->GetItemAt(i)) stack.push_back(child);
    }
    return out;
}

} // namespace ui
