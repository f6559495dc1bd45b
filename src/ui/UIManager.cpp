/*
 * Runs a window's control tree: it attaches the root, routes notifications, drives per-control
 * timers, holds fonts, styles, option groups and window attributes, and schedules layout. The
 * resource path, the DPI, shared fonts, shared styles and the list of live managers are
 * process-wide, so a change made through one manager is seen by every other. Per-manager fonts and
 * styles are looked up first and fall back to the shared ones. Layout is deferred: NeedUpdate
 * queues a single DoLayout on the event loop, and timers and deferred work are tied to m_context
 * so they end with the manager.
 */
#include "ui/UIManager.h"

#include "platform/Folders.h"
#include "ui/UIContainer.h"

#include <QApplication>
#include <QTimer>
#include <QWidget>
#include <algorithm>

namespace ui {

// killed lets a timeout that is already queued or running see that its timer was stopped. A killed
// record stays alive until a queued cleanup frees it.
struct CPaintManagerUI::TimerRec {
    CControlUI* control = nullptr;
    unsigned id = 0;
    QTimer* timer = nullptr;
    bool killed = false;
};

namespace {
std::string& ResourcePath() {
    static std::string path;
    return path;
}
// Process-wide; 96 gives a scale of 1.0.
int g_dpi = 96;
// Every live manager registers here in its constructor and leaves in its destructor, so SetAllDPI
// can reach all of them.
std::vector<CPaintManagerUI*>& ManagerList() {
    static std::vector<CPaintManagerUI*> list;
    return list;
}
// Shared font table keyed by id; the tuple holds size, bold, underline and italic.
struct SharedFonts {
    std::map<int, std::pair<std::string, std::tuple<int, bool, bool, bool>>> fonts;
    bool hasDefault = false;
    std::string family;
    std::tuple<int, bool, bool, bool> def{15, false, false, false};
};
SharedFonts& Shared() {
    static SharedFonts s;
    return s;
}
std::map<std::string, std::string>& SharedStyles() {
    static std::map<std::string, std::string> s;
    return s;
}

// Pre-order walk: when f returns false, that control's children are skipped. Only controls
// answering "Container" are descended into.
template <class F>
void Walk(CControlUI* c, F&& f) {
    if (!c) return;
    if (!f(c)) return;
    if (auto* box = static_cast<CContainerUI*>(c->GetInterface("Container")))
        for (int i = 0; i < box->GetCount(); ++i) Walk(box->GetItemAt(i), f);
}
} // namespace

// m_context parents the QTimers and is the context of the queued lambdas, so Qt drops them when
// the manager is destroyed.
CPaintManagerUI::CPaintManagerUI() : m_context(std::make_unique<QObject>()) { ManagerList().push_back(this); }

CPaintManagerUI::~CPaintManagerUI() {
    // Timers are removed first so none can fire into the controls after the manager is gone.
    RemoveAllTimers();
    auto& list = ManagerList();
    list.erase(std::remove(list.begin(), list.end(), this), list.end());
}

const std::vector<CPaintManagerUI*>& CPaintManagerUI::Managers() { return ManagerList(); }

void CPaintManagerUI::SetResourcePath(const std::string& path) {
    // Example: "res\skin" becomes "res/skin/". An empty path stays empty, so GetResourcePath falls
    // back to the resource folder's skin directory.
    std::string p = path;
    for (char& c : p)
        if (c == '\\') c = '/';
    if (!p.empty() && p.back() != '/') p += '/';
    ResourcePath() = p;
}

const std::string& CPaintManagerUI::GetResourcePath() {
    // The default is filled in on first use.
    if (ResourcePath().empty()) ResourcePath() = platform::ResourceFolder() + "skin/";
    return ResourcePath();
}

void CPaintManagerUI::Init(QWidget* paintWindow, const std::string& name) {
    m_window = paintWindow;
    m_name = name;
}

bool CPaintManagerUI::AttachDialog(CControlUI* root) {
    if (!root) return false;
    m_root = root;
    root->SetManager(this, nullptr, true);
    if (m_window) root->AttachWidget(m_window);
    // Fonts are applied to the whole tree, and the layout is queued rather than run now.
    ApplyFonts();
    NeedUpdate();
    return true;
}

void CPaintManagerUI::AddNotifier(INotifyUI* notifier) {
    // Null and duplicate notifiers are ignored, so each notifier hears a message once.
    if (notifier && std::find(m_notifiers.begin(), m_notifiers.end(), notifier) == m_notifiers.end())
        m_notifiers.push_back(notifier);
}

void CPaintManagerUI::RemoveNotifier(INotifyUI* notifier) {
    m_notifiers.erase(std::remove(m_notifiers.begin(), m_notifiers.end(), notifier), m_notifiers.end());
}

void CPaintManagerUI::SendNotify(TNotifyUI& msg) {
    if (msg.pSender) {
        // The nearest "virtualwnd" of the sender or its ancestors routes the message.
        for (CControlUI* c = msg.pSender; c && msg.sVirtualWnd.empty(); c = c->GetParent())
            msg.sVirtualWnd = c->GetVirtualWnd();
        // The sender's listeners are copied so that one may change the list while running. The
        // first listener that returns true consumes the message, and no notifier sees it.
        const auto listeners = msg.pSender->OnNotify;
        for (const auto& l : listeners)
            if (l && l(msg)) return;
    }
    // Notifiers are copied for the same reason. One removed during dispatch is skipped by the
    // membership test, and one added during dispatch waits for the next message.
    const auto notifiers = m_notifiers;
    for (INotifyUI* n : notifiers) {
        if (std::find(m_notifiers.begin(), m_notifiers.end(), n) == m_notifiers.end()) continue;
        n->Notify(msg);
    }
}

void CPaintManagerUI::SendNotify(CControlUI* sender, std::string_view type, uintptr_t wParam, intptr_t lParam) {
    TNotifyUI msg;
    msg.sType = std::string(type);
    msg.pSender = sender;
    msg.wParam = wParam;
    msg.lParam = lParam;
    SendNotify(msg);
}

CControlUI* CPaintManagerUI::FindControl(std::string_view name) const {
    // An empty name never matches, not even an unnamed control.
    if (!m_root || name.empty()) return nullptr;
    if (m_root->GetName() == name) return m_root;
    return FindSubControlByName(m_root, name);
}

CControlUI* CPaintManagerUI::FindSubControlByName(CControlUI* parent, std::string_view name) const {
    // A null parent means the root; a parent that is not a container has no sub controls.
    if (!parent) parent = m_root;
    auto* box = parent ? static_cast<CContainerUI*>(parent->GetInterface("Container")) : nullptr;
    return box ? box->FindSubControl(name) : nullptr;
}

std::vector<CControlUI*> CPaintManagerUI::FindSubControlsByClass(CControlUI* parent, std::string_view cls) const {
    std::vector<CControlUI*> out;
    if (!parent) parent = m_root;
    Walk(parent, [&](CControlUI* c) {
        // Matches any control whose GetInterface answers cls, not only one of that exact class.
        // The parent itself is left out.
        if (c != parent && c->GetInterface(cls)) out.push_back(c);
        return true;
    });
    return out;
}

bool CPaintManagerUI::SetTimer(CControlUI* control, unsigned id, unsigned elapseMs) {
    if (!control) return false;
    // A live timer with the same control and id is restarted with the new interval instead of a
    // second one being created.
    for (auto& t : m_timers) {
        if (t->control == control && t->id == id && !t->killed) {
            t->timer->start(static_cast<int>(elapseMs));
            return true;
        }
    }
    auto rec = std::make_unique<TimerRec>();
    rec->control = control;
    rec->id = id;
    rec->timer = new QTimer(m_context.get());
    // The raw pointer stays valid after the unique_ptr moves into m_timers, because the vector
    // holds the pointer, not the record.
    TimerRec* raw = rec.get();
    QObject::connect(rec->timer, &QTimer::timeout, m_context.get(), [raw] {
        if (raw->killed) return;
        TEventUI ev;
        ev.Type = UIEvent::Timer;
        ev.pSender = raw->control;
        ev.wParam = raw->id;
        // Delivered to the control as a UIEvent::Timer with the id in wParam; the QTimer repeats
        // until it is killed.
        raw->control->DoEvent(ev);
    });
    rec->timer->start(static_cast<int>(elapseMs));
    m_timers.push_back(std::move(rec));
    return true;
}

bool CPaintManagerUI::KillTimer(CControlUI* control, unsigned id) {
    for (auto it = m_timers.begin(); it != m_timers.end(); ++it) {
        TimerRec* t = it->get();
        if (t->control == control && t->id == id && !t->killed) {
            // The record may be inside its own timeout right now: stop it and free it later.
            t->killed = true;
            t->timer->stop();
            t->timer->deleteLater();
            m_killedTimers.push_back(std::move(*it));
            m_timers.erase(it);
            // Records are freed on a later event-loop turn, after any running timeout has
            // returned.
            QTimer::singleShot(0, m_context.get(), [this] { m_killedTimers.clear(); });
            return true;
        }
    }
    return false;
}

void CPaintManagerUI::KillTimer(CControlUI* control) {
    // Ids are gathered first because KillTimer erases from m_timers, which would break a loop over
    // it.
    std::vector<unsigned> ids;
    for (auto& t : m_timers)
        if (t->control == control) ids.push_back(t->id);
    for (unsigned id : ids) KillTimer(control, id);
}

void CPaintManagerUI::RemoveAllTimers() {
    for (auto& t : m_timers) {
        t->killed = true;
        delete t->timer;
    }
    m_timers.clear();
}

bool CPaintManagerUI::HasTimer(CControlUI* control, unsigned id) const {
    for (auto& t : m_timers)
        if (t->control == control && t->id == id && !t->killed) return true;
    return false;
}

void CPaintManagerUI::AddOptionGroup(const std::string& group, CControlUI* option) {
    auto& v = m_groups[group];
    // A control is added to a group only once.
    if (std::find(v.begin(), v.end(), option) == v.end()) v.push_back(option);
}

const std::vector<CControlUI*>* CPaintManagerUI::GetOptionGroup(const std::string& group) const {
    auto it = m_groups.find(group);
    return it == m_groups.end() ? nullptr : &it->second;
}

void CPaintManagerUI::RemoveOptionGroup(const std::string& group, CControlUI* option) {
    auto it = m_groups.find(group);
    if (it == m_groups.end()) return;
    auto& v = it->second;
    v.erase(std::remove(v.begin(), v.end(), option), v.end());
    // An emptied group is erased, so GetOptionGroup then gives null rather than an empty list.
    if (v.empty()) m_groups.erase(it);
}

QFont CPaintManagerUI::MakeFont(const FontInfo& f) {
    QFont font(QString::fromStdString(f.family));
    // Families the machine lacks fall back to a face that covers CJK text.
    font.setFamilies({QString::fromStdString(f.family), "Noto Sans CJK SC", "Noto Sans", "DejaVu Sans"});
    // The pixel size scales with DPI, rounds to the nearest value and is at least 1. Example: size
    // 14 at 120 DPI is 14 × 1.25 = 17.5, and adding 0.5 gives 18.
    font.setPixelSize(std::max(1, static_cast<int>(f.size * GetDPIScale() + 0.5)));
    font.setBold(f.bold);
    font.setUnderline(f.underline);
    font.setItalic(f.italic);
    return font;
}

int CPaintManagerUI::AddFont(int id, const std::string& family, int size, bool bold, bool underline, bool italic,
                             bool shared) {
    // Shared fonts go into the process-wide table and others into this manager's table. An
    // existing id is overwritten, and the id is returned unchanged.
    if (shared) Shared().fonts[id] = {family, {size, bold, underline, italic}};
    else m_fonts[id] = FontInfo{family, size, bold, underline, italic};
    // Unlike SetDefaultFont, this does not reapply fonts to the tree; it only queues a layout.
    NeedUpdate();
    return id;
}

void CPaintManagerUI::SetDefaultFont(const std::string& family, int size, bool bold, bool underline, bool italic,
                                     bool shared) {
    if (shared) {
        Shared().hasDefault = true;
        Shared().family = family;
        Shared().def = {size, bold, underline, italic};
    } else {
        m_hasDefaultFont = true;
        m_defaultFont = FontInfo{family, size, bold, underline, italic};
    }
    ApplyFonts();
}

void CPaintManagerUI::RemoveAllFonts(bool shared) {
    // This manager's fonts are always cleared; the shared table is cleared only when shared is
    // true.
    m_fonts.clear();
    m_hasDefaultFont = false;
    if (shared) {
        Shared().fonts.clear();
        Shared().hasDefault = false;
    }
}

bool CPaintManagerUI::HasFont(int id) const { return m_fonts.count(id) || Shared().fonts.count(id); }

QFont CPaintManagerUI::GetDefaultFont() const {
    // Order of lookup: this manager's default, then the shared default, then a built-in face at
    // size 14.
    if (m_hasDefaultFont) return MakeFont(m_defaultFont);
    if (Shared().hasDefault) {
        auto [size, b, u, i] = Shared().def;
        return MakeFont(FontInfo{Shared().family, size, b, u, i});
    }
    return MakeFont(FontInfo{"Noto Sans CJK SC", 14, false, false, false});
}

QFont CPaintManagerUI::GetFont(int id) const {
    // A negative id, or one found in neither table, gives the default font. This manager's table
    // is checked before the shared one.
    if (id >= 0) {
        if (auto it = m_fonts.find(id); it != m_fonts.end()) return MakeFont(it->second);
        if (auto it = Shared().fonts.find(id); it != Shared().fonts.end()) {
            auto [size, b, u, i] = it->second.second;
            return MakeFont(FontInfo{it->second.first, size, b, u, i});
        }
    }
    return GetDefaultFont();
}

void CPaintManagerUI::ApplyFonts() {
    Walk(m_root, [](CControlUI* c) {
        c->ApplyFontToWidget();
        c->Invalidate();
        return true;
    });
}

int CPaintManagerUI::GetDPI() { return g_dpi; }
// Example: 144 DPI gives 1.5.
double CPaintManagerUI::GetDPIScale() { return g_dpi / 96.0; }

// Affects every manager, since the DPI is process-wide.
void CPaintManagerUI::SetDPI(int dpi) { SetAllDPI(dpi); }

void CPaintManagerUI::SetAllDPI(int dpi) {
    // Non-positive or unchanged values are ignored, so no manager is reset for nothing.
    if (dpi <= 0 || dpi == g_dpi) return;
    g_dpi = dpi;
    for (CPaintManagerUI* m : ManagerList()) m->ResetDPIAssets();
}

void CPaintManagerUI::ResetDPIAssets() {
    ApplyFonts();
    Walk(m_root, [](CControlUI* c) {
        // Every container is marked for relayout, since scaled sizes change with the DPI.
        if (auto* box = static_cast<CContainerUI*>(c->GetInterface("Container"))) box->NeedUpdate();
        return true;
    });
    NeedUpdate();
}

void CPaintManagerUI::NeedUpdate() {
    // A request made while a layout is pending merges into it; without an application instance
    // nothing is queued.
    if (m_layoutPending || !QCoreApplication::instance()) return;
    m_layoutPending = true;
    QTimer::singleShot(0, m_context.get(), [this] { DoLayout(); });
}

void CPaintManagerUI::DoLayout() {
    // Cleared first, so a request made during this layout queues a new pass.
    m_layoutPending = false;
    if (!m_root || !m_window) return;
    const QRect full(QPoint(0, 0), m_window->size());
    auto* rootBox = static_cast<CContainerUI*>(m_root->GetInterface("Container"));
    // A changed window size goes through SetPos on the root; otherwise the root is relaid out only
    // if marked dirty. Either way, the walk below catches dirty containers further down.
    if (m_root->GetWidget()->geometry() != full) m_root->SetPos(full);
    else if (rootBox && rootBox->IsLayoutDirty()) rootBox->Relayout();
    // Containers marked dirty below the root (added children, changed sizes).
    Walk(m_root, [](CControlUI* c) {
        auto* box = static_cast<CContainerUI*>(c->GetInterface("Container"));
        if (box && box->IsLayoutDirty()) box->Relayout();
        return true;
    });
}

void CPaintManagerUI::AddStyle(const std::string& name, const std::string& attributes, bool shared) {
    if (shared) SharedStyles()[name] = attributes;
    else m_styles[name] = attributes;
}

std::string CPaintManagerUI::GetStyle(const std::string& name) const {
    // This manager's style wins over a shared one of the same name; an unknown name gives an empty
    // string.
    if (auto it = m_styles.find(name); it != m_styles.end()) return it->second;
    if (auto it = SharedStyles().find(name); it != SharedStyles().end()) return it->second;
    return {};
}

void CPaintManagerUI::SetWindowAttribute(std::string_view name, std::string_view value) {
    const std::string n = ToLower(name);
    // Names are stored in lower case, so lookups ignore case. "size" is also applied as the
    // initial window size, and the raw value is kept either way.
    if (n == "size") {
        const UISize s = ParseSize(value);
        SetInitSize(s.cx, s.cy);
    }
    m_windowAttrs[n] = std::string(value);
}

std::string CPaintManagerUI::GetWindowAttribute(std::string_view name) const {
    auto it = m_windowAttrs.find(ToLower(name));
    return it == m_windowAttrs.end() ? std::string() : it->second;
}

} // namespace ui
