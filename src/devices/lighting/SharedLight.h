#pragma once
// The shared effect that "same mode" lighting runs across every enrolled
// device: one colour per step, written into every LED. Each family numbers its
// effects differently, so the shared mode is mapped to and from the family's
// effect number here. Plain functions and data; the thread lives elsewhere.
#include "devices/lighting/LightTables.h"
#include "music/MusicLevel.h"

#include <algorithm>
#include <cstdint>
#include <optional>

namespace lighting {

enum class SharedMode : uint8_t { Breathing = 0, Static = 1, Blink = 2, Spectrum = 3, Off = 4, Music = 5 };

// The shared mode of a family's effect number; nothing for an effect the shared
// engine cannot show (the keyboard's waves, a user sequence).
std::optional<SharedMode> SharedModeOf(Family family, uint8_t effect);
// The family's effect number for a shared mode.
uint8_t EffectOf(Family family, SharedMode mode);

// What the user chose on the device the effect was copied from.
struct SharedLightSettings {
    SharedMode mode = SharedMode::Static;
    uint8_t brightness = 4; // level 0..4
    uint8_t speed = 0; // 0..4; a faster device speed counts as 4
    uint8_t direction = 1; // non-zero = forward (breathing only)
    uint8_t multiColor = 0;
    Rgb colour{};
};

// Running state of the shared effect between steps.
struct SharedLightRun {
    uint8_t breathingStep = 0;
    uint8_t colourIndex = 0; // breathing's wheel colour
    uint8_t spectrumIndex = 0;
    uint8_t blinkColour = 0;
    bool blinkOn = false;
    uint32_t lastToggle = 0;
};

// An LED value as the device frames hold it: colour bytes 0..2, brightness byte 3.
constexpr uint32_t PackLed(Rgb c, uint8_t brightness) {
    return c.c0 | (static_cast<uint32_t>(c.c1) << 8) | (static_cast<uint32_t>(c.c2) << 16) |
           (static_cast<uint32_t>(brightness) << 24);
}

// Clock ticks between two steps at the settings' speed.
uint8_t SharedStepPeriod(const SharedLightSettings& s);

// One step of the shared mode: advances run and returns the value for every LED.
// Music pulses with music (every device reads the same level, so all pulse in step);
// without a level it is dark.
uint32_t SharedStep(const SharedLightSettings& s, SharedLightRun& run, uint32_t nowMs,
                    const music::Level* music = nullptr);

// Static and off give the same value every step: once written, nothing is due until the
// settings or the enrolled devices change (or the once-a-second refresh for a device that
// came back).
constexpr bool IsStillSharedMode(SharedMode m) { return m == SharedMode::Static || m == SharedMode::Off; }
inline constexpr uint64_t kSharedTickUs = 15625; // the system tick the step periods count
inline constexpr uint64_t kSharedRefreshUs = 1'000'000;

// When the shared effect's steps fall due, by the clock rather than by counting wake-ups:
// a step every max(period, 1) system ticks on the tick grid, as the tick counting did, so
// the thread can sleep until then.
class SharedPacer {
public:
    void Start(uint64_t nowUs) {
        lastTick_ = nowUs / kSharedTickUs;
        lastStepUs_ = nowUs;
        stillWritten_ = false;
    }
    // New settings, or a device enrolled or left: the next step is due at once in every
    // mode, so a device that just joined shows the shared value now, not at the next step.
    void Changed() {
        stillWritten_ = false;
        changed_ = true;
    }
    // True when a step is due at nowUs; the step is then taken as done.
    bool Due(uint64_t nowUs, const SharedLightSettings& s);
    // Microseconds from nowUs until the next step falls due.
    uint64_t WaitUs(uint64_t nowUs, const SharedLightSettings& s) const;

private:
    uint64_t Interval(const SharedLightSettings& s) const { return std::max<uint64_t>(1, SharedStepPeriod(s)); }
    uint64_t lastTick_ = 0;
    uint64_t lastStepUs_ = 0;
    bool stillWritten_ = false;
    bool changed_ = false;
};

} // namespace lighting
