// The family descriptors: names as people and scripts type them, kinds, effects, and
// the row tables that are views of them.
#include "devices/FamilyDescriptor.h"
#include "devices/FamilyViews.h"

#include <gtest/gtest.h>

using namespace devices;

// Lookup ignores letter case ("MOUSE", "mousepad") and accepts aliases ("pad", "headset", "hd").
// It needs the whole word: the prefix "mous" and the empty string find nothing.
TEST(FamilyCatalog, NamesAliasesAndKindsFindTheirFamily) {
    const struct {
        const char* word;
        const char* family; // nullptr: no family
    } kCases[] = {
        {"mouse", "mouse"},       {"MOUSE", "mouse"},
        {"Keyboard", "keyboard"}, {"pad", "MousePad"},
        {"MousePad", "MousePad"}, {"mousepad", "MousePad"},
        {"headset", "HD"},        {"hd", "HD"},
        {"toaster", nullptr},     {"", nullptr},
        {"mous", nullptr},
    };
    for (const auto& c : kCases) {
        const FamilyDescriptor* f = FindFamily(c.word);
        if (!c.family) {
            EXPECT_EQ(f, nullptr) << c.word;
        } else {
            ASSERT_NE(f, nullptr) << c.word;
            EXPECT_EQ(f->name, c.family) << c.word;
        }
    }
    // Kinds map to families; the headset page kind belongs to no family, and kind 0 finds nothing.
    EXPECT_EQ(FamilyOfKind(kKindWirelessMouse), &mouse::kFamily);
    EXPECT_EQ(FamilyOfKind(kKindHeadset), &headset::kFamily);
    EXPECT_EQ(FamilyOfKind(kKindHeadsetPage), nullptr) << "a page is no family";
    EXPECT_EQ(FamilyOfKind(0), nullptr);
    // The listed words are not all family names: MousePad is listed as "pad" and HD as "headset",
    // in built-in order.
    EXPECT_EQ(FamilyWords(), "mouse, keyboard, pad, headset");
}

TEST(FamilyCatalog, EffectsByWordOrNumberWithinTheFamily) {
    EXPECT_EQ(keyboard::kFamily.EffectNumber("breathing"), 2);
    // Numbers given as text are accepted up to 24 for the keyboard, and 25 is refused with -1.
    EXPECT_EQ(keyboard::kFamily.EffectNumber("24"), 24);
    EXPECT_EQ(keyboard::kFamily.EffectNumber("25"), -1);
    // Words ignore case and keep their hyphen. "sequence" is refused for the mouse, though the pad
    // names its effect 5 so, because words are looked up only within one family.
    EXPECT_EQ(mouse::kFamily.EffectNumber("Blink-Four"), 7);
    EXPECT_EQ(mouse::kFamily.EffectNumber("sequence"), -1);
    EXPECT_EQ(mouse::kFamily.EffectNumber("-1"), -1);
    EXPECT_EQ(mouse::kFamily.EffectNumber("9"), -1);
    EXPECT_EQ(pad::kFamily.EffectWord(5), "sequence");
    EXPECT_EQ(headset::kFamily.EffectNumber("Music"), lighting::kMusicEffect) << "music is an effect of every family";
    // A number with no word falls back to its decimal text, as for the user sequence 200.
    EXPECT_EQ(mouse::kFamily.EffectWord(200), "200") << "a user sequence has no word";
    // Every family names each of its effect rows once.
    for (const FamilyDescriptor* f : Families()) {
        size_t rows = 0;
        for (const EffectName& e : f->effects) {
            EXPECT_EQ(f->EffectNumber(e.name), e.number) << e.name;
            // Names numbered at or above effectRows are not counted toward the row total.
            rows += e.number < f->lighting.effectRows ? 1 : 0;
        }
        EXPECT_EQ(rows, f->lighting.effectRows) << f->name;
    }
}

TEST(FamilyCatalog, RowTablesAreViewsOfTheDescriptors) {
    // Each table row is read at the same index as kBuiltInFamilies, so the option and family
    // tables follow the descriptors' order.
    for (size_t row = 0; row < kBuiltInFamilies.size(); ++row) {
        const FamilyDescriptor& f = *kBuiltInFamilies[row];
        EXPECT_EQ(DeviceOptionTable[row].familyName, f.name);
        EXPECT_EQ(DeviceFamilyTable[row].lightCount, static_cast<int>(f.lighting.ledCount)) << f.name;
        // Comparing addresses shows LightingOf returns the kFamilyLighting entry itself, indexed
        // by the lighting family's enum value.
        EXPECT_EQ(&lighting::LightingOf(f.lighting.family),
                  &lighting::kFamilyLighting[static_cast<size_t>(f.lighting.family)]);
        // Each built-in must be the one answer for its lighting family, so no two built-ins share
        // one.
        EXPECT_EQ(FamilyOfLighting(f.lighting.family), &f);
        EXPECT_TRUE(f.Serves(static_cast<uint16_t>(f.option.kind))) << f.name;
    }
}

// A family added at run time is found like the built-in ones.
TEST(FamilyCatalog, ARegisteredFamilyIsFoundByNameAndKind) {
    // Static storage keeps kLamp alive after the test, since the registry hands back its address,
    // as the pointer comparisons below show.
    static constexpr EffectName kEffects[] = {{0, "glow"}};
    static constexpr FamilyDescriptor kLamp{
        .name = "lamp",
        .aliases = {"desk-lamp", "", ""},
        .displayName = "Lamp",
        .displayNameKey = "lamp_name",
        .kindName = "lamp",
        .kinds = {42, 0},
        .lighting = {.family = lighting::Family::Pad,
                     .tick = lighting::TickMode::Passes,
                     .effectRows = 1,
                     .slot5IsSequence = false,
                     .ledCount = 3,
                     .exitLine = "lamp"},
        .effects = kEffects,
        .interfaces = {},
        .cli = {},
        .network = {},
        .tileIcon = "",
        .family = {3, 0, 0, -1, "", ""},
        .option = {"", "", "", "lamp", 4, 4, 0, 4, 0x1234, 0x5678, 42, kChannelCommand},
    };
    // Registering the same descriptor twice adds it once, so the catalog holds the four built-ins
    // and the lamp.
    RegisterFamily(kLamp);
    RegisterFamily(kLamp);
    // The alias matches without regard to case, and the lamp is listed by its alias "desk-lamp",
    // not its name.
    EXPECT_EQ(FindFamily("Desk-Lamp"), &kLamp);
    EXPECT_EQ(FamilyOfKind(42), &kLamp);
    EXPECT_EQ(Families().size(), 5u) << "registered once";
    EXPECT_EQ(FamilyWords(), "mouse, keyboard, pad, headset, desk-lamp");
    EXPECT_EQ(kLamp.EffectNumber("glow"), 0);
}
