#include "app/SingleInstance.h"

#include "platform/Debug.h"

#include <sys/stat.h>
#include <unistd.h>
#include <QDir>
#include <QFile>
#include <QLocalServer>
#include <QLocalSocket>
#include <cerrno>
#include <cstdlib>

namespace app {

namespace {
constexpr const char* kActivate = "activate\n";
// A peer that sends more than this without ending its line is cut off.
constexpr qsizetype kMaxRequest = 1 << 20;

// The folder exists (made 0700 when missing), is a real directory and belongs to this
// user: a folder someone else made, or a link to one, is never served from.
bool PrivateFolder(const QString& folder) {
    const QByteArray path = QFile::encodeName(folder);
    if (::mkdir(path.constData(), 0700) != 0 && errno != EEXIST) return false;
    struct stat st {};
    if (::lstat(path.constData(), &st) != 0 || !S_ISDIR(st.st_mode)) return false;
    return st.st_uid == ::geteuid();
}
} // namespace

QString SingleInstance::DefaultName() {
    if (const char* n = std::getenv("ZANDRI_INSTANCE_NAME"); n && *n) return QString::fromUtf8(n);
    return QStringLiteral("Zandri Gaming Mouse_1");
}

QString SingleInstance::FolderFor(const char* xdgRuntimeDir, unsigned uid, const QString& tempPath) {
    if (xdgRuntimeDir && *xdgRuntimeDir) return QFile::decodeName(xdgRuntimeDir);
    return tempPath + "/zandri-" + QString::number(uid);
}

QString SingleInstance::DefaultFolder() {
    return FolderFor(std::getenv("XDG_RUNTIME_DIR"), ::geteuid(), QDir::tempPath());
}

SingleInstance::SingleInstance(QString name, QString folder)
    : folder_(std::move(folder)), path_(folder_ + "/" + name) {}

SingleInstance::~SingleInstance() {
    if (server_) server_->close();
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

bool SingleInstance::Listen(std::function<void()> onActivate,
                            std::function<std::string(const std::string&)> onCommand) {
    onActivate_ = std::move(onActivate);
    onCommand_ = std::move(onCommand);
    if (!PrivateFolder(folder_)) {
        platform::DebugOut("single instance: no private folder " + folder_.toStdString());
        return false;
    }
    server_ = std::make_unique<QLocalServer>();
    server_->setSocketOptions(QLocalServer::UserAccessOption);
    // Nobody answered the hand-over, so a socket file left in our own folder is stale.
    QLocalServer::removeServer(path_);
    if (!server_->listen(path_)) return false;
    QObject::connect(server_.get(), &QLocalServer::newConnection, server_.get(), [this] {
        while (QLocalSocket* s = server_->nextPendingConnection()) {
            QObject::connect(s, &QLocalSocket::disconnected, s, &QObject::deleteLater);
            QObject::connect(s, &QLocalSocket::readyRead, s, [this, s] {
                while (s->canReadLine()) {
                    const QByteArray line = s->readLine().trimmed();
                    if (line == "activate") {
                        if (onActivate_) onActivate_();
                    } else if (line.startsWith("ctl ") && onCommand_) {
                        // One request, one answer line, then the peer is let go.
                        s->write(QByteArray::fromStdString(onCommand_(line.toStdString())));
                        s->flush();
                        s->disconnectFromServer();
                        return;
                    }
                }
                if (s->bytesAvailable() > kMaxRequest) s->abort();
            });
        }
    });
    return true;
}

} // namespace app
