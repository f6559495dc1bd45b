#pragma once
// The functions a key can be given and their tables: the rows each page's combo box
// lists (in item order), and the table that names every keyboard key, media key and
// special key an assignment can hold.
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace keycodes {

// The function pages of the key panel (the function combo's user data and the tab index).
enum Page : int {
    kPageNone = -1, // the assignment cannot be edited here
    kPageDefault = 0,
    kPageMouse = 1,
    kPageSwing = 2,
    kPageWheel = 3,
    kPageDpi = 4,
    kPageFire = 5,
    kPageKey = 6,
    kPageMedia = 7,
    kPageSystem = 8,
    kPageMacro = 9,
    kPageGun = 10,
    kPageSpecial = 11,
    kPageCombo = 12,
    kPageDisabled = 13,
};
inline constexpr int kPageCount = 14;

// Function classes (the assignment's first byte).
inline constexpr uint8_t kClassMouse = 0x10, kClassSwing = 0x11, kClassWheel = 0x12, kClassDpi = 0x13,
                         kClassFire = 0x14, kClassKey = 0x20, kClassMedia = 0x30, kClassSystem = 0x40,
                         kClassMacro = 0x70, kClassMacroRepeat = 0x71, kClassGun = 0x72, kClassSpecial = 0xA0,
                         kClassCombo = 0xB0;

// The play mode of the macro page's mode combo that repeats a macro a number of times.
inline constexpr int kMacroModeRepeat = 4;

struct CodeRow {
    uint16_t id;
    uint8_t b2, b1, b0;
};

extern const std::array<CodeRow, 5> kMouseButtonRows; // "keyset_mousekey_combo"
extern const std::array<CodeRow, 3> kDpiRows; // "keyset_mousedpi_combo"
extern const std::array<CodeRow, 18> kMediaRows; // "keyset_media_combo"
extern const std::array<CodeRow, 3> kSystemRows; // "keyset_system_combo"
extern const std::array<CodeRow, 11> kComboRows; // "keyset_combokey_combo"
extern const std::array<CodeRow, 1> kSpecialRows;

struct FunctionRow {
    std::string nameKey; // language key of the function's name
    uint16_t id;
    uint8_t b2, b1, b0;
};

inline constexpr size_t kFunctionRows = 141;
// Rows 0..112 are the keyboard keys in their table's order, then media, system and
// special keys.
const std::array<FunctionRow, kFunctionRows>& KeyFunctionTable();

// The modifier option (1 Ctrl, 2 Shift, 3 Alt, 4 Win) of modifier row 0..7, either side.
constexpr int ModifierOptionOfRow(int row) { return ((row + 1) % 5) + (row + 1) / 5; }
// The modifier bit option 1..4 stands for (left side); 0 for any other option.
constexpr uint8_t ModifierBitOfOption(int option) {
    return option >= 1 && option <= 4 ? static_cast<uint8_t>(1u << (option - 1)) : 0;
}

} // namespace keycodes
