/*
 * Computes lighting frames. Each function fills a span of LedEntry values (three colour bytes and
 * a brightness) for one step, keeping its position in EffectState or SequenceState between calls.
 * Whole-frame effects walk the colour wheel or the breathing curve with Advance. The ripple, pair
 * and ring effects light LEDs by a KeyLevels array: TriggerKeyLevels sets levels from a rotating
 * ring, and DecayKeyLevel lowers them on each call. The per-LED passes then overwrite LEDs whose
 * own record names a mode, and RunLightSequence plays a timed list of records.
 */
#include "devices/lighting/LightEffects.h"

#include "devices/FamilyViews.h"

#include <algorithm>

namespace lighting {

namespace {

void Put(LedEntry& e, Rgb c, uint8_t brightness) { e = {c.c0, c.c1, c.c2, brightness}; }

void Fill(std::span<LedEntry> frame, Rgb c, uint8_t brightness) {
    for (LedEntry& e : frame) Put(e, c, brightness);
}

// Reads back the colour already in the frame, so a multi-colour level effect can keep an LED's
// current colour.
Rgb ColourOf(const LedEntry& e) { return {e[0], e[1], e[2]}; }

// Effect numbers the level effects decay with (they pick the small-level step).
constexpr uint8_t kMouseRippleEffect = 5;
// These are passed to DecayedLevel as the mode, choosing how each level effect's levels fall.
constexpr uint8_t kRingRippleEffect = 6;
constexpr uint8_t kPairsEffect = 7;

} // namespace

// When direction is non-zero the value counts up and wraps to 0 on reaching limit (limit 128: 127
// becomes 0). When counting down, the uint8_t underflow below 0 gives a value of at least limit,
// which maps to limit - increment (0 becomes 127 with increment 1).
uint8_t Advance(uint8_t direction, uint8_t limit, uint8_t value, uint8_t increment) {
    if (direction != 0) {
        const uint8_t v = static_cast<uint8_t>(value + increment);
        return v >= limit ? 0 : v;
    }
    const uint8_t v = static_cast<uint8_t>(value - increment);
    return v >= limit ? static_cast<uint8_t>(limit - increment) : v;
}

// --- shared effects -------------------------------------------------------------

void EffectBreathing(std::span<LedEntry> frame, EffectState& s, const LightRecord& li) {
    s.step = Advance(li.direction, 128, s.step, 1);
    // A step of 0 marks a finished breath in either direction, so the wheel moves 16 entries once
    // per breath.
    if (s.step == 0) {
        s.colour = static_cast<uint8_t>(s.colour + 16);
        if (s.colour > kWheelColours) s.colour = 0;
    }
    const Rgb c = li.multiColor ? kColourWheel[s.colour] : RecordColour(li);
    Fill(frame, c, Scale(kBreathingCurve[s.step & 127], BrightnessOf(li.brightness)));
}

void EffectBreathingFour(std::span<LedEntry> frame, EffectState& s, const LightRecord& li) {
    // The colour index may still hold a wheel index from another effect.
    if (s.colour > 3) s.colour = 0;
    s.step = Advance(li.direction, 128, s.step, 1);
    // The four colours cycle 0..3, one per completed breath.
    if (s.step == 0) s.colour = static_cast<uint8_t>((s.colour + 1) & 3);
    Fill(frame, kFourColours[s.colour], Scale(kBreathingCurve[s.step & 127], BrightnessOf(li.brightness)));
}

void EffectStatic(std::span<LedEntry> frame, const LightRecord& li) {
    Fill(frame, RecordColour(li), BrightnessOf(li.brightness));
}

void EffectSpectrum(std::span<LedEntry> frame, EffectState& s, const LightRecord& li) {
    // One wheel entry per step, with the whole frame in the same colour.
    s.step = Advance(li.direction, kWheelColours, s.step, 1);
    Fill(frame, kColourWheel[s.step], BrightnessOf(li.brightness));
}

void EffectBlink(std::span<LedEntry> frame, EffectState& s, const LightRecord& li, uint32_t nowMs) {
    // Unsigned subtraction keeps the elapsed time correct when the millisecond clock wraps.
    if (nowMs - s.lastToggle >= BlinkPeriodMs(li.speed)) {
        s.blinkOn ^= 1;
        s.lastToggle = nowMs;
        // The wheel index moves 16 entries on every toggle, on and off alike, and restarts at 0
        // once it runs past the wheel.
        s.step = static_cast<uint8_t>(s.step + 16);
        if (s.step >= kWheelColours) s.step = 0;
    }
    // The off phase blanks both colour and brightness through EffectOff.
    if (!s.blinkOn) return EffectOff(frame);
    Fill(frame, li.multiColor ? kColourWheel[s.step] : RecordColour(li), BrightnessOf(li.brightness));
}

void EffectBlinkFour(std::span<LedEntry> frame, EffectState& s, const LightRecord& li, uint32_t nowMs) {
    if (s.step > 3) s.step = 0;
    if (nowMs - s.lastToggle >= BlinkPeriodMs(li.speed)) {
        s.blinkOn ^= 1;
        s.lastToggle = nowMs;
        s.step = static_cast<uint8_t>((s.step + 1) & 3);
    }
    if (!s.blinkOn) return EffectOff(frame);
    Fill(frame, kFourColours[s.step], BrightnessOf(li.brightness));
}

void EffectOff(std::span<LedEntry> frame) { std::fill(frame.begin(), frame.end(), LedEntry{0, 0, 0, 0}); }

// --- mouse ----------------------------------------------------------------------

void EffectWave(std::span<LedEntry> frame, EffectState& s, const LightRecord& li) {
    s.step = Advance(li.direction, kWheelColours, s.step, 1);
    const uint8_t b = BrightnessOf(li.brightness);
    // LED i shows wheel entry step + 1 + 7i, before wrapping. At step 10, LEDs 0, 1 and 2 take
    // entries 11, 18 and 25.
    unsigned c = s.step + 1u;
    if (c >= kWheelColours) c = 0;
    for (LedEntry& e : frame) {
        Put(e, kColourWheel[c], b);
        c = (c + 7) % kWheelColours;
    }
}

void EffectRipple(std::span<LedEntry> frame, EffectState& s, const LightRecord& li) {
    s.step = Advance(li.direction, kWheelColours, s.step, 1);
    // Each call raises the levels of the marked ring slots, moves the ring one slot, then decays
    // every group's level once before drawing it.
    TriggerKeyLevels(Family::Mouse, s.keys, frame.size());
    ShiftKeyLevels(s.keys, li.direction);
    const uint8_t b = BrightnessOf(li.brightness);
    for (size_t g = 0; g < kMouseLedGroups.size(); ++g) {
        DecayKeyLevel(s.keys, g, kMouseRippleEffect);
        Rgb c = RecordColour(li);
        if (li.multiColor) {
            // In multi-colour the shared step moves 12 entries per group, so the groups differ in
            // colour and the step carried into the next call has moved as well.
            s.step = static_cast<uint8_t>((s.step + 12) % kWheelColours);
            c = kColourWheel[s.step];
        }
        const uint8_t bright = Scale(b, s.keys.level[g]);
        for (uint8_t led : kMouseLedGroups[g]) {
            // Entries that are kNoLed or past the frame are skipped.
            if (led != kNoLed && led < frame.size()) Put(frame[led], c, bright);
        }
    }
}

// --- mouse pad and headset ------------------------------------------------------

void EffectPadWave(std::span<LedEntry> frame, EffectState& s, const LightRecord& li) {
    const uint8_t b = BrightnessOf(li.brightness);
    if (li.multiColor) {
        s.step = Advance(li.direction, kWheelColours, s.step, 1);
        // This uses the same spread as the mouse wave, 7 wheel entries per LED.
        for (size_t i = 0; i < frame.size(); ++i) Put(frame[i], kColourWheel[(s.step + 1 + 7 * i) % kWheelColours], b);
    } else {
        // In single colour the step walks the short brightness curve, and LED i reads it 7 entries
        // further on, so the brightness ripples along the pad.
        s.step = Advance(li.direction, kShortCurveSteps, s.step, 1);
        for (size_t i = 0; i < frame.size(); ++i)
            Put(frame[i], RecordColour(li), Scale(b, kShortCurve[(s.step + 1 + 7 * i) % kShortCurveSteps]));
    }
}

void EffectHeadsetWave(std::span<LedEntry> frame, EffectState& s, const LightRecord& li) {
    const uint8_t b = BrightnessOf(li.brightness);
    if (li.multiColor) {
        s.step = Advance(li.direction, kWheelColours, s.step, 1);
        // The headset spreads colours 16 entries per LED. In single colour its step moves 3 curve
        // entries per call and the LEDs sit 10 entries apart.
        for (size_t i = 0; i < frame.size(); ++i) Put(frame[i], kColourWheel[(s.step + 1 + 16 * i) % kWheelColours], b);
    } else {
        s.step = Advance(li.direction, kShortCurveSteps, s.step, 3);
        for (size_t i = 0; i < frame.size(); ++i)
            Put(frame[i], RecordColour(li), Scale(b, kShortCurve[(s.step + 10 * i) % kShortCurveSteps]));
    }
}

namespace {

// The pad and headset show position p with level[p + 1], the level their
// trigger sets for it, so every position can light; "the level of LED 0" is
// therefore level[1] and that of the last LED level[ledCount]. The last level
// shown has no position of its own to decay it, so it decays after the loop;
// otherwise it would stay at full once triggered.
constexpr size_t kShowOffset = 1;

// Chooses the level that decides whether multi-colour keeps the frame's colour: level[1] (LED 0)
// when counting up, level[ledCount] (the last LED) when counting down.
size_t SelfColourLevel(uint8_t direction, size_t ledCount) { return direction ? 1 : ledCount; }

// Levels past the array read as 0, so they count as dark and never trigger the colour hold.
uint8_t LevelAt(const KeyLevels& k, size_t i) { return i < k.level.size() ? k.level[i] : 0; }

} // namespace

void EffectPairs(std::span<LedEntry> frame, EffectState& s, const LightRecord& li) {
    s.step = Advance(li.direction, kWheelColours, s.step, 1);
    // The ring triggers and moves only on every second call, half the rate of the colour step.
    s.pairCalls = static_cast<uint8_t>(s.pairCalls + 1);
    if (s.pairCalls % 2 == 0) {
        TriggerKeyLevels(Family::Pad, s.keys, frame.size());
        // Only the first 8 ring slots rotate; direction 0 moves the marks towards higher slots.
        RotateRing(s.keys, 8, li.direction == 0);
    }
    const size_t selfLevel = SelfColourLevel(li.direction, frame.size());
    const uint8_t b = BrightnessOf(li.brightness);
    for (size_t k = 0; k < kPadLedPairs.size(); ++k) {
        // This decays level k but shows level k + 1. Together with the decay after the loop, each
        // of levels 0 through the pair count falls once per call.
        DecayKeyLevel(s.keys, k, kPairsEffect);
        const uint8_t first = kPadLedPairs[k][0];
        Rgb c = RecordColour(li);
        if (li.multiColor) {
            s.step = static_cast<uint8_t>(s.step + 12);
            c = kColourWheel[s.step % kWheelColours];
            // While the chosen level is lit, the pair keeps the colour the frame already holds at
            // its first LED instead of taking the wheel's colour.
            if (LevelAt(s.keys, selfLevel) != 0 && first < frame.size()) c = ColourOf(frame[first]);
        }
        const uint8_t bright = Scale(b, LevelAt(s.keys, k + kShowOffset));
        for (uint8_t led : kPadLedPairs[k]) {
            if (led < frame.size()) Put(frame[led], c, bright);
        }
    }
    DecayKeyLevel(s.keys, kPadLedPairs.size(), kPairsEffect);
}

void EffectRingRipple(std::span<LedEntry> frame, EffectState& s, const LightRecord& li) {
    s.step = Advance(li.direction, kWheelColours, s.step, 1);
    s.pairCalls = static_cast<uint8_t>(s.pairCalls + 1);
    if (s.pairCalls % 2 == 0) {
        TriggerKeyLevels(Family::Pad, s.keys, frame.size());
        ShiftKeyLevels(s.keys, li.direction);
    }
    // Bounded by the frame and one below the level count, so both frame[i] and level i + 1 stay in
    // range.
    const size_t count = std::min(frame.size(), kKeyLevelCount - 1);
    const size_t selfLevel = SelfColourLevel(li.direction, count);
    const uint8_t b = BrightnessOf(li.brightness);
    for (size_t i = 0; i < count; ++i) {
        DecayKeyLevel(s.keys, i, kRingRippleEffect);
        Rgb c = RecordColour(li);
        if (li.multiColor) {
            s.step = static_cast<uint8_t>(s.step + 12);
            c = kColourWheel[s.step % kWheelColours];
            // The same colour hold as the pairs, read from this LED's own entry.
            if (LevelAt(s.keys, selfLevel) != 0) c = ColourOf(frame[i]);
        }
        Put(frame[i], c, Scale(b, LevelAt(s.keys, i + kShowOffset)));
    }
    DecayKeyLevel(s.keys, count, kRingRippleEffect);
}

// --- key levels -----------------------------------------------------------------

void TriggerKeyLevels(Family family, KeyLevels& k, size_t ledCount) {
    // Ring-from-zero families map ring slots 0..8 directly to levels 0..8 and ignore the LED
    // count.
    if (LightingOf(family).ringFromZero) {
        for (size_t i = 0; i < 9; ++i)
            if (k.ring[i]) k.level[i] = 255;
        return;
    }
    // Other families map slot i + 1 to level i + 1. The bound keeps i + 1 inside both arrays and
    // within the frame's LEDs; for example, 4 LEDs set levels 1..4 at most.
    const size_t n = std::min({ledCount, kKeyLevelCount - 1, kRingSize - 1});
    for (size_t i = 0; i < n; ++i)
        if (k.ring[i + 1]) k.level[i + 1] = 255;
}

void RotateRing(KeyLevels& k, size_t count, bool towardsHigher) {
    count = std::min(count, k.ring.size());
    if (count < 2) return;
    const auto first = k.ring.begin();
    // Towards higher, each mark moves up one slot and the last slot wraps to 0, so {1, 0, 0}
    // becomes {0, 1, 0}. Otherwise the marks move the opposite way.
    if (towardsHigher) std::rotate(first, first + (count - 1), first + count);
    else std::rotate(first, first + 1, first + count);
}

void ShiftKeyLevels(KeyLevels& k, uint8_t direction) { RotateRing(k, kRingSize, direction != 0); }

void DecayKeyLevel(KeyLevels& k, size_t index, uint8_t mode) {
    if (index < k.level.size()) k.level[index] = DecayedLevel(k.level[index], mode);
}

void ClearKeyLevels(KeyLevels& k) {
    k.level.fill(0);
    k.ring.fill(0);
}

void SeedKeyRing(Family family, KeyLevels& k) {
    ClearKeyLevels(k);
    // Places one mark, in the first slot that TriggerKeyLevels reads for this family.
    k.ring[LightingOf(family).ringFromZero ? 0 : 1] = 1;
}

// --- per-LED passes -------------------------------------------------------------

namespace {

template <typename Fn>
void ForMode(std::span<LedEntry> frame, std::span<const LightRecord> records, EffectState& s, uint8_t mode, bool reset,
             Fn&& fn) {
    // Only LEDs covered by the frame, the records and the state are visited; the rest keep what
    // the effect drew.
    const size_t n = std::min({frame.size(), records.size(), s.leds.size()});
    for (size_t i = 0; i < n; ++i) {
        const LightRecord& r = records[i];
        if (!r.valid || r.mode != mode) continue;
        // Reset restarts the LED's state and takes its blink period and cycle length from the
        // record's speed. Without a reset, those values stay as they were last set, even if the
        // speed changes.
        if (reset) {
            s.leds[i] = LedState{};
            s.leds[i].blinkPeriodMs = BlinkPeriodMs(r.speed);
            s.leds[i].cycleLimit = StepPeriod(r.speed);
        }
        fn(frame[i], r, s.leds[i]);
    }
}

} // namespace

void ApplyLedBreathing(std::span<LedEntry> frame, std::span<const LightRecord> records, EffectState& s, bool reset) {
    ForMode(frame, records, s, kLedBreathing, reset, [](LedEntry& e, const LightRecord& r, LedState& st) {
        // The step moves speed + 4 per pass, so at speed 0 a breath takes 32 passes; each restart
        // moves the wheel one entry.
        st.step = static_cast<uint8_t>(st.step + r.speed + 4);
        if (st.step >= 128) {
            st.step = 0;
            st.colour = static_cast<uint8_t>(st.colour + 1);
            if (st.colour > kWheelColours) st.colour = kWheelColours - 1;
        }
        const Rgb c = r.multiColor ? kColourWheel[st.colour] : RecordColour(r);
        Put(e, c, Scale(kBreathingCurve[st.step], BrightnessOf(r.brightness)));
    });
}

void ApplyLedStatic(std::span<LedEntry> frame, std::span<const LightRecord> records, EffectState& s, bool reset) {
    ForMode(frame, records, s, kLedStatic, reset,
            [](LedEntry& e, const LightRecord& r, LedState&) { Put(e, RecordColour(r), BrightnessOf(r.brightness)); });
}

void ApplyLedBlink(std::span<LedEntry> frame, std::span<const LightRecord> records, EffectState& s, uint32_t nowMs,
                   bool reset) {
    ForMode(frame, records, s, kLedBlink, reset, [nowMs](LedEntry& e, const LightRecord& r, LedState& st) {
        // This uses the same wrap-safe timing as the whole-frame blink, but with the period stored
        // at reset; the wheel moves 14 entries per toggle.
        if (nowMs - st.lastToggle >= st.blinkPeriodMs) {
            st.blinkOn ^= 1;
            st.lastToggle = nowMs;
            st.colour = static_cast<uint8_t>(st.colour + 14);
            if (st.colour >= kWheelColours) st.colour = 0;
        }
        if (!st.blinkOn) {
            e = {0, 0, 0, 0};
            return;
        }
        Put(e, r.multiColor ? kColourWheel[st.colour] : RecordColour(r), BrightnessOf(r.brightness));
    });
}

void ApplyLedCycle(std::span<LedEntry> frame, std::span<const LightRecord> records, EffectState& s, bool reset) {
    ForMode(frame, records, s, kLedCycle, reset, [](LedEntry& e, const LightRecord& r, LedState& st) {
        st.counter = static_cast<uint8_t>(st.counter + 1);
        // The LED spends cycleLimit passes on each wheel entry; a limit of 0 or 1 moves one entry
        // every pass.
        if (st.counter >= st.cycleLimit) {
            st.counter = 0;
            st.colour = static_cast<uint8_t>(st.colour + 1);
            if (st.colour >= kWheelColours) st.colour = 0;
        }
        Put(e, kColourWheel[st.colour], BrightnessOf(r.brightness));
    });
}

void ApplyLedOff(std::span<LedEntry> frame, std::span<const LightRecord> records, EffectState& s, bool reset) {
    ForMode(frame, records, s, kLedOff, reset, [](LedEntry& e, const LightRecord&, LedState&) { e = {0, 0, 0, 0}; });
}

void RunLedPasses(std::span<LedEntry> frame, std::span<const LightRecord> records, EffectState& s, uint32_t nowMs,
                  bool reset) {
    // Each record names one mode, so at most one pass writes any LED; LEDs with other modes or
    // invalid records keep the effect's output.
    ApplyLedBreathing(frame, records, s, reset);
    ApplyLedStatic(frame, records, s, reset);
    ApplyLedCycle(frame, records, s, reset);
    ApplyLedBlink(frame, records, s, nowMs, reset);
    ApplyLedOff(frame, records, s, reset);
}

// --- sequences ------------------------------------------------------------------

void RunLightSequence(std::span<LedEntry> frame, std::span<const SequenceStep> steps, SequenceState& q,
                      uint8_t deviceSpeed, uint32_t nowMs) {
    // The first call starts the clock for the first step.
    if (!q.started) {
        q.started = true;
        q.stepStart = nowMs;
    }
    // An index past the end of the list restarts at step 0.
    if (q.index >= steps.size()) q.index = 0;
    if (steps.empty()) return EffectOff(frame);
    const SequenceStep step = steps[q.index];
    const LightRecord& l = step.light;

    q.pass = static_cast<uint8_t>(q.pass + 1);
    const uint8_t b = BrightnessOf(l.brightness);
    const uint8_t p = StepPeriod(l.speed);
    // pass counts the calls since the mode last advanced; the StepPeriod of the step's own speed
    // sets how many calls are needed before it is due.
    const bool due = q.pass >= p;

    switch (static_cast<SequenceMode>(l.mode)) {
    case SequenceMode::Breathing: // nothing advances a wheel index here, so multi-colour shows entry 0
        if (due) {
            q.pass = 0;
            q.m = static_cast<uint8_t>(q.m + 1);
            if (q.m > 127) q.m = 0;
            // The frame is refilled only on due calls; other calls leave it as it was.
            Fill(frame, l.multiColor ? kColourWheel[0] : RecordColour(l), Scale(kBreathingCurve[q.m], b));
        }
        break;
    case SequenceMode::Static:
        if (due) {
            q.pass = 0;
            q.m = static_cast<uint8_t>(q.m + 1);
            // Here m only counts 0..8; the fill uses the record's colour and brightness alone.
            if (q.m > 8) q.m = 0;
            Fill(frame, RecordColour(l), b);
        }
        break;
    case SequenceMode::Blink: // timed by the device's own speed
        q.m = static_cast<uint8_t>(q.m + 1);
        if (q.m >= 128) q.m = 0;
        if (due) q.pass = 0;
        // Blink toggles on the device speed's period, not the step's, and takes its wheel colour
        // 14 entries past m at each toggle.
        if (nowMs - q.lastToggle >= BlinkPeriodMs(deviceSpeed)) {
            q.blinkOn ^= 1;
            q.lastToggle = nowMs;
            q.blinkColour = static_cast<uint8_t>(q.m + 14);
        }
        if (q.blinkOn) Fill(frame, l.multiColor ? kColourWheel[q.blinkColour] : RecordColour(l), b);
        else EffectOff(frame);
        break;
    // Hold leaves the frame untouched.
    case SequenceMode::Hold: break;
    case SequenceMode::Wave: {
        if (due) {
            q.pass = 0;
            q.m = static_cast<uint8_t>(q.m + 1);
            if (q.m >= kWheelColours) q.m = 0;
        }
        unsigned d;
        // The start index is m + 1 when counting up (wrapping to 0) and kWheelColours - m when
        // counting down, so m = 0 starts at the last wheel entry.
        if (l.direction == 0) d = q.m + 1u >= kWheelColours ? 0 : q.m + 1u;
        else d = q.m == 0 ? kWheelColours - 1 : kWheelColours - q.m;
        for (LedEntry& e : frame) {
            // Multi-colour uses d before adding 12 and single colour uses it after, so in single
            // colour the first LED reads the curve 12 entries on.
            if (l.multiColor) {
                Put(e, kColourWheel[d], b);
                d = (d + 12) % kWheelColours;
            } else {
                // Modulo keeps start indexes 180..191 inside the 96-entry curve.
                d = (d + 12) % kShortCurveSteps;
                Put(e, RecordColour(l), Scale(b, kShortCurve[d]));
            }
        }
        break;
    }
    case SequenceMode::ColourCycle:
        if (due) {
            q.pass = 0;
            q.m = static_cast<uint8_t>(q.m + 1);
            if (q.m >= kWheelColours) q.m = 0;
        }
        Fill(frame, kColourWheel[q.m], b);
        break;
    default: break;
    }

    // A step ends once more than its time has passed since it began. The counters m and pass carry
    // over into the next step, and after the last step the list wraps back to the first.
    if (static_cast<int64_t>(nowMs - q.stepStart) > static_cast<int64_t>(step.time)) {
        q.index = q.index + 1 >= steps.size() ? 0 : q.index + 1;
        q.stepStart = nowMs;
    }
}

} // namespace lighting
