// The single-instance socket under abuse from the same user: held and flooding connections,
// a process out of descriptors, and two starts at once.
#include "AppTestSupport.h"
#include "app/SingleInstance.h"
#include "ctl/Ctl.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>
#include <QDir>
#include <QElapsedTimer>
#include <QProcess>
#include <QTemporaryDir>
#include <cerrno>
#include <cstring>
#include <vector>

using apptest::WaitFor;

namespace {

// A raw client that never blocks this thread (the server runs on it): connected, its
// connection accepted or queued, or -1. A full queue is waited out with the events running.
int Connect(const QString& path) {
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0) return -1;
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    const QByteArray p = QFile::encodeName(path);
    std::memcpy(addr.sun_path, p.constData(), std::min<size_t>(p.size(), sizeof addr.sun_path - 1));
    QElapsedTimer t;
    t.start();
    while (::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
        if (errno != EAGAIN || t.elapsed() > 5000) {
            ::close(fd);
            return -1;
        }
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    return fd;
}

// True once the server closed fd's connection (a read sees the end).
bool ClosedByServer(int fd) {
    char c;
    const ssize_t n = ::recv(fd, &c, 1, MSG_DONTWAIT);
    return n == 0 || (n < 0 && errno == ECONNRESET);
}

QString TestName(const char* what) { return QString("zandri-%1-%2").arg(what).arg(QCoreApplication::applicationPid()); }

TEST(SingleInstanceAbuse, TheServerComesBackAfterTheProcessRanOutOfDescriptors) {
    QTemporaryDir dir;
    app::SingleInstance server(TestName("fd"), dir.path());
    app::SingleInstance::Limits limits;
    limits.relistenMs = 100;
    server.SetLimits(limits);
    int activations = 0;
    ASSERT_TRUE(server.Listen([&] { ++activations; }));

    // Clients are made first; then every descriptor is taken, so accepting them fails.
    std::vector<int> clients;
    for (int i = 0; i < 4; ++i) clients.push_back(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
    rlimit old{};
    ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &old), 0);
    rlimit low = old;
    low.rlim_cur = std::min<rlim_t>(old.rlim_cur, 512);
    ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &low), 0);
    std::vector<int> hogs;
    for (int fd; (fd = ::dup(0)) >= 0;) hogs.push_back(fd);
    ASSERT_EQ(errno, EMFILE);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    const QByteArray p = QFile::encodeName(server.SocketPath());
    std::memcpy(addr.sun_path, p.constData(), p.size());
    for (int c : clients) ::connect(c, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
    apptest::Pump(300);

    for (int fd : hogs) ::close(fd);
    for (int c : clients) ::close(c);
    ::setrlimit(RLIMIT_NOFILE, &old);

    // The next start still finds the first one.
    app::SingleInstance second(TestName("fd"), dir.path());
    EXPECT_TRUE(WaitFor([&] { return second.HandOverToRunning(200); }, 5000));
    EXPECT_TRUE(WaitFor([&] { return activations >= 1; }));
}

TEST(SingleInstanceAbuse, HeldConnectionsAreCappedAndTimeOut) {
    QTemporaryDir dir;
    app::SingleInstance server(TestName("held"), dir.path());
    app::SingleInstance::Limits limits;
    limits.maxConnections = 8;
    limits.idleMs = 500;
    server.SetLimits(limits);
    int activations = 0;
    ASSERT_TRUE(server.Listen([&] { ++activations; }));

    std::vector<int> held;
    for (int i = 0; i < 100; ++i) held.push_back(Connect(server.SocketPath()));
    ASSERT_TRUE(WaitFor([&] { return server.ConnectionCount() == limits.maxConnections; }));
    apptest::Pump(100);
    EXPECT_LE(server.ConnectionCount(), limits.maxConnections);

    // A start among the held connections is still heard.
    app::SingleInstance second(TestName("held"), dir.path());
    EXPECT_TRUE(second.HandOverToRunning(1000));
    EXPECT_TRUE(WaitFor([&] { return activations == 1; }));

    // Silent connections are closed after the idle time.
    EXPECT_TRUE(WaitFor([&] { return server.ConnectionCount() == 0; }, 3000));
    EXPECT_TRUE(ClosedByServer(held.back()));
    for (int fd : held) ::close(fd);
}

TEST(SingleInstanceAbuse, AFloodOfLinesIsCutAndBringsTheWindowUpOnce) {
    QTemporaryDir dir;
    app::SingleInstance server(TestName("flood"), dir.path());
    int activations = 0, commands = 0;
    ASSERT_TRUE(server.Listen([&] { ++activations; },
                              [&](const std::string&) {
                                  ++commands;
                                  return std::string("{}\n");
                              }));
    const int fd = Connect(server.SocketPath());
    ASSERT_GE(fd, 0);
    QByteArray flood;
    for (int i = 0; i < 100000; ++i) flood += "activate\n";
    // The server reads while this side writes; a cut connection ends the writing.
    ::fcntl(fd, F_SETFL, O_NONBLOCK);
    qsizetype sent = 0;
    QElapsedTimer t;
    t.start();
    while (sent < flood.size() && t.elapsed() < 10000) {
        const ssize_t n = ::send(fd, flood.constData() + sent, flood.size() - sent, MSG_NOSIGNAL);
        if (n > 0) sent += n;
        else if (n < 0 && errno != EAGAIN) break;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    EXPECT_TRUE(WaitFor([&] { return ClosedByServer(fd) || server.ConnectionCount() == 0; }));
    EXPECT_LE(activations, 1);
    ::close(fd);
    // A request after the flood is answered as usual.
    const int next = Connect(server.SocketPath());
    ASSERT_GE(next, 0);
    ASSERT_EQ(::send(next, "ctl [\"info\"]\n", 13, MSG_NOSIGNAL), 13);
    EXPECT_TRUE(WaitFor([&] { return commands == 1; }));
    ::close(next);
}

// Two starts at the same moment: one program stays, the other hands over and ends 0.
TEST(SingleInstanceAbuse, TwoStartsAtOnceLeaveOneProgram) {
    QTemporaryDir runtime;
    for (int round = 0; round < 3; ++round) {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("QT_QPA_PLATFORM", "offscreen");
        env.insert("XDG_RUNTIME_DIR", runtime.path());
        env.insert("ZANDRI_INSTANCE_NAME", TestName("twice") + QString::number(round));
        QProcess a, b;
        for (QProcess* p : {&a, &b}) {
            p->setProcessEnvironment(env);
            p->start(QString(ZANDRI_BIN_DIR) + "/zandri", {"--simulate", "--exit-after-ms=60000"});
        }
        ASSERT_TRUE(a.waitForStarted(5000));
        ASSERT_TRUE(b.waitForStarted(5000));
        ASSERT_TRUE(
            WaitFor([&] { return a.state() == QProcess::NotRunning || b.state() == QProcess::NotRunning; }, 30000))
            << "round " << round << ": both starts kept running";
        QProcess& ended = a.state() == QProcess::NotRunning ? a : b;
        QProcess& stays = &ended == &a ? b : a;
        EXPECT_EQ(ended.exitCode(), 0) << ended.readAllStandardError().toStdString();
        EXPECT_EQ(stays.state(), QProcess::Running) << "round " << round;
        stays.terminate();
        if (!stays.waitForFinished(10000)) stays.kill();
        stays.waitForFinished(5000);
    }
}

// One request line to fd, then the answer line the program sends back ("" when none
// comes within the time). The program is another process, so this side may block.
std::string Ask(int fd, const std::string& line, int ms = 20000) {
    for (size_t sent = 0; sent < line.size();) {
        const ssize_t n = ::send(fd, line.data() + sent, line.size() - sent, MSG_NOSIGNAL);
        if (n <= 0) return "";
        sent += static_cast<size_t>(n);
    }
    std::string answer;
    QElapsedTimer t;
    t.start();
    while (answer.find('\n') == std::string::npos && t.elapsed() < ms) {
        pollfd p{fd, POLLIN, 0};
        if (::poll(&p, 1, 100) <= 0) continue;
        char buf[4096];
        const ssize_t n = ::recv(fd, buf, sizeof buf, 0);
        if (n <= 0) break;
        answer.append(buf, static_cast<size_t>(n));
    }
    return answer;
}

// A request nested past the JSON reader's limit reaches the running program's socket: it
// is refused with an answer, and the program lives on to answer the next request.
TEST(SingleInstanceAbuse, ADeeplyNestedRequestIsRefusedAndTheProgramAnswersOn) {
    QTemporaryDir runtime;
    const QString name = TestName("deep");
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("QT_QPA_PLATFORM", "offscreen");
    env.insert("XDG_RUNTIME_DIR", runtime.path());
    env.insert("ZANDRI_INSTANCE_NAME", name);
    QProcess program;
    program.setProcessEnvironment(env);
    program.setProcessChannelMode(QProcess::ForwardedChannels);
    program.start(QString(ZANDRI_BIN_DIR) + "/zandri", {"--simulate", "--exit-after-ms=120000"});
    ASSERT_TRUE(program.waitForStarted(5000));
    // The program's socket, found as zandrictl finds it: the same runtime folder and name.
    const QByteArray oldRuntime = qgetenv("XDG_RUNTIME_DIR");
    qputenv("XDG_RUNTIME_DIR", runtime.path().toUtf8());
    const QString socket = app::SingleInstance(name).SocketPath();
    qputenv("XDG_RUNTIME_DIR", oldRuntime);

    int fd = -1;
    ASSERT_TRUE(WaitFor(
        [&] {
            fd = Connect(socket);
            return fd >= 0;
        },
        60000))
        << "the program never listened on " << socket.toStdString();
    ::close(fd);

    // Just past the library's own limit, where it throws, and deep enough to exhaust the
    // stack of any reader that recursed before checking.
    for (const int depth : {1001, 100000}) {
        fd = Connect(socket);
        ASSERT_GE(fd, 0) << depth << " deep: the socket is gone";
        const std::string deep = std::string(depth, '[') + std::string(depth, ']');
        const std::string answer = Ask(fd, "ctl [\"info\"," + deep + "]\n");
        ::close(fd);
        zandrictl::Result r;
        ASSERT_TRUE(zandrictl::DecodeReply(answer, r)) << depth << " deep, answered: " << answer;
        EXPECT_EQ(r.code, zandrictl::kExitUsage) << depth << " deep";
        EXPECT_NE(r.err.find("could not read the request"), std::string::npos) << r.err;
        ASSERT_EQ(program.state(), QProcess::Running) << depth << " deep ended the program";
    }

    fd = Connect(socket);
    ASSERT_GE(fd, 0);
    const std::string answer = Ask(fd, zandrictl::EncodeRequest({"--json", "list"}));
    ::close(fd);
    zandrictl::Result r;
    ASSERT_TRUE(zandrictl::DecodeReply(answer, r)) << answer;
    EXPECT_EQ(r.code, zandrictl::kExitOk) << r.err;
    EXPECT_EQ(program.state(), QProcess::Running);

    program.terminate();
    if (!program.waitForFinished(10000)) program.kill();
    program.waitForFinished(5000);
}

} // namespace
