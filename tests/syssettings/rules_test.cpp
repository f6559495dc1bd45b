// Value rules for the desktop settings a mouse or keyboard profile carries,
// and what reaches a back-end through ApplySetting.
#include "platform/SystemSettings.h"
#include "platform/system_settings/RecordingSystemSettings.h"

#include <gtest/gtest.h>

using namespace platform;
using S = SystemSetting;

// Each pair is a slider position and the speed it must give: speed is slider times two plus two,
// held within 1 to 20, so 4 gives 10, 9 gives exactly 20, 10 would give 22 and is held at 20, and
// -1 would give 0 and is raised to 1.
TEST(SystemSettingRules, PointerSpeedIsSliderTimesTwoPlusTwoWithinOneToTwenty) {
    const std::pair<int, int> cases[] = {{0, 2}, {1, 4}, {4, 10}, {9, 20}, {10, 20}, {-1, 1}, {-5, 1}};
    for (auto [slider, speed] : cases) EXPECT_EQ(PointerSpeedFromSlider(slider), speed) << slider;
}

TEST(SystemSettingRules, WheelDoubleClickDelayAndRate) {
    // Lines are slider plus one in both plain cases, 0 giving 1 and 2 giving 3.
    EXPECT_EQ(WheelLinesFromSlider(0, false), 1u);
    EXPECT_EQ(WheelLinesFromSlider(2, false), 3u);
    EXPECT_EQ(WheelLinesFromSlider(2, true), 0xFFFFFFFFu); // page scrolling, not 255 lines

    // Each tuple is slider maximum, slider value and expected milliseconds; with a maximum of 10
    // every step of the value takes 100 ms off 1100, so value 5 gives 600, and a value at the top
    // of its slider, as 4 of 4 shows, gives 100 ms.
    const std::tuple<int, int, int> clicks[] = {{10, 0, 1100}, {10, 10, 100}, {10, 5, 600}, {4, 4, 100}};
    for (auto [max, v, ms] : clicks) EXPECT_EQ(DoubleClickMsFromSlider(max, v), ms) << max << "/" << v;

    // The delay index counts quarter seconds: (index + 1) * 250, so index 2 gives 750 and index 3,
    // the highest, gives 1000.
    EXPECT_EQ(KeyboardDelayMs(0), 250);
    EXPECT_EQ(KeyboardDelayMs(2), 750);
    EXPECT_EQ(KeyboardDelayMs(3), 1000);
    EXPECT_EQ(KeyboardRepeatIntervalMs(0), 400); // 2.5 repeats a second
    EXPECT_EQ(KeyboardRepeatIntervalMs(31), 33); // 30 repeats a second
    // A higher speed index must always mean a shorter interval between repeats.
    EXPECT_LT(KeyboardRepeatIntervalMs(20), KeyboardRepeatIntervalMs(10));

    EXPECT_TRUE(IsPointerPrecisionValue(0));
    EXPECT_TRUE(IsPointerPrecisionValue(1));
    // Only 0 and 1 are valid precision values; 2 and negative values are not.
    EXPECT_FALSE(IsPointerPrecisionValue(2));
    EXPECT_FALSE(IsPointerPrecisionValue(-1));
}

TEST(ApplySetting, BackendReceivesWhatTheRulesGive) {
    RecordingSystemSettings rec;
    // The first recorded call is 3 * 2 + 2 = 8, so the back-end sees the rule's output unchanged.
    EXPECT_TRUE(ApplySetting(rec, S::PointerSpeed, PointerSpeedFromSlider(3)));
    // An out-of-range speed is clamped and applied, so the call still returns true and the
    // recorder sees 20.
    EXPECT_TRUE(ApplySetting(rec, S::PointerSpeed, 25)); // limited to 20
    EXPECT_TRUE(ApplySetting(rec, S::PointerPrecision, 1));
    // A refused value returns false and leaves no call in the recorder, which is why the expected
    // list has no entry for it.
    EXPECT_FALSE(ApplySetting(rec, S::PointerPrecision, 2)); // only 0 or 1 are applied
    EXPECT_TRUE(ApplySetting(rec, S::WheelScrollLines, WheelLinesFromSlider(4, false)));
    EXPECT_TRUE(ApplySetting(rec, S::WheelScrollLines, WheelLinesFromSlider(4, true)));
    // Value 6 of 10 is four steps below the top, so 100 + 4 * 100 = 500 ms reaches the back-end.
    EXPECT_TRUE(ApplySetting(rec, S::DoubleClickTime, DoubleClickMsFromSlider(10, 6)));
    EXPECT_TRUE(ApplySetting(rec, S::KeyboardDelay, 2));
    // Delay index 4 is past the highest index, 3, so it is refused rather than clamped, unlike
    // speed values.
    EXPECT_FALSE(ApplySetting(rec, S::KeyboardDelay, 4));
    EXPECT_TRUE(ApplySetting(rec, S::KeyboardSpeed, 40)); // limited to 31

    using R = RecordingSystemSettings;
    // Eight calls are expected from ten ApplySetting attempts: one per accepted value, in the
    // order applied.
    const std::vector<R::Call> expected = {
        R::Expect(S::PointerSpeed, 8),
        R::Expect(S::PointerSpeed, 20),
        R::Expect(S::PointerPrecision, 1),
        R::Expect(S::WheelScrollLines, 5),
        R::Expect(S::WheelScrollLines, 0xFFFFFFFFll),
        R::Expect(S::DoubleClickTime, 500),
        R::Expect(S::KeyboardDelay, 2),
        R::Expect(S::KeyboardSpeed, 31),
    };
    EXPECT_EQ(rec.Calls(), expected);
    // Each setting is pinned to its own fixed id number; the indices follow the expected list
    // above, so entries 1 and 4 repeat settings whose ids are already checked.
    EXPECT_EQ(rec.Calls()[0].spiId, 113);
    EXPECT_EQ(rec.Calls()[2].spiId, 4);
    EXPECT_EQ(rec.Calls()[3].spiId, 105);
    EXPECT_EQ(rec.Calls()[5].spiId, 32);
    EXPECT_EQ(rec.Calls()[6].spiId, 23);
    EXPECT_EQ(rec.Calls()[7].spiId, 11);
}
