/*
 * Holds the one process-wide lock that orders posting before queued work.
 */
#include "ui/UIThread.h"

namespace ui::detail {

std::mutex& HandOverLock() {
    static std::mutex lock;
    return lock;
}

} // namespace ui::detail
