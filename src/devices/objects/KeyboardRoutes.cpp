// The notification rows of the keyboard page: report rate, the three lock options, key
// repeat, and the custom colours of the lighting page.
#include "devices/objects/FamilyRoutes.h"
#include "devices/objects/KeyboardDevice.h"
#include "panels/LightControlUI.h"

namespace devices {

namespace {

COstrivanKeyboardDevice& Keyboard(COstrivanUSBDevice& d) { return static_cast<COstrivanKeyboardDevice&>(d); }

} // namespace

void AddKeyboardRoutes(FamilyRouteSink& sink) {
    sink.AddIndexed("selectchanged", "polling_rate_option_", [](COstrivanUSBDevice& d, ui::TNotifyUI& msg, int n) {
        if (SenderSelected(msg)) Keyboard(d).OnReportRateOption(n);
    });
    const std::pair<const char*, COstrivanKeyboardDevice::Lock> locks[] = {
        {"winlockflag_option", COstrivanKeyboardDevice::Lock::WinLock},
        {"wflag_option", COstrivanKeyboardDevice::Lock::WFlag},
        {"6flag_option", COstrivanKeyboardDevice::Lock::SixKey}};
    for (const auto& [name, lock] : locks)
        sink.Add("selectchanged", name,
                 [which = lock](COstrivanUSBDevice& d, ui::TNotifyUI&, int) { Keyboard(d).OnLockOption(which); });
    sink.AddIndexed("selectchanged", "repeat_delay_check_", [](COstrivanUSBDevice& d, ui::TNotifyUI& msg, int n) {
        if (SenderSelected(msg)) Keyboard(d).OnRepeatDelay(n);
    });
    sink.Add("valuechanged", "repeat_rate_slider",
             [](COstrivanUSBDevice& d, ui::TNotifyUI&, int) { Keyboard(d).OnRepeatRate(); });
    sink.Add("click", "reset_repeat_btn",
             [](COstrivanUSBDevice& d, ui::TNotifyUI&, int) { Keyboard(d).ResetRepeatTest(); });
    sink.Add("click", "custom_bright_color_btn",
             [](COstrivanUSBDevice& d, ui::TNotifyUI&, int) { Keyboard(d).FillAllLeds(true); });
    sink.Add("click", "custom_off_color_btn",
             [](COstrivanUSBDevice& d, ui::TNotifyUI&, int) { Keyboard(d).FillAllLeds(false); });
    sink.Add("itemselect", "light_combo_custommodeSelect", [](COstrivanUSBDevice& d, ui::TNotifyUI&, int) {
        panels::CLightControlUI* lc = d.LightPanel();
        if (!lc || lc->GetSelectedGroup() < 0) return;
        Keyboard(d).SetCustomLight(lc->GetSelectedGroup());
        d.SaveProfile();
        Keyboard(d).ApplyCustomLight();
    });
}

} // namespace devices
