// The gamemode condition against a stand-in daemon on the test's private session bus: it
// holds the "ClientCount" property and announces games as the daemon does.
#include "autoswitch/GameModeWatch.h"

#include <gtest/gtest.h>
#include <QCoreApplication>
#include <QDBusAbstractAdaptor>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QElapsedTimer>

#include <vector>

namespace {

bool WaitFor(const std::function<bool()>& done, int ms = 3000) {
    QElapsedTimer t;
    t.start();
    while (!done()) {
        if (t.elapsed() > ms) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }
    return true;
}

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

TEST(GameModeWatch, FollowsTheDaemonsGamesAndItsComingAndGoing) {
    std::vector<std::optional<bool>> heard;
    autoswitch::GameModeWatch watch([&](std::optional<bool> a) { heard.push_back(a); });
    ASSERT_TRUE(watch.OnBus());
    ASSERT_TRUE(WaitFor([&] { return heard.size() == 1; }));
    EXPECT_EQ(heard[0], std::nullopt) << "no daemon yet: the condition is not available";

    FakeGameMode daemon;
    ASSERT_TRUE(daemon.Start());
    ASSERT_TRUE(WaitFor([&] { return heard.size() == 2; }));
    EXPECT_EQ(heard[1], std::optional<bool>(false));

    daemon.Register(4242);
    ASSERT_TRUE(WaitFor([&] { return heard.size() == 3; }));
    EXPECT_EQ(heard[2], std::optional<bool>(true));
    daemon.Register(4243); // a second game changes nothing the rules see
    daemon.Unregister(4242);
    daemon.Unregister(4243);
    ASSERT_TRUE(WaitFor([&] { return heard.size() == 4; }));
    EXPECT_EQ(heard[3], std::optional<bool>(false));
    EXPECT_EQ(watch.Active(), std::optional<bool>(false));

    daemon.Register(7);
    ASSERT_TRUE(WaitFor([&] { return heard.size() == 5; }));
    daemon.Stop(); // the daemon leaves the bus
    ASSERT_TRUE(WaitFor([&] { return heard.size() == 6; }));
    EXPECT_EQ(heard[5], std::nullopt);
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    qRegisterMetaType<QDBusObjectPath>(); // the signals carry one
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}

#include "gamemode_test.moc"
