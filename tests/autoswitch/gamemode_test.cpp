// The gamemode condition against a stand-in daemon on the test's private session bus.
#include "FakeGameMode.h"
#include "autoswitch/GameModeWatch.h"

#include <gtest/gtest.h>
#include <QCoreApplication>
#include <QElapsedTimer>

#include <vector>

namespace {

// Pumps the Qt event loop in 10 ms slices until done holds or ms pass. The watch's callback is
// driven by bus events delivered through this loop, so without processEvents heard would never
// grow.
bool WaitFor(const std::function<bool()>& done, int ms = 3000) {
    QElapsedTimer t;
    t.start();
    while (!done()) {
        if (t.elapsed() > ms) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }
    return true;
}

// Each step waits for the exact next size of heard, so an extra call would shift every later index
// and fail the checks that follow.
TEST(GameModeWatch, FollowsTheDaemonsGamesAndItsComingAndGoing) {
    std::vector<std::optional<bool>> heard;
    autoswitch::GameModeWatch watch([&](std::optional<bool> a) { heard.push_back(a); });
    ASSERT_TRUE(watch.OnBus());
    // The first call comes with no daemon on the bus and carries nullopt.
    ASSERT_TRUE(WaitFor([&] { return heard.size() == 1; }));
    EXPECT_EQ(heard[0], std::nullopt) << "no daemon yet: the condition is not available";

    FakeGameMode daemon;
    ASSERT_TRUE(daemon.Start());
    ASSERT_TRUE(WaitFor([&] { return heard.size() == 2; }));
    EXPECT_EQ(heard[1], std::optional<bool>(false));

    daemon.Register(4242);
    ASSERT_TRUE(WaitFor([&] { return heard.size() == 3; }));
    EXPECT_EQ(heard[2], std::optional<bool>(true));
    // ClientCount goes 1, 2, 1, 0 here. Only the final drop to 0 changes the condition, so a
    // single further call, false, is expected.
    daemon.Register(4243); // a second game changes nothing the rules see
    daemon.Unregister(4242);
    daemon.Unregister(4243);
    ASSERT_TRUE(WaitFor([&] { return heard.size() == 4; }));
    EXPECT_EQ(heard[3], std::optional<bool>(false));
    EXPECT_EQ(watch.Active(), std::optional<bool>(false));

    daemon.Register(7);
    ASSERT_TRUE(WaitFor([&] { return heard.size() == 5; }));
    // Stop drops the service name, and the watch reports that as nullopt rather than false.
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
