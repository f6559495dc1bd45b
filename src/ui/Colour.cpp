/*
 * Parses the skin's hex colour text into a 0xAARRGGBB value, and writes such a value as an rgba()
 * string for style sheets.
 */
#include "ui/Colour.h"

#include <charconv>

namespace ui {

bool ParseColor(std::string_view v, UIColor& out) {
    while (!v.empty() && v.front() == ' ') v.remove_prefix(1);
    if (!v.empty() && v.front() == '#') v.remove_prefix(1);
    else if (v.size() > 2 && v[0] == '0' && (v[1] == 'x' || v[1] == 'X')) v.remove_prefix(2);
    // More than eight hex digits cannot fit into 32 bits.
    if (v.empty() || v.size() > 8) return false;
    uint32_t value = 0;
    auto [p, ec] = std::from_chars(v.data(), v.data() + v.size(), value, 16);
    if (ec != std::errc() || p != v.data() + v.size()) return false;
    // With six digits or fewer no alpha was given, so the colour is made opaque. For example,
    // "#FF8000" gives 0xFFFF8000.
    if (v.size() <= 6) value |= 0xFF000000u;
    out = value;
    return true;
}

std::string CssColor(UIColor c) {
    return "rgba(" + std::to_string(RedOf(c)) + "," + std::to_string(GreenOf(c)) + "," + std::to_string(BlueOf(c)) +
           "," + std::to_string(AlphaOf(c)) + ")";
}

} // namespace ui
