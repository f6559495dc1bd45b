/*
 * Converts between stored band lists and the fixed ten-band array, matches custom equaliser names
 * without regard to case, and works out what a custom save will do as a SaveCustomPlan, changing
 * nothing itself.
 */
#include "audio/Equaliser.h"

#include <algorithm>
#include <cctype>

namespace audio {

Bands BandsFrom(const std::vector<int32_t>& values) {
    Bands b{};
    // Copies min(size, 10) values and leaves the rest at 0, so {3, 4} gives {3, 4, 0, 0, 0, 0, 0,
    // 0, 0, 0}.
    std::copy_n(values.begin(), std::min(values.size(), b.size()), b.begin());
    return b;
}

std::vector<int32_t> ToVector(const Bands& bands) { return std::vector<int32_t>(bands.begin(), bands.end()); }

int FindNameNoCase(const std::vector<std::string>& names, const std::string& name) {
    const auto lower = [](std::string s) {
        std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return std::tolower(c); });
        return s;
    };
    const std::string wanted = lower(name);
    for (size_t i = 0; i < names.size(); ++i)
        if (lower(names[i]) == wanted) return static_cast<int>(i);
    return -1;
}

SaveCustomPlan PlanSaveCustom(const std::vector<std::string>& names, int selected, const std::string& typed) {
    SaveCustomPlan plan;
    if (typed.empty()) {
        if (selected < 0 || selected >= static_cast<int>(names.size())) return plan;
        plan.result = 1;
        plan.index = selected;
        return plan;
    }
    // Once text is typed, selected is ignored. With 20 names already stored the save is refused
    // with -1 before the duplicate check, so a taken name only gets 0 below that cap.
    if (static_cast<int>(names.size()) >= kMaxCustomEqs) return plan;
    if (FindNameNoCase(names, typed) >= 0) {
        plan.result = 0;
        return plan;
    }
    plan.result = 1;
    plan.index = static_cast<int>(names.size());
    plan.addName = true;
    return plan;
}

} // namespace audio
