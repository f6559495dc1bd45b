#pragma once
// The lighting thread's work for one pass, without the thread: the tick count
// that decides when an effect step is due, the effect dispatch by number, and
// the frame-to-wire conversion. The device thread owns one pacer (or a whole
// LightingEngine), calls it with the clock and holds its own locks around it.
#include "devices/FamilyViews.h"
#include "devices/lighting/LightEffects.h"
#include "devices/lighting/MusicEffects.h"

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace lighting {

constexpr TickMode TickModeOf(Family f) { return LightingOf(f).tick; }

class StepClock {
public:
    explicit StepClock(TickMode mode) : mode_(mode) {}

    // Thread start: the count restarts at 0.
    void Reset();
    // One thread pass at clock time nowMs.
    void Tick(uint32_t nowMs);
    // True when a step at this speed is due; the count then restarts.
    bool TakeIfDue(uint8_t speed);
    uint32_t Count() const { return count_; }

private:
    TickMode mode_;
    uint32_t count_ = 0;
    uint32_t lastMs_ = 0;
    bool haveLast_ = false;
};

// Effect numbers without a step-period row run the user sequence on every pass
// instead of a step: mouse above 8, keyboard above 24, pad and headset 5 and above 8.
// Music is no sequence: it is paced like the effects and shows the newest level.
constexpr bool IsSequenceEffect(Family f, uint8_t effect) {
    const FamilyLighting& l = LightingOf(f);
    return !IsMusicEffect(effect) && (effect >= l.effectRows || (l.slot5IsSequence && effect == 5));
}

// What one pass of the lighting thread runs.
struct LightPass {
    bool effectStep = false; // the effect's step is due
    bool sequence = false; // the effect is a sequence: run it on every pass
    uint8_t effect = 0;
    uint8_t speed = 0;
};

// The lighting thread's pacing: one StepClock and the family's sequence numbers.
class StepPacer {
public:
    explicit StepPacer(Family family) : family_(family), clock_(TickModeOf(family)) {}
    // One pass at clock time nowMs for the effect and speed of the device's block mirror.
    LightPass Pass(uint8_t effect, uint8_t speed, uint32_t nowMs);
    void Reset() { clock_.Reset(); }
    Family GetFamily() const { return family_; }
    const StepClock& Clock() const { return clock_; }

private:
    Family family_;
    StepClock clock_;
};

// Runs the family's effect step for a numbered effect (false for a sequence
// number, and for the keyboard, whose effects live with the keyboard).
bool RunEffectStep(Family f, uint8_t effect, std::span<LedEntry> frame, EffectState& s, const LightRecord& li,
                   uint32_t nowMs);

class LightingEngine {
public:
    explicit LightingEngine(Family family);

    Family GetFamily() const { return family_; }
    EffectState& State() { return state_; }
    const EffectState& State() const { return state_; }
    const StepClock& Clock() const { return pacer_.Clock(); }

    // At thread start.
    void Restart() { pacer_.Reset(); }
    // The effect number changed: levels and ring start over from the seed flag.
    void OnEffectChanged() { SeedKeyRing(family_, state_.keys); }

    // Runs what a pass asks for: the sequence, or the effect step when one is due.
    // True when the frame was recomputed.
    bool Run(const LightPass& pass, std::span<LedEntry> frame, const LightRecord& light,
             std::span<const SequenceStep> steps, uint32_t nowMs);

    // One pass of the lighting thread: count the tick, then run the sequence
    // (every pass) or the effect step when it is due. effect and speed come from
    // the device's block mirror, light is the lighting record the steps use.
    // Returns true when the frame was recomputed.
    bool Pass(std::span<LedEntry> frame, uint8_t effect, uint8_t speed, const LightRecord& light,
              std::span<const SequenceStep> steps, uint32_t nowMs);

    // Per-LED passes over the device's records (pad, headset, keyboard).
    void RunLedPasses(std::span<LedEntry> frame, std::span<const LightRecord> records, uint32_t nowMs, bool reset) {
        lighting::RunLedPasses(frame, records, state_, nowMs, reset);
    }

private:
    Family family_;
    StepPacer pacer_;
    EffectState state_;
};

// The streamed form of a frame holds at most this many bytes.
inline constexpr size_t kStreamBufferSize = 512;

// The bytes streamed for a frame: components scaled by brightness (bits 8..15 of
// the product), limited to maxComponent, LED i at 3i..3i+2. The keyboard's filler
// LED 126 is never written, nor any LED whose bytes would fall past `out`.
// Returns the byte count for the frame's LEDs (LED count × 3, capped at out.size()).
size_t FrameToWire(std::span<const LedEntry> frame, std::span<uint8_t> out, uint8_t maxComponent = 255);

// FrameToWire into a fresh buffer of LED count × 3 bytes, at most kStreamBufferSize.
std::vector<uint8_t> WireBytes(std::span<const LedEntry> frame);

// Colour an LED button shows for a frame entry, as 0x00RRGGBB: each LED in its
// own colour (entry bytes 0, 1, 2 are red, green, blue).
constexpr uint32_t ButtonColour(const LedEntry& e) {
    return static_cast<uint32_t>(e[0]) << 16 | static_cast<uint32_t>(e[1]) << 8 | static_cast<uint32_t>(e[2]);
}

} // namespace lighting
