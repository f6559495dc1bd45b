#include "autoswitch/Watcher.h"

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>

namespace autoswitch {

namespace {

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
        if (*p < '0' || *p > '9' || pid > (INT_MAX - 9) / 10) return 0;
        pid = pid * 10 + (*p - '0');
    }
    return pid;
}

// "<pid>/comm" below the proc folder; false when the process went away.
bool ReadComm(int procFd, const char* path, std::string& name) {
    const int fd = ::openat(procFd, path, O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    char buf[64];
    const ssize_t n = ::read(fd, buf, sizeof buf);
    ::close(fd);
    if (n <= 0) return false;
    name.assign(buf, static_cast<size_t>(n));
    if (!name.empty() && name.back() == '\n') name.pop_back();
    return true;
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

// known: the previous scan's table (sorted by pid), whose executables are kept for processes
// that still have the same name; null reads every executable.
std::vector<ProcessInfo> Scan(const std::string& procRoot, const std::vector<ProcessInfo>* known) {
    std::vector<ProcessInfo> out;
    DIR* root = ::opendir(procRoot.c_str());
    if (!root) return out;
    const int rootFd = ::dirfd(root);
    char path[32];
    while (const dirent* e = ::readdir(root)) {
        const int pid = PidOf(e->d_name);
        if (pid <= 0) continue;
        ProcessInfo p{pid, {}, {}};
        std::snprintf(path, sizeof path, "%d/comm", pid);
        if (!ReadComm(rootFd, path, p.name) || p.name.empty()) continue;
        const ProcessInfo* before = nullptr;
        if (known) {
            auto it = std::lower_bound(known->begin(), known->end(), pid,
                                       [](const ProcessInfo& k, int id) { return k.pid < id; });
            if (it != known->end() && it->pid == pid && it->name == p.name) before = &*it;
        }
        if (before) {
            p.exe = before->exe;
        } else {
            // Other users' processes hide their executable: the name alone must do.
            std::snprintf(path, sizeof path, "%d/exe", pid);
            char exe[PATH_MAX];
            const ssize_t n = ::readlinkat(rootFd, path, exe, sizeof exe - 1);
            if (n > 0) p.exe.assign(exe, static_cast<size_t>(n));
        }
        out.push_back(std::move(p));
    }
    ::closedir(root);
    std::sort(out.begin(), out.end(), [](const ProcessInfo& a, const ProcessInfo& b) { return a.pid < b.pid; });
    return out;
}

} // namespace

std::vector<ProcessInfo> ScanProcesses(const std::string& procRoot) { return Scan(procRoot, nullptr); }

std::vector<ProcessInfo> ProcessScanner::Scan() {
    last_ = autoswitch::Scan(root_, &last_);
    return last_;
}

std::unique_ptr<FocusSource> MakeNoFocusSource(std::string reason) {
    return std::make_unique<NoFocus>(std::move(reason));
}

Watcher::Watcher(Sink sink, std::unique_ptr<FocusSource> focus, Scan scan, int intervalMs)
    : sink_(std::move(sink)),
      focus_(focus ? std::move(focus) : MakeNoFocusSource("no focus source")),
      scan_(std::move(scan)),
      intervalMs_(intervalMs) {}

Watcher::~Watcher() = default;

void Watcher::SetPaused(bool paused) {
    paused_ = paused;
    if (!paused) wake_.Set();
}

void Watcher::Run(const platform::Event& exit) {
    Facts last;
    bool first = true;
    while (!exit.IsSet()) {
        if (!paused_) {
            Facts facts;
            facts.processes = scan_();
            facts.focus = focus_->Query(&exit);
            ++scans_;
            if (exit.IsSet()) break;
            if (first || !SameFacts(facts, last)) {
                sink_(facts);
                last = std::move(facts);
                first = false;
            }
        } else {
            first = true; // after a pause the owner is told the facts again
        }
        pollfd fds[2] = {{exit.Fd(), POLLIN, 0}, {wake_.Fd(), POLLIN, 0}};
        const int r = ::poll(fds, 2, intervalMs_);
        if (r < 0 && errno != EINTR) break;
        if (fds[1].revents & POLLIN) wake_.Consume();
    }
}

} // namespace autoswitch
