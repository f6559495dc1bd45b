/*
 * Keeps one registry for the process that reads a skin resource list and a language file, then
 * answers lookups by id. LoadResource fills the xml and image path maps and passes styles and
 * fonts to a paint manager. LoadLanguage swaps in a whole new text table. GetText tries the table,
 * then an optional query object, then falls back to the key itself. ReloadText asks each
 * registered control to fetch its text again, and Release empties the maps and drops the query.
 */
#include "ui/UIResource.h"

#include "ui/UIBase.h"
#include "ui/UIControl.h"
#include "ui/UIManager.h"
#include "ui/UIXml.h"

#include <vector>

namespace ui {

// The function-local static is built on the first call and is the one instance for the whole
// process.
CResourceManager& CResourceManager::GetInstance() {
    static CResourceManager instance;
    return instance;
}

bool CResourceManager::LoadResource(const std::string& file) {
    auto doc = LoadXmlFile(ResolveSkinPath(file));
    if (!doc) return false;
    CPaintManagerUI fontHolder; // shared fonts and styles are framework-wide
    // Only the document's direct children are read. Tags are compared lower-cased, so "Image" and
    // "IMAGE" both match.
    for (const XmlNode& n : doc->children) {
        const std::string tag = ToLower(n.tag);
        const std::string* id = n.Attr("id");
        const std::string* path = n.Attr("path");
        // A later entry with the same id overwrites an earlier one. Entries that lack an id or a
        // path are skipped.
        if (tag == "xml" && id && path) m_xmls[*id] = *path;
        else if (tag == "image" && id && path) m_images[*id] = *path;
        else if (tag == "style") {
            const std::string* name = n.Attr("name");
            const std::string* value = n.Attr("value");
            if (name && value) fontHolder.AddStyle(*name, *value, true);
        } else if (tag == "font") {
            const std::string* fid = n.Attr("id");
            const std::string* name = n.Attr("name");
            const std::string* size = n.Attr("size");
            auto flag = [&](const char* a) {
                const std::string* v = n.Attr(a);
                return v && ParseBool(*v);
            };
            // A font with no size attribute gets 15.
            const int fontSize = size ? ParseInt(*size, 15) : 15;
            const std::string family = name ? *name : std::string();
            // A font marked default sets the default font and, if it also has an id, is added
            // under that id too: default="true" id="2" does both.
            if (flag("default"))
                fontHolder.SetDefaultFont(family, fontSize, flag("bold"), flag("underline"), flag("italic"), true);
            if (fid)
                fontHolder.AddFont(ParseInt(*fid, 0), family, fontSize, flag("bold"), flag("underline"), flag("italic"),
                                   true);
        }
    }
    // Returns true even when the file held no usable entry; it returns false only when the file
    // could not be loaded.
    return true;
}

std::string CResourceManager::GetXmlPath(std::string_view id) const {
    auto it = m_xmls.find(id);
    // An unknown id gives an empty string, not an error.
    return it == m_xmls.end() ? std::string() : it->second;
}

std::string CResourceManager::GetImagePath(std::string_view id) const {
    auto it = m_images.find(id);
    return it == m_images.end() ? std::string() : it->second;
}

bool CResourceManager::LoadLanguage(const std::string& file) {
    if (file.empty()) return false;
    auto doc = LoadXmlFile(ResolveSkinPath(file));
    if (!doc) return false;
    // The table is built locally and swapped in only after the whole file is read, so a failed
    // load keeps the previous language.
    std::map<std::string, std::string, std::less<>> texts;
    for (const XmlNode& n : doc->children) {
        if (!EqualsNoCase(n.tag, "Text")) continue;
        const std::string* id = n.Attr("id");
        if (!id) continue;
        const std::string* value = n.Attr("value");
        // The value attribute wins over the element's text, so <Text id="ok">OK</Text> and <Text
        // id="ok" value="OK"/> give the same entry. For a duplicate id, the last one is kept.
        texts[*id] = value ? *value : n.text;
    }
    m_texts = std::move(texts);
    m_languageFile = file;
    return true;
}

std::string CResourceManager::GetText(std::string_view key, std::string_view type) const {
    // Lookup goes in this order: language table, then the query hook, then the key itself. An
    // untranslated key therefore shows as its own name.
    if (auto it = m_texts.find(key); it != m_texts.end()) return it->second;
    if (m_query) {
        if (auto text = m_query->QueryControlText(key, type)) return *text;
    }
    return std::string(key);
}

bool CResourceManager::HasText(std::string_view key) const { return m_texts.find(key) != m_texts.end(); }

std::string CResourceManager::GetTextWithNumber(std::string_view key, long long n) const {
    return ReplaceFirstNumber(GetText(key), n);
}

void CResourceManager::ReloadText() {
    // Works on a copy of the set, because a control's ReloadText may add or remove registrations.
    // The count check skips any control removed in the meantime.
    const std::vector<CControlUI*> controls(m_textControls.begin(), m_textControls.end());
    for (CControlUI* c : controls)
        if (m_textControls.count(c)) c->ReloadText();
}

void CResourceManager::Release() {
    m_xmls.clear();
    m_images.clear();
    m_texts.clear();
    m_language.clear();
    m_languageFile.clear();
    m_query = nullptr;
}

} // namespace ui
