/*
 * Converts macro steps between the JSON of an "Events" element, the editor's text of one row and
 * the 4-byte device form. Reading goes through EventFromJson, whose delay parsing accepts strings
 * and numbers and never fails.
 */
#include "macros/MacroEvent.h"

#include "profiles/JsonFile.h"

#include <cctype>

namespace macros {

using profiles::Get;
using profiles::JsonInt;
using profiles::JsonString;

namespace {

// The value's text: strings as they are, numbers in decimal.
std::string DelayText(const Json::Value& v) {
    if (v.isString()) return v.asString();
    if (v.isInt64()) return std::to_string(v.asInt64());
    if (v.isUInt64()) return std::to_string(v.asUInt64());
    if (v.isDouble()) return std::to_string(v.asDouble());
    return std::string();
}

} // namespace

// Skips leading spaces, takes one sign, then digits up to the first other character. Examples:
// "12ab" gives 12, "-5" gives 0, "70000" saturates to 65535, and a double 12.5 becomes "12.500000"
// and gives 12.
uint16_t ParseDelay(const Json::Value& delay) {
    const std::string text = DelayText(delay);
    size_t i = 0;
    while (i < text.size() && std::isspace(static_cast<unsigned char>(text[i]))) ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
    uint64_t value = 0;
    for (; i < text.size() && std::isdigit(static_cast<unsigned char>(text[i])); ++i) {
        value = value * 10 + static_cast<uint64_t>(text[i] - '0');
        if (value > kMaxDelayMs) value = kMaxDelayMs + 1; // saturate; clamped below
    }
    if (negative) return 0;
    return static_cast<uint16_t>(value > kMaxDelayMs ? kMaxDelayMs : value);
}

MacroEvent EventFromJson(const Json::Value& v) {
    MacroEvent e;
    e.down = JsonString(Get(v, "Action")) == "down";
    e.button = static_cast<uint8_t>(JsonInt(Get(v, "Button")));
    e.type = static_cast<uint8_t>(JsonInt(Get(v, "Type")));
    e.delay = ParseDelay(Get(v, "Delay"));
    return e;
}

Json::Value EventToJson(const MacroEvent& e) {
    Json::Value v(Json::objectValue);
    v["Action"] = e.down ? "down" : "up";
    v["Button"] = e.button;
    v["Type"] = e.type;
    v["Delay"] = std::to_string(e.delay);
    return v;
}

std::optional<MacroEvent> ParseEventText(const std::string& text) {
    Json::Value v;
    if (!profiles::ParseJsonLimited(text, v) || !v.isObject()) return std::nullopt;
    return EventFromJson(v);
}

// Example: a down kKey step with delay 300 encodes as 0x2C, 0x01, 0x8A, then its button.
std::array<uint8_t, 4> EncodeEvent(const MacroEvent& e) {
    return {static_cast<uint8_t>(e.delay & 0xFF), static_cast<uint8_t>(e.delay >> 8),
            static_cast<uint8_t>((e.type & 0x7F) | (e.down ? 0x80 : 0x00)), e.button};
}

} // namespace macros
