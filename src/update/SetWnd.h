#pragma once
// CSetWnd: the settings window behind the main window's settings button. The
// language choice, and the update page: one row per updatable item, the overall
// status, and the update run (download, then install, one item after another).
// Two workers (queries, downloads) report to the UI thread, which alone changes
// the list and starts the installers.
#include "platform/WorkerThread.h"
#include "platform/installer/InstallerLauncher.h"
#include "ui/UISkin.h"
#include "ui/UIWindow.h"
#include "update/UpdateCheck.h"
#include "update/UpdateConfig.h"
#include "update/UpdateRows.h"
#include "update/UpdateWorkers.h"

#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace update {

class CUpdateInfoListItemUI;

// What the settings window's box for the lighting SDK server shows and switches.
struct SdkServerBox {
    std::function<bool()> running;
    std::function<uint16_t()> port; // the port it listens on, or would
    std::function<bool(bool on, uint16_t port)> toggle; // true when it now runs as asked
    std::function<std::string()> note; // the line under the box, in the window's language
};

class CSetWnd : public ui::WindowImplBase, public ui::SkinReceiver {
public:
    static constexpr int kWidth = 900;
    static constexpr int kHeight = 500;
    // Private message: the workers have something for the UI thread.
    static constexpr unsigned kWmWorkerEvent = platform::kWmUser + 0x240;
    static constexpr unsigned kTimerRing = 1;
    static constexpr unsigned kTimerReport = 2;
    // How long a report may trail its installer's end (it comes through the main window).
    static constexpr unsigned kReportGraceMs = 2000;

    CSetWnd();
    ~CSetWnd() override;

    std::string GetWindowClassName() const override { return "SetWnd"; }
    std::string GetSkinFile() override { return "setwnd.xml"; }
    ui::CControlUI* CreateControl(std::string_view tag) override;
    void Notify(ui::TNotifyUI& msg) override;
    int Receive(ui::SkinChangedParam param) override;

    // --- handed over before Create --------------------------------------------------
    void SetMainWindow(ui::WindowImplBase* main) { m_main = main; }
    // -1: the entry of the language file now loaded.
    void SetLanguageIndex(int index) { m_languageIndex = index; }
    // Items without a version are left out.
    void SetItems(const std::vector<UpdateItem>& items);
    void SetServer(UpdateServer server) { m_server = std::move(server); }
    // The registered updater message the main window passes on.
    void SetUpdaterMessage(unsigned message) { m_updaterMessage = message; }
    void SetLauncher(std::unique_ptr<platform::IInstallerLauncher> launcher) { m_launcher = std::move(launcher); }
    void SetLastCheckFile(std::string path) { m_lastCheckFile = std::move(path); }
    // Runs once the window is gone, just before the object deletes itself.
    void SetFinalHandler(std::function<void()> handler) { m_final = std::move(handler); }
    // The lighting SDK server's box. Without a switch the box is hidden.
    void SetSdkServerBox(SdkServerBox box) { m_sdk = std::move(box); }

    // The program ends: the workers stop (a download in flight is cut) and the window
    // closes even while a row is busy. An installer already started keeps running.
    void Shutdown();

    // Test seam: the launcher each new window gets instead of the real one.
    static void SetLauncherFactoryForTests(std::function<std::unique_ptr<platform::IInstallerLauncher>()> factory);

    // --- state, for the owner and tests ------------------------------------------------
    const UpdateRows& Rows() const { return m_rows; }
    int GetStatus() const { return m_rows.Status(); }
    int GetLanguageIndex() const { return m_languageIndex; }
    const std::string& LastCheckDate() const { return m_lastCheck; }
    CUpdateInfoListItemUI* RowControl(size_t row) const;
    bool CheckRunning() const { return m_checkThread.Running(); }
    bool DownloadsRunning() const { return m_downloadThread.Running(); }

protected:
    void InitWindow() override;
    void OnFinalMessage() override;
    intptr_t HandleCustomMessage(unsigned msg, uintptr_t wParam, intptr_t lParam, bool& handled) override;
    void OnTimer(unsigned id) override;
    bool CloseOnEscape() const override { return true; }

private:
    struct WorkerEvent {
        enum class Kind { CheckResult, CheckDone, DownloadStarted, Progress };
        Kind kind = Kind::CheckDone;
        int row = 0;
        UpdateInfo info;
        double total = 0;
        double received = 0;
        static WorkerEvent Of(Kind kind, int row = 0) {
            WorkerEvent e;
            e.kind = kind;
            e.row = row;
            return e;
        }
    };
    void PostWorkerEvent(WorkerEvent event);
    void DrainWorkerEvents();
    void StartWorkers();
    void StopWorkers();
    void FillLanguages();
    // The box shows whether the autostart entry is there.
    void ShowAutostart();
    void ShowSdkServer();
    // The switch, with the port the box's field names.
    void SwitchSdkServer(bool on);
    void ReadLastCheck();
    void StartUpdate();
    void InstallNext();
    void SysCommand(uintptr_t command);
    void Render();
    void RenderRow(size_t row);
    void RenderStatus();
    int RowOf(ui::CControlUI* control) const;

    ui::WindowImplBase* m_main = nullptr;
    int m_languageIndex = -1;
    std::vector<UpdateItem> m_items;
    UpdateServer m_server;
    unsigned m_updaterMessage = 0;
    std::unique_ptr<platform::IInstallerLauncher> m_launcher;
    std::string m_lastCheckFile;
    std::string m_lastCheck;
    std::function<void()> m_final;
    SdkServerBox m_sdk;
    UpdateRows m_rows;
    std::vector<CUpdateInfoListItemUI*> m_rowControls;
    bool m_zoomed = false;
    bool m_shuttingDown = false;
    int m_awaitingReport = -1; // the row whose installer ended before it reported

    DownloadQueue m_downloads;
    std::mutex m_eventMutex; // guards m_events; a leaf (nothing is called while it is held)
    std::deque<WorkerEvent> m_events;
    // Declared last: stopped (joined) before anything they use goes.
    platform::WorkerThread m_checkThread;
    platform::WorkerThread m_downloadThread;
};

} // namespace update
