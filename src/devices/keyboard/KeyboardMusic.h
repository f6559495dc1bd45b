#pragma once
// The keyboard's "Music" effect: the board's columns, left to right, show the
// bands from low to high as bars rising from the bottom row. Pure: the level comes
// in as an argument.
#include "devices/keyboard/KeyboardTables.h"
#include "devices/lighting/MusicEffects.h"

#include <span>

namespace devices::keyboard {

// The band a grid column shows (column 0 the lowest band).
constexpr size_t MusicBandOfColumn(size_t column) { return column * music::kBands / kGridColumns; }

// One step: lit rows per column from the band's level (the top lit row dimmed by
// the fraction of a row), colour from the record or, with multi-colour, per band;
// LEDs outside the column grid are dark.
void StepMusicColumns(std::span<lighting::LedEntry> frame, const music::Level& level,
                      const lighting::LightRecord& light);

} // namespace devices::keyboard
