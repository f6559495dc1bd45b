/*
 * Turns a mono sample stream into Level snapshots. Samples slide into a history of fftSize
 * samples, and every hop samples the history is windowed and transformed. The bin magnitudes are
 * summed into logarithmic bands, the loudest band drives the automatic gain, and the
 * gain-normalised energy of the bass bands drives the beat detector. Band amplitudes are then
 * mapped to decibels below the reference and quantised to 0..255. Analyser owns every stage and
 * scratch buffer, all sized once from the sanitised config.
 */
#include "music/Analysis.h"

#include <kiss_fftr.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

namespace music {

namespace {
constexpr double kPi = 3.14159265358979323846;
// Forward hands the complex<float> output to kissfft by reinterpret_cast, which relies on this
// matching layout.
static_assert(sizeof(kiss_fft_cpx) == sizeof(std::complex<float>), "kissfft bins are complex floats");
} // namespace

std::vector<float> HannWindow(size_t n) {
    std::vector<float> w(n);
    // Fewer than two points yields plain ones with no scaling, or an empty vector for n = 0.
    if (n < 2) return std::vector<float>(n, 1.0f);
    // 4 / n: the window's mean of 1/2 and the one-sided spectrum's factor of 2.
    for (size_t i = 0; i < n; ++i)
        w[i] = static_cast<float>((0.5 - 0.5 * std::cos(2.0 * kPi * static_cast<double>(i) / static_cast<double>(n))) *
                                  4.0 / static_cast<double>(n));
    // The window is periodic because it divides by n, not n - 1; for n = 4 it gives 0, 0.5, 1,
    // 0.5, and the factor 4/n is 1 here.
    return w;
}

// An odd size is rounded down, so 2049 becomes 2048; below 2 no config is made and Forward only
// outputs zeros.
RealFft::RealFft(size_t n) : n_(n & ~size_t{1}) {
    if (n_ >= 2) cfg_ = kiss_fftr_alloc(static_cast<int>(n_), 0, nullptr, nullptr);
}

RealFft::~RealFft() {
    if (cfg_) kiss_fftr_free(cfg_);
}

void RealFft::Forward(std::span<const float> in, std::span<std::complex<float>> out) {
    // Undersized spans are zero-filled instead of being read or written past their end; kissfft
    // writes n_/2 + 1 bins.
    if (!cfg_ || in.size() < n_ || out.size() < n_ / 2 + 1) {
        std::fill(out.begin(), out.end(), std::complex<float>{});
        return;
    }
    kiss_fftr(static_cast<kiss_fftr_cfg>(cfg_), in.data(), reinterpret_cast<kiss_fft_cpx*>(out.data()));
}

LogBands::LogBands(double sampleRate, size_t fftSize, double lowHz, double highHz) {
    const double nyquist = sampleRate / 2.0;
    highHz = std::min(highHz, nyquist);
    // highHz is capped at Nyquist, and lowHz is kept between 1 and highHz/2, so the ratio is at
    // least 2.
    lowHz = std::clamp(lowHz, 1.0, highHz / 2.0);
    const double ratio = highHz / lowHz;
    for (size_t b = 0; b <= kBands; ++b)
        edges_[b] = lowHz * std::pow(ratio, static_cast<double>(b) / static_cast<double>(kBands));
    const double binHz = sampleRate / static_cast<double>(fftSize);
    const size_t bins = fftSize / 2 + 1;
    for (size_t b = 0; b < kBands; ++b) {
        // The ceilings give each band the bins whose centre lies at or above its low edge and
        // below its high edge. With the defaults (48000, 2048, 40 to 16000 Hz), binHz is 23.4375
        // and band 0 spans 40 to about 58.2 Hz, so first = 2 and last = 3.
        auto first = static_cast<size_t>(std::ceil(edges_[b] / binHz));
        auto last = static_cast<size_t>(std::ceil(edges_[b + 1] / binHz));
        // These clamps keep every index within the DC to Nyquist bins.
        first = std::min(first, bins - 1);
        last = std::min(last, bins);
        if (last <= first) {
            // A band holding no bin takes the bin nearest its geometric centre, so neighbouring
            // low bands may read the same bin.
            const auto nearest = static_cast<size_t>(std::lround(std::sqrt(edges_[b] * edges_[b + 1]) / binHz));
            first = std::min(nearest, bins - 1);
            last = first + 1;
        }
        first_[b] = first;
        last_[b] = last;
    }
}

void LogBands::Compute(std::span<const float> magnitudes, std::span<float, kBands> out) const {
    for (size_t b = 0; b < kBands; ++b) {
        double power = 0.0;
        // The magnitudes.size() check guards against a span shorter than the bands expect.
        for (size_t k = first_[b]; k < last_[b] && k < magnitudes.size(); ++k)
            power += static_cast<double>(magnitudes[k]) * magnitudes[k];
        out[b] = static_cast<float>(std::sqrt(power));
    }
}

// Frequencies below the first edge give band 0; those at or above the last edge give the last
// band.
size_t LogBands::BandOf(double hz) const {
    for (size_t b = 0; b < kBands; ++b)
        if (hz < edges_[b + 1]) return b;
    return kBands - 1;
}

AutoGain::AutoGain(double halfLifeSeconds, double framesPerSecond, float floor)
    : decay_(static_cast<float>(std::pow(0.5, 1.0 / std::max(halfLifeSeconds * framesPerSecond, 1.0)))),
      floor_(floor),
      reference_(floor) {}

float AutoGain::Update(float peak) {
    // !(peak >= 0) also catches NaN and negative input.
    if (!(peak >= 0.0f) || !std::isfinite(peak)) peak = 0.0f; // NaN or infinity from a bad stream
    // The reference never falls below the floor, so AnalyseFrame's division by it stays nonzero
    // whenever the floor is positive.
    reference_ = std::max({peak, reference_ * decay_, floor_});
    return reference_;
}

BeatDetector::BeatDetector(double framesPerSecond, float threshold, double refractorySeconds, float minEnergy)
    : averageWeight_(static_cast<float>(1.0 / std::max(framesPerSecond, 1.0))),
      threshold_(threshold),
      minEnergy_(minEnergy),
      refractoryFrames_(static_cast<int>(std::lround(refractorySeconds * framesPerSecond))) {}

bool BeatDetector::Update(float energy) {
    if (!(energy >= 0.0f) || !std::isfinite(energy)) energy = 0.0f;
    constexpr float kRise = 1.3f;
    // The energy is compared with the average and the previous energy as they were before this
    // frame updates them.
    const bool beat = energy > minEnergy_ && energy > threshold_ * average_ && energy > kRise * previous_ &&
                      sinceBeat_ >= refractoryFrames_;
    previous_ = energy;
    // The count is capped so it cannot overflow; its starting value of 1 << 20 lets the very first
    // frame be a beat.
    sinceBeat_ = beat ? 0 : std::min(sinceBeat_ + 1, 1 << 20);
    // A one-second memory: a steady tone stops being a beat after its onset.
    average_ += (energy - average_) * averageWeight_;
    return beat;
}

namespace {
double FramesPerSecond(const AnalyserConfig& c) {
    return c.sampleRate / static_cast<double>(std::max<size_t>(c.hop, 1));
}
AnalyserConfig Sane(AnalyserConfig c) {
    // fftSize becomes even and at least 64 (1001 gives 1000, 10 gives 64), and hop stays within
    // 1..fftSize. A NaN or low sample rate falls back to 48000.
    c.fftSize = std::max<size_t>(c.fftSize & ~size_t{1}, 64);
    c.hop = std::clamp<size_t>(c.hop, 1, c.fftSize);
    if (!(c.sampleRate > 1000.0)) c.sampleRate = 48000.0;
    return c;
}
} // namespace

Analyser::Analyser(AnalyserConfig config)
    : config_(Sane(config)),
      window_(HannWindow(config_.fftSize)),
      fft_(config_.fftSize),
      bands_(config_.sampleRate, config_.fftSize, config_.lowHz, config_.highHz),
      gain_(config_.gainHalfLife, FramesPerSecond(config_), config_.gainFloor),
      beat_(FramesPerSecond(config_)),
      history_(config_.fftSize),
      windowed_(config_.fftSize),
      spectrum_(config_.fftSize / 2 + 1),
      magnitudes_(config_.fftSize / 2 + 1) {
    bassBands_ = 1;
    while (bassBands_ < kBands && bands_.HighEdge(bassBands_) <= 200.0) ++bassBands_;
    // The pulse of a beat falls to a tenth in 0.3 s.
    pulseDecay_ = static_cast<float>(std::pow(0.1, 1.0 / (0.3 * FramesPerSecond(config_))));
}

void Analyser::Reset() {
    // Clearing the history keeps the old source's samples out of the next frames.
    std::fill(history_.begin(), history_.end(), 0.0f);
    filled_ = 0;
    sinceFrame_ = 0;
    pulse_ = 0.0f;
    gain_ = AutoGain(config_.gainHalfLife, FramesPerSecond(config_), config_.gainFloor);
    beat_ = BeatDetector(FramesPerSecond(config_));
    // The frame counter survives a reset, so readers waiting for it to move still see new frames.
    const uint32_t frame = level_.frame;
    level_ = Level{};
    level_.frame = frame;
}

size_t Analyser::Feed(std::span<const float> samples) {
    size_t frames = 0;
    const size_t n = history_.size();
    while (!samples.empty()) {
        // take never goes past the current hop boundary. With hop 1024, sinceFrame_ 1000 and 100
        // new samples, 24 are taken and a frame is analysed, then the remaining 76 are taken.
        const size_t take = std::min(samples.size(), config_.hop - sinceFrame_);
        // Slide the history left and append; at most one hop moves at a time.
        std::memmove(history_.data(), history_.data() + take, (n - take) * sizeof(float));
        for (size_t i = 0; i < take; ++i) {
            const float s = samples[i];
            // Non-finite samples become 0, and the rest are clamped to full scale.
            history_[n - take + i] = std::isfinite(s) ? std::clamp(s, -1.0f, 1.0f) : 0.0f;
        }
        samples = samples.subspan(take);
        sinceFrame_ += take;
        filled_ = std::min(filled_ + take, n);
        if (sinceFrame_ == config_.hop) {
            sinceFrame_ = 0;
            AnalyseFrame();
            ++frames;
        }
    }
    return frames;
}

void Analyser::AnalyseFrame() {
    // Before the history has filled, its leading zeros are windowed like any other samples.
    for (size_t i = 0; i < history_.size(); ++i) windowed_[i] = history_[i] * window_[i];
    fft_.Forward(windowed_, spectrum_);
    for (size_t k = 0; k < spectrum_.size(); ++k) magnitudes_[k] = std::abs(spectrum_[k]);
    std::array<float, kBands> amp{};
    bands_.Compute(magnitudes_, amp);

    size_t strongest = 0;
    for (size_t b = 1; b < kBands; ++b)
        if (amp[b] > amp[strongest]) strongest = b;
    const float peak = amp[strongest];
    const float reference = gain_.Update(peak);
    // Silence is judged on the raw peak, before any gain is applied.
    const bool silent = peak < config_.silence;

    float bass = 0.0f;
    // A bass band standing at the reference adds 1 to the bass energy.
    for (size_t b = 0; b < bassBands_; ++b) bass += (amp[b] / reference) * (amp[b] / reference);
    // Silent frames feed 0, which lets the average decay and stays under minEnergy, so no beat
    // fires.
    const bool beat = beat_.Update(silent ? 0.0f : bass);
    pulse_ = beat ? 1.0f : pulse_ * pulseDecay_;

    Level l;
    l.frame = level_.frame + 1;
    l.beats = level_.beats + (beat ? 1 : 0);
    // The status is carried over from the previous level; only the listener changes it.
    l.status = level_.status;
    // On a silent frame every band stays 0, and so does loudness.
    for (size_t b = 0; b < kBands && !silent; ++b) {
        // Skipping zero amplitudes avoids log10(0).
        if (amp[b] <= 0.0f) continue;
        const float db = 20.0f * std::log10(amp[b] / reference);
        // The reference is at least the peak, so db is at most 0. With rangeDb 36, a band at the
        // reference gives 255, one 18 dB below gives 128, and one 36 dB or more below gives 0.
        const float v = std::clamp((db + config_.rangeDb) / config_.rangeDb, 0.0f, 1.0f);
        l.bands[b] = static_cast<uint8_t>(std::lround(v * 255.0f));
    }
    l.strongest = static_cast<uint8_t>(strongest);
    l.loudness = l.bands[strongest];
    l.pulse = silent ? 0 : static_cast<uint8_t>(std::lround(std::clamp(pulse_, 0.0f, 1.0f) * 255.0f));
    level_ = l;
}

} // namespace music
