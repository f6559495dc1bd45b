#include "platform/FileNotices.h"

#include <mutex>
#include <set>
#include <utility>
#include <vector>

namespace platform {

namespace {

// Guards every member below; never held while the handler runs.
std::mutex g_mutex;
FileNoticeHandler g_handler;
std::set<std::pair<FileNoticeKind, std::string>> g_reported;
std::vector<FileNotice> g_kept;  // raised while no handler was installed

} // namespace

FileNoticeHandler SetFileNoticeHandler(FileNoticeHandler handler) {
    FileNoticeHandler previous;
    std::vector<FileNotice> kept;
    {
        std::lock_guard<std::mutex> lock(g_mutex);
        previous = std::exchange(g_handler, handler);
        if (handler) kept.swap(g_kept);
    }
    for (const FileNotice& n : kept) handler(n);
    return previous;
}

void ReportFileNotice(FileNotice notice) {
    FileNoticeHandler handler;
    {
        std::lock_guard<std::mutex> lock(g_mutex);
        if (!g_reported.emplace(notice.kind, notice.path).second) return;
        if (!g_handler) {
            g_kept.push_back(std::move(notice));
            return;
        }
        handler = g_handler;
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

void ResetFileNoticesForTests() {
    std::lock_guard<std::mutex> lock(g_mutex);
    g_reported.clear();
    g_kept.clear();
}

} // namespace platform
