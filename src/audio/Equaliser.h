#pragma once
// The headset's equaliser as data: the twelve presets and the rules of the named
// custom equalisers, without a panel or the library.
#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace audio {

using Bands = std::array<int32_t, 10>;

// Band values of presets 1..12 (index p - 1), written unchanged as "EQ_Slider1".."EQ_Slider10".
// clang-format off
inline constexpr std::array<Bands, 12> kEqPresets = {{
    {7, 11, 2, -3, -1, 4, 9, 12, 9, 5},
    {7, 11, 6, -3, -11, -1, 6, 13, 6, 13},
    {10, 4, 0, -3, -4, -3, -2, -1, 0, 0},
    {2, 1, -2, -3, -5, -7, 0, 4, 9, 8},
    {0, 0, 0, 0, 0, 0, 0, 0, 0, 0},
    {7, 14, -13, -6, -1, 8, 13, 7, 2, 6},
    {14, 10, 4, 0, -4, -3, -1, 1, 2, 3},
    {2, 1, -2, -3, -5, -1, 7, 11, 15, 13},
    {8, 2, -4, -8, 1, 3, 8, 11, 14, 16},
    {-3, 4, 10, 0, -11, 3, 9, 13, 6, 0},
    {18, 14, 8, 2, -3, -6, -1, 2, 5, 6},
    {2, 1, -2, -4, -8, 4, 12, 16, 18, 15},
}};
// clang-format on
inline constexpr int kBandMin = -13;
inline constexpr int kBandMax = 18;
inline constexpr int kMaxCustomEqs = 20;

// Ten band values from a stored list: missing bands read as 0, further ones are dropped.
Bands BandsFrom(const std::vector<int32_t>& values);
std::vector<int32_t> ToVector(const Bands& bands);

// The index of a name equal to name without regard to letter case, or -1.
int FindNameNoCase(const std::vector<std::string>& names, const std::string& name);

// What saving a custom equaliser does, decided before anything changes.
struct SaveCustomPlan {
    int result = -1; // 1 saved, 0 the name is taken (the user is told), -1 refused silently
    int index = -1; // the custom equaliser that gets the slider values
    bool addName = false; // a new name goes to the end of the list
};
// typed: the name edit's text; selected: the chosen custom equaliser (-1: none).
SaveCustomPlan PlanSaveCustom(const std::vector<std::string>& names, int selected, const std::string& typed);

} // namespace audio
