#pragma once
// Client windows in the headless sway that in-sway.sh started, and swaymsg to steer it.
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace swaytest {

// swaymsg's output ("" when it could not run).
inline std::string Swaymsg(const std::string& args) {
    std::string out;
    if (FILE* p = ::popen(("swaymsg " + args + " 2>&1").c_str(), "r")) {
        char buf[4096];
        for (size_t n; (n = std::fread(buf, 1, sizeof buf, p)) > 0;) out.append(buf, n);
        ::pclose(p);
    }
    return out;
}

inline bool Focus(const std::string& appId) {
    return Swaymsg("'[app_id=\"" + appId + "\"] focus'").find("\"success\": true") != std::string::npos;
}

// Terminal windows (foot) with app ids of our choosing; closed again at the end.
class Desk {
public:
    ~Desk() {
        for (pid_t p : windows_) {
            ::kill(p, SIGTERM);
            ::waitpid(p, nullptr, 0);
        }
    }
    // The window's pid once sway lists it, 0 when it did not come up.
    pid_t Open(const std::string& appId) {
        const std::string id = "--app-id=" + appId;
        const char* argv[] = {"foot", id.c_str(), "sleep", "600", nullptr};
        pid_t pid = 0;
        if (::posix_spawnp(&pid, "foot", nullptr, nullptr, const_cast<char**>(argv), environ) != 0) return 0;
        windows_.push_back(pid);
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (std::chrono::steady_clock::now() < end) {
            if (Swaymsg("-t get_tree").find("\"app_id\": \"" + appId + "\"") != std::string::npos) return pid;
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        return 0;
    }

private:
    std::vector<pid_t> windows_;
};

} // namespace swaytest
