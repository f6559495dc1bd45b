/*
 * A device tile in the window's device list: a select option, a synchro checkbox and a name label,
 * each found by name on first use and then cached. It keeps four icon paths built from a family
 * stem and shows the pair that matches the synchro state. It is linked both ways with its device
 * object. It also drives that device through one-shot manager timers, which are started by Start
 * and then re-armed by the periodic poll.
 */
#include "app/DeviceOptionUI.h"

#include "app/AppMessages.h"
#include "devices/objects/OstrivanUSBDevice.h"
#include "ui/UIManager.h"
#include "ui/UIResource.h"

namespace app {

void* CDeviceOptionUI::GetInterface(std::string_view name) {
    if (ui::EqualsNoCase(name, "DeviceOption")) return this;
    return ui::CHorizontalLayoutUI::GetInterface(name);
}

ui::COptionUI* CDeviceOptionUI::SelectOption() {
    // The lookup is cached once it finds the control; while it finds nothing it returns null and
    // is tried again on the next call.
    if (!m_option) m_option = ui::ControlCast<ui::COptionUI>(FindSubControl("device_select"), "Option");
    return m_option;
}

ui::CCheckBoxUI* CDeviceOptionUI::SynchroBox() {
    if (!m_synchro) m_synchro = ui::ControlCast<ui::CCheckBoxUI>(FindSubControl("synchro_device_select"), "CheckBox");
    return m_synchro;
}

ui::CLabelUI* CDeviceOptionUI::NameLabel() {
    if (!m_name) m_name = ui::ControlCast<ui::CLabelUI>(FindSubControl("device_select_name"), "Label");
    return m_name;
}

void CDeviceOptionUI::SetVisible(bool visible) {
    m_visible = visible;
    ui::CHorizontalLayoutUI::SetVisible(visible);
}

void CDeviceOptionUI::SetType(int type, int subType) {
    m_type = type;
    m_subType = subType;
}

void CDeviceOptionUI::SetIcons(const std::string& stem, const std::string& nameKey) {
    if (stem.empty()) return; // a family without icons of its own keeps the unknown-device ones
    // Indexes 0 and 1 hold the normal and selected images, 2 and 3 the synchro ones; ApplyIcons
    // picks a pair by the synchro state.
    const std::string base = "common/device_ico/" + stem + "_device_";
    m_icons[0] = base + "normal.png";
    m_icons[1] = base + "selected.png";
    m_icons[2] = base + "synchro_normal.png";
    m_icons[3] = base + "synchro_selected.png";
    if (ui::COptionUI* o = SelectOption()) {
        o->SetNormalImage(m_icons[0]);
        o->SetSelectedImage(m_icons[1]);
        // The hot image is the normal one, so hovering does not change the tile.
        o->SetHotImage(m_icons[0]);
        o->SetToolTip(ui::CResourceManager::GetInstance().GetText(nameKey));
    }
}

void CDeviceOptionUI::ApplyIcons(bool synchro) {
    ui::COptionUI* o = SelectOption();
    if (!o) return;
    // For a synchro tile both the normal and hot images take the synchro normal icon.
    const std::string& normal = synchro ? m_icons[2] : m_icons[0];
    o->SetNormalImage(normal);
    o->SetHotImage(normal);
    o->SetSelectedImage(synchro ? m_icons[3] : m_icons[1]);
}

void CDeviceOptionUI::SetSynchroVisible(bool visible) {
    if (ui::CCheckBoxUI* c = SynchroBox()) {
        c->SetVisible(visible);
        // The icons follow the box's current check, so a tile that becomes visible shows the right
        // pair.
        ApplyIcons(c->GetCheck());
    }
}

void CDeviceOptionUI::SetSynchro(bool synchro) {
    if (ui::CCheckBoxUI* c = SynchroBox()) {
        c->SetCheck(synchro, true);
        ApplyIcons(synchro);
    }
}

void CDeviceOptionUI::MirrorEnrolment() {
    ui::CCheckBoxUI* c = SynchroBox();
    if (!c || !m_device) return;
    const bool enrolled = m_device->IsSyncEnrolled();
    // Nothing is redrawn when the box already matches the device's enrolment.
    if (c->GetCheck() == enrolled) return;
    c->SetCheck(enrolled, false);
    ApplyIcons(enrolled);
}

bool CDeviceOptionUI::IsSynchro() {
    ui::CCheckBoxUI* c = SynchroBox();
    return c && c->GetCheck();
}

void CDeviceOptionUI::Select(bool select) {
    if (ui::COptionUI* o = SelectOption()) o->Selected(select, true);
}

bool CDeviceOptionUI::IsSelected() {
    ui::COptionUI* o = SelectOption();
    return o && o->IsSelected();
}

void CDeviceOptionUI::BindPage(const std::string& layout, int index) {
    if (ui::COptionUI* o = SelectOption()) {
        o->SetBindTabLayoutName(layout);
        o->SetBindTabIndex(index);
    }
}

int CDeviceOptionUI::GetBindIndex() {
    ui::COptionUI* o = SelectOption();
    // -1 when the tile has no select option.
    return o ? o->GetBindTabIndex() : -1;
}

void CDeviceOptionUI::SetPowerPage(const std::string& layout, int index) {
    // A negative index is ignored and the earlier power page is kept.
    if (index < 0) return;
    m_powerLayout = layout;
    m_powerIndex = index;
}

void CDeviceOptionUI::SetGroup(const std::string& group) {
    if (ui::COptionUI* o = SelectOption()) o->SetGroup(group);
}

void CDeviceOptionUI::SetDeviceName(const std::string& nameKey) {
    if (ui::CLabelUI* l = NameLabel()) {
        l->SetResourceText(true);
        l->SetText(nameKey);
    }
}

void CDeviceOptionUI::SetDevice(devices::COstrivanUSBDevice* device) {
    m_device = device;
    // The device is told of this tile, which links the two both ways; a null device only clears
    // the tile's link.
    if (device) device->SetOptionTile(this);
}

bool CDeviceOptionUI::SetTileTimer(unsigned id, unsigned ms) {
    // false when the tile has no paint manager yet, or when the manager refuses the timer.
    return m_pManager && m_pManager->SetTimer(this, id, ms);
}

void CDeviceOptionUI::Start() { SetTileTimer(kTileTimerConnected, 500); }

void CDeviceOptionUI::DoEvent(ui::TEventUI& event) {
    if (event.Type == ui::UIEvent::Timer && m_pManager) {
        const auto id = static_cast<unsigned>(event.wParam);
        // The ids handled in the switch below must fall within this range; each is killed at once,
        // which makes it one-shot, and it fires again only if re-armed.
        if (id >= kTileTimerFrame && id <= kTileTimerPoll) {
            m_pManager->KillTimer(this, id);
            // A tile timer that fires without a device is still consumed here and not passed to
            // the base.
            if (!m_device) return;
            switch (id) {
            case kTileTimerConnected:
                m_device->OnConnected();
                // From here the lighting thread tells the device when its frame changed.
                m_device->PushLightFrame();
                // The poll starts only for a device that shows its power and is connected; it runs
                // every 5000 ms from then on.
                if (m_device->GetPowerDisplay() != 0 && m_device->IsConnected()) SetTileTimer(kTileTimerPoll, 5000);
                break;
            case kTileTimerFrame: m_device->PushLightFrame(); break; // once: frames are pushed as they change
            case kTileTimerSync: m_device->OnSyncRequest(); break;
            case kTileTimerSpare3: m_device->OnSpareHook3(); break;
            case kTileTimerSpare4: m_device->OnSpareHook4(); break;
            case kTileTimerPoll:
                m_device->OnPeriodicPoll();
                // The poll re-arms itself under the same test, so it stops once the device
                // disconnects or stops showing its power.
                if (m_device->GetPowerDisplay() != 0 && m_device->IsConnected()) SetTileTimer(kTileTimerPoll, 5000);
                break;
            default: break;
            }
            return;
        }
    }
    // Other events, and timers outside the tile range, go to the base layout.
    ui::CHorizontalLayoutUI::DoEvent(event);
}

} // namespace app
