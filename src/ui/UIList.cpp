/*
 * Implements list items, the scrolling list and the combo box on top of Qt widgets. Items reach
 * their owner through IListOwnerUI, and the owner reaches items through the "ListItem" interface,
 * keeping each item's index equal to its position and one current selection index per owner. A
 * mouse press on an item goes through ItemMouse to the owner's SelectItem, which clears the old
 * item's flag, sets the new one and sends "itemselect" with the new and old indices. CListUI lays
 * its items out itself inside a QScrollArea. CComboUI never shows its items; it mirrors their
 * texts into a QComboBox that is rebuilt after every add or remove.
 */
#include "ui/UIList.h"

#include "ui/Theme.h"
#include "ui/UIManager.h"
#include "ui/UIWidget_p.h"

#include <QComboBox>
#include <QScrollArea>
#include <QScrollBar>

namespace ui {

// Accepts null: a null control, or one without the "ListItem" interface, yields null, so callers
// can pass GetItemAt results unchecked.
static IListItemUI* AsItem(CControlUI* c) {
    return c ? static_cast<IListItemUI*>(c->GetInterface("ListItem")) : nullptr;
}

// Shared item behaviour: press = "itemclick" then select, double click = "itemactivate".
static void ItemMouse(CControlUI* self, IListItemUI* item, TEventUI& e, bool& hot) {
    // Ctrl-click on an already selected item asks the owner to unselect it; any other press
    // selects with focus and an event. Disabled items ignore presses and double clicks but still
    // track hover.
    switch (e.Type) {
    case UIEvent::ButtonDown:
        if (self->IsEnabled()) {
            if (self->GetManager()) self->GetManager()->SendNotify(self, "itemclick");
            if (IListOwnerUI* owner = item->GetOwner()) {
                if ((e.wKeyState & kKeyStateControl) && item->IsSelected()) owner->UnselectItem(item->GetIndex(), true);
                else owner->SelectItem(item->GetIndex(), true, true);
            }
        }
        return;
    case UIEvent::DblClick:
        if (self->IsEnabled()) item->Activate();
        return;
    // Hover only flips the flag and repaints; PaintItemBk reads the flag.
    case UIEvent::MouseEnter:
        hot = true;
        self->Invalidate();
        return;
    case UIEvent::MouseLeave:
        hot = false;
        self->Invalidate();
        return;
    default: break;
    }
}

// Selected wins over hot, so a hovered selected item keeps the selected colour.
static void PaintItemBk(QPainter& p, const QRect& rc, bool selected, bool hot) {
    if (selected) p.fillRect(rc, ToQColor(theme::kItemSelected));
    else if (hot) p.fillRect(rc, ToQColor(theme::kItemHot));
}

// ---------------------------------------------------------------- shared item behaviour
template <class Base>
void CListItemT<Base>::DoEvent(TEventUI& e) {
    // The four mouse types handled by ItemMouse stop here; every other event goes on to the base
    // control.
    ItemMouse(this, this, e, m_bHot);
    if (e.Type != UIEvent::ButtonDown && e.Type != UIEvent::DblClick && e.Type != UIEvent::MouseEnter &&
        e.Type != UIEvent::MouseLeave)
        Base::DoEvent(e);
}

template <class Base>
void CListItemT<Base>::PaintBkColor(QPainter& p, const QRect& rc) {
    // The base background is painted first so that the selection or hover fill lies on top of it.
    Base::PaintBkColor(p, rc);
    PaintItemBk(p, rc, m_bSelected, m_bHot);
}

template <class Base>
bool CListItemT<Base>::Activate() {
    // Disabled items send nothing and report false.
    if (!this->IsEnabled()) return false;
    if (CPaintManagerUI* pm = this->GetManager()) pm->SendNotify(this, "itemactivate");
    return true;
}

template <class Base>
bool CListItemT<Base>::Select(bool select, bool triggerEvent) {
    // Without an owner, only the flag changes, with no repaint and no notification. With an owner,
    // the change goes through the owner, which calls SetSelectedFlag itself. Selecting from here
    // never takes focus.
    if (!m_pOwner) {
        m_bSelected = select;
        return true;
    }
    if (select) return m_pOwner->SelectItem(m_iIndex, false, triggerEvent);
    m_pOwner->UnselectItem(m_iIndex, triggerEvent);
    return true;
}

// Explicit instantiations for the two bases. The header's extern declarations keep other files
// from instantiating these members again.
template class CListItemT<CLabelUI>;
template class CListItemT<CHorizontalLayoutUI>;

// ---------------------------------------------------------------- label element
void* CListLabelElementUI::GetInterface(std::string_view name) {
    if (EqualsNoCase(name, "ListItem")) return static_cast<IListItemUI*>(this);
    if (EqualsNoCase(name, "ListLabelElement")) return this;
    return CLabelUI::GetInterface(name);
}

void CListLabelElementUI::SetAttribute(std::string_view name, std::string_view value) {
    // Only a true value selects, and it sends no event; false is ignored rather than unselecting.
    // An element selected before it has an owner keeps just the flag, which CComboUI::AddAt picks
    // up.
    if (EqualsNoCase(name, "selected")) {
        if (ParseBool(value)) Select(true, false);
        return;
    }
    CLabelUI::SetAttribute(name, value);
}

void CListLabelElementUI::OnTextChanged() {
    CLabelUI::OnTextChanged();
    // Lets the owner mirror the new text: CComboUI updates its box entry, and the default owner
    // does nothing.
    if (m_pOwner) m_pOwner->OnItemTextChanged(this);
}

// ---------------------------------------------------------------- container element
void* CListContainerElementUI::GetInterface(std::string_view name) {
    if (EqualsNoCase(name, "ListItem")) return static_cast<IListItemUI*>(this);
    if (EqualsNoCase(name, "ListContainerElement")) return this;
    return CHorizontalLayoutUI::GetInterface(name);
}

// ---------------------------------------------------------------- list
void* CListUI::GetInterface(std::string_view name) {
    if (EqualsNoCase(name, "List")) return this;
    if (EqualsNoCase(name, "IListOwner")) return static_cast<IListOwnerUI*>(this);
    return CVerticalLayoutUI::GetInterface(name);
}

// The scroll area's content widget, m_content, has no layout of its own. ArrangeChildren sizes it
// and places every item, which is why widgetResizable stays false. Horizontal scrolling is off
// because items are always given the content width.
QWidget* CListUI::CreateWidget() {
    auto* area = new detail::EventWidget<QScrollArea>(this);
    area->customPaint = false;
    area->setFrameShape(QFrame::NoFrame);
    area->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    area->setWidgetResizable(false);
    area->setStyleSheet(QString::fromStdString(
        "QScrollArea{background:transparent;}QScrollBar:vertical{background:" + CssColor(theme::kScrollTrack) +
        ";width:8px;}QScrollBar::handle:vertical{background:" + CssColor(theme::kScrollHandle) +
        ";border-radius:4px;min-height:20px;}QScrollBar::add-line,QScrollBar::sub-line{height:0;}"));
    m_content = new QWidget;
    m_content->setAttribute(Qt::WA_TranslucentBackground);
    m_content->setStyleSheet("background:transparent;");
    area->setWidget(m_content);
    area->viewport()->setAutoFillBackground(false);
    return area;
}

QWidget* CListUI::GetContentWidget() {
    // m_content is only assigned in CreateWidget, so GetWidget is called first to have it in place
    // before it is returned.
    GetWidget();
    return m_content;
}

// A new viewport size changes both the content width and whether the scroll bar is needed.
void CListUI::OnWidgetResized() { Relayout(); }

// The content rect passed in is ignored; layout follows the scroll area's own viewport. Heights
// are summed first because the scroll bar's presence decides the item width. Example where Scale
// keeps values unchanged: four visible items of height 30 give 120, so a 100-pixel viewport needs
// the bar, the width shrinks by its hint, and the content is 120 high. With two items the content
// is still made 100 high to fill the viewport.
void CListUI::ArrangeChildren(const QRect&) {
    auto* area = static_cast<QScrollArea*>(GetWidget());
    const int viewportH = area->viewport()->height();
    int total = 0;
    for (CControlUI* c : m_items)
        if (c->IsOwnVisible()) total += Scale(c->GetFixedHeight() > 0 ? c->GetFixedHeight() : m_iItemHeight);
    const bool scroll = total > viewportH;
    const int width = area->width() - (scroll ? area->verticalScrollBar()->sizeHint().width() : 0);
    m_content->resize(std::max(0, width), std::max(total, viewportH));
    int y = 0;
    for (CControlUI* c : m_items) {
        // Hidden items take no space, so the rows below them move up.
        if (!c->IsOwnVisible()) continue;
        const int h = Scale(c->GetFixedHeight() > 0 ? c->GetFixedHeight() : m_iItemHeight);
        c->SetPos(QRect(0, y, std::max(0, width), h));
        y += h;
    }
}

// Indices before from are already correct, and a negative from starts at 0.
void CListUI::Reindex(int from) {
    for (int i = std::max(from, 0); i < GetCount(); ++i)
        if (IListItemUI* it = AsItem(GetItemAt(i))) it->SetIndex(i);
}

bool CListUI::AddAt(CControlUI* control, int index) {
    if (!CVerticalLayoutUI::AddAt(control, index)) return false;
    if (IListItemUI* it = AsItem(control)) it->SetOwner(this);
    // A selection at or after the insertion point moves down one row. Example: with selection 2,
    // inserting at 1 gives selection 3.
    if (m_iCurSel >= index) ++m_iCurSel;
    // Only the rows from index on moved: filling a list row by row stays linear.
    Reindex(index);
    return true;
}

bool CListUI::Remove(CControlUI* control, bool doNotDestroy) {
    const int index = GetItemIndex(control);
    if (index < 0) return false;
    // The owner is dropped before the base removal, while the control is still known to be valid.
    if (IListItemUI* it = AsItem(control)) it->SetOwner(nullptr);
    if (!CVerticalLayoutUI::Remove(control, doNotDestroy)) return false;
    // Removing the selected row clears the selection without an "itemselect" notification, and
    // removing an earlier row shifts it up. Example: with selection 3, removing row 1 gives
    // selection 2.
    if (index == m_iCurSel) m_iCurSel = -1;
    else if (index < m_iCurSel) --m_iCurSel;
    Reindex(index);
    return true;
}

void CListUI::RemoveAll() {
    for (CControlUI* c : m_items)
        if (IListItemUI* it = AsItem(c)) it->SetOwner(nullptr);
    // The selection is dropped silently, without a notification.
    m_iCurSel = -1;
    CVerticalLayoutUI::RemoveAll();
}

bool CListUI::SelectItem(int index, bool takeFocus, bool triggerEvent) {
    // Reselecting the current index succeeds without a notification. Valid targets run from -1,
    // which clears, to count - 1.
    if (index == m_iCurSel) return true;
    if (index >= GetCount() || index < -1) return false;
    const int old = m_iCurSel;
    // With no previous selection, old is -1 and AsItem gives null, so nothing is unmarked.
    if (IListItemUI* it = AsItem(GetItemAt(old))) it->SetSelectedFlag(false);
    m_iCurSel = index;
    if (index >= 0) {
        if (IListItemUI* it = AsItem(GetItemAt(index))) it->SetSelectedFlag(true);
        // Scrolling and focus happen only for a real selection, not when clearing.
        EnsureVisible(index);
        if (takeFocus) SetFocus();
    }
    // wParam carries the new index, so a cleared selection arrives as -1 converted to uintptr_t;
    // lParam carries the previous index.
    if (triggerEvent && m_pManager) m_pManager->SendNotify(this, "itemselect", static_cast<uintptr_t>(index), old);
    return true;
}

void CListUI::UnselectItem(int index, bool triggerEvent) {
    // Only the current selection can be unselected; other indices are ignored. Going through
    // SelectItem(-1) sends the same "itemselect" notification as any other change.
    if (index != m_iCurSel || index < 0) return;
    SelectItem(-1, false, triggerEvent);
}

void CListUI::EnsureVisible(int index) {
    CControlUI* c = GetItemAt(index);
    // An item without a widget yet cannot be scrolled to, so the call does nothing.
    if (!c || !c->HasWidget()) return;
    auto* area = static_cast<QScrollArea*>(GetWidget());
    area->ensureWidgetVisible(c->GetWidget(), 0, 0);
}

void CListUI::SetAttribute(std::string_view rawName, std::string_view value) {
    const std::string name = ToLower(rawName);
    // itemheight is in unscaled units, and ArrangeChildren scales it. The item-styling names in
    // the next branch are swallowed so they never reach the base class.
    if (name == "itemheight") m_iItemHeight = ParseInt(value, 30);
    else if (name == "header" || name == "itemselectedbkcolor" || name == "itemhotbkcolor" || name == "vscrollbar" ||
             name == "itemtextcolor" || name == "itemshowhtml" || name == "itemalign" || name == "itemfont") {
    } else CVerticalLayoutUI::SetAttribute(rawName, value);
}

// ---------------------------------------------------------------- combo
void* CComboUI::GetInterface(std::string_view name) {
    if (EqualsNoCase(name, "Combo")) return this;
    if (EqualsNoCase(name, "IListOwner")) return static_cast<IListOwnerUI*>(this);
    return CContainerUI::GetInterface(name);
}

// Item controls are parented under a hidden holder so they never appear inside the box. The box's
// activated signal, emitted for a user's choice, selects the item with an "itemselect"
// notification.
QWidget* CComboUI::CreateWidget() {
    auto* w = new detail::EventWidget<QComboBox>(this);
    w->customPaint = false;
    m_holder = new QWidget(w);
    m_holder->hide();
    QObject::connect(w, &QComboBox::activated, [this](int index) { SelectItem(index, false, true); });
    return w;
}

void CComboUI::ApplyWidgetState() {
    CContainerUI::ApplyWidgetState();
    // Rebuild then refills the entries from m_items and m_iCurSel.
    ApplyStyle();
    Rebuild();
}

void CComboUI::ApplyStyle() {
    if (!m_widget) return;
    // A colour of 0 means unset and falls back to the theme.
    const std::string bk = CssColor(m_dwBkColor ? m_dwBkColor : theme::kSurface);
    const std::string fg = CssColor(m_dwTextColor ? m_dwTextColor : theme::kText);
    const std::string border = CssColor(theme::kBorder), accent = CssColor(theme::kAccent);
    const std::string css = "QComboBox{background:" + bk + ";color:" + fg + ";border:1px solid " + border +
                            ";border-radius:3px;padding:0 6px;}QComboBox:focus{border-color:" + accent +
                            ";}QComboBox::drop-down{border:0;width:18px;}QComboBox QAbstractItemView{background:" +
                            CssColor(theme::kSurface) + ";color:" + fg + ";selection-background-color:" + accent +
                            ";border:1px solid " + border + ";}";
    m_widget->setStyleSheet(QString::fromStdString(css));
}

QWidget* CComboUI::GetContentWidget() {
    GetWidget();
    return m_holder;
}

void CComboUI::Rebuild() {
    if (!m_widget) return;
    auto* box = static_cast<QComboBox*>(m_widget.data());
    // Signals are blocked so that the box's index changes while it is cleared and refilled emit
    // nothing.
    const QSignalBlocker block(box);
    box->clear();
    for (CControlUI* c : m_items) box->addItem(QString::fromStdString(c->GetText()));
    // An m_iCurSel of -1 leaves the box with no current entry.
    box->setCurrentIndex(m_iCurSel);
}

void CComboUI::OnItemTextChanged(CControlUI* item) {
    const int i = GetItemIndex(item);
    // Items not owned by this combo are ignored, and so is a combo with no widget yet; Rebuild
    // picks the text up later.
    if (i < 0 || !m_widget) return;
    auto* box = static_cast<QComboBox*>(m_widget.data());
    const QSignalBlocker block(box);
    box->setItemText(i, QString::fromStdString(item->GetText()));
}

bool CComboUI::AddAt(CControlUI* control, int index) {
    if (!CContainerUI::AddAt(control, index)) return false;
    if (IListItemUI* it = AsItem(control)) it->SetOwner(this);
    // Indices are refreshed from the insertion point on, as in CListUI::AddAt.
    for (int i = index; i < GetCount(); ++i)
        if (IListItemUI* it = AsItem(GetItemAt(i))) it->SetIndex(i);
    if (m_iCurSel >= index) ++m_iCurSel;
    // An item already flagged as selected becomes the current selection. Example: after items 0
    // and 1, adding a pre-selected element at 2 makes m_iCurSel 2.
    if (IListItemUI* it = AsItem(control); it && it->IsSelected()) m_iCurSel = index;
    Rebuild();
    return true;
}

bool CComboUI::Remove(CControlUI* control, bool doNotDestroy) {
    const int index = GetItemIndex(control);
    if (index < 0) return false;
    if (IListItemUI* it = AsItem(control)) it->SetOwner(nullptr);
    CContainerUI::Remove(control, doNotDestroy);
    if (index == m_iCurSel) m_iCurSel = -1;
    else if (index < m_iCurSel) --m_iCurSel;
    // Every index is rewritten here, not just those from the removed position on.
    for (int i = 0; i < GetCount(); ++i)
        if (IListItemUI* it = AsItem(GetItemAt(i))) it->SetIndex(i);
    Rebuild();
    return true;
}

void CComboUI::RemoveAll() {
    for (CControlUI* c : m_items)
        if (IListItemUI* it = AsItem(c)) it->SetOwner(nullptr);
    m_iCurSel = -1;
    CContainerUI::RemoveAll();
    Rebuild();
}

// Unlike CListUI::SelectItem, this updates the box's current entry under a signal blocker and
// takes focus even when the selection is cleared.
bool CComboUI::SelectItem(int index, bool takeFocus, bool triggerEvent) {
    if (index == m_iCurSel) return true;
    if (index >= GetCount() || index < -1) return false;
    const int old = m_iCurSel;
    if (IListItemUI* it = AsItem(GetItemAt(old))) it->SetSelectedFlag(false);
    m_iCurSel = index;
    if (IListItemUI* it = AsItem(GetItemAt(index))) it->SetSelectedFlag(true);
    if (m_widget) {
        auto* box = static_cast<QComboBox*>(m_widget.data());
        const QSignalBlocker block(box);
        box->setCurrentIndex(index);
    }
    if (takeFocus) SetFocus();
    if (triggerEvent && m_pManager) m_pManager->SendNotify(this, "itemselect", static_cast<uintptr_t>(index), old);
    return true;
}

std::string CComboUI::GetText() const {
    // With no current selection, the combo's own text is returned.
    if (CControlUI* c = GetItemAt(m_iCurSel)) return c->GetText();
    return CContainerUI::GetText();
}

void CComboUI::SetAttribute(std::string_view rawName, std::string_view value) {
    const std::string name = ToLower(rawName);
    UIColor c = 0;
    if (name == "textcolor" || name == "itemtextcolor") {
        // itemtextcolor is treated as textcolor. A value that ParseColor rejects keeps the
        // previous colour, but the style is reapplied either way.
        if (ParseColor(value, c)) m_dwTextColor = c;
        ApplyStyle();
    } else if (name == "bkcolor") {
        // The base handles the background attribute, then the style sheet is rebuilt from
        // m_dwBkColor.
        CContainerUI::SetAttribute(rawName, value);
        ApplyStyle();
    } else if (name == "dropboxsize" || name == "textpadding" || name == "normalimage" || name == "hotimage" ||
               name == "pushedimage" || name == "itemfont" || name == "itemalign" || name == "vscrollbar" ||
               name == "itemselectedbkcolor" || name == "itemhotbkcolor") {
    } else {
        CContainerUI::SetAttribute(rawName, value);
    }
}

} // namespace ui
