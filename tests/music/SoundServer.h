#pragma once
// A private PulseAudio server for one test: its own runtime folder, null sinks only
// (the first is the default output), nothing from the user's session. The test's
// own clients reach it through PULSE_SERVER. And a tone player that plays into the
// default output from the test itself.
#include "support/Processes.h"

#include <pulse/simple.h>
#include <sys/stat.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

namespace musictest {

class SoundServer {
public:
    explicit SoundServer(const std::vector<std::string>& sinks = {"zandri_a"}) {
        char tmpl[] = "/tmp/zandri-music-XXXXXX";
        if (!::mkdtemp(tmpl)) return;
        dir_ = tmpl;
        ::setenv("XDG_RUNTIME_DIR", dir_.c_str(), 1);
        ::setenv("HOME", dir_.c_str(), 1);
        ::unsetenv("DBUS_SESSION_BUS_ADDRESS");
        socket_ = dir_ + "/pulse/native";
        ::setenv("PULSE_SERVER", ("unix:" + socket_).c_str(), 1);
        std::vector<std::string> argv = {
            "pulseaudio",          "--daemonize=no",    "-n",
            "--exit-idle-time=-1", "--disable-shm=yes", "--use-pid-file=no",
            "--log-target=stderr", "--log-level=error", "--load=module-native-protocol-unix"};
        for (const std::string& s : sinks) argv.push_back("--load=module-null-sink sink_name=" + s);
        server_ = std::make_unique<testsupport::Spawned>(argv);
        for (int i = 0; i < 500 && !Ready(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    ~SoundServer() {
        server_.reset();
        if (!dir_.empty()) std::system(("rm -rf '" + dir_ + "'").c_str());
    }
    bool Ready() const {
        struct stat st {};
        return !socket_.empty() && ::stat(socket_.c_str(), &st) == 0;
    }
    // The server's CPU time so far, in seconds (from /proc), or -1.
    double CpuSeconds() const {
        if (!server_ || server_->Pid() <= 0) return -1;
        FILE* f = std::fopen(("/proc/" + std::to_string(server_->Pid()) + "/stat").c_str(), "r");
        if (!f) return -1;
        char buf[1024] = {};
        const size_t n = std::fread(buf, 1, sizeof buf - 1, f);
        std::fclose(f);
        // Fields after the command's closing parenthesis; utime and stime are the 12th and 13th.
        const char* p = std::strrchr(buf, ')');
        if (!p || n == 0) return -1;
        unsigned long utime = 0, stime = 0;
        if (std::sscanf(p + 2, "%*c %*d %*d %*d %*d %*d %*u %*u %*u %*u %*u %lu %lu", &utime, &stime) != 2) return -1;
        return static_cast<double>(utime + stime) / static_cast<double>(::sysconf(_SC_CLK_TCK));
    }
    // Runs pactl against this server; its exit status.
    int Pactl(const std::string& args) const { return std::system(("pactl " + args + " >/dev/null 2>&1").c_str()); }
    // The number of record streams the server has open.
    int RecordStreams() const {
        FILE* p = ::popen("pactl list short source-outputs 2>/dev/null", "r");
        if (!p) return -1;
        int lines = 0;
        for (int c; (c = std::fgetc(p)) != EOF;) lines += c == '\n' ? 1 : 0;
        ::pclose(p);
        return lines;
    }

private:
    std::string dir_, socket_;
    std::unique_ptr<testsupport::Spawned> server_;
};

// Plays a sine of hz() into the default output in 10 ms pieces, or silence at 0 Hz.
class TonePlayer {
public:
    TonePlayer() {
        pa_sample_spec spec{PA_SAMPLE_FLOAT32LE, 48000, 1};
        pa_buffer_attr attr{static_cast<uint32_t>(-1), 48000 * 4 / 20, static_cast<uint32_t>(-1),
                            static_cast<uint32_t>(-1), static_cast<uint32_t>(-1)};
        int error = 0;
        simple_ = pa_simple_new(nullptr, "zandri music test", PA_STREAM_PLAYBACK, nullptr, "tone", &spec, nullptr,
                                &attr, &error);
        if (simple_) thread_ = std::thread([this] { Run(); });
    }
    ~TonePlayer() {
        stop_ = true;
        if (thread_.joinable()) thread_.join();
        if (simple_) pa_simple_free(simple_);
    }
    bool Playing() const { return simple_ != nullptr; }
    void SetHz(double hz) { hz_ = hz; }

private:
    void Run() {
        std::vector<float> chunk(480);
        double phase = 0.0;
        while (!stop_) {
            const double hz = hz_.load();
            for (float& s : chunk) {
                s = hz > 0.0 ? static_cast<float>(0.5 * std::sin(phase)) : 0.0f;
                phase = std::fmod(phase + 2.0 * M_PI * hz / 48000.0, 2.0 * M_PI);
            }
            int error = 0;
            // Blocks while the server's buffer is full: the pace of real time.
            if (pa_simple_write(simple_, chunk.data(), chunk.size() * sizeof(float), &error) < 0) break;
        }
    }

    pa_simple* simple_ = nullptr;
    std::atomic<double> hz_{0.0};
    std::atomic<bool> stop_{false};
    std::thread thread_;
};

} // namespace musictest
