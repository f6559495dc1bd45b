/*
 * Defines the code-row tables behind each page's combo box, in item order, and builds the function
 * table that names every keyboard, media, system and special assignment. The combo tables are
 * plain constants. The function table is built once, on the first KeyFunctionTable call, from the
 * keyboard key table followed by a fixed list.
 */
#include "keycodes/KeyFunctions.h"

#include "macros/KeyTables.h"

namespace keycodes {

// b1 holds the button's bit and b0 is 0; the row order is the combo's item order, not bit order.
const std::array<CodeRow, 5> kMouseButtonRows = {{
    {0, kClassMouse, 0x01, 0}, // left
    {0, kClassMouse, 0x04, 0}, // middle
    {0, kClassMouse, 0x02, 0}, // right
    {0, kClassMouse, 0x10, 0}, // forward
    {0, kClassMouse, 0x08, 0}, // back
}};

const std::array<CodeRow, 3> kDpiRows = {{{0, kClassDpi, 1, 0}, {0, kClassDpi, 2, 0}, {0, kClassDpi, 3, 0}}};

namespace {
constexpr CodeRow Media(uint16_t usage) {
    // The 16-bit usage goes low byte into b1 and high byte into b0: Media(0x0223) gives b1 0x23
    // and b0 0x02, the same bytes as the matching media row of the function table.
    return {usage, kClassMedia, static_cast<uint8_t>(usage & 0xFF), static_cast<uint8_t>(usage >> 8)};
}
// Keyboard class with b1 0x01, the left Ctrl bit, and the key's usage in b0.
constexpr CodeRow Combo(uint8_t usage) { return {0, kClassKey, 0x01, usage}; }
} // namespace

const std::array<CodeRow, 18> kMediaRows = {{
    Media(0x0183),
    Media(0x00CD),
    Media(0x00B7),
    Media(0x00B6),
    Media(0x00B5),
    Media(0x00EA),
    Media(0x00E9),
    Media(0x00E2),
    Media(0x0223),
    Media(0x0227),
    Media(0x0226),
    Media(0x0224),
    Media(0x0225),
    Media(0x022A),
    Media(0x0221),
    Media(0x0194),
    Media(0x0192),
    Media(0x018A),
}};

const std::array<CodeRow, 3> kSystemRows = {
    {{0, kClassSystem, 1, 0}, {0, kClassSystem, 2, 0}, {0, kClassSystem, 4, 0}}};

// Ctrl with O, N, Z, S, C, X, V, F, A, "-" and "=".
const std::array<CodeRow, 11> kComboRows = {{Combo(0x12), Combo(0x11), Combo(0x1D), Combo(0x16), Combo(0x06),
                                             Combo(0x1B), Combo(0x19), Combo(0x09), Combo(0x04), Combo(0x2D),
                                             Combo(0x2E)}};

const std::array<CodeRow, 1> kSpecialRows = {{{0, kClassSpecial, 0x02, 0x00}}};

namespace {

std::array<FunctionRow, kFunctionRows> MakeFunctionTable() {
    std::array<FunctionRow, kFunctionRows> t{};
    size_t i = 0;
    // Modifier rows carry their bit in b1 and 0 in b0; every other keyboard row has b1 0 and its
    // usage in b0, which is the split ShowKeyboard and KeyWithModifiers search by.
    for (const macros::KeyCodeRow& k : macros::KeyCodeTable) {
        const bool modifier = i < macros::kModifierRows;
        t[i] = {k.NameKey(), k.virtualKey, kClassKey, modifier ? k.modifierBit : uint8_t{0},
                modifier ? uint8_t{0} : k.usage};
        ++i;
    }
    // The keyboard rows plus these 28 must come to exactly kFunctionRows (113 + 28 = 141). t is
    // written by index with no size check, and a shorter total would leave default rows at the
    // end.
    const FunctionRow rest[] = {
        {"keyboard_key_Launch App2", 0xB7, 0x30, 0x92, 0x01},
        {"keyboard_key_Browaer Home", 0xAC, 0x30, 0x23, 0x02},
        {"keyboard_key_Media Play Pause", 0xB3, 0x30, 0xCD, 0x00},
        {"keyboard_key_Browser Search", 0xAA, 0x30, 0x21, 0x02},
        {"keyboard_key_Launch Mail", 0xB4, 0x30, 0x8A, 0x01},
        {"keyboard_key_Volume Up", 0xAF, 0x30, 0xE9, 0x00},
        {"keyboard_key_Volume Mute", 0xAD, 0x30, 0xE2, 0x00},
        {"keyboard_key_Media Stop", 0xB2, 0x30, 0xB7, 0x00},
        {"keyboard_key_Volume Down", 0xAE, 0x30, 0xEA, 0x00},
        {"keyboard_key_Browser Favorites", 0xAB, 0x30, 0x2A, 0x02},
        {"keyboard_key_Browser ForWard", 0xA7, 0x30, 0x25, 0x02},
        {"keyboard_key_Browser Back", 0xA6, 0x30, 0x24, 0x02},
        {"keyboard_key_Media Prev Track", 0xB1, 0x30, 0xB6, 0x00},
        {"keyboard_key_Media Next Track", 0xB0, 0x30, 0xB5, 0x00},
        {"keyboard_key_Computer", 0xB6, 0x30, 0x94, 0x01},
        {"keyboard_key_Browser Refresh", 0xA8, 0x30, 0x27, 0x02},
        {"wed_stop", 0xA9, 0x30, 0x26, 0x02},
        {"keyboard_key_Launch Media Select", 0xB5, 0x30, 0x83, 0x01},
        {"keyboard_key_Power", 0x103, 0x40, 0x01, 0x00},
        {"keyboard_key_Sleep", 0x104, 0x40, 0x02, 0x00},
        {"keyboard_key_Wakeup", 0x105, 0x40, 0x04, 0x00},
        {"keyboard_key_M1", 0, 0xD0, 0xA2, 0x01},
        {"keyboard_key_M2", 0, 0xD0, 0xA2, 0x02},
        {"keyboard_key_M3", 0, 0xD0, 0xA2, 0x03},
        {"keyboard_key_M4", 0, 0xD0, 0xA2, 0x04},
        {"keyboard_key_M5", 0, 0xD0, 0xA2, 0x05},
        {"keyboard_key_FN", 0, 0xA0, 0x01, 0x00},
        {"keyboard_key_GM", 0, 0xA0, 0x1B, 0x00},
    };
    for (const FunctionRow& r : rest) t[i++] = r;
    return t;
}

} // namespace

const std::array<FunctionRow, kFunctionRows>& KeyFunctionTable() {
    // A function-local static, so the table is built once on first use and every call returns the
    // same array.
    static const std::array<FunctionRow, kFunctionRows> table = MakeFunctionTable();
    return table;
}

} // namespace keycodes
