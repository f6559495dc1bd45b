#include "platform/RuntimeDir.h"

#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>
#include <cerrno>
#include <cstdlib>

namespace platform {

namespace {
void Say(std::string* why, const std::string& text) {
    if (why) *why = text;
}

std::string EnvOr(const char* name, const std::string& otherwise) {
    const char* v = std::getenv(name);
    return v && *v ? std::string(v) : otherwise;
}
} // namespace

RuntimeDirPlaces CurrentRuntimeDirPlaces() {
    RuntimeDirPlaces p;
    p.uid = ::geteuid();
    p.xdgRuntimeDir = EnvOr("XDG_RUNTIME_DIR", "");
    p.tempDir = EnvOr("TMPDIR", "/tmp");
    std::string home;
    if (const passwd* pw = ::getpwuid(p.uid); pw && pw->pw_dir) home = pw->pw_dir;
    p.homeDir = EnvOr("HOME", home);
    return p;
}

bool UsePrivateDir(const std::string& path, uid_t uid, bool create, std::string* why) {
    if (path.empty()) {
        Say(why, "no folder");
        return false;
    }
    if (create && ::mkdir(path.c_str(), 0700) != 0 && errno != EEXIST) {
        Say(why, path + " cannot be made");
        return false;
    }
    // Opened without following a link, then checked through the descriptor, so the folder
    // checked is the folder narrowed.
    const int fd = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) {
        Say(why, path + (errno == ELOOP || errno == ENOTDIR ? " is a link or not a folder" : " cannot be opened"));
        return false;
    }
    struct stat st {};
    bool ok = ::fstat(fd, &st) == 0 && S_ISDIR(st.st_mode);
    if (ok && st.st_uid != uid) {
        Say(why, path + " belongs to another user");
        ok = false;
    } else if (ok && (st.st_mode & 077) != 0) {
        ok = create && ::fchmod(fd, 0700) == 0;
        if (!ok) Say(why, path + " is open to other users");
    }
    ::close(fd);
    return ok;
}

std::string PrivateRuntimeDirFor(const RuntimeDirPlaces& places, std::string* why) {
    // The session's own folder is made by the system; it is used as it is or not at all.
    if (!places.xdgRuntimeDir.empty() && UsePrivateDir(places.xdgRuntimeDir, places.uid, false)) {
        return places.xdgRuntimeDir;
    }
    const std::string leaf = "/zandri-" + std::to_string(places.uid);
    std::string tempWhy;
    const std::string temp = places.tempDir + leaf;
    if (UsePrivateDir(temp, places.uid, true, &tempWhy)) return temp;
    if (!places.homeDir.empty()) {
        const std::string cache = places.homeDir + "/.cache";
        ::mkdir(cache.c_str(), 0700);
        const std::string home = cache + leaf;
        std::string homeWhy;
        if (UsePrivateDir(home, places.uid, true, &homeWhy)) return home;
        Say(why, tempWhy + "; " + homeWhy);
        return {};
    }
    Say(why, tempWhy);
    return {};
}

std::string OpenPrivateRuntimeDir(bool* ok, std::string* why) {
    const RuntimeDirPlaces places = CurrentRuntimeDirPlaces();
    std::string folder = PrivateRuntimeDirFor(places, why);
    if (ok) *ok = !folder.empty();
    return folder.empty() ? places.tempDir + "/zandri-" + std::to_string(places.uid) : folder;
}

int OpenLockNoFollow(const std::string& path) {
    const size_t slash = path.rfind('/');
    const std::string folder = slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
    if (!UsePrivateDir(folder, ::geteuid(), false)) {
        errno = EPERM;
        return -1;
    }
    const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0600);
    if (fd < 0) return -1;
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != ::geteuid()) {
        ::close(fd);
        errno = EPERM;
        return -1;
    }
    return fd;
}

} // namespace platform
