#pragma once
// COstrivanUSBDevice: one device family's panel (a UI container built from the
// family's layout file) and, at the same time, the owner of the device's two
// channels, its cached state and its lighting state. The main window creates one
// object per family at start-up; discovery only attaches and detaches it.
#include "devices/DeviceTables.h"
#include "devices/session/DeviceSession.h"
#include "platform/HookMessages.h"
#include "platform/SystemSettings.h"
#include "profiles/LightRecord.h"
#include "profiles/ProfileData.h"
#include "ui/UIContainer.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace panels {
class CDeviceProfileUI;
class CKeySetControlUI;
class CLightControlUI;
class CMacroControlUI;
} // namespace panels

namespace devices {

// The window that owns the device objects (messages 3328, 3329 and friends).
class IDeviceOwner {
public:
    virtual ~IDeviceOwner() = default;
    virtual void PostOwnerMessage(unsigned msg, uintptr_t wParam, intptr_t lParam) = 0;
    virtual intptr_t SendOwnerMessage(unsigned msg, uintptr_t wParam, intptr_t lParam) = 0;
};

class COstrivanUSBDevice : public ui::CHorizontalLayoutUI {
public:
    COstrivanUSBDevice();
    ~COstrivanUSBDevice() override;

    std::string GetClass() const override { return "OstrivanUSBDevice"; }
    void* GetInterface(std::string_view name) override;

    // --- creation calls, in the order the main window makes them ---------------
    void SetLayoutFile(const std::string& file) { layoutFile = file; }
    void SetOwnerWindow(IDeviceOwner* owner) { ownerWindow = owner; }
    void SetKeyCount(int n);
    void SetLightCount(int n);
    void SetPowerDisplay(int v) { powerDisplay = v; }
    // The LED the mouse's logo mirrors (-1: none); other families have no logo.
    void SetLogoLight(int led) { logoLight = led; }
    int GetLogoLight() const { return logoLight; }
    void SetProfileName(const std::string& name) { profileName = name; }
    void SetFamilyName(const std::string& name) { familyName = name; }
    void SetPowerTile(ui::CControlUI* tile);
    void SetSlot(const DeviceSlot& s);
    virtual void SetFamilyIndex(int index) { familyIndex = index; }
    void SetLightConfigName(const std::string& name) { lightConfigName = name; }
    virtual void BuildDeviceUI();

    const DeviceSlot& GetSlot() const { return slot; }
    void SetOptionTile(ui::CControlUI* tile) { optionTile = tile; }
    ui::CControlUI* GetOptionTile() const { return optionTile; }
    ui::CControlUI* GetPowerTile() const { return powerTile; }
    bool IsLightingOn() const { return lightingOn != 0; }
    virtual void SetLightingOn(bool on) { lightingOn = on ? 1 : 0; }
    bool IsPanelVisible() const { return panelVisible != 0; }
    void SetPanelVisible(bool visible) { panelVisible = visible ? 1 : 0; }
    int GetPowerDisplay() const { return powerDisplay; }
    // Whether lighting synchronisation is offered (two or more devices attached);
    // withdrawing it also ends this device's part in a shared effect.
    // The lighting panel offers "same mode" only then.
    void SetSyncOffered(bool offered);
    bool IsSyncOffered() const { return syncOffered; }
    bool IsSyncEnrolled() const { return syncEnrolled != 0; }
    // A change is told to the window, whose tiles then show which devices take part.
    void SetSyncEnrolled(bool on);
    // Another program's frames drive the lights (kept in the session, which any front-end shares).
    void SetExternalLight(bool on) { session.SetExternalFrames(on); }
    bool IsExternalLight() const { return session.ExternalFrames(); }
    const std::string& GetFamilyName() const { return familyName; }
    const std::string& GetProfileName() const { return profileName; }
    int GetKeyCount() const { return keyCount; }
    int GetLightCount() const { return lightCount; }
    const hid::proto::DeviceInfo& GetDeviceInfo() const { return session.Info(); }
    DeviceSession& Session() { return session; }
    // The control the tile repaints on every frame tick (the panel's key/LED picture).
    ui::CControlUI* GetPreviewControl() const { return selectPanel; }

    // --- the device's interfaces, all in the session ------------------------------
    bool IsConnected() const { return session.IsOpen(); }
    // Opens the command interface (read and write, shared) on path; the caller holds the
    // session's command channel.
    bool OpenCommandChannel(const std::string& path) { return session.OpenCommand(path); }
    void CloseCommandChannel() { session.Close(); }
    bool IsWireless() const { return session.IsWireless(); }
    void SetWireless(bool w) { session.SetWireless(w); }
    virtual bool AttachSyncChannel(const std::string& path) { return session.OpenSync(path); }
    virtual void DetachSyncChannel() { session.CloseSync(); }
    bool SyncChannelHasPath() const { return session.SyncHasPath(); }
    const std::string& SyncChannelPath() const { return session.SyncPath(); }

    // --- paths --------------------------------------------------------------------
    std::string DeviceDataFolder() const;
    static std::string DefaultDataFolder();
    std::string DefaultDataFile() const;
    std::string ProfileFilePath() const;
    std::string LightConfigPath() const;

    // --- lighting frame -------------------------------------------------------------
    virtual void SetLedValue(int index, uint32_t value);
    // Every LED to one value (the shared effect of lighting synchronisation).
    virtual void SetAllLedValues(uint32_t value);
    // Every LED at once, values as SetLedValue takes them, so no frame goes out half written.
    virtual void SetLedValues(const std::vector<uint32_t>& values) {
        for (size_t i = 0; i < values.size(); ++i) SetLedValue(static_cast<int>(i), values[i]);
    }
    // The effect starts again from its beginning on the next lighting step (after external frames).
    virtual void RestartEffect() {}
    virtual uint32_t GetLedValue(int index) const;
    virtual void EffectOff();
    virtual void PushLightFrame() {}

    // --- operations the tile's timers and the panels drive ----------------------------
    virtual int LoadLightingFromProfile() { return 0; }
    virtual void OnConnected() {}
    virtual void OnSyncRequest() {}
    virtual void OnSpareHook3() {}
    virtual void OnSpareHook4() {}
    virtual void OnPeriodicPoll() {}
    virtual int LoadProfile() { return 0; }
    virtual void RefreshPanel() {}
    virtual void ValidateMacroKeys() {}
    virtual void LoadDefaults() {}
    virtual int WriteKeyAssignments(int /*bank*/, const std::vector<uint32_t>& /*keys*/) { return 0; }
    virtual int WriteCurrentKeyAssignments(int /*bank*/) { return 0; }
    virtual KeysWriteResult WriteMacros() { return {}; }
    virtual int WriteConfig(int /*profile*/, int /*activeProfile*/, int /*flag*/, int /*screenWidth*/,
                            int /*screenHeight*/) {
        return 0;
    }
    virtual void LoadMacroAndLightLists() {}
    // An event of the input capture for this device's key panel or macro editor.
    virtual void OnHookMessage(platform::HookTarget /*target*/, bool /*mouse*/, uintptr_t /*wParam*/,
                               intptr_t /*lParam*/) {}
    virtual void SetKind(int kind);
    int GetKind() const { return shownKind; }
    virtual void BindProfileFiles() {}
    virtual std::string GetProfilePath() const { return {}; }
    virtual void SaveProfile() {}
    int GetFamilyIndex() const { return familyIndex; }
    virtual void SetLightInfo(uint32_t first4, uint32_t next4, uint32_t last3);
    void SetLightInfo(const profiles::LightSetting& s) {
        const profiles::LightWords w = profiles::ToWords(s);
        SetLightInfo(w.first, w.next, w.last);
    }
    // A copy: the lighting thread reads the record too.
    profiles::LightSetting GetLightInfoRecord() const;
    virtual void SelectKey(int key) { selectedKey = key; }
    int GetSelectedKey() const { return selectedKey; }

    // Bound buttons (null where the layout has none).
    ui::CControlUI* KeyButton(int i) const;
    ui::CControlUI* LedButton(int i) const;
    const std::vector<std::string>& MacroNames() const { return macroNames; }
    const std::vector<std::string>& DefaultLightNames() const { return defaultLightNames; }
    const std::vector<uint8_t>& DefaultLightVisible() const { return defaultLightVisible; }
    const std::vector<std::string>& AreaLightNames() const { return areaLightNames; }
    const std::vector<std::string>& UserLightNames() const { return userLightNames; }

    // Starts one of the tile's timers (1002 sync request, 1003/1004 spare hooks).
    void StartTileTimer(unsigned id, unsigned elapseMs);

    // A lighting change from the panel: the record is changed, stored, saved,
    // re-applied to the lighting and written to the device off the UI thread.
    // clearSync also ends the device's part in a shared effect.
    void ChangeLight(const std::function<void(profiles::LightSetting&)>& change, bool clearSync = true);
    // Writes the current configuration to the device without waiting for it.
    virtual void QueueConfigWrite() {}
    // After a profile was chosen or reset: the whole profile (block, macros, key map)
    // to the device, without waiting for it.
    virtual void QueueProfileWrite() { QueueConfigWrite(); }
    // The page's profile bar (null when the page has none).
    panels::CDeviceProfileUI* ProfilePanel();
    // The page's key assignment panel and macro editor (null when the page has none).
    panels::CKeySetControlUI* KeyPanel();
    panels::CMacroControlUI* MacroPanel();
    // The key list the key panel edits (null for a family without assignable keys).
    virtual std::vector<profiles::KeyAssignment>* EditableKeyList() { return nullptr; }
    // The family's keys must keep at least one left button (a mouse would be unusable).
    virtual bool KeepsLastLeftButton() const { return false; }
    // The key panel's assignment becomes the selected key's (the profile file is written with
    // the next save). False without a key to apply it to.
    virtual bool ApplyKeyAssignment() { return false; }
    // The key list (changed in place) into the profile document.
    virtual void StoreKeyList() {}
    // The language changed: texts the panel composes itself are shown again.
    virtual void OnLanguageChanged() {}
    // A key of the picture clicked while the lighting page shows (the keyboard paints it).
    virtual void OnKeyButtonOnLightingPage(int /*key*/) {}
    // Keys the user marked on the picture with the selection band.
    virtual void OnKeysMarked(const std::vector<int>& /*keys*/) {}
    // Macros, then key assignments, to the device without waiting for it; done(result) runs
    // on the UI thread with how the whole write ended.
    virtual void QueueKeysAndMacrosWrite(std::function<void(KeysWriteResult)> /*done*/) {}
    // The panel's lighting control (null when the page has none).
    panels::CLightControlUI* LightPanel();

    // Pixel size of the screen, as the configuration blocks want it.
    static int ScreenPixelWidth();
    static int ScreenPixelHeight();

    // Where pointer and keyboard settings go (process-wide; tests put a recording back-end here).
    static void SetSystemSettings(std::shared_ptr<platform::ISystemSettings> backend);
    static platform::SystemSettingsApplier& SystemSettings();

protected:
    // Binds the key and LED buttons that are children of panel (a SelectPanel).
    void BindSelectPanel(ui::CControlUI* panel);
    // First SelectPanel below under, depth first.
    static ui::CControlUI* FindSelectPanel(ui::CControlUI* under);
    // The power-status poll every family runs from the tile's 5000 ms timer: the read,
    // then the record shown on the power tile and its charge byte sent to the window.
    void PollPowerStatus();
    // Reads the 6-byte record (status byte 3 = the channel's wireless flag); false when
    // the channel is closed or the read failed.
    bool ReadPowerStatus(std::array<uint8_t, 6>& status);
    void ShowPowerStatus(const std::array<uint8_t, 6>& status);
    // The three name lists of LoadMacroAndLightLists; macroFile names the family's macro list.
    void FillNameLists(const std::string& macroFile);
    // Reads device information (command 0x03) into deviceInfo.
    int ReadDeviceInformation();

    // --- members, grouped by role ---------------------------------------------------
    //
    // Lock order. The session's channel locks come first (see DeviceSession). The device's own locks (lightInfoLock, recordLock,
    // sequenceLock) are leaves: while one is held no other lock is taken and no
    // other object is called, so the UI thread and the lighting thread can never
    // wait on each other through them.
    // The device itself: channels and what it told about itself live in the headless
    // session, which zandrictl and any server use the same way; the page reaches them here.
    DeviceSession session;
    hid::proto::DeviceInfo& deviceInfo = session.MutableInfo();
    std::atomic<uint32_t> syncEnrolled{0};
    ui::CControlUI* selectPanel = nullptr;
    ui::CControlUI* optionTile = nullptr;
    ui::CControlUI* powerTile = nullptr;
    ui::CControlUI* functionSwitch = nullptr;
    ui::CControlUI* keyFunctionSwitch = nullptr;
    std::string layoutFile;
    IDeviceOwner* ownerWindow = nullptr;
    std::string profileName;
    std::string lightConfigName;
    std::string familyName;
    int keyCount = 0;
    int lightCount = 0;
    int kind = 0;
    int channelTag = 0;
    int selectedKey = -1;
    int shownKind = 1;
    int logoLight = -1;
    std::vector<ui::CControlUI*> keyButtons;
    std::vector<ui::CControlUI*> ledButtons;
    std::map<int, int> keyIndexMap;
    std::map<int, int> keyLedMap;
    std::vector<std::array<uint8_t, 4>> ledFrame; // the frame of a device without a lighting thread
    mutable std::mutex recordLock; // guards ledRecords
    std::vector<profiles::LightSetting> ledRecords;
    mutable std::mutex lightInfoLock; // guards lightInfo (the lighting thread reads it)
    profiles::LightSetting lightInfo;
    std::mutex sequenceLock; // guards lightSteps and the sequence's step index
    std::vector<profiles::LedEffectStep> lightSteps;
    std::vector<std::string> macroNames;
    std::vector<std::string> defaultLightNames;
    std::vector<uint8_t> defaultLightVisible;
    std::vector<std::string> areaLightNames;
    std::vector<std::string> userLightNames;
    std::atomic<uint32_t> lightingOn{1};
    std::atomic<uint32_t> panelVisible{1};
    int powerDisplay = 0;
    DeviceSlot slot;
    int familyIndex = 0;
    bool syncOffered = false;
    panels::CLightControlUI* lightPanel = nullptr;
    panels::CDeviceProfileUI* profilePanel = nullptr;
    panels::CKeySetControlUI* keyPanel = nullptr;
    panels::CMacroControlUI* macroPanel = nullptr;
};

} // namespace devices
