// The per-user runtime folder and its locks where the shared temporary folder is hostile:
// a folder another user made first, links planted where a folder or lock belongs.
#include "ctl/Ctl.h"
#include "platform/RuntimeDir.h"

#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>

namespace {

namespace fs = std::filesystem;

// A sticky, world-writable folder standing in for /tmp, and a home folder.
struct SharedTemp {
    SharedTemp() {
        char pattern[] = "/tmp/zandri-rtd-XXXXXX";
        root = ::mkdtemp(pattern);
        temp = root + "/tmp";
        home = root + "/home";
        fs::create_directories(temp);
        fs::create_directories(home);
        ::chmod(root.c_str(), 0755);
        ::chmod(temp.c_str(), 01777);
        places.tempDir = temp;
        places.homeDir = home;
        places.uid = ::geteuid();
    }
    ~SharedTemp() {
        std::error_code ec;
        fs::remove_all(root, ec);
    }
    std::string Ours() const { return temp + "/zandri-" + std::to_string(places.uid); }
    std::string root, temp, home;
    platform::RuntimeDirPlaces places;
};

mode_t ModeOf(const std::string& path) {
    struct stat st {};
    ::lstat(path.c_str(), &st);
    return st.st_mode & 07777;
}

TEST(RuntimeDir, TheTemporaryFolderIsMadePrivateOrNarrowed) {
    SharedTemp t;
    std::string why;
    EXPECT_EQ(platform::PrivateRuntimeDirFor(t.places, &why), t.Ours()) << why;
    EXPECT_EQ(ModeOf(t.Ours()), 0700u);
    // Our own folder left open to others is narrowed, not abandoned.
    ::chmod(t.Ours().c_str(), 0777);
    EXPECT_EQ(platform::PrivateRuntimeDirFor(t.places), t.Ours());
    EXPECT_EQ(ModeOf(t.Ours()), 0700u);
    // A private session folder is used as it is; one open to others is not.
    t.places.xdgRuntimeDir = t.root + "/run";
    fs::create_directories(t.places.xdgRuntimeDir);
    ::chmod(t.places.xdgRuntimeDir.c_str(), 0700);
    EXPECT_EQ(platform::PrivateRuntimeDirFor(t.places), t.places.xdgRuntimeDir);
    ::chmod(t.places.xdgRuntimeDir.c_str(), 0755);
    EXPECT_EQ(platform::PrivateRuntimeDirFor(t.places), t.Ours());
}

TEST(RuntimeDir, ALinkWhereTheFolderBelongsIsNeverFollowed) {
    SharedTemp t;
    const std::string target = t.root + "/elsewhere";
    fs::create_directories(target);
    ::chmod(target.c_str(), 0700);
    fs::create_directory_symlink(target, t.Ours());
    std::string why;
    const std::string folder = platform::PrivateRuntimeDirFor(t.places, &why);
    EXPECT_EQ(folder, t.home + "/.cache/zandri-" + std::to_string(t.places.uid));
    EXPECT_EQ(ModeOf(folder), 0700u);
    EXPECT_TRUE(fs::is_symlink(t.Ours())) << "the planted link is left alone";
    EXPECT_TRUE(fs::is_empty(target));
    // Without a home either: no folder, and a reason.
    t.places.homeDir.clear();
    EXPECT_EQ(platform::PrivateRuntimeDirFor(t.places, &why), "");
    EXPECT_NE(why.find("link"), std::string::npos) << why;
}

// Another user made the folder first and planted a link to a file only root may create.
TEST(RuntimeDir, AnotherUsersFolderIsNotUsedAndItsLinksAreNotFollowed) {
    if (::geteuid() != 0) GTEST_SKIP() << "needs root to act as a second user";
    SharedTemp t;
    const uid_t other = 65534; // nobody
    ASSERT_EQ(::mkdir(t.Ours().c_str(), 0777), 0);
    ::chmod(t.Ours().c_str(), 0777);
    ASSERT_EQ(::chown(t.Ours().c_str(), other, other), 0);
    const std::string victim = t.root + "/victim";
    fs::create_symlink(victim, t.Ours() + "/Zandri Gaming Mouse_1.lock");

    std::string why;
    const std::string folder = platform::PrivateRuntimeDirFor(t.places, &why);
    EXPECT_NE(folder, t.Ours());
    EXPECT_EQ(folder, t.home + "/.cache/zandri-" + std::to_string(t.places.uid));
    // Even asked for that lock directly, nothing is made through the link.
    EXPECT_EQ(platform::OpenLockNoFollow(t.Ours() + "/Zandri Gaming Mouse_1.lock"), -1);
    EXPECT_FALSE(fs::exists(victim));

    // zandrictl and the program, pointed at that temporary folder, lock in the private one.
    ::unsetenv("XDG_RUNTIME_DIR");
    ::setenv("TMPDIR", t.temp.c_str(), 1);
    ::setenv("HOME", t.home.c_str(), 1);
    ::unsetenv("ZANDRI_INSTANCE_NAME");
    EXPECT_EQ(zandrictl::DeviceLockPath(), folder + "/Zandri Gaming Mouse_1.lock");
    {
        zandrictl::DeviceLock lock;
        EXPECT_TRUE(lock.Take(0));
    }
    EXPECT_FALSE(fs::exists(victim));
    ::unsetenv("TMPDIR");
}

TEST(RuntimeDir, LocksAreNeverOpenedThroughALink) {
    SharedTemp t;
    const std::string folder = platform::PrivateRuntimeDirFor(t.places);
    ASSERT_EQ(folder, t.Ours());
    const std::string victim = t.root + "/victim";
    fs::create_symlink(victim, folder + "/a.lock");
    EXPECT_EQ(platform::OpenLockNoFollow(folder + "/a.lock"), -1);
    EXPECT_FALSE(fs::exists(victim));
    // A FIFO in its place is no lock either (and opening it does not hang).
    ASSERT_EQ(::mkfifo((folder + "/b.lock").c_str(), 0600), 0);
    EXPECT_EQ(platform::OpenLockNoFollow(folder + "/b.lock"), -1);
    // A lock in a folder open to others is refused.
    EXPECT_EQ(platform::OpenLockNoFollow(t.temp + "/c.lock"), -1);
    EXPECT_FALSE(fs::exists(t.temp + "/c.lock"));
    // The sound case: a private 0600 file that flock() holds.
    const int fd = platform::OpenLockNoFollow(folder + "/d.lock");
    ASSERT_GE(fd, 0);
    EXPECT_EQ(ModeOf(folder + "/d.lock"), 0600u);
    EXPECT_EQ(::flock(fd, LOCK_EX | LOCK_NB), 0);
    ::close(fd);
}

} // namespace
