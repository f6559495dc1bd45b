#pragma once
// Per-device lighting stream: producers (the lighting thread) hand in frames
// without ever waiting on the device; one worker streams the newest frame with
// command 0x12, never faster than the endpoint carries its reports (the newest
// frame wins, none queue up), and backs off after a stream that failed. A stalled device
// therefore only delays its own worker. Commands have the channel first: the worker
// holds a frame back while one runs, and sends a frame again when a command cut it short.
#include "hid/HidChannel.h"
#include "platform/Event.h"
#include "platform/WorkerThread.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <mutex>
#include <vector>

namespace devices::threads {

inline constexpr int kStreamBackoffMs = 200;

struct StreamStats {
    uint64_t submitted = 0; // frames handed in
    uint64_t streamed = 0; // frames sent with result 1
    uint64_t failed = 0; // frames whose stream did not return 1
    uint64_t superseded = 0; // frames replaced by a newer one before they went out
    uint64_t resent = 0; // frames sent again because a command cut them short
    uint64_t repeats = 0; // frames streamed with the same bytes as the frame streamed before
    int lastResult = 0;
};

class StreamWorker {
public:
    // Called on the worker after every stream (result, the bytes sent). Set before Start.
    using StreamedFn = std::function<void(int result, const std::vector<uint8_t>& frame)>;
    // How a frame reaches the device (default: command 0x12); returns the command result.
    using SendFn = std::function<int(CHidChannel& channel, const std::vector<uint8_t>& frame)>;

    explicit StreamWorker(CHidChannel& channel, int backoffMs = kStreamBackoffMs);
    ~StreamWorker();
    StreamWorker(const StreamWorker&) = delete;
    StreamWorker& operator=(const StreamWorker&) = delete;

    void SetOnStreamed(StreamedFn fn) { onStreamed_ = std::move(fn); }
    // A family whose frames go out another way (the headset's chip reports). Set before Start.
    void SetSender(SendFn fn) { send_ = std::move(fn); }
    // Reports a frame of so many bytes takes on the wire (default: its command chunks).
    // Frames start at least that many report times apart. Set before Start.
    using ReportCountFn = std::function<size_t(size_t frameBytes)>;
    void SetReportsPerFrame(ReportCountFn fn) { reportsPerFrame_ = std::move(fn); }
    // Reports per second the endpoint carries (0: no cap). Set before Start.
    void SetWireReportsPerSecond(uint32_t reports) { wireReportsPerSecond_ = reports; }
    // Least time between two frames of frameBytes bytes.
    uint32_t FrameIntervalUs(size_t frameBytes) const;
    // At most one frame per period: frames that come faster only replace the waiting one.
    // Set before Start (0: as fast as the device answers).
    void SetFramePeriodMs(int ms) { framePeriodMs_ = ms; }
    bool Start();
    // The stream in progress finishes first (each chunk waits at most 1000 ms for its reply).
    platform::StopOutcome Stop();
    bool Running() const { return thread_.Running(); }

    // Any thread; copies the bytes and returns at once. A frame not yet sent is replaced.
    void SubmitFrame(const uint8_t* bytes, size_t length);
    void SubmitFrame(const std::vector<uint8_t>& bytes) { SubmitFrame(bytes.data(), bytes.size()); }

    StreamStats Stats() const;

private:
    void Run(const platform::Event& exit);
    // False when exit came while a command had the channel.
    bool WaitWhileCommandRuns(const platform::Event& exit) const;

    CHidChannel& channel_;
    const int backoffMs_;
    StreamedFn onStreamed_;
    SendFn send_;
    int framePeriodMs_ = 0;
    ReportCountFn reportsPerFrame_;
    uint32_t wireReportsPerSecond_;
    platform::Event wake_{false, false}; // auto reset: a frame is waiting

    mutable std::mutex mutex_; // guards pending_, hasPending_, stats_
    std::vector<uint8_t> pending_;
    bool hasPending_ = false;
    std::vector<uint8_t> lastStreamed_;
    StreamStats stats_;

    platform::WorkerThread thread_;
};

} // namespace devices::threads
