#pragma once
// The settings window's update list as data: one row per item with its state, tick
// and check box, and the window's overall status. Every change of the list goes
// through here on the UI thread; the window only draws what this holds, the workers
// only report to it.
#include "update/UpdateCheck.h"

#include <cstdint>
#include <string>
#include <vector>

namespace update {

enum UpdateStatus : int {
    kStatusChecking = 0,
    kStatusUpdateAvailable = 1,
    kStatusNoInformation = 2,
    kStatusUpdating = 3,
    kStatusUpToDate = 4,
};

// Codes of the updater's progress message (wParam); lParam carries the percentage of 4.
inline constexpr uintptr_t kUpdaterDone = 1;
inline constexpr uintptr_t kUpdaterFailed = 2;
inline constexpr uintptr_t kUpdaterFailedToo = 3;
inline constexpr uintptr_t kUpdaterProgress = 4;

struct UpdateRow {
    UpdateInfo info;
    std::string displayName; // "AP" for the application
    std::string nameKey; // language key of the name the list shows (empty: displayName)
    std::string installedText; // installed version as the list first shows it
    bool ticked = false;
    bool checkOffered = true; // false once the row lost its check box (left out of an update run)
    bool queued = false; // handed to the download worker and not finished yet
    bool exitedUnreported = false; // its installer ended; its report may still be on the way
    int percent = 0; // progress shown while downloading or installing
    std::string noteKey; // language key that says why a failed row failed (empty: the state's text)
};

struct DownloadJob {
    int row = 0;
    std::string url;
    std::string localPath;
};

// Rows offering an update, and failed ones, can be ticked; all others cannot.
bool CheckBoxEnabled(const UpdateRow& row);

class UpdateRows {
public:
    // One row per item, up to date, no offered version; status "checking".
    void Reset(const std::vector<UpdateItem>& items);
    size_t Count() const { return rows_.size(); }
    const UpdateRow& Row(size_t i) const { return rows_[i]; }
    int Status() const { return status_; }
    int LastStarted() const { return lastStarted_; }

    // One query's result for a row (its local file path already filled in). "NO_LINK_SERVER"
    // counts a failed connection; an empty name leaves the row up to date.
    void ApplyCheckResult(int row, UpdateInfo result);
    // Every query answered: rows with an update are ticked, the status says what was found.
    void FinishCheck();

    void SetTicked(int row, bool ticked);
    bool AnyTicked() const;
    // "update_fw_and_ap" is offered while a row is ticked and nothing is under way.
    bool CanStartUpdate() const { return AnyTicked() && !Busy(); }

    // The user confirmed: ticked rows wait for their download, the others lose their
    // check box. Returns the downloads to start (each row once until it finished).
    std::vector<DownloadJob> Confirm();
    void DownloadStarted(int row);
    // total > 0: progress (complete when received == total); total 0: failed.
    void DownloadProgress(int row, double total, double received);

    // The next downloaded, ticked row to install, or -1 while a row is installing.
    int NextToInstall() const;
    void InstallStarted(int row);
    // Nothing could start the file; noteKey says why.
    void InstallNotStarted(int row, const std::string& noteKey);
    // The updater's progress message, for the row started last while it installs.
    void UpdaterMessage(uintptr_t code, intptr_t value);
    // The started installer ended. judgedByExit: its exit status is its only report (a
    // package manager). Otherwise the report decides, and it may arrive after the end
    // (it travels through the main window): true when the row now waits for it, and
    // ReportOverdue fails the row once the wait is over.
    bool InstallerExited(int row, bool succeeded, bool judgedByExit);
    void ReportOverdue(int row);

    // A row waits for or is in a download or an installation: the window stays open.
    bool Busy() const;

private:
    bool RowBusy(const UpdateRow& r) const;
    void Fail(UpdateRow& r, const std::string& noteKey);
    void Succeed(UpdateRow& r);
    // Once nothing is busy any more: rows not up to date are offered again.
    void Settle();
    bool Valid(int row) const { return row >= 0 && static_cast<size_t>(row) < rows_.size(); }

    std::vector<UpdateRow> rows_;
    int status_ = kStatusChecking;
    int failures_ = 0;
    int lastStarted_ = -1;
};

} // namespace update
