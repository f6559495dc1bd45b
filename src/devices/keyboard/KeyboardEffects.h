#pragma once
// The keyboard's 25 lighting effects as a pure core: the effect state, the
// initialisers run when the effect number changes, one step function and the
// key events of the reactive effects. No threads and no I/O: the clock and the
// random source come in as arguments, so tests can pin both.
//
// The device keeps one KeyboardEffectState and calls, from its lighting thread:
//   StartEffect  when the effect number differs from the one last started,
//   KeyEvent     for each queued key event, before the next step,
//   StepEffect   when the pacer says a step is due.
#include "devices/keyboard/KeyboardTables.h"
#include "devices/lighting/LightEffects.h"

#include <array>
#include <cstdint>
#include <functional>
#include <span>

namespace devices::keyboard {

// A random value in 0..n-1. Results outside that range are folded back into it,
// so a careless source can never index past a table.
using Rng = std::function<uint32_t(uint32_t n)>;

// A seeded pseudo-random source for the device. Copies share one generator;
// call it from one thread only (the lighting thread).
Rng MakeRng(uint32_t seed);

// Effect numbers (the lighting record's "SelectItem"). Numbers from
// kEffectCount on are user light sequences, which the device runs itself.
enum Effect : uint8_t {
    kColumnWave = 0,
    kSpectrum = 1,
    kBreathing = 2,
    kStatic = 3,
    kRainbow = 4,
    kCentreRipple = 5,
    kShow = 6,
    kSnake = 7,
    kCustom = 8,
    kStars = 9,
    kRowWave = 10,
    kRandomBreathing = 11,
    kFill = 12,
    kRings = 13,
    kColumnGradient = 14,
    kCornerRipple = 15,
    kPhasedBreathing = 16,
    kBlink = 17,
    kSweep = 18,
    kReactiveRipple = 19,
    kGlowSpread = 20,
    kGlow = 21,
    kBreathingFour = 22,
    kBlinkFour = 23,
    kOff = 24,
};
inline constexpr uint8_t kEffectCount = 25;
constexpr bool IsKeyboardSequence(uint8_t effect) { return effect >= kEffectCount; }

// Key event types as the keyboard reports them.
inline constexpr int kKeyPress = 1;
inline constexpr int kKeyRelease = 2;

// Glow state of a key (effects 20 and 21).
enum KeyGlow : uint8_t { kGlowIdle = 0, kGlowRising = 1, kGlowFalling = 2 };

// One byte per grid column, bit r for row r (bits 6 and 7 lie below the board).
using Plane = std::array<uint8_t, kGridColumns>;
enum PlaneIndex : uint8_t { kPlaneA = 0, kPlaneB = 1, kPlaneC = 2, kPlaneD = 3 };

struct KeyboardEffectState {
    // The step counter (base.step) and what the shared effects 1, 2, 3, 17, 22
    // and 23 remember; base.leds is the per-LED records' state, which changing
    // the effect leaves alone.
    lighting::EffectState base;
    std::array<uint8_t, kLedCount> level{};
    std::array<uint8_t, kLedCount> colour{}; // colour-wheel index per LED
    std::array<uint8_t, kLedCount> second{}; // effect 16's per-LED counter
    std::array<uint8_t, kLedCount> glow{}; // KeyGlow per LED
    std::array<uint8_t, kLedCount> pressed{}; // keys held down (effect 20)
    uint8_t phase = 0; // effects 5 and 6
    // A moves up and left, B up and right, C down and right, D down and left.
    std::array<Plane, 4> planes{};
};

// The effect number changed: clears the effect state (step counter, phase,
// levels, colour indexes, second counters, glow states, pressed flags, planes)
// and runs the new effect's initialiser. For effect 8 the custom colours
// (colours and alpha per LED, in LED order) are copied into the frame first; the
// frame is not touched otherwise.
void StartEffect(KeyboardEffectState& s, uint8_t effect, std::span<lighting::LedEntry> frame,
                 std::span<const lighting::LedEntry> customColours);

// One step of the effect. light is the device's lighting record (brightness,
// direction, multi-colour flag, colour, and the speed for the blinks). Returns
// false, leaving state and frame alone, for a sequence number (above 24).
bool StepEffect(KeyboardEffectState& s, uint8_t effect, std::span<lighting::LedEntry> frame,
                const lighting::LightRecord& light, uint32_t nowMs, const Rng& rng);

// A press (kKeyPress) or release (kKeyRelease) of logical key `key` (0..125) for
// the running effect: 19 seeds the wave planes, 20 spreads a glow over the
// neighbours, 21 glows the key itself; other effects, keys and types are ignored.
void KeyEvent(KeyboardEffectState& s, uint8_t effect, int key, int type);

// Moves all four wave planes one place at once (exposed for tests).
void PropagatePlanes(KeyboardEffectState& s);

} // namespace devices::keyboard
