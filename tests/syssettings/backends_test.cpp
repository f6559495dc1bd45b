// The GNOME back-end's gsettings command lines, the file store, the command
// runner, and a real gsettings round trip into a private keyfile.
#include "platform/system_settings/CommandRunner.h"
#include "platform/system_settings/FileSystemSettings.h"
#include "platform/system_settings/GnomeSystemSettings.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "platform/AtomicFile.h"
#include "platform/FileNoticeLog.h"

using namespace platform;
namespace fs = std::filesystem;

namespace {

// Each test gets its own folder, named by process id and steady-clock ticks so parallel runs and
// repeated tests never share one; the destructor deletes the whole tree, also when an ASSERT has
// left the test early.
struct TempDir {
    fs::path path;
    TempDir() {
        path =
            fs::temp_directory_path() / ("zandri-syssettings-" + std::to_string(::getpid()) + "-" +
                                         std::to_string(std::chrono::steady_clock::now().time_since_epoch().count()));
        fs::create_directories(path);
    }
    // remove_all throws on failure; a destructor that throws during unwinding would end the
    // program, so any change here should keep that in mind.
    ~TempDir() { fs::remove_all(path); }
    // Only joins the name onto the folder; nothing is created until a test or the code under test
    // writes it.
    std::string File(const char* name) const { return (path / name).string(); }
};

using Argv = std::vector<std::string>;

// Records each command line; `answer` decides the exit status.
struct FakeGsettings {
    // Every argv the runner received, in call order, so a test can compare the whole sequence.
    std::vector<Argv> commands;
    std::function<int(const Argv&)> answer = [](const Argv&) { return 0; };
    // The lambda captures this and reads answer on each call, so the FakeGsettings must outlive
    // the runner, and replacing answer later changes what an existing runner returns.
    CommandRunner Runner() {
        return [this](const Argv& a) {
            commands.push_back(a);
            return answer(a);
        };
    }
};

Argv Set(const char* schema, const char* key, const char* value) { return {"gsettings", "set", schema, key, value}; }
constexpr const char* kMouse = "org.gnome.desktop.peripherals.mouse";
constexpr const char* kKeyboard = "org.gnome.desktop.peripherals.keyboard";

} // namespace

// The expected texts fit (s-10)/9 below ten and (s-10)/10 above it, clamped to [-1, 1]. For
// example 5 gives -5/9 = -0.556, printed "-0.56", and 15 gives 0.5, printed "0.50"; 0 and 99 clamp
// to the ends.
TEST(GnomeSystemSettings, SpeedMapsOneToTwentyOntoMinusOneToOne) {
    const std::pair<int, const char*> cases[] = {{1, "-1.00"}, {5, "-0.56"}, {10, "0.00"}, {15, "0.50"},
                                                 {20, "1.00"}, {0, "-1.00"}, {99, "1.00"}};
    for (auto [speed, text] : cases)
        EXPECT_EQ(GnomeSystemSettings::SpeedText(GnomeSystemSettings::GnomeSpeed(speed)), text) << speed;
}

TEST(GnomeSystemSettings, CommandLinesForEachSetting) {
    TempDir dir;
    FakeGsettings fake;
    GnomeSystemSettings g(fake.Runner(), dir.File("store.ini"));
    EXPECT_TRUE(g.SetPointerSpeed(5));
    EXPECT_TRUE(g.SetPointerPrecision(0));
    EXPECT_TRUE(g.SetPointerPrecision(1));
    // Only 0 and 1 are accepted here: 3 returns false and adds no command, which is why the
    // expected list has two accel-profile lines.
    EXPECT_FALSE(g.SetPointerPrecision(3));
    EXPECT_TRUE(g.SetDoubleClickTime(500));
    EXPECT_TRUE(g.SetDoubleClickTime(700));
    EXPECT_TRUE(g.SetKeyboardDelay(1));
    EXPECT_TRUE(g.SetKeyboardSpeed(31));
    // The range probe appears once, just before the first double-click set, and not before the
    // second. Keyboard delay 1 and speed 31 are expected to become 500 ms and a 33 ms repeat
    // interval.
    const std::vector<Argv> expected = {
        Set(kMouse, "speed", "-0.56"),
        Set(kMouse, "accel-profile", "'flat'"),
        Set(kMouse, "accel-profile", "'default'"),
        {"gsettings", "range", kMouse, "double-click"}, // asked once
        Set(kMouse, "double-click", "500"),
        Set(kMouse, "double-click", "700"),
        Set(kKeyboard, "delay", "500"),
        Set(kKeyboard, "repeat-interval", "33"),
    };
    EXPECT_EQ(fake.commands, expected);
}

TEST(GnomeSystemSettings, WheelAndMissingKeysGoToTheFileStore) {
    TempDir dir;
    FakeGsettings fake;
    // A non-zero exit from the range probe stands for a schema without the double-click key.
    fake.answer = [](const Argv& a) { return a[1] == "range" ? 1 : 0; }; // no double-click key
    GnomeSystemSettings g(fake.Runner(), dir.File("store.ini"));
    EXPECT_TRUE(g.SetWheelScrollLines(kWheelPageScroll));
    EXPECT_TRUE(g.SetDoubleClickTime(300));
    // The wheel setting and the unsupported double-click are written to the store without any
    // gsettings set command.
    EXPECT_EQ(fake.commands.size(), 1u); // only the range probe
    EXPECT_EQ(g.Store().Stored("WheelScrollLines"), "page");
    EXPECT_EQ(g.Store().Stored("DoubleClickTime"), "300");

    // The existing runner picks up this new answer, because answer is read at each call.
    fake.answer = [](const Argv&) { return 1; }; // gsettings refuses: reported, not hidden
    EXPECT_FALSE(g.SetPointerSpeed(10));
    EXPECT_FALSE(GnomeSystemSettings::Available(fake.Runner()));
}

TEST(FileSystemSettings, KeepsOneLinePerSettingAndOtherSections) {
    TempDir dir;
    const std::string path = dir.File("system_settings.ini");
    // An [Other] section holds a PointerSpeed key of its own; it must be neither read as ours nor
    // rewritten.
    ASSERT_TRUE(WriteFileAtomic(path, "[Other]\nPointerSpeed=1\n"));
    FileSystemSettings f(path);
    EXPECT_TRUE(f.SetWheelScrollLines(3));
    EXPECT_TRUE(f.SetPointerSpeed(12));
    EXPECT_TRUE(f.SetWheelScrollLines(kWheelPageScroll));
    EXPECT_EQ(f.Stored("WheelScrollLines"), "page");
    EXPECT_EQ(f.Stored("PointerSpeed"), "12");
    EXPECT_EQ(f.Stored("KeyboardDelay"), std::nullopt);
    // The missing section is appended at the end. WheelScrollLines keeps its first position and is
    // overwritten in place, so the file keeps one line per key.
    EXPECT_EQ(ReadWholeFile(path),
              "[Other]\nPointerSpeed=1\n[SystemSettings]\nWheelScrollLines=page\nPointerSpeed=12\n");
}

// Only the settings' own lines change. A line of our section that reads as nothing is
// dropped, but the file it came from is kept as ".bak" and the user hears of it once.
TEST(FileSystemSettings, ForeignLinesSurviveAndABadLineKeepsTheFileAsBak) {
    TempDir dir;
    testing_util::FileNoticeLog log;
    const std::string path = dir.File("system_settings.ini");
    // The line "this line means nothing" has no '=', so it is the damaged line. The comments, the
    // other sections and the blank line before [Later] must survive.
    const std::string original =
        "; written by hand\n[Display]\nScale=2\n# their comment\n"
        "[SystemSettings]\nPointerSpeed=3\nthis line means nothing\nExtra=keep me\n\n[Later]\nx=1\n";
    ASSERT_TRUE(WriteFileAtomic(path, original));
    FileSystemSettings f(path);
    ASSERT_TRUE(f.SetPointerSpeed(7));
    ASSERT_TRUE(f.SetKeyboardDelay(2));
    // PointerSpeed is changed in place, and the new KeyboardDelay goes at the end of our section,
    // ahead of the blank line.
    EXPECT_EQ(ReadWholeFile(path),
              "; written by hand\n[Display]\nScale=2\n# their comment\n"
              "[SystemSettings]\nPointerSpeed=7\nExtra=keep me\nKeyboardDelay=2\n\n[Later]\nx=1\n");
    // The backup holds the file exactly as it was before the first write.
    EXPECT_EQ(ReadWholeFile(path + ".bak"), original);
    EXPECT_EQ(f.Stored("Extra"), "keep me");
    EXPECT_EQ(f.Stored("x"), std::nullopt); // another section's key is not ours
    const auto notices = log.Notices();
    // There were two writes but only one notice: only the first write found the bad line.
    ASSERT_EQ(notices.size(), 1u);
    EXPECT_EQ(notices[0].kind, FileNoticeKind::DamagedReplaced);
    EXPECT_EQ(notices[0].path, path);
    EXPECT_EQ(notices[0].backupPath, path + ".bak");
}

TEST(FileSystemSettings, AFolderThatCannotBeWrittenGivesANoticeAndFailure) {
    TempDir dir;
    testing_util::FileNoticeLog log;
    ASSERT_TRUE(WriteFileAtomic(dir.File("blocker"), "a file where the folder should be"));
    struct Case {
        std::string path;
        const char* reason;
    };
    // The reasons are the strerror texts for a missing parent (ENOENT) and for a file standing
    // where a folder should be (ENOTDIR).
    const Case cases[] = {
        {(dir.path / "missing" / "x.ini").string(), "No such file or directory"},
        {(dir.path / "blocker" / "x.ini").string(), "Not a directory"},
    };
    for (const Case& c : cases) {
        FileSystemSettings f(c.path);
        EXPECT_FALSE(f.SetKeyboardDelay(1)) << c.path;
        // The second failure on the same file adds no notice, so four failures give two notices,
        // in the order of the cases.
        EXPECT_FALSE(f.SetKeyboardSpeed(1)) << c.path; // told once per file
    }
    const auto notices = log.Notices();
    ASSERT_EQ(notices.size(), 2u);
    for (size_t i = 0; i < 2; ++i) {
        EXPECT_EQ(notices[i].kind, FileNoticeKind::NotWritable);
        EXPECT_EQ(notices[i].path, cases[i].path);
        EXPECT_EQ(notices[i].reason, cases[i].reason);
    }
}

TEST(RunCommand, ExitStatusNotFoundAndTimeOut) {
    EXPECT_EQ(RunCommand({"true"}), 0);
    EXPECT_EQ(RunCommand({"sh", "-c", "exit 3"}), 3);
    // Only "non-zero" is asserted for a missing program; the exact status is left open.
    EXPECT_NE(RunCommand({"zandri-no-such-program"}), 0);
    EXPECT_EQ(RunCommand({}), -1);
    const auto start = std::chrono::steady_clock::now();
    // With a 100 ms limit the call returns -1. The check under two seconds proves the five-second
    // sleep was not waited out.
    EXPECT_EQ(RunCommand({"sleep", "5"}, 100), -1);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(2));
}

// Runs the real gsettings against glib's keyfile back-end in a private folder,
// so the values can be read back without touching any desktop.
TEST(GnomeSystemSettings, RealGsettingsWritesThePeripheralsKeys) {
    if (RunCommand({"gsettings", "list-keys", kMouse}) != 0) GTEST_SKIP() << "gsettings schemas not installed";
    TempDir dir;
    const char* oldBackend = std::getenv("GSETTINGS_BACKEND");
    const char* oldConfig = std::getenv("XDG_CONFIG_HOME");
    // The values are copied before setenv, because setenv may make the old getenv pointers
    // invalid.
    const std::string savedBackend = oldBackend ? oldBackend : "";
    const std::string savedConfig = oldConfig ? oldConfig : "";
    setenv("GSETTINGS_BACKEND", "keyfile", 1);
    // With the keyfile back-end, gsettings writes under XDG_CONFIG_HOME, at the path read further
    // down.
    setenv("XDG_CONFIG_HOME", dir.path.c_str(), 1);

    GnomeSystemSettings g([](const Argv& a) { return RunCommand(a); }, dir.File("store.ini"));
    EXPECT_TRUE(GnomeSystemSettings::Available([](const Argv& a) { return RunCommand(a); }));
    EXPECT_TRUE(g.SetPointerSpeed(15));
    EXPECT_TRUE(g.SetPointerPrecision(0));
    EXPECT_TRUE(g.SetKeyboardDelay(3));
    EXPECT_TRUE(g.SetKeyboardSpeed(0));
    const auto keyfile = ReadWholeFile((dir.path / "glib-2.0" / "settings" / "keyfile").string());

    // The environment is restored before any ASSERT, since an early return would otherwise leave
    // it changed for later tests.
    if (oldBackend) setenv("GSETTINGS_BACKEND", savedBackend.c_str(), 1);
    else unsetenv("GSETTINGS_BACKEND");
    if (oldConfig) setenv("XDG_CONFIG_HOME", savedConfig.c_str(), 1);
    else unsetenv("XDG_CONFIG_HOME");

    ASSERT_TRUE(keyfile.has_value());
    // Speed 15 gives 0.5, as in the mapping test. Precision 0 gives 'flat', delay 3 gives 1000 and
    // speed 0 gives a 400 interval.
    EXPECT_NE(keyfile->find("speed=0.5"), std::string::npos) << *keyfile;
    EXPECT_NE(keyfile->find("accel-profile='flat'"), std::string::npos) << *keyfile;
    EXPECT_NE(keyfile->find("delay=1000"), std::string::npos) << *keyfile;
    EXPECT_NE(keyfile->find("repeat-interval=400"), std::string::npos) << *keyfile;
}
