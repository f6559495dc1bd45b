/*
 * Connects the main window to the settings window and the skin picker. AddRoutes binds the two
 * title-bar buttons, and OnWindowInit applies the stored background before subscribing to later
 * choices. OnFirstScan starts a single start-up update check on a worker thread. Its outcome comes
 * back as a posted message, which HandleMessage turns into the badge and a centred settings
 * window. m_setWnd is the one open settings window: it is set once the window is created, cleared
 * by its final handler, and receives the updater's forwarded progress.
 */
#include "app/UpdateRoutes.h"

#include "app/AppMessages.h"
#include "app/DeviceOptionUI.h"
#include "app/MainWnd.h"
#include "app/SdkHost.h"
#include "app/SkinFrame.h"
#include "devices/objects/OstrivanUSBDevice.h"
#include "ui/UIManager.h"
#include "update/SetWnd.h"
#include "update/UpdateConfig.h"
#include "update/UpdateWorkers.h"

namespace app {

namespace {
constexpr int kSettingsRightGap = 30;
constexpr int kSettingsTop = 60;
} // namespace

UpdateFront::UpdateFront(CMainWnd& wnd) : m_wnd(wnd) {}

UpdateFront::~UpdateFront() { ui::SkinChangeObserver().RemoveReceiver(this); }

void UpdateFront::AddRoutes(NotifyRoutes& routes) {
    RouteTable& click = routes.For("click");
    // Both buttons are matched by identity, as the window's other title-bar buttons are.
    auto is = [this](const char* name) {
        return [this, name](const ui::TNotifyUI& m) {
            return m.pSender && m.pSender == m_wnd.GetPaintManager().FindControl(name);
        };
    };
    click.AddMatcher(is("skinbtn"), [this](ui::TNotifyUI&, int) { OpenSkinPicker(); });
    click.AddMatcher(is("setbtn"), [this](ui::TNotifyUI&, int) { OpenSettings(false); });
}

void UpdateFront::OnWindowInit() {
    // Nothing is applied when main.ini names no usable file.
    if (std::optional<ui::SkinChangedParam> stored = StoredSkin())
        ui::ApplySkin(m_wnd.GetPaintManager().FindControl("root"), *stored);
    ui::SkinChangeObserver().AddReceiver(this);
}

int UpdateFront::Receive(ui::SkinChangedParam param) {
    ui::ApplySkin(m_wnd.GetPaintManager().FindControl("root"), param);
    return 0;
}

std::vector<update::UpdateItem> UpdateFront::CurrentItems() {
    // Zero-initialised: a row whose tile is missing, has no device or is disconnected reports
    // version 0.
    std::array<uint32_t, update::kFirmwareRows> firmware{};
    for (size_t k = 0; k < firmware.size(); ++k) {
        CDeviceOptionUI* tile = m_wnd.GetTile(static_cast<int>(k));
        devices::COstrivanUSBDevice* device = tile ? tile->GetDevice() : nullptr;
        // Channels open and close on this thread only, so the attributes are stable here.
        if (device && device->IsConnected()) firmware[k] = device->Session().Command().hid.attributes.versionNumber;
    }
    std::vector<update::UpdateItem> items = update::PrepareItems(firmware, update::InstalledAppVersion());
    // Each firmware row is the device of the tile at its place; the list shows its family's name.
    for (size_t k = 0, firmwareRow = 0; k < items.size(); ++k) {
        if (items[k].IsApplication()) {
            items[k].nameKey = "update_app_name_text";
            continue;
        }
        CDeviceOptionUI* tile = m_wnd.GetTile(static_cast<int>(firmwareRow++));
        devices::COstrivanUSBDevice* device = tile ? tile->GetDevice() : nullptr;
        if (const devices::FamilyDescriptor* f = device ? device->Session().Family() : nullptr)
            items[k].nameKey = std::string(f->displayNameKey);
    }
    return items;
}

void UpdateFront::OnFirstScan() {
    // Only the first scan starts a check; later scans return here.
    if (m_checkStarted) return;
    m_checkStarted = true;
    CMainWnd* wnd = &m_wnd;
    // The items and server are read now, on the UI thread, and moved into the worker. The worker
    // posts through the window pointer, and posts nothing once it has been told to exit.
    m_wnd.StartWorker(CMainWnd::kUpdateThreadSlot, [wnd, items = CurrentItems(),
                                                    server = update::LoadUpdateServer()](const platform::Event& exit) {
        const update::StartupOutcome outcome = update::RunStartupCheck(items, server, exit);
        if (exit.IsSet()) return;
        // The window marks the button and opens the settings itself.
        wnd->Bridge().Post(outcome == update::StartupOutcome::UpdateFound ? kWmOpenSettings : kWmClearUpdateBadge, 0,
                           0);
    });
}

bool UpdateFront::HandleMessage(unsigned msg, uintptr_t wParam, intptr_t lParam, bool awake) {
    // Handled whether or not the window is awake, and swallowed when no settings window is open.
    if (msg == RegisterWindowMessage(kForwardNoticeName)) {
        // The updater's progress belongs to the settings window, when it is open.
        if (m_setWnd) m_setWnd->PostMessage(msg, wParam, lParam);
        return true;
    }
    if (!awake) return false;
    if (msg == kWmOpenSettings) {
        if (ui::CControlUI* button = m_wnd.GetPaintManager().FindControl("setbtn")) button->SetForeImage(kBadgeImage);
        OpenSettings(true);
        return true;
    }
    // The picker posts this once it is gone, so the file dialog is owned by the main window.
    if (msg == kWmSkinCustomImage) {
        ChooseCustomSkinImage(&m_wnd);
        return true;
    }
    return false;
}

void UpdateFront::OpenSettings(bool centred) {
    // At most one settings window: m_setWnd is set only after Create succeeds and is cleared by
    // the final handler. A failed Create deletes the window and leaves m_setWnd null.
    if (m_setWnd) return;
    auto* wnd = new update::CSetWnd;
    wnd->SetMainWindow(&m_wnd);
    wnd->SetLanguageIndex(m_wnd.GetLanguageIndex());
    wnd->SetItems(CurrentItems());
    wnd->SetServer(update::LoadUpdateServer());
    wnd->SetUpdaterMessage(RegisterWindowMessage(kForwardNoticeName));
    wnd->SetFinalHandler([this] { m_setWnd = nullptr; });
    if (SdkFront* sdk = SdkFront::Current()) sdk->OfferSwitch(*wnd);
    if (!wnd->Create(&m_wnd, "SetWnd")) {
        delete wnd;
        return;
    }
    m_setWnd = wnd;
    if (centred) {
        wnd->CenterWindow();
    } else {
        // Gaps scale with DPI: right edge 1200, width 400 and scale 1.5 give x = 1200 - 400 - 45 =
        // 755 and y = top + 90.
        const double scale = ui::CPaintManagerUI::GetDPIScale();
        const ui::UIRect main = m_wnd.GetWindowRect();
        wnd->MoveWindow(main.right - wnd->GetWindowRect().Width() - static_cast<int>(kSettingsRightGap * scale),
                        main.top + static_cast<int>(kSettingsTop * scale));
    }
    // The main window waits here until the settings window is closed.
    wnd->ShowModal();
}

void UpdateFront::Shutdown() {
    ui::SkinChangeObserver().RemoveReceiver(this);
    if (CSkinFrame* picker = CSkinFrame::Current()) picker->Close(0);
    if (m_setWnd) m_setWnd->Shutdown();
}

void UpdateFront::OpenSkinPicker() { CSkinFrame::Open(&m_wnd, m_wnd.GetPaintManager().FindControl("skinbtn")); }

} // namespace app
