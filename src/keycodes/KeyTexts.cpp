/*
 * Turns an assignment's three bytes into the language keys or literal text a key's label shows,
 * and names the keys themselves. FunctionTextKeys chooses the parts by class byte, using the
 * code-row tables paired index by index with the name arrays here, or using KeyFunctionTable.
 * ToText joins the parts through a language lookup, and FunctionText chains the two steps. A
 * nullopt result means the assignment has no text. KeyTextNameKeys gathers every name key in use
 * so that language files can be checked.
 */
#include "keycodes/KeyTexts.h"

#include "keycodes/KeyFunctions.h"
#include "macros/KeyTables.h"

#include <cctype>

namespace keycodes {

namespace {

// Name keys of the rows of the function tables, in the tables' order.
constexpr std::array<const char*, 5> kMouseButtonNames = {"mouse_key_left", "mouse_key_middle", "mouse_key_right",
                                                          "mouse_key_forward", "mouse_key_back"};
constexpr std::array<const char*, 3> kDpiNames = {"mouse_key_DPI_add", "mouse_key_DPI_sub", "mouse_key_DPI_loop"};
constexpr std::array<const char*, 18> kMediaNames = {
    "media_text",    "media_play",   "media_stop", "media_prev",  "media_next", "media_vol_sub",
    "media_vol_add", "media_mute",   "web_text",   "web_refresh", "wed_stop",   "wed_back",
    "wed_forward",   "wed_favorite", "web_search", "media_mypc",  "media_calc", "media_mail"};
constexpr std::array<const char*, 3> kSystemNames = {"system_power", "system_sleep", "system_wake_up"};
// Edit commands: class 0x22, b1 0, b0 the command.
constexpr std::array<const char*, 9> kEditNames = {"custem_cut",  "custem_copy",       "custem_paste",
                                                   "custem_undo", "custem_select_all", "custem_find",
                                                   "custem_new",  "custem_save",       "custem_open"};
// Key names of the mouse's keys by key index.
constexpr std::array<const char*, 6> kMouseKeyNames = {"mouse_key_left",    "mouse_key_right", "mouse_key_middle",
                                                       "mouse_key_forward", "mouse_key_back",  "mouse_key_DPI_loop"};

constexpr uint8_t kClassNone = 0x00, kClassOff = 0x16, kClassEdit = 0x22, kClassDpiShift = 0x23,
                  kClassKeyboardMacro = 0xD0;
constexpr uint8_t kSpecialFunction = 0x02;
constexpr uint8_t kDirectionBit = 0x80;

using Parts = std::optional<FunctionTextParts>;

Parts Key(std::string key) { return FunctionTextParts{{std::move(key)}, {}}; }

// names[i] names rows[i], so both arrays share N. When compareB0 is false only b1 is compared; the
// first matching row wins.
template <size_t N>
Parts FromRows(const std::array<CodeRow, N>& rows, const std::array<const char*, N>& names, uint8_t b1, uint8_t b0,
               bool compareB0 = true) {
    for (size_t i = 0; i < N; ++i)
        if (rows[i].b1 == b1 && (!compareB0 || rows[i].b0 == b0)) return Key(names[i]);
    return std::nullopt;
}

// All three bytes must equal a function-table row; the first such row names it.
Parts ExactRow(uint8_t b2, uint8_t b1, uint8_t b0) {
    for (const auto& row : KeyFunctionTable())
        if (row.b2 == b2 && row.b1 == b1 && row.b0 == b0) return Key(row.nameKey);
    return std::nullopt;
}

// A keyboard key with its modifiers. Modifiers are bits of b1, so each one held is named
// (left Ctrl and Shift with A read "LCtrl+LShift+A"); b0 names at most one key.
Parts KeyWithModifiers(uint8_t b1, uint8_t b0) {
    // No modifier and no key reads as switched off.
    if (b1 == 0 && b0 == 0) return Key("close_text");
    const auto& table = KeyFunctionTable();
    FunctionTextParts parts;
    // Each modifier row whose bit is set in b1 adds its name, in table order.
    for (size_t i = 0; i < macros::kModifierRows; ++i)
        if (b1 & table[i].b1) parts.nameKeys.push_back(table[i].nameKey);
    if (b0 != 0) {
        // The key byte is looked up only among keyboard rows, so media or special rows with the
        // same b0 are not used; an unknown b0 leaves just the modifier names.
        for (size_t i = macros::kModifierRows; i < macros::kKeyCodeRows; ++i) {
            if (table[i].b0 != b0) continue;
            parts.nameKeys.push_back(table[i].nameKey);
            break;
        }
    }
    // Modifier bits that no row has, together with an unknown key, give no parts and so no text.
    if (parts.nameKeys.empty()) return std::nullopt;
    return parts;
}

} // namespace

std::optional<FunctionTextParts> FunctionTextKeys(uint8_t b2, uint8_t b1, uint8_t b0, KeyFamily family,
                                                  const std::vector<std::string>& macroNames) {
    const bool mouse = family == KeyFamily::Mouse;
    switch (b2) {
    // Both classes hold keyboard keys; the table's other rows (media keys, FN) are not
    // what a key assignment of this class means even when the bytes happen to match.
    case kClassNone:
    case kClassKey: return KeyWithModifiers(b1, b0);
    // For a mouse both bytes must match; for a keyboard only b1 is compared.
    case kClassMouse: return FromRows(kMouseButtonRows, kMouseButtonNames, b1, b0, mouse);
    case kClassSwing: return Key(b0 & kDirectionBit ? "mouse_key_right_Swing" : "mouse_key_left_Swing");
    case kClassWheel: return Key(b0 & kDirectionBit ? "mouse_key_down_Swing" : "mouse_key_up_Swing");
    // DPI rows match on b1 alone.
    case kClassDpi: return FromRows(kDpiRows, kDpiNames, b1, b0, false);
    case kClassFire: return Key("mouse_key_fire_key");
    case kClassOff: return Key("close_text");
    case kClassEdit:
        // b0 indexes kEditNames directly, so b0 2 reads custem_paste.
        if (b1 == 0 && b0 < kEditNames.size()) return Key(kEditNames[b0]);
        return std::nullopt;
    case kClassDpiShift:
        if (b1 == 0 && b0 == 0) return Key("mouse_key_DPI_shift");
        return std::nullopt;
    case kClassMedia: return FromRows(kMediaRows, kMediaNames, b1, b0);
    case kClassSystem: return FromRows(kSystemRows, kSystemNames, b1, b0);
    case kClassMacro:
    case kClassMacroRepeat:
        // The macro's own name is shown as literal text rather than a language key; b0 does not
        // change it.
        if (b1 < macroNames.size()) return FunctionTextParts{{}, macroNames[b1]};
        return std::nullopt;
    case kClassSpecial:
        // For a mouse only b1 2 with b0 0 is the special function. A keyboard accepts b1 2 with
        // any b0 and otherwise looks for an exact function-table row.
        if (b1 == 0 && b0 == 0) return Key("key_set_close_text");
        if (mouse) return b1 == kSpecialFunction && b0 == 0 ? Key("mouse_key_gg") : std::nullopt;
        if (b1 == kSpecialFunction) return Key("mouse_key_gg");
        return ExactRow(b2, b1, b0);
    case 0x15:
    case 0x21:
    case 0x50:
    case 0x60:
    case kClassCombo:
    // These classes return nullopt instead of falling through to the switched-off text below.
    case 0xC0: return std::nullopt;
    default: break;
    }
    // Gun names are given only for a mouse, by b1 0..3; on a keyboard a gun class reaches the off
    // text. Class 0xD0, the M1..M5 rows, is named only for a keyboard.
    if (b2 == kClassGun && mouse) {
        if (b1 < kGunNameKeys.size()) return Key(kGunNameKeys[b1]);
        return std::nullopt;
    }
    if (b2 == kClassKeyboardMacro && !mouse) return ExactRow(b2, b1, b0);
    // Any other class switches the key off.
    return Key("close_text");
}

std::string ToText(const FunctionTextParts& parts, const TextOf& text) {
    // A macro name has no name keys and is returned as it is; otherwise the texts are joined, so
    // keys a and b give text(a) + "+" + text(b).
    if (parts.nameKeys.empty()) return parts.literal;
    std::string out;
    for (const std::string& key : parts.nameKeys) {
        if (!out.empty()) out += "+";
        out += text(key);
    }
    return out;
}

std::optional<std::string> FunctionText(uint8_t b2, uint8_t b1, uint8_t b0, KeyFamily family,
                                        const std::vector<std::string>& macroNames, const TextOf& text) {
    const std::optional<FunctionTextParts> parts = FunctionTextKeys(b2, b1, b0, family, macroNames);
    if (!parts) return std::nullopt;
    return ToText(*parts, text);
}

std::string MouseKeyNameKey(int key) {
    // Only index 0..5 has a name; others give an empty key.
    if (key < 0 || static_cast<size_t>(key) >= kMouseKeyNames.size()) return {};
    return kMouseKeyNames[static_cast<size_t>(key)];
}

std::string KeyboardKeyNameKey(const profiles::KeyHalf& defaults) {
    // The first row whose three bytes equal the factory assignment names the key.
    for (const auto& row : KeyFunctionTable())
        if (row.b2 == defaults.b2 && row.b1 == defaults.b1 && row.b0 == defaults.b0) return row.nameKey;
    return {};
}

bool IsReassignedText(std::string_view keyName, std::string_view functionText) {
    // A length difference already means re-assigned. Otherwise characters are compared
    // case-insensitively, each cast to unsigned char first because std::tolower is undefined for
    // other negative values than EOF.
    if (keyName.size() != functionText.size()) return true;
    for (size_t i = 0; i < keyName.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(keyName[i])) !=
            std::tolower(static_cast<unsigned char>(functionText[i])))
            return true;
    return false;
}

std::vector<std::string> KeyTextNameKeys() {
    // The fixed texts come first, then every name array; names that appear in several arrays, such
    // as mouse_key_left, appear more than once.
    std::vector<std::string> keys = {"mouse_key_left_Swing", "mouse_key_right_Swing", "mouse_key_up_Swing",
                                     "mouse_key_down_Swing", "mouse_key_fire_key",    "close_text",
                                     "mouse_key_DPI_shift",  "mouse_key_gg",          "key_set_close_text"};
    const auto add = [&keys](const auto& names) { keys.insert(keys.end(), names.begin(), names.end()); };
    add(kMouseButtonNames);
    add(kDpiNames);
    add(kMediaNames);
    add(kSystemNames);
    add(kEditNames);
    add(kMouseKeyNames);
    add(kGunNameKeys);
    return keys;
}

std::string KeyNameText(const std::vector<profiles::KeyAssignment>& keys, size_t key, KeyFamily family,
                        const TextOf& text) {
    // A mouse key is named by its index and a keyboard key by its factory bytes. An out-of-range
    // keyboard index or an unnamed key falls back to "key N" with N counted from 1, so index 6
    // reads "key 7".
    const std::string nameKey = family == KeyFamily::Mouse ? MouseKeyNameKey(static_cast<int>(key))
                                : key < keys.size()        ? KeyboardKeyNameKey(keys[key].defaults)
                                                           : std::string();
    return nameKey.empty() ? "key " + std::to_string(key + 1) : text(nameKey);
}

} // namespace keycodes
