// The analysis on generated signals: where a tone lands among the bands, silence,
// the automatic gain's fast rise and slow fall, the beat detector, bad samples.
#include "music/Analysis.h"
#include "music/signals.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

using music::Analyser;
using music::kBands;
using musictest::Db;
using musictest::Silence;
using musictest::Sine;

size_t Loudest(const music::Level& l) {
    return static_cast<size_t>(std::max_element(l.bands.begin(), l.bands.end()) - l.bands.begin());
}

TEST(RealFft, ACosineAtABinShowsThereOnly) {
    constexpr size_t n = 256;
    music::RealFft fft(n);
    std::vector<float> in(n);
    for (size_t i = 0; i < n; ++i) in[i] = static_cast<float>(std::cos(2.0 * M_PI * 10.0 * double(i) / double(n)));
    std::vector<std::complex<float>> out(n / 2 + 1);
    fft.Forward(in, out);
    for (size_t k = 0; k < out.size(); ++k) EXPECT_NEAR(std::abs(out[k]), k == 10 ? n / 2.0 : 0.0, 1e-2) << k;
}

TEST(LogBands, EdgesAreEvenOnALogScaleAndEveryBandReadsABin) {
    const music::LogBands bands(48000.0, 2048, 40.0, 16000.0);
    const double ratio = bands.HighEdge(0) / bands.LowEdge(0);
    for (size_t b = 0; b < kBands; ++b) EXPECT_NEAR(bands.HighEdge(b) / bands.LowEdge(b), ratio, 1e-9) << b;
    EXPECT_DOUBLE_EQ(bands.LowEdge(0), 40.0);
    EXPECT_NEAR(bands.HighEdge(kBands - 1), 16000.0, 1e-6);
    // The lowest bands are narrower than a bin (23.4 Hz): each still reads one.
    std::vector<float> flat(1025, 1.0f);
    std::array<float, kBands> out{};
    bands.Compute(flat, out);
    for (size_t b = 0; b < kBands; ++b) EXPECT_GT(out[b], 0.0f) << b;
    EXPECT_EQ(bands.BandOf(10.0), 0u);
    EXPECT_EQ(bands.BandOf(20000.0), kBands - 1);
}

// A tone fills its own band and leaves the far bands dark, low and high alike.
TEST(Analyser, AToneLightsItsBandAndNotTheFarOnes) {
    for (double hz : {60.0, 100.0, 440.0, 1000.0, 5000.0, 12000.0}) {
        Analyser a;
        a.Feed(Sine(hz, 0.5));
        const music::Level& l = a.Latest();
        const size_t band = a.Bands().BandOf(hz);
        EXPECT_EQ(Loudest(l), band) << hz;
        EXPECT_EQ(l.strongest, band) << hz;
        EXPECT_GE(l.bands[band], 250) << hz;
        for (size_t b = 0; b < kBands; ++b) {
            if (b + 3 <= band || b >= band + 3) {
                EXPECT_EQ(l.bands[b], 0) << hz << " Hz, band " << b;
            }
        }
    }
}

TEST(Analyser, SilenceAndNoiseFarBelowHearingStayDark) {
    for (double amplitude : {0.0, Db(-100)}) {
        Analyser a;
        a.Feed(Sine(1000.0, 0.5, amplitude));
        const music::Level& l = a.Latest();
        EXPECT_EQ(*std::max_element(l.bands.begin(), l.bands.end()), 0) << amplitude;
        EXPECT_EQ(l.loudness, 0);
        EXPECT_EQ(l.pulse, 0);
        EXPECT_EQ(l.beats, 0u);
    }
}

TEST(Analyser, FramesComeOnePerHopWhateverTheChunkSize) {
    Analyser a;
    const std::vector<float> s = Sine(440.0, 1.0);
    size_t frames = 0;
    for (size_t i = 0; i < s.size(); i += 333)
        frames += a.Feed(std::span<const float>(s).subspan(i, std::min<size_t>(333, s.size() - i)));
    EXPECT_EQ(frames, s.size() / a.Config().hop);
    EXPECT_EQ(a.Latest().frame, frames);
}

// Quiet and loud music both fill the range; after a loud passage a quiet one
// shows lower at first and fills the range again as the gain comes back up.
TEST(Analyser, GainRisesAtOnceAndFallsSlowly) {
    for (double db : {-40.0, -6.0}) {
        Analyser a;
        a.Feed(Sine(440.0, 0.5, Db(db)));
        EXPECT_GE(a.Latest().bands[a.Bands().BandOf(440.0)], 250) << db;
    }
    Analyser a;
    const size_t band = a.Bands().BandOf(440.0);
    a.Feed(Sine(440.0, 1.0, Db(-3)));
    a.Feed(Sine(440.0, 0.5, Db(-23)));
    const uint8_t justAfter = a.Latest().bands[band];
    EXPECT_LT(justAfter, 150); // 20 dB below the reference that is still up
    EXPECT_GT(justAfter, 60);
    a.Feed(Sine(440.0, 4.0, Db(-23)));
    const uint8_t later = a.Latest().bands[band];
    EXPECT_GT(later, justAfter);
    EXPECT_LT(later, 250); // still on its way up after one half-life
    a.Feed(Sine(440.0, 12.0, Db(-23)));
    EXPECT_GE(a.Latest().bands[band], 250);
}

std::vector<float> Kicks(double seconds, double periodSeconds, double background) {
    std::vector<float> s = Sine(2000.0, seconds, background);
    const auto period = static_cast<size_t>(periodSeconds * musictest::kRate);
    const auto length = static_cast<size_t>(0.08 * musictest::kRate);
    for (size_t start = period / 2; start + length < s.size(); start += period)
        for (size_t i = 0; i < length; ++i)
            s[start + i] += static_cast<float>(0.7 * std::exp(-double(i) / (0.03 * musictest::kRate)) *
                                               std::sin(2.0 * M_PI * 60.0 * double(i) / musictest::kRate));
    return s;
}

TEST(Analyser, CountsTheKicksOfABeatAndNotASteadyTone) {
    Analyser a;
    a.Feed(Sine(2000.0, 1.0, 0.2)); // the music was already playing
    const uint32_t before = a.Latest().beats;
    a.Feed(Kicks(6.0, 0.5, 0.2)); // 120 beats a minute: 12 kicks
    EXPECT_GE(a.Latest().beats - before, 11u);
    EXPECT_LE(a.Latest().beats - before, 12u);

    Analyser steady;
    steady.Feed(Sine(60.0, 6.0, 0.5));
    EXPECT_LE(steady.Latest().beats, 1u); // at most its onset
}

TEST(Analyser, BeatsAreNoCloserThanTheRefractoryTime) {
    Analyser a;
    a.Feed(Kicks(4.0, 0.1, 0.0)); // 10 kicks a second
    EXPECT_LE(a.Latest().beats, 17u); // one per 250 ms at most
    EXPECT_GE(a.Latest().beats, 8u);
}

TEST(Analyser, ThePulseJumpsOnABeatAndFallsAway) {
    Analyser a;
    a.Feed(Silence(1.0));
    std::vector<float> s = Silence(0.2);
    for (size_t i = 0; i < 4000; ++i)
        s.push_back(static_cast<float>(0.7 * std::sin(2.0 * M_PI * 60.0 * double(i) / musictest::kRate)));
    a.Feed(s);
    EXPECT_EQ(a.Latest().beats, 1u);
    EXPECT_GT(a.Latest().pulse, 150);
    a.Feed(Silence(0.05));
    const uint8_t soon = a.Latest().pulse;
    a.Feed(Sine(2000.0, 0.6, 0.3));
    EXPECT_LT(a.Latest().pulse, soon / 4);
}

TEST(Analyser, BadSamplesCountAsSilenceAndResetForgetsTheSignal) {
    Analyser a;
    std::vector<float> s = Sine(440.0, 0.5);
    for (size_t i = 0; i < s.size(); i += 7) s[i] = std::numeric_limits<float>::quiet_NaN();
    s[100] = std::numeric_limits<float>::infinity();
    a.Feed(s);
    EXPECT_EQ(Loudest(a.Latest()), a.Bands().BandOf(440.0));
    const uint32_t frame = a.Latest().frame;
    a.Reset();
    EXPECT_EQ(a.Latest().frame, frame); // the count goes on: readers see the change
    EXPECT_EQ(a.Latest().loudness, 0);
    a.Feed(Silence(0.1));
    EXPECT_EQ(a.Latest().loudness, 0);
}

} // namespace
