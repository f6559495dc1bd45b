#pragma once
// A stand-in for the gamemode daemon on the test's session bus, on a connection of its own:
// it holds the "ClientCount" property and announces games as the daemon does.
#include "autoswitch/GameModeWatch.h"

#include <QDBusAbstractAdaptor>
#include <QDBusConnection>
#include <QDBusObjectPath>

class FakeGameModeAdaptor : public QDBusAbstractAdaptor {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "com.feralinteractive.GameMode")
    Q_PROPERTY(int ClientCount READ ClientCount)
public:
    explicit FakeGameModeAdaptor(QObject* parent) : QDBusAbstractAdaptor(parent) {}
    int ClientCount() const { return count; }
    int count = 0;
signals:
    void GameRegistered(int pid, const QDBusObjectPath& game);
    void GameUnregistered(int pid, const QDBusObjectPath& game);
};

// The daemon, on a bus connection of its own.
class FakeGameMode {
public:
    FakeGameMode() : bus_(QDBusConnection::connectToBus(QDBusConnection::SessionBus, "fake-gamemode")) {}
    ~FakeGameMode() { Stop(); }
    bool Start() {
        return bus_.registerObject(autoswitch::kGameModePath, &object_) &&
               bus_.registerService(autoswitch::kGameModeService);
    }
    void Stop() {
        bus_.unregisterService(autoswitch::kGameModeService);
        bus_.unregisterObject(autoswitch::kGameModePath);
    }
    void Register(int pid) {
        ++adaptor_->count;
        emit adaptor_->GameRegistered(pid,
                                      QDBusObjectPath("/com/feralinteractive/GameMode/Games/" + QString::number(pid)));
    }
    void Unregister(int pid) {
        --adaptor_->count;
        emit adaptor_->GameUnregistered(
            pid, QDBusObjectPath("/com/feralinteractive/GameMode/Games/" + QString::number(pid)));
    }

private:
    QDBusConnection bus_;
    QObject object_;
    FakeGameModeAdaptor* adaptor_ = new FakeGameModeAdaptor(&object_);
};
