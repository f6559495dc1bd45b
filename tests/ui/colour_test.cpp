// The colour helper: the skin's colour text, QColor and style-sheet text all keep
// the channels of a 0xAARRGGBB value where they belong.
#include "ui/Colour.h"

#include <gtest/gtest.h>

// Accepted forms: six hex digits with alpha FF, eight digits with alpha first, an 0x or 0X prefix,
// leading spaces, a short #123 read as the number 0x123 with alpha FF, and bare digits; empty
// text, a lone #, more than eight digits, a non-hex digit and colour names are refused.
TEST(Colour, SkinTextForms) {
    const struct {
        const char* text;
        bool ok;
        ui::UIColor value;
    } kCases[] = {
        {"#FF4655", true, 0xFFFF4655},
        {"#80FF4655", true, 0x80FF4655},
        {"0x80112233", true, 0x80112233},
        {"0X00000000", true, 0x00000000},
        {"  #123", true, 0xFF000123},
        {"A0B0C0", true, 0xFFA0B0C0},
        {"", false, 0},
        {"#", false, 0},
        {"#123456789", false, 0},
        {"#12345G", false, 0},
        {"red", false, 0},
    };
    for (const auto& k : kCases) {
        // The value starts as a sentinel so a refused parse can be seen to have left it unwritten.
        ui::UIColor c = 0x12345678;
        EXPECT_EQ(ui::ParseColor(k.text, c), k.ok) << k.text;
        EXPECT_EQ(c, k.ok ? k.value : 0x12345678u) << k.text << ": a failed parse leaves the value alone";
    }
}

TEST(Colour, QColorAndStyleSheetKeepTheChannels) {
    const ui::UIColor c = 0x80112233;
    const QColor q = ui::ToQColor(c);
    EXPECT_EQ(q.alpha(), 0x80);
    EXPECT_EQ(q.red(), 0x11);
    EXPECT_EQ(q.green(), 0x22);
    EXPECT_EQ(q.blue(), 0x33);
    EXPECT_EQ(ui::FromQColor(q), c);
    // A colour made in HSV comes back as the same red in 0xAARRGGBB form.
    EXPECT_EQ(ui::FromQColor(QColor::fromHsv(0, 255, 255)), 0xFFFF0000u) << "other colour models come back as RGB";
    // Channels appear in decimal, 0x11 as 17, and alpha stays on the 0 to 255 scale, 0x80 as 128,
    // not as a fraction.
    EXPECT_EQ(ui::CssColor(c), "rgba(17,34,51,128)");
    EXPECT_EQ(ui::Rgb(1, 2, 3), 0xFF010203u);
    EXPECT_EQ(ui::WithAlpha(0xFFFF4655, 0x40), 0x40FF4655u);
}
