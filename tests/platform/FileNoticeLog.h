#pragma once
// Collects the file notices raised during one test; the sink starts empty and its
// handler is removed again afterwards.
#include "platform/FileNotices.h"

#include <mutex>
#include <vector>

namespace testing_util {

class FileNoticeLog {
public:
    FileNoticeLog() {
        platform::ResetFileNoticesForTests();
        platform::SetFileNoticeHandler([this](const platform::FileNotice& n) {
            std::lock_guard<std::mutex> lock(mutex_);
            notices_.push_back(n);
        });
    }
    ~FileNoticeLog() {
        platform::SetFileNoticeHandler({});
        platform::ResetFileNoticesForTests();
    }
    FileNoticeLog(const FileNoticeLog&) = delete;
    FileNoticeLog& operator=(const FileNoticeLog&) = delete;

    std::vector<platform::FileNotice> Notices() const {
        std::lock_guard<std::mutex> lock(mutex_);
        return notices_;
    }

private:
    mutable std::mutex mutex_;
    std::vector<platform::FileNotice> notices_;
};

} // namespace testing_util
