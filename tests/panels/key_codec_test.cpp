// What a key assignment means on the key panel: every page shown and read back as a
// table, the keyboard page's modifiers and captured keys, and the left-button rule.
#include "keycodes/KeyAssignmentCodec.h"

#include <gtest/gtest.h>

namespace {

using namespace keycodes;
using profiles::KeyAssignment;
using profiles::KeyHalf;

constexpr int kMacros = 3;

KeyAssignment Key(int b2, int b1, int b0) {
    KeyAssignment a;
    a.defaults = {2, 0x10, 0x04, 0x00}; // the middle button
    a.current = {2, static_cast<uint8_t>(b2), static_cast<uint8_t>(b1), static_cast<uint8_t>(b0)};
    return a;
}

struct Shown {
    KeyPanelView view;
    KeyAssignment record;
};
Shown Show(int b2, int b1, int b0, uint32_t pages = kAllPages) {
    Shown s{{}, Key(b2, b1, b0)};
    ShowAssignment(s.record, s.record.current, kMacros, pages, s.view);
    return s;
}

TEST(KeyCodec, EveryPageShowsItsAssignmentAndReadsTheSameBytesBack) {
    const struct {
        int b2, b1, b0;
        int page;
    } cases[] = {
        {0x10, 0x02, 0x00, kPageMouse}, {0x11, 0x35, 0x83, kPageSwing},    {0x12, 0x21, 0xFD, kPageWheel},
        {0x12, 0x21, 0x05, kPageWheel}, {0x13, 0x02, 0x00, kPageDpi},      {0x14, 0x0A, 0x03, kPageFire},
        {0x20, 0x00, 0x04, kPageKey},   {0x20, 0x03, 0x1D, kPageKey},      {0x30, 0xCD, 0x00, kPageMedia},
        {0x30, 0x83, 0x01, kPageMedia}, {0x40, 0x04, 0x00, kPageSystem},   {0x70, 0x02, 0x03, kPageMacro},
        {0x71, 0x01, 0x09, kPageMacro}, {0x72, 0x03, 0x00, kPageGun},      {0xA0, 0x02, 0x00, kPageSpecial},
        {0x20, 0x01, 0x06, kPageCombo}, {0xA0, 0x00, 0x00, kPageDisabled},
    };
    for (const auto& c : cases) {
        Shown s = Show(c.b2, c.b1, c.b0);
        EXPECT_EQ(s.view.page, c.page) << std::hex << c.b2 << " " << c.b1 << " " << c.b0;
        const KeyHalf back = ReadAssignment(s.view, s.record, kMacros);
        EXPECT_EQ(back,
                  (KeyHalf{2, static_cast<uint8_t>(c.b2), static_cast<uint8_t>(c.b1), static_cast<uint8_t>(c.b0)}))
            << std::hex << c.b2 << " " << c.b1 << " " << c.b0;
    }
}

TEST(KeyCodec, NumbersOfTheSwingAndWheelPages) {
    Shown wheel = Show(0x12, 0x21, 0xFD);
    EXPECT_EQ(wheel.view.wheelDirection, 1);
    EXPECT_EQ(wheel.view.wheelCount, 3);
    EXPECT_EQ(wheel.view.wheelDelay, 2);
    EXPECT_EQ(wheel.view.wheelSpeed, 1);
    Shown swing = Show(0x11, 0, 0);
    swing.view.page = kPageSwing;
    swing.view.swingDirection = 1;
    swing.view.swingCount = 3;
    swing.view.swingDelay = 17; // above 15: only the low nibble is kept
    swing.view.swingSpeed = 4;
    EXPECT_EQ(ReadAssignment(swing.view, swing.record, kMacros), (KeyHalf{2, 0x11, 0x14, 0x83}));
    swing.view.swingDirection = -1; // no direction chosen reads as direction 0
    EXPECT_EQ(ReadAssignment(swing.view, swing.record, kMacros).b0, 0x03);
}

TEST(KeyCodec, DefaultsMacrosAndAssignmentsThatCannotBeEdited) {
    // The key's own default shows page 0 whatever its class, and page 0 reads the default back.
    Shown def = Show(0x10, 0x04, 0x00);
    EXPECT_EQ(def.view.page, kPageDefault);
    EXPECT_EQ(ReadAssignment(def.view, def.record, kMacros), def.record.defaults);

    // A macro the list does not have shows no macro, and reading keeps the stored half.
    Shown missing = Show(0x70, 5, 0);
    EXPECT_EQ(missing.view.page, kPageMacro);
    EXPECT_EQ(missing.view.macro, -1);
    EXPECT_EQ(ReadAssignment(missing.view, missing.record, kMacros), (KeyHalf{2, 0x70, 5, 0}));
    Shown repeat = Show(0x71, 1, 9);
    EXPECT_TRUE(repeat.view.repeatShown);
    EXPECT_EQ(repeat.view.macroMode, kMacroModeRepeat);
    EXPECT_EQ(repeat.view.repeatCount, 9);

    // FN, GM, M1-M5 and classes without a page hide the editing area.
    for (const KeyHalf& h :
         {KeyHalf{0, 0xA0, 0x01, 0}, KeyHalf{0, 0xA0, 0x1B, 0}, KeyHalf{0, 0xD0, 0xA2, 1}, KeyHalf{0, 0x22, 0, 3}})
        EXPECT_EQ(Show(h.b2, h.b1, h.b0).view.page, kPageNone);
    // A keyboard offers no DPI and no gun-key page.
    EXPECT_EQ(Show(0x13, 1, 0, PagesForKind(1)).view.page, kPageNone);
    EXPECT_EQ(Show(0x72, 0, 0, PagesForKind(1)).view.page, kPageNone);
    EXPECT_EQ(Show(0x13, 1, 0, PagesForKind(2)).view.page, kPageDpi);
}

TEST(KeyCodec, KeyboardPageModifiersKeysAndCombinations) {
    // Right Ctrl shows as Ctrl and reads back as left Ctrl.
    Shown right = Show(0x20, 0x10, 0x04);
    EXPECT_EQ(right.view.modifier, 1);
    EXPECT_EQ(right.view.KeyNameKey(), "keyboard_key_A");
    EXPECT_EQ(ReadAssignment(right.view, right.record, kMacros), (KeyHalf{2, 0x20, 0x01, 0x04}));
    // Several modifier bits fit no option: none is selected and the bits survive a save,
    // with a key and on their own.
    for (int b0 : {0x1D, 0x00}) {
        Shown several = Show(0x20, 0x03, b0);
        EXPECT_EQ(several.view.modifier, -1);
        EXPECT_EQ(ReadAssignment(several.view, several.record, kMacros),
                  (KeyHalf{2, 0x20, 0x03, static_cast<uint8_t>(b0)}));
        several.view.modifier = 0; // the user chooses "none"
        EXPECT_EQ(ReadAssignment(several.view, several.record, kMacros).b1, 0);
    }
    // A modifier on its own keeps its bit when it is opened and saved.
    for (int bit : {0x01, 0x10, 0x80}) {
        Shown alone = Show(0x20, bit, 0);
        EXPECT_EQ(alone.view.page, kPageKey);
        EXPECT_EQ(ReadAssignment(alone.view, alone.record, kMacros), (KeyHalf{2, 0x20, static_cast<uint8_t>(bit), 0}))
            << bit;
    }
    // A key no row names becomes "no key".
    Shown unknown = Show(0x20, 0, 0xF0);
    EXPECT_EQ(unknown.view.keyRow, -1);
    EXPECT_EQ(unknown.record.current, (KeyHalf{2, 0x20, 0, 0}));
    // Ctrl plus a key the combination page lists opens there; other Ctrl keys stay on page 6.
    const Shown copy = Show(0x20, 0x01, 0x06);
    EXPECT_EQ(copy.view.page, kPageCombo);
    EXPECT_EQ(copy.view.combo, 4);
    EXPECT_EQ(Show(0x20, 0x01, 0x07).view.page, kPageKey);
}

TEST(KeyCodec, CapturedKeysKeepTheKeyForModifiersAndTakeTheRest) {
    Shown s = Show(0x20, 0, 0x04); // A
    ASSERT_TRUE(CaptureKey(s.view, s.record, 0x2A, false)); // left Shift: option Shift, key stays
    EXPECT_EQ(s.view.modifier, 2);
    EXPECT_EQ(s.record.current, (KeyHalf{2, 0x20, 0x02, 0x04}));
    ASSERT_TRUE(CaptureKey(s.view, s.record, 0x48, true)); // Up (extended)
    EXPECT_EQ(s.view.KeyNameKey(), "keyboard_key_Up");
    EXPECT_EQ(s.record.current, (KeyHalf{2, 0x20, 0x02, 0x52}));
    ASSERT_TRUE(CaptureKey(s.view, s.record, 0x48, false)); // Num 8 has the same scan code, no E0
    EXPECT_EQ(s.record.current.b0, 0x60);
    EXPECT_FALSE(CaptureKey(s.view, s.record, 0x7F, false)) << "a key the table lacks changes nothing";
    EXPECT_EQ(s.record.current.b0, 0x60);
}

TEST(KeyCodec, OnlyTheLastLeftButtonIsKept) {
    std::vector<KeyAssignment> keys = {Key(0x10, 0x01, 0), Key(0x10, 0x02, 0), Key(0x20, 0, 4)};
    EXPECT_TRUE(IsLastLeftButton(keys, 0));
    EXPECT_FALSE(IsLastLeftButton(keys, 1));
    keys[2] = Key(0x10, 0x01, 0);
    EXPECT_FALSE(IsLastLeftButton(keys, 0)) << "another key is the left button too";
    EXPECT_FALSE(IsLastLeftButton(keys, 7));
}

TEST(KeyCodec, TheFunctionTableNamesEveryKeyInItsOrder) {
    const auto& t = KeyFunctionTable();
    EXPECT_EQ(t[0].nameKey, "keyboard_key_LCtrl");
    EXPECT_EQ((t[4].b1), 0x10);
    EXPECT_EQ(t[8].b0, 0x04);
    EXPECT_EQ(t[112].nameKey, "keyboard_key_K151");
    EXPECT_EQ(t[113].nameKey, "keyboard_key_Launch App2");
    EXPECT_EQ((KeyHalf{0, t[129].b2, t[129].b1, t[129].b0}), (KeyHalf{0, 0x30, 0x26, 0x02}));
    EXPECT_EQ(t[140].nameKey, "keyboard_key_GM");
}

} // namespace
