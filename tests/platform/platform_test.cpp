/*
 * Tests the Linux platform layer. Covered are manual- and auto-reset events and how a stop event
 * cuts a descriptor wait, and worker threads with the debug lines their stop writes. Also covered
 * are tick quantisation, lookup of per-user, resource and library folders, and atomic file writes:
 * a crash before rename, sweeping of leftover temporary files, mode keeping and concurrent
 * writers. Last come the file-notice sink and its de-duplication. Several tests change
 * process-wide environment variables or fork, and FoldersTest gives each test a pid-named folder
 * it removes afterwards.
 */
#include "platform/AtomicFile.h"
#include "platform/Debug.h"
#include "platform/Event.h"
#include "platform/FileNotices.h"
#include "platform/Folders.h"
#include "platform/Tick.h"
#include "platform/WorkerThread.h"

#include <gtest/gtest.h>

#include <poll.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <thread>

using namespace platform;
using namespace std::chrono;

// As these tests use them, the constructor's arguments are manual reset, then initially signalled.
TEST(Event, ManualResetStaysSignalledUntilReset) {
    Event e(true, false);
    // A zero timeout polls without blocking.
    EXPECT_EQ(e.Wait(0), WaitResult::TimedOut);
    e.Set();
    EXPECT_EQ(e.Wait(0), WaitResult::Signalled);
    // Manual reset: a wait does not consume the signal, so it is seen twice.
    EXPECT_EQ(e.Wait(0), WaitResult::Signalled);
    e.Reset();
    // After Reset the event stays unsignalled for the full 10 ms.
    EXPECT_EQ(e.Wait(10), WaitResult::TimedOut);
}

TEST(Event, AutoResetReleasesOneWait) {
    // Auto reset, starting signalled: the first wait takes the signal and the second finds none.
    Event e(false, true);
    EXPECT_EQ(e.Wait(0), WaitResult::Signalled);
    EXPECT_EQ(e.Wait(0), WaitResult::TimedOut);
    e.Set();
    e.Set(); // a second Set before the wait does not bank a second signal
    EXPECT_EQ(e.Wait(0), WaitResult::Signalled);
    EXPECT_EQ(e.Wait(0), WaitResult::TimedOut);
}

TEST(Event, WaitWakesWhenAnotherThreadSets) {
    Event e(false, false);
    std::thread t([&] {
        std::this_thread::sleep_for(20ms);
        e.Set();
    });
    // The 5000 ms limit only guards against a hang; the other thread sets the event after 20 ms.
    EXPECT_EQ(e.Wait(5000), WaitResult::Signalled);
    t.join();
}

TEST(Event, StopCutsAPendingFdWait) {
    int p[2];
    ASSERT_EQ(::pipe(p), 0);
    Event stop(false, false);
    std::thread t([&] {
        std::this_thread::sleep_for(20ms);
        stop.Set();
    });
    auto t0 = steady_clock::now();
    // A timeout of -1 waits without limit, and nothing is written to the pipe, so only the stop
    // event can end this wait.
    EXPECT_EQ(WaitFdOrStop(p[0], POLLIN, &stop, -1), FdWait::Stopped);
    // Stopped well inside 2 s shows the stop cut the wait rather than some timeout.
    EXPECT_LT(steady_clock::now() - t0, 2s);
    t.join();
    EXPECT_FALSE(stop.IsSet()); // auto-reset stop was consumed
    // With the stop consumed and the pipe empty, a 10 ms wait times out.
    EXPECT_EQ(WaitFdOrStop(p[0], POLLIN, &stop, 10), FdWait::TimedOut);
    char c = 'x';
    ASSERT_EQ(::write(p[1], &c, 1), 1);
    // One byte in the pipe makes the read end ready.
    EXPECT_EQ(WaitFdOrStop(p[0], POLLIN, &stop, 10), FdWait::Ready);
    ::close(p[0]);
    ::close(p[1]);
}

TEST(WorkerThread, StopEndsAWorkerAndWritesTheEndedLine) {
    DebugCapture cap;
    WorkerThread w;
    std::atomic<int> loops{0};
    // The worker checks its exit event every 1 ms, so it ends only when Stop sets that event.
    ASSERT_TRUE(w.Start([&](const Event& exit) {
        while (exit.Wait(1) == WaitResult::TimedOut) ++loops;
    }));
    std::this_thread::sleep_for(10ms);
    EXPECT_EQ(w.Stop(), StopOutcome::Ended);
    EXPECT_FALSE(w.Running());
    // Stop writes this debug line when the worker ended on its exit event.
    EXPECT_TRUE(cap.Contains("线程退出：：对象处于激发状态"));
}

TEST(WorkerThread, SlowWorkerGetsTheTimeOutLineButIsJoinedNotKilled) {
    DebugCapture cap;
    WorkerThread w;
    std::atomic<bool> finished{false};
    Event unblocked(true, false);
    // The second callable's counter sets the unblock on its second call. Until then the worker,
    // which ignores the exit event, cannot finish.
    ASSERT_TRUE(w.Start(
        [&](const Event&) {
            // Ignores the exit event; only the unblock (second call) lets it go.
            std::this_thread::sleep_for(80ms);
            unblocked.Wait(-1);
            finished = true;
        },
        [&] {
            static int calls = 0;
            if (++calls == 2) unblocked.Set();
        }));
    // 20 ms is shorter than the worker's 80 ms sleep, so Stop reports TimedOut. finished being
    // true afterwards shows it still joined the thread.
    EXPECT_EQ(w.Stop(StopLines::MainWindow, 20), StopOutcome::TimedOut);
    EXPECT_TRUE(finished);
    EXPECT_TRUE(cap.Contains("所有对象处于非激发状态，超时"));
}

TEST(WorkerThread, StoppingASlotWithoutAThreadWritesTheErrorLine) {
    DebugCapture cap;
    WorkerThread w;
    // A slot with no thread started reports NotStarted, and its debug line carries the 7 passed
    // here.
    EXPECT_EQ(w.Stop(StopLines::MainWindow, 1000, 7), StopOutcome::NotStarted);
    EXPECT_TRUE(cap.Contains("错误7"));
}

// Microseconds quantise to whole 1/64 s steps of 15.625 ms, truncated to ms. For example, 31250 µs
// is 2 steps, 31.25 ms, so 31; 15624 µs is still step 0.
TEST(Tick, QuantisesToTheSystemTick) {
    struct Case {
        uint64_t us;
        uint32_t ms;
    };
    for (auto c : {Case{0, 0}, Case{15624, 0}, Case{15625, 15}, Case{31250, 31}, Case{46875, 46}, Case{1000000, 1000}})
        EXPECT_EQ(QuantiseTick(c.us), c.ms) << c.us;
    // 64 distinct values per second, as the effects expect.
    uint32_t last = 1, changes = 0;
    for (uint64_t us = 0; us < 1000000; us += 500) {
        uint32_t t = QuantiseTick(us);
        if (t != last) ++changes;
        last = t;
    }
    EXPECT_EQ(changes, 64u);
}

class FoldersTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The pid in the name keeps concurrent test processes from sharing a folder.
        dir_ = std::filesystem::temp_directory_path() / ("zandri-folders-" + std::to_string(::getpid()));
        std::filesystem::create_directories(dir_);
        ::setenv("XDG_CONFIG_HOME", dir_.c_str(), 1);
    }
    void TearDown() override { std::filesystem::remove_all(dir_); }
    std::filesystem::path dir_;
};

TEST_F(FoldersTest, PerUserFoldersLiveUnderXdgConfigHome) {
    // Folder paths are returned with a trailing slash.
    EXPECT_EQ(AppDataFolder(), dir_.string() + "/Zandri Gaming Mouse/");
    EXPECT_EQ(DeviceDataFolder("MousePad"), dir_.string() + "/Zandri Gaming Mouse/MousePad/");
    // Asking for the device folder also creates it on disk.
    EXPECT_TRUE(std::filesystem::is_directory(dir_ / "Zandri Gaming Mouse" / "MousePad"));
    EXPECT_EQ(ExecutableFolder().back(), '/');
}

// The build tree keeps resources and SDK/ beside the executable; an installation keeps
// them in <prefix>/share/zandri and <prefix>/lib/zandri with the executable in <prefix>/bin.
TEST_F(FoldersTest, ResourcesAndLibrariesAreFoundInTheBuildTreeAndInTheInstalledLayout) {
    namespace fs = std::filesystem;
    const std::string root = dir_.string();
    // installed is the path under the prefix (the parent of the bin folder) and entry is what must
    // exist there. dirs creates only the layout a case needs.
    struct Case {
        const char* what;
        const char* exe; // the executable's folder under dir_
        std::vector<const char*> dirs; // folders made under dir_
        const char* installed;
        const char* entry;
        std::string expect;
    };
    const Case cases[] = {
        {"build tree", "tree/bin", {"tree/bin/DefaultData"}, "share/zandri", "DefaultData", root + "/tree/bin/"},
        {"installed",
         "usr/bin",
         {"usr/share/zandri/DefaultData"},
         "share/zandri",
         "DefaultData",
         root + "/usr/share/zandri/"},
        {"installed library", "usr/bin", {"usr/lib/zandri/SDK"}, "lib/zandri", "SDK", root + "/usr/lib/zandri/"},
        {"both: the build tree wins",
         "both/bin",
         {"both/bin/SDK", "both/lib/zandri/SDK"},
         "lib/zandri",
         "SDK",
         root + "/both/bin/"},
        {"neither: the executable's folder", "none/bin", {}, "share/zandri", "DefaultData", root + "/none/bin/"},
    };
    for (const Case& c : cases) {
        const std::string exe = root + "/" + c.exe;
        fs::create_directories(exe);
        for (const char* d : c.dirs) fs::create_directories(dir_ / d);
        // E.g., with the executable in dir_/usr/bin and only usr/share/zandri/DefaultData present,
        // the prefix is dir_/usr, so dir_/usr/share/zandri/ is returned.
        EXPECT_EQ(FolderHolding(exe, c.installed, c.entry), c.expect) << c.what;
        // A trailing slash on the executable's folder must give the same answer.
        EXPECT_EQ(FolderHolding(exe + "/", c.installed, c.entry), c.expect) << c.what << ", trailing slash";
    }
}

TEST_F(FoldersTest, MissingResourcesNamesEachAbsentFileUnderTheResourceFolder) {
    const char* saved = std::getenv("ZANDRI_RESOURCE_DIR");
    // A copy is taken because a later setenv may invalidate the pointer getenv returned.
    const std::string keep = saved ? saved : "";
    ::setenv("ZANDRI_RESOURCE_DIR", dir_.c_str(), 1);
    EXPECT_EQ(ResourceFolder(), dir_.string() + "/");
    // Full paths, under the resource folder, of required files that do not exist.
    const std::vector<std::string> all = MissingResources();
    EXPECT_NE(std::find(all.begin(), all.end(), dir_.string() + "/skin/res.xml"), all.end());
    EXPECT_NE(std::find(all.begin(), all.end(), dir_.string() + "/DefaultData/mouse.Json"), all.end());
    // Creating every listed file, with any folders it needs, leaves nothing missing.
    for (const std::string& path : all) {
        std::filesystem::create_directories(std::filesystem::path(path).parent_path());
        std::ofstream(path) << "x";
    }
    EXPECT_TRUE(MissingResources().empty());
    std::filesystem::remove(dir_ / "skin" / "res.xml");
    // Removing one file makes the list exactly that file.
    EXPECT_EQ(MissingResources(), std::vector<std::string>{dir_.string() + "/skin/res.xml"});
    if (saved) ::setenv("ZANDRI_RESOURCE_DIR", keep.c_str(), 1);
    else ::unsetenv("ZANDRI_RESOURCE_DIR");
}

TEST_F(FoldersTest, AtomicWriteReplacesAndACrashBeforeRenameKeepsTheOldFile) {
    const std::string file = (dir_ / "a.Json").string();
    ASSERT_TRUE(WriteFileAtomic(file, "old\n"));
    EXPECT_EQ(ReadWholeFile(file).value_or(""), "old\n");
    // The test hook makes the write stop before its rename, so it fails and the old content stays.
    SetAtomicWriteCrashForTests(true);
    EXPECT_FALSE(WriteFileAtomic(file, "new but torn"));
    SetAtomicWriteCrashForTests(false);
    EXPECT_EQ(ReadWholeFile(file).value_or(""), "old\n");
    ASSERT_TRUE(WriteFileAtomic(file, "new\n"));
    EXPECT_EQ(ReadWholeFile(file).value_or(""), "new\n");
    // A missing file reads as no value, and a missing parent folder makes the write fail.
    EXPECT_FALSE(ReadWholeFile((dir_ / "missing").string()).has_value());
    EXPECT_FALSE(WriteFileAtomic((dir_ / "no-such-dir" / "x").string(), "x"));
}

namespace {

// Names in the folder containing ".tmp-", sorted so the results compare stably.
std::vector<std::string> TempFilesIn(const std::filesystem::path& dir) {
    std::vector<std::string> out;
    for (const auto& e : std::filesystem::directory_iterator(dir))
        if (e.path().filename().string().find(".tmp-") != std::string::npos) out.push_back(e.path().filename());
    std::sort(out.begin(), out.end());
    return out;
}

// The number of a process that has ended.
pid_t DeadPid() {
    // The child exits at once and is reaped, so its pid names no running process when returned,
    // barring reuse.
    const pid_t child = ::fork();
    if (child == 0) ::_exit(0);
    int status = 0;
    ::waitpid(child, &status, 0);
    return child;
}

} // namespace

TEST_F(FoldersTest, ASaveKilledBeforeItsRenameLeavesNoTempFileAfterTheNextSave) {
    const std::string file = (dir_ / "a.Json").string();
    ASSERT_TRUE(WriteFileAtomic(file, "old\n"));
    for (int round = 0; round < 3; ++round) {
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) { // dies between write and rename, as a killed save does
            SetAtomicWriteCrashForTests(true);
            WriteFileAtomic(file, std::string(100000, 'x'));
            ::_exit(0);
        }
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        // The killed save leaves exactly one temporary file behind.
        ASSERT_EQ(TempFilesIn(dir_).size(), 1u); // what the killed save left
        ASSERT_TRUE(WriteFileAtomic(file, "new\n"));
        // The next successful save of the same file sweeps the dead writer's temporary file.
        EXPECT_TRUE(TempFilesIn(dir_).empty()) << round;
        EXPECT_EQ(ReadWholeFile(file).value_or(""), "new\n");
    }
}

TEST_F(FoldersTest, OnlyTempFilesOfOurPatternThatNoLiveWriterHoldsAreSwept) {
    const std::string dead = std::to_string(DeadPid());
    const std::string target = (dir_ / "a.Json").string();
    ASSERT_TRUE(WriteFileAtomic(target, "{}"));
    struct Case {
        std::string name;
        bool swept;
        bool old = false; // last written an hour ago
    };
    // Names are file.tmp-pid-six hex digits. A dead pid is swept even when the file (b.Json) is
    // absent. The pid-only form is swept only beside an existing file. A live pid 1 is kept unless
    // the file is an hour old, and non-hex suffixes are kept.
    const Case cases[] = {
        {"a.Json.tmp-" + dead + "-0a1b2c", true},
        {"b.Json.tmp-" + dead + "-ffffff", true}, // the save never reached its rename
        {"a.Json.tmp-" + dead, true}, // the older name, beside its file
        {"a.Json.tmp-1-0a1b2c", false}, // its writer (pid 1) still runs
        {"b.Json.tmp-1-0a1b2c", true, true}, // ... but nobody writes for an hour
        {"z.tmp-" + dead, false}, // the older name, with no file beside it
        {"a.Json.tmp-" + dead + "-xyz123", false}, // not our pattern
        {"a.Json.bak", false},
    };
    for (const Case& c : cases) {
        const std::string p = (dir_ / c.name).string();
        std::ofstream(p) << "left over";
        if (c.old) {
            const auto hourAgo = std::filesystem::file_time_type::clock::now() - std::chrono::hours(1);
            std::filesystem::last_write_time(p, hourAgo);
        }
    }
    // The sweep runs as part of this save of a.Json.
    ASSERT_TRUE(WriteFileAtomic(target, "{\"a\":1}"));
    for (const Case& c : cases) EXPECT_EQ(std::filesystem::exists(dir_ / c.name), !c.swept) << c.name;
}

TEST_F(FoldersTest, AtomicWriteKeepsTheModeOfTheFileItReplaces) {
    const std::string file = (dir_ / "mode.ini").string();
    // With umask 022 a new file gets 0666 & ~022 = 0644. The old mask is restored at the end.
    const mode_t mask = ::umask(022);
    ASSERT_TRUE(WriteFileAtomic(file, "1"));
    EXPECT_EQ(std::filesystem::status(file).permissions(), std::filesystem::perms(0644));
    ::chmod(file.c_str(), 0600);
    ASSERT_TRUE(WriteFileAtomic(file, "2"));
    // After chmod to 0600, the replacement file takes the mode of the file it replaces, not the
    // umask default.
    EXPECT_EQ(std::filesystem::status(file).permissions(), std::filesystem::perms(0600));
    ::umask(mask);
}

// Two threads saving one file: every version that lands is whole, and no save fails
// because the other took its temporary file.
TEST_F(FoldersTest, TwoWritersOfOneFileNeverProduceATornFile) {
    const std::string file = (dir_ / "shared.Json").string();
    constexpr size_t kSize = 256 * 1024;
    // Every version written is 256 KiB of one repeated character.
    ASSERT_TRUE(WriteFileAtomic(file, std::string(kSize, 'a')));
    std::atomic<bool> done{false};
    std::atomic<int> failedWrites{0}, tornReads{0};
    auto writer = [&](char fill) {
        for (int i = 0; i < 60; ++i)
            if (!WriteFileAtomic(file, std::string(kSize, fill))) ++failedWrites;
    };
    std::thread reader([&] {
        while (!done) {
            const std::string text = ReadWholeFile(file).value_or("");
            // A read is torn when its size is wrong or it mixes characters, e.g. part 'a' and part
            // 'b'.
            if (text.size() != kSize || text.find_first_not_of(text[0]) != std::string::npos) ++tornReads;
        }
    });
    std::thread a(writer, 'a'), b(writer, 'b');
    a.join();
    b.join();
    done = true;
    reader.join();
    EXPECT_EQ(failedWrites, 0);
    EXPECT_EQ(tornReads, 0);
    // Neither writer leaves a temporary file once both have finished.
    EXPECT_TRUE(TempFilesIn(dir_).empty());
}

TEST(FileNotices, EachFileOnceKeptUntilAHandlerAndTheHandlerMayReportAgain) {
    using platform::FileNotice;
    using platform::FileNoticeKind;
    // The sink is process-wide, so it is cleared before and after this test.
    ResetFileNoticesForTests();
    std::vector<std::string> seen;
    ReportFileNotice({FileNoticeKind::DamagedReplaced, "/p/a.Json", "/p/a.Json.bak", {}});
    // The same path and kind reported again before any handler is kept only once.
    ReportFileNotice({FileNoticeKind::DamagedReplaced, "/p/a.Json", "/p/a.Json.bak", {}}); // the same file again
    SetFileNoticeHandler([&](const FileNotice& n) {
        seen.push_back(FileNoticeText(n));
        // Called without the sink's lock: a handler that reports a notice of its own does not hang.
        if (n.path == "/p/b.ini")
            ReportFileNotice({FileNoticeKind::NotWritable, "/p/c.ini", {}, "Read-only file system"});
    });
    // Installing the handler hands the held notice over once.
    ASSERT_EQ(seen.size(), 1u); // kept while no handler was installed, handed over once
    ReportFileNotice({FileNoticeKind::NotWritable, "/p/b.ini", {}, "Not a directory"});
    // The same path with another kind is a new notice and is delivered.
    ReportFileNotice({FileNoticeKind::NotWritable, "/p/a.Json", {}, "No space left on device"}); // another kind
    // A repeat of the b.ini notice is dropped.
    ReportFileNotice({FileNoticeKind::NotWritable, "/p/b.ini", {}, "Not a directory"});
    SetFileNoticeHandler({});
    ResetFileNoticesForTests();
    // c.ini, reported from inside the handler, arrives before the later a.Json notice, so a nested
    // report is delivered at once.
    const std::vector<std::string> expected = {
        "The file \"/p/a.Json\" was damaged and has been replaced. Its old content is kept in \"/p/a.Json.bak\".",
        "The file \"/p/b.ini\" could not be saved: Not a directory.",
        "The file \"/p/c.ini\" could not be saved: Read-only file system.",
        "The file \"/p/a.Json\" could not be saved: No space left on device.",
    };
    EXPECT_EQ(seen, expected);
}

TEST(Event, AShortTimeOutReallyWaits) {
    // Waits of a few ms pace the lighting loops; returning early would make them spin.
    Event e(true, false);
    int p[2];
    ASSERT_EQ(::pipe(p), 0);
    // Both Event::Wait and WaitFdOrStop must wait at least the 1 or 3 ms asked.
    for (int ms : {1, 3}) {
        auto t0 = steady_clock::now();
        EXPECT_EQ(e.Wait(ms), WaitResult::TimedOut);
        EXPECT_GE(steady_clock::now() - t0, milliseconds(ms));
        t0 = steady_clock::now();
        EXPECT_EQ(WaitFdOrStop(p[0], POLLIN, &e, ms), FdWait::TimedOut);
        EXPECT_GE(steady_clock::now() - t0, milliseconds(ms));
    }
    ::close(p[0]);
    ::close(p[1]);
}
