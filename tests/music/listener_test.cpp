// The capture against a real sound server: it opens on demand on the default
// output's monitor, follows the default output, closes when nobody reads, says
// when there is no server, and stops promptly.
#include "music/MusicListener.h"
#include "music/SoundServer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <thread>

namespace {

using namespace std::chrono_literals;

// Calls read every 20 ms (as a lighting thread would) until pred holds or ms passed. The
// limit is generous: a sanitizer build on a loaded machine reaches a sound server slowly.
bool ReadUntil(music::MusicListener& l, const std::function<bool(const music::Level&)>& pred, int ms = 15000) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (std::chrono::steady_clock::now() < end) {
        if (pred(l.Read())) return true;
        std::this_thread::sleep_for(20ms);
    }
    return false;
}

// Each test runs against PulseAudio and against PipeWire with pipewire-pulse.
class MusicListenerOn : public ::testing::TestWithParam<musictest::ServerKind> {
protected:
    void SetUp() override {
        if (!musictest::SoundServer::Available(GetParam()))
            GTEST_SKIP() << musictest::KindName(GetParam()) << " is not installed";
    }
};

TEST_P(MusicListenerOn, ListensToTheDefaultOutputAndFollowsItWhenItChanges) {
    musictest::SoundServer server({"zandri_a", "zandri_b"}, GetParam());
    ASSERT_TRUE(server.Ready()) << server.Failure();
    music::MusicListener listener;
    ASSERT_TRUE(ReadUntil(listener, [](const music::Level& l) { return l.status == music::Status::Listening; }));
    EXPECT_EQ(listener.SourceName(), "zandri_a.monitor");
    EXPECT_EQ(server.RecordStreams(), 1);
    // Frames arrive in real time from the monitor.
    const uint32_t first = listener.Read().frame;
    ASSERT_TRUE(ReadUntil(listener, [&](const music::Level& l) { return l.frame >= first + 10; }));

    ASSERT_TRUE(server.SetDefaultSink("zandri_b"));
    EXPECT_TRUE(ReadUntil(listener, [&](const music::Level&) { return listener.SourceName() == "zandri_b.monitor"; }));
    EXPECT_EQ(server.RecordStreams(), 1); // the old stream is gone
}

TEST_P(MusicListenerOn, TakesAnInputOnlyWhenThePickedOneAndNeverAnotherInstead) {
    musictest::SoundServer server({"zandri_a"}, GetParam());
    ASSERT_TRUE(server.Ready()) << server.Failure();
    ASSERT_TRUE(server.AddInput("zandri_mic"));
    ASSERT_TRUE(server.SetDefaultSource("zandri_mic"));
    music::MusicListener listener;
    // The default input is the microphone; the music still comes from the output's monitor.
    ASSERT_TRUE(ReadUntil(listener, [&](const music::Level&) { return listener.Capturing(); }));
    EXPECT_EQ(server.RecordedSources(), std::vector<std::string>{"zandri_a.monitor"});
    // The sources are offered for the picker, the microphone among them.
    ASSERT_TRUE(ReadUntil(listener, [&](const music::Level&) { return listener.Sources().size() >= 2; }));
    const std::vector<music::SourceInfo> sources = listener.Sources();
    const auto mic = std::find_if(sources.begin(), sources.end(), [](const auto& i) { return i.name == "zandri_mic"; });
    ASSERT_NE(mic, sources.end());
    EXPECT_FALSE(mic->monitor);
    EXPECT_FALSE(mic->description.empty());

    // Picked: the capture moves to it at once.
    listener.SetSource("zandri_mic");
    EXPECT_TRUE(ReadUntil(listener, [&](const music::Level&) {
        return server.RecordedSources() == std::vector<std::string>{"zandri_mic"};
    }));
    EXPECT_EQ(listener.SourceName(), "zandri_mic");

    // A picked source the server does not have: nothing is recorded, and the music says so.
    listener.SetSource("zandri_gone");
    EXPECT_TRUE(ReadUntil(listener, [&](const music::Level& l) {
        return l.status == music::Status::NoSource && server.RecordStreams() == 0;
    }));
    EXPECT_FALSE(listener.Capturing());

    listener.SetSource("");
    EXPECT_TRUE(ReadUntil(listener, [&](const music::Level&) {
        return server.RecordedSources() == std::vector<std::string>{"zandri_a.monitor"};
    }));
}

TEST_P(MusicListenerOn, ClosesTheCaptureWhenNobodyReadsAndOpensItAgain) {
    musictest::SoundServer server({"zandri_a"}, GetParam());
    ASSERT_TRUE(server.Ready()) << server.Failure();
    music::ListenerOptions options;
    options.idleMs = 300;
    music::MusicListener listener(options);
    ASSERT_TRUE(ReadUntil(listener, [&](const music::Level&) { return listener.Capturing(); }));
    EXPECT_EQ(server.RecordStreams(), 1);
    std::this_thread::sleep_for(1200ms); // nobody reads
    EXPECT_FALSE(listener.Capturing());
    EXPECT_EQ(server.RecordStreams(), 0);
    EXPECT_EQ(listener.Peek().status, music::Status::Off);
    EXPECT_TRUE(ReadUntil(listener, [&](const music::Level&) { return listener.Capturing(); }));
}

TEST(MusicListener, WithoutASoundServerItSaysSoAndStaysDark) {
    ::setenv("PULSE_SERVER", "unix:/nonexistent/zandri/native", 1);
    music::MusicListener listener;
    ASSERT_TRUE(ReadUntil(listener, [](const music::Level& l) { return l.status == music::Status::NoServer; }));
    const music::Level l = listener.Read();
    EXPECT_EQ(l.loudness, 0);
    EXPECT_EQ(l.pulse, 0);
    EXPECT_FALSE(listener.Capturing());
    // Stop cuts the wait before the next attempt.
    const auto t0 = std::chrono::steady_clock::now();
    listener.Stop();
    EXPECT_LT(std::chrono::steady_clock::now() - t0, 1s);
}

TEST_P(MusicListenerOn, StopCutsARunningCaptureAtOnce) {
    musictest::SoundServer server({"zandri_a"}, GetParam());
    ASSERT_TRUE(server.Ready()) << server.Failure();
    music::MusicListener listener;
    ASSERT_TRUE(ReadUntil(listener, [&](const music::Level&) { return listener.Capturing(); }));
    const auto t0 = std::chrono::steady_clock::now();
    listener.Stop();
    EXPECT_LT(std::chrono::steady_clock::now() - t0, 200ms);
    EXPECT_FALSE(listener.Capturing());
    EXPECT_EQ(server.RecordStreams(), 0);
}

INSTANTIATE_TEST_SUITE_P(Servers, MusicListenerOn,
                         ::testing::Values(musictest::ServerKind::PulseAudio, musictest::ServerKind::PipeWire),
                         [](const auto& info) { return std::string(musictest::KindName(info.param)); });

} // namespace
