// The Wayland focus sources against a real sway (started headless by in-sway.sh) with two
// terminal windows whose focus swaymsg moves: the wlroots foreign-toplevel protocol and
// sway's IPC socket, each picked through the chooser's override.
#include "SwayDesk.h"
#include "autoswitch/Watcher.h"
#include "platform/Event.h"

#include <gtest/gtest.h>
#include <poll.h>

#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <mutex>
#include <thread>

namespace {

using Clock = std::chrono::steady_clock;
using swaytest::Desk;
using swaytest::Focus;

std::unique_ptr<autoswitch::FocusSource> Chosen(const char* kind) {
    if (kind) ::setenv("ZANDRI_FOCUS_SOURCE", kind, 1);
    else ::unsetenv("ZANDRI_FOCUS_SOURCE");
    auto s = autoswitch::MakeFocusSource();
    ::unsetenv("ZANDRI_FOCUS_SOURCE");
    return s;
}

// Reads the source's events until its focus is `appId` (or 3 s passed).
bool Sees(autoswitch::FocusSource& s, const std::string& appId) {
    const auto end = Clock::now() + std::chrono::seconds(3);
    for (;;) {
        if (s.Query(nullptr).windowClass == appId) return true;
        if (Clock::now() > end) return false;
        pollfd p{s.EventFd(), POLLIN, 0};
        ::poll(&p, 1, 50);
        s.ReadEvents();
    }
}

TEST(WaylandFocusChooser, UnderSwayTheProtocolIsChosenFirst) {
    auto s = Chosen(nullptr);
    EXPECT_EQ(s->Name(), "wlroots foreign-toplevel");
    EXPECT_EQ(s->Unavailable(), "");
    EXPECT_GE(s->EventFd(), 0) << "the source is told, not asked";
}

class WaylandFocus : public ::testing::TestWithParam<const char*> {};

TEST_P(WaylandFocus, FollowsTheFocusSwaymsgMoves) {
    Desk desk;
    const pid_t game = desk.Open("zandri-game");
    const pid_t editor = desk.Open("zandri-editor");
    ASSERT_TRUE(game && editor);
    auto s = Chosen(GetParam());
    ASSERT_EQ(s->Unavailable(), "");
    // The window opened last has the focus when the source starts.
    EXPECT_TRUE(Sees(*s, "zandri-editor"));
    EXPECT_TRUE(s->Query(nullptr).available);
    ASSERT_TRUE(Focus("zandri-game"));
    EXPECT_TRUE(Sees(*s, "zandri-game"));
    if (std::string(GetParam()) == "sway") {
        EXPECT_EQ(s->Query(nullptr).pid, game) << "sway also names the pid";
    }
    ASSERT_TRUE(Focus("zandri-editor"));
    EXPECT_TRUE(Sees(*s, "zandri-editor"));

    // An empty workspace: no window has the focus, which is known and not "unavailable".
    swaytest::Swaymsg("workspace 9");
    EXPECT_TRUE(Sees(*s, ""));
    EXPECT_TRUE(s->Query(nullptr).available);
}

// A focus change reaches the watcher's owner in well under 100 ms, although the watcher
// scans the processes only once a minute here: it waits on the compositor's events.
TEST_P(WaylandFocus, TheWatcherHandsAFocusChangeOverAtOnce) {
    Desk desk;
    ASSERT_TRUE(desk.Open("zandri-game") && desk.Open("zandri-editor"));
    std::mutex lock;
    std::condition_variable changed;
    std::vector<std::pair<std::string, Clock::time_point>> seen;
    autoswitch::Watcher watcher(
        [&](const autoswitch::Facts& f) {
            std::lock_guard g(lock);
            seen.emplace_back(f.focus.windowClass, Clock::now());
            changed.notify_all();
        },
        Chosen(GetParam()), [] { return std::vector<autoswitch::ProcessInfo>{}; }, 60000);
    platform::Event exit(true, false);
    std::thread t([&] { watcher.Run(exit); });
    auto waitFor = [&](const std::string& id) {
        std::unique_lock g(lock);
        return changed.wait_for(g, std::chrono::seconds(3), [&] { return !seen.empty() && seen.back().first == id; });
    };
    EXPECT_TRUE(waitFor("zandri-editor"));
    std::vector<double> ms;
    for (const char* id : {"zandri-game", "zandri-editor", "zandri-game"}) {
        ASSERT_TRUE(Focus(id));
        const auto told = Clock::now(); // sway has made the change when swaymsg returns
        ASSERT_TRUE(waitFor(id)) << id;
        std::lock_guard g(lock);
        ms.push_back(std::chrono::duration<double, std::milli>(seen.back().second - told).count());
        EXPECT_LT(ms.back(), 100.0) << id;
    }
    exit.Set();
    t.join();
    EXPECT_EQ(watcher.Scans(), 1u) << "no scan helped";
    {
        std::lock_guard g(lock);
        EXPECT_EQ(seen.size(), 4u) << "one hand-over per move, no flicker through \"nothing focused\"";
    }
    std::printf("focus change to hand-over: %.1f, %.1f, %.1f ms\n", ms[0], ms[1], ms[2]);
}

// The compositor ends: the focus becomes unknown, the rule reads "not available" and the
// watcher stops waiting on a dead descriptor.
TEST_P(WaylandFocus, ACompositorThatEndsLeavesTheFocusUnknown) {
    Desk desk;
    ASSERT_TRUE(desk.Open("zandri-game"));
    auto s = Chosen(GetParam());
    ASSERT_TRUE(Sees(*s, "zandri-game"));
    swaytest::Swaymsg("exit");
    const auto end = Clock::now() + std::chrono::seconds(5);
    while (s->EventFd() >= 0 && Clock::now() < end) {
        pollfd p{s->EventFd(), POLLIN, 0};
        ::poll(&p, 1, 50);
        s->ReadEvents();
    }
    EXPECT_EQ(s->EventFd(), -1);
    EXPECT_FALSE(s->Query(nullptr).available);
    EXPECT_NE(s->Unavailable(), "");
}

INSTANTIATE_TEST_SUITE_P(Sources, WaylandFocus, ::testing::Values("wlr", "sway"));

} // namespace
