/*
 * Maps shared lighting modes to each family's effect numbers through one table, computes one
 * packed LED value per step, and paces those steps by the clock. SharedStep reads the settings and
 * advances the caller-owned run state. SharedPacer decides when the next step is due and how long
 * to sleep until then. Still modes are written once and then refreshed once a second. Moving modes
 * step every Interval ticks, and Changed makes the next step due at once.
 */
#include "devices/lighting/SharedLight.h"

#include "devices/FamilyViews.h"

#include "devices/lighting/LightEffects.h"
#include "devices/lighting/MusicEffects.h"

#include <algorithm>
#include <array>

namespace lighting {

namespace {
struct ModeRow {
    SharedMode mode;
    uint8_t keyboardEffect;
    uint8_t otherEffect; // the mouse, the mouse pad and the headset
};
constexpr std::array<ModeRow, 6> kModeRows = {{
    {SharedMode::Spectrum, 1, 1},
    {SharedMode::Breathing, 2, 2},
    {SharedMode::Static, 3, 3},
    {SharedMode::Blink, 17, 4},
    {SharedMode::Off, 24, 8},
    {SharedMode::Music, kMusicEffect, kMusicEffect},
}};

// Families whose lighting uses keyboard numbering take the first column; every other family takes
// the second.
uint8_t EffectIn(const ModeRow& row, Family family) {
    return LightingOf(family).keyboardNumbers ? row.keyboardEffect : row.otherEffect;
}

constexpr uint8_t kFastestSharedSpeed = 4;
} // namespace

// Rows are scanned in table order, so if two rows give the same number in a family, the first row
// wins; an unlisted number gives nothing.
std::optional<SharedMode> SharedModeOf(Family family, uint8_t effect) {
    for (const ModeRow& row : kModeRows)
        if (EffectIn(row, family) == effect) return row.mode;
    return std::nullopt;
}

uint8_t EffectOf(Family family, SharedMode mode) {
    for (const ModeRow& row : kModeRows)
        if (row.mode == mode) return EffectIn(row, family);
    return EffectIn(kModeRows[2], family); // unreachable: every mode has a row
}

uint8_t SharedStepPeriod(const SharedLightSettings& s) {
    // The music sets its own pace: a step on every tick shows each analysis frame.
    if (s.mode == SharedMode::Music) return 0;
    // Speeds above kFastestSharedSpeed step at the fastest shared speed.
    return StepPeriod(std::min(s.speed, kFastestSharedSpeed));
}

uint32_t SharedStep(const SharedLightSettings& s, SharedLightRun& run, uint32_t nowMs, const music::Level* music) {
    const uint8_t b = BrightnessOf(s.brightness);
    switch (s.mode) {
    case SharedMode::Music: {
        if (!music) return 0;
        const uint8_t level = Scale(b, MusicPulse(*music));
        // When the pulse scales brightness down to zero, this returns 0 (dark) instead of a colour
        // packed with brightness zero.
        return level ? PackLed(s.multiColor ? MusicBandColour(music->strongest) : s.colour, level) : 0;
    }
    case SharedMode::Breathing: {
        run.breathingStep = Advance(s.direction, 128, run.breathingStep, 1);
        // The wheel moves on at the start of each breath (steps 0 and 1 both count).
        if (s.multiColor && run.breathingStep <= 1) run.colourIndex = Advance(1, kWheelColours, run.colourIndex, 16);
        const Rgb c = s.multiColor ? kColourWheel[run.colourIndex] : s.colour;
        // breathingStep is masked to 0..127 before it indexes the curve, and the brightness is
        // scaled by curve value / 256.
        return PackLed(c, static_cast<uint8_t>(b * kBreathingCurve[run.breathingStep & 127] / 256));
    }
    case SharedMode::Static: return PackLed(s.colour, b);
    case SharedMode::Blink: {
        const uint8_t speed = std::min(s.speed, kFastestSharedSpeed);
        // Because this is unsigned 32-bit subtraction, the elapsed time stays correct when the
        // millisecond clock wraps.
        if (nowMs - run.lastToggle >= BlinkPeriodMs(speed)) {
            run.blinkOn = !run.blinkOn;
            run.lastToggle = nowMs;
            // Each toggle moves the blink colour 14 wheel entries on, and it restarts at 0 (not at
            // the remainder) once it reaches the wheel's end.
            run.blinkColour = static_cast<uint8_t>(run.blinkColour + 14);
            if (run.blinkColour >= kWheelColours) run.blinkColour = 0;
        }
        if (!run.blinkOn) return 0;
        return PackLed(s.multiColor ? kColourWheel[run.blinkColour] : s.colour, b);
    }
    case SharedMode::Spectrum:
        run.spectrumIndex = Advance(1, kWheelColours, run.spectrumIndex, 1);
        return PackLed(kColourWheel[run.spectrumIndex], b);
    case SharedMode::Off: break;
    }
    return 0;
}

bool SharedPacer::Due(uint64_t nowUs, const SharedLightSettings& s) {
    const uint64_t tick = nowUs / kSharedTickUs;
    bool due;
    // A still mode is due if nothing has been written since Start or Changed, or as the
    // once-a-second refresh. A moving mode is due on a change or once Interval ticks have passed
    // since the last step's tick.
    if (IsStillSharedMode(s.mode)) due = !stillWritten_ || nowUs - lastStepUs_ >= kSharedRefreshUs;
    else due = changed_ || tick >= lastTick_ + Interval(s);
    if (!due) return false;
    // Marking the step done resets all pacing state, so the next Due counts from here. Example:
    // with period 3 and a step at tick 100, tick 103 is the next due one.
    changed_ = false;
    lastTick_ = tick;
    lastStepUs_ = nowUs;
    stillWritten_ = true;
    return true;
}

uint64_t SharedPacer::WaitUs(uint64_t nowUs, const SharedLightSettings& s) const {
    // This mirrors Due. An unwritten still mode or a pending change is due now. Otherwise the due
    // time is the refresh deadline, or the start of tick lastTick_ + Interval. Example: lastTick_
    // 100 with interval 2 gives 102 * 15625 = 1,593,750 µs.
    const uint64_t due = IsStillSharedMode(s.mode) ? (stillWritten_ ? lastStepUs_ + kSharedRefreshUs : nowUs)
                         : changed_                ? nowUs
                                                   : (lastTick_ + Interval(s)) * kSharedTickUs;
    // A due time already past gives 0, so the caller does not sleep.
    return due > nowUs ? due - nowUs : 0;
}

} // namespace lighting
