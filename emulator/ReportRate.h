#pragma once
// Output reports a device received per second: the total, and the most that
// arrived within any one second (a sliding window), which a full-speed interrupt
// endpoint keeps at or below 1,000. Not thread-safe: the device model's lock guards it.
#include <cstdint>
#include <deque>

namespace emu {

class ReportRate {
public:
    static constexpr uint64_t kWindowUs = 1'000'000;

    void Add(uint64_t nowUs) {
        ++total_;
        window_.push_back(nowUs);
        while (!window_.empty() && nowUs - window_.front() >= kWindowUs) window_.pop_front();
        if (window_.size() > maxPerSecond_) maxPerSecond_ = window_.size();
    }
    // Starts a new measurement.
    void Reset() {
        total_ = 0;
        maxPerSecond_ = 0;
        window_.clear();
    }
    uint64_t Total() const { return total_; }
    uint64_t MaxPerSecond() const { return maxPerSecond_; }

private:
    std::deque<uint64_t> window_;
    uint64_t total_ = 0;
    uint64_t maxPerSecond_ = 0;
};

} // namespace emu
