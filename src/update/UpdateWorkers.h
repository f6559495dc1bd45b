#pragma once
// The work the update threads do, free of any window: the start-up check, the
// settings window's queries, and the download queue. Results leave through
// callbacks; the callers hand them to the UI thread.
#include "update/UpdateCheck.h"
#include "update/UpdateConfig.h"
#include "update/UpdateRows.h"

#include "platform/Event.h"

#include <deque>
#include <functional>
#include <mutex>
#include <vector>

namespace update {

// The settings of a request to server, cut by stop.
HttpSettings SettingsFor(const UpdateServer& server, const platform::Event* stop);

enum class StartupOutcome { UpdateFound, NoUpdate };

// The start-up check: rows with a version, in table order; the first row offering an
// update ends it, so does a failed connection (as no update). A stop ends it as no update.
StartupOutcome RunStartupCheck(const std::vector<UpdateItem>& items, const UpdateServer& server,
                               const platform::Event& stop);

// The settings window's queries, one result per item in order, each with its local
// file path filled in. Returns early when stop is signalled (nothing more is reported).
void RunUpdateQueries(const std::vector<UpdateItem>& items, const UpdateServer& server, const platform::Event& stop,
                      const std::function<void(int row, UpdateInfo info)>& onResult);

// Downloads handed over by the UI thread and fetched one after another by a worker.
class DownloadQueue {
public:
    using Started = std::function<void(int row)>;
    // total 0 = failed; called for every whole percent, and at the end.
    using Progress = std::function<void(int row, double total, double received)>;

    // UI thread: more rows to fetch.
    void Add(std::vector<DownloadJob> jobs);
    // Worker body: waits for jobs until exit is signalled.
    void Run(const UpdateServer& server, const platform::Event& exit, const Started& started, const Progress& progress);

private:
    bool Take(DownloadJob& job);
    std::mutex mutex_; // guards jobs_; a leaf (nothing is called while it is held)
    std::deque<DownloadJob> jobs_;
    platform::Event wake_{false, false}; // auto reset: jobs were added
};

} // namespace update
