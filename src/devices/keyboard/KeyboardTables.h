#pragma once
// Layout tables of the keyboard's lighting effects: where each LED sits on the
// board, the orders the animations walk, and the hand-drawn animation tables.
// Plain constexpr data; the compile-time checks at the end keep a slip in the
// data from ever naming an LED past the frame.
#include "devices/lighting/LightTables.h"

#include <array>
#include <cstddef>
#include <cstdint>

namespace devices::keyboard {

// LEDs of the board: six rows of 21, row r holding LEDs 21r .. 21r + 20.
inline constexpr size_t kLedCount = lighting::kKeyboardLeds;
// "No LED" in the layout tables (one past the last LED).
inline constexpr uint8_t kNoLed = 126;
// "No entry" in the phase grid and the show lists.
inline constexpr uint8_t kNoEntry = 255;

// --- column grid ------------------------------------------------------------------
// The board as 23 columns of 6 rows, top to bottom. The wave planes use one byte
// per column with bit r for row r; bits 6 and 7 lie below the board.
inline constexpr size_t kGridColumns = 23;
inline constexpr size_t kGridRows = 6;
// clang-format off
inline constexpr std::array<std::array<uint8_t, kGridRows>, kGridColumns> kColumnGrid = {{
    {126, 120, 121, 122, 123, 124},
    {126, 21, 42, 63, 84, 105},
    {0, 22, 43, 64, 85, 106},
    {1, 23, 44, 65, 86, 126},
    {2, 24, 45, 66, 87, 107},
    {3, 25, 46, 67, 88, 126},
    {4, 26, 47, 68, 89, 108},
    {126, 27, 48, 69, 90, 126},
    {5, 28, 49, 70, 91, 126},
    {6, 29, 50, 71, 92, 109},
    {7, 30, 51, 72, 93, 126},
    {8, 31, 52, 73, 94, 125},
    {9, 32, 53, 74, 126, 110},
    {10, 33, 54, 126, 126, 111},
    {11, 34, 55, 75, 95, 126},
    {12, 126, 126, 126, 126, 112},
    {13, 35, 56, 126, 126, 113},
    {14, 36, 57, 126, 96, 114},
    {15, 37, 58, 126, 126, 115},
    {126, 38, 59, 76, 97, 116},
    {126, 39, 60, 77, 98, 126},
    {126, 40, 61, 78, 99, 117},
    {126, 41, 126, 119, 118, 126},
}};
// clang-format on

// --- snake order ------------------------------------------------------------------
// A path that snakes through the 105 keys of the main block; effects that shade
// "the snake LEDs" handle exactly these.
inline constexpr size_t kSnakeLength = 105;
// clang-format off
inline constexpr std::array<uint8_t, kSnakeLength> kSnakeOrder = {
    15, 14, 13, 12, 11, 10, 9, 8, 7, 6, 5, 4, 3, 2, 1, 0,
    21, 42, 63, 84, 105, 106, 107, 108, 109, 125, 110, 111, 112, 113, 114, 115,
    116, 117, 118, 119, 41, 40, 39, 38, 37, 36, 35, 34, 33, 32, 31, 30,
    29, 28, 27, 26, 25, 24, 23, 22, 43, 64, 85, 86, 87, 88, 89, 90,
    91, 92, 93, 94, 95, 96, 97, 98, 99, 78, 61, 60, 59, 58, 57, 56,
    55, 54, 53, 52, 51, 50, 49, 48, 47, 46, 45, 44, 65, 66, 67, 68,
    69, 70, 71, 72, 73, 74, 75, 76, 77,
};
// clang-format on
// Stars pick their position from the first 104 snake entries.
inline constexpr uint32_t kStarPositions = 104;

// --- fill order (effect 12) --------------------------------------------------------
// clang-format off
inline constexpr std::array<uint8_t, kLedCount> kFillOrder = {
    0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15,
    17, 18, 19, 20, 41, 40, 39, 38, 37, 36, 35, 34, 33, 32, 31, 30,
    29, 28, 27, 26, 25, 24, 23, 22, 21, 42, 43, 44, 45, 46, 47, 48,
    49, 50, 51, 52, 53, 54, 55, 56, 57, 58, 59, 60, 61, 119, 78, 77,
    76, 75, 126, 74, 73, 72, 71, 70, 69, 68, 67, 66, 65, 64, 63, 84,
    126, 85, 86, 87, 88, 89, 90, 91, 92, 93, 94, 95, 96, 97, 98, 99,
    118, 117, 116, 115, 114, 113, 112, 111, 110, 109, 108, 107, 106, 105, 126, 126,
    126, 126, 126, 126, 126, 126, 126, 126, 126, 126, 126, 126, 126, 126,
};
// clang-format on

// --- ripple curve ------------------------------------------------------------------
// A quick rise, the falling half of the breathing curve, a long dark tail.
namespace detail {
constexpr std::array<uint8_t, 192> MakeRippleCurve() {
    constexpr std::array<uint8_t, 25> rise = {0,   4,   8,   14,  22,  33,  45,  61,  77,  84,  100, 110, 120,
                                              130, 140, 150, 158, 166, 175, 182, 191, 204, 220, 234, 255};
    constexpr std::array<uint8_t, 16> tail = {20, 18, 16, 14, 12, 10, 9, 8, 7, 6, 5, 4, 3, 2, 2, 1};
    std::array<uint8_t, 192> c{};
    size_t n = 0;
    for (uint8_t v : rise) c[n++] = v;
    for (size_t i = 62; i >= 16; --i) c[n++] = lighting::kBreathingRise[i]; // 248 down to 22
    for (uint8_t v : tail) c[n++] = v;
    return c; // the rest stays 0
}
} // namespace detail
inline constexpr std::array<uint8_t, 192> kRippleCurve = detail::MakeRippleCurve();
// The column gradient (effect 14) uses only the first half.
inline constexpr uint8_t kRippleHalf = 96;

// --- rings (effect 13) ---------------------------------------------------------------
// Twelve rings around LED 51, from the centre outwards.
// clang-format off
inline constexpr std::array<std::array<uint8_t, 12>, 12> kRingTable = {{
    {51, 126, 126, 126, 126, 126, 126, 126, 126, 126, 126, 126},
    {30, 50, 71, 72, 52, 31, 126, 126, 126, 126, 126, 126},
    {8, 29, 49, 70, 91, 92, 93, 73, 53, 32, 126, 126},
    {7, 28, 48, 69, 90, 109, 94, 74, 54, 33, 9, 126},
    {6, 27, 47, 68, 89, 110, 95, 75, 55, 34, 10, 11},
    {5, 26, 46, 67, 88, 108, 111, 112, 56, 35, 12, 125},
    {4, 25, 45, 66, 87, 113, 96, 57, 36, 13, 126, 126},
    {3, 24, 44, 65, 86, 114, 115, 58, 37, 15, 14, 126},
    {2, 23, 43, 64, 85, 107, 97, 76, 59, 38, 126, 126},
    {1, 22, 42, 63, 84, 106, 116, 98, 77, 60, 39, 126},
    {0, 21, 105, 117, 99, 78, 61, 40, 126, 126, 126, 126},
    {118, 119, 41, 126, 126, 126, 126, 126, 126, 126, 126, 126},
}};
// clang-format on

// --- phase grid and phase levels (effects 11 and 16) ---------------------------------
// 23 columns of 7 rows; it repeats a few LEDs where keys span two columns.
inline constexpr size_t kPhaseRows = 7;
// clang-format off
inline constexpr std::array<std::array<uint8_t, kPhaseRows>, kGridColumns> kPhaseGrid = {{
    {255, 255, 255, 255, 255, 255, 105},
    {255, 255, 21, 42, 63, 84, 106},
    {255, 0, 22, 43, 64, 85, 107},
    {255, 1, 23, 44, 65, 86, 255},
    {255, 2, 24, 45, 66, 87, 255},
    {255, 3, 25, 46, 67, 88, 255},
    {255, 4, 26, 47, 68, 89, 108},
    {255, 255, 27, 48, 69, 90, 255},
    {255, 5, 28, 49, 70, 91, 255},
    {255, 6, 29, 50, 71, 92, 109},
    {255, 7, 30, 51, 72, 93, 109},
    {255, 8, 31, 52, 73, 94, 110},
    {255, 9, 32, 53, 74, 255, 111},
    {255, 10, 33, 54, 75, 255, 255},
    {255, 11, 34, 55, 255, 95, 112},
    {255, 12, 34, 55, 255, 95, 112},
    {255, 13, 35, 56, 255, 255, 113},
    {255, 14, 36, 57, 255, 96, 114},
    {255, 15, 37, 58, 255, 255, 115},
    {255, 17, 38, 59, 76, 97, 116},
    {125, 18, 39, 60, 77, 98, 116},
    {255, 19, 40, 61, 78, 99, 117},
    {255, 20, 41, 255, 119, 118, 255},
}};
// clang-format on
// Start levels of effect 11, read at 6c + r for column c and row r (row 6 reads
// the first value of the next column, as the table was drawn).
// clang-format off
inline constexpr std::array<uint8_t, 139> kPhaseLevels = {
    72, 52, 32, 12, 182, 162, 72, 52, 32, 12, 182, 162,
    120, 100, 80, 60, 40, 20, 92, 82, 72, 62, 52, 42,
    160, 140, 120, 100, 80, 60, 80, 70, 60, 50, 20, 10,
    90, 30, 0, 160, 130, 100, 50, 30, 10, 180, 160, 140,
    32, 22, 12, 2, 182, 172, 120, 100, 80, 60, 40, 20,
    20, 5, 185, 170, 155, 140, 60, 35, 15, 180, 155, 130,
    120, 110, 100, 90, 80, 70, 192, 162, 132, 102, 72, 32,
    80, 70, 60, 50, 20, 10, 100, 95, 90, 85, 80, 75,
    90, 80, 70, 60, 50, 40, 140, 110, 80, 50, 20, 180,
    70, 55, 40, 25, 10, 190, 120, 100, 80, 60, 40, 20,
    92, 82, 72, 62, 52, 42, 60, 50, 40, 30, 20, 10,
    192, 162, 132, 102, 72, 32, 0,
};
// clang-format on

// --- sweep path (effect 18) -----------------------------------------------------------
inline constexpr size_t kSweepSteps = 52;
// clang-format off
inline constexpr std::array<std::array<uint8_t, 12>, kSweepSteps> kSweepPath = {{
    {25, 26, 50, 51, 126, 126, 126, 126, 126, 126, 126, 126},
    {0, 26, 27, 50, 51, 126, 126, 126, 126, 126, 126, 126},
    {27, 28, 50, 51, 126, 126, 126, 126, 126, 126, 126, 126},
    {1, 27, 50, 51, 126, 126, 126, 126, 126, 126, 126, 126},
    {2, 27, 50, 51, 126, 126, 126, 126, 126, 126, 126, 126},
    {3, 28, 51, 126, 126, 126, 126, 126, 126, 126, 126, 126},
    {4, 29, 51, 126, 126, 126, 126, 126, 126, 126, 126, 126},
    {29, 51, 126, 126, 126, 126, 126, 126, 126, 126, 126, 126},
    {5, 29, 51, 126, 126, 126, 126, 126, 126, 126, 126, 126},
    {6, 30, 51, 126, 126, 126, 126, 126, 126, 126, 126, 126},
    {7, 30, 51, 126, 126, 126, 126, 126, 126, 126, 126, 126},
    {8, 51, 126, 126, 126, 126, 126, 126, 126, 126, 126, 126},
    {31, 52, 126, 126, 126, 126, 126, 126, 126, 126, 126, 126},
    {9, 32, 52, 126, 126, 126, 126, 126, 126, 126, 126, 126},
    {10, 32, 52, 126, 126, 126, 126, 126, 126, 126, 126, 126},
    {11, 33, 52, 126, 126, 126, 126, 126, 126, 126, 126, 126},
    {12, 34, 53, 52, 126, 126, 126, 126, 126, 126, 126, 126},
    {13, 34, 53, 52, 126, 126, 126, 126, 126, 126, 126, 126},
    {14, 34, 53, 52, 126, 126, 126, 126, 126, 126, 126, 126},
    {15, 35, 52, 126, 126, 126, 126, 126, 126, 126, 126, 126},
    {36, 52, 126, 126, 126, 126, 126, 126, 126, 126, 126, 126},
    {37, 52, 126, 126, 126, 126, 126, 126, 126, 126, 126, 126},
    {38, 52, 126, 126, 126, 126, 126, 126, 126, 126, 126, 126},
    {39, 52, 126, 126, 126, 126, 126, 126, 126, 126, 126, 126},
    {41, 40, 38, 52, 54, 53, 55, 39, 126, 126, 126, 126},
    {119, 61, 60, 59, 58, 57, 56, 55, 54, 53, 52, 126},
    {52, 53, 76, 78, 77, 54, 55, 126, 126, 126, 126, 126},
    {73, 74, 75, 97, 98, 99, 118, 126, 126, 126, 126, 126},
    {73, 74, 96, 117, 116, 126, 126, 126, 126, 126, 126, 126},
    {73, 95, 96, 75, 116, 117, 126, 126, 126, 126, 126, 126},
    {73, 74, 95, 115, 116, 126, 126, 126, 126, 126, 126, 126},
    {73, 95, 115, 114, 126, 126, 126, 126, 126, 126, 126, 126},
    {73, 95, 114, 113, 126, 126, 126, 126, 126, 126, 126, 126},
    {73, 95, 113, 126, 126, 126, 126, 126, 126, 126, 126, 126},
    {73, 95, 112, 126, 126, 126, 126, 126, 126, 126, 126, 126},
    {73, 94, 111, 126, 126, 126, 126, 126, 126, 126, 126, 126},
    {73, 94, 125, 110, 126, 126, 126, 126, 126, 126, 126, 126},
    {73, 93, 109, 126, 126, 126, 126, 126, 126, 126, 126, 126},
    {72, 92, 108, 126, 126, 126, 126, 126, 126, 126, 126, 126},
    {72, 92, 108, 126, 126, 126, 126, 126, 126, 126, 126, 126},
    {108, 91, 72, 126, 126, 126, 126, 126, 126, 126, 126, 126},
    {108, 90, 91, 72, 126, 126, 126, 126, 126, 126, 126, 126},
    {108, 90, 71, 72, 126, 126, 126, 126, 126, 126, 126, 126},
    {108, 89, 90, 71, 72, 126, 126, 126, 126, 126, 126, 126},
    {107, 88, 89, 71, 72, 126, 126, 126, 126, 126, 126, 126},
    {106, 107, 87, 88, 89, 70, 71, 72, 126, 126, 126, 126},
    {105, 106, 87, 88, 70, 72, 126, 126, 126, 126, 126, 126},
    {124, 105, 86, 87, 88, 70, 71, 72, 126, 126, 126, 126},
    {123, 84, 85, 69, 70, 71, 72, 86, 126, 126, 126, 126},
    {122, 63, 64, 65, 68, 66, 67, 50, 51, 126, 126, 126},
    {121, 42, 43, 44, 45, 46, 47, 48, 49, 50, 51, 126},
    {51, 21, 22, 23, 24, 48, 49, 50, 120, 126, 126, 126},
}};
// clang-format on

// --- show lists (effect 6) ------------------------------------------------------------
inline constexpr size_t kShowRows = 20;
// clang-format off
inline constexpr std::array<std::array<uint8_t, 6>, kShowRows> kShowSixKeys = {{
    {0, 118, 255, 255, 255, 255},
    {1, 117, 255, 255, 255, 255},
    {2, 116, 255, 255, 255, 255},
    {3, 115, 21, 118, 255, 255},
    {4, 114, 22, 99, 255, 255},
    {5, 113, 23, 98, 255, 255},
    {6, 112, 24, 97, 42, 119},
    {7, 111, 25, 96, 43, 78},
    {8, 125, 26, 95, 44, 77},
    {9, 109, 27, 94, 45, 76},
    {33, 92, 28, 93, 46, 255},
    {54, 71, 29, 92, 47, 255},
    {74, 50, 30, 71, 48, 75},
    {94, 30, 31, 50, 49, 74},
    {93, 31, 52, 30, 50, 73},
    {92, 32, 72, 31, 51, 72},
    {71, 33, 71, 52, 52, 71},
    {50, 54, 50, 72, 53, 255},
    {30, 74, 255, 255, 255, 255},
    {31, 94, 255, 255, 255, 255},
}};
inline constexpr std::array<std::array<uint8_t, 2>, 16> kShowPairs = {{
    {30, 94},
    {31, 93},
    {32, 92},
    {33, 71},
    {54, 50},
    {74, 30},
    {94, 31},
    {93, 32},
    {92, 33},
    {71, 54},
    {50, 74},
    {51, 73},
    {52, 72},
    {53, 51},
    {73, 52},
    {72, 53},
}};
// clang-format on

// --- derived lookups ------------------------------------------------------------------
struct GridPos {
    uint8_t column = 0;
    uint8_t row = 0;
    bool valid = false;
};

namespace detail {
constexpr std::array<bool, kLedCount> MakeSnakeSet() {
    std::array<bool, kLedCount> s{};
    for (uint8_t led : kSnakeOrder) s[led] = true;
    return s;
}
// The first position of each LED in the column grid, columns left to right.
constexpr std::array<GridPos, kLedCount> MakeGridPositions() {
    std::array<GridPos, kLedCount> p{};
    for (size_t c = kGridColumns; c-- > 0;)
        for (size_t r = kGridRows; r-- > 0;)
            if (kColumnGrid[c][r] < kLedCount)
                p[kColumnGrid[c][r]] = {static_cast<uint8_t>(c), static_cast<uint8_t>(r), true};
    return p;
}
} // namespace detail

inline constexpr std::array<bool, kLedCount> kIsSnakeLed = detail::MakeSnakeSet();
inline constexpr std::array<GridPos, kLedCount> kGridPosition = detail::MakeGridPositions();

constexpr bool IsSnakeLed(size_t led) { return led < kLedCount && kIsSnakeLed[led]; }
// The LED at a grid position, kNoLed outside the grid.
constexpr uint8_t GridLed(int column, int row) {
    if (column < 0 || row < 0 || column >= static_cast<int>(kGridColumns) || row >= static_cast<int>(kGridRows))
        return kNoLed;
    return kColumnGrid[static_cast<size_t>(column)][static_cast<size_t>(row)];
}
constexpr uint8_t RippleAt(size_t i) { return i < kRippleCurve.size() ? kRippleCurve[i] : 0; }

// --- checks on the data -----------------------------------------------------------------
namespace detail {
template <typename Rows>
constexpr bool EveryEntryIs(const Rows& rows, uint8_t filler) {
    for (const auto& row : rows)
        for (uint8_t v : row)
            if (v >= kLedCount && v != filler) return false;
    return true;
}
template <typename Rows>
constexpr size_t CountLeds(const Rows& rows) {
    size_t n = 0;
    for (const auto& row : rows)
        for (uint8_t v : row) n += v < kLedCount;
    return n;
}
constexpr bool SnakeIsDistinct() {
    std::array<bool, kLedCount> seen{};
    for (uint8_t led : kSnakeOrder) {
        if (led >= kLedCount || seen[led]) return false;
        seen[led] = true;
    }
    return true;
}
inline constexpr std::array<std::array<uint8_t, kLedCount>, 1> kFillRows = {kFillOrder};
constexpr bool GridLedsAreDistinct() {
    std::array<bool, kLedCount> seen{};
    for (const auto& column : kColumnGrid)
        for (uint8_t led : column) {
            if (led >= kLedCount) continue;
            if (seen[led]) return false;
            seen[led] = true;
        }
    return true;
}
} // namespace detail

static_assert(detail::EveryEntryIs(kColumnGrid, kNoLed) && detail::CountLeds(kColumnGrid) == 110);
static_assert(detail::GridLedsAreDistinct(), "a zero left by a short row would repeat LED 0");
static_assert(detail::SnakeIsDistinct());
static_assert(detail::EveryEntryIs(detail::kFillRows, kNoLed) && detail::CountLeds(detail::kFillRows) == 108);
static_assert(detail::EveryEntryIs(kRingTable, kNoLed) && detail::CountLeds(kRingTable) == kSnakeLength);
static_assert(detail::EveryEntryIs(kPhaseGrid, kNoEntry) && detail::CountLeds(kPhaseGrid) == 115);
static_assert(detail::EveryEntryIs(kSweepPath, kNoLed) && detail::CountLeds(kSweepPath) == 233);
static_assert(detail::EveryEntryIs(kShowSixKeys, kNoEntry) && detail::CountLeds(kShowSixKeys) == 91);
static_assert(detail::EveryEntryIs(kShowPairs, kNoEntry) && detail::CountLeds(kShowPairs) == 32);
static_assert(6 * (kGridColumns - 1) + kPhaseRows - 1 < kPhaseLevels.size(), "6c + r stays inside the levels");
static_assert(kRippleCurve[24] == 255 && kRippleCurve[25] == 248 && kRippleCurve[71] == 22 && kRippleCurve[87] == 1 &&
              kRippleCurve[88] == 0);

} // namespace devices::keyboard
