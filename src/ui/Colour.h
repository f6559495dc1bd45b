#pragma once
// Every colour conversion of the UI layer, written once: the skin's 0xAARRGGBB
// integers (UIColor) to and from QColor, the skin's colour text and the text Qt
// style sheets read.
#include "ui/UIBase.h"

#include <QColor>
#include <cstdint>
#include <string>
#include <string_view>

namespace ui {

constexpr uint32_t AlphaOf(UIColor c) { return (c >> 24) & 0xFF; }
constexpr uint32_t RedOf(UIColor c) { return (c >> 16) & 0xFF; }
constexpr uint32_t GreenOf(UIColor c) { return (c >> 8) & 0xFF; }
constexpr uint32_t BlueOf(UIColor c) { return c & 0xFF; }

constexpr UIColor Argb(uint32_t a, uint32_t r, uint32_t g, uint32_t b) {
    return ((a & 0xFF) << 24) | ((r & 0xFF) << 16) | ((g & 0xFF) << 8) | (b & 0xFF);
}
constexpr UIColor Rgb(uint32_t r, uint32_t g, uint32_t b) { return Argb(0xFF, r, g, b); }
constexpr UIColor WithAlpha(UIColor c, uint32_t a) { return (c & 0x00FFFFFFu) | ((a & 0xFF) << 24); }

inline QColor ToQColor(UIColor c) { return QColor(int(RedOf(c)), int(GreenOf(c)), int(BlueOf(c)), int(AlphaOf(c))); }
inline UIColor FromQColor(const QColor& c) {
    const QColor rgb = c.toRgb();
    return Argb(uint32_t(rgb.alpha()), uint32_t(rgb.red()), uint32_t(rgb.green()), uint32_t(rgb.blue()));
}

// The skin's colour text: "#AARRGGBB", "#RRGGBB" (opaque), "0xAARRGGBB" or bare hex;
// false when unparsable.
bool ParseColor(std::string_view v, UIColor& out);

// "rgba(r,g,b,a)" with alpha 0..255, the form Qt style sheets read.
std::string CssColor(UIColor c);

} // namespace ui
