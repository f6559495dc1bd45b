#pragma once
// The program's languages: the list beside the program ("Language.config"), the choice
// kept in the settings store (its Language_ID, so reordering the list keeps it), the
// language a first start takes from the desktop's locale, and the font family each
// language's script needs.
#include "platform/SettingsStore.h"

#include <string>
#include <vector>

namespace app {

struct LanguageEntry {
    std::string name; // "Language_name", given to the UI as the current language
    std::string file; // "Language_file" below the skin folder
    std::string text; // "Language_text", as the settings window lists it
    int id = 0; // "Language_ID", what the store keeps
};

// The list of DefaultDataFolder()'s "Language.config" (empty when missing or unreadable).
std::vector<LanguageEntry> ReadLanguageList();

// The stored Language_ID's index in the list; 0 when the store holds a value no entry has.
// With no stored choice, the locale's language: zh_CN and zh_SG Simplified Chinese, zh_TW
// and zh_HK Traditional Chinese, anything else English.
int ReadLanguageIndex(const platform::SettingsStore& store, const std::vector<LanguageEntry>& list,
                      const std::string& locale);
// The entry's Language_ID into the store (the group is made on the first write).
bool WriteLanguageId(platform::SettingsStore& store, int id);

// The font family a switch from language index `current` to `index` takes, or "" when the
// fonts stay as they are.
std::string FontFamilyFor(int index, int current);
// The family Qt is given for a family name: the name where it is installed, else the
// installed family that shows the same script.
std::string InstalledFamily(const std::string& family);

// Sizes and styles of the font table, by font id (-1 the default font).
struct FontSlot {
    int id;
    int size;
    bool bold;
    bool underline;
};
extern const std::vector<FontSlot> kFontTable;

} // namespace app
