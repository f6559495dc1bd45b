/*
 * Reports suspend and resume from logind to a handler on the Qt event loop. Impl subscribes to
 * PrepareForSleep on the system bus, or on the session bus if chosen. Once subscribed, it asks
 * logind for a delay inhibitor without blocking and keeps the returned descriptor. On sleep the
 * handler runs first and the descriptor is then released. On wake the handler runs and a new delay
 * is requested; pending_ stops requests from overlapping.
 */
#include "platform/session/SleepSignals.h"

#include "platform/Debug.h"
#include "platform/session/SessionBroadcast.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusUnixFileDescriptor>
#include <QFileInfo>
#include <QObject>

#include <atomic>

namespace platform {

namespace {
// Atomic, so setting and reading the default bus do not race between threads.
std::atomic<SleepSignals::Bus> g_defaultBus{SleepSignals::Bus::System};

QDBusConnection OpenBus(SleepSignals::Bus bus) {
    if (bus == SleepSignals::Bus::Session) {
        if (!SessionBusAvailable()) return QDBusConnection(QString());
        return QDBusConnection::sessionBus();
    }
    // Asking for a system bus that is not there costs a failed connect, nothing more.
    if (qEnvironmentVariableIsEmpty("DBUS_SYSTEM_BUS_ADDRESS") &&
        !QFileInfo::exists(QStringLiteral("/run/dbus/system_bus_socket")))
        return QDBusConnection(QString());
    return QDBusConnection::systemBus();
}
} // namespace

class SleepSignals::Impl : public QObject {
    Q_OBJECT
public:
    // Without a connected bus it returns early, leaving Watching() false and no delay held.
    Impl(Handler handler, Bus bus) : handler_(std::move(handler)), bus_(OpenBus(bus)) {
        if (!bus_.isConnected()) return;
        watching_ = bus_.connect(kLogindService, kLogindPath, kLogindManager, "PrepareForSleep", this,
                                 SLOT(OnPrepareForSleep(bool)));
        // A delay is asked for only once the announcements are actually received.
        if (watching_) TakeDelay();
    }
    ~Impl() override {
        if (watching_)
            bus_.disconnect(kLogindService, kLogindPath, kLogindManager, "PrepareForSleep", this,
                            SLOT(OnPrepareForSleep(bool)));
    }

    bool Watching() const { return watching_; }
    bool HoldsDelay() const { return delay_.isValid(); }

private slots:
    void OnPrepareForSleep(bool sleeping) {
        DebugOut(sleeping ? "系统即将休眠" : "系统已唤醒");
        // The handler runs while the lock is still held, so logind waits for it. Assigning an
        // empty descriptor closes the held one and frees the lock; on wake a new one is requested.
        if (handler_) handler_(sleeping);
        // The handler has turned things off: the machine may go on.
        if (sleeping) delay_ = QDBusUnixFileDescriptor();
        else TakeDelay();
    }

private:
    void TakeDelay() {
        // Does nothing while a lock is held or a request is in flight, so repeated wakes cannot
        // stack locks.
        if (delay_.isValid() || pending_) return;
        // Inhibit takes what, who, why and mode; mode "delay" postpones sleep instead of blocking
        // it.
        QDBusMessage call = QDBusMessage::createMethodCall(kLogindService, kLogindPath, kLogindManager, "Inhibit");
        call << QStringLiteral("sleep") << QStringLiteral("Zandri Gaming Mouse")
             << QStringLiteral("Turning the device lighting off") << QStringLiteral("delay");
        // Asked without waiting: the UI thread never blocks on the login manager.
        auto* watcher = new QDBusPendingCallWatcher(bus_.asyncCall(call), this);
        pending_ = true;
        connect(watcher, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher* w) {
            pending_ = false;
            // An error reply leaves delay_ invalid; no retry happens until the next wake.
            QDBusPendingReply<QDBusUnixFileDescriptor> reply = *w;
            if (reply.isValid()) delay_ = reply.value();
            w->deleteLater();
        });
    }

    Handler handler_;
    QDBusConnection bus_;
    bool watching_ = false;
    bool pending_ = false;
    QDBusUnixFileDescriptor delay_;
};

SleepSignals::SleepSignals(Handler handler, Bus bus) : impl_(std::make_unique<Impl>(std::move(handler), bus)) {}

SleepSignals::~SleepSignals() = default;

bool SleepSignals::Watching() const { return impl_->Watching(); }

bool SleepSignals::HoldsDelay() const { return impl_->HoldsDelay(); }

void SleepSignals::SetDefaultBus(Bus bus) { g_defaultBus = bus; }

SleepSignals::Bus SleepSignals::DefaultBus() { return g_defaultBus.load(); }

} // namespace platform

#include "SleepSignals.moc"
