#pragma once
// The named colours of the program's dark theme. The skin's layouts and styles
// (res.xml) use the same values; the UI layer falls back to these where a layout
// names no colour, and builds its style sheets from them.
#include "ui/Colour.h"

namespace ui::theme {

inline constexpr UIColor kAccent = 0xFFFF4655; // selection, focus, filled slider part
inline constexpr UIColor kSurface = 0xFF1E2128; // edits, combos, menus
inline constexpr UIColor kRaisedSurface = 0xFF2A2E37; // tooltips
inline constexpr UIColor kText = 0xFFE6E6E6;
inline constexpr UIColor kDisabledText = 0xFF6A6F78;
inline constexpr UIColor kBorder = 0xFF3A3F4B; // frames and the slider groove
inline constexpr UIColor kScrollTrack = 0xFF1A1C22;
inline constexpr UIColor kScrollHandle = 0xFF4A4F5B;
inline constexpr UIColor kBoxFrame = 0xFF8A8F98; // check box outline
inline constexpr UIColor kBoxFrameDisabled = 0xFF50545A;
inline constexpr UIColor kThumb = 0xFFF2F2F2; // slider thumb without an image
inline constexpr UIColor kWhite = 0xFFFFFFFF;
inline constexpr UIColor kItemSelected = WithAlpha(kAccent, 0x40); // list rows
inline constexpr UIColor kItemHot = WithAlpha(kWhite, 0x20);
inline constexpr UIColor kBand = 0xFF0099FF; // rubber-band selection frame
inline constexpr UIColor kBandFill = WithAlpha(kBand, 0x46);
// How strongly a disabled control is drawn over what lies below it.
inline constexpr double kDisabledOpacity = 0.35;
// Series colours of the charts, in order.
inline constexpr UIColor kChartSeries[] = {kAccent, kBand, 0xFF2ECC71, 0xFFF1C40F, 0xFF9B59B6, 0xFFE67E22};

} // namespace ui::theme
