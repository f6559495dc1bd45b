/*
 * Carries messages from any thread to the thread that owns the context object, where the one
 * handler runs them. Post queues a call and returns at once. Send calls the handler directly on
 * that thread; from elsewhere it queues the call and blocks until it finishes or the abort event
 * fires.
 */
#include "app/MessageBridge.h"

#include "ui/UIThread.h"

#include <poll.h>
#include <QMetaObject>
#include <QObject>
#include <QThread>
#include <mutex>

namespace app {

namespace {
// Held through a shared pointer by both the waiting sender and the queued call, so each sees it
// whichever finishes first.
struct SendState {
    std::mutex mutex;
    bool started = false;
    bool abandoned = false;
    platform::Event done{true, false};
    intptr_t result = 0;
};
} // namespace

MessageBridge::MessageBridge(Handler handler) : handler_(std::move(handler)), context_(std::make_unique<QObject>()) {}

MessageBridge::~MessageBridge() = default; // deleting the context drops calls still queued

bool MessageBridge::OnUiThread() const { return QThread::currentThread() == context_->thread(); }

void MessageBridge::Post(unsigned msg, uintptr_t wParam, intptr_t lParam) {
    ui::PostToThreadOf(context_.get(), [this, msg, wParam, lParam] { handler_(msg, wParam, lParam); });
}

MessageBridge::SendResult MessageBridge::Send(unsigned msg, uintptr_t wParam, intptr_t lParam,
                                              const platform::Event* abort, intptr_t* result) {
    if (OnUiThread()) {
        const intptr_t r = handler_(msg, wParam, lParam);
        if (result) *result = r;
        return SendResult::Handled;
    }
    auto state = std::make_shared<SendState>();
    ui::PostToThreadOf(context_.get(), [this, state, msg, wParam, lParam] {
        {
            std::lock_guard lock(state->mutex);
            if (state->abandoned) return;
            state->started = true;
        }
        state->result = handler_(msg, wParam, lParam);
        state->done.Set();
    });

    ++waiting_;
    platform::FdWait w = platform::WaitFdOrStop(state->done.Fd(), POLLIN, abort, -1);
    if (w != platform::FdWait::Ready) {
        std::unique_lock lock(state->mutex);
        // An unstarted call is marked abandoned so the handler never runs after Aborted is
        // returned; a started one must be awaited.
        if (!state->started) {
            state->abandoned = true;
            --waiting_;
            return SendResult::Aborted;
        }
        lock.unlock();
        // The UI thread is inside the handler already; it finishes without us.
        state->done.Wait(-1);
    }
    --waiting_;
    if (result) *result = state->result;
    return SendResult::Handled;
}

} // namespace app
