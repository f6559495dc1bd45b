/*
 * Keeps the state of every update row from the check through download and installation, without
 * touching the UI. Reset makes one row per item in kStateUnknown; ApplyCheckResult fills each row
 * from CheckUpdate, and FinishCheck ticks the offered rows and sets the overall status. Confirm
 * turns ticked offers into download jobs, the Download calls bring a row to kStateDownloaded, and
 * NextToInstall hands out one row at a time for InstallStarted. Installer reports end in Succeed
 * or Fail, both of which call Settle to re-offer check boxes and set the status once no row is
 * busy.
 */
#include "update/UpdateRows.h"

#include <algorithm>
#include <cstdio>

namespace update {

// A box can be used only while the row is still offered and its state is an offer or a failure
// that can be retried.
bool CheckBoxEnabled(const UpdateRow& row) {
    const int s = row.info.state;
    return row.checkOffered && (s == kStateUpdatable || s == kStateUpdatable2 || s == kStateFailed);
}

void UpdateRows::Reset(const std::vector<UpdateItem>& items) {
    rows_.clear();
    status_ = kStatusChecking;
    failures_ = 0;
    lastStarted_ = -1;
    for (const UpdateItem& item : items) {
        UpdateRow r;
        r.displayName = item.IsApplication() ? "AP" : item.displayName;
        r.nameKey = item.nameKey;
        char buf[16];
        // Firmware shows its installed version in hexadecimal, e.g. 0x102 as "V0102"; the
        // application row shows its versionText.
        std::snprintf(buf, sizeof buf, "V%04x", item.version);
        r.installedText = item.Hexadecimal() ? std::string(buf) : item.versionText;
        r.info.name = r.displayName;
        r.info.oldVersion = r.installedText;
        r.info.state = kStateUnknown; // until the server answered for it
        // The row index is stored in the info, so jobs and results can name the row.
        r.info.row = static_cast<int>(rows_.size());
        rows_.push_back(std::move(r));
    }
}

void UpdateRows::ApplyCheckResult(int row, UpdateInfo result) {
    if (!Valid(row)) return;
    UpdateRow& r = rows_[static_cast<size_t>(row)];
    // kNoLinkServer marks no answer and counts toward failures_; an empty name means the server
    // answered without an offer.
    const bool noAnswer = result.name == kNoLinkServer;
    if (noAnswer) ++failures_;
    if (noAnswer || result.name.empty()) {
        // An answer without an offer means up to date; no answer tells nothing.
        result = UpdateInfo{};
        result.state = noAnswer ? kStateUnknown : kStateUpToDate;
        result.oldVersion = r.installedText;
    }
    // The row's own name and index always replace what the answer carried.
    result.name = r.displayName;
    result.row = row;
    // An up-to-date row shows no offered version.
    if (result.state == kStateUpToDate) result.newVersion.clear();
    r.info = std::move(result);
}

void UpdateRows::FinishCheck() {
    bool any = false;
    for (UpdateRow& r : rows_) {
        // Any state other than up to date, not updatable or unknown counts as offered, so each
        // such row starts ticked.
        const bool offered =
            r.info.state != kStateUpToDate && r.info.state != kStateNotUpdatable && r.info.state != kStateUnknown;
        r.ticked = offered;
        any = any || offered;
    }
    // NoInformation only when every row went unanswered, e.g. 4 failures for 4 rows; one answered
    // row gives UpToDate instead.
    if (any) status_ = kStatusUpdateAvailable;
    else if (!rows_.empty() && failures_ == static_cast<int>(rows_.size())) status_ = kStatusNoInformation;
    else status_ = kStatusUpToDate;
}

void UpdateRows::SetTicked(int row, bool ticked) {
    // Ignored for rows whose box is disabled, so a tick never lands on a row that can't be
    // updated.
    if (Valid(row) && CheckBoxEnabled(rows_[static_cast<size_t>(row)])) rows_[static_cast<size_t>(row)].ticked = ticked;
}

bool UpdateRows::AnyTicked() const {
    return std::any_of(rows_.begin(), rows_.end(), [](const UpdateRow& r) { return r.ticked; });
}

std::vector<DownloadJob> UpdateRows::Confirm() {
    std::vector<DownloadJob> jobs;
    for (UpdateRow& r : rows_) {
        // Ticked offers wait for download; unticked ones lose their box until Settle gives it
        // back.
        if (r.info.state == kStateUpdatable || r.info.state == kStateUpdatable2) {
            if (r.ticked) r.info.state = kStateWaitDownload;
            else r.checkOffered = false;
        }
        // queued keeps a row from being handed out twice; a ticked failed row is queued again as a
        // retry.
        if (r.ticked && !r.queued && (r.info.state == kStateWaitDownload || r.info.state == kStateFailed)) {
            r.queued = true;
            jobs.push_back({r.info.row, r.info.downloadPath, r.info.localPath});
        }
    }
    return jobs;
}

void UpdateRows::DownloadStarted(int row) {
    if (!Valid(row)) return;
    UpdateRow& r = rows_[static_cast<size_t>(row)];
    r.info.state = kStateDownloading;
    r.noteKey.clear();
    r.percent = 0;
    status_ = kStatusUpdating;
}

void UpdateRows::DownloadProgress(int row, double total, double received) {
    if (!Valid(row)) return;
    UpdateRow& r = rows_[static_cast<size_t>(row)];
    if (r.info.state != kStateDownloading) return;
    // A non-positive total gives no percentage and fails the row; queued is cleared so Confirm can
    // hand it out again.
    if (total <= 0) {
        r.queued = false;
        Fail(r, "DownloadFailText");
        return;
    }
    // E.g. 512 of 2048 bytes gives 25.
    r.percent = static_cast<int>(std::clamp(received * 100.0 / total, 0.0, 100.0));
    // Done only when received equals total exactly; the row then waits for NextToInstall.
    if (received == total) {
        r.queued = false;
        r.info.state = kStateDownloaded;
    }
}

int UpdateRows::NextToInstall() const {
    for (const UpdateRow& r : rows_) {
        if (!r.ticked) continue;
        // Rows are walked in order: a ticked installing row met before any downloaded one yields
        // -1; otherwise the first ticked downloaded row is returned.
        if (r.info.state == kStateInstalling) return -1;
        if (r.info.state == kStateDownloaded) return r.info.row;
    }
    return -1;
}

void UpdateRows::InstallStarted(int row) {
    if (!Valid(row)) return;
    UpdateRow& r = rows_[static_cast<size_t>(row)];
    r.info.state = kStateInstalling;
    r.percent = 0;
    r.exitedUnreported = false;
    status_ = kStatusUpdating;
    // Remembered so that UpdaterMessage, which names no row, reaches this one.
    lastStarted_ = row;
}

void UpdateRows::InstallNotStarted(int row, const std::string& noteKey) {
    if (Valid(row)) Fail(rows_[static_cast<size_t>(row)], noteKey);
}

void UpdateRows::UpdaterMessage(uintptr_t code, intptr_t value) {
    if (!Valid(lastStarted_)) return;
    UpdateRow& r = rows_[static_cast<size_t>(lastStarted_)];
    // A report after the row finished (a second "done", a late progress) changes nothing.
    if (r.info.state != kStateInstalling) return;
    // Done succeeds, either failure code fails without a note, progress is clamped to 0 to 100,
    // and any other code is ignored.
    if (code == kUpdaterDone) Succeed(r);
    else if (code == kUpdaterFailed || code == kUpdaterFailedToo) Fail(r, "");
    else if (code == kUpdaterProgress) r.percent = static_cast<int>(std::clamp<intptr_t>(value, 0, 100));
}

bool UpdateRows::InstallerExited(int row, bool succeeded, bool judgedByExit) {
    if (!Valid(row)) return false;
    UpdateRow& r = rows_[static_cast<size_t>(row)];
    if (r.info.state != kStateInstalling) return false;
    // When the exit status does not decide the result, the row waits for the updater's own report,
    // and true tells the caller so; ReportOverdue later fails the row if no report came.
    if (!judgedByExit) {
        r.exitedUnreported = true;
        return true;
    }
    if (succeeded) Succeed(r);
    else Fail(r, "");
    return false;
}

void UpdateRows::ReportOverdue(int row) {
    if (!Valid(row)) return;
    UpdateRow& r = rows_[static_cast<size_t>(row)];
    if (r.info.state == kStateInstalling && r.exitedUnreported) Fail(r, "InstallerNoReportText");
}

bool UpdateRows::RowBusy(const UpdateRow& r) const {
    // Busy means queued, or in any state from kStateWaitDownload to kStateInstalling.
    return r.queued || (r.info.state >= kStateWaitDownload && r.info.state <= kStateInstalling);
}

bool UpdateRows::Busy() const {
    return std::any_of(rows_.begin(), rows_.end(), [this](const UpdateRow& r) { return RowBusy(r); });
}

void UpdateRows::Fail(UpdateRow& r, const std::string& noteKey) {
    r.info.state = kStateFailed;
    r.noteKey = noteKey;
    Settle();
}

void UpdateRows::Succeed(UpdateRow& r) {
    // The offered version becomes the installed one.
    r.info.oldVersion = r.info.newVersion;
    r.info.newVersion.clear();
    r.info.state = kStateUpToDate;
    r.noteKey.clear();
    r.ticked = false;
    Settle();
}

void UpdateRows::Settle() {
    // Nothing is re-offered while another row is busy; the last row to finish settles them all.
    if (Busy()) return;
    bool any = false;
    for (UpdateRow& r : rows_) {
        if (r.info.state == kStateUpToDate || r.info.state == kStateNotUpdatable || r.info.state == kStateUnknown)
            continue;
        // Each row still holding an offer or a failure gets its box back, and the status becomes
        // update available.
        r.checkOffered = true;
        any = true;
    }
    status_ = any ? kStatusUpdateAvailable : kStatusUpToDate;
}

} // namespace update
