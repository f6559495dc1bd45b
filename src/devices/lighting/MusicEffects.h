#pragma once
// The "Music" effect of the mouse, mouse pad and headset: every LED pulses with
// the beat in the colour of the loudest band. Pure functions over a frame and a
// music level; the capture and analysis live in src/music/.
#include "devices/lighting/LightEffects.h"
#include "music/MusicLevel.h"

#include <cstddef>
#include <cstdint>
#include <span>

namespace lighting {

// Whether an effect number is "Music" (kMusicEffect, the same in every family).
constexpr bool IsMusicEffect(uint8_t effect) { return effect == kMusicEffect; }

// Colour of a band: the lowest red, then along the colour wheel to violet for the highest.
constexpr Rgb MusicBandColour(size_t band) {
    const size_t last = music::kBands - 1;
    const size_t b = band < last ? band : last;
    return kColourWheel[b * 160 / last];
}

// How bright the pulse is, 0..255: the beat's pulse, with the music's own level as a glow
// beneath it, so a beatless passage still moves. Silence is 0.
constexpr uint8_t MusicPulse(const music::Level& level) {
    const unsigned glow = level.loudness * 2u / 5u;
    return static_cast<uint8_t>(level.pulse > glow ? level.pulse : glow);
}

// One step: the record's colour (or, with multi-colour, the loudest band's), its
// brightness level scaled by the pulse.
void EffectMusicPulse(std::span<LedEntry> frame, const music::Level& level, const LightRecord& li);

} // namespace lighting
