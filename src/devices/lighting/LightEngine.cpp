/*
 * Runs one pass of the lighting thread. StepPacer ticks a StepClock and picks either the user
 * sequence or, once enough ticks have gathered for the speed, an effect step. LightingEngine runs
 * that choice against its own EffectState, sending effect numbers through RunEffectStep to the
 * family's effect functions. FrameToWire and WireBytes turn the frame into brightness-scaled bytes
 * for streaming.
 */
#include "devices/lighting/LightEngine.h"

#include <algorithm>

namespace lighting {

void StepClock::Reset() {
    count_ = 0;
    haveLast_ = false;
}

// In Passes mode every call counts. In clock mode the first call only records the time; later
// calls count once the clock has moved more than 1 ms since the last counted tick, and the
// unsigned difference stays right across clock wrap.
void StepClock::Tick(uint32_t nowMs) {
    if (mode_ == TickMode::Passes) {
        ++count_;
        return;
    }
    if (!haveLast_) {
        haveLast_ = true;
        lastMs_ = nowMs;
        return;
    }
    if (nowMs - lastMs_ > 1) {
        ++count_;
        lastMs_ = nowMs;
    }
}

bool StepClock::TakeIfDue(uint8_t speed) {
    // Speeds 5..14 have period 0, so a step is due on every pass. Speed 0 needs 28 ticks, and an
    // out-of-range speed uses speed 4's 7 ticks.
    if (count_ < StepPeriod(speed)) return false;
    count_ = 0;
    return true;
}

bool RunEffectStep(Family f, uint8_t effect, std::span<LedEntry> frame, EffectState& s, const LightRecord& li,
                   uint32_t nowMs) {
    const FamilyLighting& fl = LightingOf(f);
    // Sequence numbers are filtered out here, so effect 5 on the pad and headset never reaches the
    // mouse ripple below.
    if (IsSequenceEffect(f, effect) || fl.ownEffectSteps) return false;
    switch (effect) {
    case 0:
        switch (fl.wave) {
        case WaveStyle::Mouse: EffectWave(frame, s, li); break;
        case WaveStyle::Pad: EffectPadWave(frame, s, li); break;
        case WaveStyle::Headset: EffectHeadsetWave(frame, s, li); break;
        }
        return true;
    case 1: EffectSpectrum(frame, s, li); return true;
    case 2: EffectBreathing(frame, s, li); return true;
    case 3: EffectStatic(frame, li); return true;
    case 4: EffectBlink(frame, s, li, nowMs); return true;
    case 5: EffectRipple(frame, s, li); return true; // mouse only; 5 is a sequence elsewhere
    case 6:
        if (fl.fourColour) EffectBreathingFour(frame, s, li);
        else EffectRingRipple(frame, s, li);
        return true;
    case 7:
        if (fl.fourColour) EffectBlinkFour(frame, s, li, nowMs);
        else EffectPairs(frame, s, li);
        return true;
    case 8: EffectOff(frame); return true;
    default: return false;
    }
}

LightPass StepPacer::Pass(uint8_t effect, uint8_t speed, uint32_t nowMs) {
    clock_.Tick(nowMs);
    LightPass p;
    p.effect = effect;
    p.speed = speed;
    // Sequence passes tick but never take the count, so a later effect steps at once if the count
    // already reaches its period.
    if (IsSequenceEffect(family_, effect)) p.sequence = true;
    else p.effectStep = clock_.TakeIfDue(speed);
    return p;
}

LightingEngine::LightingEngine(Family family) : family_(family), pacer_(family) { SeedKeyRing(family_, state_.keys); }

bool LightingEngine::Run(const LightPass& pass, std::span<LedEntry> frame, const LightRecord& light,
                         std::span<const SequenceStep> steps, uint32_t nowMs) {
    if (pass.sequence) {
        RunLightSequence(frame, steps, state_.sequence, light.speed, nowMs);
        return true;
    }
    if (!pass.effectStep) return false;
    return RunEffectStep(family_, pass.effect, frame, state_, light, nowMs);
}

bool LightingEngine::Pass(std::span<LedEntry> frame, uint8_t effect, uint8_t speed, const LightRecord& light,
                          std::span<const SequenceStep> steps, uint32_t nowMs) {
    return Run(pacer_.Pass(effect, speed, nowMs), frame, light, steps, nowMs);
}

size_t FrameToWire(std::span<const LedEntry> frame, std::span<uint8_t> out, uint8_t maxComponent) {
    for (size_t i = 0; i < frame.size(); ++i) {
        // Skipped LEDs leave their bytes in out untouched. Example: component 200 at brightness
        // 128 gives (200 × 128) >> 8 = 100.
        if (i == kFillerLed || 3 * i + 2 >= out.size()) continue;
        const LedEntry& e = frame[i];
        for (size_t c = 0; c < 3; ++c) out[3 * i + c] = std::min(Scale(e[c], e[3]), maxComponent);
    }
    return std::min(frame.size() * 3, out.size());
}

std::vector<uint8_t> WireBytes(std::span<const LedEntry> frame) {
    // Zero-filled, so the filler LED's bytes stream as 0.
    std::vector<uint8_t> out(std::min(frame.size() * 3, kStreamBufferSize), 0);
    FrameToWire(frame, out);
    return out;
}

} // namespace lighting
