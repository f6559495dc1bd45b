#include "app/SingleInstance.h"

#include "platform/Debug.h"
#include "platform/RuntimeDir.h"

#include <sys/file.h>
#include <unistd.h>
#include <QDeadlineTimer>
#include <QFile>
#include <QLocalServer>
#include <QLocalSocket>
#include <QThread>
#include <QTimer>
#include <QVariant>
#include <algorithm>
#include <cstdlib>

namespace app {

namespace {
constexpr const char* kActivate = "activate\n";
// A peer that sends more than this without ending its line is cut off.
constexpr qsizetype kMaxRequest = 1 << 20;
constexpr const char* kLinesRead = "zandriLines";

bool PrivateFolder(const QString& folder) {
    std::string why;
    if (platform::UsePrivateDir(QFile::encodeName(folder).toStdString(), ::geteuid(), true, &why)) return true;
    platform::DebugOut("single instance: " + why);
    return false;
}
} // namespace

QString SingleInstance::DefaultName() {
    if (const char* n = std::getenv("ZANDRI_INSTANCE_NAME"); n && *n) return QString::fromUtf8(n);
    return QStringLiteral("Zandri Gaming Mouse_1");
}

QString SingleInstance::DefaultFolder() { return QFile::decodeName(platform::OpenPrivateRuntimeDir().c_str()); }

SingleInstance::SingleInstance(QString name, QString folder)
    : folder_(std::move(folder)), path_(folder_ + "/" + name) {}

SingleInstance::~SingleInstance() {
    relisten_.reset();
    if (server_) server_->close();
    // The sockets are the server's children; they go with it.
    server_.reset();
    if (lockFd_ >= 0) ::close(lockFd_);
}

bool SingleInstance::HandOverToRunning(int timeoutMs) {
    if (!PrivateFolder(folder_)) return false;
    QLocalSocket socket;
    socket.connectToServer(path_);
    if (!socket.waitForConnected(timeoutMs)) return false;
    socket.write(kActivate);
    socket.flush();
    socket.waitForBytesWritten(timeoutMs);
    socket.disconnectFromServer();
    return true;
}

SingleInstance::Claim SingleInstance::ClaimLock() {
    if (lockFd_ >= 0) return Claim::Taken;
    if (!PrivateFolder(folder_)) return Claim::NoFolder;
    const int fd = platform::OpenLockNoFollow(QFile::encodeName(path_ + ".instance").toStdString());
    if (fd < 0) return Claim::NoFolder;
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        ::close(fd);
        return Claim::Busy;
    }
    lockFd_ = fd;
    return Claim::Taken;
}

SingleInstance::Start SingleInstance::HandOverOrClaim(int waitMs) {
    const QDeadlineTimer deadline(waitMs);
    for (;;) {
        if (HandOverToRunning(500)) return Start::HandedOver;
        switch (ClaimLock()) {
        case Claim::Taken: return Start::First;
        case Claim::NoFolder: return Start::Unguarded;
        case Claim::Busy: break; // another start is on its way to listening
        }
        if (deadline.hasExpired()) return Start::NoAnswer;
        QThread::msleep(50);
    }
}

bool SingleInstance::ListenNow() {
    // Only the lock's holder may take a socket file away: it is stale, or the system closed
    // our own server. Anyone else's listen fails on the file that is there.
    if (lockFd_ >= 0) QLocalServer::removeServer(path_);
    return server_->listen(path_);
}

bool SingleInstance::Listen(std::function<void()> onActivate,
                            std::function<std::string(const std::string&)> onCommand) {
    onActivate_ = std::move(onActivate);
    onCommand_ = std::move(onCommand);
    if (!PrivateFolder(folder_)) {
        platform::DebugOut("single instance: no private folder " + folder_.toStdString());
        return false;
    }
    ClaimLock();
    server_ = std::make_unique<QLocalServer>();
    server_->setSocketOptions(QLocalServer::UserAccessOption);
    if (!ListenNow()) return false;
    QObject::connect(server_.get(), &QLocalServer::newConnection, server_.get(), [this] {
        while (QLocalSocket* s = server_->nextPendingConnection()) Accept(s);
    });
    // The toolkit closes the server (and removes its socket) when accepting fails, as when the
    // process is out of descriptors; it is brought back once it can be.
    relisten_ = std::make_unique<QTimer>();
    QObject::connect(relisten_.get(), &QTimer::timeout, server_.get(), [this] {
        if (server_->isListening() || lockFd_ < 0) return;
        if (ListenNow()) platform::DebugOut("single instance: listening again");
    });
    relisten_->start(limits_.relistenMs);
    return true;
}

void SingleInstance::Accept(QLocalSocket* s) {
    while (static_cast<int>(connections_.size()) >= std::max(1, limits_.maxConnections)) {
        QLocalSocket* oldest = connections_.front();
        Forget(oldest);
        oldest->abort();
        oldest->deleteLater();
    }
    connections_.push_back(s);
    auto* idle = new QTimer(s);
    idle->setSingleShot(true);
    QObject::connect(idle, &QTimer::timeout, s, [s] { s->abort(); });
    idle->start(limits_.idleMs);
    QObject::connect(s, &QLocalSocket::disconnected, s, [this, s] {
        Forget(s);
        s->deleteLater();
    });
    QObject::connect(s, &QObject::destroyed, server_.get(), [this, s] { Forget(s); });
    QObject::connect(s, &QLocalSocket::readyRead, s, [this, s, idle] {
        idle->start(limits_.idleMs);
        Read(s);
    });
    QObject::connect(s, &QLocalSocket::bytesWritten, s, [this, idle] { idle->start(limits_.idleMs); });
}

void SingleInstance::Forget(QLocalSocket* s) {
    connections_.erase(std::remove(connections_.begin(), connections_.end(), s), connections_.end());
}

void SingleInstance::Read(QLocalSocket* s) {
    int lines = s->property(kLinesRead).toInt();
    bool activate = false;
    while (s->canReadLine()) {
        if (++lines > limits_.maxLines) {
            // A flood of lines is nobody we know: one hand-over or one request comes per connection.
            s->abort();
            break;
        }
        const QByteArray line = s->readLine().trimmed();
        if (line == "activate") {
            activate = true;
        } else if (line.startsWith("ctl ") && onCommand_) {
            // One request, one answer line, then the peer is let go.
            s->write(QByteArray::fromStdString(onCommand_(line.toStdString())));
            s->flush();
            s->disconnectFromServer();
            break;
        }
    }
    s->setProperty(kLinesRead, lines);
    if (s->state() == QLocalSocket::ConnectedState && s->bytesAvailable() > kMaxRequest) s->abort();
    // Several hand-overs in one read bring the window to the front once.
    if (activate && onActivate_) onActivate_();
}

} // namespace app
