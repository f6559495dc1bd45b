/*
 * Turns the text of zandrictl's key commands into values: a key by number or by its listed name, a
 * function word into the three bytes of a key half, and a skin's language file into an id-to-text
 * map. Names are compared folded, so case and spaces never matter. ParseKeyFunction gives each
 * function word its own branch, then applies one keyboard check to every result. The new half
 * always keeps the record's key index, so only the function bytes change.
 */
#include "ctl/KeyArgs.h"

#include "keycodes/KeyFunctions.h"
#include "macros/KeyTables.h"

#include <QFile>
#include <QXmlStreamReader>

#include <cctype>
#include <cstdio>
#include <cstdlib>

namespace zandrictl {

using keycodes::KeyFamily;
using profiles::KeyHalf;

namespace {

// Lower case without spaces, so "Volume Up", "volumeup" and "VOLUME UP" are one name.
std::string Folded(const std::string& s) {
    std::string out;
    for (unsigned char ch : s)
        if (!std::isspace(ch)) out += static_cast<char>(std::tolower(ch));
    return out;
}

std::string Lower(std::string s) {
    for (char& ch : s) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
    return s;
}

constexpr std::string_view kKeyPrefix = "keyboard_key_";

// A row of the key table by its own name ("Volume Up") or its English text.
std::optional<size_t> FindFunctionRow(const std::string& name, const keycodes::TextOf& text) {
    const std::string want = Folded(name);
    if (want.empty()) return std::nullopt;
    const auto& table = keycodes::KeyFunctionTable();
    for (size_t i = 0; i < table.size(); ++i) {
        const std::string& key = table[i].nameKey;
        // Table names carry the "keyboard_key_" prefix, so "keyboard_key_volumeup" can be matched
        // by "volumeup" as well as by its English text.
        const std::string own = key.rfind(kKeyPrefix, 0) == 0 ? key.substr(kKeyPrefix.size()) : key;
        if (Folded(own) == want || Folded(text(key)) == want) return i;
    }
    return std::nullopt;
}

} // namespace

std::map<std::string, std::string> ReadLanguageTexts(const std::string& path) {
    std::map<std::string, std::string> texts;
    QFile file(QString::fromStdString(path));
    // A missing or unreadable file yields an empty map rather than an error, so callers fall back
    // to whatever text gives for an unknown id.
    if (!file.open(QIODevice::ReadOnly)) return texts;
    QXmlStreamReader xml(&file);
    while (!xml.atEnd()) {
        // Only <Text> start elements count; when an id repeats, the later value overwrites the
        // earlier one.
        if (xml.readNext() != QXmlStreamReader::StartElement || xml.name() != QLatin1String("Text")) continue;
        const QXmlStreamAttributes a = xml.attributes();
        texts[a.value("id").toString().toStdString()] = a.value("value").toString().toStdString();
    }
    return texts;
}

std::string KeyName(const std::vector<profiles::KeyAssignment>& keys, size_t key, KeyFamily family,
                    const keycodes::TextOf& text) {
    return keycodes::KeyNameText(keys, key, family, text);
}

std::optional<size_t> FindKey(const std::vector<profiles::KeyAssignment>& keys, const std::string& which,
                              KeyFamily family, const keycodes::TextOf& text) {
    // An all-digit argument is a 1-based number: with 12 keys, "1" gives index 0 and "12" gives
    // 11, while "0" or "13" give nothing and are never tried as names.
    if (!which.empty() && which.find_first_not_of("0123456789") == std::string::npos) {
        const unsigned long n = std::strtoul(which.c_str(), nullptr, 10);
        if (n >= 1 && n <= keys.size()) return n - 1;
        return std::nullopt;
    }
    const std::string want = Folded(which);
    for (size_t i = 0; i < keys.size(); ++i)
        if (Folded(KeyName(keys, i, family, text)) == want) return i;
    return std::nullopt;
}

std::string HalfHex(const KeyHalf& h) {
    char buf[8];
    // Prints b2 first, so (0x20, 0x00, 0x06) becomes "200006", the same order the 0xB2B1B0 form
    // reads back; six digits and the terminator fit in buf.
    std::snprintf(buf, sizeof buf, "%02x%02x%02x", h.b2, h.b1, h.b0);
    return buf;
}

ParsedFunction ParseKeyFunction(const std::string& text, const profiles::KeyAssignment& record, KeyFamily family,
                                const std::vector<std::string>& macroNames, const keycodes::TextOf& englishText) {
    namespace k = keycodes;
    const uint16_t index = record.current.keyIndex;
    auto half = [&](uint8_t b2, uint8_t b1, uint8_t b0) { return ParsedFunction{KeyHalf{index, b2, b1, b0}, {}}; };
    auto fail = [](std::string why) { return ParsedFunction{std::nullopt, std::move(why)}; };
    const bool keyboard = family == KeyFamily::Keyboard;
    // Only the keyword is lowered; names cut from text keep their case for the error messages.
    const std::string word = Lower(text);

    ParsedFunction parsed;
    if (word == "default") {
        // "default" copies the record's stored default bytes instead of a fixed function.
        parsed = {KeyHalf{index, record.defaults.b2, record.defaults.b1, record.defaults.b0}, {}};
    } else if (word == "disabled") {
        parsed = half(k::kClassSpecial, 0, 0);
    } else if (word == "left" || word == "right" || word == "middle" || word == "back" || word == "forward") {
        const uint8_t bit = word == "left"     ? 0x01
                            : word == "right"  ? 0x02
                            : word == "middle" ? 0x04
                            : word == "back"   ? 0x08
                                               : 0x10;
        parsed = half(k::kClassMouse, bit, 0);
    } else if (word == "dpi-up" || word == "dpi-down" || word == "dpi-cycle") {
        parsed = half(k::kClassDpi, word == "dpi-up" ? 1 : word == "dpi-down" ? 2 : 3, 0);
    } else if (word.rfind("macro:", 0) == 0) {
        const std::string name = text.substr(6);
        // The first macro whose name matches without regard to case wins, and its list position
        // becomes b1.
        for (size_t i = 0; i < macroNames.size() && !parsed.half; ++i)
            if (Lower(macroNames[i]) == Lower(name)) parsed = half(k::kClassMacro, static_cast<uint8_t>(i), 0);
        if (!parsed.half) return fail("no macro named \"" + name + "\"");
    } else if (word.rfind("key:", 0) == 0) {
        // Modifiers first, the key last: "ctrl+shift+s"; a key's own "+" stays ("Num +").
        std::string rest = text.substr(4);
        uint8_t modifiers = 0;
        // A '+' at the front ends the loop, so "ctrl++" gives Ctrl with the key "+"; an unknown
        // word such as "num " in "Num +" also stops it and stays part of the key name.
        for (size_t plus; (plus = rest.find('+')) != std::string::npos && plus > 0;) {
            const std::string mod = Lower(rest.substr(0, plus));
            const uint8_t bit = mod == "ctrl" ? 1 : mod == "shift" ? 2 : mod == "alt" ? 4 : mod == "win" ? 8 : 0;
            if (!bit) break;
            modifiers |= bit;
            rest.erase(0, plus + 1);
        }
        const std::optional<size_t> row = FindFunctionRow(rest, englishText);
        if (!row) return fail("no key named \"" + rest + "\"");
        const k::FunctionRow& r = k::KeyFunctionTable()[*row];
        // Modifier bits are ORed into b1, which is only meaningful for ordinary keys, so rows of
        // other classes refuse them.
        if (modifiers && r.b2 != k::kClassKey) return fail("\"" + rest + "\" takes no modifiers");
        parsed = half(r.b2, static_cast<uint8_t>(r.b1 | modifiers), r.b0);
    } else if (word.size() == 8 && word.rfind("0x", 0) == 0 &&
               word.find_first_not_of("0123456789abcdef", 2) == std::string::npos) {
        // "0x200006" splits into b2 0x20, b1 0x00, b0 0x06.
        const unsigned long v = std::strtoul(word.c_str() + 2, nullptr, 16);
        parsed = half(static_cast<uint8_t>(v >> 16), static_cast<uint8_t>(v >> 8), static_cast<uint8_t>(v));
        // For macro classes b1 is a macro index, checked against the list and reported counting
        // from 1.
        if ((v >> 16 == k::kClassMacro || v >> 16 == k::kClassMacroRepeat) && ((v >> 8) & 0xFF) >= macroNames.size())
            return fail("macro " + std::to_string(((v >> 8) & 0xFF) + 1) + " does not exist");
    } else {
        return fail("\"" + text +
                    "\" is not a function (default, disabled, left, right, middle, back, forward, dpi-up, "
                    "dpi-down, dpi-cycle, key:NAME, macro:NAME, 0xB2B1B0)");
    }
    // Every branch that reaches this point has set half, so the check also covers "default" and
    // raw hex values.
    if (keyboard && (parsed.half->b2 == k::kClassDpi || parsed.half->b2 == k::kClassGun))
        return fail("a keyboard key cannot be given a DPI or gun function");
    return parsed;
}

} // namespace zandrictl
