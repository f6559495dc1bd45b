/*
 * Runs the main window. For each catalogue family with a slot row it builds a device panel, a
 * power tile and a selection tile. It attaches and detaches devices as the scanner worker reports
 * slot changes, and it routes UI notices to window, profile, key-macro, update and per-family
 * handlers. Worker threads and the session broadcast reach the window through the message bridge
 * and HandleCustomMessage, which serves close, destroy, attach, detach and power messages before
 * it checks the awake flag. OnWindowInit sets up once, in a fixed order: language, session,
 * lighting claim, devices, shared-lighting worker, then scanner. The lighting claim, the awake
 * flag and the auto switch are kept in step through SetLightControl, SetFollowersLighting and
 * PauseAutoSwitch.
 */
#include "app/MainWnd.h"

#include "app/AppMessages.h"
#include "app/AutoRulesWnd.h"
#include "app/AutoSwitch.h"
#include "app/CustomControls.h"
#include "app/DeviceOptionUI.h"
#include "app/KeyMacroRoutes.h"
#include "app/Language.h"
#include "app/ProfileRoutes.h"
#include "app/SdkHost.h"
#include "app/UpdateRoutes.h"
#include "music/MusicListener.h"
#include "panels/DeviceProfileUI.h"
#include "panels/KeySetControlUI.h"
#include "panels/MacroControlUI.h"
#include "platform/AtomicFile.h"
#include "platform/Debug.h"
#include "platform/FileNotices.h"
#include "ui/UICustomWidgets.h"
#include "ui/UIDialogs.h"
#include "ui/UIResource.h"
#include "ui/UIXml.h"

#include <QCursor>
#include <QFile>
#include <QGuiApplication>
#include <QLocale>
#include <QScreen>
#include <atomic>
#include <map>
#include <tuple>

namespace app {

namespace {
// Atomic, so other threads may read it through IsAwake. It is false between a suspend and the
// matching resume.
std::atomic<bool> g_awake{true};
// Set in InitWindow. The destructor clears it only while it still points at this window.
CMainWnd* g_mainWnd = nullptr;
int g_screenWidth = 0;
int g_screenHeight = 0;

constexpr const char* kAppTitle = "Zandri Gaming Mouse";
constexpr const char* kAppIconFallback = "common/device_ico/app_icon.png";
// Language keys of the title bar's lighting label.
constexpr const char* kLightOnText = "light_control_on_text";
constexpr const char* kLightOffText = "light_control_off_text";

// Icon resource 107 of the skin index, or our own icon.
std::string AppIcon() {
    const std::string icon = ui::CResourceManager::GetInstance().GetImagePath("ICON_107");
    // The skin's icon is used only when the index names one and the resolved file exists;
    // otherwise the bundled path is returned.
    if (!icon.empty() && QFile::exists(QString::fromStdString(ui::ResolveSkinPath(icon)))) return icon;
    return kAppIconFallback;
}
constexpr const char* kMainLayoutFile = "XML\\MainWnd.xml";
// Built when menu.xml gives no menu, so the tray menu still has an exit entry.
constexpr const char* kTrayMenuFallback = "<Menu><MenuElement name=\"exit\" text=\"Exit\"/></Menu>";

// Compares every field that tells one interface, collection, channel and usage from another, so it
// picks the exact slot a device was bound to. SameDevice below compares only vendor, product and
// kind, so any slot of the same product matches it.
bool SameIdentity(const devices::DeviceSlot& a, const devices::DeviceSlot& b) {
    return a.vendorId == b.vendorId && a.productId == b.productId && a.interfaceNumber == b.interfaceNumber &&
           a.collectionNumber == b.collectionNumber && a.kind == b.kind && a.channel == b.channel &&
           a.usagePage == b.usagePage && a.usage == b.usage;
}

bool SameDevice(const devices::DeviceSlot& a, const devices::DeviceSlot& b) {
    return a.vendorId == b.vendorId && a.productId == b.productId && a.kind == b.kind;
}

ui::CTabLayoutUI* AsTab(ui::CControlUI* c) { return ui::ControlCast<ui::CTabLayoutUI>(c, "TabLayout"); }
ui::CContainerUI* AsBox(ui::CControlUI* c) { return ui::ControlCast<ui::CContainerUI>(c, "Container"); }
} // namespace

bool IsAwake() { return g_awake.load(); }
void SetAwake(bool awake) { g_awake = awake; }

CMainWnd::CMainWnd(const devices::DeviceCatalog& catalog)
    : m_bridge(std::make_unique<MessageBridge>([this](unsigned msg, uintptr_t w, intptr_t l) -> intptr_t {
          // Once the kWmDestroy branch has set m_destroyed, messages that still come through the
          // bridge are answered with 0 and never reach the handler.
          if (m_destroyed) return 0;
          return HandleMessage(msg, w, l);
      })),
      m_catalog(catalog) {
    // Created before AddWindowRoutes, because that method asks the update front to add its own
    // routes.
    m_updateFront = std::make_unique<UpdateFront>(*this);
    AddWindowRoutes();
    AddFamilyRoutes();
}

CMainWnd::~CMainWnd() {
    // The notice handler captures this window, so it is cleared before the window's members go.
    if (m_noticesInstalled) platform::SetFileNoticeHandler({});
    m_autoSwitch.reset();
    StopWorkerThreads();
    platform::FlushFileWrites();
    if (m_trayMenu) {
        delete m_trayMenu;
        m_trayMenu = nullptr;
    }
    delete m_macroMenu;
    m_macroMenu = nullptr;
    m_devices.clear();
    m_powerTiles.clear();
    // Another window may have taken the global pointer since, so it is cleared only when it still
    // names this one.
    if (g_mainWnd == this) g_mainWnd = nullptr;
}

std::string CMainWnd::GetSkinFile() {
    // Until the resource index names an existing layout, find it by its file.
    const std::string path = ui::CResourceManager::GetInstance().GetXmlPath("XML_MAIN");
    // Until the resource index names a layout file that exists, the file path itself is returned
    // instead of the index key.
    if (path.empty() || !QFile::exists(QString::fromStdString(ui::ResolveSkinPath(path)))) return kMainLayoutFile;
    return "XML_MAIN";
}

ui::CControlUI* CMainWnd::CreateControl(std::string_view tag) { return CreateMainWindowControl(tag, &m_pm, m_catalog); }

// ------------------------------------------------------------------ routes
void CMainWnd::AddWindowRoutes() {
    RouteTable& click = m_routes.For("click");
    // Closing, like the no-device page's OK button, only hides the window to the tray or minimises
    // it.
    click.Add("closebtn", [this](ui::TNotifyUI&, int) { HideToTray(); });
    click.Add("nodevice_ok_btn", [this](ui::TNotifyUI&, int) { HideToTray(); });
    click.Add("deng_same_mode", [this](ui::TNotifyUI&, int) {
        SyncAllDevices();
        MirrorSyncBoxes();
    });
    click.Add("control_light_status", [this](ui::TNotifyUI&, int) {
        // The new state is the opposite of the current claim. It is broadcast to other programs
        // first and then applied here.
        const bool on = !m_lightControl;
        BroadcastClaim(on);
        SetLightControl(on);
    });
    // Game mode: the rules that switch the selected device's profile when a game runs.
    click.Add("gamemodebtn", [this](ui::TNotifyUI&, int) {
        if (devices::COstrivanUSBDevice* device = GetSelectedDevice()) CAutoRulesWnd::Open(*this, *device);
    });
    // The three size buttons are matched by identity, not by name.
    click.AddMatcher([this](const ui::TNotifyUI& m) { return m.pSender && m.pSender == m_minBtn; },
                     [this](ui::TNotifyUI&, int) { SysCommand(kScMinimize); });
    click.AddMatcher([this](const ui::TNotifyUI& m) { return m.pSender && m.pSender == m_maxBtn; },
                     [this](ui::TNotifyUI&, int) { SysCommand(kScMaximize); });
    click.AddMatcher([this](const ui::TNotifyUI& m) { return m.pSender && m.pSender == m_restoreBtn; },
                     [this](ui::TNotifyUI&, int) { SysCommand(kScRestore); });

    RouteTable& select = m_routes.For("selectchanged");
    // A tile's box puts its device into the shared lighting or takes it out.
    select.Add("synchro_device_select", [this](ui::TNotifyUI& msg, int) {
        // Every tile whose synchro box sent the notice is enrolled in or removed from the shared
        // lighting by that box's state. Afterwards every tile's box is redrawn from the enrolment.
        for (int i = 0; i < GetTileCount(); ++i) {
            CDeviceOptionUI* tile = GetTile(i);
            if (!tile || tile->SynchroBox() != msg.pSender || !tile->GetDevice()) continue;
            EnrolDevice(SyncTargets(), tile->GetDevice(), tile->IsSynchro(), m_sharedLight);
        }
        MirrorSyncBoxes();
    });
    select.Add("device_select", [this](ui::TNotifyUI&, int) { SelectDevice(); });
    // Page tabs of the device panels: the number is the page kind SetKind understands.
    const std::pair<const char*, int> pageTabs[] = {
        {"deng_Op_tab", 1},   {"key_Op_tab", 2},        {"macro_Op_tab", 3}, {"system_Op_tab", 4},
        {"cursor_Op_tab", 5}, {"6533_voice_Op_tab", 6}, {"magic_Op_tab", 7}};
    for (const auto& [name, kind] : pageTabs) {
        // The structured binding is copied into kind = kind, because C++17 does not let a lambda
        // capture a binding by name.
        select.Add(name, [this, kind = kind](ui::TNotifyUI& msg, int) {
            auto* option = ui::ControlCast<ui::COptionUI>(msg.pSender, "Option");
            // The tab kinds are 1 lighting, 2 keys, 3 macro, 4 system, 5 cursor, 6 voice and 7
            // magic, and SetKind takes these numbers.
            if (option && !option->IsSelected()) return; // the option that lost the selection
            devices::COstrivanUSBDevice* device = GetSelectedDevice();
            if (!device) return;
            // Key outlines belong to the page that drew them: painted keys to the lighting
            // page, the chosen key to the keys page.
            for (int k = 0; k < device->GetKeyCount(); ++k)
                if (auto* b = ui::ControlCast<ui::CDeviceKeyButtonUI>(device->KeyButton(k), "DeviceKeyButton"))
                    b->SetSelected(kind == 2 && k == device->GetSelectedKey());
            // Called after the key outlines are reset. The profile bar then moves its function tab
            // to the same kind, so the panel and the bar show the same page.
            device->SetKind(kind);
            if (panels::CDeviceProfileUI* bar = device->ProfilePanel()) bar->SelectFunctionTab(kind);
        });
    }

    AddProfileRoutes(*this, m_routes);
    AddKeyMacroRoutes(*this, m_routes);
    m_updateFront->AddRoutes(m_routes);

    m_routes.For("windowsize").Add("root", [this](ui::TNotifyUI&, int) {
        // Refits only once per display change: kWmDisplayChange sets the flag and this handler
        // clears it.
        if (!m_displayChanged) return;
        m_displayChanged = false;
        FitToDesignSize();
    });
}

void CMainWnd::AddFamilyRoutes() {
    using Action = devices::FamilyRouteSink::Action;
    // One dispatch row per (type, name): the selected device's own family row
    // runs, or else a shared row.
    struct Key {
        std::string type, name;
        bool indexed;
        bool operator<(const Key& o) const {
            return std::tie(type, name, indexed) < std::tie(o.type, o.name, o.indexed);
        }
    };
    // Each key collects every action registered under that type and name. Shared actions come
    // first, because the shared sink is collected before any family's.
    std::map<Key, std::vector<std::pair<const devices::FamilyTraits*, Action>>> rows;
    auto collect = [&rows](const devices::FamilyRouteSink& sink, const devices::FamilyTraits* family) {
        for (const auto& r : sink.Rows()) rows[{r.type, r.name, r.indexed}].emplace_back(family, r.action);
    };
    devices::FamilyRouteSink shared;
    devices::AddSharedRoutes(shared);
    collect(shared, nullptr);
    for (const devices::FamilyTraits& family : m_catalog.families) {
        // A family without addRoutes adds no rows, so only shared actions serve its devices.
        if (!family.addRoutes) continue;
        devices::FamilyRouteSink sink;
        family.addRoutes(sink);
        collect(sink, &family);
    }
    for (auto& [key, actions] : rows) {
        // The action list moves into the closure, so each route owns the actions it chooses from.
        RouteTable::Action run = [this, actions = std::move(actions)](ui::TNotifyUI& msg, int index) {
            const FamilyDevice* selected = SelectedFamilyDevice();
            if (!selected) return;
            // The selected device's own family is searched first, then the shared row (nullptr),
            // and the first match runs. Suppose family A and the shared sink both registered
            // ("click", "x"). A selected A device runs A's action, and a device of family B, which
            // registered none, runs the shared one. With nothing selected, nothing runs.
            for (const auto* wanted : {selected->traits, static_cast<const devices::FamilyTraits*>(nullptr)})
                for (const auto& [family, action] : actions)
                    if (family == wanted) return action(*selected->device, msg, index);
        };
        // Indexed rows go in with AddIndexed, and the rest go in by exact name.
        if (key.indexed) m_routes.For(key.type).AddIndexed(key.name, std::move(run));
        else m_routes.For(key.type).Add(key.name, std::move(run));
    }
}

void CMainWnd::Notify(ui::TNotifyUI& msg) {
    // Every notice except timers is logged with its sender's name, or with nothing after the space
    // when it has no sender.
    if (msg.sType != "timer")
        platform::DebugOut(msg.sType + " " + (msg.pSender ? msg.pSender->GetName() : std::string()));
    if (msg.sType == "windowinit") OnWindowInit();
    else m_routes.Dispatch(msg);
    // These two notice types end here and are not passed on to the base class's Notify.
    if (msg.sType == "click_wpremove" || msg.sType == "click_wpedit") return;
    ui::WindowImplBase::Notify(msg);
}

// ------------------------------------------------------------------ set-up
void CMainWnd::InitWindow() {
    platform::DebugOut("InitWindow");
    // lan_cn.xml is loaded at set-up. ApplyLanguage later loads the chosen entry's file over it.
    ui::CResourceManager::GetInstance().LoadLanguage("lan_cn.xml");
    m_closeBtn = m_pm.FindControl("closebtn");
    m_maxBtn = m_pm.FindControl("maxbtn");
    m_restoreBtn = m_pm.FindControl("restorebtn");
    m_minBtn = m_pm.FindControl("minbtn");
    m_skinBtn = m_pm.FindControl("skinbtn");
    m_setBtn = m_pm.FindControl("setbtn");
    g_mainWnd = this;
    const std::string icon = AppIcon();
    SetIcon(icon);
    // The tray icon uses the same icon as the window. Its messages come back as kWmTrayIcon, which
    // OnTray handles.
    m_tray.CreateTrayIcon(this, icon, kAppTitle, kWmTrayIcon);
    AddShortcut("Ctrl+Q", kWmExitShortcut);
}

void CMainWnd::OnWindowInit() {
    // A repeated windowinit notice does nothing once set-up has finished.
    if (m_initialised) return;
    InstallFileNotices();
    {
        const platform::SettingsStore store;
        // The store lives in its own block, so it is gone before the session is joined.
        ApplyLanguage(ReadLanguageIndex(store, ReadLanguageList(), QLocale::system().name().toStdString()));
    }
    JoinSession();
    m_updateFront->OnWindowInit();
    // Start-up claim: this program drives the lighting from now on.
    BroadcastClaim(true);
    // m_slots is built from the catalogue's interfaces. m_attachedSlots starts as a full copy and
    // afterwards changes only on arrival and removal.
    m_slots = devices::MakeSlotList(m_catalog.interfaces);
    m_attachedSlots = m_slots;
    // Devices are built before the scanner starts. An arrival looks its device up in m_devices,
    // and an arrival that finds no built device attaches nothing.
    BuildDevices();
    // The shared-lighting worker starts with every built device as a target, in build order.
    m_sharedLight.SetTargets(SyncTargets());
    StartWorker(kSyncLightThreadSlot, [this](const platform::Event& exit) { m_sharedLight.Run(exit); });
    m_autoSwitch = std::make_unique<AutoSwitchFront>(*this);
    // The pause state is computed before Start, so the auto switch begins paused when the lighting
    // is not claimed or the machine is asleep.
    PauseAutoSwitch();
    m_autoSwitch->Start();
    SetTimer(kTimerAutoRules, kAutoRulesCheckMs);
    if (QScreen* screen = QGuiApplication::primaryScreen()) {
        // The primary screen's size is kept only when Qt reports a primary screen.
        g_screenWidth = screen->geometry().width();
        g_screenHeight = screen->geometry().height();
    }
    ShowWindow(false);
    // Sized before the scanner's first pass shows the window, so its first frame is the final one.
    FitToDesignSize();
    m_scanner = std::make_unique<DeviceScanner>(m_slots, static_cast<IScanTarget&>(*this), m_catalog.interfaces);
    StartWorker(
        kScanThreadSlot, [this](const platform::Event& exit) { m_scanner->Run(exit); },
        [this] { m_scanner->Unblock(); });
    // kTimerFitToDesign fits the window again 100 ms later and repaints it.
    SetTimer(kTimerFitToDesign, 100);
    m_initialised = true;
}

void CMainWnd::BuildDevices() {
    for (const devices::FamilyTraits& family : m_catalog.families) {
        const devices::DeviceOption& option = family.option;
        // A family whose option finds no slot row among the catalogue's interfaces gets no panel
        // and no tile.
        const int slotRow = devices::FindSlotRow(
            static_cast<uint16_t>(option.kind), static_cast<uint16_t>(option.channel),
            static_cast<uint16_t>(option.vendorId), static_cast<uint16_t>(option.productId), m_catalog.interfaces);
        if (slotRow >= 0) BuildFamily(family, slotRow);
    }
}

bool CMainWnd::BuildFamily(const devices::FamilyTraits& familyRow, int slotRow) {
    const devices::DeviceSlot& slot = m_slots[static_cast<size_t>(slotRow)];
    const devices::DeviceOption& option = familyRow.option;
    const devices::DeviceFamily& family = familyRow.family;

    ui::CDialogBuilder powerBuilder;
    ui::CControlUI* power = powerBuilder.Create("XML\\CustomControlXML\\MpDevicePower.xml", {}, this, &m_pm);
    // Each builder result is checked before anything is added, so a failed family leaves no
    // partial controls in the window.
    if (!power) return false;
    ui::CDialogBuilder tileBuilder;
    ui::CControlUI* tileRoot = tileBuilder.Create(std::string(option.tileLayout), {}, this, &m_pm);
    auto* tile = ui::ControlCast<CDeviceOptionUI>(tileRoot, "DeviceOption");
    // Nothing owns these roots yet, so they are deleted here by hand.
    if (!tile) {
        delete tileRoot;
        delete power;
        return false;
    }
    ui::CDialogBuilder deviceBuilder;
    ui::CControlUI* deviceRoot = deviceBuilder.Create(std::string(family.panelLayout), {}, this, &m_pm);
    auto* device = ui::ControlCast<devices::COstrivanUSBDevice>(deviceRoot, "OstrivanUSBDevice");
    auto* powerSwitch = AsTab(m_pm.FindControl("device_power_switch"));
    auto* deviceSwitch = AsTab(m_pm.FindControl("device_switch"));
    auto* strip = AsBox(m_pm.FindControl("device_select_layout"));
    if (!device || !powerSwitch || !deviceSwitch || !strip) {
        delete deviceRoot;
        delete tileRoot;
        delete power;
        return false;
    }

    // The power tile's index in the switch, GetCount() - 1, is the power page the tile records
    // further down.
    powerSwitch->Add(power);
    m_powerTiles.push_back(power);

    device->SetLayoutFile(std::string(family.panelLayout));
    device->SetOwnerWindow(this);
    device->SetKeyCount(family.keyCount);
    device->SetLightCount(family.lightCount);
    device->SetPowerDisplay(family.powerDisplay);
    device->SetLogoLight(family.logoLight);
    device->SetProfileName(m_profileName);
    device->SetFamilyName(std::string(option.familyName));
    device->Session().SetFamily(familyRow.descriptor);
    device->SetPowerTile(power);
    device->SetSlot(slot);
    device->SetFamilyIndex(option.familyIndex);
    device->SetLightConfigName(std::string(family.lightConfigName));
    // BuildDeviceUI runs after every setter above, so it builds with the family's counts, layout
    // and slot already in place.
    device->BuildDeviceUI();

    deviceSwitch->Add(device);
    m_devices.push_back({&familyRow, device});

    strip->Add(tile);
    tile->SetSynchroVisible(false);
    tile->SetGroup(std::string(option.tabHeaderControl));
    // The tile binds the page that was just added. For example, the second device built into an
    // empty switch binds page 1.
    tile->BindPage("device_switch", deviceSwitch->GetCount() - 1);
    tile->SetPowerPage(std::string(option.powerSwitchControl), powerSwitch->GetCount() - 1);
    tile->SetType(option.kind, option.channel);
    tile->SetIcons(std::string(familyRow.tileIcon), std::string(familyRow.tileNameKey));
    // Tiles stay hidden until their device's command channel attaches.
    tile->SetVisible(false);
    // People read the translated name; the family name stays the folders' and files'.
    tile->SetDeviceName(std::string(familyRow.tileNameKey.empty() ? option.familyName : familyRow.tileNameKey));
    tile->SetDevice(device);
    tile->SetPreviewControl(device->GetPreviewControl());
    return true;
}

std::vector<SyncTarget> CMainWnd::SyncTargets() const {
    std::vector<SyncTarget> targets;
    // One target per built device, in build order, each paired with its family's lighting traits.
    for (const FamilyDevice& d : m_devices) targets.push_back({d.traits->lighting, d.device});
    return targets;
}

bool CMainWnd::SyncAllDevices() { return app::SyncAllDevices(SyncTargets(), GetSelectedDevice(), m_sharedLight); }

bool CMainWnd::StartWorker(int slot, std::function<void(const platform::Event&)> body, std::function<void()> unblock) {
    // Refuses out-of-range slots and any start after StopWorkerThreads, so no worker begins during
    // or after shutdown.
    if (slot < 0 || slot >= kWorkerSlots || m_threadsStopped) return false;
    return m_threads[static_cast<size_t>(slot)].Start(std::move(body), std::move(unblock));
}

bool CMainWnd::IsWorkerRunning(int slot) const {
    return slot >= 0 && slot < kWorkerSlots && m_threads[static_cast<size_t>(slot)].Running();
}

void CMainWnd::StopWorkerThreads() {
    // The destroy branch and the destructor both call this, so a second call returns at once.
    if (m_threadsStopped) return;
    m_threadsStopped = true;
    ShowWindow(false);
    // Each stop signals its exit event and cuts the worker's blocking call; a
    // worker waiting on a send to this thread gives up the send by itself.
    for (int i = 0; i < kWorkerSlots; ++i)
        m_threads[static_cast<size_t>(i)].Stop(platform::StopLines::MainWindow, 1000, i);
}

void CMainWnd::Exit() {
    // m_exiting lets the kWmClose branch pass the close on instead of hiding the window.
    m_exiting = true;
    Close(0);
}

// ------------------------------------------------------------------ scanner side
bool CMainWnd::SendToWindow(unsigned msg, uintptr_t wParam, const platform::Event& exit) {
    // Blocks the calling worker until the window answers. It returns true only when the message
    // was handled; a send given up after the exit event returns false.
    return m_bridge->Send(msg, wParam, 0, &exit) == MessageBridge::SendResult::Handled;
}

void CMainWnd::PostToWindow(unsigned msg, uintptr_t wParam, intptr_t lParam) { m_bridge->Post(msg, wParam, lParam); }

// ------------------------------------------------------------------ messages
intptr_t CMainWnd::HandleCustomMessage(unsigned msg, uintptr_t wParam, intptr_t lParam, bool& handled) {
    handled = false;
    // After destruction only kWmDestroy itself is served; every other message returns 0 unhandled.
    if (m_destroyed && msg != kWmDestroy) return 0;
    if (msg == kWmActivate) {
        // Activation sets hover as well, so the device panels show while the window is active and
        // hide when it loses focus.
        m_active = m_hover = wParam != 0;
        ForEachDevice([this](devices::COstrivanUSBDevice* d) { d->SetPanelVisible(m_hover); });
        // Frames are painted as they change: one that changed while hidden shows now.
        if (m_hover) ForEachDevice([](devices::COstrivanUSBDevice* d) { d->PushLightFrame(); });
        return 0;
    }
    if (msg == kWmMouseLeave || msg == kWmMouseHover) {
        platform::DebugOut(msg == kWmMouseLeave ? "鼠标移出" : "鼠标移入");
        // While the window is active, mouse leave and hover are ignored, so the panels stay shown
        // until deactivation.
        if (!m_active) {
            m_hover = msg == kWmMouseHover;
            ForEachDevice([this](devices::COstrivanUSBDevice* d) { d->SetPanelVisible(m_hover); });
            if (m_hover) ForEachDevice([](devices::COstrivanUSBDevice* d) { d->PushLightFrame(); });
        }
        return 0;
    }
    if (msg == RegisterWindowMessage(kLightRequestName)) {
        // Another program asks us to give up (0) or take (1) the lighting.
        if (wParam == 1 && (lParam == 0 || lParam == 1)) SetLightControl(lParam == 1);
        return 0;
    }
    if (msg == RegisterWindowMessage(kLightClaimName)) {
        // Another program took the lighting: two programs never drive one device's lights.
        if (wParam == 1 && lParam == 1 && m_lightControl) SetLightControl(false);
        return 0;
    }
    if (msg == InstanceMessage()) {
        platform::DebugOut("软件标示 " + std::to_string(msg) + "，" + std::to_string(wParam) + std::to_string(lParam));
        // A second start by the user (1), not the first scan (0), opens a minimised start.
        if (lParam == 1) m_startMinimized = false;
        BringToFront();
        m_updateFront->OnFirstScan();
        return 0;
    }
    if (msg == kWmClose) {
        // Closing only hides to the tray; the tray menu's exit (or Ctrl+Q) really ends the program.
        if (!m_exiting) {
            // Marking the close handled stops it from going on to destroy the window.
            HideToTray();
            handled = true;
        }
        return 0;
    }
    if (msg == kWmExitShortcut) {
        Exit();
        return 0;
    }
    if (msg == kWmAutoFacts) {
        if (m_autoSwitch) m_autoSwitch->OnFactsPosted();
        return 0;
    }
    if (msg == kWmDestroy) {
        platform::DebugOut("退出测试");
        m_destroyed = true;
        // The destroy branch takes down what OnWindowInit and JoinSession set up: notices, sleep
        // signals, broadcast, hook, update front, SDK server, auto switch, workers, then tray and
        // menus.
        if (m_noticesInstalled) platform::SetFileNoticeHandler({});
        m_noticesInstalled = false;
        m_sleep.reset();
        m_broadcast.reset();
        m_recordingDevice = nullptr;
        m_hook.Uninstall();
        m_updateFront->Shutdown();
        // The SDK server's clients reach the devices: it stops before they go.
        if (SdkFront* sdk = SdkFront::Current()) sdk->Shutdown();
        // The auto switch is shut down before the worker threads stop.
        if (m_autoSwitch) m_autoSwitch->Shutdown();
        StopWorkerThreads();
        m_tray.DeleteTrayIcon();
        if (m_trayMenu) {
            delete m_trayMenu;
            m_trayMenu = nullptr;
        }
        delete m_macroMenu;
        m_macroMenu = nullptr;
        m_devices.clear();
        m_powerTiles.clear();
        // The quit callback runs last, after the devices and tiles have been released.
        if (m_quit) m_quit();
        handled = true;
        return 0;
    }
    // Attach and detach are served even while asleep: they only bind channels, and a
    // device lost here would stay invisible until it was replugged.
    // The scanner waits for these two, so its slot can be copied for readers at other times.
    if (msg == kWmDeviceArrival) {
        // Indices past the slot list change nothing, and OnDeviceArrival returns for them at once.
        if (wParam < m_slots.size()) m_attachedSlots[wParam] = m_slots[wParam];
        OnDeviceArrival(wParam);
        handled = true;
        return 0;
    }
    if (msg == kWmDeviceRemoval) {
        if (wParam < m_slots.size()) m_attachedSlots[wParam] = m_slots[wParam];
        OnDeviceRemoval(wParam);
        handled = true;
        return 0;
    }
    if (msg == kWmPowerBroadcast) {
        if (wParam == kPbtResume) {
            SetAwake(true);
            // On resume, the followers' lighting returns to the held claim and music capture
            // resumes.
            SetFollowersLighting(m_lightControl != 0);
            music::Listener().SetPaused(false);
        } else if (wParam == kPbtSuspend) {
            SetAwake(false);
            SetFollowersLighting(false);
            // Devices whose lights are their own keep running: the capture closes anyway.
            music::Listener().SetPaused(true);
        }
        // Both paths end here, so the auto switch pauses while asleep and resumes on wake only if
        // the lighting is claimed.
        PauseAutoSwitch();
        return 0;
    }
    // The update front sees each message before the sleep check and is told whether the machine is
    // awake, so it decides for itself.
    if (m_updateFront->HandleMessage(msg, wParam, lParam, IsAwake())) return 0;
    // From here on, every message is dropped while the machine is asleep.
    if (!IsAwake()) return 0;
    switch (msg) {
    case kWmDisplayChange:
        platform::DebugOut("显示器分辨率发生变化");
        m_displayChanged = true;
        FitToDesignSize();
        return 0;
    case kWmTrayIcon: OnTray(lParam); return 0;
    case kWmSysCommand:
        SysCommand(wParam);
        handled = true;
        return 0;
    case kWmKeyHook:
        // wParam 1 installs the key-capture hook; any other value removes whatever hook is
        // installed.
        if (wParam == 1) m_hook.Install(kHookKeyCapture, this, true, true);
        else m_hook.Uninstall();
        return 0;
    case kWmMenuCommand:
        // OnMenuCommand takes the command and frees it with DeletePtr.
        OnMenuCommand(reinterpret_cast<ui::MenuCmd*>(wParam));
        handled = true;
        return 0;
    case kWmDpiChanged: OnDpiChanged(wParam); return 0;
    case kWmLanguageChosen:
        // The devices hear of the change only after ApplyLanguage has loaded the new language's
        // text.
        ApplyLanguage(static_cast<int>(wParam));
        ForEachDevice([](devices::COstrivanUSBDevice* d) { d->OnLanguageChanged(); });
        return 0;
    case kWmDpiDebug: platform::DebugOut("界面 DPI 1发生变化"); return 0;
    case kWmShowProgress:
        if (ui::CControlUI* p = m_pm.FindControl("setting_progress")) p->SetVisible(true);
        return 0;
    case kWmFileNotice: ShowFileNotices(); return 0;
    case kWmSyncEnrolment: MirrorSyncBoxes(); return 0;
    case kWmClearUpdateBadge:
        if (m_setBtn) m_setBtn->SetForeImage("");
        return 0;
    // Every other message goes to ForwardHookMessage, and 0 is returned whether a row matched or
    // not.
    default: ForwardHookMessage(msg, wParam, lParam); return 0;
    }
}

void CMainWnd::OnTimer(unsigned id) {
    // The early return comes before KillTimer, so no timer is killed while asleep.
    if (!IsAwake()) return;
    // Each timer is killed before its work runs, which makes every timer here one-shot unless it
    // is set again.
    KillTimer(id);
    switch (id) {
    case kTimerFitToDesign:
        FitToDesignSize();
        Repaint();
        break;
    case kTimerTrayMenu: OpenTrayMenu(); break;
    case kTimerProfileApply: ApplyChosenProfile(*this); break;
    case kTimerAutoRules:
        if (m_autoSwitch) m_autoSwitch->ReloadChangedRules();
        // Only the rules check re-arms itself, so the rules are reloaded every kAutoRulesCheckMs
        // while awake.
        SetTimer(kTimerAutoRules, kAutoRulesCheckMs);
        break;
    default: break;
    }
}

// ------------------------------------------------------------------ arrival, removal
template <class F>
void CMainWnd::ForEachDevice(F f) {
    for (const FamilyDevice& d : m_devices) f(d.device);
}

void CMainWnd::SetFollowersLighting(bool on) {
    // Only families marked followsLightClaim have their lighting switched with the claim or with
    // sleep.
    for (const FamilyDevice& d : m_devices)
        if (d.traits->followsLightClaim) d.device->SetLightingOn(on);
}

void CMainWnd::OnDeviceArrival(size_t index) {
    if (index >= m_slots.size()) return;
    const devices::DeviceSlot& slot = m_slots[index];
    for (const devices::FamilyTraits& family : m_catalog.families) {
        // Only the first family that serves the slot's kind is tried; the break ends the loop even
        // when the channel is neither command nor sync.
        if (!family.Serves(slot.kind)) continue;
        if (slot.channel == devices::kChannelCommand) AttachCommand(family, index);
        else if (slot.channel == devices::kChannelSync) AttachSync(family, index);
        break;
    }
    BringToFront();
}

void CMainWnd::OnDeviceRemoval(size_t index) {
    if (index >= m_slots.size()) return;
    const devices::DeviceSlot& slot = m_slots[index];
    for (const devices::FamilyTraits& family : m_catalog.families) {
        if (!family.Serves(slot.kind)) continue;
        if (slot.channel == devices::kChannelCommand) DetachCommand(family, index);
        else if (slot.channel == devices::kChannelSync) DetachSync(family, index);
        break;
    }
}

void CMainWnd::AttachCommand(const devices::FamilyTraits& family, size_t index) {
    const devices::DeviceSlot slot = m_slots[index];
    // For a receiver family whose slot and partner slot name each other, an arrival switches the
    // bound channel instead of opening a new one.
    if (family.HasReceiver() && LinkedRuleHolds(index)) {
        LinkedSwitch(family, index);
        return;
    }
    devices::COstrivanUSBDevice* device = nullptr;
    for (const FamilyDevice& d : m_devices)
        if (d.traits == &family && SameIdentity(d.device->GetSlot(), slot)) device = d.device;
    // A device already connected ignores another arrival on its slot identity.
    if (!device || device->IsConnected()) return;
    {
        // The command lock is held while the channel opens, so no command goes out on a
        // half-opened channel.
        std::lock_guard lock(device->Session().Command().commandLock);
        if (device->OpenCommandChannel(slot.path)) {
            // The device counts as wireless when the slot's kind is the family's receiver kind.
            if (family.HasReceiver()) device->SetWireless(slot.kind == family.receiverKind);
            device->SetSlot(slot);
        }
    }
    const int tile = TileIndexOf(device);
    if (tile < 0) return;
    // The first tile shown becomes the selected one; later arrivals leave the selection alone.
    const bool select = CountVisibleTiles() == 0;
    ShowDeviceTile(tile, true, select);
    GetTile(tile)->Start();
}

void CMainWnd::AttachSync(const devices::FamilyTraits& family, size_t index) {
    const devices::DeviceSlot slot = m_slots[index];
    for (const FamilyDevice& d : m_devices) {
        if (d.traits != &family) continue;
        const devices::DeviceSlot& id = d.device->GetSlot();
        if (!SameDevice(id, slot)) continue;
        // A device with no sync path takes the first matching slot. A non-receiver family stops
        // there, but receiver families go on to the other devices. If the device already has a
        // sync path, the sync channel moves to the new slot only when that slot is the same
        // product as the linked partner.
        if (!d.device->SyncChannelHasPath()) {
            d.device->AttachSyncChannel(slot.path);
            if (!family.HasReceiver()) return;
        } else if (family.HasReceiver() && id.linked && id.linkedSlot < m_slots.size() &&
                   SameDevice(m_slots[id.linkedSlot], slot)) {
            d.device->DetachSyncChannel();
            d.device->AttachSyncChannel(slot.path);
        }
    }
}

void CMainWnd::DetachCommand(const devices::FamilyTraits& family, size_t index) {
    const devices::DeviceSlot slot = m_slots[index];
    if (family.HasReceiver() && LinkedRuleHolds(index)) {
        LinkedSwitch(family, index);
        return;
    }
    for (const FamilyDevice& d : m_devices) {
        // Only the first device matching the exact slot identity is closed and has its tile
        // hidden.
        if (d.traits != &family || !SameIdentity(d.device->GetSlot(), slot)) continue;
        {
            std::lock_guard lock(d.device->Session().Command().commandLock);
            d.device->CloseCommandChannel();
        }
        HideDeviceTile(TileIndexOf(d.device));
        return;
    }
}

void CMainWnd::DetachSync(const devices::FamilyTraits& family, size_t index) {
    const devices::DeviceSlot slot = m_slots[index];
    for (const FamilyDevice& d : m_devices) {
        if (d.traits != &family) continue;
        const devices::DeviceSlot& id = d.device->GetSlot();
        // Only a device with a sync path and the same vendor, product and kind loses its channel.
        if (!d.device->SyncChannelHasPath() || !SameDevice(id, slot)) continue;
        d.device->DetachSyncChannel();
        if (family.HasReceiver() && id.linked && id.linkedSlot < m_slots.size()) {
            const devices::DeviceSlot& partner = m_slots[id.linkedSlot];
            // A receiver family falls back to the linked partner's path when that partner is
            // connected, so the device keeps a sync channel.
            if (partner.connected && !partner.path.empty()) d.device->AttachSyncChannel(partner.path);
        }
        return;
    }
}

bool CMainWnd::LinkedRuleHolds(size_t index) const {
    const devices::DeviceSlot& a = m_slots[index];
    if (!a.linked || a.linkedSlot >= m_slots.size()) return false;
    const devices::DeviceSlot& p = m_slots[a.linkedSlot];
    // Both sides must hold: the partner names this slot back, and the partner is connected with a
    // path. For example, slots 3 and 5 naming each other with 5 connected make an event on slot 3
    // a switch.
    return p.connected && !p.path.empty() && p.linkedSlot == index;
}

void CMainWnd::LinkedSwitch(const devices::FamilyTraits& family, size_t index) {
    const devices::DeviceSlot a = m_slots[index];
    const devices::DeviceSlot& p = m_slots[a.linkedSlot];
    devices::COstrivanUSBDevice* device = nullptr;
    for (const FamilyDevice& d : m_devices)
        if (d.traits == &family && (SameIdentity(d.device->GetSlot(), a) || SameIdentity(d.device->GetSlot(), p)))
            device = d.device;
    if (!device) return;
    // A wireless device binds this slot and a wired one binds the partner. The wireless flag is
    // then flipped, but only if the channel opens.
    const devices::DeviceSlot bind = device->IsWireless() ? a : p;
    {
        std::lock_guard lock(device->Session().Command().commandLock);
        device->CloseCommandChannel();
        if (device->OpenCommandChannel(bind.path)) {
            device->SetWireless(!device->IsWireless());
            device->SetSlot(bind);
        }
    }
    if (!device->IsConnected()) return;
    // After a successful switch, every connected sync slot of the same product is handed to
    // AttachSyncChannel in slot order.
    for (const auto& s : m_slots)
        if (s.connected && s.channel == devices::kChannelSync && SameDevice(s, bind)) device->AttachSyncChannel(s.path);
}

// ------------------------------------------------------------------ device list
int CMainWnd::GetTileCount() {
    // Tiles are looked up by control name on each call; no pointer to the strip is kept.
    auto* strip = AsBox(m_pm.FindControl("device_select_layout"));
    return strip ? strip->GetCount() : 0;
}

CDeviceOptionUI* CMainWnd::GetTile(int index) {
    auto* strip = AsBox(m_pm.FindControl("device_select_layout"));
    return strip ? ui::ControlCast<CDeviceOptionUI>(strip->GetItemAt(index), "DeviceOption") : nullptr;
}

int CMainWnd::TileIndexOf(devices::COstrivanUSBDevice* device) {
    for (int i = 0; i < GetTileCount(); ++i)
        if (CDeviceOptionUI* t = GetTile(i); t && t->GetDevice() == device) return i;
    // Returns -1 when no tile holds the device, and HideDeviceTile then finds no tile.
    return -1;
}

int CMainWnd::CountVisibleTiles() {
    int n = 0;
    for (int i = 0; i < GetTileCount(); ++i)
        if (CDeviceOptionUI* t = GetTile(i); t && t->IsOwnVisible()) ++n;
    return n;
}

void CMainWnd::ShowNoDevicePage(bool show) {
    if (ui::CControlUI* page = m_pm.FindControl("No_device_Link")) page->SetVisible(show);
}

void CMainWnd::SelectPowerPage(CDeviceOptionUI* tile) {
    // A tile with no power layout of its own uses device_power_switch. A negative power index
    // hides the layout instead of selecting a page.
    ui::CControlUI* layout =
        m_pm.FindControl(tile->GetPowerLayout().empty() ? "device_power_switch" : tile->GetPowerLayout());
    if (!layout) return;
    if (tile->GetPowerIndex() < 0) {
        layout->SetVisible(false);
        return;
    }
    layout->SetVisible(true);
    if (auto* tab = AsTab(layout)) tab->SelectItem(tile->GetPowerIndex());
}

void CMainWnd::ShowDeviceTile(int index, bool visible, bool select) {
    if (CDeviceOptionUI* tile = GetTile(index)) {
        tile->SetVisible(visible);
        // Selecting switches the device tab to the page this tile bound in BuildFamily.
        if (select) {
            if (auto* tab = AsTab(m_pm.FindControl("device_switch"))) tab->SelectItem(tile->GetBindIndex());
        }
        SelectPowerPage(tile);
        tile->Select(select);
    }
    int visibleCount = 0, synchroCount = 0;
    for (int i = 0; i < GetTileCount(); ++i) {
        CDeviceOptionUI* t = GetTile(i);
        if (!t || !t->IsOwnVisible()) continue;
        ++visibleCount;
        if (t->IsSynchro()) ++synchroCount;
    }
    // The rules belong to a device: without one the button would do nothing.
    if (ui::CControlUI* gameMode = m_pm.FindControl("gamemodebtn")) gameMode->SetVisible(visibleCount > 0);
    if (visibleCount == 0) {
        ShowNoDevicePage(true);
        // With no visible tile, both switches go back to page 0.
        if (auto* tab = AsTab(m_pm.FindControl("device_power_switch"))) tab->SelectItem(0);
        if (auto* tab = AsTab(m_pm.FindControl("device_switch"))) tab->SelectItem(0);
    } else {
        ShowNoDevicePage(false);
    }
    // Synchronisation is offered once two or more devices are attached.
    const bool offered = visibleCount > 1;
    ForEachDevice([offered](devices::COstrivanUSBDevice* d) { d->SetSyncOffered(offered); });
    // A synchro box shows only on visible tiles, and only while two or more tiles are visible.
    for (int i = 0; i < GetTileCount(); ++i)
        if (CDeviceOptionUI* t = GetTile(i)) t->SetSynchroVisible(offered && t->IsOwnVisible());
    // Shared lighting needs two enrolled devices. With three visible tiles and one enrolled,
    // synchroCount is 1 and that box is cleared; with two enrolled, both stay.
    if (synchroCount <= 1) {
        for (int i = 0; i < GetTileCount(); ++i)
            if (CDeviceOptionUI* t = GetTile(i); t && t->IsSynchro()) t->SetSynchro(false);
    }
}

void CMainWnd::MirrorSyncBoxes() {
    for (int i = 0; i < GetTileCount(); ++i)
        if (CDeviceOptionUI* t = GetTile(i)) t->MirrorEnrolment();
}

void CMainWnd::HideDeviceTile(int index) {
    CDeviceOptionUI* tile = GetTile(index);
    if (!tile) return;
    // Only a visible, selected tile hands the selection to another tile when it is hidden.
    const bool wasSelected = tile->IsOwnVisible() && tile->IsSelected();
    int other = -1;
    if (wasSelected) {
        // A recording of this device ends with it: the capture must not outlive the device.
        if (m_recordingDevice && m_recordingDevice == tile->GetDevice()) StopRecord();
        if (m_editState == 1) {
            // kWmKeyHook with wParam 0 removes the capture hook through the message handler.
            SendMessage(kWmKeyHook, 0, 0);
            m_editState = 1;
        }
        // The replacement is the visible tile with the lowest index, other than the one being
        // hidden.
        for (int i = 0; i < GetTileCount(); ++i) {
            if (i == index) continue;
            if (CDeviceOptionUI* t = GetTile(i); t && t->IsOwnVisible()) {
                other = i;
                break;
            }
        }
    }
    ShowDeviceTile(index, false, false);
    // With no other visible tile left, the selection index becomes -1.
    if (wasSelected && other >= 0) ShowDeviceTile(other, true, true);
    else if (wasSelected) m_selectedIndex = -1;
}

void CMainWnd::SelectDevice() {
    for (int i = 0; i < GetTileCount(); ++i) {
        CDeviceOptionUI* tile = GetTile(i);
        if (!tile || !tile->IsSelected()) continue;
        // The first selected tile wins, whether visible or not. GetSelectedDevice, in contrast,
        // also requires the tile to be visible.
        m_selectedIndex = i;
        m_selectedType = tile->GetType();
        m_selectedSubType = tile->GetSubType();
        SelectPowerPage(tile);
        return;
    }
}

devices::COstrivanUSBDevice* CMainWnd::GetSelectedDevice() {
    for (int i = 0; i < GetTileCount(); ++i) {
        CDeviceOptionUI* tile = GetTile(i);
        if (tile && tile->IsOwnVisible() && tile->IsSelected()) return tile->GetDevice();
    }
    return nullptr;
}

const FamilyDevice* CMainWnd::SelectedFamilyDevice() {
    devices::COstrivanUSBDevice* selected = GetSelectedDevice();
    for (const FamilyDevice& d : m_devices)
        if (selected && d.device == selected) return &d;
    return nullptr;
}

void CMainWnd::BringToFront() {
    ++m_bringToFrontCount;
    // The no-device page is updated on every call, even when no native window exists yet.
    ShowNoDevicePage(CountVisibleTiles() == 0);
    if (!IsWindow()) return;
    // After a minimised start, a window the user has not opened goes back to the tray, and only
    // once it has been shown normally do later calls bring it forward.
    if (m_startMinimized) {
        // Once the user has the window open, devices coming and going bring it forward again.
        if (!WindowShownNormally()) return HideToTray();
        m_startMinimized = false;
    }
    ShowNormal();
    // Topmost on and off again: raise above other windows without staying there.
    BringToTop();
}

bool CMainWnd::WindowShownNormally() const { return IsVisibleNormally(); }

void CMainWnd::FitToDesignSize() {
    if (!IsWindow()) return;
    const bool wasShown = WindowShownNormally();
    const bool wasMinimized = IsMinimized();
    // A shown or minimised window is restored to normal first, so the resize applies to its normal
    // size.
    if (wasShown || wasMinimized) ShowNormal();
    // The client size is set while all paint managers are at 96 DPI. The window's DPI is then put
    // back and the window is centred.
    ui::CPaintManagerUI::SetAllDPI(96);
    ResizeClient(kDesignWidth, kDesignHeight);
    ui::CPaintManagerUI::SetAllDPI(m_dpi);
    CenterWindow();
    // Without a tray a minimised window stays minimised: hidden, nothing could bring it back.
    if (wasMinimized && !m_tray.CanHideToTray()) ShowMinimized();
    else ShowWindow(wasShown, false);
}

void CMainWnd::SysCommand(uintptr_t command) {
    if (!IsWindow()) return;
    switch (command) {
    case kScMinimize: ShowMinimized(); break;
    case kScMaximize: ShowMaximized(); break;
    case kScRestore: ShowNormal(); break;
    case kScClose: Close(0); break;
    default: break;
    }
}

void CMainWnd::SetLightControl(bool on) {
    // Stored as 1 or 0. PauseAutoSwitch and the resume path read it as true or false.
    m_lightControl = on ? 1 : 0;
    if (ui::CControlUI* label = m_pm.FindControl("control_light_status")) {
        label->SetResourceText(true);
        // These are language keys: with resource text on, the label shows the current language's
        // text for them.
        label->SetText(on ? kLightOnText : kLightOffText);
    }
    SetFollowersLighting(on);
    PauseAutoSwitch();
}

void CMainWnd::PauseAutoSwitch() {
    // Paused when the lighting is not claimed or the machine is asleep; running only when both are
    // false.
    if (m_autoSwitch) m_autoSwitch->SetPaused(!m_lightControl || !IsAwake());
}

// ------------------------------------------------------------------ edit state, recording
void CMainWnd::SetEditState(int state) {
    m_editState = state;
    // SetHook passes 0 while a hook is installed and 1 when it is removed. Reaching 1 outside a
    // recording tells the auto switch that editing is done.
    if (state == 1 && !IsRecording() && m_autoSwitch) m_autoSwitch->OnEditingDone();
    const FamilyDevice* selected = SelectedFamilyDevice();
    // The key panel's buttons are enabled only in state 0, and only for families that take input
    // capture.
    if (selected && selected->traits->takesInputCapture)
        if (panels::CKeySetControlUI* keys = selected->device->KeyPanel()) keys->EnableButtons(state == 0);
}

void CMainWnd::SetHook(int mode, bool on) {
    if (on) m_hook.Install(mode, this, true, true);
    else m_hook.Uninstall();
    SetEditState(on ? 0 : 1);
    if (ui::CControlUI* strip = m_pm.FindControl("device_select_layout")) strip->SetEnabled(!on);
    // The recording device comes first, so its profile bar is switched even after the selection
    // has moved.
    devices::COstrivanUSBDevice* device = m_recordingDevice ? m_recordingDevice : GetSelectedDevice();
    if (device)
        if (panels::CDeviceProfileUI* bar = device->ProfilePanel()) bar->SetEnabled(!on);
}

void CMainWnd::StartRecord(int timing, int mode) {
    const FamilyDevice* selected = SelectedFamilyDevice();
    // One recording at a time, and only for families that take input capture.
    if (!selected || !selected->traits->takesInputCapture || m_recordingDevice) return;
    panels::CMacroControlUI* editor = selected->device->MacroPanel();
    if (!editor) return;
    editor->BeginRecord(static_cast<macros::RecordTiming>(timing));
    // Set before SetHook, so SetHook disables this device's profile bar.
    m_recordingDevice = selected->device;
    SetHook(mode, true);
    editor->ShowCaptureNote(m_hook.Installed() ? m_hook.Backend() : std::string());
}

void CMainWnd::StopRecord() {
    devices::COstrivanUSBDevice* device = m_recordingDevice;
    if (!device) return;
    panels::CMacroControlUI* editor = device->MacroPanel();
    if (editor) editor->EndRecord();
    // m_recordingDevice is still set during this call, so SetHook re-enables the recorded device's
    // profile bar. It is cleared after.
    SetHook(kHookRecordAppend, false);
    m_recordingDevice = nullptr;
    if (editor) editor->Save();
    if (m_autoSwitch && m_editState == 1) m_autoSwitch->OnEditingDone();
}

void CMainWnd::OnWindowHidden() {
    // A hidden window ends a recording, or at least removes any installed hook.
    if (m_recordingDevice) StopRecord();
    else if (m_hook.Installed()) m_hook.Uninstall();
}

// ------------------------------------------------------------------ language
void CMainWnd::ApplyLanguage(int index) {
    // Choosing the current index again does nothing: no fonts, text or store writes.
    if (index == m_languageIndex) return;
    const std::string family = FontFamilyFor(index, m_languageIndex);
    if (!family.empty()) {
        const std::string installed = InstalledFamily(family);
        // All fonts are removed and rebuilt from kFontTable in the new family before ApplyFonts.
        m_pm.RemoveAllFonts(true);
        for (const FontSlot& f : kFontTable) {
            // The -1 row of kFontTable becomes the default font, and each other row is added under
            // its id.
            if (f.id < 0) m_pm.SetDefaultFont(installed, f.size, f.bold, f.underline, false, true);
            else m_pm.AddFont(f.id, installed, f.size, f.bold, f.underline, false, true);
        }
        m_pm.ApplyFonts();
    }
    // The index is recorded before the list is read, so the next FontFamilyFor sees it as the
    // current language.
    m_languageIndex = index;
    const std::vector<LanguageEntry> list = ReadLanguageList();
    // An out-of-range index gives an empty entry: no language file is loaded and nothing is
    // stored.
    const LanguageEntry entry =
        index >= 0 && static_cast<size_t>(index) < list.size() ? list[static_cast<size_t>(index)] : LanguageEntry{};
    ui::CResourceManager& res = ui::CResourceManager::GetInstance();
    res.SetLanguage(entry.name);
    if (!entry.file.empty()) res.LoadLanguage(entry.file);
    res.ReloadText();
    // Without a list entry there is nothing to remember: the stored choice stays.
    if (!entry.file.empty()) {
        platform::SettingsStore store;
        // Stored by Language_ID rather than index, so ReadLanguageIndex finds it again after the
        // list is reordered.
        if (WriteLanguageId(store, entry.id)) platform::DebugOut("写成功！");
    }
    Repaint();
    if (ui::CControlUI* root = m_pm.GetRoot()) root->NeedUpdate();
}

// ------------------------------------------------------------------ session
void CMainWnd::JoinSession() {
    // Only the handshake's names come in: a peer cannot make us register names at will.
    m_broadcast =
        std::make_unique<platform::SessionBroadcast>([this](const std::string& name, uint64_t wParam, int64_t lParam) {
            if (name != kLightClaimName && name != kLightRequestName && name != kForwardNoticeName) return;
            // Posted through the bridge, so the window's own thread handles it as a registered
            // message in HandleCustomMessage.
            m_bridge->Post(RegisterWindowMessage(name), static_cast<uintptr_t>(wParam), static_cast<intptr_t>(lParam));
        });
    // Handled at once, so the lighting is off before the machine is let go to sleep.
    m_sleep = std::make_unique<platform::SleepSignals>(
        [this](bool sleeping) { HandleMessage(kWmPowerBroadcast, sleeping ? kPbtSuspend : kPbtResume, 0); });
    platform::DebugOut(std::string("灯光控制广播: ") + (m_broadcast->OnBus() ? "D-Bus" : "本进程"));
}

void CMainWnd::BroadcastClaim(bool on) {
    // wParam 1 with lParam 1 for on and 0 for off is the pair the claim and request branches check
    // for.
    if (m_broadcast) m_broadcast->Send(std::string(kLightClaimName), 1, on ? 1 : 0);
}

bool CMainWnd::ForwardHookMessage(unsigned msg, uintptr_t wParam, intptr_t lParam) {
    for (const platform::HookMessageRow& row : platform::kHookMessages) {
        // Each row's name is registered and compared with the message number, so the table's order
        // decides which row matches first.
        if (msg != RegisterWindowMessage(row.name)) continue;
        if (row.name == "WM_HOOK_KEY_MSMACRO_MSG") platform::DebugOut("WM_HOOK_KEY_MSMACRO");
        const FamilyDevice* selected = SelectedFamilyDevice();
        if (selected && selected->traits->takesInputCapture && row.target != platform::HookTarget::Ignored) {
            selected->device->OnHookMessage(row.target, row.mouse, wParam, lParam);
            // A captured key is applied at once: it waits to be written.
            if (row.target == platform::HookTarget::KeyCapture) SetEditState(0);
        }
        // Returns true for any known row, even when nothing was forwarded because no
        // capture-taking device is selected or the row is ignored.
        return true;
    }
    return false;
}

void CMainWnd::OnDpiChanged(uintptr_t wParam) {
    // Only the low 16 bits are read, so 0x00780078 gives 120. A low word of 0 is ignored.
    const int dpi = static_cast<int>(wParam & 0xFFFF);
    if (dpi <= 0) return;
    m_dpi = dpi;
    ui::CPaintManagerUI::SetAllDPI(m_dpi);
    FitToDesignSize();
    if (ui::CControlUI* root = m_pm.GetRoot()) root->NeedUpdate();
    platform::DebugOut("界面 DPI 发生变化");
}

// ------------------------------------------------------------------ file notices
void CMainWnd::InstallFileNotices() {
    m_noticesInstalled = true;
    // Raised on any thread: keep the text and let the UI thread show it.
    platform::SetFileNoticeHandler([this](const platform::FileNotice& notice) {
        {
            std::lock_guard lock(m_noticeMutex);
            // The notice text is built on the raising thread, under the mutex.
            m_notices.push_back(platform::FileNoticeText(notice));
        }
        // One post per notice, but a single ShowFileNotices drains the whole queue, so later posts
        // may find it empty.
        m_bridge->Post(kWmFileNotice, 0, 0);
    });
}

void CMainWnd::ShowFileNotices() {
    for (;;) {
        std::string text;
        {
            std::lock_guard lock(m_noticeMutex);
            // The lock is held only while the front entry is taken. Each message box then shows
            // unlocked, so other threads can queue notices while it is open.
            if (m_notices.empty()) return;
            text = std::move(m_notices.front());
            m_notices.pop_front();
        }
        ui::ShowMessageBox(this, kAppTitle, text, m_dpi, false, 0);
    }
}

// ------------------------------------------------------------------ tray
void CMainWnd::HideToTray() {
    // Without a tray host a hidden window could never come back: minimise it instead.
    if (m_tray.CanHideToTray()) ShowWindow(false);
    else SysCommand(kScMinimize);
}

void CMainWnd::OnTray(intptr_t lParam) {
    // A left click toggles the window: hide it when shown normally, otherwise show it, fit it,
    // raise it and repaint it.
    if (lParam == ui::kWmLButtonUp) {
        m_startMinimized = false;
        ShowNoDevicePage(CountVisibleTiles() == 0);
        if (WindowShownNormally()) {
            ShowWindow(false);
            return;
        }
        ShowWindow(true);
        FitToDesignSize();
        ShowNormal();
        BringToTop();
        Repaint();
    } else if (lParam == ui::kWmRButtonUp) {
        // The menu opens from kTimerTrayMenu 10 ms later, not from inside this message.
        SetTimer(kTimerTrayMenu, 10);
    }
}

void CMainWnd::OpenTrayMenu() {
    // Only one tray menu exists at a time; the previous one is deleted first.
    if (m_trayMenu) {
        delete m_trayMenu;
        m_trayMenu = nullptr;
    }
    // The menu is placed 50 pixels above the cursor.
    const QPoint at = QCursor::pos() - QPoint(0, 50);
    m_trayMenu = ui::CMenuWnd::CreateMenu("menu.xml", at, this);
    if (!m_trayMenu) m_trayMenu = ui::CMenuWnd::CreateMenu(kTrayMenuFallback, at, this);
}

void CMainWnd::OnMenuCommand(ui::MenuCmd* cmd) {
    if (!cmd) return;
    const std::string name = cmd->szName;
    // The name is copied before DeletePtr frees the command.
    ui::CPaintManagerUI::DeletePtr(cmd);
    // Exit ends the program, show opens the window through the same path as a left click, and any
    // other name goes to the macro menu handler.
    if (name == "exit") Exit();
    // Our tray menu also offers the window itself (the tray icon's left click does the same).
    else if (name == "show") {
        if (!WindowShownNormally()) OnTray(ui::kWmLButtonUp);
    } else OnMacroMenuItem(*this, name);
}

void CMainWnd::OpenMacroMenu(QPoint at) {
    // The previous macro menu is deleted before a new one is built.
    delete m_macroMenu;
    m_macroMenu = ui::CMenuWnd::CreateMenu("XML\\Menus\\macro_action_menu.xml", at, this);
}

} // namespace app
