// Key function texts: which name keys every assignment class turns into on the mouse and
// on the keyboard, and the texts those give in each shipped language.
#include "ctl/KeyArgs.h"
#include "keycodes/KeyTexts.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <map>
#include <string>
#include <vector>

using namespace keycodes;

namespace {

using Keys = std::vector<std::string>;
// KeysOf turns an empty optional into this one-element list, and the language test expects
// FunctionText to return nothing exactly for the rows whose column equals it.
const Keys kNothing = {"-"}; // no text: the key keeps what it showed

// One row gives the three assignment bytes and the expected keys for each family; both tests below
// walk the same rows, so a row changed here changes both checks.
struct Case {
    uint8_t b2, b1, b0;
    Keys mouse; // name keys, a macro's name as {"=name"}, or kNothing
    Keys keyboard;
};

// Flattens the optional parts into one list that can be compared. An absent result gives kNothing.
// Parts with no name keys give their literal prefixed by "=", which is how a macro name appears.
// Otherwise the name keys come back in their order. Example: bytes 70 01 00 give the literal
// "Burst", which becomes {"=Burst"}.
Keys KeysOf(const std::optional<FunctionTextParts>& p) {
    if (!p) return kNothing;
    if (p->nameKeys.empty()) return {"=" + p->literal};
    return p->nameKeys;
}

// Macros are looked up by number in b1: 70 01 gives index 1, "Burst", and 71 00 gives "Reload".
// With only two names, 70 02 finds nothing and the row expects kNothing.
const std::vector<std::string> kMacros = {"Reload", "Burst"};

// Every class, both families. Where the two agree the keyboard column repeats the mouse's.
const Case kCases[] = {
    // keyboard keys: modifiers are bits of b1, b0 is one key
    {0x20, 0x01, 0x04, {"keyboard_key_LCtrl", "keyboard_key_A"}, {"keyboard_key_LCtrl", "keyboard_key_A"}},
    {0x20,
     0x03,
     0x04,
     {"keyboard_key_LCtrl", "keyboard_key_LShift", "keyboard_key_A"},
     {"keyboard_key_LCtrl", "keyboard_key_LShift", "keyboard_key_A"}},
    {0x20, 0x03, 0x00, {"keyboard_key_LCtrl", "keyboard_key_LShift"}, {"keyboard_key_LCtrl", "keyboard_key_LShift"}},
    // the bytes of the keyboard's GM key, but as modifiers of a key assignment
    {0x20,
     0x1B,
     0x00,
     {"keyboard_key_LCtrl", "keyboard_key_LShift", "keyboard_key_LWin", "keyboard_key_RCtrl"},
     {"keyboard_key_LCtrl", "keyboard_key_LShift", "keyboard_key_LWin", "keyboard_key_RCtrl"}},
    {0x20, 0x10, 0x00, {"keyboard_key_RCtrl"}, {"keyboard_key_RCtrl"}},
    {0x00, 0x00, 0x04, {"keyboard_key_A"}, {"keyboard_key_A"}},
    {0x20, 0x00, 0x00, {"close_text"}, {"close_text"}},
    {0x00, 0x00, 0x00, {"close_text"}, {"close_text"}},
    {0x20, 0x00, 0xFE, kNothing, kNothing},
    // mouse buttons: the keyboard compares b1 only
    {0x10, 0x04, 0x00, {"mouse_key_middle"}, {"mouse_key_middle"}},
    {0x10, 0x08, 0x07, kNothing, {"mouse_key_back"}},
    {0x10, 0x20, 0x00, kNothing, kNothing},
    {0x11, 0x03, 0x85, {"mouse_key_right_Swing"}, {"mouse_key_right_Swing"}},
    {0x11, 0x03, 0x05, {"mouse_key_left_Swing"}, {"mouse_key_left_Swing"}},
    {0x12, 0x01, 0xFD, {"mouse_key_down_Swing"}, {"mouse_key_down_Swing"}},
    {0x12, 0x01, 0x03, {"mouse_key_up_Swing"}, {"mouse_key_up_Swing"}},
    {0x13, 0x02, 0x09, {"mouse_key_DPI_sub"}, {"mouse_key_DPI_sub"}},
    {0x13, 0x04, 0x00, kNothing, kNothing},
    {0x14, 0x30, 0x05, {"mouse_key_fire_key"}, {"mouse_key_fire_key"}},
    {0x16, 0x05, 0x05, {"close_text"}, {"close_text"}},
    {0x22, 0x00, 0x04, {"custem_select_all"}, {"custem_select_all"}},
    {0x22, 0x00, 0x09, kNothing, kNothing},
    {0x22, 0x01, 0x00, kNothing, kNothing},
    {0x23, 0x00, 0x00, {"mouse_key_DPI_shift"}, {"mouse_key_DPI_shift"}},
    {0x23, 0x01, 0x00, kNothing, kNothing},
    {0x30, 0xE9, 0x00, {"media_vol_add"}, {"media_vol_add"}},
    {0x30, 0x23, 0x02, {"web_text"}, {"web_text"}},
    {0x30, 0x23, 0x03, kNothing, kNothing},
    {0x40, 0x04, 0x00, {"system_wake_up"}, {"system_wake_up"}},
    {0x40, 0x03, 0x00, kNothing, kNothing},
    // macros by number, shown by their own names
    {0x70, 0x01, 0x00, {"=Burst"}, {"=Burst"}},
    {0x71, 0x00, 0x05, {"=Reload"}, {"=Reload"}},
    {0x70, 0x02, 0x00, kNothing, kNothing},
    // guns on the mouse only
    {0x72, 0x02, 0x00, {"gun_3_txt"}, {"close_text"}},
    {0x72, 0x04, 0x00, kNothing, {"close_text"}},
    // special keys
    {0xA0, 0x02, 0x00, {"mouse_key_gg"}, {"mouse_key_gg"}},
    {0xA0, 0x02, 0x05, kNothing, {"mouse_key_gg"}},
    {0xA0, 0x00, 0x00, {"key_set_close_text"}, {"key_set_close_text"}},
    {0xA0, 0x01, 0x00, kNothing, {"keyboard_key_FN"}},
    {0xA0, 0x1B, 0x00, kNothing, {"keyboard_key_GM"}},
    {0xA0, 0x24, 0x00, kNothing, kNothing},
    {0xD0, 0xA2, 0x03, {"close_text"}, {"keyboard_key_M3"}},
    {0xD0, 0xA2, 0x07, {"close_text"}, kNothing},
    // classes without a text
    {0x15, 0x00, 0x00, kNothing, kNothing},
    {0x21, 0x01, 0x00, kNothing, kNothing},
    {0x50, 0x00, 0x00, kNothing, kNothing},
    {0x60, 0x00, 0x00, kNothing, kNothing},
    {0xB0, 0x01, 0x12, kNothing, kNothing},
    {0xC0, 0x00, 0x00, kNothing, kNothing},
    // anything else switches the key off
    {0x05, 0x00, 0x00, {"close_text"}, {"close_text"}},
    {0xFF, 0x12, 0x34, {"close_text"}, {"close_text"}},
};

// Prints the bytes for failure messages, for example "(20 03 04)"; the 14 characters fit the
// buffer.
std::string Hex(const Case& c) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "(%02X %02X %02X)", c.b2, c.b1, c.b0);
    return buf;
}

// Reads a shipped language file from the skin folder under ZANDRI_RESOURCE_DIR. The variable must
// be set, because std::string cannot be built from a null pointer.
std::map<std::string, std::string> LanguageTexts(const std::string& file) {
    return zandrictl::ReadLanguageTexts(std::string(std::getenv("ZANDRI_RESOURCE_DIR")) + "/skin/" + file);
}

} // namespace

// Each row is checked once for each family. Rows such as 72 02 00, which gives gun_3_txt on the
// mouse but close_text on the keyboard, show where the two families part.
TEST(KeyTexts, EveryAssignmentClassOnTheMouseAndTheKeyboard) {
    for (const Case& c : kCases) {
        EXPECT_EQ(KeysOf(FunctionTextKeys(c.b2, c.b1, c.b0, KeyFamily::Mouse, kMacros)), c.mouse) << "mouse " << Hex(c);
        EXPECT_EQ(KeysOf(FunctionTextKeys(c.b2, c.b1, c.b0, KeyFamily::Keyboard, kMacros)), c.keyboard)
            << "keyboard " << Hex(c);
    }
}

TEST(KeyTexts, EachLanguageGivesItsOwnTextsForEveryClass) {
    const auto cn = LanguageTexts("lan_cn.xml"), en = LanguageTexts("lan_en.xml"), tw = LanguageTexts("lan_tw.xml");
    // Checks that the English file was found and read before any case looks texts up in it.
    ASSERT_GT(en.size(), 400u);
    // Builds a TextOf over one language map. An unknown key yields "?" followed by the key, which
    // the check on '?' below reports. The returned function holds the map by reference, so cn, en
    // and tw must stay alive while it is used; they live for the whole test.
    const auto lookup = [](const std::map<std::string, std::string>& texts) -> TextOf {
        return [&texts](const std::string& key) {
            const auto it = texts.find(key);
            return it == texts.end() ? "?" + key : it->second;
        };
    };
    const std::pair<const char*, const std::map<std::string, std::string>*> languages[] = {
        {"cn", &cn}, {"en", &en}, {"tw", &tw}};
    for (const auto& [name, texts] : languages) {
        for (const Case& c : kCases) {
            for (const auto family : {KeyFamily::Mouse, KeyFamily::Keyboard}) {
                const std::optional<std::string> text = FunctionText(c.b2, c.b1, c.b0, family, kMacros, lookup(*texts));
                const Keys& want = family == KeyFamily::Mouse ? c.mouse : c.keyboard;
                // A text must exist exactly when the row expects name keys or a literal. ASSERT
                // stops the test at the first mismatch, so the checks after it can dereference the
                // text.
                ASSERT_EQ(text.has_value(), want != kNothing) << name << " " << Hex(c);
                if (!text) continue;
                EXPECT_EQ(text->find('?'), std::string::npos)
                    << name << " lacks a text for " << Hex(c) << ": " << *text;
                EXPECT_FALSE(text->empty()) << name << " " << Hex(c);
            }
        }
    }
    const TextOf inEn = lookup(en), inCn = lookup(cn), inTw = lookup(tw);
    // An empty macro list, for calls whose class is not a macro.
    const std::vector<std::string> none;
    // b1 0x03 holds the Ctrl bit 0x01 and the Shift bit 0x02, and b0 0x04 is A. The texts are
    // joined with "+", modifiers first and the key last.
    EXPECT_EQ(FunctionText(0x20, 0x03, 0x04, KeyFamily::Mouse, none, inEn), "Left Ctrl+Left Shift+A");
    EXPECT_EQ(FunctionText(0x20, 0x03, 0x04, KeyFamily::Mouse, none, inCn), "左 Ctrl+左 Shift+A");
    // A single name key gives that language's text unchanged.
    EXPECT_EQ(FunctionText(0x12, 0, 0xFD, KeyFamily::Mouse, none, inEn), en.at("mouse_key_down_Swing"));
    // Class 0x05 has no meaning of its own, so it reads as the Close text in each language.
    EXPECT_EQ(FunctionText(0x05, 0, 0, KeyFamily::Mouse, none, inEn), "Close");
    EXPECT_EQ(FunctionText(0x05, 0, 0, KeyFamily::Mouse, none, inCn), "关闭");
    // b1 1 gives gun 2 here, while b1 2 gave gun_3_txt in the table, so the gun number shown is b1
    // plus one.
    EXPECT_EQ(FunctionText(0x72, 1, 0, KeyFamily::Mouse, none, inTw), "槍 2");
    // A macro's name is the user's: the same in every language.
    for (const TextOf& t : {inEn, inCn, inTw})
        EXPECT_EQ(FunctionText(0x70, 0, 0, KeyFamily::Keyboard, kMacros, t), "Reload");
}

TEST(KeyTexts, KeyNamesAndTheReassignedMark) {
    const std::vector<std::string> mouse = {"mouse_key_left",    "mouse_key_right", "mouse_key_middle",
                                            "mouse_key_forward", "mouse_key_back",  "mouse_key_DPI_loop"};
    // Indices 0 to 5 name the mouse keys in this order; 6 and -1 lie outside and give an empty
    // key.
    for (int i = 0; i < 6; ++i) EXPECT_EQ(MouseKeyNameKey(i), mouse[static_cast<size_t>(i)]);
    EXPECT_EQ(MouseKeyNameKey(6), "");
    EXPECT_EQ(MouseKeyNameKey(-1), "");

    // Keyboard names come from the whole half. 20 00 04 is A and D0 A2 01 is M1, while A0 24 00
    // names no key and gives "".
    EXPECT_EQ(KeyboardKeyNameKey({0, 0x20, 0x00, 0x04}), "keyboard_key_A");
    EXPECT_EQ(KeyboardKeyNameKey({0, 0xD0, 0xA2, 0x01}), "keyboard_key_M1");
    EXPECT_EQ(KeyboardKeyNameKey({0, 0xA0, 0x24, 0x00}), "");

    // The comparison ignores case, so only a real change of text counts as reassigned. An empty
    // old text against "Mute" does count.
    EXPECT_FALSE(IsReassignedText("Left Ctrl", "left ctrl"));
    EXPECT_FALSE(IsReassignedText("左 Ctrl", "左 CTRL"));
    EXPECT_TRUE(IsReassignedText("A", "Left Ctrl+A"));
    EXPECT_TRUE(IsReassignedText("", "Mute"));
}
