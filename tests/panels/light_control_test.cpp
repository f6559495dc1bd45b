// The lighting panel built from its skin layout: silent setters and their getters,
// the effect rules per device kind, and the colour edits' 0..255 clamp.
#include "panels/LightControlUI.h"
#include "panels/LightModeRules.h"
#include "ui/Colour.h"
#include "ui/UiTestUtil.h"

#include <gtest/gtest.h>

#include <QImage>
#include <cmath>
#include <memory>

using namespace panels;

namespace {

// A skin-relative path with backslashes, also pasted into the Include source of the two-panel
// test.
const char* kLayout = "XML\\CustomControlXML\\LightControl.xml";

// Builds the lighting layout in a 900 by 360 tree and keeps the LightControl found at its root.
// Panel controls are registered before the tree parses the layout. If the cast fails, light stays
// null and setup stops early, so every test asserts light first.
struct Panel {
    std::unique_ptr<uitest::Tree> tree;
    CLightControlUI* light = nullptr;

    explicit Panel(int kind, bool sameAllowed = true) {
        uitest::SetSkinToRepo();
        RegisterPanelControls();
        tree = std::make_unique<uitest::Tree>(kLayout, nullptr, 900, 360);
        light = ui::ControlCast<CLightControlUI>(tree->root, "LightControl");
        if (!light) return;
        light->SetLightKind(kind);
        std::vector<std::string> names;
        // The keyboard gets 25 mode names (m0 to m24) and the other kinds 9; both use no
        // visibility flags and maxima of 4 for brightness and speed.
        for (int i = 0; i < (kind == kKindKeyboard ? 25 : 9); ++i) names.push_back("m" + std::to_string(i));
        light->InitModes(names, {}, 4, 4);
        light->SetSameModeAllowed(sameAllowed);
    }
    ui::CControlUI* Find(const std::string& name) { return tree->Find(name); }
};

// What a group looks like: 'E' enabled and shown, 'D' disabled but shown,
// 'H' disabled and hidden, 'h' enabled but hidden.
char State(ui::CControlUI* c) {
    if (!c) return '?';
    // Own visibility is read, not visibility through the parents, so a group inside a hidden
    // parent still reports its own state.
    if (c->IsOwnVisible()) return c->IsEnabled() ? 'E' : 'D';
    return c->IsEnabled() ? 'h' : 'H';
}

// The six groups in order 7C CL PA BR SP FX, then 'S'/'-' for "deng_same_mode".
std::string Groups(Panel& p) {
    std::string s;
    // Example: "EEEEEH-" means the first five groups are enabled and shown, FX is disabled and
    // hidden, and the same-mode button is hidden.
    for (int g = 0; g < kGroupCount; ++g) s += State(p.Find(LightGroupControlName(g)));
    s += p.Find("deng_same_mode")->IsOwnVisible() ? 'S' : '-';
    return s;
}

} // namespace

TEST(LightControl, LayoutHoldsEveryNamedControl) {
    Panel p(kKindMouse);
    ASSERT_NE(p.light, nullptr) << "LightControl.xml must build a CLightControlUI at its root";
    const std::pair<const char*, const char*> kControls[] = {
        {"light_combo_modeSelect", "Combo"},
        {"light_combo_custommodeSelect", "Combo"},
        {"deng_light_slider", "Slider"},
        {"deng_speed_slider", "Slider"},
        {"deng_edit_R", "Edit"},
        {"deng_edit_G", "Edit"},
        {"deng_edit_B", "Edit"},
        {"deng_Color_Pallet", "ColorPalette"},
        {"deng_colordp_btn", "Button"},
        {"deng_7color_check", "CheckBox"},
        {"deng_FXL_check", "Option"},
        {"deng_FXR_check", "Option"},
        {"deng_same_mode", "Button"},
        {"lighteffect_layout", "Container"},
        {"deng_color_layout", "Container"},
        {"colorpallet_layout", "Container"},
        {"deng_light_layout", "Container"},
        {"deng_speed_layout", "Container"},
        {"deng_fx_layout", "Container"},
        {"lightcustom_layout", "Container"},
        {"custom_bright_color_btn", "Button"},
        {"custom_off_color_btn", "Button"},
    };
    // Each control must exist by name and answer for the interface the layout should have given
    // it.
    for (const auto& [name, iface] : kControls) {
        ui::CControlUI* c = p.Find(name);
        ASSERT_NE(c, nullptr) << name;
        EXPECT_NE(c->GetInterface(iface), nullptr) << name << " is not a " << iface;
    }
    // Preset colours are numbered from 0 without gaps, each an opaque colour.
    for (int n = 0; n < 8; ++n) EXPECT_EQ(p.light->GetOptionColor(n) >> 24, 0xFFu) << n;
    // Past the eighth preset and below zero the colour is 0, whose zero alpha tells it apart from
    // the opaque presets.
    EXPECT_EQ(p.light->GetOptionColor(8), 0u);
    EXPECT_EQ(p.light->GetOptionColor(-1), 0u);
}

TEST(LightControl, ShowLightSettingIsSilentAndReadsBack) {
    Panel p(kKindMouse);
    ASSERT_NE(p.light, nullptr);
    // Pumping first delivers the notifications raised while building, and clearing them leaves
    // only messages caused by the setters below.
    uitest::Pump();
    p.tree->rec.msgs.clear();
    // mode 4, brightness 3, speed 1, direction 1 | multi-colour 1, red 0x12, green 0x34, blue 0x56
    p.light->ShowLightSetting(0x01010304u, 0x56341201u);
    EXPECT_EQ(p.light->GetMode(), 4);
    EXPECT_EQ(p.light->GetBrightness(), 3);
    EXPECT_EQ(p.light->GetSpeed(), 1);
    EXPECT_EQ(p.light->GetRedText(), "18");
    EXPECT_EQ(p.light->GetGreenText(), "52");
    EXPECT_EQ(p.light->GetBlueText(), "86");
    EXPECT_EQ(p.light->GetPaletteColor(), 0xFF123456u);
    EXPECT_EQ(p.Find("deng_colordp_btn")->GetBkColor(), 0xFF123456u);
    EXPECT_TRUE(p.light->GetMultiColor());
    EXPECT_EQ(p.light->GetDirection(), 1);

    // The other way round: mode 2, direction 0, multi-colour off.
    p.light->ShowLightSetting(0x00020202u, 0x00FF0000u);
    EXPECT_EQ(p.light->GetMode(), 2);
    EXPECT_EQ(p.light->GetBrightness(), 2);
    EXPECT_EQ(p.light->GetSpeed(), 2);
    EXPECT_FALSE(p.light->GetMultiColor());
    EXPECT_EQ(p.light->GetDirection(), 0);
    // Direction 0 shows as the right option (FXR) being selected and the left one cleared.
    EXPECT_TRUE(static_cast<ui::COptionUI*>(p.Find("deng_FXR_check"))->IsSelected());
    EXPECT_FALSE(static_cast<ui::COptionUI*>(p.Find("deng_FXL_check"))->IsSelected());
    EXPECT_EQ(p.light->GetGreenText(), "255");
    EXPECT_EQ(p.light->GetPaletteColor(), 0xFF00FF00u);

    p.light->SelectMode(7);
    p.light->SetBrightness(0);
    p.light->SetSpeed(4);
    p.light->SetMultiColor(true);
    // Direction 5 reads back as 1.
    p.light->SetDirection(5);
    p.light->SetPaletteColor(0xFFFF4655u);
    EXPECT_EQ(p.light->GetMode(), 7);
    EXPECT_EQ(p.light->GetBrightness(), 0);
    EXPECT_EQ(p.light->GetSpeed(), 4);
    EXPECT_EQ(p.light->GetDirection(), 1);
    EXPECT_EQ(p.light->GetPaletteColor(), 0xFFFF4655u);
    uitest::Pump();
    // gtest evaluates the streamed message only when the check fails, so front() is reached only
    // when the list is not empty.
    EXPECT_TRUE(p.tree->rec.msgs.empty())
        << p.tree->rec.msgs.front().sType << " from " << p.tree->rec.msgs.front().pSender->GetName();
}

TEST(LightControl, InitModesRefillsTheComboAndSetsMaxima) {
    Panel p(kKindMouse);
    ASSERT_NE(p.light, nullptr);
    // Three modes with visibility flags 1, 0, 1, brightness at most 3 and speed at most 2. The
    // flag 0 hides item 1 but keeps it in the combo.
    p.light->InitModes({"light_mode_wave", "light_mode_static", "light_mode_off"}, {1, 0, 1}, 3, 2);
    auto* combo = static_cast<ui::CComboUI*>(p.Find("light_combo_modeSelect"));
    ASSERT_EQ(combo->GetCount(), 3);
    EXPECT_EQ(combo->GetItemAt(1)->GetUserData(), "light_mode_static");
    EXPECT_TRUE(combo->GetItemAt(1)->IsResourceText());
    EXPECT_EQ(combo->GetItemAt(1)->GetFixedHeight(), 30);
    EXPECT_FALSE(combo->GetItemAt(1)->IsOwnVisible());
    EXPECT_TRUE(combo->GetItemAt(2)->IsOwnVisible());
    // Values above the maxima are clamped: 9 reads back as 3 for brightness and 2 for speed.
    p.light->SetBrightness(9);
    p.light->SetSpeed(9);
    EXPECT_EQ(p.light->GetBrightness(), 3);
    EXPECT_EQ(p.light->GetSpeed(), 2);
    p.light->SelectMode(2);
    EXPECT_EQ(p.light->GetMode(), 2);
    // A mode the list does not hold leaves nothing selected rather than a stale item.
    p.light->InitModes({"a"}, {1}, 4, 4);
    // Refilling with one mode drops the earlier selection of 2, and the getter gives -1.
    EXPECT_EQ(p.light->GetMode(), -1);
}

struct RuleCase {
    int kind;
    int mode;
    const char* groups; // 7C CL PA BR SP FX, same-mode button
};

class LightRules : public ::testing::TestWithParam<RuleCase> {};

TEST_P(LightRules, GroupsFollowTheMode) {
    const RuleCase& c = GetParam();
    Panel p(c.kind);
    ASSERT_NE(p.light, nullptr);
    p.light->SelectMode(8); // start from another mode so every cell has to be set
    // When the wanted mode is 8 the detour goes through 0, so the last SelectMode is always a real
    // change from the mode before it.
    p.light->SelectMode(c.mode == 8 ? 0 : 8);
    p.light->SelectMode(c.mode);
    EXPECT_EQ(Groups(p), c.groups) << "kind " << c.kind << " mode " << c.mode;
    // Whatever the mode, the effect layout as a whole stays enabled; only the groups inside it
    // change.
    EXPECT_TRUE(p.Find("lighteffect_layout")->IsEnabled());
}

// Each string lists the states of 7C, CL, PA, BR, SP and FX in that order, then 'S' when the
// same-mode button shows or '-' when it is hidden.
INSTANTIATE_TEST_SUITE_P(PerKind, LightRules,
                         ::testing::Values(
                             // Mouse: no direction; effect 5 keeps 7C visible but disabled and hides the speed group.
                             RuleCase{kKindMouse, 0, "EEEEEH-"},
                             // Breathing and static show their colour, the only place to set it.
                             RuleCase{kKindMouse, 2, "EEEEEH-"}, RuleCase{kKindMouse, 3, "HEEEHH-"},
                             RuleCase{kKindMouse, 5, "DEEEhH-"}, RuleCase{kKindMouse, 7, "DDDEED-"},
                             RuleCase{kKindMouse, 8, "HHHHHHS"}, RuleCase{kKindMouse, 12, "DDDDDD-"},
                             RuleCase{kKindWirelessMouse, 5, "DEEEhH-"},
                             // Keyboard.
                             RuleCase{kKindKeyboard, 0, "EEEEEE-"}, RuleCase{kKindKeyboard, 1, "DDDEEDS"},
                             RuleCase{kKindKeyboard, 3, "DEEEDDS"}, RuleCase{kKindKeyboard, 13, "DDDEEE-"},
                             RuleCase{kKindKeyboard, 24, "DDDDDDS"},
                             // Mouse pad and headset.
                             RuleCase{kKindMousePad, 0, "EEEEEE-"}, RuleCase{kKindMousePad, 4, "EEEEEDS"},
                             RuleCase{kKindHeadset, 6, "DDDDDD-"}, RuleCase{kKindHeadset, 8, "DDDDDDS"}));

TEST(LightControl, KeyboardCustomColoursShowOnlyInEffect8) {
    Panel p(kKindKeyboard);
    ASSERT_NE(p.light, nullptr);
    // On the keyboard, effect 8 shows the custom colour layout, and selecting effect 5 hides it
    // again.
    p.light->SelectMode(8);
    EXPECT_TRUE(p.Find("lightcustom_layout")->IsOwnVisible());
    EXPECT_EQ(Groups(p), "DEEEDD-");
    p.light->SelectMode(5);
    EXPECT_FALSE(p.Find("lightcustom_layout")->IsOwnVisible());
}

TEST(LightControl, HubPageLeavesDirectionAndSameModeAlone) {
    Panel p(kKindHubPage);
    ASSERT_NE(p.light, nullptr);
    // FX is disabled and the same-mode button shown by hand first. Both keep that state across the
    // mode changes, because this kind's rules leave them alone.
    p.Find("deng_fx_layout")->SetEnabled(false);
    p.Find("deng_same_mode")->SetVisible(true);
    p.light->SelectMode(1);
    EXPECT_EQ(Groups(p), "DEEEDDS");
    p.light->SelectMode(4);
    EXPECT_EQ(Groups(p), "DDDEEDS");
}

TEST(LightControl, SameModeButtonNeedsTheFlag) {
    // With the flag off, no mode from 0 to 24 shows the button on any of the four kinds.
    for (int kind : {kKindKeyboard, kKindMouse, kKindMousePad, kKindHeadset}) {
        Panel p(kind, false);
        ASSERT_NE(p.light, nullptr);
        for (int mode = 0; mode < 25; ++mode) {
            p.light->SelectMode(mode);
            EXPECT_FALSE(p.Find("deng_same_mode")->IsOwnVisible()) << "kind " << kind << " mode " << mode;
        }
        // Allowing it re-applies the rules of the current mode at once.
        p.light->SelectMode(kind == kKindKeyboard ? 24 : 8);
        p.light->SetSameModeAllowed(true);
        EXPECT_TRUE(p.Find("deng_same_mode")->IsOwnVisible()) << "kind " << kind;
        p.light->SetSameModeAllowed(false);
        EXPECT_FALSE(p.Find("deng_same_mode")->IsOwnVisible()) << "kind " << kind;
    }
}

TEST(LightControl, ColourEditsClampAndShowTheStoredValue) {
    struct Case {
        const char* typed;
        int value;
        const char* shown;
    };
    // Each case gives the typed text, the value taken and the text shown afterwards. Values above
    // 255, including an overflowing number, give 255. Empty, negative or non-numeric input gives
    // 0. Leading digits are kept, so "12x" gives 12.
    const Case kCases[] = {
        {"300", 255, "255"}, {"", 0, "0"},    {"-1", 0, "0"},
        {"-200", 0, "0"},    {"abc", 0, "0"}, {"42", 42, "42"},
        {"255", 255, "255"}, {"0", 0, "0"},   {"99999999999999999999", 255, "255"},
        {"12x", 12, "12"},
    };
    Panel p(kKindMouse);
    ASSERT_NE(p.light, nullptr);
    for (ColorChannel ch : {ColorChannel::Red, ColorChannel::Green, ColorChannel::Blue}) {
        for (const Case& c : kCases) {
            p.light->SetChannelText(ch, c.typed);
            EXPECT_EQ(p.light->TakeChannelValue(ch), c.value) << "typed '" << c.typed << "'";
            EXPECT_EQ(p.light->GetChannelText(ch), c.shown) << "typed '" << c.typed << "'";
        }
    }
    // Neither typing into the edits nor taking their values raises a notification.
    EXPECT_TRUE(p.tree->rec.msgs.empty());
}

TEST(LightControl, PickedColourClearsMultiColourAndFillsEveryView) {
    Panel p(kKindMouse);
    ASSERT_NE(p.light, nullptr);
    p.light->SetMultiColor(true);
    const uint32_t c = p.light->GetOptionColor(5);
    // Preset 5 is split into its red, green and blue bytes, as a colour picker would deliver them.
    p.light->ShowPickedColor((c >> 16) & 0xFF, (c >> 8) & 0xFF, c & 0xFF);
    EXPECT_FALSE(p.light->GetMultiColor());
    EXPECT_EQ(p.light->GetPaletteColor(), c);
    EXPECT_EQ(p.Find("deng_colordp_btn")->GetBkColor(), c);
    EXPECT_EQ(p.light->GetRedText(), std::to_string((c >> 16) & 0xFF));
    EXPECT_EQ(p.light->GetGreenText(), std::to_string((c >> 8) & 0xFF));
    EXPECT_EQ(p.light->GetBlueText(), std::to_string(c & 0xFF));
}

// Two panels come from one Include with count 2, so both carry the same control names.
TEST(LightControl, PanelsInOneWindowKeepTheirOwnDirection) {
    uitest::SetSkinToRepo();
    RegisterPanelControls();
    uitest::Tree t(std::string("<VerticalLayout><Include source=\"") + kLayout + "\" count=\"2\"/></VerticalLayout>",
                   nullptr, 900, 700);
    auto panels = t.pm.FindSubControlsByClass(t.root, "LightControl");
    ASSERT_EQ(panels.size(), 2u);
    auto* a = static_cast<CLightControlUI*>(panels[0]);
    auto* b = static_cast<CLightControlUI*>(panels[1]);
    a->SetDirection(1);
    b->SetDirection(0);
    // A user click on the second panel's left option must not touch the first panel.
    a->SetDirection(0);
    auto* bLeft = static_cast<ui::COptionUI*>(b->FindSubControl("deng_FXL_check"));
    // Activating b's left option gives b direction 1 and clears its right option, while a keeps
    // direction 0 with its right option selected, so the direction options do not act across
    // panels.
    bLeft->Activate();
    EXPECT_EQ(b->GetDirection(), 1);
    EXPECT_FALSE(static_cast<ui::COptionUI*>(b->FindSubControl("deng_FXR_check"))->IsSelected());
    EXPECT_EQ(a->GetDirection(), 0);
    EXPECT_TRUE(static_cast<ui::COptionUI*>(a->FindSubControl("deng_FXR_check"))->IsSelected());
}

TEST(LightControl, MissingControlsGiveTheDefaults) {
    // With no layout loaded, the setters find no child controls. Every getter returns its default:
    // mode -1, empty texts, multi-colour off, and an opaque black palette.
    CLightControlUI bare;
    bare.SetLightKind(kKindMouse);
    bare.ShowLightSetting(0x01010304u, 0x56341201u);
    bare.SetSameModeAllowed(true);
    EXPECT_EQ(bare.GetMode(), -1);
    EXPECT_EQ(bare.GetSelectedGroup(), -1);
    EXPECT_EQ(bare.GetBrightness(), 0);
    EXPECT_EQ(bare.GetSpeed(), 0);
    EXPECT_EQ(bare.GetRedText(), "");
    EXPECT_EQ(bare.GetPaletteColor(), 0xFF000000u);
    EXPECT_EQ(bare.GetOptionColor(0), 0u);
    EXPECT_FALSE(bare.GetMultiColor());
    EXPECT_EQ(bare.TakeChannelValue(ColorChannel::Blue), 0);
}

namespace {

// How far a control's pixels stand out from the panel behind it (mean of |dr|+|dg|+|db|).
double Contrast(uitest::Tree& t, ui::CControlUI* c, QColor panel) {
    uitest::Pump();
    QWidget* w = c->GetWidget();
    // Grabs the control's own rectangle, mapped into the host widget, so only its pixels are
    // measured.
    const QImage img = t.host.grab(QRect(w->mapTo(&t.host, QPoint(0, 0)), w->size())).toImage();
    double sum = 0;
    for (int y = 0; y < img.height(); ++y) {
        for (int x = 0; x < img.width(); ++x) {
            const QColor px(img.pixel(x, y));
            sum += std::abs(px.red() - panel.red()) + std::abs(px.green() - panel.green()) +
                   std::abs(px.blue() - panel.blue());
        }
    }
    // An empty grab gives 0, which avoids dividing by a pixel count of zero.
    return img.isNull() ? 0 : sum / (img.width() * img.height());
}

} // namespace

// Each control disabled by an effect must show less than 60% of its enabled contrast against the
// panel. Going back to effect 0 must restore the exact enabled value, so dimming leaves no trace.
TEST(LightControl, ControlsAnEffectDisablesLookDimmed) {
    Panel p(kKindKeyboard);
    ASSERT_NE(p.light, nullptr);
    const QColor panel = ui::ToQColor(p.tree->root->GetBkColor());
    std::vector<std::string> names = {"deng_Color_Pallet", "deng_7color_check", "deng_FXL_check", "deng_FXR_check"};
    // The eight preset colour swatches are checked with the other colour controls.
    for (int n = 0; n < 8; ++n) names.push_back("color_option_" + std::to_string(n));
    p.light->SelectMode(0); // every group enabled
    std::vector<double> enabled;
    for (const auto& name : names) {
        ASSERT_NE(p.Find(name), nullptr) << name;
        enabled.push_back(Contrast(*p.tree, p.Find(name), panel));
    }
    p.light->SelectMode(1); // colour, palette, multi-colour and direction disabled, still shown
    ASSERT_EQ(Groups(p), "DDDEEDS");
    for (size_t i = 0; i < names.size(); ++i) {
        ui::CControlUI* c = p.Find(names[i]);
        EXPECT_FALSE(c->IsEnabledInTree()) << names[i];
        EXPECT_LT(Contrast(*p.tree, c, panel), 0.6 * enabled[i]) << names[i] << " does not look disabled";
    }
    p.light->SelectMode(0);
    for (size_t i = 0; i < names.size(); ++i)
        EXPECT_DOUBLE_EQ(Contrast(*p.tree, p.Find(names[i]), panel), enabled[i]) << names[i];
}
