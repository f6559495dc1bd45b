/*
 * Keeps one process-wide sink, allocated once and never freed, that drops duplicate notices by
 * kind and path. Each new notice is either passed to the installed handler or kept until a handler
 * is installed. Both entry points copy what they need under the mutex and call the handler only
 * after releasing it.
 */
#include "platform/FileNotices.h"

#include <mutex>
#include <set>
#include <utility>
#include <vector>

namespace platform {

namespace {

// Worker threads may raise notices while the process exits, so the sink is never destroyed.
struct Sink {
    std::mutex mutex; // guards every member below; never held while the handler runs
    FileNoticeHandler handler;
    std::set<std::pair<FileNoticeKind, std::string>> reported;
    std::vector<FileNotice> kept; // raised while no handler was installed
};
Sink& TheSink() {
    static Sink* sink = new Sink;
    return *sink;
}

} // namespace

FileNoticeHandler SetFileNoticeHandler(FileNoticeHandler handler) {
    FileNoticeHandler previous;
    std::vector<FileNotice> kept;
    {
        std::lock_guard<std::mutex> lock(TheSink().mutex);
        previous = std::exchange(TheSink().handler, handler);
        // Installing an empty handler leaves the kept notices in place for the next real one.
        if (handler) kept.swap(TheSink().kept);
    }
    for (const FileNotice& n : kept) handler(n);
    return previous;
}

void ReportFileNotice(FileNotice notice) {
    FileNoticeHandler handler;
    {
        std::lock_guard<std::mutex> lock(TheSink().mutex);
        // The pair is recorded even when the notice is only kept, so repeats are dropped before
        // any handler exists.
        if (!TheSink().reported.emplace(notice.kind, notice.path).second) return;
        if (!TheSink().handler) {
            TheSink().kept.push_back(std::move(notice));
            return;
        }
        // Copied so that a concurrent SetFileNoticeHandler cannot replace the function while it
        // runs.
        handler = TheSink().handler;
    }
    handler(notice);
}

std::string FileNoticeText(const FileNotice& notice) {
    switch (notice.kind) {
    case FileNoticeKind::DamagedReplaced:
        return "The file \"" + notice.path + "\" was damaged and has been replaced. Its old content is kept in \"" +
               notice.backupPath + "\".";
    case FileNoticeKind::NotWritable:
        return "The file \"" + notice.path + "\" could not be saved" +
               (notice.reason.empty() ? std::string(".") : ": " + notice.reason + ".");
    }
    return notice.path;
}

// The installed handler stays.
void ResetFileNoticesForTests() {
    std::lock_guard<std::mutex> lock(TheSink().mutex);
    TheSink().reported.clear();
    TheSink().kept.clear();
}

} // namespace platform
