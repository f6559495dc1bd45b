#pragma once
// The short waits of the device threads. poll() on the exit event waits at least
// the full time; Event::Wait computes its time-out from a deadline truncated to
// whole milliseconds, so a 1 ms wait there can come back at once and the loop spins.
#include "platform/Event.h"

#include <poll.h>
#include <cerrno>

namespace devices::threads {

// True when exit is (or becomes) signalled within ms; exit is a manual-reset event.
inline bool ExitWithin(const platform::Event& exit, int ms) {
    pollfd p{exit.Fd(), POLLIN, 0};
    for (;;) {
        const int r = ::poll(&p, 1, ms);
        if (r < 0 && errno == EINTR) continue;
        if (r > 0) platform::detail::NoteSignalSeen(exit.Fd());
        return r != 0; // an error counts as a stop: never spin on a broken event
    }
}

enum class WakeReason { Exit, Woken, TimedOut };

// Waits up to ms (< 0: no limit) for exit or wake (an auto-reset event, consumed here).
inline WakeReason WaitWakeOrExit(const platform::Event& exit, const platform::Event& wake, int ms) {
    pollfd p[2] = {{exit.Fd(), POLLIN, 0}, {wake.Fd(), POLLIN, 0}};
    for (;;) {
        const int r = ::poll(p, 2, ms);
        if (r < 0 && errno == EINTR) continue;
        if (r < 0 || (p[0].revents & POLLIN)) {
            if (r > 0) platform::detail::NoteSignalSeen(exit.Fd());
            return WakeReason::Exit;
        }
        if (r == 0) return WakeReason::TimedOut;
        if (p[1].revents & POLLIN) {
            wake.Consume();
            platform::detail::NoteSignalSeen(wake.Fd());
        }
        return WakeReason::Woken;
    }
}

} // namespace devices::threads
