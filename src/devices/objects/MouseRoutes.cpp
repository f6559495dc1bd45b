// The notification rows of the mouse page: DPI stages, report rate, the pointer and
// wheel settings and the recoil page.
#include "devices/objects/FamilyRoutes.h"
#include "devices/objects/MouseDevice.h"
#include "panels/ShootControlUI.h"
#include "ui/UICommonControls.h"
#include "ui/UIDialogs.h"
#include "ui/UIManager.h"
#include "ui/UIResource.h"

#include <algorithm>
#include <cstdlib>

namespace devices {

namespace {

COstrivanMouseDevice& Mouse(COstrivanUSBDevice& d) { return static_cast<COstrivanMouseDevice&>(d); }

using mouse::PointerControl;

// A row of the recoil page: the action runs with the page, when the mouse has one.
FamilyRouteSink::Action Recoil(std::function<void(panels::CShootControlUI&, ui::TNotifyUI&, int)> action) {
    return [action = std::move(action)](COstrivanUSBDevice& d, ui::TNotifyUI& msg, int n) {
        if (panels::CShootControlUI* page = Mouse(d).RecoilPanel()) action(*page, msg, n);
    };
}

// A gun or bullet number from a control name outside the page's range is ignored.
void AddRecoilRoutes(FamilyRouteSink& sink) {
    using panels::CShootControlUI;
    sink.AddIndexed("selectchanged", "shoot_gun_op_", Recoil([](CShootControlUI& page, ui::TNotifyUI& msg, int n) {
                        if (SenderSelected(msg) && n >= 0 && n < macros::recoil::kGunCount) page.SelectGun(n);
                    }));
    sink.AddIndexed("selectchanged", "bullet_op_", Recoil([](CShootControlUI& page, ui::TNotifyUI& msg, int n) {
                        if (SenderSelected(msg) && n >= 0 && n < macros::recoil::kBulletCount) page.SelectBullet(n);
                    }));
    sink.Add("click", "bullet_selected_prev",
             Recoil([](CShootControlUI& page, ui::TNotifyUI&, int) { page.SelectBullet(page.CurrentBullet() - 1); }));
    sink.Add("click", "bullet_selected_next",
             Recoil([](CShootControlUI& page, ui::TNotifyUI&, int) { page.SelectBullet(page.CurrentBullet() + 1); }));
    for (const char* check : {"bullet_x_check", "bullet_y_check"})
        sink.Add("selectchanged", check,
                 Recoil([](CShootControlUI& page, ui::TNotifyUI&, int) { page.ShowDirectionTexts(); }));
    for (const char* type : {"killfocus", "return"})
        for (const char* edit : {"bullet_x_eidt", "bullet_y_eidt", "bullet_delay_eidt"})
            sink.Add(type, edit, Recoil([](CShootControlUI& page, ui::TNotifyUI&, int) { page.SaveIfEdited(); }));
    sink.Add("click", "shootdate_reset_btn", Recoil([](CShootControlUI& page, ui::TNotifyUI&, int) {
                 // The user's pattern is kept; say why nothing changed.
                 if (page.ResetGun() != macros::recoil::ResetResult::Restored)
                     ui::ShowMessageBox(nullptr, "", "shoot_reset_failed_text", 96, true, 0);
             }));
}

} // namespace

void AddMouseRoutes(FamilyRouteSink& sink) {
    sink.AddIndexed("selectchanged", "DPI_enable_check_",
                    [](COstrivanUSBDevice& d, ui::TNotifyUI&, int n) { Mouse(d).OnStageCheck(n); });
    sink.AddIndexed("selectchanged", "polling_rate_option_", [](COstrivanUSBDevice& d, ui::TNotifyUI& msg, int n) {
        if (SenderSelected(msg)) Mouse(d).OnReportRateOption(n);
    });
    sink.AddIndexed("valuechanged", "DPI_slider_",
                    [](COstrivanUSBDevice& d, ui::TNotifyUI&, int n) { Mouse(d).OnStageSlider(n, true); });
    sink.AddIndexed("movevaluechanged", "DPI_slider_",
                    [](COstrivanUSBDevice& d, ui::TNotifyUI&, int n) { Mouse(d).OnStageSlider(n, false); });
    // Leaving a DPI edit and pressing Enter in it apply the typed value alike.
    for (const char* type : {"killfocus", "return"})
        sink.AddIndexed(type, "DPI_edit_", [](COstrivanUSBDevice& d, ui::TNotifyUI& msg, int n) {
            if (!Mouse(d).OnStageEdit(n)) return;
            // Held to the mouse's range: said, in the language shown, as zandrictl says it.
            const DpiRange range = TypedDpiRange(d.GetDeviceInfo());
            std::string text = ui::CResourceManager::GetInstance().GetText("notice_dpi_range_text");
            for (const int v : {range.low, range.high})
                if (const size_t at = text.find("%d"); at != std::string::npos) text.replace(at, 2, std::to_string(v));
            ui::CPaintManagerUI* pm = msg.pSender ? msg.pSender->GetManager() : nullptr;
            if (pm) ui::ShowNotice(pm->GetPaintWindow(), text, true);
        });

    // Pointer and wheel settings: the control, the notification it raises, the setting.
    const struct {
        const char* type;
        const char* name;
        PointerControl control;
    } pointerRows[] = {
        {"valuechanged", "pointer_speed_slider", PointerControl::Speed},
        {"valuechanged", "double_click_slider", PointerControl::DoubleClick},
        {"valuechanged", "scroll_speed_slider", PointerControl::ScrollLines},
        {"selectchanged", "pointer_precision_check", PointerControl::Precision},
        {"selectchanged", "scrolls_page_check", PointerControl::ScrollPage},
    };
    for (const auto& row : pointerRows)
        sink.Add(row.type, row.name,
                 [c = row.control](COstrivanUSBDevice& d, ui::TNotifyUI&, int) { Mouse(d).OnPointerControl(c); });

    // The DPI pair of the receiver's page only mirror each other.
    sink.AddIndexed("movevaluechanged", "kelto_DPI_slider_", [](COstrivanUSBDevice&, ui::TNotifyUI& msg, int n) {
        auto* slider = ui::ControlCast<ui::CSliderUI>(msg.pSender, "Slider");
        ui::CPaintManagerUI* pm = msg.pSender ? msg.pSender->GetManager() : nullptr;
        if (!slider || !pm) return;
        if (ui::CControlUI* edit = pm->FindControl("kelto_DPI_edit_" + std::to_string(n)))
            edit->SetText(std::to_string(slider->GetValue()));
    });
    sink.AddIndexed("killfocus", "kelto_DPI_edit_", [](COstrivanUSBDevice&, ui::TNotifyUI& msg, int n) {
        ui::CPaintManagerUI* pm = msg.pSender ? msg.pSender->GetManager() : nullptr;
        if (!pm) return;
        const int v = std::clamp(std::atoi(msg.pSender->GetText().c_str()), 200, 6500);
        msg.pSender->SetText(std::to_string(v));
        if (auto* s =
                ui::ControlCast<ui::CSliderUI>(pm->FindControl("kelto_DPI_slider_" + std::to_string(n)), "Slider"))
            s->SetValue(v);
    });

    AddRecoilRoutes(sink);
}

} // namespace devices
