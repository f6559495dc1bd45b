#include "devices/threads/LightingThread.h"

#include "devices/threads/ExitWait.h"
#include "platform/Debug.h"
#include "platform/Tick.h"

#include <algorithm>
#include <cstdint>
#include <utility>

namespace devices::threads {

namespace {
constexpr int kClosedIdleMs = 100;
constexpr int kEnrolledIdleMs = 100;
// Passes that run every time (sequences, per-LED records, the fastest speeds) are
// computed in batches of this length: what is shown is at most this late.
constexpr uint64_t kPassBatchUs = 4000;
constexpr uint64_t kMaxWaitMs = 60'000;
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
    notice_.Taken(); // a notice the UI never took (a stopped event loop) does not block this run
    // Taken here, not when the thread gets going: a shared-effect write in between still goes out.
    const uint64_t startVersion = version_.load();
    return thread_.Start([this, startVersion](const platform::Event& exit) { Run(exit, startVersion); });
}

platform::StopOutcome LightingThread::Stop() {
    if (!thread_.Running()) return platform::StopOutcome::NotStarted;
    return thread_.Stop(platform::StopLines::DeviceThread);
}

void LightingThread::SetTiming(uint8_t effect, uint8_t speed) {
    effect_.store(effect);
    speed_.store(speed);
    settingsChanged_.store(true);
    wake_.Set();
}

void LightingThread::SetLightCount(int count) {
    std::lock_guard lock(mutex_);
    frame_.assign(static_cast<size_t>(std::max(count, 0)), LedEntry{});
    outsideWrite_ = true;
    ++version_;
    wake_.Set();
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
    wake_.Set();
}

void LightingThread::ClearFrame() {
    std::lock_guard lock(mutex_);
    std::fill(frame_.begin(), frame_.end(), LedEntry{});
    outsideWrite_ = true;
    ++version_;
    wake_.Set();
}

void LightingThread::FillFrame(uint32_t value) {
    LedEntry e{};
    for (size_t b = 0; b < 4; ++b) e[b] = static_cast<uint8_t>(value >> (8 * b));
    std::lock_guard lock(mutex_);
    std::fill(frame_.begin(), frame_.end(), e);
    outsideWrite_ = true;
    ++version_;
    wake_.Set();
}

void LightingThread::SetLedValues(std::span<const uint32_t> values) {
    std::lock_guard lock(mutex_);
    const size_t n = std::min(values.size(), frame_.size());
    for (size_t i = 0; i < n; ++i)
        for (size_t b = 0; b < 4; ++b) frame_[i][b] = static_cast<uint8_t>(values[i] >> (8 * b));
    outsideWrite_ = true;
    ++version_;
    wake_.Set(); // as for one LED: a still effect would otherwise leave it for the keep-alive
}

uint32_t LightingThread::GetLedValue(int index) const {
    std::lock_guard lock(mutex_);
    if (index < 0 || static_cast<size_t>(index) >= frame_.size()) return 0;
    const LedEntry& e = frame_[static_cast<size_t>(index)];
    return e[0] | (e[1] << 8) | (e[2] << 16) | (static_cast<uint32_t>(e[3]) << 24);
}

uint64_t LightingThread::Now() const { return clock_ ? clock_() : platform::MonotonicUs(); }

LightingThread::Counters LightingThread::GetCounters() const {
    Counters c;
    c.wakeups = wakeups_.load();
    c.computed = computed_.load();
    c.published = published_.load();
    c.sent = sent_.load();
    c.keepAlives = keepAlives_.load();
    c.notices = notices_.load();
    c.seenUs = seenUs_.load();
    return c;
}

void LightingThread::NoteStreamFailures() {
    const uint64_t failed = stream_->Stats().failed;
    if (failed != failedSeen_) gate_.Force();
    failedSeen_ = failed;
}

void LightingThread::Send(const LightFrame& frame, uint32_t nowMs, std::vector<uint8_t>& wire) {
    if (!stream_) return;
    NoteStreamFailures();
    wire = hooks_.wire ? hooks_.wire(frame) : lighting::WireBytes(frame);
    if (!gate_.ShouldSend(wire, nowMs)) return;
    stream_->SubmitFrame(wire);
    ++sent_;
    if (gate_.LastWasRepeat()) ++keepAlives_;
}

void LightingThread::PostNoticeIfReady(uint32_t nowMs) {
    if (!hooks_.frameChanged || !noticesWanted_.load() || !notice_.Ready(nowMs)) return;
    ++notices_;
    hooks_.frameChanged();
}

void LightingThread::Run(const platform::Event& exit, uint64_t startVersion) {
    lighting::TimePacer pacer(config_.family);
    pacer.Reset(Now());
    gate_ = lighting::StreamGate{};
    failedSeen_ = stream_ ? stream_->Stats().failed : 0;
    if (keys_) keys_->SetWake(&wake_);
    LightFrame work;
    {
        // The thread starts from the frame as it stands; it goes out with the first step.
        std::lock_guard lock(mutex_);
        work = frame_;
        outsideWrite_ = false;
    }
    std::vector<uint8_t> wire;
    std::vector<LightPass> passes;
    uint64_t sharedVersion = startVersion; // what the device has of the shared effect
    bool wasEnrolled = false;
    bool wasClosed = false;
    bool stillShown = false; // a still effect has made its frame; nothing changes it but a setting
    int waitMs = 0;
    for (;;) {
        if (WaitWakeOrExit(exit, wake_, waitMs) == WakeReason::Exit) break;
        ++wakeups_;
        const uint64_t now = Now();
        const uint32_t nowMs = static_cast<uint32_t>(now / 1000);
        // Closed, or another program (or the machine's sleep) has the lighting: nothing is
        // sent, and what the device shows afterwards is unknown, so the next frame goes out whole.
        if (hooks_.channelOpen && !hooks_.channelOpen()) {
            gate_.Force();
            wasClosed = true;
            waitMs = kClosedIdleMs;
            seenUs_.store(now);
            continue;
        }
        // While enrolled the shared engine writes this device's frame; each write wakes the thread.
        if (hooks_.enrolled && hooks_.enrolled()) {
            wasEnrolled = true;
            const uint64_t version = version_.load();
            if (version != sharedVersion) {
                sharedVersion = version;
                notice_.Changed();
                Send(Snapshot(), nowMs, wire);
            } else if (gate_.KeepAliveDue(nowMs)) {
                Send(Snapshot(), nowMs, wire);
            }
            PostNoticeIfReady(nowMs);
            waitMs = kEnrolledIdleMs; // leaving the shared effect is seen within this
            seenUs_.store(now);
            continue;
        }
        // Back from a closed channel or from the shared effect: the device gets this frame whole, now.
        bool resend = std::exchange(wasClosed, false);
        if (wasEnrolled) {
            wasEnrolled = false;
            gate_.Force();
            resend = true;
        }

        bool changed = false;
        {
            std::lock_guard lock(mutex_);
            if (outsideWrite_) {
                work = frame_;
                outsideWrite_ = false;
                changed = true;
                notice_.Changed(); // the outside writer published it already
            }
        }
        const std::vector<KeyEvent> events = keys_ ? keys_->Drain() : std::vector<KeyEvent>{};
        if (hooks_.keyEvent) {
            for (const auto& e : events) hooks_.keyEvent(e, work);
            changed = changed || !events.empty();
        }
        // Any change from outside (settings, records, keys, a written frame) may move a still effect.
        if (settingsChanged_.exchange(false) || changed) stillShown = false;
        const uint8_t effect = effect_.load(), speed = speed_.load();
        const bool everyPass = hooks_.everyPass && hooks_.everyPass();
        const bool still = lighting::IsStillEffect(config_.family, effect) && !everyPass;
        passes.clear();
        pacer.Due(now, effect, speed, everyPass, passes);
        for (const LightPass& pass : passes) {
            if (still && stillShown) break; // the rest would make the same frame again
            if (pass.effectStep) {
                ++effectSteps_;
                stillShown = stillShown || still;
            }
            ++passes_;
            if (hooks_.step && hooks_.step(pass, work)) {
                ++computed_;
                changed = true;
            }
        }
        bool takenOver = false;
        if (changed) {
            std::lock_guard lock(mutex_);
            // A write from outside during this pass wins; the next pass starts from it. So does
            // the shared engine (or a client) that took the frame over since the pass began:
            // its first frame may already be in, and this pass's frame must not replace it.
            takenOver = hooks_.enrolled && hooks_.enrolled();
            if (!outsideWrite_ && !takenOver && frame_ != work) {
                frame_ = work;
                ++version_;
                ++published_;
                notice_.Changed();
            }
        }
        if (takenOver) {
            waitMs = 0; // the next pass sends the owner's frame
            seenUs_.store(now);
            continue;
        }
        if (stream_ && (changed || resend || gate_.KeepAliveDue(nowMs))) Send(work, nowMs, wire);
        PostNoticeIfReady(nowMs);

        // Sleep until the next step; passes that run each time are taken in batches.
        uint64_t next = pacer.NextDueUs(effect, speed, everyPass);
        if (pacer.RunsEveryPass(effect, speed, everyPass)) next = std::max(next, now + kPassBatchUs);
        if (still && stillShown) next = UINT64_MAX;
        // The millisecond times wrap after 49 days: only their distance from now counts.
        const auto atMs = [&](uint32_t ms) {
            const int32_t ahead = static_cast<int32_t>(ms - nowMs);
            return ahead <= 0 ? now : now + static_cast<uint64_t>(ahead) * 1000;
        };
        if (stream_ && gate_.HasSent()) next = std::min(next, atMs(gate_.NextKeepAliveMs()));
        if (noticesWanted_.load() && notice_.Waiting()) next = std::min(next, atMs(notice_.NextPostMs()));
        // Nothing due at all (a still effect, no stream): sleep until woken.
        if (next == UINT64_MAX) waitMs = -1;
        else waitMs = next <= now ? 0 : static_cast<int>(std::min<uint64_t>((next - now + 999) / 1000, kMaxWaitMs));
        seenUs_.store(now);
    }
    if (keys_) keys_->SetWake(nullptr);
    platform::DebugOut(lighting::LightingOf(config_.family).exitLine);
}

} // namespace devices::threads
