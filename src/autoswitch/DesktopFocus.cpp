/*
 * Gives KDE Plasma and GNOME sessions a focus source fed over the session bus and read from
 * another thread. PushedFocus keeps the latest focus and reason under a mutex and raises its event
 * only when they change. KWinFocus writes a script to the runtime folder, loads and runs it in
 * KWin, and takes the script's Focus calls through a KWinReceiver exported on the bus. GnomeFocus
 * follows the extension's FocusChanged signal, calls Get() whenever the extension's bus name gains
 * an owner, and marks the focus unavailable when it loses one. InstallShellExtension copies the
 * extension and adds its uuid to gsettings' enabled-extensions list.
 */
#include "autoswitch/DesktopFocus.h"

#include "platform/AtomicFile.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusServiceWatcher>
#include <QDir>
#include <QFile>
#include <QObject>
#include <QProcess>
#include <QStandardPaths>

#include <algorithm>
#include <mutex>

namespace autoswitch {

namespace {

// D-Bus calls made while the source starts get this long; KWin answers in milliseconds.
constexpr int kCallTimeoutMs = 1000;

// The focus as a compositor pushed it on the UI thread, handed to the watcher's thread.
class PushedFocus : public FocusSource {
public:
    // Runs on the watcher's thread and returns a copy taken under the lock, so the UI thread can
    // replace focus_ at the same time; the event argument is not used.
    FocusInfo Query(const platform::Event*) override {
        std::lock_guard g(lock_);
        return focus_;
    }
    std::string Unavailable() const override {
        std::lock_guard g(lock_);
        return why_;
    }
    // The watcher polls this descriptor; ReadEvents() takes the signal that Set() raised, through
    // the event's Consume().
    int EventFd() const override { return changed_.Fd(); }
    bool ReadEvents() override { return changed_.Consume(); }

    // A report equal to the stored one in all three focus fields and the reason returns early, so
    // repeated reports of the same window never wake the watcher. The event is raised after the
    // lock is released.
    void Set(FocusInfo focus, std::string why) {
        {
            std::lock_guard g(lock_);
            if (focus.available == focus_.available && focus.windowClass == focus_.windowClass &&
                focus.pid == focus_.pid && why == why_)
                return;
            focus_ = std::move(focus);
            why_ = std::move(why);
        }
        changed_.Set();
    }

private:
    mutable std::mutex lock_;
    FocusInfo focus_;
    std::string why_;
    platform::Event changed_{false, false};
};

// Anything that is not a positive integer ("0", "", "-3", "abc") gives 0, which stands for an
// unknown pid; "1234" gives 1234.
int PidOf(const QString& text) {
    bool ok = false;
    const int pid = text.toInt(&ok);
    return ok && pid > 0 ? pid : 0;
}

// A blocking call with a short timeout; the reply, or an error message.
QDBusMessage Call(QDBusConnection& bus, const char* service, const QString& path, const char* iface, const char* method,
                  const QVariantList& args = {}) {
    // Blocks the calling thread for at most kCallTimeoutMs; on a timeout or a bus error the result
    // is an error message, which callers tell apart by its type.
    QDBusMessage m = QDBusMessage::createMethodCall(service, path, iface, method);
    m.setArguments(args);
    return bus.call(m, QDBus::Block, kCallTimeoutMs);
}

// Asks the bus daemon's NameHasOwner; an error reply or an empty reply counts as "not on the bus".
bool OnBus(QDBusConnection& bus, const char* service) {
    const QDBusMessage r = Call(bus, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
                                "NameHasOwner", {QString(service)});
    return r.type() == QDBusMessage::ReplyMessage && !r.arguments().isEmpty() && r.arguments()[0].toBool();
}

} // namespace

// --- KWin ------------------------------------------------------------------------------

class KWinReceiver : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "com.zandri.GamingMouse.KWinFocus")
public:
    explicit KWinReceiver(PushedFocus& owner) : owner_(owner) {}
public slots:
    // Joins the two names as "instance\nclass": "firefox" and "Firefox" give "firefox\nFirefox",
    // "konsole" and "konsole" give just "konsole", and an empty name with class "X" gives "X". The
    // focus is always marked available here, even when the class is empty.
    Q_SCRIPTABLE void Focus(const QString& name, const QString& cls, const QString& pid) {
        // An empty class: no window has the focus (the desktop, or the last window closed).
        std::string both = name.toStdString();
        if (!cls.isEmpty() && cls != name) both += (both.empty() ? "" : "\n") + cls.toStdString();
        owner_.Set({true, both, PidOf(pid)}, "");
    }

private:
    PushedFocus& owner_;
};

namespace {

class KWinFocus : public PushedFocus {
public:
    // Order: the receiver is unregistered first so no further calls reach it, then the script is
    // unloaded, then its file is removed.
    ~KWinFocus() override {
        if (!bus_.isConnected()) return;
        bus_.unregisterObject(kKWinReceiverPath);
        if (loaded_) {
            // Not waited for: the program may be on its way out; KWin removes it all the same.
            QDBusMessage m =
                QDBusMessage::createMethodCall("org.kde.KWin", "/Scripting", "org.kde.kwin.Scripting", "unloadScript");
            m.setArguments({QString(kKWinScriptName)});
            bus_.send(m);
        }
        if (!file_.isEmpty()) QFile::remove(file_);
    }

    // Each failure returns null and sets why; self is then destroyed, and the destructor undoes
    // what was already done: it unregisters the receiver, unloads the script once loaded_ is set,
    // and removes file_ once it is set.
    static std::unique_ptr<KWinFocus> Connect(std::string& why) {
        auto self = std::unique_ptr<KWinFocus>(new KWinFocus);
        QDBusConnection& bus = self->bus_;
        if (!bus.isConnected()) return why = "no D-Bus session bus", nullptr;
        if (!OnBus(bus, "org.kde.KWin")) return why = "KWin is not on the session bus", nullptr;
        self->receiver_ = std::make_unique<KWinReceiver>(*self);
        // ExportScriptableSlots exposes only the Q_SCRIPTABLE slot, so Focus is the one method
        // KWin can call.
        if (!bus.registerObject(kKWinReceiverPath, self->receiver_.get(), QDBusConnection::ExportScriptableSlots))
            return why = "the path for KWin's reports is taken", nullptr;
        // The script goes to our own runtime folder, where no other user can change it.
        QString folder = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
        if (folder.isEmpty()) folder = QDir::tempPath();
        // file_ is set before the write, so on any later failure the destructor removes the file.
        self->file_ = folder + "/zandri-kwin-focus.js";
        // The script is given this connection's unique bus name, so KWin's calls come back to this
        // connection.
        if (!platform::WriteFileAtomic(self->file_.toStdString(), KWinScript(bus.baseService().toStdString())))
            return why = "the script cannot be written to " + self->file_.toStdString(), nullptr;
        // A script left behind by a program that crashed goes first.
        Call(bus, "org.kde.KWin", "/Scripting", "org.kde.kwin.Scripting", "unloadScript", {QString(kKWinScriptName)});
        const QDBusMessage loaded = Call(bus, "org.kde.KWin", "/Scripting", "org.kde.kwin.Scripting", "loadScript",
                                         {self->file_, QString(kKWinScriptName)});
        if (loaded.type() != QDBusMessage::ReplyMessage || loaded.arguments().isEmpty())
            return why = "KWin refused the script: " + loaded.errorMessage().toStdString(), nullptr;
        // A missing or non-numeric argument converts to 0; a negative id counts as refused.
        const int id = loaded.arguments()[0].toInt();
        if (id < 0) return why = "KWin refused the script", nullptr;
        // Set before the run attempts, so a script that loaded but did not run is still unloaded
        // by the destructor.
        self->loaded_ = true;
        // Plasma 6 names the script's object /Scripting/Script<id>, Plasma 5 /<id>.
        for (const QString& path : {QString("/Scripting/Script%1").arg(id), QString("/%1").arg(id)}) {
            const QDBusMessage ran = Call(bus, "org.kde.KWin", path, "org.kde.kwin.Script", "run");
            if (ran.type() == QDBusMessage::ReplyMessage) return self;
        }
        return why = "KWin did not run the script", nullptr;
    }

    std::string Name() const override { return "KWin script"; }

private:
    // Until KWin's first report, the focus reads as available with no window class and pid 0.
    KWinFocus() : bus_(QDBusConnection::sessionBus()) { Set({true, {}, 0}, ""); }

    QDBusConnection bus_;
    std::unique_ptr<KWinReceiver> receiver_;
    QString file_;
    bool loaded_ = false;
};

} // namespace

// With no active window, report() sends two empty strings and "0". The script connects to the
// activation signal and reports the window active at load time once, so the source has a value
// without waiting for a focus change.
std::string KWinScript(const std::string& service) {
    // Plasma 6 calls windows "windows", Plasma 5 "clients": whichever this KWin has.
    return "// Written by Zandri Gaming Mouse: tells it which window has the focus.\n"
           "function report(w) {\n"
           "    callDBus(\"" +
           service + "\", \"" + kKWinReceiverPath + "\", \"" + kKWinReceiverInterface +
           "\", \"Focus\",\n"
           "             w ? String(w.resourceName) : \"\", w ? String(w.resourceClass) : \"\",\n"
           "             w ? String(w.pid) : \"0\");\n"
           "}\n"
           "if (workspace.windowActivated) {\n"
           "    workspace.windowActivated.connect(report);\n"
           "    report(workspace.activeWindow);\n"
           "} else {\n"
           "    workspace.clientActivated.connect(report);\n"
           "    report(workspace.activeClient);\n"
           "}\n";
}

std::unique_ptr<FocusSource> MakeKWinFocusSource(std::string& why) { return KWinFocus::Connect(why); }

// --- GNOME Shell -----------------------------------------------------------------------

class ShellListener : public QObject {
    Q_OBJECT
public:
    explicit ShellListener(PushedFocus& owner) : owner_(owner) {}
    void Ask(QDBusConnection& bus) {
        QDBusMessage m =
            QDBusMessage::createMethodCall(kShellFocusService, kShellFocusPath, kShellFocusInterface, "Get");
        // Asynchronous, so the UI thread is not blocked; the watcher is a child of the listener
        // and is deleted after it finishes. An invalid reply (error or timeout) is ignored and
        // leaves the previous focus in place.
        auto* w = new QDBusPendingCallWatcher(bus.asyncCall(m, kCallTimeoutMs), this);
        connect(w, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher* call) {
            QDBusPendingReply<QString, uint> reply = *call;
            if (reply.isValid()) Changed(reply.argumentAt<0>(), reply.argumentAt<1>());
            call->deleteLater();
        });
    }
    // A default FocusInfo has available false, so the watcher's thread sees the focus as unknown
    // together with this reason.
    void Gone() { owner_.Set({}, "our GNOME Shell extension is not running; install it below, then log in again"); }
public slots:
    void Changed(const QString& appId, uint pid) {
        // A pid above INT32_MAX becomes 0, the unknown pid.
        owner_.Set({true, appId.toStdString(), pid <= INT32_MAX ? static_cast<int>(pid) : 0}, "");
    }

private:
    PushedFocus& owner_;
};

namespace {

class GnomeFocus : public PushedFocus {
public:
    static std::unique_ptr<GnomeFocus> Connect(std::string& why) {
        auto self = std::unique_ptr<GnomeFocus>(new GnomeFocus);
        QDBusConnection& bus = self->bus_;
        if (!bus.isConnected()) return why = "no D-Bus session bus", nullptr;
        self->listener_ = std::make_unique<ShellListener>(*self);
        ShellListener* l = self->listener_.get();
        // Subscribes whether or not the extension is running, so its signals arrive as soon as it
        // appears.
        bus.connect(kShellFocusService, kShellFocusPath, kShellFocusInterface, "FocusChanged", l,
                    SLOT(Changed(QString, uint)));
        // The extension comes and goes with the shell (and with the user's extension switch).
        self->watcher_ =
            std::make_unique<QDBusServiceWatcher>(kShellFocusService, bus, QDBusServiceWatcher::WatchForOwnerChange);
        // The connection is copied into the lambda, which is mutable because Ask takes a non-const
        // reference. An empty new owner means the name was released; any other owner is a new
        // extension instance, whose current focus is asked for.
        QObject::connect(self->watcher_.get(), &QDBusServiceWatcher::serviceOwnerChanged, l,
                         [l, bus](const QString&, const QString&, const QString& owner) mutable {
                             if (owner.isEmpty()) return l->Gone();
                             l->Ask(bus);
                         });
        // The source starts out unavailable; if the extension is already on the bus, its answer
        // arrives later through the event loop and replaces that state.
        l->Gone();
        if (OnBus(bus, kShellFocusService)) l->Ask(bus);
        return self;
    }
    std::string Name() const override { return "GNOME Shell extension"; }

private:
    GnomeFocus() : bus_(QDBusConnection::sessionBus()) {}

    QDBusConnection bus_;
    std::unique_ptr<ShellListener> listener_;
    std::unique_ptr<QDBusServiceWatcher> watcher_;
};

} // namespace

std::unique_ptr<FocusSource> MakeGnomeFocusSource(std::string& why) { return GnomeFocus::Connect(why); }

// Hands both makers to the chooser, which uses them when ZANDRI_FOCUS_SOURCE names them or on KDE
// and GNOME Wayland sessions.
std::unique_ptr<FocusSource> MakeDesktopFocusSource() {
    return MakeFocusSource({MakeKWinFocusSource, MakeGnomeFocusSource});
}

// --- installing the extension ----------------------------------------------------------

std::string ShellExtensionFolder() {
    const QString data = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    return (data + "/gnome-shell/extensions/" + kShellExtensionUuid).toStdString();
}

std::optional<std::string> WithExtensionEnabled(const std::string& value, const std::string& uuid) {
    std::string v = value;
    while (!v.empty() && (v.back() == '\n' || v.back() == ' ')) v.pop_back();
    if (v.rfind("@as ", 0) == 0) v.erase(0, 4);
    if (v.size() < 2 || v.front() != '[' || v.back() != ']') return std::nullopt;
    // The list holds quoted uuids only; anything else is not a list we understand.
    std::vector<std::string> items;
    size_t i = 1;
    const size_t end = v.size() - 1;
    // Skips spaces and commas, then reads one item up to the next copy of its own opening quote. A
    // missing closing quote, an unquoted item or an item containing a backslash rejects the whole
    // value.
    while (i < end) {
        while (i < end && (v[i] == ' ' || v[i] == ',')) ++i;
        if (i >= end) break;
        const char quote = v[i];
        if (quote != '\'' && quote != '"') return std::nullopt;
        const size_t close = v.find(quote, i + 1);
        if (close == std::string::npos || close >= end) return std::nullopt;
        const std::string item = v.substr(i + 1, close - i - 1);
        if (item.find('\\') != std::string::npos) return std::nullopt;
        items.push_back(item);
        i = close + 1;
    }
    if (std::find(items.begin(), items.end(), uuid) == items.end()) items.push_back(uuid);
    std::string out = "[";
    for (size_t k = 0; k < items.size(); ++k) out += (k ? ", '" : "'") + items[k] + "'";
    return out + "]";
}

// Copies only the regular files directly in `from`, not subfolders, and an empty source is an
// error. On a read or write failure the copy stops and returns its message; files already copied
// stay in place.
std::string InstallShellExtension(const std::string& from) {
    const QDir source(QString::fromStdString(from));
    const QStringList files = source.entryList(QDir::Files);
    if (files.isEmpty()) return "the extension is missing from " + from;
    const QString target = QString::fromStdString(ShellExtensionFolder());
    if (!QDir().mkpath(target)) return "cannot make " + target.toStdString();
    for (const QString& name : files) {
        QFile in(source.filePath(name));
        if (!in.open(QIODevice::ReadOnly)) return "cannot read " + in.fileName().toStdString();
        const QByteArray bytes = in.readAll();
        if (!platform::WriteFileAtomic((target + "/" + name).toStdString(), bytes.toStdString()))
            return "cannot write " + (target + "/" + name).toStdString();
    }
    // Enabled in the user's settings, so GNOME starts it at the next log-in.
    QProcess get;
    get.start("gsettings", {"get", "org.gnome.shell", "enabled-extensions"});
    // Each gsettings run gets five seconds; a timeout, a crash or a nonzero exit returns a
    // message, with the files already installed.
    if (!get.waitForFinished(5000) || get.exitStatus() != QProcess::NormalExit || get.exitCode() != 0)
        return "installed, but gsettings could not read the enabled extensions";
    const auto list = WithExtensionEnabled(get.readAllStandardOutput().toStdString(), kShellExtensionUuid);
    if (!list) return "installed, but the list of enabled extensions cannot be read";
    QProcess set;
    // The list is passed as a single argument, with no shell involved, so the quotes reach
    // gsettings unchanged.
    set.start("gsettings", {"set", "org.gnome.shell", "enabled-extensions", QString::fromStdString(*list)});
    if (!set.waitForFinished(5000) || set.exitStatus() != QProcess::NormalExit || set.exitCode() != 0)
        return "installed, but gsettings could not enable it";
    // An empty string means the files were copied and the extension was enabled.
    return "";
}

} // namespace autoswitch

#include "DesktopFocus.moc"
