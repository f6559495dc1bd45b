#pragma once
// The analysis of the captured signal as pure classes: a window, a real FFT,
// logarithmic bands, an automatic gain with a slow decay and a beat detector,
// and the Analyser that chains them on a mono stream of float samples.
// No threads and no I/O: tests feed generated signals.
#include "music/MusicLevel.h"

#include <array>
#include <complex>
#include <cstddef>
#include <memory>
#include <span>
#include <vector>

namespace music {

// A Hann window of n points, scaled so that a full-scale sine reads about 1.0
// at its bin after the FFT (coherent gain and the one-sided spectrum folded in).
std::vector<float> HannWindow(size_t n);

// A real forward FFT of a fixed, even size (kissfft's real transform).
class RealFft {
public:
    explicit RealFft(size_t n);
    ~RealFft();
    RealFft(const RealFft&) = delete;
    RealFft& operator=(const RealFft&) = delete;

    size_t Size() const { return n_; }
    // in has Size() samples; out gets Size()/2 + 1 bins (DC .. Nyquist).
    void Forward(std::span<const float> in, std::span<std::complex<float>> out);

private:
    size_t n_;
    void* cfg_ = nullptr;
};

// Bands spaced evenly on a logarithmic frequency scale between lowHz and highHz.
// A bin belongs to the band its centre frequency falls in; a band too narrow to
// hold a bin reads the bin nearest to its centre, so no band is always dark.
class LogBands {
public:
    LogBands(double sampleRate, size_t fftSize, double lowHz, double highHz);
    // Amplitude per band (root of the summed power of its bins) from the bin magnitudes.
    void Compute(std::span<const float> magnitudes, std::span<float, kBands> out) const;
    double LowEdge(size_t band) const { return edges_[band]; }
    double HighEdge(size_t band) const { return edges_[band + 1]; }
    // The band a frequency falls in (clamped to the first and the last).
    size_t BandOf(double hz) const;

private:
    std::array<double, kBands + 1> edges_{};
    std::array<size_t, kBands> first_{}, last_{}; // bins first..last-1
};

// Follows the loudest recent band: a louder frame raises the reference at once,
// a quieter one lets it fall slowly (halving in halfLifeSeconds), never below the
// floor, so quiet and loud music both fill the range while silence stays dark.
class AutoGain {
public:
    AutoGain(double halfLifeSeconds, double framesPerSecond, float floor);
    // Takes the frame's loudest amplitude; returns the reference to divide by.
    float Update(float peak);
    float Reference() const { return reference_; }

private:
    float decay_;
    float floor_;
    float reference_;
};

// A beat is a bass energy that rises sharply from the frame before and stands well
// above its own recent average, no sooner than the refractory time after the
// previous beat. A steady tone is a beat only where it starts.
class BeatDetector {
public:
    BeatDetector(double framesPerSecond, float threshold = 1.5f, double refractorySeconds = 0.25,
                 float minEnergy = 1e-4f);
    // One frame's bass energy; true on a beat.
    bool Update(float energy);

private:
    float averageWeight_;
    float threshold_;
    float minEnergy_;
    int refractoryFrames_;
    float average_ = 0.0f;
    float previous_ = 0.0f;
    int sinceBeat_ = 1 << 20;
};

struct AnalyserConfig {
    double sampleRate = 48000.0;
    size_t fftSize = 2048;
    size_t hop = 1024; // a new frame every hop samples
    double lowHz = 40.0;
    double highHz = 16000.0;
    double gainHalfLife = 4.0; // seconds
    float gainFloor = 0.003f; // about -50 dBFS: quieter music is not lifted further
    float rangeDb = 36.0f; // a band this far below the reference shows nothing
    float silence = 1e-4f; // a frame whose loudest band is below this is silence
};

// Window, FFT, bands, gain and beats over a stream of mono samples.
class Analyser {
public:
    explicit Analyser(AnalyserConfig config = {});
    // Any number of samples; every complete hop analyses one frame. Returns the
    // number of frames analysed; Latest() holds the last one.
    size_t Feed(std::span<const float> samples);
    const Level& Latest() const { return level_; }
    const LogBands& Bands() const { return bands_; }
    const AnalyserConfig& Config() const { return config_; }
    // Forget the signal (a new source): the next frames start from silence.
    void Reset();

private:
    void AnalyseFrame();

    AnalyserConfig config_;
    std::vector<float> window_;
    RealFft fft_;
    LogBands bands_;
    AutoGain gain_;
    BeatDetector beat_;
    size_t bassBands_;
    float pulseDecay_;
    std::vector<float> history_; // the last fftSize samples
    size_t filled_ = 0; // samples in history_ (up to fftSize)
    size_t sinceFrame_ = 0; // samples since the last frame
    std::vector<float> windowed_;
    std::vector<std::complex<float>> spectrum_;
    std::vector<float> magnitudes_;
    float pulse_ = 0.0f;
    Level level_;
};

} // namespace music
