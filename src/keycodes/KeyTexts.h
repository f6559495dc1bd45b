#pragma once
// What a key does, in words: the text the mouse and keyboard pages show for a key's
// assignment (its tooltip and the mouse's key list) and the name of the key itself.
// Pure functions of the three assignment bytes, the device's macro names and the
// language's texts; the device object puts the results into its controls.
#include "profiles/ProfileData.h"

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace keycodes {

enum class KeyFamily { Mouse, Keyboard };

// A function text before it is put into words: language keys shown joined by "+" in the
// language in use, or (a macro's name) a text shown as it is.
struct FunctionTextParts {
    std::vector<std::string> nameKeys;
    std::string literal;
    bool operator==(const FunctionTextParts&) const = default;
};

// The parts for the assignment (b2, b1, b0), or nothing for assignments that have no text
// (the key then keeps what it showed before).
std::optional<FunctionTextParts> FunctionTextKeys(uint8_t b2, uint8_t b1, uint8_t b0, KeyFamily family,
                                                  const std::vector<std::string>& macroNames);

// A language's text of a key.
using TextOf = std::function<std::string(const std::string& key)>;

std::string ToText(const FunctionTextParts& parts, const TextOf& text);

// The display text of the assignment in the language `text` reads.
std::optional<std::string> FunctionText(uint8_t b2, uint8_t b1, uint8_t b0, KeyFamily family,
                                        const std::vector<std::string>& macroNames, const TextOf& text);

// Name keys of the mouse's six keys by key index ("" beyond them).
std::string MouseKeyNameKey(int key);
// A keyboard key is named by the table row of its factory assignment ("" when none has it).
std::string KeyboardKeyNameKey(const profiles::KeyHalf& defaults);

// What a key of a list is called for people: its name text, or "key N" where it has none.
std::string KeyNameText(const std::vector<profiles::KeyAssignment>& keys, size_t key, KeyFamily family,
                        const TextOf& text);

// A keyboard-key function whose key has not been pressed yet: nothing a user chose to send.
inline bool WaitsForKey(const profiles::KeyHalf& h) { return h.b2 == 0x20 && h.b1 == 0 && h.b0 == 0; }

// A keyboard key is marked as re-assigned when its function text is not its own name.
bool IsReassignedText(std::string_view keyName, std::string_view functionText);

// The name keys of the gun key assignment's four guns.
inline constexpr std::array<const char*, 4> kGunNameKeys = {"gun_1_txt", "gun_2_txt", "gun_3_txt", "gun_4_txt"};

// Every name key FunctionTextKeys and the key names can use (for the language files' checks).
std::vector<std::string> KeyTextNameKeys();

} // namespace keycodes
