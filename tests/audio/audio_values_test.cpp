// The library's value encodings without the library: endpoint choice, feature
// text, the UTF-16 texts of a read (never read past their buffer) and the values of
// a write.
#include "audio/AudioValues.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

using namespace audio;

namespace {
std::vector<char16_t> U16(const std::u16string& s) { return std::vector<char16_t>(s.begin(), s.end() + 1); }
} // namespace

TEST(AudioValues, EndpointChoiceFollowsTheTypeOrder) {
    using R = EndpointRecord;
    const struct {
        std::vector<R> list;
        std::optional<size_t> playback, recording;
    } kCases[] = {
        {{{1, 7, 0, 1}, {2, 12, 0, 1}}, 1, std::nullopt}, // types 7 then 12: 12 comes first in the order
        {{{1, 1, 0, 0}, {2, 12, 0, 1}, {3, 1, 0, 1}}, 2, std::nullopt}, // type 1 only with state 1
        {{{1, 4, 0, 1}, {2, 7, 0, 0}}, 0, std::nullopt},
        {{{1, 7, 0, 0}, {2, 2, 0, 0}}, std::nullopt, 1}, // recording: type 2 whatever its state
        {{}, std::nullopt, std::nullopt},
    };
    for (const auto& c : kCases) {
        EXPECT_EQ(ChoosePlayback(c.list), c.playback);
        EXPECT_EQ(ChooseRecording(c.list), c.recording);
    }
}

TEST(AudioValues, FeatureTextNeedsSevenNumbersAndEndsAtTheBuffer) {
    const auto parse = [](const std::string& text) {
        std::vector<char> b(text.begin(), text.end());
        b.resize(kFeatureBufferSize, 0);
        return ParseFeatures(b);
    };
    EXPECT_EQ(parse("131073,1,2,3,16,5,32"), (std::array<uint32_t, 3>{131073, 16, 32}));
    EXPECT_EQ(parse("1,2,3,4,5,6,7,8,9"), (std::array<uint32_t, 3>{1, 5, 7}));
    EXPECT_EQ(parse("131072,0,0,0,16,0"), std::nullopt) << "six numbers";
    EXPECT_EQ(parse(""), std::nullopt);
    // A buffer full of text and no terminator: the last byte ends it, nothing is read past.
    std::vector<char> full(kFeatureBufferSize, ',');
    full[0] = '9';
    EXPECT_EQ(ParseFeatures(full), (std::array<uint32_t, 3>{9, 0, 0}));
}

TEST(AudioValues, ReadTextsBecomeNumbers) {
    auto t = U16(u"0.755");
    EXPECT_EQ(ScalarToLevel(TextToFloat(t)), 75) << "truncated, not rounded";
    t = U16(u"0.999");
    EXPECT_EQ(ScalarToLevel(TextToFloat(t)), 99);
    t = U16(u"1");
    EXPECT_EQ(ScalarToLevel(TextToFloat(t)), 100);
    t = U16(u"-13");
    EXPECT_EQ(TextToInt(t), -13);
    t = U16(u"on");
    EXPECT_EQ(TextToInt(t), 0) << "a text that is no number reads as 0";
    EXPECT_EQ(ScalarToLevel(TextToFloat(t)), 0);
    t = U16(u"1e9");
    EXPECT_EQ(ScalarToLevel(TextToFloat(t)), 100) << "levels stay within 0..100";
    // No terminator: the last unit ends the text.
    std::vector<char16_t> full(kValueBufferSize / 2, u'7');
    EXPECT_EQ(TextToInt(full), 2147483647) << "511 sevens are held to the largest integer";
}

TEST(AudioValues, MagicSelectionAndWriteValues) {
    const struct { int32_t selection, current, type; } kCases[] = {{0, 2, 1}, {3, 0, 4}, {7, 2, 2}, {-1, 3, 3}};
    for (const auto& c : kCases) EXPECT_EQ(MagicTypeFromSelection(c.selection, c.current), c.type) << c.selection;

    std::array<uint8_t, kValueBufferSize> b{};
    PutFloat(b, LevelToScalar(37));
    float f = 0;
    std::memcpy(&f, b.data(), 4);
    EXPECT_EQ(f, 0.37f);
    PutInt(b, -13);
    int32_t i = 0;
    std::memcpy(&i, b.data(), 4);
    EXPECT_EQ(i, -13);
    EXPECT_EQ(PropertyName("EQ_Slider10"), u"EQ_Slider10");
}
