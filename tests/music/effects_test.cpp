// The Music effect steps: the keyboard's band columns and the other families' pulse.
#include "devices/keyboard/KeyboardMusic.h"
#include "devices/lighting/LightEngine.h"
#include "devices/lighting/MusicEffects.h"
#include "devices/lighting/SharedLight.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using devices::keyboard::kColumnGrid;
using devices::keyboard::kGridColumns;
using devices::keyboard::kGridRows;
using devices::keyboard::kLedCount;
using devices::keyboard::MusicBandOfColumn;
using devices::keyboard::StepMusicColumns;
using lighting::LedEntry;

lighting::LightRecord Record(uint8_t brightness, bool multi, uint8_t r = 10, uint8_t g = 200, uint8_t b = 30) {
    lighting::LightRecord li;
    li.mode = lighting::kMusicEffect;
    li.brightness = brightness;
    li.multiColor = multi ? 1 : 0;
    li.red = r;
    li.green = g;
    li.blue = b;
    return li;
}

// Lit rows of a column, counted from the bottom.
int LitRows(const std::vector<LedEntry>& frame, size_t column) {
    int lit = 0;
    for (size_t r = 0; r < kGridRows; ++r) {
        const uint8_t led = kColumnGrid[column][r];
        if (led < kLedCount && frame[led][3] > 0) ++lit;
    }
    return lit;
}

TEST(KeyboardMusic, ColumnsShowTheirBandsLowOnTheLeft) {
    EXPECT_EQ(MusicBandOfColumn(0), devices::keyboard::kNoMusicBand);
    EXPECT_EQ(MusicBandOfColumn(1), 0u);
    EXPECT_EQ(MusicBandOfColumn(kGridColumns - 1), music::kBands - 1);
    music::Level level;
    level.bands[0] = 255;
    level.bands[music::kBands - 1] = 255;
    std::vector<LedEntry> frame(kLedCount + 1, LedEntry{1, 1, 1, 1}); // stale values must go
    StepMusicColumns(frame, level, Record(4, false));
    for (size_t c = 0; c < kGridColumns; ++c) {
        const size_t band = MusicBandOfColumn(c);
        const bool full = band == 0 || band == music::kBands - 1;
        int keys = 0;
        for (size_t r = 0; r < kGridRows; ++r) keys += kColumnGrid[c][r] < kLedCount ? 1 : 0;
        EXPECT_EQ(LitRows(frame, c), full ? keys : 0) << "column " << c;
    }
    for (size_t r = 0; r < kGridRows; ++r)
        if (const uint8_t led = kColumnGrid[1][r]; led < kLedCount) {
            EXPECT_EQ((LedEntry{10, 200, 30, lighting::Scale(255, 255)}), frame[led]);
        }
}

TEST(KeyboardMusic, ABarRisesFromTheBottomWithADimmedTop) {
    music::Level level;
    const size_t column = 9; // a column with a key on every row
    for (size_t r = 0; r < kGridRows; ++r) ASSERT_LT(kColumnGrid[column][r], kLedCount);
    level.bands[MusicBandOfColumn(column)] = 128; // three rows and a hair
    std::vector<LedEntry> frame(kLedCount);
    StepMusicColumns(frame, level, Record(2, false));
    const uint8_t full = lighting::Scale(lighting::BrightnessOf(2), 255);
    EXPECT_EQ(frame[kColumnGrid[column][5]][3], full);
    EXPECT_EQ(frame[kColumnGrid[column][4]][3], full);
    EXPECT_EQ(frame[kColumnGrid[column][3]][3], full);
    EXPECT_GT(frame[kColumnGrid[column][2]][3], 0);
    EXPECT_LT(frame[kColumnGrid[column][2]][3], 10);
    EXPECT_EQ(frame[kColumnGrid[column][1]][3], 0);
    EXPECT_EQ(frame[kColumnGrid[column][0]][3], 0);
}

TEST(KeyboardMusic, MultiColourPaintsEachBandItsOwnColourAndSilenceIsDark) {
    music::Level level;
    level.bands.fill(255);
    std::vector<LedEntry> frame(kLedCount);
    StepMusicColumns(frame, level, Record(4, true));
    EXPECT_EQ(LitRows(frame, 0), 0); // the bottom row's right-hand keys are no bar
    const LedEntry low = frame[kColumnGrid[1][5]], high = frame[kColumnGrid[kGridColumns - 2][5]];
    EXPECT_EQ((lighting::Rgb{low[0], low[1], low[2]}), lighting::MusicBandColour(MusicBandOfColumn(1)));
    EXPECT_EQ((lighting::Rgb{high[0], high[1], high[2]}),
              lighting::MusicBandColour(MusicBandOfColumn(kGridColumns - 2)));
    EXPECT_NE(lighting::MusicBandColour(0), lighting::MusicBandColour(music::kBands - 1));

    StepMusicColumns(frame, music::Level{}, Record(4, true));
    for (const LedEntry& e : frame) EXPECT_EQ(e, LedEntry{});
}

TEST(MusicPulse, BrightnessFollowsTheBeatAndColourTheLoudestBand) {
    std::vector<LedEntry> frame(15);
    music::Level level;
    level.pulse = 255;
    level.loudness = 200;
    level.strongest = 12;
    lighting::EffectMusicPulse(frame, level, Record(4, true));
    for (const LedEntry& e : frame) {
        const lighting::Rgb c = lighting::MusicBandColour(12);
        EXPECT_EQ(e, (LedEntry{c.c0, c.c1, c.c2, lighting::Scale(255, 255)}));
    }
    // Between beats the music's own level glows beneath.
    level.pulse = 0;
    lighting::EffectMusicPulse(frame, level, Record(4, false));
    EXPECT_EQ(frame[0], (LedEntry{10, 200, 30, lighting::Scale(255, 80)}));
    // The brightness setting applies.
    level.pulse = 255;
    lighting::EffectMusicPulse(frame, level, Record(0, false));
    EXPECT_EQ(frame[3][3], lighting::Scale(lighting::BrightnessOf(0), 255));
    lighting::EffectMusicPulse(frame, music::Level{}, Record(4, false));
    for (const LedEntry& e : frame) EXPECT_EQ(e, LedEntry{});
}

// "Same mode" on Music: every family takes the music effect and the shared engine
// writes one pulse value into every LED on every tick.
TEST(SharedMusic, EveryFamilyJoinsAndThePulseDrivesTheSharedValue) {
    for (lighting::Family f :
         {lighting::Family::Keyboard, lighting::Family::Mouse, lighting::Family::Pad, lighting::Family::Headset}) {
        EXPECT_EQ(lighting::SharedModeOf(f, lighting::kMusicEffect), lighting::SharedMode::Music);
        EXPECT_EQ(lighting::EffectOf(f, lighting::SharedMode::Music), lighting::kMusicEffect);
    }
    lighting::SharedLightSettings s;
    s.mode = lighting::SharedMode::Music;
    s.speed = 0; // the slowest speed would step every 28 ticks: music ignores it
    s.brightness = 4;
    s.multiColor = 1;
    EXPECT_EQ(lighting::SharedStepPeriod(s), 0);
    lighting::SharedLightRun run;
    music::Level level;
    level.pulse = 255;
    level.strongest = 3;
    EXPECT_EQ(lighting::SharedStep(s, run, 0, &level),
              lighting::PackLed(lighting::MusicBandColour(3), lighting::Scale(255, 255)));
    EXPECT_EQ(lighting::SharedStep(s, run, 0, nullptr), 0u);
    const music::Level silent;
    EXPECT_EQ(lighting::SharedStep(s, run, 0, &silent), 0u);
}

// Music is paced like an effect: the keyboard's and mouse's lighting threads then
// sleep to the next clock tick instead of running a pass every millisecond.
TEST(MusicPacing, MusicIsNoSequenceInAnyFamily) {
    for (lighting::Family f :
         {lighting::Family::Keyboard, lighting::Family::Mouse, lighting::Family::Pad, lighting::Family::Headset}) {
        EXPECT_FALSE(lighting::IsSequenceEffect(f, lighting::kMusicEffect));
        lighting::StepPacer pacer(f);
        EXPECT_FALSE(pacer.Pass(lighting::kMusicEffect, 0, 0).sequence);
    }
}

} // namespace
