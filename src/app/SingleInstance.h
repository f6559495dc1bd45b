#pragma once
// Single instance per user through a local socket named like the program's mutex:
// a second start of the same user tells the first to come to the front and ends.
// The socket lives in the user's runtime folder and only that user may connect, so
// another user's instance (or a socket file it left) never stops this one.
#include <QString>
#include <functional>
#include <memory>
#include <string>

class QLocalServer;

namespace app {

class SingleInstance {
public:
    // "Zandri Gaming Mouse_1", or $ZANDRI_INSTANCE_NAME (tests run side by side).
    static QString DefaultName();
    // $XDG_RUNTIME_DIR, or <temp>/zandri-<uid> where that is unset.
    static QString DefaultFolder();
    // The folder for a given $XDG_RUNTIME_DIR value (null or empty: unset).
    static QString FolderFor(const char* xdgRuntimeDir, unsigned uid, const QString& tempPath);

    explicit SingleInstance(QString name = DefaultName(), QString folder = DefaultFolder());
    ~SingleInstance();

    // The socket's full path.
    const QString& SocketPath() const { return path_; }
    // True when a running instance took the hand-over (it comes to the front).
    bool HandOverToRunning(int timeoutMs = 1000);
    // Serves later starts; onActivate runs on the UI thread for each hand-over.
    // onCommand, when given, answers each zandrictl request line on the UI thread.
    // False when there is no private folder to serve from (the program runs unguarded).
    bool Listen(std::function<void()> onActivate,
                std::function<std::string(const std::string& line)> onCommand = nullptr);

private:
    QString folder_;
    QString path_;
    std::unique_ptr<QLocalServer> server_;
    std::function<void()> onActivate_;
    std::function<std::string(const std::string&)> onCommand_;
};

} // namespace app
