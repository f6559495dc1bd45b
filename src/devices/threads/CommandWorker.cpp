/*
 * Runs queued jobs one at a time on a worker thread that starts with the first accepted job. Queue
 * adds or replaces a job by key and wakes the thread, Run pops jobs in order and runs each without
 * the lock, and Stop discards waiting jobs, calls the unblock callback and joins.
 */
#include "devices/threads/CommandWorker.h"

#include <algorithm>

namespace devices::threads {

CommandWorker::CommandWorker(std::function<void()> unblock) : unblock_(std::move(unblock)) {}

CommandWorker::~CommandWorker() { Stop(); }

bool CommandWorker::Queue(std::string key, Job job) {
    {
        std::lock_guard lock(mutex_);
        if (stop_) return false;
        // A replaced job keeps its place in the queue, so a key queued again does not move to the
        // back.
        auto same = std::find_if(jobs_.begin(), jobs_.end(), [&](const auto& j) { return j.first == key; });
        if (same == jobs_.end()) jobs_.emplace_back(std::move(key), std::move(job));
        else same->second = std::move(job);
        // The thread is started under the lock, so two concurrent first calls cannot both create
        // one.
        if (!thread_.joinable()) thread_ = std::thread([this] { Run(); });
    }
    wake_.notify_one();
    return true;
}

bool CommandWorker::Pending() const {
    std::lock_guard lock(mutex_);
    return busy_ || !jobs_.empty();
}

void CommandWorker::Stop() {
    {
        std::lock_guard lock(mutex_);
        if (stop_ && !thread_.joinable()) return;
        stop_ = true;
        jobs_.clear();
    }
    wake_.notify_all();
    // Called before the join, so a job stuck in blocking I/O returns and the join can finish.
    if (unblock_) unblock_();
    if (thread_.joinable()) thread_.join();
}

void CommandWorker::Run() {
    std::unique_lock lock(mutex_);
    for (;;) {
        wake_.wait(lock, [this] { return stop_ || !jobs_.empty(); });
        if (stop_) return;
        Job job = std::move(jobs_.front().second);
        jobs_.pop_front();
        // Set before unlocking, so Pending stays true between the pop and the job's end.
        busy_ = true;
        lock.unlock();
        job();
        job = nullptr; // captured state goes before the worker reports idle
        lock.lock();
        busy_ = false;
    }
}

} // namespace devices::threads
