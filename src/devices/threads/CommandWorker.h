#pragma once
// The command worker of a device: device I/O the UI starts but must not wait
// for (configuration writes, read-backs). Jobs run one at a time in the order
// they were queued; a job queued under a key replaces one with the same key that
// has not started yet, so the newest values win and a burst of changes writes once.
//
// Locks: the worker's mutex guards the queue only; jobs run with no lock of the
// worker held, so a job may take the device's channel locks.
#include "platform/Event.h"

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

namespace devices::threads {

class CommandWorker {
public:
    using Job = std::function<void()>;

    // unblock cuts a job's blocking I/O when the worker stops (e.g. the channel's stop signal).
    explicit CommandWorker(std::function<void()> unblock = {});
    ~CommandWorker();
    CommandWorker(const CommandWorker&) = delete;
    CommandWorker& operator=(const CommandWorker&) = delete;

    // Any thread. The thread starts with the first job. False once stopped.
    bool Queue(std::string key, Job job);
    // True while a job waits or runs.
    bool Pending() const;
    // Drops what waits, lets the running job finish (after unblock), joins. Idempotent.
    void Stop();

private:
    void Run();

    std::function<void()> unblock_;
    mutable std::mutex mutex_; // a leaf: no job and no callback runs while it is held
    std::condition_variable wake_;
    std::deque<std::pair<std::string, Job>> jobs_;
    bool busy_ = false;
    bool stop_ = false;
    std::thread thread_;
};

} // namespace devices::threads
