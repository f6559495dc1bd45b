#pragma once
// When the lighting thread computes, sends and announces a frame, as small pure
// classes with the clock passed in, so their rates can be tested without waiting:
//   TimePacer      which passes of the effect loop are due by a given time;
//   StreamGate     whether a frame goes to the device (changed, or keep-alive due);
//   WireInterval   how far apart frames must start so a stream fits its endpoint;
//   NoticeThrottle when the UI may be told that the frame changed.
#include "devices/lighting/LightEngine.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace lighting {

// The effects' time basis. Step periods count ticks; sequences, per-LED records and
// speeds 5..14 run on every pass. The mouse and keyboard tick is the 15.625 ms system
// tick and their pass one 1 ms wait; the pad and headset count a tick per pass of two
// 1 ms waits. Pass lengths include the ~0.1 ms each wait has always taken on top, so
// the effects keep the speed they were seen at.
struct PaceBasis {
    uint32_t tickUs;
    uint32_t passUs;
    bool tickOnSystemGrid; // ticks fall on the system tick's boundaries, not on the start time
};
inline constexpr uint32_t kSystemTickUs = 15625;
inline constexpr uint32_t kShortPassUs = 1100;
inline constexpr uint32_t kLongPassUs = 2200;
constexpr PaceBasis PaceBasisOf(Family f) {
    return TickModeOf(f) == TickMode::ClockChanges ? PaceBasis{kSystemTickUs, kShortPassUs, true}
                                                   : PaceBasis{kLongPassUs, kLongPassUs, false};
}

// Effects whose step gives the same frame every time (static, 3, and the family's off).
// Once one step has run, only a setting change can change the frame, so the thread need
// not wake for the next.
constexpr bool IsStillEffect(Family f, uint8_t effect) { return effect == 3 || effect == LightingOf(f).offEffect; }

// True when a present per-LED record runs a mode that advances on every pass
// (breathing, cycle) or toggles by time (blink).
bool RecordsNeedEveryPass(std::span<const LightRecord> records);

// Passes that pile up beyond this (a suspended machine, a stopped debugger) are
// dropped rather than replayed; a thread that a busy machine held back for less
// catches up.
inline constexpr uint64_t kMaxBacklogUs = 2'000'000;

class TimePacer {
public:
    explicit TimePacer(Family family) : family_(family), basis_(PaceBasisOf(family)) {}

    // Thread start at nowUs: the tick count restarts.
    void Reset(uint64_t nowUs);
    // Appends the passes due by nowUs for the effect and speed, oldest first. everyPass:
    // something besides the effect step needs each pass (the per-LED records); the
    // sequences and speeds without a period need each pass anyway. Returns how many.
    size_t Due(uint64_t nowUs, uint8_t effect, uint8_t speed, bool everyPass, std::vector<LightPass>& out);
    // When the next pass falls due for the same arguments.
    uint64_t NextDueUs(uint8_t effect, uint8_t speed, bool everyPass) const;
    // True when the state runs on every pass.
    bool RunsEveryPass(uint8_t effect, uint8_t speed, bool everyPass) const {
        return everyPass || IsSequenceEffect(family_, effect) || StepPeriod(speed) == 0;
    }
    const PaceBasis& Basis() const { return basis_; }

private:
    uint64_t TickIndex(uint64_t us) const { return (us - origin_) / basis_.tickUs; }
    uint64_t TickStart(uint64_t index) const { return origin_ + index * basis_.tickUs; }

    Family family_;
    PaceBasis basis_;
    uint64_t origin_ = 0; // tick 0 starts here
    uint64_t lastStepTick_ = 0; // the tick of the last effect step (or of the start)
    uint64_t nextPassUs_ = 0; // the next pass on the pass grid
};

// Frames go to the device when their wire bytes differ from the last frame written,
// and an unchanged frame at most once per keep-alive period.
inline constexpr uint32_t kKeepAliveMs = 1000;

class StreamGate {
public:
    explicit StreamGate(uint32_t keepAliveMs = kKeepAliveMs) : keepAliveMs_(keepAliveMs) {}
    // True when bytes should be written at nowMs; the gate then takes them as written.
    bool ShouldSend(std::span<const uint8_t> bytes, uint32_t nowMs);
    // The device's copy can no longer be trusted (replug, a claim taken back, a failed
    // write, the end of a shared effect): the next frame goes out whatever it holds.
    void Force() { forced_ = true; }
    uint32_t NextKeepAliveMs() const { return lastSentMs_ + keepAliveMs_; }
    bool KeepAliveDue(uint32_t nowMs) const { return sent_ && nowMs - lastSentMs_ >= keepAliveMs_; }
    bool HasSent() const { return sent_; }
    // The last frame let through repeated the one before it (a keep-alive).
    bool LastWasRepeat() const { return lastRepeat_; }

private:
    uint32_t keepAliveMs_;
    std::vector<uint8_t> last_;
    uint32_t lastSentMs_ = 0;
    bool sent_ = false;
    bool forced_ = true;
    bool lastRepeat_ = false;
};

// A full-speed interrupt endpoint carries one report per millisecond.
inline constexpr uint32_t kWireReportsPerSecond = 1000;

// Least time between the starts of two frames of `reports` reports each, such that
// no second, wherever it starts, holds more reports than the wire carries (the
// keyboard's 7-report frames: 142 a second).
constexpr uint32_t WireIntervalUs(size_t reports, uint32_t reportsPerSecond = kWireReportsPerSecond) {
    if (reportsPerSecond == 0 || reports == 0) return 0;
    const uint64_t framesPerSecond = reportsPerSecond / reports;
    if (framesPerSecond == 0) return static_cast<uint32_t>(reports * 1'000'000u / reportsPerSecond + 1);
    return static_cast<uint32_t>(1'000'000u / framesPerSecond + 1);
}

// The UI repaints at most this often.
inline constexpr uint32_t kPaintIntervalMs = 16;

// One "frame changed" notice pending at a time, and at most one per paint interval.
// Called from the lighting thread (Changed, Ready) and the UI thread (Taken).
class NoticeThrottle {
public:
    // The frame changed.
    void Changed() { dirty_ = true; }
    // True when a notice should be posted now (it is then counted as pending).
    bool Ready(uint32_t nowMs);
    // The UI took the notice; the next change may post again.
    void Taken() { pending_.store(false); }
    bool Pending() const { return pending_.load(); }
    // A change waits for the interval to pass; it may be posted at NextPostMs().
    bool Waiting() const { return dirty_ && !pending_.load(); }
    uint32_t NextPostMs() const { return lastPostMs_ + kPaintIntervalMs; }

private:
    bool dirty_ = false;
    std::atomic<bool> pending_{false};
    bool posted_ = false;
    uint32_t lastPostMs_ = 0;
};

} // namespace lighting
