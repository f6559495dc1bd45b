// What the music lighting costs: one analysis frame (window, FFT, bands, gain,
// beats), the keyboard's and the pulse's effect steps, and the whole capture and
// analysis against a real sound server as a share of one core.
//
// The capture benchmark starts a private sound server with a null sink (PulseAudio, then
// PipeWire with pipewire-pulse, as the tests do), plays a tone into it from this process and lets the listener run for
// five seconds while a reader polls it every N ms (the argument): 100 keeps the
// demand only, 16 is the keyboard's and mouse's lighting tick, 1 a pass of the pad's
// and headset's lighting threads. "core_percent" is the process CPU time over the
// wall time, in percent of one core, less the same process without the capture (the
// tone player and the reader's own wake-ups); "capture_thread_core_percent" is the
// capture thread's own CPU clock over the same wall time (the steadier figure: no
// baseline to take out); "server_core_percent" is what the sound server's processes
// spend in addition to feed the monitor stream (10 ms clock ticks: a coarse figure).
#include "devices/keyboard/KeyboardMusic.h"
#include "devices/lighting/MusicEffects.h"
#include "music/Analysis.h"
#include "music/MusicListener.h"
#include "music/SoundServer.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <ctime>
#include <thread>
#include <vector>

namespace {

using namespace std::chrono_literals;

std::vector<float> Mix(size_t n) {
    std::vector<float> s(n);
    for (size_t i = 0; i < n; ++i) {
        const double t = static_cast<double>(i) / 48000.0;
        s[i] = static_cast<float>(0.3 * std::sin(2 * M_PI * 80 * t) + 0.2 * std::sin(2 * M_PI * 440 * t) +
                                  0.1 * std::sin(2 * M_PI * 5000 * t));
    }
    return s;
}

double CpuSeconds(clockid_t clock) {
    timespec ts{};
    clock_gettime(clock, &ts);
    return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) / 1e9;
}

double Seconds(std::chrono::steady_clock::duration d) { return std::chrono::duration<double>(d).count(); }

void BM_AnalyseFrame(benchmark::State& st) {
    music::Analyser a;
    const std::vector<float> s = Mix(a.Config().hop);
    const double cpu0 = CpuSeconds(CLOCK_THREAD_CPUTIME_ID);
    for (auto _ : st) benchmark::DoNotOptimize(a.Feed(s));
    const double perFrame = (CpuSeconds(CLOCK_THREAD_CPUTIME_ID) - cpu0) / static_cast<double>(st.iterations());
    // At 48 kHz a frame comes every hop: the share of one core the analysis alone takes.
    const double fps = a.Config().sampleRate / static_cast<double>(a.Config().hop);
    st.counters["frames_per_s"] = fps;
    st.counters["core_percent"] = perFrame * fps * 100.0;
}
BENCHMARK(BM_AnalyseFrame);

void BM_KeyboardColumnsStep(benchmark::State& st) {
    music::Level level;
    for (size_t b = 0; b < music::kBands; ++b) level.bands[b] = static_cast<uint8_t>(b * 16);
    lighting::LightRecord li;
    li.brightness = 4;
    li.multiColor = 1;
    std::vector<lighting::LedEntry> frame(devices::keyboard::kLedCount + 1);
    for (auto _ : st) {
        devices::keyboard::StepMusicColumns(frame, level, li);
        benchmark::DoNotOptimize(frame.data());
    }
}
BENCHMARK(BM_KeyboardColumnsStep);

void BM_PulseStep(benchmark::State& st) {
    music::Level level;
    level.pulse = 200;
    level.strongest = 3;
    lighting::LightRecord li;
    li.brightness = 4;
    std::vector<lighting::LedEntry> frame(lighting::kPadLeds);
    for (auto _ : st) {
        lighting::EffectMusicPulse(frame, level, li);
        benchmark::DoNotOptimize(frame.data());
    }
}
BENCHMARK(BM_PulseStep);

// Process CPU over wall time, in percent of one core, while a reader runs every
// period for five seconds: with a listener to read, or an empty loop without.
double ReaderShare(std::chrono::milliseconds period, music::MusicListener* listener) {
    const double cpu0 = CpuSeconds(CLOCK_PROCESS_CPUTIME_ID);
    const auto wall0 = std::chrono::steady_clock::now();
    while (std::chrono::steady_clock::now() - wall0 < 5s) {
        if (listener) benchmark::DoNotOptimize(listener->Read());
        std::this_thread::sleep_for(period);
    }
    return 100.0 * (CpuSeconds(CLOCK_PROCESS_CPUTIME_ID) - cpu0) / Seconds(std::chrono::steady_clock::now() - wall0);
}

void BM_CaptureAndAnalysis(benchmark::State& st) {
    const auto kind = static_cast<musictest::ServerKind>(st.range(1));
    if (!musictest::SoundServer::Available(kind)) {
        st.SkipWithError("the sound server is not installed");
        return;
    }
    musictest::SoundServer server({"zandri_a"}, kind);
    if (!server.Ready()) {
        st.SkipWithError(("the sound server did not start: " + server.Failure()).c_str());
        return;
    }
    st.SetLabel(musictest::KindName(kind));
    musictest::TonePlayer player;
    player.SetHz(440.0);
    std::this_thread::sleep_for(500ms);
    const auto period = std::chrono::milliseconds(st.range(0));
    // The tone player and the reader's own wake-ups, without any capture: taken out below.
    double server0 = server.CpuSeconds();
    auto wall0 = std::chrono::steady_clock::now();
    const double baseline = ReaderShare(period, nullptr);
    const double serverBaseline =
        100.0 * (server.CpuSeconds() - server0) / Seconds(std::chrono::steady_clock::now() - wall0);
    for (auto _ : st) {
        music::MusicListener listener;
        listener.Read();
        std::this_thread::sleep_for(500ms); // connected and streaming
        const uint32_t frames0 = listener.Read().frame;
        const double thread0 = listener.CaptureCpuSeconds();
        server0 = server.CpuSeconds();
        wall0 = std::chrono::steady_clock::now();
        const double share = ReaderShare(period, &listener);
        // The capture thread's own clock: libpulse's loop and the analysis, in one run.
        st.counters["capture_thread_core_percent"] =
            100.0 * (listener.CaptureCpuSeconds() - thread0) / Seconds(std::chrono::steady_clock::now() - wall0);
        const double serverShare =
            100.0 * (server.CpuSeconds() - server0) / Seconds(std::chrono::steady_clock::now() - wall0);
        // What the server spends on the monitor stream (10 ms clock ticks: a coarse figure).
        st.counters["server_core_percent"] = serverShare - serverBaseline;
        st.counters["frames_per_s"] =
            (listener.Read().frame - frames0) / Seconds(std::chrono::steady_clock::now() - wall0);
        st.counters["baseline_core_percent"] = baseline;
        st.counters["core_percent"] = share - baseline;
        listener.Stop();
    }
}
// Arguments: the reader's period in ms, and the server (0 PulseAudio, 1 PipeWire).
BENCHMARK(BM_CaptureAndAnalysis)
    ->ArgsProduct({{100, 16, 1}, {0, 1}})
    ->Iterations(1)
    ->Unit(benchmark::kSecond)
    ->UseRealTime();

} // namespace
