#include "devices/threads/LightingThread.h"

#include "devices/threads/ExitWait.h"
#include "platform/Debug.h"
#include "platform/Tick.h"

#include <algorithm>

namespace devices::threads {

namespace {
constexpr int kClosedIdleMs = 100;
} // namespace

LightingConfig ConfigFor(lighting::Family family) {
    return {family, static_cast<int>(lighting::LightingOf(family).ledCount)};
}

LightingThread::LightingThread(LightingConfig config)
    : config_(config), frame_(static_cast<size_t>(std::max(config_.lightCount, 0))) {}

LightingThread::~LightingThread() { Stop(); }

bool LightingThread::Start(Hooks hooks, StreamWorker* stream, KeyEventQueue* keys) {
    Stop();
    hooks_ = std::move(hooks);
    stream_ = stream;
    keys_ = keys;
    effectSteps_ = 0;
    passes_ = 0;
    {
        std::lock_guard lock(mutex_);
        outsideWrite_ = true; // the thread starts from the frame as it stands
    }
    return thread_.Start([this](const platform::Event& exit) { Run(exit); });
}

platform::StopOutcome LightingThread::Stop() {
    if (!thread_.Running()) return platform::StopOutcome::NotStarted;
    return thread_.Stop(platform::StopLines::DeviceThread);
}

void LightingThread::SetTiming(uint8_t effect, uint8_t speed) {
    effect_.store(effect);
    speed_.store(speed);
}

void LightingThread::SetLightCount(int count) {
    std::lock_guard lock(mutex_);
    frame_.assign(static_cast<size_t>(std::max(count, 0)), LedEntry{});
    outsideWrite_ = true;
    ++version_;
}

LightFrame LightingThread::Snapshot() const {
    std::lock_guard lock(mutex_);
    return frame_;
}

void LightingThread::SetLedValue(int index, uint32_t value) {
    std::lock_guard lock(mutex_);
    if (index < 0 || static_cast<size_t>(index) >= frame_.size()) return;
    for (size_t b = 0; b < 4; ++b) frame_[static_cast<size_t>(index)][b] = static_cast<uint8_t>(value >> (8 * b));
    outsideWrite_ = true;
    ++version_;
}

void LightingThread::ClearFrame() {
    std::lock_guard lock(mutex_);
    std::fill(frame_.begin(), frame_.end(), LedEntry{});
    outsideWrite_ = true;
    ++version_;
}

void LightingThread::FillFrame(uint32_t value) {
    LedEntry e{};
    for (size_t b = 0; b < 4; ++b) e[b] = static_cast<uint8_t>(value >> (8 * b));
    std::lock_guard lock(mutex_);
    std::fill(frame_.begin(), frame_.end(), e);
    outsideWrite_ = true;
    ++version_;
}

void LightingThread::SetLedValues(std::span<const uint32_t> values) {
    std::lock_guard lock(mutex_);
    const size_t n = std::min(values.size(), frame_.size());
    for (size_t i = 0; i < n; ++i)
        for (size_t b = 0; b < 4; ++b) frame_[i][b] = static_cast<uint8_t>(values[i] >> (8 * b));
    outsideWrite_ = true;
    ++version_;
}

uint32_t LightingThread::GetLedValue(int index) const {
    std::lock_guard lock(mutex_);
    if (index < 0 || static_cast<size_t>(index) >= frame_.size()) return 0;
    const LedEntry& e = frame_[static_cast<size_t>(index)];
    return e[0] | (e[1] << 8) | (e[2] << 16) | (static_cast<uint32_t>(e[3]) << 24);
}

void LightingThread::Run(const platform::Event& exit) {
    lighting::StepPacer pacer(config_.family);
    const bool everyPass = lighting::TickModeOf(config_.family) == lighting::TickMode::Passes;
    LightFrame work;
    std::vector<uint8_t> wire;
    uint64_t sharedVersion = version_.load(); // what the device has of the shared effect
    int waitMs = 1;
    while (!ExitWithin(exit, waitMs)) {
        waitMs = 1;
        if (hooks_.channelOpen && !hooks_.channelOpen()) {
            if (ExitWithin(exit, kClosedIdleMs)) break;
            continue;
        }
        // While enrolled the shared engine writes this device's frame.
        if (hooks_.enrolled && hooks_.enrolled()) {
            StreamSharedFrame(sharedVersion, wire);
            continue;
        }
        if (everyPass && ExitWithin(exit, 1)) break;

        {
            std::lock_guard lock(mutex_);
            if (outsideWrite_) {
                work = frame_;
                outsideWrite_ = false;
            }
        }
        const std::vector<KeyEvent> events = keys_ ? keys_->Drain() : std::vector<KeyEvent>{};
        bool changed = false;
        if (hooks_.keyEvent) {
            for (const auto& e : events) hooks_.keyEvent(e, work);
            changed = !events.empty();
        }
        const LightPass pass = pacer.Pass(effect_.load(), speed_.load(), platform::GetTickCount());
        if (pass.effectStep) ++effectSteps_;
        // Counting changes of the coarse tick, a pass between two ticks finds nothing
        // to count: sleep until the next one unless the effect runs on every pass.
        if (!everyPass && !pass.sequence && lighting::StepPeriod(pass.speed) != 0)
            waitMs = static_cast<int>(platform::MsToNextTick());
        bool stream = false;
        if (hooks_.step) stream = hooks_.step(pass, work);
        changed = changed || stream;
        if (changed) {
            std::lock_guard lock(mutex_);
            // A write from outside during this pass wins; the next pass starts from it.
            if (!outsideWrite_) {
                frame_ = work;
                ++version_;
            }
        }
        ++passes_;
        if (stream && stream_) {
            wire = hooks_.wire ? hooks_.wire(work) : lighting::WireBytes(work);
            stream_->SubmitFrame(wire);
        }
    }
    platform::DebugOut(lighting::LightingOf(config_.family).exitLine);
}

void LightingThread::StreamSharedFrame(uint64_t& sentVersion, std::vector<uint8_t>& wire) {
    const uint64_t version = version_.load();
    if (!stream_ || version == sentVersion) return;
    sentVersion = version;
    const LightFrame frame = Snapshot();
    wire = hooks_.wire ? hooks_.wire(frame) : lighting::WireBytes(frame);
    stream_->SubmitFrame(wire);
}

} // namespace devices::threads
