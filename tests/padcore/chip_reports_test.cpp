// The headset's chip reports: built from a frame without I/O, then sent to the
// emulated headset's LED drivers. And effects 6 and 7 of the pad and headset
// through the wire: they light once the ring is seeded and go dark again.
#include "devices/headset/ChipReports.h"
#include "devices/lighting/LightEngine.h"
#include "hid/HidResults.h"
#include "padcore/EmulatedPad.h"

#include <gtest/gtest.h>

#include <set>

using namespace devices::headset;
using lighting::LedEntry;
using lighting::LedFrame;

namespace {

// LED i gets components (i, 20 + i, 40 + i) at full brightness, so every byte says where it came from.
LedFrame Numbered(size_t leds = kChipLeds) {
    LedFrame f(leds);
    for (size_t i = 0; i < leds; ++i)
        f[i] = {static_cast<uint8_t>(i), static_cast<uint8_t>(20 + i), static_cast<uint8_t>(40 + i), 0xFF};
    return f;
}

uint8_t Component(const LedFrame& f, size_t led, size_t c) { return lighting::Scale(f[led][c], f[led][3]); }

} // namespace

TEST(ChipReports, TwelveReportsInDriverBankComponentOrder) {
    const LedFrame f = Numbered();
    const ChipFrame r = BuildChipReports(f);
    size_t n = 0;
    for (size_t c = 0; c < 3; ++c) {
        for (uint8_t driver : {0x22, 0x44}) {
            for (bool high : {false, true}) {
                const ChipReport& rep = r[n++];
                SCOPED_TRACE(testing::Message() << "report " << n - 1);
                EXPECT_EQ(rep[0], 0xFF);
                EXPECT_EQ(rep[1], driver);
                EXPECT_EQ(rep[2], (high ? 0xAD : 0xAA) + c);
                EXPECT_EQ(rep[3], 0);
                const size_t first = high ? 7 : 0;
                for (size_t k = 0; k < (high ? 6u : 7u); ++k) EXPECT_EQ(rep[4 + k], Component(f, first + k, c));
                // The high bank keeps LED 6's component in byte 10, as the report before it had it.
                if (high) {
                    EXPECT_EQ(rep[10], Component(f, 6, c));
                }
                for (size_t b = 11; b < kChipReportSize; ++b) EXPECT_EQ(rep[b], 0);
            }
        }
    }
}

TEST(ChipReports, ComponentsAreScaledThenHeldTo247) {
    LedFrame f(kChipLeds, LedEntry{255, 248, 247, 255});
    f[1] = {255, 255, 255, 128}; // scaled first: 127
    f[2] = {255, 0, 0, 0}; // brightness 0: dark
    const ChipFrame r = BuildChipReports(f);
    EXPECT_EQ(r[0][4], 247);
    EXPECT_EQ(r[0][5], 127);
    EXPECT_EQ(r[0][6], 0);
    EXPECT_EQ(r[4][4], 247) << "component 1: 248 * 255 >> 8 = 247";
    EXPECT_EQ(r[8][4], 246) << "component 2: 247 * 255 >> 8 = 246";
    // Wire bytes at 255 are held too; a short frame leaves the missing LEDs dark.
    const std::vector<uint8_t> wire = {255, 255, 255};
    const ChipFrame s = ChipReportsFromComponents(wire);
    EXPECT_EQ(s[0][4], 247);
    EXPECT_EQ(s[0][5], 0);
    EXPECT_EQ(s[1][4], 0);
}

TEST(ChipReports, ReachBothDriversOfTheEmulatedHeadset) {
    testing_util::EmulatedPad hs(emu::MakeHeadset());
    CHidChannel ch;
    ASSERT_TRUE(hs.OpenCommand(ch));
    hs.model->ClearWireLog();
    const LedFrame f = Numbered();
    EXPECT_EQ(SendChipReports(ch, BuildChipReports(f)), hid::kCmdOk);
    EXPECT_EQ(hs.model->ChipReports(), 12);
    for (uint8_t driver : {0x22, 0x44})
        for (int led = 0; led < 13; ++led)
            for (int c = 0; c < 3; ++c)
                EXPECT_EQ(hs.model->ChipLed(driver, led, c), Component(f, static_cast<size_t>(led), c))
                    << "driver " << int(driver) << " LED " << led << " component " << c;
    // In the order they were built, on the control pipe, and no command among them.
    const auto log = hs.model->WireLog();
    const ChipFrame built = BuildChipReports(f);
    ASSERT_EQ(log.size(), 12u);
    for (size_t i = 0; i < log.size(); ++i) {
        EXPECT_EQ(log[i].direction, emu::Wire::SetOutput);
        EXPECT_EQ(log[i].bytes, std::vector<uint8_t>(built[i].begin(), built[i].end()));
    }
    // An unplugged headset takes none of them: the failure is reported.
    hs.bus->Unplug(hs.model);
    EXPECT_EQ(SendChipReports(ch, built), hid::kCmdWriteFailed);
}

namespace {

// Runs effect `effect` of a family for `steps` steps from a fresh engine (its ring
// seeded), sends each frame the family's way and reads back what the device shows.
// Returns, per LED, whether it was ever lit near full and whether it faded out again
// afterwards (small levels fall by one per step, so a faint glow may stay until the
// next trigger: "dark" is below a sixteenth of full).
constexpr uint8_t kLit = 200;
constexpr uint8_t kDark = 16;

struct LitAndDark {
    std::vector<bool> lit, darkAfter;
};

LitAndDark RunThroughTheWire(lighting::Family family, uint8_t effect, uint8_t direction, int steps) {
    const bool headset = family == lighting::Family::Headset;
    testing_util::EmulatedPad dev(headset ? emu::MakeHeadset() : emu::MakeMousePad());
    CHidChannel ch;
    EXPECT_TRUE(dev.OpenCommand(ch));
    const size_t leds = lighting::LightingOf(family).ledCount;
    lighting::LightingEngine engine(family);
    lighting::LightPass pass;
    pass.effectStep = true;
    pass.effect = effect;
    const lighting::LightRecord li{effect, 4, 4, direction, 0, 0xFF, 0x40, 0x10, 0, 0, 0};
    LedFrame frame(leds);
    LitAndDark out{std::vector<bool>(leds), std::vector<bool>(leds)};
    for (int s = 0; s < steps; ++s) {
        EXPECT_TRUE(engine.Run(pass, frame, li, {}, 0));
        const std::vector<uint8_t> wire = lighting::WireBytes(frame);
        if (headset) {
            EXPECT_EQ(SendChipReports(ch, ChipReportsFromComponents(wire)), hid::kCmdOk);
        } else {
            EXPECT_EQ(ch.StreamLightFrame(wire.data(), wire.size()), hid::kCmdOk);
        }
        for (size_t i = 0; i < leds; ++i) {
            const uint8_t red =
                headset ? dev.model->ChipLed(0x22, static_cast<int>(i), 0) : dev.model->LedFrame()[3 * i];
            if (red >= kLit) out.lit[i] = true;
            else if (red < kDark && out.lit[i]) out.darkAfter[i] = true;
        }
    }
    return out;
}

} // namespace

TEST(RingEffects, SixAndSevenLightEveryLedTheyDriveAndLetItGoDark) {
    const struct {
        lighting::Family family;
        uint8_t effect;
        std::set<size_t> neverLit; // LEDs the effect does not drive
    } kCases[] = {
        {lighting::Family::Pad, 6, {}},
        {lighting::Family::Pad, 7, {0}}, // LED 0 belongs to no pair
        {lighting::Family::Headset, 6, {}},
        {lighting::Family::Headset, 7, {0}}, // pairs (1,14) and (2,13) light only LEDs 1 and 2
    };
    for (const auto& c : kCases) {
        for (uint8_t direction : {0, 1}) {
            SCOPED_TRACE(testing::Message() << "family " << int(c.family) << " effect " << int(c.effect)
                                            << " direction " << int(direction));
            const LitAndDark r = RunThroughTheWire(c.family, c.effect, direction, 120);
            for (size_t i = 0; i < r.lit.size(); ++i) {
                if (c.neverLit.count(i)) {
                    EXPECT_FALSE(r.lit[i]) << "LED " << i;
                    continue;
                }
                EXPECT_TRUE(r.lit[i]) << "LED " << i << " never lit";
                EXPECT_TRUE(r.darkAfter[i]) << "LED " << i << " stayed lit";
            }
        }
    }
}
