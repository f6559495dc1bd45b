/*
 * Fills a whole frame with one LED value that pulses with the music level.
 */
#include "devices/lighting/MusicEffects.h"

#include <algorithm>

namespace lighting {

void EffectMusicPulse(std::span<LedEntry> frame, const music::Level& level, const LightRecord& li) {
    const Rgb c = li.multiColor ? MusicBandColour(level.strongest) : RecordColour(li);
    const uint8_t brightness = Scale(BrightnessOf(li.brightness), MusicPulse(level));
    // A zero brightness gives a default-constructed entry rather than the colour at brightness
    // zero.
    const LedEntry e = brightness ? LedEntry{c.c0, c.c1, c.c2, brightness} : LedEntry{};
    std::fill(frame.begin(), frame.end(), e);
}

} // namespace lighting
