// What the music lighting costs: one analysis frame (window, FFT, bands, gain,
// beats), the keyboard's and the pulse's effect steps, and the whole capture and
// analysis against a real sound server as a share of one core.
//
// The capture benchmark starts a private PulseAudio server with a null sink (as the
// tests do), plays a tone into it and lets the listener run for a few seconds with a
// reader polling it every millisecond like a lighting thread; its counter
// "core_percent" is the process CPU time over the wall time, in percent of one core.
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

std::vector<float> Mix(size_t n) {
    std::vector<float> s(n);
    for (size_t i = 0; i < n; ++i) {
        const double t = static_cast<double>(i) / 48000.0;
        s[i] = static_cast<float>(0.3 * std::sin(2 * M_PI * 80 * t) + 0.2 * std::sin(2 * M_PI * 440 * t) +
                                  0.1 * std::sin(2 * M_PI * 5000 * t));
    }
    return s;
}

void BM_AnalyseFrame(benchmark::State& st) {
    music::Analyser a;
    const std::vector<float> s = Mix(a.Config().hop);
    for (auto _ : st) benchmark::DoNotOptimize(a.Feed(s));
    // Frames per second at 48 kHz: the share of one core the analysis alone takes.
    const double fps = a.Config().sampleRate / static_cast<double>(a.Config().hop);
    st.counters["frames_per_s"] = fps;
    // (time per frame) × (frames per second) × 100.
    st.counters["core_percent"] = benchmark::Counter(
        1.0 / (fps * 100.0), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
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

double CpuSeconds() {
    timespec ts{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
    return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) / 1e9;
}

// Arg: 1 with a reader polling every millisecond (a lighting thread's passes), 0 without.
void BM_CaptureAndAnalysis(benchmark::State& st) {
    musictest::SoundServer server;
    if (!server.Ready()) {
        st.SkipWithError("pulseaudio did not start");
        return;
    }
    musictest::TonePlayer player;
    player.SetHz(440.0);
    for (auto _ : st) {
        music::MusicListener listener;
        listener.Read();
        std::this_thread::sleep_for(std::chrono::milliseconds(500)); // connected and streaming
        const double cpu0 = CpuSeconds();
        const auto wall0 = std::chrono::steady_clock::now();
        const uint32_t frames0 = listener.Read().frame;
        const auto end = wall0 + std::chrono::seconds(5);
        while (std::chrono::steady_clock::now() < end) {
            benchmark::DoNotOptimize(listener.Read()); // without the reader: once per 100 ms keeps the demand
            std::this_thread::sleep_for(std::chrono::milliseconds(st.range(0) ? 1 : 100));
        }
        const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - wall0).count();
        const double cpu = CpuSeconds() - cpu0;
        // The tone player runs in this process too: its share is measured apart below.
        st.counters["process_core_percent"] = 100.0 * cpu / wall;
        st.counters["frames_per_s"] = (listener.Read().frame - frames0) / wall;
        listener.Stop();
    }
    // The player alone, for the same time, to take its share out.
    const double cpu0 = CpuSeconds();
    const auto wall0 = std::chrono::steady_clock::now();
    std::this_thread::sleep_for(std::chrono::seconds(5));
    const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - wall0).count();
    const double playerShare = 100.0 * (CpuSeconds() - cpu0) / wall;
    const double process = st.counters["process_core_percent"];
    st.counters["player_core_percent"] = playerShare;
    st.counters["core_percent"] = process - playerShare;
}
BENCHMARK(BM_CaptureAndAnalysis)->Arg(0)->Arg(1)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

} // namespace
