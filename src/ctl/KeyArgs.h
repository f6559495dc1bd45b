#pragma once
// What zandrictl's key commands take and print: a key named by number or by name, a
// function written as a word ("middle", "key:ctrl+c", "macro:Reload", "0x200006"), and
// the English texts the listing shows. Pure functions but for the language file read.
#include "keycodes/KeyTexts.h"
#include "profiles/ProfileData.h"

#include <map>
#include <optional>
#include <string>
#include <vector>

namespace zandrictl {

// The texts of a language file of the skin (id -> value); empty when it cannot be read.
std::map<std::string, std::string> ReadLanguageTexts(const std::string& path);

// The name a key shows in the listing: its English name, or "key N" (N from 1).
std::string KeyName(const std::vector<profiles::KeyAssignment>& keys, size_t key, keycodes::KeyFamily family,
                    const keycodes::TextOf& text);

// The key that number text (1..keys.size()) or name stands for; nothing when none does.
// Names match without regard to case or spaces.
std::optional<size_t> FindKey(const std::vector<profiles::KeyAssignment>& keys, const std::string& which,
                              keycodes::KeyFamily family, const keycodes::TextOf& text);

struct ParsedFunction {
    std::optional<profiles::KeyHalf> half; // the new current half; empty on error
    std::string error; // why not, in one line
};

// The function text stands for, given to record (its key index kept):
//   default | disabled | left | right | middle | back | forward | dpi-up | dpi-down |
//   dpi-cycle | key:[MOD+...]NAME (MOD ctrl, shift, alt, win; NAME a key of the key table,
//   media and system keys included) | macro:NAME (played once) | 0xB2B1B0.
// A keyboard takes no DPI or gun functions; a macro must be in macroNames.
ParsedFunction ParseKeyFunction(const std::string& text, const profiles::KeyAssignment& record,
                                keycodes::KeyFamily family, const std::vector<std::string>& macroNames,
                                const keycodes::TextOf& englishText);

// "100100" for (0x10, 0x01, 0x00).
std::string HalfHex(const profiles::KeyHalf& h);

} // namespace zandrictl
