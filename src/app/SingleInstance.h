#pragma once
// Single instance per user through a local socket named like the program's mutex:
// a second start of the same user tells the first to come to the front and ends.
// The socket lives in the user's private runtime folder and only that user may connect, so
// another user's instance (or a socket file it left) never stops this one. The start that
// holds the instance lock (beside the socket) is the only one that may clear a stale socket,
// so two starts at once leave one program.
#include <QString>
#include <deque>
#include <functional>
#include <memory>
#include <string>

class QLocalServer;
class QLocalSocket;
class QTimer;

namespace app {

class SingleInstance {
public:
    // Bounds on what peers can make the server hold or do.
    struct Limits {
        int maxConnections = 16; // a new connection beyond it closes the oldest
        int idleMs = 5000; // a connection silent this long is closed
        int maxLines = 8; // lines one connection may send; more closes it
        int relistenMs = 1000; // how often a server the system closed is brought back
    };

    // "Zandri Gaming Mouse_1", or $ZANDRI_INSTANCE_NAME (tests run side by side).
    static QString DefaultName();
    // The private runtime folder (platform/RuntimeDir.h).
    static QString DefaultFolder();

    explicit SingleInstance(QString name = DefaultName(), QString folder = DefaultFolder());
    ~SingleInstance();

    // The socket's full path.
    const QString& SocketPath() const { return path_; }
    // True when a running instance took the hand-over (it comes to the front).
    bool HandOverToRunning(int timeoutMs = 1000);

    enum class Start {
        HandedOver, // a running instance comes to the front; this start ends
        First, // this start holds the instance lock and serves later ones
        Unguarded, // no private folder: the program runs without the guard
        NoAnswer, // another start holds the lock but never answered within waitMs
    };
    // Hands over to a running instance or takes the instance lock. While another start holds
    // the lock but does not listen yet, the hand-over is tried again until waitMs.
    Start HandOverOrClaim(int waitMs = 30000);

    // Serves later starts; onActivate runs on the UI thread for each hand-over.
    // onCommand, when given, answers each zandrictl request line on the UI thread.
    // False when there is no private folder to serve from (the program runs unguarded)
    // or another instance holds the lock and its socket.
    bool Listen(std::function<void()> onActivate,
                std::function<std::string(const std::string& line)> onCommand = nullptr);

    void SetLimits(const Limits& limits) { limits_ = limits; }
    // Connections open now (tests).
    int ConnectionCount() const { return static_cast<int>(connections_.size()); }

private:
    enum class Claim { Taken, Busy, NoFolder };
    Claim ClaimLock();
    bool ListenNow();
    void Accept(QLocalSocket* s);
    void Forget(QLocalSocket* s);
    void Read(QLocalSocket* s);

    QString folder_;
    QString path_;
    Limits limits_;
    int lockFd_ = -1;
    std::unique_ptr<QLocalServer> server_;
    std::unique_ptr<QTimer> relisten_;
    std::deque<QLocalSocket*> connections_; // oldest first
    std::function<void()> onActivate_;
    std::function<std::string(const std::string&)> onCommand_;
};

} // namespace app
