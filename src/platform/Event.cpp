/*
 * Wraps an eventfd counter as a set/reset event that poll() can watch beside other descriptors.
 * Set writes 1 only when a zero-timeout poll finds the counter unreadable, so a single read clears
 * it. Reset and an auto-reset Consume drain it by reading, while waiting never drains a manual
 * event. Wait and WaitFdOrStop loop on poll against a deadline and retry on EINTR. Under the
 * thread sanitizer, NoteSignalSent and NoteSignalSeen pair a release with an acquire on a
 * per-descriptor byte, so that observations made only through poll still order memory.
 */
#include "platform/Event.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>
#include <cerrno>
#include <chrono>

#if defined(__SANITIZE_THREAD__)
extern "C" void __tsan_acquire(void* addr);
extern "C" void __tsan_release(void* addr);
#endif

namespace platform {

namespace detail {
#if defined(__SANITIZE_THREAD__)
namespace {
char g_signalKeys[4096];
// Indexes by descriptor modulo the table size, so descriptors 4096 apart share one key.
void* KeyOf(int fd) { return &g_signalKeys[static_cast<unsigned>(fd) % sizeof g_signalKeys]; }
} // namespace
void NoteSignalSent(int fd) {
    if (fd >= 0) __tsan_release(KeyOf(fd));
}
void NoteSignalSeen(int fd) {
    if (fd >= 0) __tsan_acquire(KeyOf(fd));
}
#else
void NoteSignalSent(int) {}
void NoteSignalSeen(int) {}
#endif
} // namespace detail

Event::Event(bool manualReset, bool initiallySet) : manual_(manualReset) {
    // Nonblocking, so reading an empty counter fails with EAGAIN instead of blocking. If creation
    // fails, fd_ stays negative: Set and Reset do nothing, IsSet reports false and Wait reports
    // Failed.
    fd_ = ::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    if (initiallySet) Set();
}

Event::~Event() {
    if (fd_ >= 0) ::close(fd_);
}

void Event::Set() {
    if (fd_ < 0) return;
    // Keep the counter at most 1 so that Reset/Consume always clear it in one read.
    detail::NoteSignalSent(fd_);
    if (IsSet()) return;
    uint64_t one = 1;
    ssize_t r = ::write(fd_, &one, sizeof one);
    (void)r;
}

void Event::Reset() {
    if (fd_ < 0) return;
    uint64_t v;
    // One read returns the counter and sets it to zero; on an unset event it simply fails.
    ssize_t r = ::read(fd_, &v, sizeof v);
    (void)r;
}

bool Event::IsSet() const {
    if (fd_ < 0) return false;
    pollfd p{fd_, POLLIN, 0};
    const bool set = ::poll(&p, 1, 0) == 1 && (p.revents & POLLIN);
    if (set) detail::NoteSignalSeen(fd_);
    return set;
}

bool Event::Consume() const {
    // Manual events are left readable so that every waiter sees them.
    if (manual_) return true;
    uint64_t v;
    return ::read(fd_, &v, sizeof v) == static_cast<ssize_t>(sizeof v);
}

namespace {
// Rounded up: a truncated remainder would turn a 1 ms wait into a busy poll.
int RemainingMs(std::chrono::steady_clock::time_point deadline) {
    // Example: 0.3 ms left rounds up to 1, while a deadline already passed is clamped to 0.
    auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now()).count();
    return left < 0 ? 0 : static_cast<int>(left);
}
} // namespace

WaitResult Event::Wait(int timeoutMs) const {
    if (fd_ < 0) return WaitResult::Failed;
    // The deadline is used only when timeoutMs is not negative; a negative value polls with -1.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs < 0 ? 0 : timeoutMs);
    for (;;) {
        pollfd p{fd_, POLLIN, 0};
        int r = ::poll(&p, 1, timeoutMs < 0 ? -1 : RemainingMs(deadline));
        if (r < 0) {
            if (errno == EINTR) continue;
            return WaitResult::Failed;
        }
        if (r == 0) return WaitResult::TimedOut;
        if (Consume()) {
            detail::NoteSignalSeen(fd_);
            return WaitResult::Signalled;
        }
        // Another waiter took an auto-reset signal first: keep waiting.
        if (timeoutMs >= 0 && RemainingMs(deadline) == 0) return WaitResult::TimedOut;
    }
}

FdWait WaitFdOrStop(int fd, short events, const Event* stop, int timeoutMs) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs < 0 ? 0 : timeoutMs);
    for (;;) {
        // With no stop event, that slot's descriptor is -1, which poll skips.
        pollfd p[2] = {{stop ? stop->Fd() : -1, POLLIN, 0}, {fd, events, 0}};
        int r = ::poll(p, 2, timeoutMs < 0 ? -1 : RemainingMs(deadline));
        if (r < 0) {
            if (errno == EINTR) continue;
            return FdWait::Failed;
        }
        if (r == 0) return FdWait::TimedOut;
        // Stop is checked first, so it wins when both descriptors are ready.
        if (p[0].revents & POLLIN) {
            // Stopped is returned whether or not this caller took the auto-reset signal.
            stop->Consume();
            detail::NoteSignalSeen(stop->Fd());
            return FdWait::Stopped;
        }
        if (p[1].revents & (POLLERR | POLLHUP | POLLNVAL)) return FdWait::Failed;
        if (p[1].revents & events) {
            detail::NoteSignalSeen(fd);
            return FdWait::Ready;
        }
    }
}

} // namespace platform
