// The notification rows of the headset page: the equaliser, the custom equalisers,
// the microphone and its monitor, and the voice changer.
#include "devices/objects/FamilyRoutes.h"
#include "devices/objects/RI6533Device.h"
#include "ui/UIDialogs.h"

namespace devices {

namespace {
COstrivanRI6533Device& Headset(COstrivanUSBDevice& d) { return static_cast<COstrivanRI6533Device&>(d); }

// A device action that takes nothing from the notification.
template <void (COstrivanRI6533Device::*Op)()>
FamilyRouteSink::Action Call() {
    return [](COstrivanUSBDevice& d, ui::TNotifyUI&, int) { (Headset(d).*Op)(); };
}
} // namespace

void AddHeadsetRoutes(FamilyRouteSink& sink) {
    // Options raise "selectchanged" for the one that lost the selection too.
    sink.AddIndexed("selectchanged", "6533_eq_option_", [](COstrivanUSBDevice& d, ui::TNotifyUI& msg, int n) {
        if (SenderSelected(msg)) Headset(d).ApplyPreset(n);
    });
    sink.AddIndexed("valuechanged", "6533_eq_hz_slider_",
                    [](COstrivanUSBDevice& d, ui::TNotifyUI&, int n) { Headset(d).BandMoved(n); });
    sink.Add("itemselect", "custom_eq_name_combo", Call<&COstrivanRI6533Device::ApplyCustom>());
    sink.Add("click", "hs_EQ_btn_save", [](COstrivanUSBDevice& d, ui::TNotifyUI&, int) {
        if (Headset(d).SaveCustom() == 0) ui::ShowMessageBox(nullptr, "", "message_text_5", 96, true, 0);
    });
    sink.Add("click", "hs_EQ_btn_delete", Call<&COstrivanRI6533Device::DeleteCustom>());
    sink.Add("selectchanged", "6533_MicIn_option", Call<&COstrivanRI6533Device::ToggleMic>());
    sink.Add("valuechanged", "6533_MicIn_slider", Call<&COstrivanRI6533Device::MicLevel>());
    sink.Add("selectchanged", "6533_MicMoniter_option", Call<&COstrivanRI6533Device::ToggleMonitor>());
    sink.Add("valuechanged", "6533_MicMoniter_slider", Call<&COstrivanRI6533Device::MonitorLevel>());
    sink.Add("selectchanged", "magic_enable_option", Call<&COstrivanRI6533Device::MagicSwitch>());
    sink.AddIndexed("selectchanged", "magic_option_", [](COstrivanUSBDevice& d, ui::TNotifyUI& msg, int n) {
        if (SenderSelected(msg)) Headset(d).MagicSelect(n);
    });
}

} // namespace devices
