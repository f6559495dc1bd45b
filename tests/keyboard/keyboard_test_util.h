#pragma once
// Fixture of the keyboard effect suites: one state, a full frame, a lighting
// record and a scripted random source that records what it was asked.
#include "devices/keyboard/KeyboardEffects.h"

#include <gtest/gtest.h>

#include <set>
#include <vector>

namespace keyboard_test {

using namespace devices::keyboard;
using lighting::kColourWheel;
using lighting::LedEntry;
using lighting::LedFrame;
using lighting::LightRecord;
using lighting::Rgb;
using lighting::Scale;

inline constexpr Rgb kRecordColour{10, 20, 30};
inline constexpr LedEntry kSentinel{1, 2, 3, 4};

inline LedEntry Entry(Rgb c, uint8_t brightness) { return {c.c0, c.c1, c.c2, brightness}; }

// Hands out the scripted values in turn (0 once they run out) and records each n asked.
struct ScriptedRng {
    std::vector<uint32_t> values;
    size_t next = 0;
    std::vector<uint32_t> asked;
    Rng Source() {
        return [this](uint32_t n) {
            asked.push_back(n);
            return next < values.size() ? values[next++] : 0u;
        };
    }
};

class KeyboardFx : public ::testing::Test {
protected:
    KeyboardEffectState s;
    LedFrame frame = LedFrame(kLedCount, kSentinel);
    LightRecord li = Record(/*brightness*/ 4, /*direction*/ 1, /*multi*/ 0);
    ScriptedRng rng;

    static LightRecord Record(uint8_t brightness, uint8_t direction, uint8_t multi) {
        LightRecord r;
        r.brightness = brightness;
        r.direction = direction;
        r.multiColor = multi;
        r.red = kRecordColour.c0;
        r.green = kRecordColour.c1;
        r.blue = kRecordColour.c2;
        return r;
    }
    uint8_t B() const { return lighting::BrightnessOf(li.brightness); }

    void Start(uint8_t effect) { StartEffect(s, effect, frame, {}); }
    bool Step(uint8_t effect, uint32_t nowMs = 0) { return StepEffect(s, effect, frame, li, nowMs, rng.Source()); }
    void Steps(uint8_t effect, int n) {
        for (int i = 0; i < n; ++i) Step(effect);
    }
    // LEDs whose level rose during one step.
    std::vector<int> LitByStep(uint8_t effect) {
        const auto before = s.level;
        Step(effect);
        std::vector<int> out;
        for (size_t i = 0; i < kLedCount; ++i)
            if (s.level[i] > before[i]) out.push_back(static_cast<int>(i));
        return out;
    }
    // LEDs whose level is not 0.
    std::set<int> Lit() const {
        std::set<int> out;
        for (size_t i = 0; i < kLedCount; ++i)
            if (s.level[i]) out.insert(static_cast<int>(i));
        return out;
    }
};

} // namespace keyboard_test
