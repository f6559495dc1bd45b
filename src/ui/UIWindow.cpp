/*
 * WindowImplBase owns a frameless WindowHost dialog, the paint manager m_pm and a parentless
 * QObject receiver; posted and sent messages, and timers, run on the receiver's thread. Create
 * builds the control tree from the skin file and queues "windowinit". Close either ends a modal
 * loop or hides the window and queues Destroy. Destroy sends kWmDestroy, drops timers, deletes the
 * tree and then the host, and calls OnFinalMessage. Host events, shortcuts, screen changes,
 * timers, menu clicks and tray clicks arrive as numbered messages, and HandleMessage offers each
 * one to HandleCustomMessage first.
 */
#include "ui/UIWindow.h"

#include "ui/Theme.h"
#include "ui/UIContainer.h"
#include "ui/UIResource.h"
#include "ui/UIThread.h"
#include "ui/UIXml.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDialog>
#include <QGuiApplication>
#include <QIcon>
#include <QKeySequence>
#include <QMenu>
#include <QMouseEvent>
#include <QScreen>
#include <QShortcut>
#include <QSystemTrayIcon>
#include <QThread>
#include <QTimer>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>

#include "platform/Event.h"

namespace ui {

// ---------------------------------------------------------------- notify pump
bool CNotifyPump::AddVirtualWnd(const std::string& name, CNotifyPump* pump) {
    // A null pump or a name already taken is refused, so the first registration for a name wins.
    if (!pump || m_virtualWnds.count(name)) return false;
    m_virtualWnds[name] = pump;
    return true;
}

bool CNotifyPump::RemoveVirtualWnd(const std::string& name) { return m_virtualWnds.erase(name) > 0; }

CNotifyPump* CNotifyPump::GetVirtualWnd(const std::string& name) const {
    auto it = m_virtualWnds.find(name);
    return it == m_virtualWnds.end() ? nullptr : it->second;
}

bool CNotifyPump::NotifyPump(TNotifyUI& msg) {
    if (!msg.sVirtualWnd.empty()) {
        // A message naming an unknown virtual window falls through to this pump's own handler.
        if (CNotifyPump* p = GetVirtualWnd(msg.sVirtualWnd)) return p->HandleNotify(msg);
    }
    return HandleNotify(msg);
}

// ---------------------------------------------------------------- host widget
class WindowHost : public QDialog {
public:
    WindowHost(WindowImplBase* owner, QWidget* parent) : QDialog(parent), m_owner(owner) {}
    WindowImplBase* m_owner;
    QPoint m_dragFrom;
    bool m_dragging = false;

protected:
    void resizeEvent(QResizeEvent* e) override {
        QDialog::resizeEvent(e);
        if (m_owner) m_owner->OnHostResized();
    }
    void showEvent(QShowEvent* e) override {
        QDialog::showEvent(e);
        if (m_owner) m_owner->OnHostShown();
    }
    void hideEvent(QHideEvent* e) override {
        QDialog::hideEvent(e);
        // Hides coming from the window system are not reported; only hides the program asks for
        // are.
        if (m_owner && !e->spontaneous()) m_owner->OnWindowHidden();
    }
    // Activation and the pointer coming and going reach the window as its messages.
    void changeEvent(QEvent* e) override {
        QDialog::changeEvent(e);
        // wParam is 1 when the window became active and 0 when it lost activation. The message is
        // posted, so it is handled later on the receiver's thread.
        if (m_owner && e->type() == QEvent::ActivationChange)
            m_owner->PostMessage(platform::kWmActivate, isActiveWindow() ? 1 : 0);
    }
    void enterEvent(QEnterEvent* e) override {
        QDialog::enterEvent(e);
        if (m_owner) m_owner->PostMessage(platform::kWmMouseHover);
    }
    void leaveEvent(QEvent* e) override {
        QDialog::leaveEvent(e);
        if (m_owner) m_owner->PostMessage(platform::kWmMouseLeave);
    }
    void closeEvent(QCloseEvent* e) override {
        // The system close is always ignored. The window closes only through Close, and only when
        // CloseOnEscape allows it.
        e->ignore();
        if (m_owner && m_owner->CloseOnEscape()) m_owner->Close(0);
    }
    void reject() override {
        // Escape follows the same rule as the close button instead of hiding the dialog.
        if (m_owner && m_owner->CloseOnEscape()) m_owner->Close(0);
    }
    // Left empty so that accepting the dialog never ends it.
    void accept() override {}
    // The skin's caption strip ("caption" = l,t,r,b; b is the strip height) drags the window.
    void mousePressEvent(QMouseEvent* e) override {
        if (m_owner && e->button() == Qt::LeftButton) {
            // Example: caption "0,0,0,32" at scale 1.5 makes the top 48 px a drag strip.
            const UIRect cap = ParseRect(m_owner->m_pm.GetWindowAttribute("caption"));
            const int h = int(cap.bottom * CPaintManagerUI::GetDPIScale());
            if (h > 0 && e->position().y() < h) {
                m_dragging = true;
                // Stores the offset from the frame corner to the pointer, so the window follows
                // the pointer without jumping.
                m_dragFrom = e->globalPosition().toPoint() - frameGeometry().topLeft();
                return;
            }
        }
        QDialog::mousePressEvent(e);
    }
    void mouseMoveEvent(QMouseEvent* e) override {
        if (m_dragging) move(e->globalPosition().toPoint() - m_dragFrom);
        else QDialog::mouseMoveEvent(e);
    }
    void mouseReleaseEvent(QMouseEvent* e) override {
        m_dragging = false;
        QDialog::mouseReleaseEvent(e);
    }
};

namespace {
// One hook serves all windows; ShowModal runs it once a modal loop has started.
std::function<void(WindowImplBase*)>& ModalHook() {
    static std::function<void(WindowImplBase*)> hook;
    return hook;
}
} // namespace

void WindowImplBase::SetModalHook(std::function<void(WindowImplBase*)> hook) { ModalHook() = std::move(hook); }

// The receiver has no parent and lives on the creating thread; queued messages and timers run
// there.
WindowImplBase::WindowImplBase() : m_receiver(new QObject) {}

WindowImplBase::~WindowImplBase() {
    // Timers go first so none fire into a half-torn-down window. The tree is released here only if
    // Destroy has not already done it.
    ReleaseTimers();
    if (!m_destroyed) ReleaseTree();
    delete m_receiver;
}

bool WindowImplBase::Create(WindowImplBase* parent, const std::string& name) {
    // A window is created once; a second call fails.
    if (m_window) return false;
    QWidget* parentWidget = parent ? parent->GetHWND() : nullptr;
    auto* host = new WindowHost(this, parentWidget);
    // Popups get Qt::Popup. Other windows become a Dialog when they have a parent and a top-level
    // Window otherwise, all frameless.
    if (IsPopup()) host->setWindowFlags(Qt::Popup | Qt::FramelessWindowHint);
    else host->setWindowFlags((parentWidget ? Qt::Dialog : Qt::Window) | Qt::FramelessWindowHint);
    host->setObjectName(QString::fromStdString(name));
    host->setWindowTitle(QString::fromStdString(name));
    // The host is deleted by ReleaseTree, not by Qt on close.
    host->setAttribute(Qt::WA_DeleteOnClose, false);
    m_window = host;
    m_pm.Init(host, name);
    CDialogBuilder builder;
    CControlUI* root = builder.Create(GetSkinFile(), {}, this, &m_pm);
    if (!root) {
        // When the skin cannot be built, the back pointer is cleared before the host is deleted.
        // m_window ends up null, so Create can be called again.
        static_cast<WindowHost*>(m_window)->m_owner = nullptr;
        delete m_window;
        m_window = nullptr;
        return false;
    }
    m_pm.AddNotifier(this);
    m_pm.AttachDialog(root);
    const UISize init = m_pm.GetInitSize();
    const double s = CPaintManagerUI::GetDPIScale();
    // The skin's size is unscaled: 400x300 at scale 1.25 gives a 500x375 host. Without a size, the
    // host is 400x300 unscaled.
    if (init.cx > 0 && init.cy > 0) host->resize(int(init.cx * s), int(init.cy * s));
    else host->resize(400, 300);
    const std::string title = m_pm.GetWindowAttribute("title");
    if (!title.empty()) host->setWindowTitle(QString::fromStdString(title));
    m_pm.DoLayout();
    WatchScreen();
    InitWindow();
    // "windowinit" follows once the creator's own set-up has run.
    QTimer::singleShot(0, m_receiver, [this] {
        if (m_initSent || m_destroyed) return;
        m_initSent = true;
        m_pm.DoLayout();
        m_pm.SendNotify(m_pm.GetRoot(), "windowinit");
    });
    return true;
}

void WindowImplBase::AddShortcut(const std::string& keys, unsigned message) {
    if (!IsWindow()) return;
    // The shortcut is parented to the host, so it goes with it. Activation posts the message
    // instead of handling it inline.
    auto* shortcut = new QShortcut(QKeySequence(QString::fromStdString(keys)), m_window);
    QObject::connect(shortcut, &QShortcut::activated, m_window, [this, message] { PostMessage(message); });
}

// Null from the moment Destroy begins.
QWidget* WindowImplBase::GetHWND() const { return m_destroyed ? nullptr : m_window; }

void WindowImplBase::OnHostResized() {
    if (!m_pm.GetRoot()) return;
    m_pm.DoLayout();
    // "windowsize" goes out only after "windowinit", so handlers never see a size before init.
    if (m_initSent) m_pm.SendNotify(m_pm.GetRoot(), "windowsize");
}

void WindowImplBase::OnHostShown() { m_pm.DoLayout(); }

void WindowImplBase::WatchScreen() {
    QScreen* screen = QGuiApplication::primaryScreen();
    if (!screen) return;
    // A new resolution and a new DPI arrive as the window's own messages, DPI in both words.
    QObject::connect(screen, &QScreen::geometryChanged, m_receiver,
                     [this](const QRect&) { PostMessage(platform::kWmDisplayChange); });
    QObject::connect(screen, &QScreen::logicalDotsPerInchChanged, m_receiver, [this](qreal dpi) {
        // Example: 96.4 dpi rounds to 96 (0x60) and is sent as 0x00600060.
        const auto d = static_cast<uintptr_t>(dpi + 0.5) & 0xFFFF;
        PostMessage(platform::kWmDpiChanged, d | (d << 16));
    });
}

void WindowImplBase::ShowNormal() {
    if (IsWindow()) m_window->showNormal();
}

void WindowImplBase::ShowMinimized() {
    if (IsWindow()) m_window->showMinimized();
}

void WindowImplBase::ShowMaximized() {
    if (IsWindow()) m_window->showMaximized();
}

void WindowImplBase::BringToTop() {
    if (!IsWindow()) return;
    m_window->raise();
    m_window->activateWindow();
}

bool WindowImplBase::IsMinimized() const { return IsWindow() && m_window->isMinimized(); }

bool WindowImplBase::IsVisibleNormally() const {
    return IsWindow() && m_window->isVisible() && !m_window->isMinimized();
}

void WindowImplBase::Repaint() {
    if (IsWindow()) m_window->update();
}

void WindowImplBase::ShowWindow(bool show, bool takeFocus) {
    if (!IsWindow()) return;
    if (show) {
        m_window->show();
        if (takeFocus) {
            m_window->raise();
            m_window->activateWindow();
        }
    } else {
        m_window->hide();
    }
}

int WindowImplBase::ShowModal() {
    if (!IsWindow()) return -1;
    m_modal = true;
    // Application modality blocks input to every other window while exec runs.
    m_window->setWindowModality(Qt::ApplicationModal);
    if (ModalHook()) {
        // The hook runs on a later loop turn, inside exec, once the dialog is already modal. It is
        // skipped if the modal state has ended by then.
        QTimer::singleShot(0, m_receiver, [this] {
            if (m_modal && ModalHook()) ModalHook()(this);
        });
    }
    // If Close already ran, the loop is not entered and the stored code is returned.
    const int result = m_closing ? m_modalResult : m_window->exec();
    m_modal = false;
    if (m_closing) {
        const int code = m_modalResult;
        // The code is copied beforehand because ShowModal treats Destroy as possibly deleting
        // this, so no member is touched afterwards.
        Destroy(); // may delete this
        return code;
    }
    return result;
}

void WindowImplBase::Close(int code) {
    // Repeated calls, and calls on a window never created or already destroyed, do nothing.
    if (m_destroyed || m_closing || !m_window) return;
    bool handled = false;
    // A handler can veto the close by setting handled, and the window then stays as it is.
    HandleCustomMessage(kWmClose, static_cast<uintptr_t>(code), 0, handled);
    if (handled) return;
    m_closing = true;
    m_modalResult = code;
    if (m_modal) {
        // In a modal loop, done ends exec and ShowModal does the destroying.
        m_window->done(code);
        return;
    }
    m_window->hide();
    // Destroy is deferred so the caller's stack, which may be inside a control's handler, unwinds
    // before the tree is deleted.
    QTimer::singleShot(0, m_receiver, [this] { Destroy(); });
}

void WindowImplBase::Destroy() {
    if (m_destroyed) return;
    m_destroyed = true;
    // Handlers get kWmDestroy while the tree and the host still exist.
    HandleMessage(kWmDestroy, 0, 0);
    ReleaseTimers();
    m_pm.RemoveAllTimers();
    ReleaseTree();
    // The last step; nothing touches members after it.
    OnFinalMessage();
}

void WindowImplBase::ReleaseTimers() {
    // Each QTimer is a child of m_receiver, and deleting it here stops it at once.
    for (auto& [id, t] : m_timers) delete t;
    m_timers.clear();
    // Removing this window as a notifier keeps notifications from reaching it during teardown.
    m_pm.RemoveNotifier(this);
}

// The control tree dies before the window that shows it.
void WindowImplBase::ReleaseTree() {
    CControlUI* root = m_pm.GetRoot();
    // The root is detached before deletion so the paint manager holds no pointer into a dying
    // tree.
    m_pm.DetachRoot();
    delete root;
    if (m_window) {
        // The back pointer is cleared first, so events raised while the host is deleted do not
        // reach this window.
        static_cast<WindowHost*>(m_window)->m_owner = nullptr;
        delete m_window;
        m_window = nullptr;
    }
}

void WindowImplBase::CenterWindow() {
    if (!IsWindow()) return;
    QRect area;
    // Centres on a visible parent's frame, else on the primary screen's available area. With
    // neither, the window does not move.
    if (QWidget* p = m_window->parentWidget(); p && p->isVisible()) area = p->frameGeometry();
    else if (QScreen* screen = QGuiApplication::primaryScreen()) area = screen->availableGeometry();
    if (area.isEmpty()) return;
    m_window->move(area.center() - QPoint(m_window->width() / 2, m_window->height() / 2));
}

void WindowImplBase::SetIcon(const std::string& file) {
    if (IsWindow()) m_window->setWindowIcon(QIcon(QString::fromStdString(ResolveSkinPath(file))));
}

void WindowImplBase::ResizeClient(int cx, int cy) {
    if (!IsWindow()) return;
    m_window->resize(cx, cy);
    m_pm.DoLayout(); // a hidden window gets its resize event only when shown
}

UIRect WindowImplBase::GetWindowRect() const {
    if (!IsWindow()) return {};
    const QRect r = m_window->frameGeometry();
    // Right and bottom are exclusive: a 100 px wide frame at x = 10 gives left 10 and right 110.
    return {r.left(), r.top(), r.left() + r.width(), r.top() + r.height()};
}

void WindowImplBase::MoveWindow(int x, int y) {
    if (IsWindow()) m_window->move(x, y);
}

UIPoint WindowImplBase::ClientToScreen(UIPoint pt) const {
    if (!IsWindow()) return pt;
    const QPoint g = m_window->mapToGlobal(QPoint(pt.x, pt.y));
    return {g.x(), g.y()};
}

bool WindowImplBase::PostMessage(unsigned msg, uintptr_t wParam, intptr_t lParam) {
    // Always queued, even from the receiver's own thread. this is captured raw, and Qt drops work
    // still queued when the receiver is deleted.
    return PostToThreadOf(m_receiver, [this, msg, wParam, lParam] { HandleMessage(msg, wParam, lParam); });
}

intptr_t WindowImplBase::SendMessage(unsigned msg, uintptr_t wParam, intptr_t lParam) {
    // On the receiver's thread the handler runs directly, since queuing and then waiting there
    // would block the loop that must run it.
    if (QThread::currentThread() == m_receiver->thread()) return HandleMessage(msg, wParam, lParam);
    struct Call {
        std::mutex mutex;
        std::condition_variable cv;
        bool done = false;
        intptr_t result = 0;
    };
    // Shared by the waiting thread and the posted work, so the state outlives whichever of them
    // finishes last.
    auto call = std::make_shared<Call>();
    PostToThreadOf(m_receiver, [this, call, msg, wParam, lParam] {
        const intptr_t r = HandleMessage(msg, wParam, lParam);
        std::lock_guard lock(call->mutex);
        call->result = r;
        call->done = true;
        call->cv.notify_all();
    });
    std::unique_lock lock(call->mutex);
    // Blocks until the handler has stored its result.
    call->cv.wait(lock, [&] { return call->done; });
    return call->result;
}

intptr_t WindowImplBase::SendMessage(unsigned msg, uintptr_t wParam, intptr_t lParam, const platform::Event* stop,
                                     bool* delivered) {
    // With no stop event, or on the receiver's thread, this is the plain blocking send and always
    // counts as delivered.
    if (QThread::currentThread() == m_receiver->thread() || !stop) {
        if (delivered) *delivered = true;
        return SendMessage(msg, wParam, lParam);
    }
    struct Call {
        std::mutex mutex;
        std::condition_variable cv;
        bool started = false, done = false, abandoned = false;
        intptr_t result = 0;
    };
    auto call = std::make_shared<Call>();
    PostToThreadOf(m_receiver, [this, call, msg, wParam, lParam] {
        {
            std::lock_guard lock(call->mutex);
            // If the waiter gave up before the handler started, the handler is not run at all.
            if (call->abandoned) return;
            call->started = true;
        }
        const intptr_t r = HandleMessage(msg, wParam, lParam);
        std::lock_guard lock(call->mutex);
        call->result = r;
        call->done = true;
        call->cv.notify_all();
    });
    std::unique_lock lock(call->mutex);
    while (!call->done) {
        // A handler already running is waited for: its caller's data is still in use.
        if (!call->started && stop->IsSet()) {
            // Set under the mutex, so the posted work either sees abandoned and returns, or has
            // already set started and is waited for.
            call->abandoned = true;
            if (delivered) *delivered = false;
            return 0;
        }
        // Polls every 5 ms, because a set stop event does not wake this condition variable.
        call->cv.wait_for(lock, std::chrono::milliseconds(5));
    }
    if (delivered) *delivered = true;
    return call->result;
}

void WindowImplBase::SetTimer(unsigned id, unsigned elapseMs) {
    // One QTimer per id; calling again with the same id restarts it with the new interval.
    QTimer*& t = m_timers[id];
    if (!t) {
        t = new QTimer(m_receiver);
        // The timeout runs HandleMessage directly, not posted, on the receiver's thread.
        QObject::connect(t, &QTimer::timeout, m_receiver, [this, id] { HandleMessage(kWmTimer, id, 0); });
    }
    t->start(static_cast<int>(elapseMs));
}

void WindowImplBase::KillTimer(unsigned id) {
    auto it = m_timers.find(id);
    if (it == m_timers.end()) return;
    QTimer* t = it->second;
    t->stop();
    // deleteLater is used because KillTimer may be called from this very timer's timeout handler.
    t->deleteLater();
    m_timers.erase(it);
}

intptr_t WindowImplBase::HandleCustomMessage(unsigned, uintptr_t, intptr_t, bool& handled) {
    // The default handles nothing; overrides take the messages they want.
    handled = false;
    return 0;
}

intptr_t WindowImplBase::HandleMessage(unsigned msg, uintptr_t wParam, intptr_t lParam) {
    bool handled = false;
    const intptr_t r = HandleCustomMessage(msg, wParam, lParam, handled);
    if (handled) return r;
    // Timer messages not taken by HandleCustomMessage go to OnTimer. Every message returns the
    // custom handler's result.
    if (msg == kWmTimer) OnTimer(static_cast<unsigned>(wParam));
    return r;
}

void WindowImplBase::Notify(TNotifyUI& msg) {
    // Clicks get OnClick first, then every notification, clicks included, goes through the pump.
    if (msg.sType == "click") OnClick(msg);
    NotifyPump(msg);
}

// ---------------------------------------------------------------- menu
CMenuWnd::~CMenuWnd() { Close(); }

// Recursive: an element with children becomes a submenu, and its own name, checked state and click
// connection are not used.
static void FillMenu(QMenu* menu, const XmlNode& node, WindowImplBase* owner) {
    for (const XmlNode& item : node.children) {
        if (!EqualsNoCase(item.tag, "MenuElement")) continue;
        auto attr = [&](const char* n) {
            const std::string* v = item.Attr(n);
            return v ? *v : std::string();
        };
        // An item is hidden only when visible is given and false; without the attribute it shows.
        if (!attr("visible").empty() && !ParseBool(attr("visible"))) continue;
        std::string text = attr("text");
        // resourcetext makes the text a language key, looked up once when the menu is built.
        if (ParseBool(attr("resourcetext"))) text = CResourceManager::GetInstance().GetText(text);
        if (!item.children.empty()) {
            QMenu* sub = menu->addMenu(QString::fromStdString(text));
            FillMenu(sub, item, owner);
            continue;
        }
        QAction* a = menu->addAction(QString::fromStdString(text));
        a->setObjectName(QString::fromStdString(attr("name")));
        if (!attr("enabled").empty()) a->setEnabled(ParseBool(attr("enabled")));
        if (!attr("checked").empty()) {
            a->setCheckable(true);
            a->setChecked(ParseBool(attr("checked")));
        }
        // The prototype is copied into the lambda. Each trigger allocates a fresh MenuCmd carrying
        // the live checked state and posts its pointer in wParam.
        MenuCmd proto{attr("name"), attr("userdata"), text, a->isChecked()};
        QObject::connect(a, &QAction::triggered, [owner, proto](bool checked) {
            // The owner is captured raw; with a null owner, clicks do nothing.
            if (!owner) return;
            auto* cmd = new MenuCmd(proto);
            cmd->bChecked = checked;
            owner->PostMessage(kWmMenuClick, reinterpret_cast<uintptr_t>(cmd), 0);
        });
    }
}

CMenuWnd* CMenuWnd::CreateMenu(const std::string& xml, QPoint at, WindowImplBase* owner) {
    auto doc = LoadLayoutDoc(xml);
    if (!doc) return nullptr;
    const XmlNode* root = doc.get();
    // A layout rooted at Window uses its first Menu child; otherwise the root itself holds the
    // items.
    if (EqualsNoCase(root->tag, "Window")) {
        for (const XmlNode& c : root->children)
            if (EqualsNoCase(c.tag, "Menu")) {
                root = &c;
                break;
            }
    }
    auto* wnd = new CMenuWnd;
    // The menu is parented to the owner's host, so it goes with that window.
    wnd->m_menu = new QMenu(owner ? owner->GetHWND() : nullptr);
    wnd->m_menu->setStyleSheet(QString::fromStdString(
        "QMenu{background:" + CssColor(theme::kSurface) + ";color:" + CssColor(theme::kText) + ";border:1px solid " +
        CssColor(theme::kBorder) + ";padding:4px;}QMenu::item{padding:6px 24px;}QMenu::item:selected{background:" +
        CssColor(theme::kAccent) + ";}"));
    FillMenu(wnd->m_menu, *root, owner);
    // popup returns at once, and the menu stays open after CreateMenu returns.
    wnd->m_menu->popup(at);
    return wnd;
}

void CMenuWnd::Close() {
    if (m_menu) {
        m_menu->close();
        // deleteLater is used because Close may run from inside the menu's own event handling.
        m_menu->deleteLater();
        m_menu = nullptr;
    }
}

bool CMenuWnd::ClickItem(const std::string& name) {
    if (!m_menu) return false;
    // findChildren searches recursively, so items in submenus are found too. The first action with
    // the name wins.
    for (QAction* a : m_menu->findChildren<QAction*>()) {
        if (a->objectName().toStdString() == name) {
            a->trigger();
            return true;
        }
    }
    return false;
}

// ---------------------------------------------------------------- tray
CTrayIcon::~CTrayIcon() { DeleteTrayIcon(); }

namespace {
// -1 means no override; 0 or 1 force the answer.
std::atomic<int> g_trayForTests{-1};
}

bool CTrayIcon::IsSystemTrayAvailable() {
    const int forced = g_trayForTests.load();
    return forced >= 0 ? forced != 0 : QSystemTrayIcon::isSystemTrayAvailable();
}

void CTrayIcon::SetTrayAvailableForTests(int available) { g_trayForTests = available; }

void CTrayIcon::CreateTrayIcon(WindowImplBase* receiver, const std::string& iconFile, const std::string& tooltip,
                               unsigned message) {
    // Replaces any icon made earlier.
    DeleteTrayIcon();
    m_receiver = receiver;
    m_message = message;
    m_icon = new QSystemTrayIcon(QIcon(QString::fromStdString(ResolveSkinPath(iconFile))));
    m_icon->setToolTip(QString::fromStdString(tooltip));
    // The lambda captures this and has no context object; deleting the icon ends the connection.
    QObject::connect(m_icon, &QSystemTrayIcon::activated, [this](QSystemTrayIcon::ActivationReason r) {
        // The second press of a double click is a click of its own, as every release is.
        if (r == QSystemTrayIcon::Trigger || r == QSystemTrayIcon::DoubleClick) SimulateClick(false);
        else if (r == QSystemTrayIcon::Context) SimulateClick(true);
    });
    // Without a tray the icon exists but stays hidden, so IsShownInTray reports false.
    if (IsSystemTrayAvailable()) m_icon->show();
}

void CTrayIcon::DeleteTrayIcon() {
    delete m_icon;
    m_icon = nullptr;
}

bool CTrayIcon::IsShownInTray() const { return m_icon && m_icon->isVisible(); }

UIRect CTrayIcon::GetTrayGeometry() const {
    if (!m_icon) return {};
    const QRect r = m_icon->geometry();
    // QRect's right and bottom are inclusive, so +1 gives the exclusive edges GetWindowRect uses.
    return {r.left(), r.top(), r.right() + 1, r.bottom() + 1};
}

void CTrayIcon::SetTooltipText(const std::string& text) {
    if (m_icon) m_icon->setToolTip(QString::fromStdString(text));
}

void CTrayIcon::SimulateClick(bool right) {
    // wParam is 0, and lParam tells a left release from a right release.
    if (m_receiver) m_receiver->PostMessage(m_message, 0, right ? kWmRButtonUp : kWmLButtonUp);
}

} // namespace ui
