#pragma once
// Hand-over of work to the thread that owns a QObject (the UI thread, mostly).
// Qt's own queue is not built with the thread sanitizer, so the hand-over is also
// ordered by a lock of ours: what the caller did before posting happens before the
// work runs, for the sanitizer as for the machine.
#include <QMetaObject>
#include <QObject>

#include <mutex>
#include <utility>

namespace ui {

namespace detail {
// Held by a poster while it queues, taken for a moment by the work before it
// starts; never held while any work runs.
std::mutex& HandOverLock();
} // namespace detail

// Runs f on receiver's thread later (never at once, also from that thread). False
// when receiver is null. Work still queued when receiver goes is dropped by Qt.
template <class F>
bool PostToThreadOf(QObject* receiver, F f) {
    if (!receiver) return false;
    std::lock_guard lock(detail::HandOverLock());
    return QMetaObject::invokeMethod(
        receiver,
        [f = std::move(f)]() mutable {
            { std::lock_guard ordered(detail::HandOverLock()); }
            f();
        },
        Qt::QueuedConnection);
}

} // namespace ui
