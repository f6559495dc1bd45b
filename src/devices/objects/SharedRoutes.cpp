// The notification rows of the lighting panel that every device page carries.
// Each change goes through the device's ChangeLight: record, profile, lighting
// thread and a configuration write off the UI thread.
#include "devices/objects/FamilyRoutes.h"
#include "devices/objects/OstrivanUSBDevice.h"
#include "music/MusicListener.h"
#include "panels/LightControlUI.h"
#include "platform/Debug.h"
#include "ui/UICommonControls.h"

namespace devices {

bool SenderSelected(const ui::TNotifyUI& msg) {
    auto* o = ui::ControlCast<ui::COptionUI>(msg.pSender, "Option");
    return o && o->IsSelected();
}

namespace {

using profiles::LightSetting;

uint8_t Channel(uint32_t c, int shift) { return static_cast<uint8_t>(c >> shift); }

// A colour change: the three channels, multi-colour off, and every view of the colour.
void ChangeColour(COstrivanUSBDevice& d, panels::CLightControlUI& lc, uint8_t red, uint8_t green, uint8_t blue,
                  bool clearSync = true) {
    d.ChangeLight(
        [&](LightSetting& r) {
            r.red = red;
            r.green = green;
            r.blue = blue;
            r.multiColor = 0;
        },
        clearSync);
    lc.ShowPickedColor(red, green, blue);
}

// Rows that need the device's lighting panel get it as an argument.
template <class F>
FamilyRouteSink::Action WithPanel(F f) {
    return [f](COstrivanUSBDevice& d, ui::TNotifyUI& msg, int n) {
        if (panels::CLightControlUI* lc = d.LightPanel()) f(d, *lc, msg, n);
    };
}

} // namespace

void AddSharedRoutes(FamilyRouteSink& sink) {
    sink.Add("itemselect", "light_combo_modeSelect",
             WithPanel([](COstrivanUSBDevice& d, panels::CLightControlUI& lc, ui::TNotifyUI&, int) {
                 const int mode = lc.GetMode();
                 if (mode < 0) return;
                 lc.ApplyModeRules(mode);
                 d.ChangeLight([mode](LightSetting& r) { r.mode = static_cast<uint8_t>(mode); });
             }));
    // The music's source is one for the whole program: stored, and the capture moves to it.
    sink.Add("itemselect", "music_source_combo",
             WithPanel([](COstrivanUSBDevice&, panels::CLightControlUI& lc, ui::TNotifyUI&, int) {
                 if (!music::StoreSource(lc.GetMusicSource())) platform::DebugOut("music: cannot store the source");
             }));
    sink.Add("valuechanged", "deng_light_slider",
             WithPanel([](COstrivanUSBDevice& d, panels::CLightControlUI& lc, ui::TNotifyUI&, int) {
                 d.ChangeLight([v = lc.GetBrightness()](LightSetting& r) { r.brightness = static_cast<uint8_t>(v); });
             }));
    sink.Add("valuechanged", "deng_speed_slider",
             WithPanel([](COstrivanUSBDevice& d, panels::CLightControlUI& lc, ui::TNotifyUI&, int) {
                 d.ChangeLight([v = lc.GetSpeed()](LightSetting& r) { r.speed = static_cast<uint8_t>(v); });
             }));
    // Direction: left is forward.
    for (const auto& [name, direction] : {std::pair{"deng_FXL_check", 1}, std::pair{"deng_FXR_check", 0}})
        sink.Add("selectchanged", name,
                 WithPanel([dir = direction](COstrivanUSBDevice& d, panels::CLightControlUI&, ui::TNotifyUI& msg, int) {
                     if (SenderSelected(msg))
                         d.ChangeLight([dir](LightSetting& r) { r.direction = static_cast<uint8_t>(dir); });
                 }));
    sink.Add("selectchanged", "deng_7color_check",
             WithPanel([](COstrivanUSBDevice& d, panels::CLightControlUI& lc, ui::TNotifyUI&, int) {
                 d.ChangeLight([on = lc.GetMultiColor()](LightSetting& r) { r.multiColor = on ? 1 : 0; });
             }));
    sink.Add("colorchanged", "deng_Color_Pallet",
             WithPanel([](COstrivanUSBDevice& d, panels::CLightControlUI& lc, ui::TNotifyUI&, int) {
                 const uint32_t c = lc.GetPaletteColor();
                 ChangeColour(d, lc, Channel(c, 16), Channel(c, 8), Channel(c, 0));
             }));
    // Preset colours leave the device's part in a shared effect as it is.
    sink.AddIndexed("click", "color_option_",
                    WithPanel([](COstrivanUSBDevice& d, panels::CLightControlUI& lc, ui::TNotifyUI& msg, int n) {
                        if (!lc.FindSubControl("color_option_" + std::to_string(n)) || !msg.pSender) return;
                        const uint32_t c = lc.GetOptionColor(n);
                        ChangeColour(d, lc, Channel(c, 16), Channel(c, 8), Channel(c, 0), false);
                    }));
    const std::pair<const char*, panels::ColorChannel> edits[] = {{"deng_edit_R", panels::ColorChannel::Red},
                                                                  {"deng_edit_G", panels::ColorChannel::Green},
                                                                  {"deng_edit_B", panels::ColorChannel::Blue}};
    // Enter applies the value as leaving the edit does.
    for (const auto& [name, ch] : edits) {
        for (const char* type : {"killfocus", "return"})
            sink.Add(type, name,
                     WithPanel([ch = ch](COstrivanUSBDevice& d, panels::CLightControlUI& lc, ui::TNotifyUI&, int) {
                         const auto v = static_cast<uint8_t>(lc.TakeChannelValue(ch));
                         const LightSetting r = d.GetLightInfoRecord();
                         ChangeColour(d, lc, ch == panels::ColorChannel::Red ? v : r.red,
                                      ch == panels::ColorChannel::Green ? v : r.green,
                                      ch == panels::ColorChannel::Blue ? v : r.blue);
                     }));
    }
}

} // namespace devices
