/*
 * Runs the keyboard's built-in lighting effects on per-LED state. StartEffect clears
 * KeyboardEffectState and seeds whatever the chosen effect needs. KeyEvent feeds key presses into
 * the reactive effects, and StepEffect advances one frame, either here or through the shared
 * lighting effects. Several local effects keep a level per LED that jumps up when the LED is lit
 * and decays each step, and Shade turns that level and a wheel index into a frame entry. The
 * ripple effects move bit planes across the key grid with PropagatePlanes and light every LED
 * their bits cover. Randomness comes only through the Rng argument.
 */
#include "devices/keyboard/KeyboardEffects.h"

#include <algorithm>
#include <memory>
#include <random>

namespace devices::keyboard {

using lighting::Advance;
using lighting::BrightnessOf;
using lighting::kColourWheel;
using lighting::kShortCurve;
using lighting::kShortCurveSteps;
using lighting::kWheelColours;
using lighting::LedEntry;
using lighting::LightRecord;
using lighting::RecordColour;
using lighting::Rgb;
using lighting::Scale;

// Seed 0 is replaced by 1. The engine sits behind a shared_ptr, so every copy of the returned
// function draws from the same sequence. For n == 0 the function returns 0 instead of taking a
// remainder by zero.
Rng MakeRng(uint32_t seed) {
    auto engine = std::make_shared<std::minstd_rand>(seed == 0 ? 1 : seed);
    return [engine](uint32_t n) -> uint32_t { return n == 0 ? 0 : static_cast<uint32_t>((*engine)() % n); };
}

namespace {

// Returns 0 for an empty function or for n == 0. Otherwise the source's answer is reduced modulo
// n, so even a source that ignores n yields an index below n.
uint32_t Random(const Rng& rng, uint32_t n) {
    if (!rng || n == 0) return 0;
    return rng(n) % n;
}

uint8_t RandomColour(const Rng& rng) { return static_cast<uint8_t>(Random(rng, kWheelColours)); }

// Writes colour and brightness as one entry. LEDs past the end of the frame are skipped, so a
// short frame only loses its tail.
void Put(std::span<LedEntry> frame, size_t led, Rgb c, uint8_t brightness) {
    if (led < frame.size()) frame[led] = {c.c0, c.c1, c.c2, brightness};
}

// With multi-colour, each LED's own wheel index picks its colour; otherwise every LED shares the
// record's colour.
Rgb ShadeColour(const KeyboardEffectState& s, size_t led, const LightRecord& li) {
    return li.multiColor ? kColourWheel[s.colour[led]] : RecordColour(li);
}

// The LED's colour at the record's brightness scaled by its level.
void Shade(const KeyboardEffectState& s, std::span<LedEntry> frame, size_t led, const LightRecord& li) {
    Put(frame, led, ShadeColour(s, led, li), Scale(BrightnessOf(li.brightness), s.level[led]));
}

void DecayAndShade(KeyboardEffectState& s, std::span<LedEntry> frame, size_t led, const LightRecord& li,
                   uint8_t effect) {
    // The level falls by the rule DecayedLevel keeps for this effect number before the LED is
    // drawn, so a lit LED fades over the following steps.
    s.level[led] = lighting::DecayedLevel(s.level[led], effect);
    Shade(s, frame, led, li);
}

void DecayAndShadeSnake(KeyboardEffectState& s, std::span<LedEntry> frame, const LightRecord& li, uint8_t effect) {
    // Only LEDs in kSnakeOrder are decayed and drawn; every other entry keeps whatever the frame
    // already held.
    for (uint8_t led : kSnakeOrder) DecayAndShade(s, frame, led, li, effect);
}

void DecayAndShadeAll(KeyboardEffectState& s, std::span<LedEntry> frame, const LightRecord& li, uint8_t effect) {
    for (size_t led = 0; led < kLedCount; ++led) DecayAndShade(s, frame, led, li, effect);
}

// Full level and, with multi-colour, a fresh random colour.
void Light(KeyboardEffectState& s, size_t led, const LightRecord& li, const Rng& rng) {
    // LEDs at or past kLedCount, such as grid cells below the board, are ignored here. This lets
    // the planes and tables name them without a check.
    if (led >= kLedCount) return;
    s.level[led] = 255;
    if (li.multiColor) s.colour[led] = RandomColour(rng);
}

// --- wave planes ------------------------------------------------------------------

uint8_t PlaneUnion(const KeyboardEffectState& s, size_t column) {
    // ORs the column across all four planes, so a set bit r means some wave currently covers row r
    // of that column.
    uint8_t u = 0;
    for (const Plane& p : s.planes) u |= p[column];
    return u;
}

void SeedColumn(KeyboardEffectState& s, size_t column, int bit) {
    if (column >= kGridColumns) return;
    // Sets the bit in each of the four planes, so one seed sends a wave out in all four diagonal
    // directions.
    for (Plane& p : s.planes) p[column] |= static_cast<uint8_t>(1u << bit);
}

// Starts a new wave from the column once the last one has left it.
void ReseedColumn(KeyboardEffectState& s, size_t column, int bit) {
    // Reseeds only when the column's union across the planes equals exactly that one bit; for bit
    // 6 that means 0x40. An empty column, or one holding any other bit, is left alone.
    if (column < kGridColumns && PlaneUnion(s, column) == (1u << bit)) SeedColumn(s, column, bit);
}

void LightPlanes(KeyboardEffectState& s, const LightRecord& li, const Rng& rng) {
    for (size_t c = 0; c < kGridColumns; ++c) {
        // Each bit r set in column c lights kColumnGrid[c][r] at full level; Light drops cells
        // that hold no LED.
        const uint8_t bits = PlaneUnion(s, c);
        for (size_t r = 0; r < kGridRows; ++r)
            if (bits & (1u << r)) Light(s, kColumnGrid[c][r], li, rng);
    }
}

// The wave planes start at the key's grid position, as a key press does.
void SeedAtLed(KeyboardEffectState& s, size_t led) {
    // LEDs without a grid position, or past kLedCount, start no wave.
    if (led >= kLedCount || !kGridPosition[led].valid) return;
    SeedColumn(s, kGridPosition[led].column, kGridPosition[led].row);
}

// --- initialisers -----------------------------------------------------------------

void ColourSpread(KeyboardEffectState& s) {
    uint8_t sum = 0;
    for (uint8_t& c : s.colour) {
        // Adds 33 per LED and takes off kWheelColours whenever the sum goes above it. LED 0 gets
        // 33 and LED 1 gets 66, so neighbouring LEDs start far apart on the wheel.
        sum = static_cast<uint8_t>(sum + 33);
        if (sum > kWheelColours) sum = static_cast<uint8_t>(sum - kWheelColours);
        c = sum;
    }
}

void PhaseLevels(KeyboardEffectState& s) {
    for (size_t c = 0; c < kGridColumns; ++c)
        for (size_t r = 0; r < kPhaseRows; ++r) {
            const uint8_t led = kPhaseGrid[c][r];
            if (led >= kLedCount) continue;
            // Starting levels come from kPhaseLevels, read six entries per column. The wheel index
            // steps by 7 per column.
            s.level[led] = kPhaseLevels[6 * c + r];
            s.colour[led] = static_cast<uint8_t>(7 * c);
        }
}

void PhaseSeconds(KeyboardEffectState& s) {
    for (size_t c = 0; c < kGridColumns; ++c) {
        // Column c starts at 192 − 8c, and each row steps 35 lower. When that would wrap below
        // zero, 98 is taken off instead and the byte wraps. Column 0 thus gives 157, 122, 87, 52,
        // 17 and then 175.
        uint8_t a = static_cast<uint8_t>(192 - 8 * c);
        for (size_t r = 0; r < kPhaseRows; ++r) {
            const uint8_t next = static_cast<uint8_t>(a - 35);
            a = next >= 192 ? static_cast<uint8_t>(a - 98) : next;
            const uint8_t led = kPhaseGrid[c][r];
            if (led >= kLedCount) continue;
            s.second[led] = a;
            s.colour[led] = static_cast<uint8_t>(7 * c);
        }
    }
}

// --- steps ------------------------------------------------------------------------

// Effects 0 and 10: the lines of the grid (columns or rows) each take the next
// colour of the wheel, or the record colour along the short curve.
template <typename ForLine>
void LineWave(KeyboardEffectState& s, std::span<LedEntry> frame, const LightRecord& li, size_t lines, ForLine forLine) {
    const uint8_t b = BrightnessOf(li.brightness);
    uint8_t& step = s.base.step;
    // base.step moves one place in the record's direction, and line k reads position step + 1 +
    // 7k. Adjacent lines therefore sit seven positions apart on the wheel or curve, and the whole
    // pattern shifts one position per step.
    if (li.multiColor) {
        step = Advance(li.direction, kWheelColours, step, 1);
        for (size_t k = 0; k < lines; ++k) {
            const Rgb c = kColourWheel[(step + 1 + 7 * k) % kWheelColours];
            forLine(k, [&](uint8_t led) { Put(frame, led, c, b); });
        }
    } else {
        step = Advance(li.direction, kShortCurveSteps, step, 1);
        for (size_t k = 0; k < lines; ++k) {
            const uint8_t bright = Scale(b, kShortCurve[(step + 1 + 7 * k) % kShortCurveSteps]);
            forLine(k, [&](uint8_t led) { Put(frame, led, RecordColour(li), bright); });
        }
    }
}

template <typename Fn>
void ForColumn(size_t c, Fn&& fn) {
    // Cells at or past kLedCount are gaps in the grid and are skipped.
    for (uint8_t led : kColumnGrid[c])
        if (led < kLedCount) fn(led);
}

template <typename Fn>
void ForRow(size_t r, Fn&& fn) {
    // Walks the columns in index order and picks row r from each, so a row is visited left to
    // right by column.
    for (const auto& column : kColumnGrid)
        if (column[r] < kLedCount) fn(column[r]);
}

void ColumnWave(KeyboardEffectState& s, std::span<LedEntry> frame, const LightRecord& li) {
    LineWave(s, frame, li, kGridColumns, [](size_t c, auto&& fn) { ForColumn(c, fn); });
}

void RowWave(KeyboardEffectState& s, std::span<LedEntry> frame, const LightRecord& li) {
    LineWave(s, frame, li, kGridRows, [](size_t r, auto&& fn) { ForRow(r, fn); });
}

void Rainbow(KeyboardEffectState& s, std::span<LedEntry> frame, const LightRecord& li) {
    const uint8_t b = BrightnessOf(li.brightness);
    for (size_t led = 0; led < kLedCount; ++led) {
        uint8_t& c = s.colour[led];
        // Each LED's wheel index advances by one and wraps to 0, so the spread set by ColourSpread
        // at start scrolls across the board.
        c = static_cast<uint8_t>(c + 1);
        if (c >= kWheelColours) c = 0;
        Put(frame, led, kColourWheel[c], b);
    }
}

void CentreRipple(KeyboardEffectState& s, std::span<LedEntry> frame, const LightRecord& li, const Rng& rng) {
    // Column 9 reseeds at bits 0 and 6. Phase alternates 0 and 1, so the planes light and move
    // only every second step while the fade runs every step.
    ReseedColumn(s, 9, 0);
    ReseedColumn(s, 9, 6);
    s.phase = static_cast<uint8_t>(s.phase + 1);
    if (s.phase >= 2) {
        s.phase = 0;
        LightPlanes(s, li, rng);
        PropagatePlanes(s);
    }
    DecayAndShadeSnake(s, frame, li, kCentreRipple);
}

// The show: the six-key list row by row, then the pairs, then a ripple from
// LED 52 that runs until it reaches the bottom-left corner (LED 124).
void Show(KeyboardEffectState& s, const LightRecord& li, const Rng& rng) {
    uint8_t& step = s.base.step;
    switch (s.phase) {
    case 0:
        // Phase 0 lights one row of six-key groups per step, kShowRows steps in all. Show itself
        // only sets levels and colours; StepEffect does the decay and drawing.
        if (step < kShowRows)
            for (uint8_t led : kShowSixKeys[step]) Light(s, led, li, rng);
        step = static_cast<uint8_t>(step + 1);
        if (step >= kShowRows) {
            step = 0;
            s.phase = 1;
        }
        break;
    case 1:
        // Pairs are lit for steps 0 to 30, wrapping around the pair table. After that the show
        // waits until LED 72 has faded to 0 before it seeds the ripple.
        if (step <= 30) {
            for (uint8_t led : kShowPairs[step % kShowPairs.size()]) Light(s, led, li, rng);
            step = static_cast<uint8_t>(step + 1);
        } else if (s.level[72] == 0) {
            s.phase = 2;
            step = 0;
        }
        break;
    case 2:
        SeedAtLed(s, 52);
        s.phase = 3;
        break;
    case 3:
        LightPlanes(s, li, rng);
        PropagatePlanes(s);
        // The planes spread until LED 124 is lit. Phase 4 then waits for it to fade before the
        // show restarts from phase 0.
        if (s.level[124] != 0) s.phase = 4;
        break;
    case 4:
        if (s.level[124] == 0) {
            s.phase = 0;
            step = 0;
        }
        break;
    default: // not a phase of the show: start it over
        s.phase = 0;
        step = 0;
        break;
    }
}

void Snake(KeyboardEffectState& s, std::span<LedEntry> frame, const LightRecord& li) {
    const uint8_t b = BrightnessOf(li.brightness);
    uint8_t& step = s.base.step;
    if (li.multiColor) {
        step = Advance(li.direction, kWheelColours, step, 1);
        // Starting at step, each LED along kSnakeOrder sits 5 positions past the previous one on
        // the wheel or on the short curve.
        size_t a = step;
        for (uint8_t led : kSnakeOrder) {
            Put(frame, led, kColourWheel[a], b);
            a = (a + 5) % kWheelColours;
        }
    } else {
        step = Advance(li.direction, kShortCurveSteps, step, 1);
        size_t a = step;
        for (uint8_t led : kSnakeOrder) {
            Put(frame, led, RecordColour(li), Scale(b, kShortCurve[a]));
            a = (a + 5) % kShortCurveSteps;
        }
    }
}

void Custom(std::span<LedEntry> frame, const LightRecord& li) {
    const uint8_t b = BrightnessOf(li.brightness);
    // Only the brightness byte is rewritten. The colours StartEffect copied from the custom set
    // stay in the frame from step to step.
    for (size_t led = 0; led < std::min(frame.size(), kLedCount); ++led) frame[led][3] = b;
}

void Stars(KeyboardEffectState& s, std::span<LedEntry> frame, const LightRecord& li, const Rng& rng) {
    // Six random snake positions per step flare to full level with a random colour, and the same
    // LED may be picked twice. Afterwards every LED fades.
    for (int i = 0; i < 6; ++i) {
        const uint8_t led = kSnakeOrder[Random(rng, kStarPositions)];
        s.level[led] = 255;
        s.colour[led] = RandomColour(rng);
    }
    DecayAndShadeAll(s, frame, li, kStars);
}

// Effects 11 and 16: each snake LED breathes along the ripple curve from its own
// start, taking a new random colour at the end of each breath.
void RandomBreathing(std::array<uint8_t, kLedCount>& counter, uint8_t increment, KeyboardEffectState& s,
                     std::span<LedEntry> frame, const LightRecord& li, const Rng& rng) {
    const uint8_t b = BrightnessOf(li.brightness);
    for (uint8_t led : kSnakeOrder) {
        uint8_t& v = counter[led];
        // counter is level for effect 11, stepped by 2, and second for effect 16, stepped by 1, so
        // effect 11 breathes twice as fast. A counter reaching kRippleCurve.size() restarts at 0
        // with a new random colour, which ShadeColour uses only with multi-colour.
        v = static_cast<uint8_t>(v + increment);
        if (v >= kRippleCurve.size()) {
            v = 0;
            s.colour[led] = RandomColour(rng);
        }
        Put(frame, led, ShadeColour(s, led, li), Scale(b, RippleAt(v)));
    }
}

void Fill(KeyboardEffectState& s, std::span<LedEntry> frame, const LightRecord& li) {
    uint8_t& step = s.base.step;
    const auto light = [&](size_t position) {
        // Sets level 254 at this position. Positions past the table, or entries at or past
        // kLedCount, light nothing.
        if (position < kFillOrder.size() && kFillOrder[position] < kLedCount) s.level[kFillOrder[position]] = 254;
    };
    if (li.direction) {
        // Forwards, positions 0 to size − 1 are lit one per step, then one step goes to resetting
        // step to 0.
        if (step >= kFillOrder.size()) {
            step = 0;
        } else {
            light(step);
            step = static_cast<uint8_t>(step + 1);
        }
    } else if (step == 0) {
        // Backwards, from 0 the walk first jumps to kFillOrder.size() without lighting anything.
        step = static_cast<uint8_t>(kFillOrder.size());
    } else {
        // Backwards the walk restarts one past the last position, which, like the
        // table's own fillers, lights nothing.
        light(step);
        step = static_cast<uint8_t>(step - 1);
    }
    DecayAndShadeSnake(s, frame, li, kFill);
}

void Rings(KeyboardEffectState& s, std::span<LedEntry> frame, const LightRecord& li) {
    const uint8_t b = BrightnessOf(li.brightness);
    s.base.step = Advance(li.direction, kWheelColours, s.base.step, 1);
    size_t a = s.base.step;
    for (const auto& ring : kRingTable) {
        // The wheel position moves 7 before each ring, so the first ring is drawn at step + 7 and
        // each further ring 7 beyond. LEDs not on the snake are left as they were.
        a = (a + 7) % kWheelColours;
        for (uint8_t led : ring)
            if (IsSnakeLed(led)) Put(frame, led, kColourWheel[a], b);
    }
}

void ColumnGradient(KeyboardEffectState& s, std::span<LedEntry> frame, const LightRecord& li) {
    const uint8_t b = BrightnessOf(li.brightness);
    uint8_t& step = s.base.step;
    if (li.multiColor) {
        // With multi-colour, neighbouring columns sit 2 wheel places apart. Otherwise each column
        // dims the record colour by the next of the first kRippleHalf ripple-curve entries,
        // wrapping around.
        step = Advance(li.direction, kWheelColours, step, 1);
        size_t a = step;
        for (size_t c = 0; c < kGridColumns; ++c) {
            ForColumn(c, [&](uint8_t led) { Put(frame, led, kColourWheel[a], b); });
            a = (a + 2) % kWheelColours;
        }
    } else {
        step = Advance(li.direction, kRippleHalf, step, 1);
        size_t a = step;
        for (size_t c = 0; c < kGridColumns; ++c) {
            const uint8_t bright = Scale(b, RippleAt(a));
            ForColumn(c, [&](uint8_t led) { Put(frame, led, RecordColour(li), bright); });
            a = (a + 1) % kRippleHalf;
        }
    }
}

void CornerRipple(KeyboardEffectState& s, std::span<LedEntry> frame, const LightRecord& li, const Rng& rng) {
    // Two sources, column 1 at bit 0 and column 22 at bit 6, reseed whenever ReseedColumn allows.
    // Unlike CentreRipple, the planes move on every step.
    ReseedColumn(s, 1, 0);
    ReseedColumn(s, 22, 6);
    LightPlanes(s, li, rng);
    PropagatePlanes(s);
    DecayAndShadeSnake(s, frame, li, kCornerRipple);
}

void Sweep(KeyboardEffectState& s, std::span<LedEntry> frame, const LightRecord& li) {
    const uint8_t b = BrightnessOf(li.brightness);
    s.base.step = Advance(li.direction, kSweepSteps, s.base.step, 1);
    // This step's path entry sets its LEDs to full level and resets their wheel index to 0.
    for (uint8_t led : kSweepPath[s.base.step % kSweepSteps]) {
        if (led >= kLedCount) continue;
        s.level[led] = 255;
        s.colour[led] = 0;
    }
    for (size_t led = 0; led < kLedCount; ++led) {
        uint8_t& l = s.level[led];
        // Level drops 5 per step, so 255 reaches 0 after 51 steps. The wheel index climbs 3 per
        // step and stays at 255 once it gets there, which takes 85 steps from 0. Multi-colour
        // draws the index at full brightness; otherwise the level dims the record colour.
        l = l > 5 ? static_cast<uint8_t>(l - 5) : 0;
        uint8_t& c = s.colour[led];
        if (c != 255) c = static_cast<uint8_t>(c + 3);
        if (li.multiColor) Put(frame, led, kColourWheel[c], b);
        else Put(frame, led, RecordColour(li), Scale(b, l));
    }
}

void ReactiveRipple(KeyboardEffectState& s, std::span<LedEntry> frame, const LightRecord& li, const Rng& rng) {
    // Nothing reseeds here: waves come only from key presses through KeyEvent, and they spread
    // over and fade across all LEDs.
    LightPlanes(s, li, rng);
    PropagatePlanes(s);
    DecayAndShadeAll(s, frame, li, kReactiveRipple);
}

void GlowStep(KeyboardEffectState& s, std::span<LedEntry> frame, const LightRecord& li) {
    for (size_t led = 0; led < kLedCount; ++led) {
        uint8_t& l = s.level[led];
        // Rising LEDs gain 15 per step up to 255, falling ones lose 5 per step down to 0, and idle
        // ones keep their level. All of them are redrawn. A rising LED at 0 is full after 17
        // steps.
        if (s.glow[led] == kGlowRising) l = static_cast<uint8_t>(std::min(255, l + 15));
        else if (s.glow[led] == kGlowFalling) l = l > 5 ? static_cast<uint8_t>(l - 5) : 0;
        Shade(s, frame, led, li);
    }
}

// --- reactive glow with spread ------------------------------------------------------

struct Neighbour {
    // dc and dr are column and row offsets from the key. gain is added to the neighbour's level on
    // a press, capped at 255. drop is taken off on a release, floored at 0; an adjacent key at 100
    // falls to 85, and a diagonal one to 10.
    int8_t dc;
    int8_t dr;
    uint8_t gain; // on a press
    uint8_t drop; // on a release, when no held key is near
};

// Distance 1, then the diagonals, then two rows away, then two columns away.
constexpr std::array<Neighbour, 12> kNeighbours = {{
    {0, -1, 150, 15},
    {0, 1, 150, 15},
    {-1, 0, 150, 15},
    {1, 0, 150, 15},
    {-1, -1, 90, 90},
    {1, -1, 90, 90},
    {-1, 1, 90, 90},
    {1, 1, 90, 90},
    {0, -2, 90, 90},
    {0, 2, 90, 90},
    {-2, 0, 60, 90},
    {2, 0, 60, 90},
}};

bool HeldAt(const KeyboardEffectState& s, int c, int r) {
    // The cell maps to an LED through GridLed. Any result at or past kLedCount counts as not held.
    const uint8_t led = GridLed(c, r);
    return led < kLedCount && s.pressed[led];
}

// A held key at (c, r) or in its neighbourhood.
bool HeldNear(const KeyboardEffectState& s, int c, int r) {
    if (HeldAt(s, c, r)) return true;
    for (const Neighbour& n : kNeighbours)
        if (HeldAt(s, c + n.dc, r + n.dr)) return true;
    return false;
}

void GlowSpreadEvent(KeyboardEffectState& s, size_t key, int type) {
    const GridPos pos = kGridPosition[key];
    if (!pos.valid) return;
    const int c = pos.column;
    const int r = pos.row;
    // A press lights the key fully and raises its twelve neighbours by their gain, marking all of
    // them rising.
    if (type == kKeyPress) {
        s.level[key] = 255;
        s.glow[key] = kGlowRising;
        s.pressed[key] = 1;
        for (const Neighbour& n : kNeighbours) {
            const uint8_t led = GridLed(c + n.dc, r + n.dr);
            if (led >= kLedCount) continue;
            s.level[led] = static_cast<uint8_t>(std::min(255, s.level[led] + n.gain));
            s.glow[led] = kGlowRising;
        }
        return;
    }
    // The key's held flag is cleared first, so it no longer counts in HeldNear. Then every
    // neighbour with no held key near it falls and drops. The key itself only starts falling when
    // nothing near it is still held.
    s.pressed[key] = 0;
    for (const Neighbour& n : kNeighbours) {
        const int nc = c + n.dc;
        const int nr = r + n.dr;
        const uint8_t led = GridLed(nc, nr);
        if (led >= kLedCount || HeldNear(s, nc, nr)) continue;
        s.glow[led] = kGlowFalling;
        s.level[led] = s.level[led] > n.drop ? static_cast<uint8_t>(s.level[led] - n.drop) : 0;
    }
    if (!HeldNear(s, c, r)) s.glow[key] = kGlowFalling;
}

} // namespace

void PropagatePlanes(KeyboardEffectState& s) {
    // A right shift moves a plane's bits one row towards row 0, and a left shift moves them
    // towards row 7. The OR copies the neighbouring column's old bits in unshifted.
    constexpr size_t last = kGridColumns - 1;
    Plane& a = s.planes[kPlaneA];
    Plane& b = s.planes[kPlaneB];
    Plane& c = s.planes[kPlaneC];
    Plane& d = s.planes[kPlaneD];
    // A and D read the column to their right, so they run left to right; B and C
    // read the column to their left and run right to left: each reads old values.
    for (size_t i = 0; i < last; ++i) {
        a[i] = static_cast<uint8_t>((a[i] >> 1) | a[i + 1]);
        d[i] = static_cast<uint8_t>((d[i] << 1) | d[i + 1]);
    }
    // The edge columns have no neighbour on the reading side and only shift. Bits pushed out of
    // the byte are lost.
    a[last] = static_cast<uint8_t>(a[last] >> 1);
    d[last] = static_cast<uint8_t>(d[last] << 1);
    for (size_t i = last; i > 0; --i) {
        b[i] = static_cast<uint8_t>((b[i] >> 1) | b[i - 1]);
        c[i] = static_cast<uint8_t>((c[i] << 1) | c[i - 1]);
    }
    b[0] = static_cast<uint8_t>(b[0] >> 1);
    c[0] = static_cast<uint8_t>(c[0] << 1);
}

void StartEffect(KeyboardEffectState& s, uint8_t effect, std::span<LedEntry> frame,
                 std::span<const LedEntry> customColours) {
    s.base.step = 0;
    s.phase = 0;
    s.level.fill(0);
    s.colour.fill(0);
    s.second.fill(0);
    s.glow.fill(kGlowIdle);
    s.pressed.fill(0);
    s.planes = {};
    // Effects 5 and 15 start with one seed so their ripple appears at once. Effects 11 and 16
    // start their counters out of phase. Every other effect, including 8, spreads the wheel
    // indexes.
    switch (effect) {
    case kCentreRipple: SeedColumn(s, 9, 6); break;
    case kCornerRipple: SeedColumn(s, 1, 0); break;
    case kRandomBreathing: PhaseLevels(s); break;
    case kPhasedBreathing: PhaseSeconds(s); break;
    case kCustom:
        // Copies only as many entries as both spans hold, so a short custom set leaves the
        // remaining LEDs as they were.
        std::copy_n(customColours.begin(), std::min(frame.size(), customColours.size()), frame.begin());
        ColourSpread(s);
        break;
    default: ColourSpread(s); break;
    }
}

bool StepEffect(KeyboardEffectState& s, uint8_t effect, std::span<LedEntry> frame, const LightRecord& li,
                uint32_t nowMs, const Rng& rng) {
    switch (effect) {
    case kColumnWave: ColumnWave(s, frame, li); break;
    case kSpectrum: lighting::EffectSpectrum(frame, s.base, li); break;
    case kBreathing: lighting::EffectBreathing(frame, s.base, li); break;
    case kStatic: lighting::EffectStatic(frame, li); break;
    case kRainbow: Rainbow(s, frame, li); break;
    case kCentreRipple: CentreRipple(s, frame, li, rng); break;
    // Effect 6 computes its show into level and colour, then the shared decay draws all LEDs.
    case kShow:
        Show(s, li, rng);
        DecayAndShadeAll(s, frame, li, kShow);
        break;
    case kSnake: Snake(s, frame, li); break;
    case kCustom: Custom(frame, li); break;
    case kStars: Stars(s, frame, li, rng); break;
    case kRowWave: RowWave(s, frame, li); break;
    // Effect 11 uses the level array as its breath counter; effect 16 uses second.
    case kRandomBreathing: RandomBreathing(s.level, 2, s, frame, li, rng); break;
    case kFill: Fill(s, frame, li); break;
    case kRings: Rings(s, frame, li); break;
    case kColumnGradient: ColumnGradient(s, frame, li); break;
    case kCornerRipple: CornerRipple(s, frame, li, rng); break;
    case kPhasedBreathing: RandomBreathing(s.second, 1, s, frame, li, rng); break;
    case kBlink: lighting::EffectBlink(frame, s.base, li, nowMs); break;
    case kSweep: Sweep(s, frame, li); break;
    case kReactiveRipple: ReactiveRipple(s, frame, li, rng); break;
    // Effects 20 and 21 draw the same way and differ only in how KeyEvent treats them.
    case kGlowSpread:
    case kGlow: GlowStep(s, frame, li); break;
    case kBreathingFour: lighting::EffectBreathingFour(frame, s.base, li); break;
    case kBlinkFour: lighting::EffectBlinkFour(frame, s.base, li, nowMs); break;
    case kOff: lighting::EffectOff(frame); break;
    default: return false; // a user sequence: the device runs it
    }
    return true;
}

void KeyEvent(KeyboardEffectState& s, uint8_t effect, int key, int type) {
    // Keys outside 0 to kLedCount − 1, and event types other than press or release, are dropped
    // before any state changes.
    if (key < 0 || key >= static_cast<int>(kLedCount) || (type != kKeyPress && type != kKeyRelease)) return;
    const size_t k = static_cast<size_t>(key);
    switch (effect) {
    case kReactiveRipple:
        // Only a press starts a ripple; a release does nothing here.
        if (type == kKeyPress) SeedAtLed(s, k);
        break;
    case kGlowSpread: GlowSpreadEvent(s, k, type); break;
    case kGlow:
        // Both press and release set full level. The glow state then decides whether GlowStep
        // keeps it up or fades it.
        s.level[k] = 255;
        s.glow[k] = type == kKeyPress ? kGlowRising : kGlowFalling;
        break;
    default: break;
    }
}

} // namespace devices::keyboard
