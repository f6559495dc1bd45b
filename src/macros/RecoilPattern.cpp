/*
 * Reads and writes recoil pattern documents held as JSON. Each bullet owns four consecutive
 * elements of "Events". ReadBullet looks only at the third and fourth of them, while WriteBullet
 * rewrites all four, with fixed press and release steps ahead of the two pulls. Numbers are read
 * leniently: integers pass through, wider or fractional numbers are clamped to int, and text goes
 * through ParseNumber. IsPattern only checks the document's shape, not its step contents.
 */
#include "macros/RecoilPattern.h"

#include "profiles/JsonFile.h"

#include <cctype>
#include <climits>
#include <cstdint>

namespace macros::recoil {

namespace {

// Type values written into the steps: the press and release carry kButtonType, and the horizontal
// and vertical pulls carry kMoveXType and kMoveYType.
constexpr int kButtonType = 1, kMoveXType = 4, kMoveYType = 5;
constexpr int kLeftButton = 1;
constexpr int kPressDelay = 10, kMoveXDelay = 5;

// Older files and the macro editor store numbers as decimal text.
int NumberOf(const Json::Value& v) {
    if (v.isInt()) return v.asInt();
    if (v.isUInt() || v.isInt64() || v.isUInt64() || v.isDouble()) {
        const double d = v.asDouble();
        // Out-of-range values saturate (3e9 gives INT_MAX), and the cast truncates fractions
        // toward zero (2.7 gives 2, -2.7 gives -2).
        return d >= INT_MAX ? INT_MAX : d <= INT_MIN ? INT_MIN : static_cast<int>(d);
    }
    if (v.isString()) return ParseNumber(v.asString());
    // Booleans, nulls, arrays and objects all read as 0.
    return 0;
}

const Json::Value& StepAt(const Json::Value& doc, int index) {
    // Every miss returns this one static null, so callers always get a valid reference and test
    // isObject before using it.
    static const Json::Value null;
    if (!doc.isObject()) return null;
    const Json::Value& events = doc["Events"];
    if (!events.isArray() || index < 0 || static_cast<Json::ArrayIndex>(index) >= events.size()) return null;
    const Json::Value& step = events[static_cast<Json::ArrayIndex>(index)];
    return step.isObject() ? step : null;
}

bool IsDown(const Json::Value& step) {
    const Json::Value& a = step["Action"];
    if (!a.isString()) return false;
    std::string s = a.asString();
    // Lower-casing makes "Down" and "DOWN" count; a missing or non-text Action reads as false,
    // meaning right or downwards.
    for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s == "down";
}

Json::Value Step(bool down, int button, int delay, int type) {
    Json::Value v(Json::objectValue);
    v["Action"] = down ? "down" : "up";
    v["Button"] = button;
    v["Delay"] = delay;
    v["Type"] = type;
    return v;
}

} // namespace

std::string PatternFileName(int gun) { return "ShootData_" + std::to_string(gun) + ".Shoot"; }

bool IsPattern(const Json::Value& doc) {
    if (!doc.isObject()) return false;
    // A document without "Events" is accepted, and all its bullets then read as zero.
    if (!doc.isMember("Events")) return true;
    const Json::Value& events = doc["Events"];
    if (!events.isArray()) return false;
    for (const Json::Value& step : events)
        if (!step.isObject() && !step.isNull()) return false;
    return true;
}

bool IsPatternText(const std::string& text) {
    Json::Value doc;
    return !text.empty() && profiles::ParseJsonLimited(text, doc) && IsPattern(doc);
}

Bullet ReadBullet(const Json::Value& doc, int bullet) {
    Bullet b;
    if (bullet < 0 || bullet >= kBulletCount) return b;
    // Bullet 1 reads elements 6 and 7; its press and release steps are never read, and the delay
    // comes from the vertical step alone.
    const Json::Value& moveX = StepAt(doc, bullet * kStepsPerBullet + 2);
    const Json::Value& moveY = StepAt(doc, bullet * kStepsPerBullet + 3);
    if (moveX.isObject()) {
        b.left = IsDown(moveX);
        b.x = NumberOf(moveX["Button"]);
    }
    if (moveY.isObject()) {
        b.up = IsDown(moveY);
        b.y = NumberOf(moveY["Button"]);
        b.delay = NumberOf(moveY["Delay"]);
    }
    return b;
}

void WriteBullet(Json::Value& doc, int bullet, const Bullet& b) {
    if (bullet < 0 || bullet >= kBulletCount) return;
    // A non-object document, or a non-array "Events", is replaced outright and loses its old
    // contents.
    if (!doc.isObject()) doc = Json::Value(Json::objectValue);
    Json::Value& events = doc["Events"];
    if (!events.isArray()) events = Json::Value(Json::arrayValue);
    // Bullet 2 writes elements 8 to 11; assigning past the end grows the array and fills the gap
    // with nulls.
    const auto first = static_cast<Json::ArrayIndex>(bullet * kStepsPerBullet);
    events[first] = Step(true, kLeftButton, kPressDelay, kButtonType);
    events[first + 1] = Step(false, kLeftButton, 0, kButtonType);
    events[first + 2] = Step(b.left, b.x, kMoveXDelay, kMoveXType);
    events[first + 3] = Step(b.up, b.y, b.delay, kMoveYType);
}

int ParseNumber(std::string_view text) {
    size_t i = 0;
    while (i < text.size() && std::isspace(static_cast<unsigned char>(text[i]))) ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
    int64_t v = 0;
    // " -12x" gives -12, while "abc" and "" give 0; digits after the first non-digit are ignored.
    for (; i < text.size() && std::isdigit(static_cast<unsigned char>(text[i])); ++i) {
        v = v * 10 + (text[i] - '0');
        // The loop stops once v passes INT_MAX + 1, so v stays far inside int64. Allowing INT_MAX
        // + 1 lets "-2147483648" reach INT_MIN exactly, while "99999999999" clamps to INT_MAX.
        if (v > static_cast<int64_t>(INT_MAX) + 1) break;
    }
    if (negative) v = -v;
    return static_cast<int>(std::clamp<int64_t>(v, INT_MIN, INT_MAX));
}

} // namespace macros::recoil
