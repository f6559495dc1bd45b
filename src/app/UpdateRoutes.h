#pragma once
// The main window's side of the settings window and the skin picker: the title-bar
// buttons "setbtn" and "skinbtn", the start-up update check with its badge, the
// messages that open the settings window (3093) and pass the updater's progress on,
// and the background the skin picker chooses.
#include "ui/UISkin.h"
#include "update/UpdateCheck.h"

#include <array>
#include <cstdint>
#include <vector>

namespace update {
class CSetWnd;
}

namespace app {

class CMainWnd;
class NotifyRoutes;

class UpdateFront : public ui::SkinReceiver {
public:
    static constexpr const char* kBadgeImage = "file='sysbtn/haveNewInfo.png'";

    explicit UpdateFront(CMainWnd& wnd);
    ~UpdateFront() override;
    UpdateFront(const UpdateFront&) = delete;
    UpdateFront& operator=(const UpdateFront&) = delete;

    void AddRoutes(NotifyRoutes& routes);
    // The window is built: the stored background, and every later choice.
    void OnWindowInit();
    // The first discovery pass is done (the devices present at start are open): the
    // start-up check asks about them.
    void OnFirstScan();
    // The main window goes: the settings window and the skin picker go first.
    void Shutdown();
    // The messages served here; true when msg was one of them.
    bool HandleMessage(unsigned msg, uintptr_t wParam, intptr_t lParam, bool awake);

    // Opens the settings window modally, centred or beside the main window's right edge.
    void OpenSettings(bool centred);
    void OpenSkinPicker();
    update::CSetWnd* SettingsWindow() const { return m_setWnd; }
    // Installed versions read on the UI thread: firmware row k from the device of tile k
    // when it is open, the application's own version.
    std::vector<update::UpdateItem> CurrentItems();

    int Receive(ui::SkinChangedParam param) override;

private:
    CMainWnd& m_wnd;
    update::CSetWnd* m_setWnd = nullptr;
    bool m_checkStarted = false;
};

} // namespace app
