// Recording and editing a macro's steps: auto-repeat, measured and constant delays, the
// places a recorded step goes, the stop button, X buttons, the step limit, moves and
// inserted mouse steps; and keys following a deleted macro.
#include "macros/KeyTables.h"
#include "macros/MacroEditModel.h"
#include "profiles/KeyList.h"

#include <gtest/gtest.h>

namespace {

using namespace macros;

// Scan codes that the key table maps. The expectations below show kScanA recorded as usage 0x04,
// kScanB as 0x05 and kScanShift as modifier bit 0x02.
constexpr uint8_t kScanA = 0x1E, kScanB = 0x30, kScanShift = 0x2A;

// Fields are given in MacroEvent's order (delay, type, down, code) because the tests compare whole
// events for equality.
MacroEvent Key(uint8_t usage, bool down, uint16_t delay = 0) { return {delay, kKey, down, usage}; }

// Recording starts at 1000. The press at 1100 gets delay 300 (1400 - 1100) only once the release
// at 1400 arrives. The 100 ms between BeginRecord and the first press is stored nowhere. Repeat
// presses at 1130 and 1160 come while A is still down, so they return false and add no step. The
// newest step holds delay 0 until another step follows.
TEST(MacroRecording, AHeldKeyIsOneStepAndEachStepCarriesTheTimeToTheNext) {
    MacroEditModel m;
    m.BeginRecord(RecordTiming::Actual, 1000);
    ASSERT_TRUE(m.RecordKey(kScanA, false, true, RecordPosition::Append, 1100));
    EXPECT_FALSE(m.RecordKey(kScanA, false, true, RecordPosition::Append, 1130)) << "auto-repeat";
    EXPECT_FALSE(m.RecordKey(kScanA, false, true, RecordPosition::Append, 1160));
    ASSERT_TRUE(m.RecordKey(kScanA, false, false, RecordPosition::Append, 1400));
    EXPECT_EQ(m.Steps(), (std::vector<MacroEvent>{Key(0x04, true, 300), Key(0x04, false, 0)}));
    // Pressed again after the release: a new press.
    ASSERT_TRUE(m.RecordKey(kScanA, false, true, RecordPosition::Append, 1450));
    // 1450 - 1400 = 50 is written into the release, which is the step before the new press.
    EXPECT_EQ(m.Steps()[1].delay, 50);
    // A modifier is stored by its bit.
    ASSERT_TRUE(m.RecordKey(kScanShift, false, true, RecordPosition::Append, 1500));
    EXPECT_EQ(m.Steps().back(), (MacroEvent{0, kModifierKey, true, 0x02}));
    EXPECT_EQ(m.Selected(), 3) << "appending selects the new last step";
    EXPECT_FALSE(m.RecordKey(0x7F, false, true, RecordPosition::Append, 1600)) << "a key the table lacks";
    // Delays saturate at 65535.
    ASSERT_TRUE(m.RecordKey(kScanB, false, true, RecordPosition::Append, 200000));
    EXPECT_EQ(m.Steps()[3].delay, 65535);
}

// With Constant timing, the timestamps 10 and 999 are ignored. Only the first step of an empty
// list starts at 0; once the release follows, both steps carry the fixed 80. With Ignore timing,
// both steps stay at 0 despite the 490 ms gap.
TEST(MacroRecording, ConstantAndIgnoredDelays) {
    MacroEditModel constant;
    constant.SetFixedDelay(80);
    constant.BeginRecord(RecordTiming::Constant, 0);
    constant.RecordKey(kScanA, false, true, RecordPosition::Append, 10);
    EXPECT_EQ(constant.Steps()[0].delay, 0) << "the first step of an empty list";
    constant.RecordKey(kScanA, false, false, RecordPosition::Append, 999);
    EXPECT_EQ(constant.Steps()[0].delay, 80);
    EXPECT_EQ(constant.Steps()[1].delay, 80);

    MacroEditModel ignore;
    ignore.BeginRecord(RecordTiming::Ignore, 0);
    ignore.RecordKey(kScanA, false, true, RecordPosition::Append, 10);
    ignore.RecordKey(kScanA, false, false, RecordPosition::Append, 500);
    EXPECT_EQ(ignore.Steps()[0].delay, 0);
    EXPECT_EQ(ignore.Steps()[1].delay, 0);
}

// Before inserts ahead of the selected step, so it refuses both press and release while nothing is
// selected. With step 1 selected, the B press takes index 1, and the selection moves to index 2
// with the step it was on. After, with step 0 selected, puts the press at 1 and the following
// release at 2, each after the one before, and the selection follows the last recorded step.
TEST(MacroRecording, BeforeNeedsASelectionAndAfterKeepsThePressedOrder) {
    MacroEditModel m;
    m.Load({Key(0x04, true), Key(0x04, false), Key(0x05, true)});
    m.BeginRecord(RecordTiming::Ignore, 0);
    EXPECT_FALSE(m.RecordKey(kScanB, false, true, RecordPosition::Before, 1)) << "no step selected";
    EXPECT_FALSE(m.RecordKey(kScanB, false, false, RecordPosition::Before, 1));
    EXPECT_EQ(m.Steps().size(), 3u);

    m.Select(1);
    ASSERT_TRUE(m.RecordKey(kScanB, false, true, RecordPosition::Before, 2));
    EXPECT_EQ(m.Steps()[1], Key(0x05, true));
    EXPECT_EQ(m.Selected(), 2) << "the selected step stays selected";

    m.Select(0);
    ASSERT_TRUE(m.RecordKey(kScanA, false, true, RecordPosition::After, 3));
    ASSERT_TRUE(m.RecordKey(kScanA, false, false, RecordPosition::After, 4));
    EXPECT_EQ(m.Steps()[1], Key(0x04, true));
    EXPECT_EQ(m.Steps()[2], Key(0x04, false));
    EXPECT_EQ(m.Selected(), 2);
}

TEST(MacroRecording, MouseButtonsTheStopButtonAndXButtons) {
    MacroEditModel m;
    m.BeginRecord(RecordTiming::Ignore, 0);
    // With the third argument true, left down and left up return false and leave no step. Under
    // the same flag a right press is kept as button 0x02.
    EXPECT_FALSE(m.RecordMouse(kMsgLeftDown, 0, true, RecordPosition::Append, 1)) << "a click on stop";
    EXPECT_FALSE(m.RecordMouse(kMsgLeftUp, 0, true, RecordPosition::Append, 2));
    ASSERT_TRUE(m.RecordMouse(kMsgRightDown, 0, true, RecordPosition::Append, 3)) << "a right click there is recorded";
    // The forward X button is stored as button 0x10. While it is held, a second X press is
    // refused. An X code of 7 is also refused, so only three steps result.
    ASSERT_TRUE(m.RecordMouse(kMsgXDown, kXButtonForward, false, RecordPosition::Append, 4));
    EXPECT_FALSE(m.RecordMouse(kMsgXDown, kXButtonBack, false, RecordPosition::Append, 5))
        << "a second X press while the first is held";
    ASSERT_TRUE(m.RecordMouse(kMsgXUp, kXButtonForward, false, RecordPosition::Append, 6));
    EXPECT_FALSE(m.RecordMouse(kMsgXDown, 7, false, RecordPosition::Append, 7)) << "no such X button";
    EXPECT_EQ(m.Steps(),
              (std::vector<MacroEvent>{
                  {0, kMouseButton, true, 0x02}, {0, kMouseButton, true, 0x10}, {0, kMouseButton, false, 0x10}}));
    EXPECT_EQ(LabelOf(m.Steps()[1]).nameKey, "mouse_key_forward");
}

// A list already holding kMaxRecordedSteps steps refuses an append and keeps its size. ReplaceKey
// and ReplaceMouse need a selected step. They swap only the type and code: the step keeps down =
// false and delay 120 even though true is passed, and a middle press becomes button 0x04.
TEST(MacroRecording, TheStepLimitEndsCaptureAndReplaceKeepsDirectionAndDelay) {
    MacroEditModel m;
    m.Load(std::vector<MacroEvent>(kMaxRecordedSteps, Key(0x04, true)));
    m.BeginRecord(RecordTiming::Ignore, 0);
    EXPECT_FALSE(m.RecordKey(kScanB, false, true, RecordPosition::Append, 1));
    EXPECT_EQ(m.Steps().size(), kMaxRecordedSteps);

    MacroEditModel r;
    r.Load({Key(0x04, false, 120)});
    r.BeginRecord(RecordTiming::Ignore, 0);
    EXPECT_FALSE(r.ReplaceKey(kScanB, false, true)) << "nothing selected";
    r.Select(0);
    ASSERT_TRUE(r.ReplaceKey(kScanB, false, true));
    EXPECT_EQ(r.Steps()[0], Key(0x05, false, 120));
    ASSERT_TRUE(r.ReplaceMouse(kMsgMiddleDown, 0, false));
    EXPECT_EQ(r.Steps()[0], (MacroEvent{120, kMouseButton, false, 0x04}));
}

// Step 0 is at the top, so Up and Top are refused. Bottom moves it to the end and the selection
// follows it to 2, after which Down is refused.
TEST(MacroEditing, MovesDeletesAndInsertedMouseSteps) {
    MacroEditModel m;
    const std::vector<MacroEvent> three = {Key(1, true), Key(2, true), Key(3, true)};
    m.Load(three);
    m.Select(0);
    EXPECT_FALSE(m.Move(MoveKind::Up));
    EXPECT_FALSE(m.Move(MoveKind::Top));
    ASSERT_TRUE(m.Move(MoveKind::Bottom));
    EXPECT_EQ(m.Steps(), (std::vector<MacroEvent>{Key(2, true), Key(3, true), Key(1, true)}));
    EXPECT_EQ(m.Selected(), 2);
    EXPECT_FALSE(m.Move(MoveKind::Down));

    // No step selected in a list of three: the step goes to index 1.
    m.Load(three);
    // A new mouse step takes kDefaultFixedDelay as its delay, and a left press is stored as button
    // 0x01.
    EXPECT_EQ(m.InsertMouseStep(MouseStepKind::Left, true, 0), 1u);
    EXPECT_EQ(m.Steps()[1], (MacroEvent{kDefaultFixedDelay, kMouseButton, true, 0x01}));
    // A click after the selected step 3: down at 4 and up at 5.
    m.Load({Key(1, true), Key(2, true), Key(3, true), Key(4, true)});
    // With step 3 selected, each inserted step goes right after the selection and becomes selected
    // itself. That puts the down at 4 and the up at 5 in order.
    m.Select(3);
    m.InsertMouseStep(MouseStepKind::Left, true, 0);
    m.InsertMouseStep(MouseStepKind::Left, false, 0);
    EXPECT_TRUE(m.Steps()[4].down);
    EXPECT_FALSE(m.Steps()[5].down);
    EXPECT_EQ(m.Selected(), 5);
    // A move keeps its distance to 8 bits: 300 becomes 44.
    m.InsertMouseStep(MouseStepKind::MoveLeft, true, 300);
    EXPECT_EQ(m.Steps()[6], (MacroEvent{kDefaultFixedDelay, kMouseMoveX, true, 44}));
    EXPECT_EQ(LabelOf(m.Steps()[6]).nameKey, "mouse_move_to_left_text");
    // Deleting the selected step clears the selection to -1, so a second DeleteStep has nothing to
    // remove and fails.
    ASSERT_TRUE(m.DeleteStep());
    EXPECT_EQ(m.Selected(), -1);
    EXPECT_FALSE(m.DeleteStep());
    // An empty list takes the step at index 0.
    m.ClearSteps();
    EXPECT_EQ(m.InsertMouseStep(MouseStepKind::MoveDown, false, 5), 0u);
}

// By the expected results, the middle byte of a macro key holds a macro number. Key 0 uses macro
// 1, which is deleted, so it takes back its second half. Key 1's 2 drops to 1, while key 2's 0
// lies below the deleted number and stays. Key 3 is untouched, and macro 7, used by no key, makes
// removal return false.
TEST(MacroKeys, KeysFollowADeletedMacro) {
    using profiles::KeyAssignment;
    using profiles::KeyHalf;
    // The second half of each assignment is the same fixed {i, 0x10, 0x01, 0}. This is what
    // RemoveMacroFromKeys copies into current for a key that used the deleted macro.
    auto key = [](uint16_t i, int b2, int b1, int b0) {
        return KeyAssignment{KeyHalf{i, uint8_t(b2), uint8_t(b1), uint8_t(b0)}, KeyHalf{i, 0x10, 0x01, 0}};
    };
    std::vector<KeyAssignment> keys = {key(0, 0x70, 1, 0), key(1, 0x71, 2, 5), key(2, 0x70, 0, 2), key(3, 0x30, 2, 0)};
    EXPECT_TRUE(profiles::KeysUseMacro(keys, 1));
    EXPECT_FALSE(profiles::KeysUseMacro(keys, 3));
    ASSERT_TRUE(profiles::RemoveMacroFromKeys(keys, 1));
    EXPECT_EQ(keys[0].current, (KeyHalf{0, 0x10, 0x01, 0})) << "the deleted macro's key is back to its own";
    EXPECT_EQ(keys[1].current, (KeyHalf{1, 0x71, 1, 5})) << "macro 2 is now macro 1";
    EXPECT_EQ(keys[2].current, (KeyHalf{2, 0x70, 0, 2}));
    EXPECT_EQ(keys[3].current, (KeyHalf{3, 0x30, 2, 0})) << "not a macro key";
    EXPECT_FALSE(profiles::RemoveMacroFromKeys(keys, 7));
}

// Several keys share a scan code, for instance 0x48 for Num 8 and Up, or 0x45 for Pause and Num
// Lock. Only the extended flag tells them apart, so FindKeyByScan must land on the same row as the
// Linux lookup.
TEST(KeyTables, LinuxCodesFindTheRowsOfTheirKeys) {
    const struct {
        uint16_t linux;
        const char* name;
        uint8_t scan;
        bool extended;
    } cases[] = {{30, "A", 0x1E, false},       {97, "RCtrl", 0x1D, true},     {96, "Num Enter", 0x1C, true},
                 {72, "Num 8", 0x48, false},   {103, "Up", 0x48, true},       {119, "Pause", 0x45, false},
                 {69, "Num Lock", 0x45, true}, {99, "Print Scr", 0x37, true}, {125, "LWin", 0x5B, true}};
    for (const auto& c : cases) {
        const auto row = FindKeyByLinuxCode(c.linux);
        ASSERT_TRUE(row) << c.name;
        EXPECT_EQ(KeyCodeTable[*row].name, c.name);
        EXPECT_EQ(FindKeyByScan(c.scan, c.extended), row) << c.name;
    }
    // Every key has a code of its own.
    for (size_t i = 0; i < KeyCodeTable.size(); ++i) EXPECT_EQ(FindKeyByLinuxCode(KeyCodeTable[i].linuxCode), i);
}

} // namespace
