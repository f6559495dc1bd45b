#pragma once
// A private sound server for one test (PulseAudio, or PipeWire with pipewire-pulse),
// reached by the test's own clients through PULSE_SERVER, and a tone player that
// plays into the default output from the test itself.
#include "support/Processes.h"

#include <pulse/simple.h>
#include <sys/stat.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace musictest {

enum class ServerKind { PulseAudio, PipeWire };

inline const char* KindName(ServerKind k) { return k == ServerKind::PipeWire ? "PipeWire" : "PulseAudio"; }

// A private sound server for one test: its own runtime folder, null sinks only (the
// first is the default output), nothing from the user's session and no sound card.
// PulseAudio runs alone; PipeWire runs as pipewire, wireplumber and pipewire-pulse,
// configured from files in the server's folder (no D-Bus, no device monitors).
class SoundServer {
public:
    explicit SoundServer(const std::vector<std::string>& sinks = {"zandri_a"}, ServerKind kind = ServerKind::PulseAudio)
        : kind_(kind) {
        char tmpl[] = "/tmp/zandri-music-XXXXXX";
        if (!::mkdtemp(tmpl)) return;
        dir_ = tmpl;
        ::setenv("XDG_RUNTIME_DIR", dir_.c_str(), 1);
        ::setenv("HOME", dir_.c_str(), 1);
        ::unsetenv("DBUS_SESSION_BUS_ADDRESS");
        socket_ = dir_ + "/pulse/native";
        ::setenv("PULSE_SERVER", ("unix:" + socket_).c_str(), 1);
        if (kind == ServerKind::PipeWire) StartPipeWire(sinks);
        else StartPulseAudio(sinks);
    }
    ~SoundServer() {
        // The pulse front first, the session manager next, the graph last.
        for (auto it = processes_.rbegin(); it != processes_.rend(); ++it) it->reset();
        if (!dir_.empty()) std::system(("rm -rf '" + dir_ + "'").c_str());
    }
    ServerKind Kind() const { return kind_; }
    // The PipeWire programs are installed (PulseAudio is a dependency of the build).
    static bool Available(ServerKind kind) {
        return kind == ServerKind::PulseAudio ? testsupport::OnPath("pulseaudio")
                                              : testsupport::OnPath("pipewire") && testsupport::OnPath("wireplumber") &&
                                                    testsupport::OnPath("pipewire-pulse");
    }
    // The socket answers and the first sink is the default output.
    bool Ready() const { return ready_; }
    // What went wrong when it is not ready.
    const std::string& Failure() const { return failure_; }
    // The CPU time so far of the server's processes, in seconds (from /proc), or -1.
    double CpuSeconds() const {
        double total = 0;
        for (const auto& p : processes_) {
            const double s = p ? ProcessCpuSeconds(p->Pid()) : -1;
            if (s < 0) return -1;
            total += s;
        }
        return processes_.empty() ? -1 : total;
    }
    // Runs pactl against this server; its exit status.
    int Pactl(const std::string& args) const { return std::system(("pactl " + args + " >/dev/null 2>&1").c_str()); }
    // pactl's output.
    static std::string PactlOutput(const std::string& args) {
        std::string out;
        FILE* p = ::popen(("pactl " + args + " 2>/dev/null").c_str(), "r");
        if (!p) return out;
        for (int c; (c = std::fgetc(p)) != EOF;) out.push_back(static_cast<char>(c));
        ::pclose(p);
        while (!out.empty() && (out.back() == '\n' || out.back() == ' ')) out.pop_back();
        return out;
    }
    // Sets the default output and waits until the server says it is the default.
    // A sink PipeWire has just been asked to create may not be there yet: asked again until it is.
    bool SetDefaultSink(const std::string& sink) const {
        return Within(
            [&] { return Pactl("set-default-sink " + sink) == 0 && PactlOutput("get-default-sink") == sink; });
    }
    // Adds an input that stands for a microphone; true when the server has it.
    bool AddInput(const std::string& name) const {
        const std::string module = kind_ == ServerKind::PipeWire
                                       ? "module-null-sink sink_name=" + name + " media.class=Audio/Source/Virtual"
                                       : "module-null-source source_name=" + name;
        if (Pactl("load-module " + module) != 0) return false;
        return Within([&] { return PactlOutput("list short sources").find(name + "\t") != std::string::npos; });
    }
    // Makes it the server's default input, as a desktop with a headset plugged in would.
    bool SetDefaultSource(const std::string& name) const { return Pactl("set-default-source " + name) == 0; }
    // The number of record streams the server has open.
    int RecordStreams() const {
        FILE* p = ::popen("pactl list short source-outputs 2>/dev/null", "r");
        if (!p) return -1;
        int lines = 0;
        for (int c; (c = std::fgetc(p)) != EOF;) lines += c == '\n' ? 1 : 0;
        ::pclose(p);
        return lines;
    }
    // The source names of the record streams open now ("zandri_a.monitor" ...).
    std::vector<std::string> RecordedSources() const {
        std::vector<std::string> names;
        const std::string sources = PactlOutput("list short sources");
        const std::string outputs = PactlOutput("list short source-outputs");
        // source-outputs name the source by index: map the index to the name.
        std::istringstream out(outputs);
        for (std::string line; std::getline(out, line);) {
            std::istringstream fields(line);
            std::string index, source;
            fields >> index >> source;
            std::istringstream in(sources);
            for (std::string s; std::getline(in, s);) {
                std::istringstream f(s);
                std::string i, name;
                f >> i >> name;
                if (i == source) names.push_back(name);
            }
        }
        return names;
    }

private:
    static double ProcessCpuSeconds(pid_t pid) {
        if (pid <= 0) return -1;
        FILE* f = std::fopen(("/proc/" + std::to_string(pid) + "/stat").c_str(), "r");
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
    bool SocketUp() const {
        struct stat st {};
        return !socket_.empty() && ::stat(socket_.c_str(), &st) == 0 && Pactl("info") == 0;
    }
    bool WaitSocket() const {
        return Within([&] { return SocketUp(); });
    }
    // Polls done until it holds, for up to 15 s of wall time: a loaded CI machine starts
    // the three PipeWire programs slowly.
    template <class F>
    static bool Within(F done) {
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(15);
        while (std::chrono::steady_clock::now() < end) {
            if (done()) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return false;
    }
    void StartPulseAudio(const std::vector<std::string>& sinks) {
        std::vector<std::string> argv = {
            "pulseaudio",          "--daemonize=no",    "-n",
            "--exit-idle-time=-1", "--disable-shm=yes", "--use-pid-file=no",
            "--log-target=stderr", "--log-level=error", "--load=module-native-protocol-unix"};
        for (const std::string& s : sinks) argv.push_back("--load=module-null-sink sink_name=" + s);
        processes_.push_back(std::make_unique<testsupport::Spawned>(argv));
        if (!WaitSocket()) return Fail("pulseaudio's socket did not answer");
        if (!sinks.empty() && !SetDefaultSink(sinks.front())) return Fail("the default output was not taken");
        ready_ = true;
    }
    static void WriteFile(const std::string& path, const std::string& text) {
        if (FILE* f = std::fopen(path.c_str(), "w")) {
            std::fputs(text.c_str(), f);
            std::fclose(f);
        }
    }
    void StartPipeWire(const std::vector<std::string>& sinks) {
        // Only the three programs see this configuration; the test's own XDG_CONFIG_HOME stays.
        const std::string config = dir_ + "/config";
        const std::string wp = config + "/wireplumber";
        std::system(("mkdir -p '" + wp + "/main.lua.d' '" + config + "/pipewire/pipewire.conf.d' '" + config +
                     "/pipewire/pipewire-pulse.conf.d'")
                        .c_str());
        const std::string noBus = "context.properties = { support.dbus = false }\n";
        WriteFile(config + "/pipewire/pipewire.conf.d/zandri-test.conf", noBus);
        WriteFile(config + "/pipewire/pipewire-pulse.conf.d/zandri-test.conf", noBus);
        // WirePlumber without a session bus: its own settings with D-Bus off, and no monitor
        // of sound cards, cameras or the portal, so the test never touches the machine's devices.
        std::system(("sed 's/#support.dbus  = true/support.dbus = false/' /usr/share/wireplumber/wireplumber.conf > '" +
                     wp + "/wireplumber.conf'")
                        .c_str());
        WriteFile(wp + "/main.lua.d/50-alsa-config.lua", "alsa_monitor.enabled = false\n");
        WriteFile(wp + "/main.lua.d/50-v4l2-config.lua", "v4l2_monitor.enabled = false\n");
        WriteFile(wp + "/main.lua.d/50-libcamera-config.lua", "libcamera_monitor.enabled = false\n");
        WriteFile(wp + "/main.lua.d/50-default-access-config.lua",
                  "default_access.enabled = true\n"
                  "default_access.properties = { [\"enable-flatpak-portal\"] = false }\n"
                  "default_access.rules = {}\n");
        const std::string env = "XDG_CONFIG_HOME=" + config;
        const std::string core = dir_ + "/pipewire-0";
        processes_.push_back(std::make_unique<testsupport::Spawned>(
            std::vector<std::string>{"env", env, "PIPEWIRE_DEBUG=1", "pipewire"}));
        Within([&] { return Exists(core); });
        processes_.push_back(std::make_unique<testsupport::Spawned>(
            std::vector<std::string>{"env", env, "WIREPLUMBER_DEBUG=1", "wireplumber"}));
        processes_.push_back(std::make_unique<testsupport::Spawned>(
            std::vector<std::string>{"env", env, "PIPEWIRE_DEBUG=1", "pipewire-pulse"}));
        if (!Exists(core)) return Fail("pipewire's socket did not appear");
        if (!WaitSocket()) return Fail("pipewire-pulse's socket did not answer");
        for (const std::string& s : sinks)
            if (Pactl("load-module module-null-sink sink_name=" + s) != 0) return Fail("no null sink " + s);
        if (!sinks.empty() && !SetDefaultSink(sinks.front())) return Fail("the default output was not taken");
        ready_ = true;
    }
    void Fail(const std::string& why) { failure_ = why; }
    static bool Exists(const std::string& path) {
        struct stat st {};
        return ::stat(path.c_str(), &st) == 0;
    }

    ServerKind kind_;
    bool ready_ = false;
    std::string failure_;
    std::string dir_, socket_;
    std::vector<std::unique_ptr<testsupport::Spawned>> processes_;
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
