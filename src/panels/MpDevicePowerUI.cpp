/*
 * Turns a device's power status record into what its power tile shows, and sets the tile's
 * controls from it. ViewOfPowerStatus does the choosing on its own: it reads the level, state,
 * wireless and phone bytes and picks the bar value, texts and images. ShowPowerStatus keeps a copy
 * of the record, finds the tile's child controls, caching each one once found, and applies that
 * view. The kind stored by SetPowerKind decides whether the wireless logo or the phone is touched,
 * so it has to be set before a record is shown.
 */
#include "panels/MpDevicePowerUI.h"

#include "devices/FamilyDescriptor.h"
#include "ui/UICommonControls.h"
#include "ui/UIManager.h"

#include <algorithm>

namespace panels {

PowerView ViewOfPowerStatus(int kind, const uint8_t* bytes, size_t length) {
    // The record starts as zeros, so a null or short input reads its missing bytes as 0. A level
    // of 57 gives a progress of 43 and the text "57%".
    std::array<uint8_t, power::kRecordSize> r{};
    if (bytes) std::copy_n(bytes, std::min(length, r.size()), r.begin());
    PowerView v;
    v.progress = 100 - r[power::kLevel];
    v.text = std::to_string(r[power::kLevel]) + "%";
    const bool wireless = r[power::kWireless] == 1;
    // A kind with no family descriptor gets PowerExtra::None, so neither the logo nor the phone is
    // set for it.
    const devices::FamilyDescriptor* family = devices::FamilyOfKind(static_cast<uint16_t>(kind));
    const devices::PowerExtra extra = family ? family->powerExtra : devices::PowerExtra::None;
    if (extra == devices::PowerExtra::WirelessLogo) {
        v.setLogo = true;
        v.logoVisible = wireless;
    }
    v.setState = r[power::kState] <= 2;
    switch (r[power::kState]) {
    case 0: v.statusImage = "file='power/powered.png'"; break;
    case 1:
        // While charging, a wired device shows the bar and a charging picture. Over the wireless
        // receiver the bar is hidden and a different picture is shown.
        v.progressVisible = !wireless;
        v.statusImage = wireless ? "file='power/wuxian_powering.png'" : "file='power/powering.png'";
        break;
    case 2: v.statusImage = "file='power/power.png'"; break;
    default: break;
    }
    if (extra == devices::PowerExtra::Phone) {
        v.setPhone = true;
        switch (r[power::kPhone]) {
        case 1: v.phoneKey = "Phone_type_iphone"; break;
        case 2: v.phoneKey = "Phone_type_samsung"; break;
        case 3: v.phoneKey = "Phone_type_other"; break;
        default: v.phoneKey = "Phone_type_no_device"; break;
        }
        // One key names both the tooltip and the image file: phone byte 2 gives Phone_type_samsung
        // and Phone_type_samsung.png.
        v.phoneImage = "file='power/" + v.phoneKey + ".png'";
    }
    return v;
}

CMpDevicePowerUI::~CMpDevicePowerUI() = default;

void* CMpDevicePowerUI::GetInterface(std::string_view name) {
    if (ui::EqualsNoCase(name, "MpDevicePower") || ui::EqualsNoCase(name, "MpDevicePowerUI")) return this;
    return ui::CHorizontalLayoutUI::GetInterface(name);
}

void CMpDevicePowerUI::DoEvent(ui::TEventUI& event) {
    // A click on the tile selects it, as a tile's own option does.
    if (event.Type == ui::UIEvent::ButtonUp && IsEnabled() && m_pManager) m_pManager->SendNotify(this, "selectchanged");
    ui::CHorizontalLayoutUI::DoEvent(event);
}

ui::CControlUI* CMpDevicePowerUI::Find(ui::CControlUI*& slot, const char* name) {
    // A slot stays null while its control is missing, so the search runs again on the next call.
    if (!slot) slot = FindSubControl(name);
    return slot;
}

void CMpDevicePowerUI::SetPowerKind(int kind, int value) {
    m_kind = kind;
    m_value = value;
}

void CMpDevicePowerUI::ShowPowerLayout(bool visible) {
    if (ui::CControlUI* c = Find(m_layout, "device_power_Layout")) c->SetVisible(visible);
}

void CMpDevicePowerUI::ShowPowerStatus(const uint8_t* bytes, size_t length) {
    // All 64 bytes are cleared first, so LastRecord never keeps bytes of an earlier, longer
    // record. Only the first six bytes feed the view.
    m_record.fill(0);
    if (bytes) std::copy_n(bytes, std::min(length, m_record.size()), m_record.begin());
    auto* text = Find(m_value_label, "device_power_value");
    auto* logo = Find(m_logo, "device_wuxian_logo");
    auto* status = Find(m_status, "device_power_status");
    auto* bar = ui::ControlCast<ui::CProgressUI>(Find(m_progress, "device_Power_progress"), "Progress");
    auto* phone = Find(m_phone, "device_phone_type");
    // The record is already stored at this point, but if any display control is missing nothing on
    // the tile changes.
    if (!text || !logo || !status || !bar || !phone) return;

    const PowerView v = ViewOfPowerStatus(m_kind, m_record.data(), m_record.size());
    bar->SetValue(v.progress);
    text->SetText(v.text);
    if (v.setLogo) logo->SetVisible(v.logoVisible);
    if (v.setState) {
        bar->SetVisible(v.progressVisible);
        status->SetBkImage(v.statusImage);
    }
    if (v.setPhone) {
        phone->SetBkImage(v.phoneImage);
        phone->SetToolTip(v.phoneKey);
    }
}

} // namespace panels
