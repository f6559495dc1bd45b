/*
 * Declares the owner and item interfaces that tie list rows to their list or combo, a template
 * that gives either a label or a horizontal layout the item role, and the two owners. Owners keep
 * the current index and tell items about changes through SetOwner, SetIndex and SetSelectedFlag.
 * Items call back into the owner to select, unselect or report new text. CListUI lays out and
 * scrolls its rows, while CComboUI keeps its rows hidden and shows their texts in a drop-down.
 */
#pragma once
// Lists, their elements and the combo box. A combo's items are list label elements
// (with text and user data) mirrored into a QComboBox.
#include "ui/UICommonControls.h"
#include "ui/UIContainer.h"

namespace ui {

class IListItemUI;

// Implemented by CListUI and CComboUI. Items hold it as a plain pointer that the owner sets when
// an item is added and clears when it is removed.
class IListOwnerUI {
public:
    virtual ~IListOwnerUI() = default;
    virtual int GetCurSel() const = 0;
    // An index of -1 clears the selection; indices at or beyond the item count are rejected with
    // false.
    virtual bool SelectItem(int index, bool takeFocus = false, bool triggerEvent = false) = 0;
    // Does nothing by default; only owners that display item texts elsewhere need it.
    virtual void OnItemTextChanged(CControlUI*) {}
    // Ctrl-click on a selected item clears the selection.
    virtual void UnselectItem(int index, bool triggerEvent = false) = 0;
};

// Answered by GetInterface("ListItem").
class IListItemUI {
public:
    virtual ~IListItemUI() = default;
    virtual IListOwnerUI* GetOwner() const = 0;
    virtual void SetOwner(IListOwnerUI* owner) = 0;
    // Starts at -1 and is set by the owner when the item is added or rows move.
    virtual int GetIndex() const = 0;
    virtual void SetIndex(int index) = 0;
    virtual bool IsSelected() const = 0;
    // Marks the item only; the owner keeps its current selection.
    virtual void SetSelectedFlag(bool selected) = 0;
    // "itemactivate" from the item.
    virtual bool Activate() = 0;
};

// What label and container elements share: owner, index, selection, hover, mouse
// handling and the selection background. Instantiated for the two bases below.
template <class Base>
class CListItemT : public Base, public IListItemUI {
public:
    void DoEvent(TEventUI& event) override;
    void PaintBkColor(QPainter& p, const QRect& rc) override;

    IListOwnerUI* GetOwner() const override { return m_pOwner; }
    void SetOwner(IListOwnerUI* owner) override { m_pOwner = owner; }
    int GetIndex() const override { return m_iIndex; }
    void SetIndex(int index) override { m_iIndex = index; }
    bool IsSelected() const override { return m_bSelected; }
    void SetSelectedFlag(bool selected) override {
        m_bSelected = selected;
        this->Invalidate();
    }
    bool Activate() override;
    // Unlike SetSelectedFlag, this goes through the owner when there is one, so the owner's
    // current selection changes too.
    bool Select(bool select = true, bool triggerEvent = true);
    bool IsHot() const { return m_bHot; }

protected:
    // Not owned; set and cleared by the list or combo the item is in.
    IListOwnerUI* m_pOwner = nullptr;
    int m_iIndex = -1;
    bool m_bSelected = false;
    bool m_bHot = false;
};

// Matched by the explicit instantiations in UIList.cpp, so other files use those instead of
// instantiating the members themselves.
extern template class CListItemT<CLabelUI>;
extern template class CListItemT<CHorizontalLayoutUI>;

// Changing its text tells the owner through OnItemTextChanged, and a true "selected" attribute
// selects it.
class CListLabelElementUI : public CListItemT<CLabelUI> {
public:
    std::string GetClass() const override { return "ListLabelElementUI"; }
    void* GetInterface(std::string_view name) override;
    void SetAttribute(std::string_view name, std::string_view value) override;

protected:
    void OnTextChanged() override;
};

// Unlike the label element, it has no "selected" attribute and reports no text changes.
class CListContainerElementUI : public CListItemT<CHorizontalLayoutUI> {
public:
    std::string GetClass() const override { return "ListContainerElementUI"; }
    void* GetInterface(std::string_view name) override;
};

class CListUI : public CVerticalLayoutUI, public IListOwnerUI {
public:
    std::string GetClass() const override { return "ListUI"; }
    void* GetInterface(std::string_view name) override;
    bool AddAt(CControlUI* control, int index) override;
    // Appends through AddAt, so indices and the selection are kept the same way.
    bool Add(CControlUI* control) override { return AddAt(control, GetCount()); }
    bool Remove(CControlUI* control, bool doNotDestroy = false) override;
    void RemoveAll() override;
    void SetAttribute(std::string_view name, std::string_view value) override;

    int GetCurSel() const override { return m_iCurSel; }
    bool SelectItem(int index, bool takeFocus = false, bool triggerEvent = false) override;
    void UnselectItem(int index, bool triggerEvent = false) override;
    void EnsureVisible(int index);
    int GetItemHeight() const { return m_iItemHeight; }
    QWidget* GetContentWidget() override;

protected:
    QWidget* CreateWidget() override;
    void ArrangeChildren(const QRect& content) override;
    void OnWidgetResized() override;
    void Reindex(int from = 0);
    // -1 when nothing is selected.
    int m_iCurSel = -1;
    // Row height in unscaled units, used for items without a fixed height.
    int m_iItemHeight = 30;
    // Parent of the item widgets inside the scroll area; null until the widget is created.
    QWidget* m_content = nullptr;
};

class CComboUI : public CContainerUI, public IListOwnerUI {
public:
    std::string GetClass() const override { return "ComboUI"; }
    void* GetInterface(std::string_view name) override;
    bool AddAt(CControlUI* control, int index) override;
    bool Add(CControlUI* control) override { return AddAt(control, GetCount()); }
    bool Remove(CControlUI* control, bool doNotDestroy = false) override;
    void RemoveAll() override;
    void SetAttribute(std::string_view name, std::string_view value) override;
    std::string GetText() const override;

    int GetCurSel() const override { return m_iCurSel; }
    bool SelectItem(int index, bool takeFocus = false, bool triggerEvent = false) override;
    // Does nothing, so a ctrl-click on the selected combo item never clears the selection.
    void UnselectItem(int, bool) override {}
    void OnItemTextChanged(CControlUI* item) override;
    QWidget* GetContentWidget() override;

protected:
    QWidget* CreateWidget() override;
    void ApplyWidgetState() override;
    // The items are never shown, so there is nothing to place.
    void ArrangeChildren(const QRect&) override {}
    void Rebuild();
    void ApplyStyle();
    int m_iCurSel = -1;
    // Hidden parent for the item widgets; null until CreateWidget runs.
    QWidget* m_holder = nullptr;
    // 0 means no colour has been set, and ApplyStyle then uses the theme's text colour.
    UIColor m_dwTextColor = 0;
};

} // namespace ui
