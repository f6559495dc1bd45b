// The X11 back-end: the pointer and key-repeat mapping, refusing everything
// without a display, and a round trip through a private Xvfb server that is
// then killed under it.
#include "platform/system_settings/X11SystemSettings.h"
#include "support/Processes.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>

using namespace platform;
namespace fs = std::filesystem;
using testsupport::Xvfb;
using PC = X11SystemSettings::PointerControl;
using AR = X11SystemSettings::AutoRepeat;

namespace {

// A scratch directory named from the process id and the steady-clock count, so runs in parallel
// processes or in the same process get separate store files; the destructor removes it with
// everything inside.
struct TempDir {
    fs::path path;
    TempDir() {
        path =
            fs::temp_directory_path() / ("zandri-x11-" + std::to_string(::getpid()) + "-" +
                                         std::to_string(std::chrono::steady_clock::now().time_since_epoch().count()));
        fs::create_directories(path);
    }
    ~TempDir() { fs::remove_all(path); }
    std::string File(const char* name) const { return (path / name).string(); }
};

} // namespace

// Each case is a speed, a precision flag and the expected numerator, denominator and threshold;
// with precision on the acceleration is speed/10 reduced (15 gives 3/2, 4 gives 2/5) with
// threshold 4, out-of-range speeds act as 1 or 20, and with precision off it is always 1/1 with
// threshold 0 whatever the speed.
TEST(X11SystemSettings, PointerControlForSpeedAndPrecision) {
    const struct {
        int speed;
        bool precision;
        PC expected;
    } cases[] = {
        {10, true, {1, 1, 4}},  {20, true, {2, 1, 4}}, {1, true, {1, 10, 4}}, {5, true, {1, 2, 4}},
        {4, true, {2, 5, 4}},   {15, true, {3, 2, 4}}, {0, true, {1, 10, 4}}, {99, true, {2, 1, 4}},
        {20, false, {1, 1, 0}}, {1, false, {1, 1, 0}},
    };
    for (const auto& c : cases) {
        const PC got = X11SystemSettings::PointerControlFor(c.speed, c.precision);
        // On failure the message shows the inputs and the fraction actually produced.
        EXPECT_EQ(got, c.expected) << c.speed << "/" << c.precision << " → " << got.numerator << "/" << got.denominator
                                   << " t" << got.threshold;
    }
}

TEST(X11SystemSettings, RepeatDelayAndRateKeepTheOtherHalf) {
    // The current repeat settings are a 660 ms delay and a 25 ms interval; each helper must
    // replace only its own half.
    const AR current{660, 25};
    const std::pair<int, unsigned> delays[] = {{0, 250}, {1, 500}, {3, 1000}};
    // Delay indices map to (index + 1) * 250 ms while the 25 ms interval is carried over.
    for (auto [index, ms] : delays) EXPECT_EQ(X11SystemSettings::WithDelayIndex(current, index), (AR{ms, 25})) << index;
    // An index outside 0 to 3 yields an empty result instead of a clamped delay.
    EXPECT_FALSE(X11SystemSettings::WithDelayIndex(current, -1));
    EXPECT_FALSE(X11SystemSettings::WithDelayIndex(current, 4));

    // Rates are clamped before mapping: -3 acts as 0 (400 ms) and 40 as 31 (33 ms), while the 660
    // ms delay is kept.
    const std::pair<int, unsigned> rates[] = {{0, 400}, {31, 33}, {-3, 400}, {40, 33}};
    for (auto [rate, ms] : rates) EXPECT_EQ(X11SystemSettings::WithRate(current, rate), (AR{660, ms})) << rate;
}

// A display path that cannot be opened leaves the object unconnected; each server-backed setter
// and reader then fails, while settings kept only in the store file still succeed.
TEST(X11SystemSettings, WithoutADisplayEverythingX11RefusesAndTheStoreStillWorks) {
    TempDir dir;
    X11SystemSettings x(dir.File("store.ini"), "/nonexistent-zandri-display:0");
    EXPECT_FALSE(x.Connected());
    EXPECT_EQ(x.Name(), "x11");
    EXPECT_FALSE(x.SetPointerSpeed(10));
    EXPECT_FALSE(x.SetPointerPrecision(1));
    EXPECT_FALSE(x.SetKeyboardDelay(1));
    EXPECT_FALSE(x.SetKeyboardSpeed(31));
    EXPECT_FALSE(x.ReadPointerControl());
    EXPECT_FALSE(x.ReadAutoRepeat());
    // Wheel and double-click never needed the server.
    EXPECT_TRUE(x.SetWheelScrollLines(kWheelPageScroll));
    EXPECT_TRUE(x.SetDoubleClickTime(500));
    // Page scrolling is stored as the word page, not as its numeric line count.
    EXPECT_EQ(x.Store().Stored("WheelScrollLines"), "page");
    EXPECT_EQ(x.Store().Stored("DoubleClickTime"), "500");
}

TEST(X11SystemSettings, CreateSystemSettingsForcedX11WithoutDisplayIsX11AndRefuses) {
    // The value is copied because the following setenv calls may invalidate the pointer getenv
    // returned.
    const char* oldDisplay = std::getenv("DISPLAY");
    const std::string saved = oldDisplay ? oldDisplay : "";
    setenv("DISPLAY", "/nonexistent-zandri-display:0", 1);
    // The variable forces the back-end choice and is unset right after creation so later tests
    // pick their back-end normally.
    setenv("ZANDRI_SYSTEM_SETTINGS", "x11", 1);
    auto forced = CreateSystemSettings();
    unsetenv("ZANDRI_SYSTEM_SETTINGS");
    ASSERT_TRUE(forced);
    EXPECT_EQ(forced->Name(), "x11");
    EXPECT_FALSE(forced->SetPointerSpeed(12));
    if (oldDisplay) setenv("DISPLAY", saved.c_str(), 1);
    else unsetenv("DISPLAY");
}

// The test skips, rather than fails, when Xvfb cannot be started or connected to.
TEST(X11SystemSettings, XvfbRoundTripThenServerGone) {
    Xvfb server;
    if (server.Display().empty()) GTEST_SKIP() << "Xvfb not available";
    TempDir dir;
    X11SystemSettings x(dir.File("store.ini"), server.Display().c_str());
    if (!x.Connected()) GTEST_SKIP() << "cannot open " << server.Display() << " (libX11 1.7+ needed)";

    ASSERT_TRUE(x.SetPointerPrecision(1));
    ASSERT_TRUE(x.SetPointerSpeed(15));
    // Speed 15 with precision on reads back from the server as 3/2, threshold 4, matching
    // PointerControlFor.
    EXPECT_EQ(x.ReadPointerControl(), (PC{3, 2, 4}));
    ASSERT_TRUE(x.SetPointerSpeed(4));
    EXPECT_EQ(x.ReadPointerControl(), (PC{2, 5, 4}));
    ASSERT_TRUE(x.SetPointerPrecision(0));
    EXPECT_EQ(x.ReadPointerControl(), (PC{1, 1, 0}));
    // Turning precision back on restores the 2/5 acceleration of the last speed set, 4, rather
    // than a default.
    ASSERT_TRUE(x.SetPointerPrecision(1)); // the speed comes back
    EXPECT_EQ(x.ReadPointerControl(), (PC{2, 5, 4}));
    // A refused precision value leaves the server's pointer control as it was.
    EXPECT_FALSE(x.SetPointerPrecision(2));
    EXPECT_EQ(x.ReadPointerControl(), (PC{2, 5, 4}));

    ASSERT_TRUE(x.SetKeyboardDelay(3));
    ASSERT_TRUE(x.SetKeyboardSpeed(31));
    // Delay index 3 is 1000 ms and speed 31 is a 33 ms interval.
    EXPECT_EQ(x.ReadAutoRepeat(), (AR{1000, 33}));
    ASSERT_TRUE(x.SetKeyboardDelay(0)); // interval kept
    EXPECT_EQ(x.ReadAutoRepeat(), (AR{250, 33}));
    ASSERT_TRUE(x.SetKeyboardSpeed(0)); // delay kept
    EXPECT_EQ(x.ReadAutoRepeat(), (AR{250, 400}));
    // Index 4 is refused and the repeat settings on the server stay unchanged.
    EXPECT_FALSE(x.SetKeyboardDelay(4));
    EXPECT_EQ(x.ReadAutoRepeat(), (AR{250, 400}));

    // The server goes away: calls fail instead of ending the process.
    server.Kill();
    // The first call after the kill fails, and from then on the object reports itself unconnected.
    EXPECT_FALSE(x.SetPointerSpeed(10));
    EXPECT_FALSE(x.Connected());
    EXPECT_FALSE(x.SetPointerPrecision(1));
    EXPECT_FALSE(x.SetKeyboardDelay(1));
    EXPECT_FALSE(x.SetKeyboardSpeed(5));
    EXPECT_FALSE(x.ReadPointerControl());
    // The double-click time only goes to the store file, so it still succeeds without a server.
    EXPECT_TRUE(x.SetDoubleClickTime(400));
}
