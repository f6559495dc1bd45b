/*
 * Tracks whether the gamemode daemon has any game registered by reading its ClientCount property
 * asynchronously. Impl re-asks whenever the daemon appears on the bus or sends one of its signals.
 * Every reply goes through Tell, which stores the state and calls the handler only when the state
 * changed. With no session bus the constructor returns early, so nothing is watched and Active
 * stays nullopt.
 */
#include "autoswitch/GameModeWatch.h"

#include "platform/session/SessionBroadcast.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusServiceWatcher>
#include <QDBusVariant>
#include <QObject>

namespace autoswitch {

class GameModeWatch::Impl : public QObject {
    Q_OBJECT
public:
    explicit Impl(Handler handler)
        : handler_(std::move(handler)),
          bus_(platform::SessionBusAvailable() ? QDBusConnection::sessionBus() : QDBusConnection(QString())) {
        if (!bus_.isConnected()) return;
        auto* services = new QDBusServiceWatcher(
            kGameModeService, bus_,
            QDBusServiceWatcher::WatchForRegistration | QDBusServiceWatcher::WatchForUnregistration, this);
        connect(services, &QDBusServiceWatcher::serviceRegistered, this, [this] { Ask(); });
        // When the daemon leaves the bus, the state becomes unknown at once instead of waiting for
        // a failed call.
        connect(services, &QDBusServiceWatcher::serviceUnregistered, this, [this] { Tell(std::nullopt); });
        for (const char* member : {"GameRegistered", "GameUnregistered"})
            bus_.connect(kGameModeService, kGameModePath, kGameModeInterface, member, this, SLOT(OnAnnounced()));
        bus_.connect(kGameModeService, kGameModePath, "org.freedesktop.DBus.Properties", "PropertiesChanged", this,
                     SLOT(OnAnnounced()));
        // One ask at start, so a daemon that is already running is reported without waiting for a
        // signal.
        Ask();
    }

    std::optional<bool> Active() const { return active_; }
    bool OnBus() const { return bus_.isConnected(); }

private slots:
    void OnAnnounced() { Ask(); }

private:
    // The client count, read without waiting; a daemon that is not there answers with an error.
    void Ask() {
        QDBusMessage call =
            QDBusMessage::createMethodCall(kGameModeService, kGameModePath, "org.freedesktop.DBus.Properties", "Get");
        call << QString(kGameModeInterface) << QStringLiteral("ClientCount");
        auto* watcher = new QDBusPendingCallWatcher(bus_.asyncCall(call), this);
        connect(watcher, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher* w) {
            QDBusPendingReply<QDBusVariant> reply = *w;
            // deleteLater rather than delete, because the watcher is still in the middle of
            // emitting finished.
            w->deleteLater();
            if (!reply.isValid()) return Tell(std::nullopt);
            bool ok = false;
            const int count = reply.value().variant().toInt(&ok);
            Tell(ok ? std::optional<bool>(count > 0) : std::nullopt);
        });
    }
    void Tell(std::optional<bool> active) {
        // told_ lets the first call through even when it repeats the initial nullopt. For example,
        // starting with no daemon gives nullopt == nullopt, but told_ is false, so the handler
        // hears nullopt once.
        if (active == active_ && told_) return;
        active_ = active;
        told_ = true;
        if (handler_) handler_(active);
    }

    Handler handler_;
    QDBusConnection bus_;
    std::optional<bool> active_;
    bool told_ = false;
};

GameModeWatch::GameModeWatch(Handler handler) : impl_(std::make_unique<Impl>(std::move(handler))) {}

GameModeWatch::~GameModeWatch() = default;

std::optional<bool> GameModeWatch::Active() const { return impl_->Active(); }

bool GameModeWatch::OnBus() const { return impl_->OnBus(); }

} // namespace autoswitch

#include "GameModeWatch.moc"
