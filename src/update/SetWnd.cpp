/*
 * Runs the settings window on the UI thread and ties its two worker threads to it. InitWindow
 * sizes the window, fills the language list, reads or seeds the last-check date, copies the main
 * window's background, builds one list control per row and then starts the query and download
 * workers. The workers never touch controls: they queue a WorkerEvent under m_eventMutex and post
 * kWmWorkerEvent, and DrainWorkerEvents applies the queue to m_rows, calls InstallNext and
 * redraws. Installers run one at a time; their exit callback, the updater message and the report
 * timer each call InstallNext again. A close is refused while rows are busy unless Shutdown ran,
 * and OnFinalMessage stops the workers before the object deletes itself.
 */
#include "update/SetWnd.h"

#include "platform/Autostart.h"
#include "platform/Folders.h"
#include "profiles/JsonFile.h"
#include "ui/UICommonControls.h"
#include "ui/UICustomWidgets.h"
#include "ui/UIList.h"
#include "ui/UIResource.h"
#include "update/UpdateInfoListItemUI.h"

#include <algorithm>
#include <cctype>

namespace update {

namespace {

// A function-local static shared by every window built afterwards. While it is empty, the
// constructor falls back to the real process launcher.
std::function<std::unique_ptr<platform::IInstallerLauncher>()>& LauncherFactory() {
    static std::function<std::unique_ptr<platform::IInstallerLauncher>()> factory;
    return factory;
}

// RenderStatus uses the value from m_rows.Status() as an index here, so the order must match those
// status numbers.
constexpr const char* kStatusKeys[] = {"GetUpdateInfoText", "HaveUpdateInfoText", "NoUpdateInfoText", "ISUpdateINGText",
                                       "UpdateIsLastText"};

} // namespace

// Only windows constructed after this call take the new factory. Passing an empty function
// restores the real launcher for later windows.
void CSetWnd::SetLauncherFactoryForTests(std::function<std::unique_ptr<platform::IInstallerLauncher>()> factory) {
    LauncherFactory() = std::move(factory);
}

// Both the launcher and the last-check path can still be replaced with SetLauncher and
// SetLastCheckFile before Create, because InitWindow is the first place they are read.
CSetWnd::CSetWnd() : m_lastCheckFile(LastCheckFilePath()) {
    m_launcher = LauncherFactory() ? LauncherFactory()() : platform::MakeProcessLauncher();
}

// Repeats the teardown done in OnFinalMessage, so a window destroyed without that message does not
// leave a skin receiver or running workers pointing at freed memory.
CSetWnd::~CSetWnd() {
    ui::SkinChangeObserver().RemoveReceiver(this);
    StopWorkers();
}

// Row numbers used later are positions in this filtered list. It must be called before InitWindow,
// which builds the rows and the workers' copy from m_items.
void CSetWnd::SetItems(const std::vector<UpdateItem>& items) {
    m_items.clear();
    for (const UpdateItem& item : items)
        if (item.version != 0) m_items.push_back(item);
}

// The tags are compared without regard to case. Returning nullptr leaves every other tag to the
// base class.
ui::CControlUI* CSetWnd::CreateControl(std::string_view tag) {
    if (ui::EqualsNoCase(tag, "CircleProgress")) return new ui::CCircleProgressUI;
    if (ui::EqualsNoCase(tag, "UpdateInfoListItemUI")) return new CUpdateInfoListItemUI;
    return nullptr;
}

// Null for a row past the end, or for a row whose control was dropped because the list control was
// missing.
CUpdateInfoListItemUI* CSetWnd::RowControl(size_t row) const {
    return row < m_rowControls.size() ? m_rowControls[row] : nullptr;
}

// ------------------------------------------------------------------ set-up
void CSetWnd::InitWindow() {
    // Sizes are scaled by DPI; at a scale of 1.5 the client area becomes 1350 by 750.
    const double scale = ui::CPaintManagerUI::GetDPIScale();
    ResizeClient(static_cast<int>(kWidth * scale), static_cast<int>(kHeight * scale));
    FillLanguages();
    ReadLastCheck();
    if (ui::CControlUI* version = m_pm.FindControl("set_app_version")) version->SetText(AppVersionText());
    ShowAutostart();
    ShowSdkServer();
    // The background the main window shows, and every later change of it.
    if (m_main) {
        ui::CControlUI* theirs = m_main->GetPaintManager().FindControl("root");
        ui::CControlUI* ours = m_pm.FindControl("root");
        if (theirs && ours) {
            ours->SetBkColor(theirs->GetBkColor());
            ours->SetBkImage(theirs->GetBkImage());
        }
    }
    // Registered only after the first copy of the background, so that later skin changes reach
    // Receive.
    ui::SkinChangeObserver().AddReceiver(this);

    // Every row gets a control whose tag is its index. When the list control is missing, the new
    // row is deleted and a null is kept, so m_rowControls stays aligned with m_rows.
    m_rows.Reset(m_items);
    auto* list = ui::ControlCast<ui::CListUI>(m_pm.FindControl("device_update_list_info"), "List");
    for (size_t i = 0; i < m_rows.Count(); ++i) {
        auto* row = new CUpdateInfoListItemUI;
        row->SetTag(i);
        if (list) list->Add(row);
        else delete row;
        m_rowControls.push_back(list ? row : nullptr);
    }
    Render();
    // Every 40 ms tick moves the ring 4 steps, so one turn of 100 takes 25 ticks, about one
    // second. OnTimer kills this timer once the check ends.
    SetTimer(kTimerRing, 40);
    // Started last, so the first events the workers post find the rows and their controls in
    // place.
    StartWorkers();
}

void CSetWnd::ShowAutostart() {
    if (auto* box = ui::ControlCast<ui::CCheckBoxUI>(m_pm.FindControl("autostart_check"), "CheckBox"))
        box->SetCheck(platform::IsAutostartInstalled(), false);
}

void CSetWnd::ShowSdkServer() {
    auto* box = ui::ControlCast<ui::CCheckBoxUI>(m_pm.FindControl("sdk_server_check"), "CheckBox");
    if (!box) return;
    // The box is offered only when a toggle was given. running, port and note are each optional
    // and are checked on their own.
    const bool offered = static_cast<bool>(m_sdk.toggle);
    box->SetVisible(offered);
    if (ui::CControlUI* row = m_pm.FindControl("sdk_server_port_layout")) row->SetVisible(offered);
    if (m_sdk.running) box->SetCheck(m_sdk.running(), false);
    if (auto* port = ui::ControlCast<ui::CEditUI>(m_pm.FindControl("sdk_server_port"), "Edit"); port && m_sdk.port) {
        port->SetNumberOnly(true);
        // Five characters are enough for 65535; SwitchSdkServer still checks the range.
        port->SetMaxChar(5);
        port->SetText(std::to_string(m_sdk.port()));
    }
    if (ui::CControlUI* note = m_pm.FindControl("sdk_server_note")) {
        // The note is hidden when it is empty or when the box is not offered.
        const std::string text = m_sdk.note ? m_sdk.note() : std::string();
        note->SetText(text);
        note->SetVisible(offered && !text.empty());
    }
}

void CSetWnd::SwitchSdkServer(bool on) {
    if (!m_sdk.toggle) return;
    // A port that is no port (empty, 0, past 65535) keeps the one the server had.
    uint16_t port = m_sdk.port ? m_sdk.port() : 0;
    if (auto* edit = ui::ControlCast<ui::CEditUI>(m_pm.FindControl("sdk_server_port"), "Edit")) {
        const std::string text = edit->GetText();
        // The length check comes before stoi, so a long run of digits never overflows it. For
        // example, "8080" gives 8080, while "70000" and "0" keep the fallback.
        if (!text.empty() && text.size() <= 5 && std::all_of(text.begin(), text.end(), ::isdigit)) {
            const int v = std::stoi(text);
            if (v >= 1 && v <= 65535) port = static_cast<uint16_t>(v);
        }
    }
    // The toggle's result is not read here; ShowSdkServer, called afterwards, shows the state
    // running() reports.
    m_sdk.toggle(on, port);
}

void CSetWnd::FillLanguages() {
    auto* combo = ui::ControlCast<ui::CComboUI>(m_pm.FindControl("Language_combox_info"), "Combo");
    if (!combo) return;
    // Each entry of the Language array in the data folder's Language.config gives the text shown
    // (Language_text) and the file matched against the loaded one (Language_file).
    const Json::Value languages =
        profiles::Get(profiles::ReadJson(platform::DefaultDataFolder() + "Language.config"), "Language");
    const std::string loaded = ui::CResourceManager::GetInstance().GetLanguageFile();
    int loadedIndex = -1;
    for (unsigned i = 0; i < profiles::JsonArraySize(languages); ++i) {
        const Json::Value& entry = profiles::GetAt(languages, static_cast<int>(i));
        auto* item = new ui::CListLabelElementUI;
        item->SetText(profiles::JsonString(profiles::Get(entry, "Language_text")));
        combo->Add(item);
        // When several entries name the loaded file, the first of them wins.
        if (loadedIndex < 0 && profiles::JsonString(profiles::Get(entry, "Language_file")) == loaded)
            loadedIndex = static_cast<int>(i);
    }
    // An index handed over before Create takes precedence over the detected one. If the index is
    // still -1, or is past the combo's items, nothing is selected.
    if (m_languageIndex < 0) m_languageIndex = loadedIndex;
    if (m_languageIndex >= 0 && m_languageIndex < combo->GetCount()) combo->SelectItem(m_languageIndex, false, false);
}

void CSetWnd::ReadLastCheck() {
    // A stored date is shown as is. Without one, today's date is written, so later openings show
    // the date of this first one.
    if (std::optional<std::string> stored = update::ReadLastCheck(m_lastCheckFile)) {
        m_lastCheck = *stored;
        return;
    }
    m_lastCheck = TodayText();
    WriteLastCheck(m_lastCheckFile, m_lastCheck);
}

void CSetWnd::StartWorkers() {
    // Copies are captured, so the query worker never reads m_items or m_server, which belong to
    // the UI thread.
    const std::vector<UpdateItem> items = m_items;
    const UpdateServer server = m_server;
    m_checkThread.Start([this, items, server](const platform::Event& exit) {
        RunUpdateQueries(items, server, exit, [this](int row, UpdateInfo info) {
            WorkerEvent e = WorkerEvent::Of(WorkerEvent::Kind::CheckResult, row);
            e.info = std::move(info);
            PostWorkerEvent(std::move(e));
        });
        // CheckDone is posted only when the exit event did not cut the run, so a stopped check
        // never reports itself finished.
        if (!exit.IsSet()) PostWorkerEvent(WorkerEvent::Of(WorkerEvent::Kind::CheckDone));
    });
    m_downloadThread.Start([this, server](const platform::Event& exit) {
        // Blocks this worker while it serves the queue that StartUpdate fills from the UI thread.
        // It reports each start and each progress step as events.
        m_downloads.Run(
            server, exit,
            [this](int row) { PostWorkerEvent(WorkerEvent::Of(WorkerEvent::Kind::DownloadStarted, row)); },
            [this](int row, double total, double received) {
                WorkerEvent e = WorkerEvent::Of(WorkerEvent::Kind::Progress, row);
                e.total = total;
                e.received = received;
                PostWorkerEvent(std::move(e));
            });
    });
}

void CSetWnd::StopWorkers() {
    // The exit events also cut a query or download in flight.
    m_checkThread.Stop(platform::StopLines::DeviceThread, 1000);
    m_downloadThread.Stop(platform::StopLines::DeviceThread, 1000);
}

void CSetWnd::Shutdown() {
    // This flag lets the kWmClose handler pass the close through even while rows are busy.
    m_shuttingDown = true;
    Close(0);
}

// The receiver is removed and the workers are stopped before m_final runs and the object deletes
// itself, so nothing posts to or reads freed members. Nothing may touch the object after the
// delete.
void CSetWnd::OnFinalMessage() {
    ui::SkinChangeObserver().RemoveReceiver(this);
    StopWorkers();
    if (m_final) m_final();
    delete this;
}

// ------------------------------------------------------------------ workers -> UI thread
void CSetWnd::PostWorkerEvent(WorkerEvent event) {
    {
        // The lock covers only the push; the message is posted outside it, which keeps the mutex a
        // leaf.
        std::lock_guard lock(m_eventMutex);
        m_events.push_back(std::move(event));
    }
    // One message is posted per event. A message arriving after an earlier drain already took its
    // event finds an empty queue, and only InstallNext and Render run.
    PostMessage(kWmWorkerEvent);
}

void CSetWnd::DrainWorkerEvents() {
    std::deque<WorkerEvent> events;
    {
        std::lock_guard lock(m_eventMutex);
        // The swap takes every queued event at once, so they are handled without the lock and the
        // workers are never held up by UI work.
        events.swap(m_events);
    }
    for (WorkerEvent& e : events) {
        switch (e.kind) {
        case WorkerEvent::Kind::CheckResult:
            m_rows.ApplyCheckResult(e.row, std::move(e.info));
            // Every result refreshes the last-check date and rewrites its file.
            m_lastCheck = TodayText();
            WriteLastCheck(m_lastCheckFile, m_lastCheck);
            break;
        case WorkerEvent::Kind::CheckDone: m_rows.FinishCheck(); break;
        case WorkerEvent::Kind::DownloadStarted: m_rows.DownloadStarted(e.row); break;
        case WorkerEvent::Kind::Progress: m_rows.DownloadProgress(e.row, e.total, e.received); break;
        }
    }
    // A finished download may have made a row due, so the next installer is started before
    // redrawing.
    InstallNext();
    Render();
}

// ------------------------------------------------------------------ update run
void CSetWnd::StartUpdate() {
    // The rows confirmed by m_rows feed the download queue; tab 0 brings the list back.
    m_downloads.Add(m_rows.Confirm());
    if (auto* tab = ui::ControlCast<ui::CTabLayoutUI>(m_pm.FindControl("get_update_tab_layout"), "TabLayout"))
        tab->SelectItem(0);
    Render();
}

void CSetWnd::InstallNext() {
    // One installer at a time; a row that cannot be started fails and the next one gets its turn.
    for (int row = m_rows.NextToInstall(); row >= 0; row = m_rows.NextToInstall()) {
        const UpdateRow& r = m_rows.Row(static_cast<size_t>(row));
        // Marked before Start, so NextToInstall does not hand out this row again, even when the
        // callback re-enters InstallNext.
        m_rows.InstallStarted(row);
        const platform::IInstallerLauncher::Result result =
            m_launcher ? m_launcher->Start(r.info.localPath, r.info.deviceId == 1,
                                           [this, row](bool succeeded, bool judgedByExit) {
                                               // A true result means the row now waits for its
                                               // report. The report timer gives it kReportGraceMs
                                               // (2000 ms) before OnTimer declares it overdue.
                                               if (m_rows.InstallerExited(row, succeeded, judgedByExit)) {
                                                   m_awaitingReport = row;
                                                   SetTimer(kTimerReport, kReportGraceMs);
                                               }
                                               InstallNext();
                                               Render();
                                           })
                       : platform::IInstallerLauncher::Result::CannotStart;
        if (result == platform::IInstallerLauncher::Result::Started) return;
        // Any result other than Started or CannotStart gets the start-failure text.
        m_rows.InstallNotStarted(row, result == platform::IInstallerLauncher::Result::CannotStart
                                          ? "InstallerCannotStartText"
                                          : "InstallerStartFailText");
    }
}

// ------------------------------------------------------------------ drawing
void CSetWnd::Render() {
    for (size_t i = 0; i < m_rows.Count(); ++i) RenderRow(i);
    if (ui::CControlUI* start = m_pm.FindControl("update_fw_and_ap")) {
        // The start button is visible while any row is ticked and enabled as CanStartUpdate says.
        start->SetVisible(m_rows.AnyTicked());
        start->SetEnabled(m_rows.CanStartUpdate());
    }
    RenderStatus();
}

void CSetWnd::RenderRow(size_t i) {
    CUpdateInfoListItemUI* c = RowControl(i);
    if (!c) return;
    const UpdateRow& r = m_rows.Row(i);
    // People read the translated name; the item's own name stays what files and the server use.
    c->SetRowName(r.nameKey.empty() ? r.info.name : ui::CResourceManager::GetInstance().GetText(r.nameKey));
    c->SetOldVersion(r.info.oldVersion);
    // No new version is shown for rows that are up to date or unknown.
    c->SetNewVersion(r.info.state == kStateUpToDate || r.info.state == kStateUnknown ? std::string()
                                                                                     : r.info.newVersion);
    c->SetState(r.info.state, r.noteKey);
    // Progress is set only while downloading or installing; in other states the control keeps the
    // last value it was given.
    if (r.info.state == kStateDownloading || r.info.state == kStateInstalling) c->SetProgress(r.percent);
    c->SetTicked(r.ticked);
    c->SetCheckEnabled(CheckBoxEnabled(r));
    // The download path is stored as the control's user data.
    c->SetUserData(r.info.downloadPath);
}

void CSetWnd::RenderStatus() {
    const int status = m_rows.Status();
    // The ring and the image are shown exclusively: the ring only while checking, the image
    // otherwise.
    if (ui::CControlUI* ring = m_pm.FindControl("update_status_ring")) ring->SetVisible(status == kStatusChecking);
    if (ui::CControlUI* image = m_pm.FindControl("update_status_image")) image->SetVisible(status != kStatusChecking);
    if (ui::CControlUI* text = m_pm.FindControl("Update_Status_text")) {
        // The up-to-date text is built from the translated text plus the date, so it is set as
        // plain text. For other statuses the key is handed to the resource lookup, and a status
        // outside the table leaves the text unchanged.
        if (status == kStatusUpToDate) {
            // The date is shown as it is stored, after the translated text.
            text->SetResourceText(false);
            text->SetText(ui::CResourceManager::GetInstance().GetText(kStatusKeys[status]) + m_lastCheck);
        } else if (status >= 0 && status < static_cast<int>(std::size(kStatusKeys))) {
            text->SetResourceText(true);
            text->SetText(kStatusKeys[status]);
        }
    }
    if (ui::CControlUI* note = m_pm.FindControl("update_server_note")) {
        // The note is visible while the server is unusable; a NotHttps problem picks its own text,
        // and any other problem the general one.
        note->SetVisible(!m_server.Usable());
        note->SetText(m_server.problem == UpdateServer::Problem::NotHttps ? "UpdateServerNotHttpsText"
                                                                          : "NoUpdateServerText");
    }
}

// Walks from the control up through its parents and compares each against every row control, so a
// checkbox nested inside a row maps to that row. Returns -1 when none matches.
int CSetWnd::RowOf(ui::CControlUI* control) const {
    for (ui::CControlUI* c = control; c; c = c->GetParent())
        for (size_t i = 0; i < m_rowControls.size(); ++i)
            if (c == m_rowControls[i]) return static_cast<int>(i);
    return -1;
}

// ------------------------------------------------------------------ input
void CSetWnd::Notify(ui::TNotifyUI& msg) {
    // A null sender yields an empty name, which matches no branch.
    const std::string name = msg.pSender ? msg.pSender->GetName() : std::string();
    if (msg.sType == "click") {
        // Both buttons go through Close, so the busy rule in the kWmClose handler applies to them.
        if (name == "closebtn" || name == "laterbtn") Close(0);
        else if (name == "minbtn") SysCommand(platform::kScMinimize);
        else if (name == "maxbtn") SysCommand(platform::kScMaximize);
        else if (name == "restorebtn") SysCommand(platform::kScRestore);
        else if (name == "set_in_update_wnd_btn") {
            if (ui::CControlUI* tip = m_pm.FindControl("update_tishi_layout")) tip->SetVisible(false);
            const double scale = ui::CPaintManagerUI::GetDPIScale();
            ResizeClient(static_cast<int>(kWidth * scale), static_cast<int>(kHeight * scale));
        } else if (name == "update_fw_and_ap") {
            // Only switches to the tab's second page; nothing is queued until update_OK_btn is
            // clicked.
            if (auto* tab = ui::ControlCast<ui::CTabLayoutUI>(m_pm.FindControl("get_update_tab_layout"), "TabLayout"))
                tab->SelectItem(1);
        } else if (name == "update_OK_btn") {
            StartUpdate();
        }
        // "menubtn" and "homepage_btn" lead nowhere yet.
    } else if (msg.sType == "selectchanged" && name == "check_name_select") {
        auto* box = ui::ControlCast<ui::CCheckBoxUI>(msg.pSender, "CheckBox");
        const int row = RowOf(msg.pSender);
        // The tick is applied only when the sender is a checkbox inside a known row, but the
        // window is redrawn in any case.
        if (box && row >= 0) m_rows.SetTicked(row, box->GetCheck());
        Render();
    } else if (msg.sType == "selectchanged" && name == "autostart_check") {
        auto* box = ui::ControlCast<ui::CCheckBoxUI>(msg.pSender, "CheckBox");
        // The program itself goes into the entry; a failed write leaves the box as the file is.
        if (box) platform::SetAutostart(box->GetCheck(), platform::ExecutableFolder() + "zandri");
        // The box is re-read from the system after the write.
        ShowAutostart();
    } else if (msg.sType == "selectchanged" && name == "sdk_server_check") {
        auto* box = ui::ControlCast<ui::CCheckBoxUI>(msg.pSender, "CheckBox");
        // A server that could not listen leaves the box clear and says why below it.
        if (box) SwitchSdkServer(box->GetCheck());
        ShowSdkServer();
    } else if (msg.sType == "killfocus" && name == "sdk_server_port") {
        // A new port moves a running server there at once; a stopped one takes it when switched on.
        if (m_sdk.running && m_sdk.running()) SwitchSdkServer(true);
        ShowSdkServer();
    } else if (msg.sType == "itemselect" && name == "Language_combox_info") {
        auto* combo = ui::ControlCast<ui::CComboUI>(msg.pSender, "Combo");
        if (combo && combo->GetCurSel() >= 0) {
            // The chosen index is sent to the main window as wParam.
            m_languageIndex = combo->GetCurSel();
            if (m_main) m_main->SendMessage(platform::kWmLanguageChosen, static_cast<uintptr_t>(m_languageIndex));
        }
    }
    // The base Notify runs after every branch.
    ui::WindowImplBase::Notify(msg);
}

int CSetWnd::Receive(ui::SkinChangedParam param) {
    ui::ApplySkin(m_pm.FindControl("root"), param);
    return 0;
}

void CSetWnd::SysCommand(uintptr_t command) {
    switch (command) {
    case platform::kScMinimize: ShowMinimized(); return;
    case platform::kScMaximize:
    case platform::kScRestore: {
        // Maximize and restore share this code; m_zoomed decides which of the two title buttons is
        // visible.
        const bool zoom = command == platform::kScMaximize;
        if (zoom) ShowMaximized();
        else ShowNormal();
        m_zoomed = zoom;
        if (ui::CControlUI* b = m_pm.FindControl("maxbtn")) b->SetVisible(!m_zoomed);
        if (ui::CControlUI* b = m_pm.FindControl("restorebtn")) b->SetVisible(m_zoomed);
        return;
    }
    case platform::kScClose:
        // Only this window closes, under the same rule as any other close.
        Close(0);
        return;
    default: return;
    }
}

intptr_t CSetWnd::HandleCustomMessage(unsigned msg, uintptr_t wParam, intptr_t lParam, bool& handled) {
    handled = false;
    // Checked before the switch, because the registered value is known only at run time; 0 means
    // no message was given.
    if (m_updaterMessage != 0 && msg == m_updaterMessage) {
        m_rows.UpdaterMessage(wParam, lParam);
        InstallNext();
        Render();
        handled = true;
        return 0;
    }
    switch (msg) {
    case kWmWorkerEvent:
        DrainWorkerEvents();
        handled = true;
        return 0;
    case platform::kWmClose:
        // A row waiting for or in a download or an installation keeps the window open,
        // workers and all; otherwise the workers stop before the window goes.
        if (m_rows.Busy() && !m_shuttingDown) {
            handled = true;
            return 0;
        }
        // Left unhandled, so the base class goes on to close the window.
        StopWorkers();
        return 0;
    case platform::kWmSysCommand:
        SysCommand(wParam);
        handled = true;
        return 0;
    case platform::kWmDpiChanged:
        // The low word of wParam carries the new DPI. The message stays unhandled for the base
        // class.
        m_pm.SetDPI(static_cast<int>(wParam & 0xFFFF));
        m_pm.ResetDPIAssets();
        m_pm.DoLayout();
        return 0;
    case platform::kWmLanguageChosen:
        // The language changed: the status built with the date is built again.
        RenderStatus();
        Repaint();
        handled = true;
        return 0;
    default: return 0;
    }
}

void CSetWnd::OnTimer(unsigned id) {
    if (id == kTimerReport) {
        // The report timer fires once: it is killed first, the awaited row is declared overdue,
        // the slot is cleared and the next installer gets its turn.
        KillTimer(kTimerReport);
        m_rows.ReportOverdue(m_awaitingReport);
        m_awaitingReport = -1;
        InstallNext();
        Render();
        return;
    }
    if (id != kTimerRing) return;
    // The ring timer stops itself as soon as the status leaves checking.
    if (m_rows.Status() != kStatusChecking) {
        KillTimer(kTimerRing);
        return;
    }
    if (auto* ring = ui::ControlCast<ui::CProgressUI>(m_pm.FindControl("update_status_ring"), "Progress"))
        ring->SetValue((ring->GetValue() + 4) % 100);
}

} // namespace update
