#pragma once
// Recoil patterns ("shoot data"): for each of four guns, how the mouse is pulled after
// each of up to 30 shots. A pattern file holds an "Events" array of macro steps, four
// per bullet: left press, left release, horizontal pull, vertical pull (whose delay is
// the time until the next shot). Pure functions over the document; RecoilFiles.h does
// the reading and writing.
#include <json/json.h>

#include <algorithm>
#include <string>
#include <string_view>

namespace macros::recoil {

inline constexpr int kGunCount = 4;
inline constexpr int kBulletCount = 30;
inline constexpr int kStepsPerBullet = 4;

struct Bullet {
    bool left = false; // horizontal pull to the left, else to the right
    int x = 0; // horizontal distance
    bool up = false; // vertical pull upwards, else downwards
    int y = 0; // vertical distance
    int delay = 0; // ms until the next shot
    bool operator==(const Bullet&) const = default;
};

constexpr int ClampGun(int n) { return std::clamp(n, 0, kGunCount - 1); }
constexpr int ClampBullet(int n) { return std::clamp(n, 0, kBulletCount - 1); }

// "ShootData_<gun>.Shoot".
std::string PatternFileName(int gun);

// Whether doc can be a pattern: an object whose "Events", where present, is an array of
// steps (objects) and never-written elements (nulls).
bool IsPattern(const Json::Value& doc);
// The same for a file's text; an empty text is no pattern.
bool IsPatternText(const std::string& text);

// Bullet `bullet` of doc. Steps that are missing read as 0 with both directions clear.
Bullet ReadBullet(const Json::Value& doc, int bullet);

// Writes the four steps of `bullet` (elements 4b..4b+3 of "Events"). Every other element
// and member stays as it was; elements before them that never existed become null.
void WriteBullet(Json::Value& doc, int bullet, const Bullet& b);

// A decimal number as the user typed it (leading blanks and a sign allowed); 0 when the
// text does not start with one; limited to the range of int.
int ParseNumber(std::string_view text);

} // namespace macros::recoil
