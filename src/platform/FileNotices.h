#pragma once
// File problems the user should hear about, gathered process-wide: a damaged file that
// was replaced (its old bytes kept beside it as a backup), or a file that could not be
// written. The file code raises them from any thread; the application installs one
// handler that tells the user.
//
// Use:
//   platform::SetFileNoticeHandler([](const platform::FileNotice& n) {
//       // Runs on the thread that raised the notice: post to the UI thread, do not touch controls here.
//       PostToUi(platform::FileNoticeText(n));
//   });
//
// Each (kind, path) is reported once per run; repeats are dropped. Notices raised while no
// handler is installed are kept and handed to the next handler when it is installed.
// The handler is called without any lock of the sink held, so it may raise notices itself
// or install another handler.
#include <functional>
#include <string>

namespace platform {

enum class FileNoticeKind {
    DamagedReplaced, // path did not read as what it should hold; its old content is now at backupPath
    NotWritable, // path could not be written (no folder, a file in its place, no permission, disk full)
};

struct FileNotice {
    FileNoticeKind kind = FileNoticeKind::DamagedReplaced;
    std::string path;
    std::string backupPath; // DamagedReplaced only
    std::string reason; // NotWritable only: the system's text for the failure
};

using FileNoticeHandler = std::function<void(const FileNotice&)>;

// Installs handler (empty: none) and hands it the notices kept so far. Returns the previous one.
FileNoticeHandler SetFileNoticeHandler(FileNoticeHandler handler);

// Reports a notice unless the same kind was already reported for the same path in this run.
void ReportFileNotice(FileNotice notice);

// A sentence for the user that names the file (and its backup), in English.
std::string FileNoticeText(const FileNotice& notice);

// Tests only: forgets what was reported and drops kept notices.
void ResetFileNoticesForTests();

} // namespace platform
