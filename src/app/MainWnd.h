#pragma once
// CMainWnd: the configurator's single top-level window and the owner of
// everything that lives as long as the program: the slot list, the device
// objects and their tiles, the worker threads and the tray icon.
#include "app/DeviceHook.h"
#include "app/DeviceScanner.h"
#include "app/MessageBridge.h"
#include "app/NotifyRoutes.h"
#include "app/SyncLight.h"
#include "devices/DeviceTables.h"
#include "devices/objects/FamilyTraits.h"
#include "devices/objects/OstrivanUSBDevice.h"
#include "platform/WorkerThread.h"
#include "platform/session/SessionBroadcast.h"
#include "platform/session/SleepSignals.h"
#include "ui/UIWindow.h"

#include <QPoint>

#include <array>
#include <atomic>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace app {

class CDeviceOptionUI;
class UpdateFront;
class AutoSwitchFront;

// A device object with the family row that made it.
struct FamilyDevice {
    const devices::FamilyTraits* traits = nullptr;
    devices::COstrivanUSBDevice* device = nullptr;
};

// Cleared on system suspend, set again on resume (process-wide).
bool IsAwake();
void SetAwake(bool awake);

class CMainWnd : public ui::WindowImplBase, public devices::IDeviceOwner, private IScanTarget {
public:
    static constexpr int kWorkerSlots = 20;
    static constexpr int kScanThreadSlot = 0;
    static constexpr int kUpdateThreadSlot = 2;
    static constexpr int kSyncLightThreadSlot = 8;
    static constexpr int kDesignWidth = 1350;
    static constexpr int kDesignHeight = 810;

    // The catalog names the supported interfaces and the families that serve them.
    explicit CMainWnd(const devices::DeviceCatalog& catalog = devices::BuiltInCatalog());
    ~CMainWnd() override;

    std::string GetWindowClassName() const override { return "MainWnd"; }
    std::string GetSkinFile() override;
    ui::CControlUI* CreateControl(std::string_view tag) override;
    void Notify(ui::TNotifyUI& msg) override;

    // devices::IDeviceOwner
    void PostOwnerMessage(unsigned msg, uintptr_t wParam, intptr_t lParam) override {
        PostMessage(msg, wParam, lParam);
    }
    intptr_t SendOwnerMessage(unsigned msg, uintptr_t wParam, intptr_t lParam) override {
        return SendMessage(msg, wParam, lParam);
    }

    // --- device list ----------------------------------------------------------
    void BringToFront();
    void ShowDeviceTile(int index, bool visible, bool select);
    void HideDeviceTile(int index);
    void SelectDevice();
    // Each tile's "sync lighting" box ticked while its device is in the shared effect.
    void MirrorSyncBoxes();
    // The device of the first visible, selected tile, or nullptr.
    devices::COstrivanUSBDevice* GetSelectedDevice();
    int GetTileCount();
    CDeviceOptionUI* GetTile(int index);
    int CountVisibleTiles();
    int GetSelectedIndex() const { return m_selectedIndex; }

    // --- window ---------------------------------------------------------------
    void FitToDesignSize();
    void StopWorkerThreads();
    // Ends the program the way the tray menu's "exit" does.
    void Exit();
    // Runs on WM_DESTROY after the threads stopped (the entry point quits the loop there).
    void SetQuitHandler(std::function<void()> quit) { m_quit = std::move(quit); }
    // Starts a worker in one of the 20 thread slots (the update check and the
    // sync-light thread take theirs when they land).
    bool StartWorker(int slot, std::function<void(const platform::Event&)> body, std::function<void()> unblock = {});
    bool IsWorkerRunning(int slot) const;

    // "Same mode": the selected device's lighting onto every connected device, in step.
    bool SyncAllDevices();
    const SharedLightEngine& SharedLight() const { return m_sharedLight; }

    // Routes by event type; later issues add rows.
    NotifyRoutes& Routes() { return m_routes; }
    MessageBridge& Bridge() { return *m_bridge; }
    DeviceScanner* Scanner() { return m_scanner.get(); }

    // Every family's device object, in the order the families were built.
    const std::vector<FamilyDevice>& Devices() const { return m_devices; }
    const devices::DeviceCatalog& Catalog() const { return m_catalog; }
    const std::vector<ui::CControlUI*>& PowerTiles() const { return m_powerTiles; }
    // Read only on the UI thread inside the arrival and removal handlers (no lock).
    std::vector<devices::DeviceSlot>& Slots() { return m_slots; }
    // The slot table as of the last arrival or removal handled (UI thread, at any time).
    const std::vector<devices::DeviceSlot>& AttachedSlots() const { return m_attachedSlots; }

    bool IsInitialised() const { return m_initialised; }
    int BringToFrontCount() const { return m_bringToFrontCount; }
    // Started at login: the window stays in the tray (minimised without a tray host)
    // until the user opens it.
    void SetStartMinimized(bool on) { m_startMinimized = on; }
    bool StartsMinimized() const { return m_startMinimized; }
    int GetDpi() const { return m_dpi; }
    int GetLanguageIndex() const { return m_languageIndex; }
    // The settings window, the skin picker and the start-up update check.
    UpdateFront& Update() { return *m_updateFront; }
    // Profiles that switch by themselves; null before "windowinit".
    AutoSwitchFront* AutoSwitch() { return m_autoSwitch.get(); }
    int GetEditState() const { return m_editState; }
    // 1 while nothing is pending, 0 while an assignment waits to be written or a macro is
    // recorded; the selected device's key panel enables its save and cancel buttons at 0.
    void SetEditState(int state);

    // --- macro recording and key capture -------------------------------------------------
    CDeviceHook& Hook() { return m_hook; }
    // Records into the selected device's macro editor: timing 1 measured, 2 constant, 3
    // none; mode 4 append, 8 before, 16 after the selected step, 32 replace it.
    void StartRecord(int timing, int mode);
    // Ends a recording and saves the macro; nothing when none runs.
    void StopRecord();
    bool IsRecording() const { return m_recordingDevice != nullptr; }
    // The macro action menu at a screen point, replacing one still open.
    void OpenMacroMenu(QPoint at);
    ui::CMenuWnd* MacroMenu() const { return m_macroMenu; }
    bool IsLightControl() const { return m_lightControl != 0; }
    // Takes (true) or yields the lighting: label text and every family that follows the claim.
    void SetLightControl(bool on);

    // --- language -----------------------------------------------------------------------
    // Language index `index` of "Language.config": its texts, its font family and the stored
    // choice. Nothing happens for the language already shown.
    void ApplyLanguage(int index);
    // The other programs of the session (over D-Bus when there is a bus) and the machine's
    // suspend and resume; null before "windowinit".
    platform::SessionBroadcast* Broadcast() { return m_broadcast.get(); }
    platform::SleepSignals* Sleep() { return m_sleep.get(); }
    const ui::CTrayIcon& Tray() const { return m_tray; }

protected:
    void InitWindow() override;
    intptr_t HandleCustomMessage(unsigned msg, uintptr_t wParam, intptr_t lParam, bool& handled) override;
    void OnTimer(unsigned id) override;

private:
    // IScanTarget
    bool SendToWindow(unsigned msg, uintptr_t wParam, const platform::Event& exit) override;
    void PostToWindow(unsigned msg, uintptr_t wParam, intptr_t lParam) override;

    void AddWindowRoutes();
    // Every family's rows, each run only for the selected device of its own family.
    void AddFamilyRoutes();
    void OnWindowInit();
    void BuildDevices();
    std::vector<SyncTarget> SyncTargets() const;
    bool BuildFamily(const devices::FamilyTraits& family, int slotRow);
    void OnDeviceArrival(size_t index);
    void OnDeviceRemoval(size_t index);
    void AttachCommand(const devices::FamilyTraits& family, size_t index);
    void AttachSync(const devices::FamilyTraits& family, size_t index);
    void DetachCommand(const devices::FamilyTraits& family, size_t index);
    void DetachSync(const devices::FamilyTraits& family, size_t index);
    bool LinkedRuleHolds(size_t index) const;
    void LinkedSwitch(const devices::FamilyTraits& family, size_t index);
    const FamilyDevice* SelectedFamilyDevice();
    int TileIndexOf(devices::COstrivanUSBDevice* device);
    void ShowNoDevicePage(bool show);
    void SelectPowerPage(CDeviceOptionUI* tile);
    // Close: hidden to the tray, or minimised where the desktop has no tray.
    void HideToTray();
    void OnTray(intptr_t lParam);
    void OpenTrayMenu();
    void OnMenuCommand(ui::MenuCmd* cmd);
    void SysCommand(uintptr_t command);
    bool WindowShownNormally() const;
    template <class F>
    void ForEachDevice(F f);
    // The lighting of every family that follows the lighting-control claim.
    void SetFollowersLighting(bool on);
    // The profile rules rest while another program has the lighting or the machine sleeps.
    void PauseAutoSwitch();
    // The session's other programs and the login manager.
    void JoinSession();
    // Claim (1, on) to the other programs: this program takes or gives up the lighting.
    void BroadcastClaim(bool on);
    // A hook message of the input capture, for the selected device's editors.
    bool ForwardHookMessage(unsigned msg, uintptr_t wParam, intptr_t lParam);
    void OnDpiChanged(uintptr_t wParam);
    // The hook on (capture installed, edit state 0, device strip and profile bar disabled) or off.
    void SetHook(int mode, bool on);
    // Nothing may stay captured once the window is gone from the screen.
    void OnWindowHidden() override;
    // Damaged files replaced and files that could not be written, told once each.
    void InstallFileNotices();
    void ShowFileNotices();

    std::unique_ptr<MessageBridge> m_bridge;
    NotifyRoutes m_routes;
    std::unique_ptr<UpdateFront> m_updateFront;
    std::unique_ptr<AutoSwitchFront> m_autoSwitch;
    std::vector<devices::DeviceSlot> m_slots; // written by the scanner's thread
    std::vector<devices::DeviceSlot> m_attachedSlots; // UI thread's copy, taken while the scanner waits
    std::unique_ptr<DeviceScanner> m_scanner;
    SharedLightEngine m_sharedLight; // outlives the threads, which stop first
    std::array<platform::WorkerThread, kWorkerSlots> m_threads;
    std::mutex m_noticeMutex; // guards m_notices (filled from any thread); a leaf
    std::deque<std::string> m_notices;
    bool m_noticesInstalled = false;
    devices::DeviceCatalog m_catalog;
    std::vector<FamilyDevice> m_devices;
    std::vector<ui::CControlUI*> m_powerTiles;
    ui::CTrayIcon m_tray;
    std::unique_ptr<platform::SessionBroadcast> m_broadcast;
    std::unique_ptr<platform::SleepSignals> m_sleep;
    CDeviceHook m_hook;
    devices::COstrivanUSBDevice* m_recordingDevice = nullptr; // whose editor records
    ui::CMenuWnd* m_trayMenu = nullptr;
    ui::CMenuWnd* m_macroMenu = nullptr;
    std::function<void()> m_quit;
    ui::CControlUI* m_closeBtn = nullptr;
    ui::CControlUI* m_maxBtn = nullptr;
    ui::CControlUI* m_restoreBtn = nullptr;
    ui::CControlUI* m_minBtn = nullptr;
    ui::CControlUI* m_skinBtn = nullptr;
    ui::CControlUI* m_setBtn = nullptr;
    std::string m_profileName;
    int m_selectedIndex = -1;
    int m_selectedType = 0;
    int m_selectedSubType = 0;
    int m_lightControl = 1;
    int m_languageIndex = -1;
    int m_dpi = 96;
    bool m_active = false;
    bool m_hover = false;
    bool m_displayChanged = false;
    int m_editState = 1;
    bool m_initialised = false;
    bool m_exiting = false;
    bool m_destroyed = false;
    bool m_threadsStopped = false;
    int m_bringToFrontCount = 0;
    bool m_startMinimized = false;
};

} // namespace app
