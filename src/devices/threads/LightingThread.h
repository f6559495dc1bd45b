#pragma once
// The per-device lighting thread: sleeps until the effect's next step (or the
// next batch of passes) is due by the clock, owns the device's frame, applies
// queued key events as they come, hands frames whose wire bytes changed (and a
// keep-alive) to the device's stream worker, and tells the UI, coalesced, that
// the frame changed. The engine itself comes in as a callback. A stop, a key
// event, a setting change and a write from the shared engine wake it early.
//
// Locks: the thread's mutex guards the published frame only. Hooks run on the
// thread's own working frame with no lock of the thread held, so a hook may take
// the device's locks; callers may call every member from any thread, also while
// they hold a device lock, because no member waits for a hook.
#include "devices/lighting/FramePacing.h"
#include "devices/lighting/LightEngine.h"
#include "devices/threads/StreamWorker.h"
#include "devices/threads/SyncThread.h"
#include "platform/WorkerThread.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <mutex>
#include <span>
#include <string>
#include <vector>

namespace devices::threads {

using LedEntry = lighting::LedEntry; // three colour bytes and a brightness byte per LED
using LightFrame = lighting::LedFrame;
using lighting::LightPass;

struct LightingConfig {
    lighting::Family family = lighting::Family::Mouse;
    int lightCount = 0;
};

// The family's pacing rule and LED count.
LightingConfig ConfigFor(lighting::Family family);

class LightingThread {
public:
    struct Hooks {
        std::function<bool()> channelOpen; // default: open
        std::function<bool()> enrolled; // default: not enrolled in lighting sync
        // Runs on the thread's working frame; true when the frame changed and should be streamed.
        std::function<bool(const LightPass&, LightFrame&)> step;
        // Queued key events, applied to the working frame before the next step.
        std::function<void(const KeyEvent&, LightFrame&)> keyEvent;
        // The bytes streamed for a frame (default: every LED in frame order).
        std::function<std::vector<uint8_t>(const LightFrame&)> wire;
        // True while something besides the effect step needs every pass (per-LED records).
        std::function<bool()> everyPass;
        // The published frame changed. Runs on the thread and must only post; one notice is
        // pending at a time, at most one per kPaintIntervalMs, until NoticeTaken().
        std::function<void()> frameChanged;
    };
    // Microseconds of a monotonic clock (default: platform::MonotonicUs).
    using Clock = std::function<uint64_t()>;

    struct Counters {
        uint64_t wakeups = 0; // times the thread woke
        uint64_t computed = 0; // passes whose step hook recomputed the frame
        uint64_t published = 0; // times the published frame took different contents
        uint64_t sent = 0; // frames handed to the stream worker
        uint64_t keepAlives = 0; // of them, unchanged frames sent to keep the device fed
        uint64_t notices = 0; // frame-changed notices posted
        uint64_t seenUs = 0; // the clock at the end of the thread's last look
    };

    explicit LightingThread(LightingConfig config);
    ~LightingThread();
    LightingThread(const LightingThread&) = delete;
    LightingThread& operator=(const LightingThread&) = delete;

    // stream and keys may be null and must outlive the thread. A running thread is stopped first.
    bool Start(Hooks hooks, StreamWorker* stream = nullptr, KeyEventQueue* keys = nullptr);
    platform::StopOutcome Stop();
    bool Running() const { return thread_.Running(); }
    // Set before Start (tests run the thread on a clock of their own).
    void SetClock(Clock clock) { clock_ = std::move(clock); }
    // Makes the thread look at its state and the clock now.
    void Wake() { wake_.Set(); }
    // The UI took the frame-changed notice.
    void NoticeTaken() { notice_.Taken(); }
    // False while nobody would see a repaint (the window hidden): no notices are posted.
    void SetNoticesWanted(bool wanted) { noticesWanted_.store(wanted); }

    // Effect number and speed the pacing uses (the device's block mirror). Never waits.
    void SetTiming(uint8_t effect, uint8_t speed);
    void SetLightCount(int count);
    lighting::Family GetFamily() const { return config_.family; }

    // Frame access for the UI thread and the shared sync engine.
    LightFrame Snapshot() const;
    // Counts changes of the published frame, so a repaint can tell whether anything moved.
    uint64_t FrameVersion() const { return version_.load(); }
    void SetLedValue(int index, uint32_t value); // byte 0 colour 0 ... byte 3 brightness
    void ClearFrame(); // every LED off
    // Every LED to one value (the shared effect of lighting synchronisation).
    void FillFrame(uint32_t value);
    // The first values.size() LEDs at once (one version step, so no half-written frame is streamed).
    void SetLedValues(std::span<const uint32_t> values);
    uint32_t GetLedValue(int index) const;

    uint64_t EffectSteps() const { return effectSteps_.load(); }
    uint64_t Passes() const { return passes_.load(); }
    Counters GetCounters() const;

private:
    void Run(const platform::Event& exit, uint64_t startVersion);
    uint64_t Now() const;
    // The frame goes out when its wire bytes changed or the keep-alive is due.
    void Send(const LightFrame& frame, uint32_t nowMs, std::vector<uint8_t>& wire);
    // When the stream worker failed a frame since the last look, the device's copy is unknown.
    void NoteStreamFailures();
    void PostNoticeIfReady(uint32_t nowMs);

    const LightingConfig config_;
    Hooks hooks_;
    StreamWorker* stream_ = nullptr;
    KeyEventQueue* keys_ = nullptr;

    mutable std::mutex mutex_; // frame_ and outsideWrite_; a leaf: nothing is called while held
    LightFrame frame_; // the published frame
    bool outsideWrite_ = false; // frame_ was written from outside since the thread last took it
    std::atomic<uint8_t> effect_{0};
    std::atomic<uint8_t> speed_{0};

    std::atomic<uint64_t> version_{0};
    std::atomic<uint64_t> effectSteps_{0};
    std::atomic<uint64_t> passes_{0};
    std::atomic<uint64_t> wakeups_{0}, computed_{0}, published_{0}, sent_{0}, keepAlives_{0}, notices_{0};
    std::atomic<uint64_t> seenUs_{0};
    std::atomic<bool> noticesWanted_{true};
    std::atomic<bool> settingsChanged_{false}; // SetTiming ran since the thread last looked

    Clock clock_;
    platform::Event wake_{false, false}; // auto reset: look again now
    lighting::StreamGate gate_; // the thread's own
    uint64_t failedSeen_ = 0; // the stream worker's failures the gate knows of
    lighting::NoticeThrottle notice_;
    platform::WorkerThread thread_;
};

} // namespace devices::threads
