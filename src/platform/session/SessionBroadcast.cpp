/*
 * Passes named messages (name, wParam, lParam) between this process's channels and the other
 * programs of the session. Each Impl subscribes to the broadcast signal on the session bus when it
 * can. Otherwise it joins a process-wide list guarded by a mutex. Send either emits the D-Bus
 * signal or queues a delivery to every other listed channel. Incoming signals are filtered by
 * sender and argument types before they reach the receiver.
 */
#include "platform/session/SessionBroadcast.h"

#include <QByteArray>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QFileInfo>
#include <QObject>
#include <QVariant>

#include <algorithm>
#include <mutex>
#include <vector>

namespace platform {

namespace {
// Channels of this process that listen locally (without a bus). Guarded by LocalMutex(); a leaf.
std::mutex& LocalMutex() {
    // Function-local statics exist on first use, whatever the order of static initialisation.
    static std::mutex m;
    return m;
}
std::vector<SessionBroadcast::Impl*>& LocalChannels() {
    static std::vector<SessionBroadcast::Impl*> channels;
    return channels;
}
} // namespace

// A set address counts even if that bus cannot be reached; otherwise $XDG_RUNTIME_DIR/bus must
// exist.
bool SessionBusAvailable() {
    if (!qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS")) return true;
    // Without an address the bus library would try to start a bus of its own; only a
    // running per-user bus counts.
    const QByteArray runtime = qgetenv("XDG_RUNTIME_DIR");
    return !runtime.isEmpty() && QFileInfo(QString::fromLocal8Bit(runtime) + "/bus").exists();
}

class SessionBroadcast::Impl : public QObject {
    Q_OBJECT
public:
    // bus_ is built after ownConnection_ because that is the members' declaration order, and its
    // initialiser reads ownConnection_.
    Impl(Receiver receiver, const std::string& connection)
        : receiver_(std::move(receiver)),
          ownConnection_(QString::fromStdString(connection)),
          bus_(ownConnection_.isEmpty() ? OpenSessionBus() : OpenOwnConnection(ownConnection_)) {
        if (bus_.isConnected()) {
            // An empty service name matches the signal from any sender.
            onBus_ = bus_.connect(QString(), kBroadcastPath, kBroadcastInterface, kBroadcastMember, this,
                                  SLOT(OnSignal(QDBusMessage)));
        }
        // A failed subscription falls back to local delivery even when the bus is connected.
        if (!onBus_) {
            std::lock_guard lock(LocalMutex());
            LocalChannels().push_back(this);
        }
    }
    ~Impl() override {
        if (onBus_)
            bus_.disconnect(QString(), kBroadcastPath, kBroadcastInterface, kBroadcastMember, this,
                            SLOT(OnSignal(QDBusMessage)));
        else {
            std::lock_guard lock(LocalMutex());
            auto& v = LocalChannels();
            v.erase(std::remove(v.begin(), v.end(), this), v.end());
        }
        // Only a named connection of its own is closed; the shared session bus stays open.
        if (!ownConnection_.isEmpty()) QDBusConnection::disconnectFromBus(ownConnection_);
    }

    bool OnBus() const { return onBus_; }

    void Send(const std::string& name, uint64_t wParam, int64_t lParam) {
        if (onBus_) {
            QDBusMessage signal = QDBusMessage::createSignal(kBroadcastPath, kBroadcastInterface, kBroadcastMember);
            // QString, qulonglong and qlonglong marshal as the s, t and x arguments.
            signal << QString::fromStdString(name) << QVariant::fromValue<qulonglong>(wParam)
                   << QVariant::fromValue<qlonglong>(lParam);
            bus_.send(signal);
            return;
        }
        std::lock_guard lock(LocalMutex());
        // Example: with local channels A, B and C, a Send from A queues one delivery each to B and
        // C, and none to A.
        for (Impl* other : LocalChannels()) {
            if (other == this) continue;
            // Queued on the receiver's thread; dropped if the receiver goes first.
            QMetaObject::invokeMethod(
                other, [other, name, wParam, lParam] { other->Deliver(name, wParam, lParam); }, Qt::QueuedConnection);
        }
    }

private slots:
    void OnSignal(const QDBusMessage& message) {
        // baseService is this connection's unique name, so only signals sent on this connection
        // are skipped; a second connection of the same process is heard.
        if (message.service() == bus_.baseService()) return; // our own
        const QList<QVariant> args = message.arguments();
        if (args.size() != 3) return;
        bool okW = false, okL = false;
        const qulonglong w = args[1].toULongLong(&okW);
        const qlonglong l = args[2].toLongLong(&okL);
        // Both numbers must convert, and the name must really be a string.
        if (!okW || !okL || args[0].typeId() != QMetaType::QString) return;
        Deliver(args[0].toString().toStdString(), w, l);
    }

private:
    // A default QDBusConnection with an empty name is unconnected, so the constructor takes the
    // local path.
    static QDBusConnection OpenSessionBus() {
        if (!SessionBusAvailable()) return QDBusConnection(QString());
        return QDBusConnection::sessionBus();
    }
    static QDBusConnection OpenOwnConnection(const QString& name) {
        if (!SessionBusAvailable()) return QDBusConnection(QString());
        return QDBusConnection::connectToBus(QDBusConnection::SessionBus, name);
    }
    void Deliver(const std::string& name, uint64_t wParam, int64_t lParam) {
        if (receiver_) receiver_(name, wParam, lParam);
    }

    Receiver receiver_;
    QString ownConnection_;
    QDBusConnection bus_;
    bool onBus_ = false;
};

SessionBroadcast::SessionBroadcast(Receiver receiver, const std::string& connection)
    : impl_(std::make_unique<Impl>(std::move(receiver), connection)) {}

SessionBroadcast::~SessionBroadcast() = default;

bool SessionBroadcast::OnBus() const { return impl_->OnBus(); }

void SessionBroadcast::Send(const std::string& name, uint64_t wParam, int64_t lParam) {
    impl_->Send(name, wParam, lParam);
}

} // namespace platform

#include "SessionBroadcast.moc"
