/*
 * Turns each Qt mouse, key, focus and context-menu event into a TEventUI for the control's
 * DoEvent. The Qt base handler runs only while the control leaves bPassOn set. Painting goes
 * through the control when customPaint is on. Otherwise the native paint runs, optionally followed
 * by a control-drawn border. Focus and resize events reach the base first and the control
 * afterwards.
 */
#pragma once
// Internal: the QWidget side of a control. EventWidget<Base> forwards painting,
// mouse, focus and resize events of any Qt widget class to its control.
#include "ui/Theme.h"
#include "ui/UIControl.h"

#include <QContextMenuEvent>
#include <QEnterEvent>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QResizeEvent>
#include <type_traits>
#include <utility>

namespace ui::detail {

// Only Control, Shift and the left button are carried into the key-state bits. Alt, or a right
// button held down, sets no bit.
inline uint32_t KeyState(Qt::KeyboardModifiers m, Qt::MouseButtons b) {
    uint32_t s = 0;
    if (m & Qt::ControlModifier) s |= kKeyStateControl;
    if (m & Qt::ShiftModifier) s |= kKeyStateShift;
    if (b & Qt::LeftButton) s |= kKeyStateLButton;
    return s;
}

template <class Base>
class EventWidget : public Base, public ControlLink {
public:
    template <class... A>
    explicit EventWidget(CControlUI* c, A&&... a) : Base(std::forward<A>(a)...) {
        // control belongs to the ControlLink base, so it cannot go in this constructor's init list
        // and is set in the body instead.
        control = c;
    }
    // Custom-painted widgets draw through the control; native ones paint themselves.
    bool customPaint = true;
    // Extra painting after the native paint (e.g. a border over a native widget).
    bool postPaint = false;

protected:
    bool Send(UIEvent t, QPoint pos, Qt::KeyboardModifiers m, Qt::MouseButtons b, uintptr_t w = 0) {
        // With no control attached, the event goes on to Qt as if unhandled.
        if (!control) return true;
        TEventUI ev;
        ev.Type = t;
        ev.pSender = control;
        ev.ptMouse = UIPoint{pos.x(), pos.y()};
        ev.wKeyState = KeyState(m, b);
        ev.wParam = w;
        control->DoEvent(ev);
        // A false bPassOn stops the caller from running the Qt base handler, which is how the
        // control consumes an event.
        return ev.bPassOn;
    }
    bool SendMouse(UIEvent t, QMouseEvent* e) {
        const QPoint p = e->position().toPoint();
        // The button that caused the event travels in wParam, while buttons() (all held buttons)
        // feeds the key state.
        return Send(t, p, e->modifiers(), e->buttons(), static_cast<uintptr_t>(e->button()));
    }
    void paintEvent(QPaintEvent* e) override {
        if (customPaint && control) {
            QPainter p(this);
            // A disabled control without its own disabled look is drawn at reduced opacity.
            if (!control->IsEnabledInTree() && !control->HasOwnDisabledLook()) p.setOpacity(theme::kDisabledOpacity);
            control->DoPaint(p, this->rect());
            return;
        }
        // if constexpr drops the native paint at compile time when Base is abstract.
        if constexpr (!std::is_abstract_v<Base>) Base::paintEvent(e);
        if (postPaint && control) {
            QPainter p(this);
            control->PaintBorder(p, this->rect());
        }
    }
    void mousePressEvent(QMouseEvent* e) override {
        // Only the right button has its own events; any other button, middle included, is sent as
        // the left-button event.
        const UIEvent t = e->button() == Qt::RightButton ? UIEvent::RButtonDown : UIEvent::ButtonDown;
        if (SendMouse(t, e)) Base::mousePressEvent(e);
    }
    void mouseReleaseEvent(QMouseEvent* e) override {
        const UIEvent t = e->button() == Qt::RightButton ? UIEvent::RButtonUp : UIEvent::ButtonUp;
        if (SendMouse(t, e)) Base::mouseReleaseEvent(e);
    }
    void mouseDoubleClickEvent(QMouseEvent* e) override {
        if (SendMouse(UIEvent::DblClick, e)) Base::mouseDoubleClickEvent(e);
    }
    void mouseMoveEvent(QMouseEvent* e) override {
        if (SendMouse(UIEvent::MouseMove, e)) Base::mouseMoveEvent(e);
    }
    void enterEvent(QEnterEvent* e) override {
        if (Send(UIEvent::MouseEnter, e->position().toPoint(), e->modifiers(), Qt::NoButton)) Base::enterEvent(e);
    }
    void leaveEvent(QEvent* e) override {
        if (Send(UIEvent::MouseLeave, QPoint(), Qt::NoModifier, Qt::NoButton)) Base::leaveEvent(e);
    }
    void focusInEvent(QFocusEvent* e) override {
        // Focus changes are reported after Qt's handler has run, whatever the control sets in
        // bPassOn.
        Base::focusInEvent(e);
        Send(UIEvent::SetFocus, QPoint(), Qt::NoModifier, Qt::NoButton);
    }
    void focusOutEvent(QFocusEvent* e) override {
        Base::focusOutEvent(e);
        Send(UIEvent::KillFocus, QPoint(), Qt::NoModifier, Qt::NoButton);
    }
    void contextMenuEvent(QContextMenuEvent* e) override {
        if (Send(UIEvent::ContextMenu, e->pos(), e->modifiers(), Qt::NoButton)) Base::contextMenuEvent(e);
    }
    void keyPressEvent(QKeyEvent* e) override {
        if (Send(UIEvent::KeyDown, QPoint(), e->modifiers(), Qt::NoButton, static_cast<uintptr_t>(e->key())))
            Base::keyPressEvent(e);
    }
    void resizeEvent(QResizeEvent* e) override {
        // The control hears of a resize only after Qt has applied the new size, so it reads the
        // new rect.
        Base::resizeEvent(e);
        if (control) control->OnWidgetResized();
    }
};

using PlainWidget = EventWidget<QWidget>;

} // namespace ui::detail
