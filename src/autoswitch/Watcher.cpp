/*
 * Gathers the process table and the focused window into Facts and hands them to the sink only when
 * they change. Scans read each numeric entry's comm name and exe link, keeping a bounded number of
 * comm files open so later scans can reread names cheaply. Run polls the exit event, the wake
 * event and the focus descriptor: it rescans on a timer or on wake, and on focus events it pairs
 * the last process list with a fresh focus query.
 */
#include "autoswitch/Watcher.h"

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <climits>
#include <cstdio>
#include <utility>

namespace autoswitch {

namespace {

// Processes are compared in order, so equal tables compare equal only because Scan sorts both by
// pid.
bool SameFacts(const Facts& a, const Facts& b) {
    auto sameProcess = [](const ProcessInfo& x, const ProcessInfo& y) {
        return x.pid == y.pid && x.name == y.name && x.exe == y.exe;
    };
    return a.focus.available == b.focus.available && a.focus.windowClass == b.focus.windowClass &&
           a.focus.pid == b.focus.pid &&
           std::equal(a.processes.begin(), a.processes.end(), b.processes.begin(), b.processes.end(), sameProcess);
}

int PidOf(const char* name) {
    int pid = 0;
    for (const char* p = name; *p; ++p) {
        // Any non-digit means the entry is not a process, and the bound keeps pid*10+9 within
        // INT_MAX. For example, "self" gives 0 and "1234" gives 1234.
        if (*p < '0' || *p > '9' || pid > (INT_MAX - 9) / 10) return 0;
        pid = pid * 10 + (*p - '0');
    }
    return pid;
}

class NoFocus : public FocusSource {
public:
    explicit NoFocus(std::string reason) : reason_(std::move(reason)) {}
    FocusInfo Query(const platform::Event*) override { return {}; }
    std::string Unavailable() const override { return reason_; }

private:
    std::string reason_;
};

} // namespace

namespace {

// Reads one name from an open "comm" file; false when the process is gone.
bool ReadCommFd(int fd, std::string& name) {
    char buf[64];
    // pread at offset zero lets a kept-open file be reread on every scan without seeking.
    const ssize_t n = ::pread(fd, buf, sizeof buf, 0);
    if (n <= 0) return false;
    name.assign(buf, static_cast<size_t>(n));
    if (!name.empty() && name.back() == '\n') name.pop_back();
    return true;
}

// known: the previous scan (sorted by pid), with the files it kept open; the new table
// replaces it. null reads everything and keeps nothing.
std::vector<ProcessInfo> Scan(const std::string& procRoot, std::vector<ProcessScanner::Known>* known) {
    std::vector<ProcessInfo> out;
    std::vector<ProcessScanner::Known> next;
    DIR* root = ::opendir(procRoot.c_str());
    // An unreadable root closes every kept file, empties known and returns an empty table.
    if (!root) {
        if (known)
            for (const auto& k : *known) ::close(k.commFd);
        if (known) known->clear();
        return out;
    }
    const int rootFd = ::dirfd(root);
    size_t openFiles = 0;
    char path[32];
    while (const dirent* e = ::readdir(root)) {
        const int pid = PidOf(e->d_name);
        if (pid <= 0) continue;
        ProcessScanner::Known k{{pid, {}, {}}, -1};
        ProcessScanner::Known* before = nullptr;
        if (known) {
            auto it = std::lower_bound(known->begin(), known->end(), pid,
                                       [](const ProcessScanner::Known& x, int id) { return x.info.pid < id; });
            if (it != known->end() && it->info.pid == pid) before = &*it;
        }
        bool named = false;
        if (before && before->commFd >= 0) {
            named = ReadCommFd(before->commFd, k.info.name);
            // std::exchange leaves -1 behind, so the cleanup after the scan does not close the
            // descriptor that was carried over.
            if (named) k.commFd = std::exchange(before->commFd, -1);
            // A failed read: that process ended, whatever now has its pid is read afresh.
            else before = nullptr;
        }
        if (!named) {
            std::snprintf(path, sizeof path, "%d/comm", pid);
            const int fd = ::openat(rootFd, path, O_RDONLY | O_CLOEXEC);
            if (fd < 0) continue;
            named = ReadCommFd(fd, k.info.name);
            // Only a scanner keeps files, at most kMaxOpenFiles of them; openFiles counts
            // carried-over ones too.
            if (named && known && openFiles < ProcessScanner::kMaxOpenFiles) k.commFd = fd;
            else ::close(fd);
        }
        if (!named || k.info.name.empty()) {
            if (k.commFd >= 0) ::close(k.commFd);
            continue;
        }
        if (k.commFd >= 0) ++openFiles;
        // Same pid with the same name reuses the exe found last time and skips readlink.
        if (before && before->info.name == k.info.name) {
            k.info.exe = before->info.exe;
        } else {
            // Other users' processes hide their executable: the name alone must do.
            std::snprintf(path, sizeof path, "%d/exe", pid);
            char exe[PATH_MAX];
            // One byte is left spare, and the assign uses the returned length. On failure exe
            // stays empty.
            const ssize_t n = ::readlinkat(rootFd, path, exe, sizeof exe - 1);
            if (n > 0) k.info.exe.assign(exe, static_cast<size_t>(n));
        }
        out.push_back(k.info);
        next.push_back(std::move(k));
    }
    ::closedir(root);
    auto byPid = [](const auto& a, const auto& b) { return a.pid < b.pid; };
    std::sort(out.begin(), out.end(), byPid);
    if (known) {
        // Descriptors still in known were not carried over: their process was not seen again, or
        // its read failed.
        for (const auto& k : *known)
            if (k.commFd >= 0) ::close(k.commFd); // processes that ended
        std::sort(next.begin(), next.end(), [&](const auto& a, const auto& b) { return byPid(a.info, b.info); });
        *known = std::move(next);
    } else {
        for (const auto& k : next)
            if (k.commFd >= 0) ::close(k.commFd);
    }
    return out;
}

} // namespace

std::vector<ProcessInfo> ScanProcesses(const std::string& procRoot) { return Scan(procRoot, nullptr); }

ProcessScanner::~ProcessScanner() {
    for (const Known& k : known_)
        if (k.commFd >= 0) ::close(k.commFd);
}

std::vector<ProcessInfo> ProcessScanner::Scan() { return autoswitch::Scan(root_, &known_); }

size_t ProcessScanner::OpenFiles() const {
    return static_cast<size_t>(
        std::count_if(known_.begin(), known_.end(), [](const Known& k) { return k.commFd >= 0; }));
}

std::unique_ptr<FocusSource> MakeNoFocusSource(std::string reason) {
    return std::make_unique<NoFocus>(std::move(reason));
}

// A null focus source is replaced, so focus_ is never null in Run.
Watcher::Watcher(Sink sink, std::unique_ptr<FocusSource> focus, Scan scan, int intervalMs)
    : sink_(std::move(sink)),
      focus_(focus ? std::move(focus) : MakeNoFocusSource("no focus source")),
      scan_(std::move(scan)),
      intervalMs_(intervalMs) {}

Watcher::~Watcher() = default;

void Watcher::SetPaused(bool paused) {
    paused_ = paused;
    // Resuming wakes Run, which scans at once instead of waiting out the pause interval.
    if (!paused) wake_.Set();
}

void Watcher::Run(const platform::Event& exit) {
    using Clock = std::chrono::steady_clock;
    Facts last;
    bool first = true;
    auto nextScan = Clock::now();
    auto handOver = [&](Facts facts) {
        if (first || !SameFacts(facts, last)) {
            sink_(facts);
            last = std::move(facts);
            first = false;
        }
    };
    while (!exit.IsSet()) {
        if (paused_) {
            first = true; // after a pause the owner is told the facts again
        } else if (Clock::now() >= nextScan) {
            Facts facts;
            facts.processes = scan_();
            facts.focus = focus_->Query(&exit);
            ++scans_;
            // If exit was set during the focus query, these facts are dropped without telling the
            // sink.
            if (exit.IsSet()) break;
            handOver(std::move(facts));
            nextScan = Clock::now() + std::chrono::milliseconds(intervalMs_);
        }
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(nextScan - Clock::now()).count();
        // While paused, this only waits for exit or wake. Otherwise the wait is clamped to
        // 0..interval; for example, interval 2000 with the scan 300 ms away waits 300.
        const int wait = paused_ ? intervalMs_ : static_cast<int>(std::clamp<long long>(left, 0, intervalMs_));
        const int focusFd = focus_->EventFd();
        pollfd fds[3] = {{exit.Fd(), POLLIN, 0}, {wake_.Fd(), POLLIN, 0}, {focusFd, POLLIN, 0}};
        const int r = ::poll(fds, focusFd >= 0 ? 3 : 2, wait);
        if (r < 0 && errno != EINTR) break;
        if (fds[1].revents & POLLIN) {
            wake_.Consume();
            nextScan = Clock::now();
        }
        if (focusFd < 0 || !fds[2].revents) continue;
        bool changed = focus_->ReadEvents();
        // A focus move comes as "one window left" and "another entered", maybe in two
        // packets: both are taken before the facts go out, so a rule never lets go for an
        // instant between them. The wait is bounded so a chatty compositor cannot hold us.
        for (int i = 0; changed && i < kFocusSettleRounds && focus_->EventFd() >= 0; ++i) {
            if (platform::WaitFdOrStop(focus_->EventFd(), POLLIN, &exit, kFocusSettleMs) != platform::FdWait::Ready)
                break;
            focus_->ReadEvents();
        }
        // While paused, or before the first hand-over, a focus change is not sent by itself; the
        // next scan carries it.
        if (!changed || paused_ || first || exit.IsSet()) continue;
        // The last process table is reused, so a focus change does not rescan processes.
        Facts facts = last;
        facts.focus = focus_->Query(&exit);
        handOver(std::move(facts));
    }
}

} // namespace autoswitch
