#include "platform/AtomicFile.h"

#include "platform/FileNotices.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <deque>
#include <mutex>
#include <random>
#include <set>
#include <thread>

namespace platform {

namespace {

std::atomic<bool> g_crash{false};

// Temporary files this process is writing right now; the stale-file sweep leaves them alone.
// Never destroyed: the file-writer thread may still finish a write while the process exits.
std::mutex& g_liveMutex = *new std::mutex;
std::set<std::string>& g_live = *new std::set<std::string>;

// A temporary file of a writer that has neither renamed nor removed it for this long is
// dead even when its process number has been reused by a live process.
constexpr auto kStaleAge = std::chrono::minutes(10);

std::string FolderOf(const std::string& path) {
    const size_t slash = path.find_last_of('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

std::string RandomSuffix() {
    static std::atomic<uint64_t> counter{0};
    thread_local std::mt19937_64 rng{
        std::random_device{}() ^ static_cast<uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count())};
    const uint64_t v = rng() ^ (++counter * 0x9E3779B97F4A7C15ull);
    char buf[16];
    std::snprintf(buf, sizeof buf, "%06llx", static_cast<unsigned long long>(v & 0xFFFFFF));
    return buf;
}

bool AllDigits(const std::string& s, size_t from, size_t to) {
    if (from >= to) return false;
    for (size_t i = from; i < to; ++i)
        if (s[i] < '0' || s[i] > '9') return false;
    return true;
}

bool AllHex(const std::string& s, size_t from, size_t to) {
    if (from >= to) return false;
    for (size_t i = from; i < to; ++i) {
        const char c = s[i];
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
    }
    return true;
}

// "<file>.tmp-<pid>-<6 hex>", or "<file>.tmp-<pid>" as earlier versions named them
// (legacy: true). target is "<file>".
bool ParseTempName(const std::string& name, long& pid, bool& legacy, std::string& target) {
    const size_t tag = name.rfind(".tmp-");
    if (tag == std::string::npos || tag == 0) return false;
    const size_t digits = tag + 5;
    size_t end = name.find('-', digits);
    legacy = end == std::string::npos;
    if (legacy) {
        end = name.size();
    } else if (name.size() - (end + 1) != 6 || !AllHex(name, end + 1, name.size())) {
        return false;
    }
    if (!AllDigits(name, digits, end) || end - digits > 9) return false;
    pid = std::stol(name.substr(digits, end - digits));
    target = name.substr(0, tag);
    return pid > 0;
}

bool ProcessGone(long pid) { return ::kill(static_cast<pid_t>(pid), 0) != 0 && errno == ESRCH; }

// Removes temporary files of our own pattern in folder that no live writer holds.
void SweepStaleTemps(const std::string& folder) {
    DIR* dir = ::opendir(folder.c_str());
    if (!dir) return;
    const long self = static_cast<long>(::getpid());
    const auto now = std::chrono::system_clock::now();
    while (const dirent* e = ::readdir(dir)) {
        const std::string name = e->d_name;
        long pid = 0;
        bool legacy = false;
        std::string target;
        if (!ParseTempName(name, pid, legacy, target)) continue;
        const std::string full = folder + "/" + name;
        struct stat st {};
        if (::lstat(full.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) continue;
        // The older name is plainer: take it for ours only beside the file it was written for.
        if (legacy && ::access((folder + "/" + target).c_str(), F_OK) != 0) continue;
        bool stale;
        if (pid == self) {
            std::lock_guard<std::mutex> lock(g_liveMutex);
            stale = g_live.count(full) == 0; // ours, but no writer of ours has it open
        } else {
            const auto modified = std::chrono::system_clock::from_time_t(st.st_mtim.tv_sec);
            stale = ProcessGone(pid) || now - modified > kStaleAge;
        }
        if (stale) ::unlink(full.c_str());
    }
    ::closedir(dir);
}

// Makes the rename itself survive a power cut. Some file systems refuse fsync on a
// folder; the new content is in place either way, so that is not a failure.
void SyncFolder(const std::string& folder) {
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;
    ::fsync(fd);
    ::close(fd);
}

// Creates a new, empty temporary file beside path; mode 0666 less the umask, or the
// target's own mode when it exists. -1 with errno set on failure.
int CreateTemp(const std::string& path, std::string& tmp) {
    const std::string base = path + ".tmp-" + std::to_string(::getpid()) + "-";
    for (int attempt = 0; attempt < 100; ++attempt) {
        tmp = base + RandomSuffix();
        {
            std::lock_guard<std::mutex> lock(g_liveMutex);
            if (!g_live.insert(tmp).second) continue; // another thread of ours drew the same name
        }
        const int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd >= 0) {
            struct stat st {};
            if (::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode)) ::fchmod(fd, st.st_mode & 07777);
            return fd;
        }
        const int err = errno;
        {
            std::lock_guard<std::mutex> lock(g_liveMutex);
            g_live.erase(tmp);
        }
        errno = err;
        if (err != EEXIST) return -1;
    }
    errno = EEXIST;
    return -1;
}

void ForgetTemp(const std::string& tmp) {
    std::lock_guard<std::mutex> lock(g_liveMutex);
    g_live.erase(tmp);
}

// Removes the temporary file and keeps errno as the failure left it.
bool Fail(int fd, const std::string& tmp) {
    const int err = errno;
    if (fd >= 0) ::close(fd);
    ::unlink(tmp.c_str());
    ForgetTemp(tmp);
    errno = err;
    return false;
}

} // namespace

void SetAtomicWriteCrashForTests(bool crash) { g_crash = crash; }

namespace {

// The file-writer thread behind WriteFileBehind. Lock: mutex_ is a leaf; the
// writes and the notices run without it.
class FileWriter {
public:
    ~FileWriter() {
        Flush(-1);
        {
            std::lock_guard lock(mutex_);
            stop_ = true;
        }
        wake_.notify_all();
        if (thread_.joinable()) thread_.join();
    }

    void Queue(const std::string& path, std::string bytes) {
        {
            std::lock_guard lock(mutex_);
            // Only a write that is next to it in the queue may be replaced, so the
            // files still reach the disk in the order they were saved.
            if (!queue_.empty() && queue_.back().first == path) queue_.back().second = std::move(bytes);
            else queue_.emplace_back(path, std::move(bytes));
            if (!thread_.joinable()) thread_ = std::thread([this] { Run(); });
        }
        wake_.notify_all();
    }

    // The newest bytes queued for path and not yet on disk.
    std::optional<std::string> Pending(const std::string& path) {
        std::lock_guard lock(mutex_);
        for (auto it = queue_.rbegin(); it != queue_.rend(); ++it)
            if (it->first == path) return it->second;
        if (busy_ && writing_.first == path) return writing_.second;
        return std::nullopt;
    }

    bool Flush(int timeoutMs) {
        std::unique_lock lock(mutex_);
        auto idle = [this] { return queue_.empty() && !busy_; };
        if (timeoutMs < 0) {
            done_.wait(lock, idle);
            return true;
        }
        return done_.wait_for(lock, std::chrono::milliseconds(timeoutMs), idle);
    }

private:
    void Run() {
        std::unique_lock lock(mutex_);
        for (;;) {
            wake_.wait(lock, [this] { return stop_ || !queue_.empty(); });
            if (queue_.empty()) return; // stopping, nothing left
            writing_ = std::move(queue_.front());
            queue_.pop_front();
            busy_ = true;
            lock.unlock();
            errno = 0;
            if (!WriteFileAtomic(writing_.first, writing_.second)) {
                const int err = errno ? errno : EIO;
                ReportFileNotice({FileNoticeKind::NotWritable, writing_.first, {}, std::strerror(err)});
            }
            lock.lock();
            busy_ = false;
            writing_ = {};
            done_.notify_all();
        }
    }

    std::mutex mutex_;
    std::condition_variable wake_, done_;
    std::deque<std::pair<std::string, std::string>> queue_;
    std::pair<std::string, std::string> writing_;
    bool busy_ = false;
    bool stop_ = false;
    std::thread thread_;
};

// Never destroyed either (what it would flush at exit, the main window has flushed already).
FileWriter& Writer() {
    static FileWriter* writer = new FileWriter;
    return *writer;
}

} // namespace

void WriteFileBehind(const std::string& path, std::string bytes) { Writer().Queue(path, std::move(bytes)); }

bool FlushFileWrites(int timeoutMs) { return Writer().Flush(timeoutMs); }

std::optional<std::string> ReadWholeFile(const std::string& path) {
    if (std::optional<std::string> pending = Writer().Pending(path)) return pending;
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return std::nullopt;
    std::string out;
    char buf[65536];
    for (;;) {
        ssize_t n = ::read(fd, buf, sizeof buf);
        if (n < 0) {
            if (errno == EINTR) continue;
            ::close(fd);
            return std::nullopt;
        }
        if (n == 0) break;
        out.append(buf, static_cast<size_t>(n));
    }
    ::close(fd);
    return out;
}

bool WriteFileAtomic(const std::string& path, const std::string& bytes) {
    const std::string folder = FolderOf(path);
    SweepStaleTemps(folder);
    std::string tmp;
    const int fd = CreateTemp(path, tmp);
    if (fd < 0) return false;
    size_t done = 0;
    while (done < bytes.size()) {
        ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0) {
            if (errno == EINTR) continue;
            return Fail(fd, tmp);
        }
        done += static_cast<size_t>(n);
    }
    if (::fsync(fd) != 0) return Fail(fd, tmp);
    if (::close(fd) != 0) return Fail(-1, tmp);
    if (g_crash) {
        // Simulated crash: the temporary file stays (as after a kill), the target is untouched.
        ForgetTemp(tmp);
        errno = EIO;
        return false;
    }
    if (::rename(tmp.c_str(), path.c_str()) != 0) return Fail(-1, tmp);
    ForgetTemp(tmp);
    SyncFolder(folder);
    return true;
}

} // namespace platform
