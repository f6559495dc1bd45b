// The watcher: a fake /proc tree, a fake process table behind its thread, its stop and pause.
#include "autoswitch/Watcher.h"
#include "platform/Tick.h"
#include "platform/WorkerThread.h"
#include "profiles/TestFolder.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <thread>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;
using autoswitch::Facts;
using autoswitch::ProcessInfo;

// ScanProcesses over a tree built by hand. Only all-digit folder names count, so "self", "12a" and
// "sys" are skipped. A folder with no comm, or with an empty one, is dropped. comm loses its
// newline, and exe is the link's target or empty.
TEST(ProcessScan, ReadsNamesAndExecutablesOfTheNumericFolders) {
    testing_util::TestFolder dir;
    const fs::path proc = dir.Path() + "proc";
    auto process = [&](const std::string& pid, const char* comm, const char* exe) {
        fs::create_directories(proc / pid);
        if (comm) std::ofstream(proc / pid / "comm") << comm;
        if (exe) fs::create_symlink(exe, proc / pid / "exe");
    };
    process("42", "steam\n", "/usr/lib/steam/steam");
    process("7", "Game-Win64-Ship\n", nullptr); // another user's: no readable exe
    process("1000", "", "/bin/x"); // a kernel thread without a name
    process("99", nullptr, nullptr); // ended between the listing and the read
    process("self", "bash\n", "/bin/bash"); // not a process folder
    process("12a", "x\n", nullptr);
    fs::create_directories(proc / "sys");

    const std::vector<ProcessInfo> got = autoswitch::ScanProcesses(proc.string());
    // 7 comes before 42 in numeric order; sorted as text, "42" would come first.
    ASSERT_EQ(got.size(), 2u);
    EXPECT_EQ(got[0].pid, 7);
    EXPECT_EQ(got[0].name, "Game-Win64-Ship");
    EXPECT_EQ(got[0].exe, "");
    EXPECT_EQ(got[1].pid, 42);
    EXPECT_EQ(got[1].name, "steam");
    EXPECT_EQ(got[1].exe, "/usr/lib/steam/steam");
    // A tree that does not exist yields an empty table, not an error.
    EXPECT_TRUE(autoswitch::ScanProcesses(dir.Path() + "nothing").empty());
}

TEST(ProcessScan, ARepeatedScanReadsTheExecutableAgainOnlyWhenTheNameChanged) {
    testing_util::TestFolder dir;
    const fs::path proc = dir.Path() + "proc";
    fs::create_directories(proc / "5");
    std::ofstream(proc / "5" / "comm") << "sh\n";
    fs::create_symlink("/bin/sh", proc / "5" / "exe");
    // Unlike ScanProcesses, the scanner keeps state per pid between Scan calls.
    autoswitch::ProcessScanner scanner(proc.string());
    ASSERT_EQ(scanner.Scan().at(0).exe, "/bin/sh");

    // The script runs the game in its place (exec): same pid, new name, new executable.
    std::ofstream(proc / "5" / "comm") << "game\n";
    fs::remove(proc / "5" / "exe");
    fs::create_symlink("/opt/game/game", proc / "5" / "exe");
    auto got = scanner.Scan();
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].name, "game");
    EXPECT_EQ(got[0].exe, "/opt/game/game");

    // Same name: the executable is not read again (that read is what the scanner saves).
    fs::remove(proc / "5" / "exe");
    fs::create_symlink("/elsewhere/game", proc / "5" / "exe");
    EXPECT_EQ(scanner.Scan().at(0).exe, "/opt/game/game");
    // One file is held open for the one live process.
    EXPECT_EQ(scanner.OpenFiles(), 1u);
    // The process ended: gone from the table, and its file closed.
    fs::remove_all(proc / "5");
    EXPECT_TRUE(scanner.Scan().empty());
    EXPECT_EQ(scanner.OpenFiles(), 0u);
}

TEST(ProcessScan, ARealProcessComesAndGoesWithoutLeavingAFileOpen) {
    autoswitch::ProcessScanner scanner;
    // The child only blocks in pause until it is killed, so it stays in the table across the first
    // two scans.
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        ::pause();
        ::_exit(0);
    }
    auto has = [&](const std::vector<ProcessInfo>& t) {
        return std::any_of(t.begin(), t.end(), [&](const ProcessInfo& p) { return p.pid == child; });
    };
    auto table = scanner.Scan();
    EXPECT_TRUE(has(table));
    // One file is kept per process found, so the count follows the size of the table.
    EXPECT_EQ(scanner.OpenFiles(), table.size());
    table = scanner.Scan(); // read through the files kept open
    EXPECT_TRUE(has(table));
    ::kill(child, SIGKILL);
    ::waitpid(child, nullptr, 0);
    // The child was reaped just before; until it is reaped, its zombie keeps a /proc entry.
    table = scanner.Scan();
    EXPECT_FALSE(has(table));
    // Once the child is gone, the kept files shrink to the new table, and none stays behind for
    // the dead pid.
    EXPECT_EQ(scanner.OpenFiles(), table.size());
}

TEST(ProcessScan, FindsThisProcessInTheRealProc) {
    const auto got = autoswitch::ScanProcesses();
    const int self = static_cast<int>(::getpid());
    const auto it = std::find_if(got.begin(), got.end(), [&](const ProcessInfo& p) { return p.pid == self; });
    ASSERT_NE(it, got.end());
    // Compared with the real link, so the result does not depend on where the test binary lives.
    EXPECT_EQ(it->exe, fs::read_symlink("/proc/self/exe").string());
}

// A fake process table the watcher's thread scans, and what the watcher handed over.
struct Harness {
    std::mutex lock; // guards table and told; a leaf
    std::vector<ProcessInfo> table;
    std::vector<Facts> told;
    // The watcher's two callbacks run on its thread and take lock: one appends each Facts handed
    // over, the other returns a copy of table as the scan result. watcher and thread are declared
    // after the data they use, so they are built after it and destroyed before it.
    autoswitch::Watcher watcher;
    platform::WorkerThread thread;

    // intervalMs is the wait between scans given to the watcher.
    explicit Harness(int intervalMs)
        : watcher(
              [this](const Facts& f) {
                  std::lock_guard g(lock);
                  told.push_back(f);
              },
              autoswitch::MakeNoFocusSource("test"),
              [this] {
                  std::lock_guard g(lock);
                  return table;
              },
              intervalMs) {}
    void Start() {
        thread.Start([this](const platform::Event& exit) { watcher.Run(exit); });
    }
    size_t Told() {
        std::lock_guard g(lock);
        return told.size();
    }
    void Set(std::vector<ProcessInfo> t) {
        std::lock_guard g(lock);
        table = std::move(t);
    }
};

// Polls every 5 ms until done holds or ms passes (3 s by default). Returning false on time-out
// lets an ASSERT fail instead of the test hanging.
bool WaitUntil(const std::function<bool()>& done, int ms = 3000) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (!done()) {
        if (std::chrono::steady_clock::now() > end) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

TEST(Watcher, HandsOverOnlyChangedFacts) {
    // Scans every 20 ms.
    Harness h(20);
    h.Set({{1, "init", ""}});
    h.Start();
    ASSERT_TRUE(WaitUntil([&] { return h.Told() == 1; })) << "the first scan is always told";
    // More than five scans of the unchanged table must pass without a second hand-over.
    ASSERT_TRUE(WaitUntil([&] { return h.watcher.Scans() > 5; }));
    EXPECT_EQ(h.Told(), 1u) << "an unchanged table is not told again";
    h.Set({{1, "init", ""}, {5, "game", "/g/game"}});
    ASSERT_TRUE(WaitUntil([&] { return h.Told() == 2; }));
    std::lock_guard g(h.lock);
    EXPECT_EQ(h.told[1].processes.size(), 2u);
    // MakeNoFocusSource never knows the focus, so the Facts say it is unavailable.
    EXPECT_FALSE(h.told[1].focus.available);
}

TEST(Watcher, AStopCutsTheWaitAndAPauseStopsTheScans) {
    // With a 60 s wait, any scan after the first comes from SetPaused, Wake or Stop, not from the
    // timer.
    Harness h(60000); // a wait far longer than the test
    h.Start();
    ASSERT_TRUE(WaitUntil([&] { return h.Told() == 1; }));

    h.watcher.SetPaused(true);
    // Waking a paused watcher must not scan. Scans is read after the wake, and the 100 ms sleep
    // leaves room for a scan that must not come.
    h.watcher.Wake();
    const uint64_t scans = h.watcher.Scans();
    h.Set({{9, "game", ""}});
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_EQ(h.watcher.Scans(), scans) << "paused: nothing is read";
    EXPECT_EQ(h.Told(), 1u);

    h.watcher.SetPaused(false); // resuming scans at once and tells the facts again
    ASSERT_TRUE(WaitUntil([&] { return h.Told() == 2; }));

    const auto before = std::chrono::steady_clock::now();
    EXPECT_EQ(h.thread.Stop(), platform::StopOutcome::Ended);
    // Stop must end Run in under 500 ms although the 60 s wait is under way.
    EXPECT_LT(std::chrono::steady_clock::now() - before, std::chrono::milliseconds(500));
}

TEST(Watcher, TheFocusIsUnavailableWithAReasonUnderWayland) {
    // WAYLAND_DISPLAY is set only while MakeFocusSource builds the source and is restored at once.
    // The source is chosen from the environment at that moment, and later tests see the old value.
    const char* old = std::getenv("WAYLAND_DISPLAY");
    const std::string saved = old ? old : "";
    ::setenv("WAYLAND_DISPLAY", "wayland-0", 1);
    const auto focus = autoswitch::MakeFocusSource();
    if (old) ::setenv("WAYLAND_DISPLAY", saved.c_str(), 1);
    else ::unsetenv("WAYLAND_DISPLAY");
    EXPECT_NE(focus->Unavailable().find("Wayland"), std::string::npos);
    EXPECT_FALSE(focus->Query(nullptr).available);
}

} // namespace
