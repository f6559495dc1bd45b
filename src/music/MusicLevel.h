#pragma once
// What the lighting reads of the music: the bands, the beat and whether there is
// a sound server at all. Plain data, so the effect steps stay pure functions.
#include <array>
#include <cstddef>
#include <cstdint>

namespace music {

// Logarithmic bands from low (0) to high.
inline constexpr std::size_t kBands = 16;

enum class Status : uint8_t {
    Off = 0, // nobody has asked for the music yet
    Connecting = 1,
    Listening = 2, // capturing the default output's monitor
    NoServer = 3, // no sound server answered: the effect shows nothing
    NoSource = 4, // the source the user picked is not there: dark until it comes back
};

struct Level {
    std::array<uint8_t, kBands> bands{}; // 0 silent .. 255 as loud as the recent peak
    uint8_t loudness = 0; // the loudest band
    uint8_t strongest = 0; // index of the loudest band
    uint8_t pulse = 0; // 255 on a beat, falling off until the next one
    uint32_t beats = 0; // beats seen so far
    uint32_t frame = 0; // counts analysed frames: a lighting step is due when it moves
    Status status = Status::Off;
};

} // namespace music
