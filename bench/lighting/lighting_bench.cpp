// Cost of one effect step per effect and family (19-LED mouse, 126-LED keyboard,
// 15-LED pad, 13-LED headset), of the per-LED passes, of a sequence pass, and of
// turning a frame into wire bytes.
#include "devices/keyboard/KeyboardEffects.h"
#include "devices/lighting/LightEngine.h"

#include <benchmark/benchmark.h>

#include <vector>

using namespace lighting;

namespace {

// Every benchmark record gets the same brightness 3, speed 4, direction 1 and colour (10,200,90),
// and is marked valid; only the effect and the multi-colour flag vary.
LightRecord Light(uint8_t effect, uint8_t multi) {
    LightRecord r;
    r.mode = effect;
    r.brightness = 3;
    r.speed = 4;
    r.direction = 1;
    r.multiColor = multi;
    r.red = 10;
    r.green = 200;
    r.blue = 90;
    r.valid = 1;
    return r;
}

// The family's LED count from its lighting table sets the frame size: 19 for the mouse, 126 for
// the keyboard.
size_t LedsOf(Family f) { return LightingOf(f).ledCount; }

// Args: family, effect number, multi-colour flag.
void BM_EffectStep(benchmark::State& st) {
    // The three arguments are decoded in EffectArgs' order: the family as its enum value, the
    // effect number, then the multi-colour flag.
    const Family family = static_cast<Family>(st.range(0));
    const uint8_t effect = static_cast<uint8_t>(st.range(1));
    const LightRecord li = Light(effect, static_cast<uint8_t>(st.range(2)));
    LedFrame frame(LedsOf(family));
    // The clock advances by 16 per step, so effects that depend on time move on between calls
    // instead of repeating the same frame.
    uint32_t now = 0;
    if (family == Family::Keyboard) {
        // The keyboard's effects live with the keyboard; the engine's dispatch has none of them.
        devices::keyboard::KeyboardEffectState s;
        const devices::keyboard::Rng rng = devices::keyboard::MakeRng(1);
        // StartEffect runs once, untimed; each timed step that reports no work marks the run as
        // skipped.
        devices::keyboard::StartEffect(s, effect, frame, {});
        for (auto _ : st) {
            if (!devices::keyboard::StepEffect(s, effect, frame, li, now, rng))
                st.SkipWithError("no keyboard step ran");
            now += 16;
            benchmark::DoNotOptimize(frame.data());
            // ClobberMemory makes the frame's writes count as observable, so the step's stores are
            // not dropped.
            benchmark::ClobberMemory();
        }
        return;
    }
    LightingEngine engine(family);
    for (auto _ : st) {
        if (!RunEffectStep(family, effect, frame, engine.State(), li, now)) st.SkipWithError("no effect step ran");
        now += 16;
        benchmark::DoNotOptimize(frame.data());
        benchmark::ClobberMemory();
    }
}

// The four families are numbered 0 to 3. The keyboard runs up to its last effect and the others
// run effects 0 to 8, with sequence effects left out. Effects 0, 2, 5, 6 and 7 also get a
// multi-colour run; for example, mouse effect 2 gives {0,2,0} and {0,2,1}.
void EffectArgs(benchmark::internal::Benchmark* b) {
    for (int family = 0; family < 4; ++family) {
        const int last = family == int(Family::Keyboard) ? devices::keyboard::kEffectCount - 1 : 8;
        for (int effect = 0; effect <= last; ++effect) {
            if (IsSequenceEffect(static_cast<Family>(family), uint8_t(effect))) continue;
            b->Args({family, effect, 0});
            if (effect == 0 || effect == 2 || effect == 5 || effect == 6 || effect == 7) b->Args({family, effect, 1});
        }
    }
}
BENCHMARK(BM_EffectStep)->Apply(EffectArgs)->ArgNames({"family", "effect", "multi"});

void BM_LedPasses(benchmark::State& st) {
    const size_t n = static_cast<size_t>(st.range(0));
    LedFrame frame(n);
    std::vector<LightRecord> records(n);
    for (size_t i = 0; i < n; ++i) {
        // The records cycle through modes 0 to 4 by i % 5, so neighbouring LEDs run different
        // effects.
        records[i] = Light(static_cast<uint8_t>(i % 5), 1);
        records[i].mode = static_cast<uint8_t>(i % 5);
    }
    EffectState s;
    // One untimed pass runs with the last argument true; the timed passes all use false.
    RunLedPasses(frame, records, s, 0, true);
    uint32_t now = 0;
    for (auto _ : st) {
        RunLedPasses(frame, records, s, now, false);
        now += 1;
        benchmark::DoNotOptimize(frame.data());
    }
}
// The arguments are the headset, pad and keyboard LED counts.
BENCHMARK(BM_LedPasses)->Arg(kHeadsetLeds)->Arg(kPadLeds)->Arg(126);

void BM_SequencePass(benchmark::State& st) {
    LedFrame frame(kPadLeds);
    std::vector<SequenceStep> steps;
    // There are six steps for effects 0 to 5, with multi-colour alternating by e % 2.
    for (uint8_t e = 0; e <= 5; ++e) steps.push_back({Light(e, e % 2), 20, 0});
    SequenceState q;
    uint32_t now = 0;
    for (auto _ : st) {
        RunLightSequence(frame, steps, q, 4, now++);
        benchmark::DoNotOptimize(frame.data());
    }
}
BENCHMARK(BM_SequencePass);

void BM_FrameToWire(benchmark::State& st) {
    const size_t n = static_cast<size_t>(st.range(0));
    LedFrame frame(n);
    // The uint8_t casts wrap each product, for example i=40 gives 280 → 24, so the channels differ
    // across LEDs; 100+i stays at most 225 for 126 LEDs.
    for (size_t i = 0; i < n; ++i) frame[i] = {uint8_t(i * 7), uint8_t(i * 13), uint8_t(i * 29), uint8_t(100 + i)};
    // The 512-byte output buffer is allocated once and reused for every frame size up to 126 LEDs.
    std::vector<uint8_t> out(512);
    for (auto _ : st) {
        benchmark::DoNotOptimize(FrameToWire(frame, out));
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_FrameToWire)->Arg(kHeadsetLeds)->Arg(kPadLeds)->Arg(kMouseLeds)->Arg(126);

} // namespace
