#pragma once
// A stand-in for logind on the test's session bus, on a connection of its own: it hands
// out delay locks (the write end of a pipe whose read end it keeps) and announces sleep
// and wake-up as logind does.
#include "platform/session/SleepSignals.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusUnixFileDescriptor>
#include <QObject>

#include <poll.h>
#include <unistd.h>

#include <vector>

class FakeLogind : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.login1.Manager")
public:
    FakeLogind() : bus_(QDBusConnection::connectToBus(QDBusConnection::SessionBus, "fake-logind")) {}
    ~FakeLogind() override {
        bus_.unregisterObject(platform::kLogindPath);
        bus_.unregisterService(platform::kLogindService);
        QDBusConnection::disconnectFromBus("fake-logind");
        for (int fd : lockReadEnds_) ::close(fd);
    }
    bool Start() {
        return bus_.isConnected() && bus_.registerService(platform::kLogindService) &&
               bus_.registerObject(platform::kLogindPath, this, QDBusConnection::ExportAllSlots);
    }
    void Announce(bool sleeping) {
        QDBusMessage signal =
            QDBusMessage::createSignal(platform::kLogindPath, platform::kLogindManager, "PrepareForSleep");
        signal << sleeping;
        bus_.send(signal);
    }
    int Inhibits() const { return static_cast<int>(lockReadEnds_.size()); }
    // A lock is held while some process keeps the write end of its pipe open.
    bool LockHeld(int i) const {
        pollfd p{lockReadEnds_.at(static_cast<size_t>(i)), POLLIN, 0};
        return ::poll(&p, 1, 0) == 0; // no hang-up yet
    }
    QString lastWhat, lastMode;

public slots:
    QDBusUnixFileDescriptor Inhibit(const QString& what, const QString&, const QString&, const QString& mode) {
        lastWhat = what;
        lastMode = mode;
        int fds[2];
        if (::pipe(fds) != 0) return {};
        lockReadEnds_.push_back(fds[0]);
        QDBusUnixFileDescriptor lock(fds[1]); // keeps a copy of its own
        ::close(fds[1]);
        return lock;
    }

private:
    QDBusConnection bus_;
    std::vector<int> lockReadEnds_;
};
