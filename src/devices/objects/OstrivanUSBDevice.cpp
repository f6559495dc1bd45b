/*
 * Implements the base device page: binding the SelectPanel's key and LED buttons by their names,
 * the LED frame held as four bytes per LED, the locked lighting record, and lazy lookups of the
 * page's panels. ChangeLight runs a lighting edit as one ordered path: edit a copy, store it,
 * save, reload the lighting, queue the device write. All devices share a single system-settings
 * applier, made on first use under a mutex. The file also reads and shows the power record and
 * fills the macro and light name lists from JSON files, keeping the old list wherever a file has
 * no array.
 */
#include "devices/objects/OstrivanUSBDevice.h"

#include "panels/DeviceProfileUI.h"
#include "panels/KeySetControlUI.h"
#include "panels/LightControlUI.h"
#include "panels/MacroControlUI.h"
#include "panels/MpDevicePowerUI.h"
#include "platform/Folders.h"
#include "platform/WindowMessages.h"
#include "profiles/JsonFile.h"
#include "ui/Theme.h"
#include "ui/UIManager.h"

#include <QGuiApplication>
#include <QScreen>

#include <cstdlib>

namespace devices {

namespace {

// Process-wide, shared by every device object; all three are touched only with this mutex held.
std::mutex g_settingsMutex;
std::shared_ptr<platform::ISystemSettings> g_settingsBackend;
std::unique_ptr<platform::SystemSettingsApplier> g_applier;

// Classes are compared the way the skin names them: with or without the "UI" suffix.
bool IsClass(ui::CControlUI* c, std::string_view cls) {
    if (!c) return false;
    // A control that answers the interface query counts first; otherwise "SelectPanelUI" and
    // "selectpanel" both match "SelectPanel", case-insensitively.
    if (c->GetInterface(cls)) return true;
    const std::string own = ui::ToLower(c->GetClass());
    const std::string want = ui::ToLower(cls);
    return own == want || own == want + "ui";
}

// "key_12" -> ("key_", 12); no "_" -> ("", -1). The number is read as decimal.
std::pair<std::string, int> SplitIndexed(const std::string& name) {
    const auto pos = name.rfind('_');
    if (pos == std::string::npos) return {std::string(), -1};
    // atoi gives 0 when no digits follow, so "key_" or "key_x" yields index 0, and "a_b_3" splits
    // at the last "_" into ("a_b_", 3).
    return {name.substr(0, pos + 1), std::atoi(name.c_str() + pos + 1)};
}
} // namespace

COstrivanUSBDevice::COstrivanUSBDevice() = default;

COstrivanUSBDevice::~COstrivanUSBDevice() {
    // Inside a destructor these calls run this class's own versions, not a family's overrides; the
    // sync channel is detached before the command channel closes.
    DetachSyncChannel();
    CloseCommandChannel();
}

void* COstrivanUSBDevice::GetInterface(std::string_view name) {
    if (ui::EqualsNoCase(name, "OstrivanUSBDevice")) return this;
    return ui::CHorizontalLayoutUI::GetInterface(name);
}

void COstrivanUSBDevice::SetKeyCount(int n) {
    // Negative counts become 0, and every slot is cleared to null, so BindSelectPanel must run
    // after this to fill the buttons again.
    keyCount = n < 0 ? 0 : n;
    keyButtons.assign(static_cast<size_t>(keyCount), nullptr);
}

void COstrivanUSBDevice::SetLightCount(int n) {
    lightCount = n < 0 ? 0 : n;
    ledButtons.assign(static_cast<size_t>(lightCount), nullptr);
    ledFrame.assign(static_cast<size_t>(lightCount), std::array<uint8_t, 4>{});
    // The per-LED records are replaced under recordLock because the lighting passes read them
    // under that lock on another thread.
    std::lock_guard lock(recordLock);
    ledRecords.assign(static_cast<size_t>(lightCount), profiles::LightSetting{});
}

void COstrivanUSBDevice::SetPowerTile(ui::CControlUI* tile) {
    powerTile = tile;
    // A real power tile is told the kind and family so it can read the records; any other tile
    // only has its "device_power_Layout" child shown or hidden.
    if (auto* power = ui::ControlCast<panels::CMpDevicePowerUI>(tile, "MpDevicePower")) {
        // The tile shows what this family's records mean (the phone only on the pad).
        power->SetPowerKind(kind, familyIndex);
        power->ShowPowerLayout(powerDisplay != 0);
        return;
    }
    auto* box = tile ? static_cast<ui::CContainerUI*>(tile->GetInterface("Container")) : nullptr;
    if (auto* part = box ? box->FindSubControl("device_power_Layout") : nullptr) part->SetVisible(powerDisplay != 0);
}

void COstrivanUSBDevice::SetSlot(const DeviceSlot& s) {
    slot = s;
    kind = s.kind;
    channelTag = s.channel;
}

void COstrivanUSBDevice::BuildDeviceUI() {
    // A page without a layout has no keys or LEDs: counts go to zero and the button and frame
    // vectors are emptied.
    if (layoutFile.empty()) {
        keyCount = lightCount = 0;
        ledFrame.clear();
        ledButtons.clear();
        keyButtons.clear();
        return;
    }
    ui::CControlUI* found = nullptr;
    // Only direct children are searched; families that nest the SelectPanel deeper use
    // FindSelectPanel instead.
    for (int i = 0; i < GetCount() && !found; ++i)
        if (IsClass(GetItemAt(i), "SelectPanel")) found = GetItemAt(i);
    BindSelectPanel(found);
}

ui::CControlUI* COstrivanUSBDevice::FindSelectPanel(ui::CControlUI* under) {
    auto* box = under ? static_cast<ui::CContainerUI*>(under->GetInterface("Container")) : nullptr;
    if (!box) return nullptr;
    // Depth-first, in child order: the first SelectPanel met wins, even when a later sibling holds
    // one higher up.
    for (int i = 0; i < box->GetCount(); ++i) {
        ui::CControlUI* c = box->GetItemAt(i);
        if (IsClass(c, "SelectPanel")) return c;
        if (ui::CControlUI* deeper = FindSelectPanel(c)) return deeper;
    }
    return nullptr;
}

void COstrivanUSBDevice::BindSelectPanel(ui::CControlUI* found) {
    selectPanel = found;
    auto* panel = selectPanel ? static_cast<ui::CContainerUI*>(selectPanel->GetInterface("Container")) : nullptr;
    if (!panel) return;
    // Only the panel's direct children are scanned. The key index comes from the button's name and
    // the LED index from its user data, so one button can be both; indices outside the vectors
    // sized by SetKeyCount/SetLightCount are ignored.
    for (int i = 0; i < panel->GetCount(); ++i) {
        ui::CControlUI* button = panel->GetItemAt(i);
        if (!IsClass(button, "DeviceKeyButton")) continue;
        auto [keyPrefix, key] = SplitIndexed(button->GetName());
        if (ui::EqualsNoCase(keyPrefix, "key_") && key >= 0 && key < static_cast<int>(keyButtons.size()))
            keyButtons[static_cast<size_t>(key)] = button;
        auto [ledPrefix, led] = SplitIndexed(button->GetUserData());
        if (ui::EqualsNoCase(ledPrefix, "light_") && led >= 0 && led < static_cast<int>(ledButtons.size())) {
            ledButtons[static_cast<size_t>(led)] = button;
            button->SetBkColor(ui::theme::kRaisedSurface); // dark until the first frame arrives
        }
    }
}

// The paths join folder and file name without adding a separator.
std::string COstrivanUSBDevice::DeviceDataFolder() const { return platform::DeviceDataFolder(familyName); }
std::string COstrivanUSBDevice::DefaultDataFolder() { return platform::DefaultDataFolder(); }
std::string COstrivanUSBDevice::DefaultDataFile() const { return DefaultDataFolder() + familyName + ".Json"; }
std::string COstrivanUSBDevice::ProfileFilePath() const { return DeviceDataFolder() + profileName + ".Json"; }
std::string COstrivanUSBDevice::LightConfigPath() const { return DeviceDataFolder() + lightConfigName + ".config"; }

void COstrivanUSBDevice::SetSyncEnrolled(bool on) {
    const uint32_t value = on ? 1 : 0;
    // exchange returns the old value, so the owner is told only on a real change: calling with
    // true while already enrolled posts nothing.
    if (syncEnrolled.exchange(value) != value && ownerWindow)
        ownerWindow->PostOwnerMessage(platform::kWmSyncEnrolment, 0, 0);
}

void COstrivanUSBDevice::SetSyncOffered(bool offered) {
    // Withdrawing the offer always drops enrolment, even when the offer was already withdrawn; the
    // light panel hears only of a change.
    if (!offered) SetSyncEnrolled(false);
    if (offered == syncOffered) return;
    syncOffered = offered;
    if (panels::CLightControlUI* lc = LightPanel()) lc->SetSameModeAllowed(offered);
}

void COstrivanUSBDevice::SetAllLedValues(uint32_t value) {
    for (int i = 0; i < lightCount; ++i) SetLedValue(i, value);
}

void COstrivanUSBDevice::SetLedValue(int index, uint32_t value) {
    // Bytes are stored low byte first: 0x11223344 becomes {0x44, 0x33, 0x22, 0x11}, and
    // GetLedValue rebuilds 0x11223344 from them. Out-of-range indices are ignored here and read
    // back as 0 there.
    if (index < 0 || index >= static_cast<int>(ledFrame.size())) return;
    auto& e = ledFrame[static_cast<size_t>(index)];
    for (int b = 0; b < 4; ++b) e[static_cast<size_t>(b)] = static_cast<uint8_t>(value >> (8 * b));
}

uint32_t COstrivanUSBDevice::GetLedValue(int index) const {
    if (index < 0 || index >= static_cast<int>(ledFrame.size())) return 0;
    const auto& e = ledFrame[static_cast<size_t>(index)];
    return uint32_t(e[0]) | uint32_t(e[1]) << 8 | uint32_t(e[2]) << 16 | uint32_t(e[3]) << 24;
}

void COstrivanUSBDevice::EffectOff() {
    for (auto& e : ledFrame) e.fill(0);
}

void COstrivanUSBDevice::SetKind(int k) {
    shownKind = k;
    ui::CPaintManagerUI* pm = GetManager();
    if (pm) {
        // Both switches are found once and cached; a failed lookup is tried again on the next
        // call.
        if (!functionSwitch) functionSwitch = pm->FindSubControlByName(this, "device_function_switch");
        if (!keyFunctionSwitch) keyFunctionSwitch = pm->FindSubControlByName(this, "device_key_function_switch");
    } else {
        if (!functionSwitch) functionSwitch = FindSubControl("device_function_switch");
        if (!keyFunctionSwitch) keyFunctionSwitch = FindSubControl("device_key_function_switch");
    }
    auto* fn = functionSwitch ? static_cast<ui::CTabLayoutUI*>(functionSwitch->GetInterface("TabLayout")) : nullptr;
    auto* key =
        keyFunctionSwitch ? static_cast<ui::CTabLayoutUI*>(keyFunctionSwitch->GetInterface("TabLayout")) : nullptr;
    auto select = [](ui::CTabLayoutUI* tab, int page) {
        if (tab) tab->SelectItem(page);
    };
    // Kinds 2 and 6 show function page 0 with key page 1, and kind 4 shows key page 2. Kinds 3 and
    // 7 pick function page 1 and kind 5 picks page 2, leaving the key page as it was. Any other
    // kind resets both to page 0.
    switch (k) {
    case 2:
    case 6:
        select(fn, 0);
        select(key, 1);
        break;
    case 3:
    case 7: select(fn, 1); break;
    case 4:
        select(fn, 0);
        select(key, 2);
        break;
    case 5: select(fn, 2); break;
    default:
        select(fn, 0);
        select(key, 0);
        break;
    }
}

void COstrivanUSBDevice::SetLightInfo(uint32_t first4, uint32_t next4, uint32_t last3) {
    std::lock_guard lock(lightInfoLock);
    lightInfo = profiles::FromWords(first4, next4, last3);
}

profiles::LightSetting COstrivanUSBDevice::GetLightInfoRecord() const {
    std::lock_guard lock(lightInfoLock);
    return lightInfo;
}

void COstrivanUSBDevice::ChangeLight(const std::function<void(profiles::LightSetting&)>& change, bool clearSync) {
    // The edit works on a copy taken under the lock, so the lock is not held while the callback
    // runs. The record is then stored, saved and reloaded into the lighting, and the device write
    // is queued last, once the new values are in place.
    profiles::LightSetting record = GetLightInfoRecord();
    change(record);
    if (clearSync) SetSyncEnrolled(false);
    SetLightInfo(record);
    SaveProfile();
    LoadLightingFromProfile();
    QueueConfigWrite();
}

panels::CLightControlUI* COstrivanUSBDevice::LightPanel() {
    // A found panel is cached; a miss is not, so every later call searches again. The named
    // control is tried before the first LightControl-class control under the page.
    if (lightPanel) return lightPanel;
    lightPanel = ui::ControlCast<panels::CLightControlUI>(FindSubControl("light_control"), "LightControl");
    if (lightPanel) return lightPanel;
    if (ui::CPaintManagerUI* pm = GetManager()) {
        for (ui::CControlUI* c : pm->FindSubControlsByClass(this, "LightControl"))
            if ((lightPanel = ui::ControlCast<panels::CLightControlUI>(c, "LightControl"))) break;
    }
    return lightPanel;
}

namespace {
// The first control of a class inside the device's page.
template <class T>
T* FindPanel(ui::CPaintManagerUI* pm, ui::CControlUI* page, const char* cls, const char* iface) {
    if (!pm) return nullptr;
    for (ui::CControlUI* c : pm->FindSubControlsByClass(page, cls))
        if (T* t = ui::ControlCast<T>(c, iface)) return t;
    return nullptr;
}
} // namespace

panels::CDeviceProfileUI* COstrivanUSBDevice::ProfilePanel() {
    if (!profilePanel)
        profilePanel = FindPanel<panels::CDeviceProfileUI>(GetManager(), this, "DeviceProfileUI", "DeviceProfile");
    return profilePanel;
}

panels::CKeySetControlUI* COstrivanUSBDevice::KeyPanel() {
    if (!keyPanel)
        keyPanel = FindPanel<panels::CKeySetControlUI>(GetManager(), this, "KeySetControlUI", "KeySetControl");
    return keyPanel;
}

panels::CMacroControlUI* COstrivanUSBDevice::MacroPanel() {
    if (!macroPanel)
        macroPanel = FindPanel<panels::CMacroControlUI>(GetManager(), this, "MacroControlUI", "MacroControl");
    return macroPanel;
}

int COstrivanUSBDevice::ScreenPixelWidth() {
    const QScreen* s = QGuiApplication::primaryScreen();
    // Geometry is in device-independent pixels, so a 1920-wide screen at ratio 1.5 gives 2880.
    // With no primary screen the result is 0.
    return s ? static_cast<int>(s->geometry().width() * s->devicePixelRatio()) : 0;
}

int COstrivanUSBDevice::ScreenPixelHeight() {
    const QScreen* s = QGuiApplication::primaryScreen();
    return s ? static_cast<int>(s->geometry().height() * s->devicePixelRatio()) : 0;
}

void COstrivanUSBDevice::SetSystemSettings(std::shared_ptr<platform::ISystemSettings> backend) {
    std::lock_guard lock(g_settingsMutex);
    g_applier.reset(); // applies what is queued for the old back-end, then joins
    g_settingsBackend = std::move(backend);
}

platform::SystemSettingsApplier& COstrivanUSBDevice::SystemSettings() {
    std::lock_guard lock(g_settingsMutex);
    if (!g_applier) {
        // The platform back-end is made only when none was set, and the new applier uses whichever
        // back-end is current.
        if (!g_settingsBackend) g_settingsBackend = platform::CreateSystemSettings();
        g_applier = std::make_unique<platform::SystemSettingsApplier>(g_settingsBackend);
    }
    // The reference stays valid only until SetSystemSettings destroys this applier.
    return *g_applier;
}

ui::CControlUI* COstrivanUSBDevice::KeyButton(int i) const {
    return i >= 0 && i < static_cast<int>(keyButtons.size()) ? keyButtons[static_cast<size_t>(i)] : nullptr;
}

ui::CControlUI* COstrivanUSBDevice::LedButton(int i) const {
    return i >= 0 && i < static_cast<int>(ledButtons.size()) ? ledButtons[static_cast<size_t>(i)] : nullptr;
}

void COstrivanUSBDevice::StartTileTimer(unsigned id, unsigned elapseMs) {
    // Does nothing until the option tile is placed under a paint manager.
    if (optionTile && optionTile->GetManager()) optionTile->GetManager()->SetTimer(optionTile, id, elapseMs);
}

void COstrivanUSBDevice::PollPowerStatus() {
    std::array<uint8_t, 6> status{};
    // This read runs on the calling thread, and a failed read leaves the tile and window as they
    // were.
    if (ReadPowerStatus(status)) ShowPowerStatus(status);
}

bool COstrivanUSBDevice::ReadPowerStatus(std::array<uint8_t, 6>& status) {
    if (!session.ReadPowerRecord(status)) return false;
    // The device's record is trusted for every byte but the wireless one, which the session's
    // connection overrides.
    status[panels::power::kWireless] = session.IsWireless() ? 1 : 0;
    return true;
}

void COstrivanUSBDevice::ShowPowerStatus(const std::array<uint8_t, 6>& status) {
    if (auto* tile = ui::ControlCast<panels::CMpDevicePowerUI>(powerTile, "MpDevicePower"))
        tile->ShowPowerStatus(status.data(), status.size());
    // The tile gets all six bytes; the owner window hears only the charge byte, through a blocking
    // send.
    if (ownerWindow) ownerWindow->SendOwnerMessage(platform::kWmPowerStatus, status[panels::power::kCharge], 0);
}

int COstrivanUSBDevice::ReadDeviceInformation() { return session.IsOpen() ? session.ReadInfo() : hid::kCmdReadFailed; }

void COstrivanUSBDevice::FillNameLists(const std::string& macroFile) {
    const std::string deviceFolder = DeviceDataFolder();
    {
        // Each list is replaced only when its JSON node is an array, so a missing or broken file
        // keeps the names loaded before.
        Json::Value doc = profiles::ReadJson(deviceFolder + macroFile);
        const Json::Value& info = profiles::Get(doc, "MacroInfo");
        if (info.isArray()) {
            macroNames.clear();
            for (const auto& e : info) macroNames.push_back(profiles::JsonString(profiles::Get(e, "MacroName")));
        }
    }
    {
        Json::Value doc = profiles::ReadJson(DefaultDataFolder() + "default_light.json");
        // The default and area names are indexed by familyIndex, and each default entry's
        // "visible" flag is kept as 1 or 0 alongside its name.
        const Json::Value& names = profiles::GetAt(profiles::Get(doc, "DefaultLightName"), familyIndex);
        if (names.isArray()) {
            defaultLightNames.clear();
            defaultLightVisible.clear();
            for (const auto& e : names) {
                defaultLightNames.push_back(profiles::JsonString(profiles::Get(e, "LightName")));
                defaultLightVisible.push_back(profiles::JsonBool(profiles::Get(e, "visible")) ? 1 : 0);
            }
        }
        const Json::Value& areas = profiles::GetAt(profiles::Get(doc, "AreaLightName"), familyIndex);
        if (areas.isArray()) {
            areaLightNames.clear();
            for (const auto& e : areas) areaLightNames.push_back(profiles::JsonString(profiles::Get(e, "LightName")));
        }
    }
    {
        Json::Value doc = profiles::ReadJson(deviceFolder + "kelto_light.config");
        const Json::Value& user = profiles::GetAt(profiles::Get(doc, "LightInfo"), familyIndex);
        if (user.isArray()) {
            userLightNames.clear();
            for (const auto& e : user) userLightNames.push_back(profiles::JsonString(profiles::Get(e, "LightName")));
        }
    }
}

} // namespace devices
