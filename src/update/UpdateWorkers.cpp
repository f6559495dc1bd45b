/*
 * Runs the update threads' network work. The start-up check walks the items until it reaches a
 * verdict, the settings window's queries report one result per item through a callback, and
 * DownloadQueue passes jobs from the UI thread to one worker thread. Every request takes its
 * settings from SettingsFor, which ties it to the same stop or exit event that the loops test.
 * Signalling that event therefore cuts the transfer under way and ends the loop at its next check.
 * The queue's mutex guards only the deque, and the auto-reset wake event tells the worker to drain
 * it.
 */
#include "update/UpdateWorkers.h"

#include <poll.h>

namespace update {

// Copies only the CA file from the server settings and stores the stop pointer itself, so the
// event must outlive every request made with these settings.
HttpSettings SettingsFor(const UpdateServer& server, const platform::Event* stop) {
    HttpSettings s;
    s.caFile = server.caFile;
    s.stop = stop;
    return s;
}

StartupOutcome RunStartupCheck(const std::vector<UpdateItem>& items, const UpdateServer& server,
                               const platform::Event& stop) {
    for (const UpdateItem& item : items) {
        // Items with version 0 are not asked about at start-up.
        if (item.version == 0) continue;
        if (stop.IsSet()) break;
        const UpdateInfo info =
            CheckUpdate(server.base, AppKey(item), item.version, item.Hexadecimal(), SettingsFor(server, &stop));
        // An empty name is no answer for this item, so the next item is asked.
        if (info.name.empty()) continue;
        // A failed connection ends the whole check as no update, without asking the remaining
        // items.
        if (info.name == kNoLinkServer) break;
        // Any state other than up to date counts as an update found, and the first such item ends
        // the loop.
        if (info.state != kStateUpToDate) return StartupOutcome::UpdateFound;
    }
    return StartupOutcome::NoUpdate;
}

void RunUpdateQueries(const std::vector<UpdateItem>& items, const UpdateServer& server, const platform::Event& stop,
                      const std::function<void(int row, UpdateInfo info)>& onResult) {
    for (size_t i = 0; i < items.size(); ++i) {
        const UpdateItem& item = items[i];
        UpdateInfo info =
            CheckUpdate(server.base, AppKey(item), item.version, item.Hexadecimal(), SettingsFor(server, &stop));
        // The check comes after the query, so a result that was fetched while stop was set is
        // dropped rather than reported.
        if (stop.IsSet()) return;
        // The application's file name uses "AP", the same text its row shows as displayName.
        const std::string name = item.IsApplication() ? "AP" : item.displayName;
        // Without a download path, no local path is made and localPath stays as CheckUpdate
        // returned it.
        if (!info.downloadPath.empty()) info.localPath = LocalFilePath(name, info.downloadPath);
        onResult(static_cast<int>(i), std::move(info));
    }
}

void DownloadQueue::Add(std::vector<DownloadJob> jobs) {
    // An empty batch returns without waking the worker.
    if (jobs.empty()) return;
    {
        std::lock_guard lock(mutex_);
        for (DownloadJob& j : jobs) jobs_.push_back(std::move(j));
    }
    // The jobs are in the deque before the event is set, so a worker woken by it always finds
    // them.
    wake_.Set();
}

// Pops the front job under the lock. On an empty deque it returns false and leaves job untouched.
bool DownloadQueue::Take(DownloadJob& job) {
    std::lock_guard lock(mutex_);
    if (jobs_.empty()) return false;
    job = std::move(jobs_.front());
    jobs_.pop_front();
    return true;
}

namespace {
// Per-download state for OnProgress. lastPercent starts at -1, so the first whole percent, even 0,
// is passed on.
struct ProgressContext {
    const DownloadQueue::Progress* progress;
    int row;
    int lastPercent;
};

void OnProgress(double total, double received, void* context) {
    auto* c = static_cast<ProgressContext*>(context);
    // For example, total 2000 and received 1010 give 50, and total 0 (a failure) gives -1, which
    // is never suppressed.
    const int percent = total > 0 ? static_cast<int>(received * 100.0 / total) : -1;
    // Every block would flood the UI thread; a whole percent, the end and a failure are told.
    if (total > 0 && percent == c->lastPercent && received != total) return;
    c->lastPercent = percent;
    (*c->progress)(c->row, total, received);
}
} // namespace

void DownloadQueue::Run(const UpdateServer& server, const platform::Event& exit, const Started& started,
                        const Progress& progress) {
    for (;;) {
        if (platform::WaitFdOrStop(wake_.Fd(), POLLIN, &exit, -1) != platform::FdWait::Ready) return;
        // The wake is cleared before the deque is drained, so an Add during the drain sets it
        // again and starts another round.
        wake_.Consume();
        // Jobs added while these run are taken in the same round: a confirm is never lost.
        DownloadJob job;
        while (Take(job)) {
            // Exit is checked before each job and after each download, so an exit cuts at most the
            // download under way.
            if (exit.IsSet()) return;
            started(job.row);
            // A fresh context for each job resets lastPercent to -1 for that row.
            ProgressContext context{&progress, job.row, -1};
            DownloadFile(job.url, job.localPath, OnProgress, &context, SettingsFor(server, &exit));
            if (exit.IsSet()) return;
        }
    }
}

} // namespace update
