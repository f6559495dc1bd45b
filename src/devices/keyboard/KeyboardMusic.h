#pragma once
// The keyboard's "Music" effect: the board's columns, left to right, show the
// bands from low to high as bars rising from the bottom row. Pure: the level comes
// in as an argument.
#include "devices/keyboard/KeyboardTables.h"
#include "devices/lighting/MusicEffects.h"

#include <span>

namespace devices::keyboard {

// Grid column 0 gathers keys of the bottom row's right-hand end; they stay dark so the
// bars run from the left edge of the board (column 1, the lowest band) to the right.
inline constexpr size_t kMusicFirstColumn = 1;
inline constexpr size_t kNoMusicBand = music::kBands;

// The band a grid column shows, kNoMusicBand for a column that shows none.
constexpr size_t MusicBandOfColumn(size_t column) {
    if (column < kMusicFirstColumn || column >= kGridColumns) return kNoMusicBand;
    return (column - kMusicFirstColumn) * music::kBands / (kGridColumns - kMusicFirstColumn);
}

// One step: lit rows per column from the band's level (the top lit row dimmed by
// the fraction of a row), colour from the record or, with multi-colour, per band;
// LEDs outside the column grid are dark.
void StepMusicColumns(std::span<lighting::LedEntry> frame, const music::Level& level,
                      const lighting::LightRecord& light);

} // namespace devices::keyboard
