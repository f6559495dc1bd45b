/*
 * Reads the language list from the data folder's config file, picks the starting language from the
 * settings store or else from the desktop locale, stores a new choice by its Language_ID, and
 * names the font family that a change of language needs. ReadLanguageList feeds ReadLanguageIndex
 * and also the caller's lookup of an entry by index. FontFamilyFor names a family and
 * InstalledFamily turns it into one that Qt has, and kFontTable gives the sizes and styles each
 * font is set at in that family.
 */
#include "app/Language.h"

#include "platform/Folders.h"
#include "profiles/JsonFile.h"

#include <QFontDatabase>
#include <QString>

#include <cstdlib>

namespace app {

namespace {
constexpr const char* kLanguageValue = "LANGUAGE";
// These three are positions in the list read from the config file, not Language_IDs, so they match
// the right languages only while the file keeps that order.
constexpr int kSimplifiedChineseIndex = 0;
constexpr int kTraditionalChineseIndex = 2;
constexpr int kThaiIndex = 15;

// A bounded decimal: text that is not a number reads as 0.
int DecimalOf(const std::string& text) {
    char* end = nullptr;
    const long v = std::strtol(text.c_str(), &end, 10);
    // strtol stops at the first character that is not a digit, so "12ab" gives 12. For "ab", end
    // is left at the start of the text and the result is 0.
    return end == text.c_str() ? 0 : static_cast<int>(v);
}

// Returns the first entry with that name, or -1 when no entry has it.
int IndexOfName(const std::vector<LanguageEntry>& list, const std::string& name) {
    for (size_t i = 0; i < list.size(); ++i)
        if (list[i].name == name) return static_cast<int>(i);
    return -1;
}
} // namespace

// Each row is one font. The id -1 row becomes the default font and every other row is added under
// its id. For example, id 1 is size 14 and underlined, and id 50 is size 18 and bold.
const std::vector<FontSlot> kFontTable = {
    {-1, 15, false, false}, {0, 15, false, false}, {1, 14, false, true},  {2, 18, false, false},
    {3, 30, false, false},  {4, 16, false, false}, {5, 20, false, false}, {6, 22, false, false},
    {7, 14, false, false},  {8, 12, false, false}, {9, 11, false, false}, {10, 10, false, false},
    {11, 28, false, false}, {12, 9, false, false}, {50, 18, true, false},
};

std::vector<LanguageEntry> ReadLanguageList() {
    std::vector<LanguageEntry> out;
    const Json::Value doc = profiles::ReadJson(platform::DefaultDataFolder() + "Language.config");
    const Json::Value& list = profiles::Get(doc, "Language");
    // Entries keep the file's order, which is the order that the indices in FontFamilyFor and
    // ReadLanguageIndex refer to.
    for (unsigned i = 0; i < profiles::JsonArraySize(list); ++i) {
        const Json::Value& e = list[i];
        out.push_back({profiles::JsonString(profiles::Get(e, "Language_name")),
                       profiles::JsonString(profiles::Get(e, "Language_file")),
                       profiles::JsonString(profiles::Get(e, "Language_text")),
                       profiles::JsonInt(profiles::Get(e, "Language_ID"))});
    }
    return out;
}

int ReadLanguageIndex(const platform::SettingsStore& store, const std::vector<LanguageEntry>& list,
                      const std::string& locale) {
    // A stored value wins over the locale and is matched by id. A stored "7" finds whichever entry
    // has Language_ID 7, wherever the list now puts it. An id that no entry has falls back to
    // index 0.
    if (const auto stored = store.Read(platform::kProgramKey, kLanguageValue)) {
        const int id = DecimalOf(*stored);
        for (size_t i = 0; i < list.size(); ++i)
            if (list[i].id == id) return static_cast<int>(i);
        return 0;
    }
    // A first start speaks the desktop's language where the program has it.
    const std::string lang = locale.substr(0, 5);
    int index = -1;
    if (lang == "zh_CN" || lang == "zh_SG") index = IndexOfName(list, "zh_CN");
    else if (lang == "zh_TW" || lang == "zh_HK") index = IndexOfName(list, "zh_TW");
    // Any other locale, such as "de_DE", and a Chinese locale whose entry is missing both fall
    // back to en_US. A list without en_US gives index 0.
    if (index < 0) index = IndexOfName(list, "en_US");
    return index < 0 ? 0 : index;
}

bool WriteLanguageId(platform::SettingsStore& store, int id) {
    return store.Write(platform::kProgramKey, kLanguageValue, std::to_string(id));
}

std::string FontFamilyFor(int index, int current) {
    if (index == kThaiIndex) return "Noto Sans Thai";
    if (index == kSimplifiedChineseIndex) return "汉仪菱心体简";
    if (index == kTraditionalChineseIndex) return "Noto Sans CJK TC Regular";
    // Leaving Thai, either Chinese, or index -1 for any other language goes back to the general
    // family. A change between two other languages leaves the fonts alone.
    if (current == kThaiIndex || current == -1 || current == kTraditionalChineseIndex ||
        current == kSimplifiedChineseIndex)
        return "Verdana Unicode MS";
    return {};
}

std::string InstalledFamily(const std::string& family) {
    if (QFontDatabase::hasFamily(QString::fromStdString(family))) return family;
    // The families the languages name come with the program on its home desktop; here the
    // Noto family of the same script stands in.
    struct Stand {
        const char* name;
        const char* installed;
    };
    static const Stand stands[] = {{"汉仪菱心体简", "Noto Sans CJK SC"},
                                   {"Noto Sans CJK TC Regular", "Noto Sans CJK TC"},
                                   {"Noto Sans Thai", "Noto Sans Thai"},
                                   {"Verdana Unicode MS", "Noto Sans"}};
    for (const Stand& s : stands)
        if (family == s.name && QFontDatabase::hasFamily(s.installed)) return s.installed;
    return family; // the system's substitute
}

} // namespace app
