/*
 * Converts between profile values and the mouse's configuration block. It also provides accessors
 * that read and write the packed DPI stage, report-rate and pointer fields of the profile.
 * ConfigValuesFromProfile gathers the values and BuildMouseConfigBlock turns them into bytes.
 * ParseMouseConfigBlock and MergeReadBack bring lighting values from a read block back into the
 * lighting record. Each stage's DPI index sits in the low byte of its dpiX. The report rate and
 * pointer settings are 16-bit halves of the system words.
 */
#include "devices/mouse/MouseConfig.h"

#include <algorithm>

namespace devices::mouse {

MouseConfigValues ConfigValuesFromProfile(profiles::CMouseProfiledata& profile) {
    MouseConfigValues v;
    v.stages = profile.GetDpiStages();
    v.system = profile.GetSystemSettings();
    v.activeStage = profile.GetActiveStage();
    v.light = profile.GetLightInfo();
    return v;
}

ConfigBlock BuildMouseConfigBlock(const MouseConfigValues& values, uint8_t activeProfile, int screenWidth,
                                  bool wireless) {
    ConfigBlock b{};
    const auto& light = values.light;
    b[block::kActiveProfile] = activeProfile;
    // An effect number above kMaxEffect is written as effect 0.
    b[block::kEffect] = light.mode > kMaxEffect ? 0 : light.mode;
    b[block::kBrightness] = light.brightness;
    // The firmware counts speed downwards; the receiver inverts it once more on its way.
    const uint8_t inverted = static_cast<uint8_t>(4 - light.speed);
    // Example: speed 1 is written as 3 on a wired mouse and as 1 wirelessly, since 4 - 3 = 1.
    b[block::kSpeed] = wireless ? static_cast<uint8_t>(4 - inverted) : inverted;
    b[block::kDirection] = light.direction;
    // The ripple effect is always written with multi-colour off, whatever the record holds.
    b[block::kMultiColour] = light.mode == kEffectRipple ? 0 : light.multiColor;
    b[block::kRed] = light.red;
    b[block::kGreen] = light.green;
    b[block::kBlue] = light.blue;
    b[block::kReportRate] = static_cast<uint8_t>(GetReportRate(values.system));
    for (int s = 0; s < kStageCount; ++s)
        b[block::kStageIndex[s]] = static_cast<uint8_t>(GetStageDpi(values.stages, s));
    b[block::kActiveStage] = static_cast<uint8_t>(values.activeStage);
    // Only the high byte of the screen width goes into the block; for example, 1920 (0x780) gives
    // 7.
    b[block::kScreenWidthHigh] = static_cast<uint8_t>((static_cast<unsigned>(screenWidth) >> 8) & 0xFF);
    return b;
}

MouseReadBack ParseMouseConfigBlock(const uint8_t* block, size_t length) {
    MouseReadBack r;
    if (!block) return r;
    // Any offset at or past length reads as 0, so a short block yields zeros instead of reading
    // beyond the buffer.
    auto at = [&](size_t i) -> uint8_t { return i < length ? block[i] : 0; };
    r.effect = at(block::kEffect);
    r.brightness = at(block::kBrightness);
    // This undoes the wired inversion; for example, a byte of 1 gives speed 3.
    r.speed = static_cast<uint8_t>(4 - at(block::kSpeed));
    r.multiColour = at(block::kMultiColour);
    r.red = at(block::kRed);
    r.green = at(block::kGreen);
    r.blue = at(block::kBlue);
    r.activeStage = at(block::kActiveStage);
    return r;
}

profiles::LightSetting MergeReadBack(const profiles::LightSetting& current, const MouseReadBack& readBack) {
    // Copying the current record first keeps the direction and any other fields that the block
    // does not carry.
    profiles::LightSetting l = current;
    l.mode = readBack.effect;
    l.brightness = readBack.brightness;
    l.speed = readBack.speed;
    l.multiColor = readBack.multiColour;
    l.red = readBack.red;
    l.green = readBack.green;
    l.blue = readBack.blue;
    return l;
}

// --- DPI -------------------------------------------------------------------------

int DpiForIndex(int index, uint8_t step) {
    // Until the device told its step, the panel shows the fixed step typed values use.
    if (step == 0) step = kDefaultDpiStep;
    // Up to kSliderMax the step comes from the device. Past it, each index follows the fixed
    // 200-per-index line; for example, index 60 there maps to 60 * 200 - 4600 = 7400.
    if (index <= kSliderMax) return index * step + kDpiBase;
    return index * 200 - 4600;
}

int IndexForTypedDpi(int dpi, uint16_t minDpi) {
    if (dpi < minDpi) dpi = minDpi;
    int index;
    // Integer division inverts the fixed 100/200 steps, so a DPI between two steps rounds down to
    // the lower index. The result is capped at 255 to fit the index byte.
    if (dpi <= kDpiBase) index = 0;
    else if (dpi <= kTypedDpiMax) index = (dpi - kDpiBase) / 100;
    else index = (dpi - kTypedDpiMax) / 200 + kSliderMax;
    return std::min(index, 255);
}

namespace {
bool ValidStage(int stage) { return stage >= 0 && stage < kStageCount; }
} // namespace

bool IsStageEnabled(const std::vector<profiles::DpiStage>& stages, int stage) {
    return ValidStage(stage) && static_cast<size_t>(stage) < stages.size() && stages[stage].active == 1;
}

int EnabledStageCount(const std::vector<profiles::DpiStage>& stages) {
    int n = 0;
    for (int s = 0; s < kStageCount; ++s) n += IsStageEnabled(stages, s) ? 1 : 0;
    return n;
}

bool SetStageEnabled(std::vector<profiles::DpiStage>& stages, int stage, bool on) {
    if (!ValidStage(stage)) return false;
    // This refuses only turning off a stage that is on when it is the only one on. Turning off an
    // already-off stage is allowed.
    if (!on && IsStageEnabled(stages, stage) && EnabledStageCount(stages) <= 1) return false;
    // The list grows to kStageCount before the write, so a short list is never indexed out of
    // range; the added entries are default-constructed.
    if (stages.size() < kStageCount) stages.resize(kStageCount);
    stages[stage].active = on ? 1 : 0;
    return true;
}

bool SetStageDpi(std::vector<profiles::DpiStage>& stages, int stage, int index) {
    if (!ValidStage(stage)) return false;
    if (stages.size() < kStageCount) stages.resize(kStageCount);
    auto& x = stages[stage].dpiX;
    // Only the low byte of dpiX is replaced and its high byte is kept; the index is clamped to
    // 0..255 first.
    x = static_cast<uint16_t>((x & 0xFF00u) | static_cast<uint8_t>(std::clamp(index, 0, 255)));
    return true;
}

int GetStageDpi(const std::vector<profiles::DpiStage>& stages, int stage) {
    if (!ValidStage(stage) || static_cast<size_t>(stage) >= stages.size()) return 0;
    return stages[stage].dpiX & 0xFF;
}

int GetStageDpiEdit(const std::vector<profiles::DpiStage>& stages, int stage, uint8_t step) {
    return DpiForIndex(GetStageDpi(stages, stage), step);
}

int GetReportRate(const profiles::SystemWords& system) { return static_cast<int>(system.system3 >> 16); }

void SetReportRate(profiles::SystemWords& system, int index) {
    // Keeps the low half of word 3 (the wheel lines) and stores the low 16 bits of index in the
    // high half.
    system.system3 = (system.system3 & 0xFFFFu) | (static_cast<uint32_t>(index & 0xFFFF) << 16);
}

int NearestEnabledStage(const std::vector<profiles::DpiStage>& stages, int from) {
    // At each distance, from - d is checked before from + d, which favours the lower stage on a
    // tie. Candidates out of range fail IsStageEnabled. Example: from 3 with only stages 1 and 5
    // on, d = 2 returns 1.
    for (int d = 0; d < kStageCount; ++d) {
        if (IsStageEnabled(stages, from - d)) return from - d;
        if (IsStageEnabled(stages, from + d)) return from + d;
    }
    return -1;
}

namespace {
uint32_t Low(uint32_t w) { return w & 0xFFFFu; }
uint32_t High(uint32_t w) { return w >> 16; }
// Packs the low 16 bits of each argument into one word, low half first.
uint32_t Word(uint32_t low, uint32_t high) { return (low & 0xFFFFu) | (high & 0xFFFFu) << 16; }
} // namespace

PointerApply SetPointerControl(profiles::SystemWords& w, PointerControl control, int value) {
    const auto v = static_cast<uint32_t>(value);
    PointerApply apply;
    switch (control) {
    case PointerControl::Speed:
        w.system1 = Word(Low(w.system1), v);
        apply.speed = true;
        break;
    case PointerControl::DoubleClick:
        w.system1 = Word(v, High(w.system1));
        apply.doubleClick = true;
        break;
    case PointerControl::Precision:
        // Precision and one-page scrolling are stored as 1 for any nonzero value and 0 otherwise.
        w.system2 = Word(value != 0 ? 1u : 0u, High(w.system2));
        apply.precision = true;
        break;
    case PointerControl::ScrollPage:
        w.system2 = Word(Low(w.system2), value != 0 ? 1u : 0u);
        apply.wheel = true;
        break;
    case PointerControl::ScrollLines:
        // Choosing a line count clears the one-page flag in the high half of word 2 before the
        // count is stored in word 3.
        w.system2 = Word(Low(w.system2), 0u);
        w.system3 = Word(v, High(w.system3));
        apply.wheel = true;
        break;
    }
    return apply;
}

int GetPointerControl(const profiles::SystemWords& w, PointerControl control) {
    switch (control) {
    case PointerControl::Speed: return static_cast<int>(High(w.system1));
    case PointerControl::DoubleClick: return static_cast<int>(Low(w.system1));
    case PointerControl::Precision: return Low(w.system2) != 0 ? 1 : 0;
    case PointerControl::ScrollPage: return High(w.system2) != 0 ? 1 : 0;
    case PointerControl::ScrollLines: return static_cast<int>(Low(w.system3));
    }
    // Reached only for a control value outside the named enumerators.
    return 0;
}

} // namespace devices::mouse
