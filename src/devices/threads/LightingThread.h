#pragma once
// The per-device lighting thread: paces the lighting engine's steps by the
// coarse system tick and the effect's speed, owns the device's frame, applies
// queued key events before a step, and hands changed frames to the device's
// stream worker. The engine itself comes in as a callback.
//
// Locks: the thread's mutex guards the published frame only. Hooks run on the
// thread's own working frame with no lock of the thread held, so a hook may take
// the device's locks; callers may call every member from any thread, also while
// they hold a device lock, because no member waits for a hook.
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
    };

    explicit LightingThread(LightingConfig config);
    ~LightingThread();
    LightingThread(const LightingThread&) = delete;
    LightingThread& operator=(const LightingThread&) = delete;

    // stream and keys may be null and must outlive the thread. A running thread is stopped first.
    bool Start(Hooks hooks, StreamWorker* stream = nullptr, KeyEventQueue* keys = nullptr);
    platform::StopOutcome Stop();
    bool Running() const { return thread_.Running(); }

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

private:
    void Run(const platform::Event& exit);
    // While enrolled in a shared effect this thread computes nothing; it streams
    // the frame the shared engine wrote, once per change.
    void StreamSharedFrame(uint64_t& sentVersion, std::vector<uint8_t>& wire);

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
    platform::WorkerThread thread_;
};

} // namespace devices::threads
