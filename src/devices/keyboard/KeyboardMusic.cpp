/*
 * Draws a music level display: each grid column that has a music band becomes a bar rising from
 * the bottom row, sized by that band's level. The bar uses the band's colour with multi-colour, or
 * the record colour otherwise.
 */
#include "devices/keyboard/KeyboardMusic.h"

#include <algorithm>

namespace devices::keyboard {

void StepMusicColumns(std::span<lighting::LedEntry> frame, const music::Level& level,
                      const lighting::LightRecord& light) {
    // The frame is cleared first, so columns without a band and rows above each bar stay dark.
    std::fill(frame.begin(), frame.end(), lighting::LedEntry{});
    const uint8_t full = lighting::BrightnessOf(light.brightness);
    for (size_t c = 0; c < kGridColumns; ++c) {
        const size_t band = MusicBandOfColumn(c);
        if (band == kNoMusicBand) continue;
        const lighting::Rgb colour = light.multiColor ? lighting::MusicBandColour(band) : lighting::RecordColour(light);
        // Height in 1/255 of a row: level × rows.
        const unsigned height = level.bands[band] * static_cast<unsigned>(kGridRows);
        for (size_t up = 0; up < kGridRows; ++up) {
            // Row up (0 is the bottom, read from the last grid row) takes 255 units of height. For
            // example, a height of 600 fills two rows and lights the third at 90/255 of full
            // brightness, after which the loop stops.
            const unsigned from = static_cast<unsigned>(up) * 255u;
            if (height <= from) break;
            const unsigned part = std::min(height - from, 255u);
            const uint8_t led = kColumnGrid[c][kGridRows - 1 - up];
            if (led >= frame.size() || led >= kLedCount) continue;
            const uint8_t b = lighting::Scale(full, static_cast<uint8_t>(part == 255u ? 255u : part));
            frame[led] = b ? lighting::LedEntry{colour.c0, colour.c1, colour.c2, b} : lighting::LedEntry{};
        }
    }
}

} // namespace devices::keyboard
