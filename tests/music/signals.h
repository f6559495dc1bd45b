/*
 * Builds test signals as float sample vectors at 48 kHz by default: a sine of chosen frequency and
 * amplitude, silence, and a decibel-to-amplitude factor for scaling them.
 */
#pragma once
// Generated test signals at the analyser's sample rate.
#include <cmath>
#include <cstddef>
#include <vector>

namespace musictest {

inline constexpr double kRate = 48000.0;

inline std::vector<float> Sine(double hz, double seconds, double amplitude = 0.8, double rate = kRate) {
    std::vector<float> s(static_cast<size_t>(seconds * rate));
    for (size_t i = 0; i < s.size(); ++i)
        s[i] =
            static_cast<float>(amplitude * std::sin(2.0 * 3.14159265358979323846 * hz * static_cast<double>(i) / rate));
    return s;
}

inline std::vector<float> Silence(double seconds, double rate = kRate) {
    return std::vector<float>(static_cast<size_t>(seconds * rate), 0.0f);
}

// Amplitude ratio of a decibel value: Db(-20) is 0.1 and Db(0) is 1.
inline double Db(double db) { return std::pow(10.0, db / 20.0); }

} // namespace musictest
