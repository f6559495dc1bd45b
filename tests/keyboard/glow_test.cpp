// The reactive glows: the spread over a pressed key's neighbourhood (effect 20)
// and the single-key glow (effect 21).
#include "keyboard_test_util.h"

#include <map>

using namespace keyboard_test;

namespace {
// Key 51 sits at column 10, row 2; every one of its twelve neighbours has an LED.
constexpr int kKey = 51;
const std::vector<int> kNear = {30, 72, 50, 52}; // distance 1
const std::vector<int> kDiagonalAndRows = {29, 31, 71, 73, 7, 93}; // diagonal, two rows away
const std::vector<int> kTwoColumns = {49, 53}; // two columns away
} // namespace

class GlowSpread : public KeyboardFx {
protected:
    void SetUp() override { Start(kGlowSpread); }
    void Press(int key) { KeyEvent(s, kGlowSpread, key, kKeyPress); }
    void Release(int key) { KeyEvent(s, kGlowSpread, key, kKeyRelease); }
    std::map<int, int> Levels(const std::vector<int>& leds) const {
        std::map<int, int> out;
        for (int led : leds) out[led] = s.level[led];
        return out;
    }
    static std::map<int, int> All(const std::vector<int>& leds, int level) {
        std::map<int, int> out;
        for (int led : leds) out[led] = level;
        return out;
    }
};

TEST_F(GlowSpread, APressLightsTheNeighbourhoodAtOnceAndAReleaseDropsItAtOnce) {
    Press(kKey);
    EXPECT_EQ(s.level[kKey], 255);
    EXPECT_EQ(Levels(kNear), All(kNear, 150));
    EXPECT_EQ(Levels(kDiagonalAndRows), All(kDiagonalAndRows, 90));
    EXPECT_EQ(Levels(kTwoColumns), All(kTwoColumns, 60));
    EXPECT_EQ(Lit().size(), 13u);

    Release(kKey);
    EXPECT_EQ(s.level[kKey], 255);
    EXPECT_EQ(Levels(kNear), All(kNear, 135));
    EXPECT_EQ(Levels(kDiagonalAndRows), All(kDiagonalAndRows, 0));
    EXPECT_EQ(Levels(kTwoColumns), All(kTwoColumns, 0));

    Step(kGlowSpread);
    EXPECT_EQ(s.level[kKey], 250);
    EXPECT_EQ(Levels(kNear), All(kNear, 130));
    EXPECT_EQ(frame[kKey], Entry(kRecordColour, Scale(255, 250)));
    EXPECT_EQ(frame[30], Entry(kRecordColour, Scale(255, 130)));
    EXPECT_EQ(frame[0], Entry(kRecordColour, 0));
    Steps(kGlowSpread, 50);
    EXPECT_TRUE(Lit().empty()) << "everything falls by 5 per step to 0";
}

TEST_F(GlowSpread, HeldKeysRiseToFullAndKeepTheirNeighboursLit) {
    Press(kKey);
    Steps(kGlowSpread, 7); // distance 1: 150 + 7 × 15 = 255
    EXPECT_EQ(Levels(kNear), All(kNear, 255));
    EXPECT_EQ(s.level[29], 195);
    Steps(kGlowSpread, 6);
    EXPECT_EQ(Lit().size(), 13u);
    EXPECT_EQ(Levels(kTwoColumns), All(kTwoColumns, 255)) << "60 + 13 × 15, no further";
}

TEST_F(GlowSpread, AReleaseSparesWhatAnotherHeldKeyReaches) {
    Press(kKey);
    Press(53); // column 12, row 2: two columns to the right
    EXPECT_EQ(s.level[52], 255) << "150 + 150, at most 255";
    EXPECT_EQ(s.level[31], 180);
    Release(kKey);
    // Within reach of 53 (itself included): unchanged and still rising.
    for (int led : {52, 31, 73, 53, kKey}) {
        EXPECT_EQ(s.glow[led], kGlowRising) << "LED " << led;
    }
    EXPECT_EQ(s.level[52], 255);
    EXPECT_EQ(s.level[31], 180);
    EXPECT_EQ(s.level[kKey], 255);
    // Out of its reach: falling, dropped at once.
    for (int led : {30, 72, 50, 29, 71, 7, 93, 49}) {
        EXPECT_EQ(s.glow[led], kGlowFalling) << "LED " << led;
    }
    EXPECT_EQ(s.level[30], 135);
    EXPECT_EQ(s.level[29], 0);
    EXPECT_EQ(s.level[49], 0) << "60 less 90 stops at 0";
}

TEST_F(GlowSpread, TheEdgeOfTheBoardAndKeysOffTheGridAreHandled) {
    Press(124); // column 0, row 5: half of its neighbourhood lies off the board
    EXPECT_EQ(Lit(), (std::set<int>{124, 123, 105, 84, 122, 106}));
    EXPECT_EQ(s.level[123], 150);
    EXPECT_EQ(s.level[84], 90);
    EXPECT_EQ(s.level[106], 60);
    Release(124);

    const auto before = s.level;
    for (int key : {16, 62, 126, -1, 1000}) { // 16 and 62 have no grid position
        Press(key);
        Release(key);
    }
    KeyEvent(s, kGlowSpread, kKey, 3); // not a press or a release
    EXPECT_EQ(s.level, before);
}

TEST_F(KeyboardFx, GlowLightsOnlyTheKeyAndFadesAfterTheRelease) {
    Start(kGlow);
    li.multiColor = 1;
    KeyEvent(s, kGlow, 16, kKeyPress); // off the grid: this glow needs none
    EXPECT_EQ(Lit(), std::set<int>{16});
    Steps(kGlow, 3);
    EXPECT_EQ(s.level[16], 255);
    EXPECT_EQ(frame[16], Entry(kColourWheel[177], 254)); // spread: 17 × 33 - 2 × 192
    Step(kGlow);
    KeyEvent(s, kGlow, 16, kKeyRelease);
    EXPECT_EQ(s.level[16], 255);
    Step(kGlow);
    EXPECT_EQ(s.level[16], 250);
    Steps(kGlow, 50);
    EXPECT_EQ(s.level[16], 0);
    EXPECT_EQ(s.pressed[16], 0);
}
