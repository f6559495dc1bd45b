/*
 * Implements the pacers declared alongside: TimePacer turns elapsed time into LightPass entries on
 * a pass grid and a tick grid that Reset anchors, StreamGate compares each frame with the last one
 * let through, and NoticeThrottle gates UI notices by a pending flag and the paint interval.
 */
#include "devices/lighting/FramePacing.h"

#include <algorithm>

namespace lighting {

void TimePacer::Reset(uint64_t nowUs) {
    // On the system grid the origin is rounded down to a tick boundary: with 15625 us ticks, a
    // start at 40000 us gives origin 31250 and tick index 0.
    origin_ = basis_.tickOnSystemGrid ? nowUs - nowUs % basis_.tickUs : nowUs;
    lastStepTick_ = TickIndex(nowUs);
    nextPassUs_ = nowUs + basis_.passUs; // the loop has always waited once before its first pass
}

uint64_t TimePacer::NextDueUs(uint8_t effect, uint8_t speed, bool everyPass) const {
    if (RunsEveryPass(effect, speed, everyPass)) return nextPassUs_;
    return TickStart(lastStepTick_ + StepPeriod(speed));
}

size_t TimePacer::Due(uint64_t nowUs, uint8_t effect, uint8_t speed, bool everyPass, std::vector<LightPass>& out) {
    const uint8_t period = StepPeriod(speed);
    const bool sequence = IsSequenceEffect(family_, effect);
    const bool each = RunsEveryPass(effect, speed, everyPass);
    const uint64_t next = NextDueUs(effect, speed, everyPass);
    if (nowUs > next && nowUs - next > kMaxBacklogUs) {
        // Start over from now: one pass, and one step if a step was owed.
        nextPassUs_ = nowUs;
        const uint64_t tick = TickIndex(nowUs);
        // Setting the last step one period back makes exactly one step due at the current tick;
        // near the origin the value is clamped to 0.
        if (!each) lastStepTick_ = tick >= period ? tick - period : 0;
    }
    size_t n = 0;
    LightPass p;
    p.effect = effect;
    p.speed = speed;
    if (each) {
        for (; nextPassUs_ <= nowUs; nextPassUs_ += basis_.passUs, ++n) {
            p.sequence = sequence;
            p.effectStep = false;
            // Sequences time themselves, so their passes carry no effect step. Other effects step
            // on the first pass at least one period of ticks after the last step, or on every pass
            // at period 0.
            if (!sequence) {
                const uint64_t tick = TickIndex(nextPassUs_);
                if (period == 0 || tick - lastStepTick_ >= period) {
                    p.effectStep = true;
                    lastStepTick_ = tick;
                }
            }
            out.push_back(p);
        }
        return n;
    }
    p.effectStep = true;
    // Steps advance by whole periods rather than jumping to now, so a thread that fell behind
    // replays each step it owed.
    for (; TickStart(lastStepTick_ + period) <= nowUs; lastStepTick_ += period, ++n) out.push_back(p);
    // The pass grid keeps up with the clock, so per-pass work that starts later starts then.
    if (nextPassUs_ <= nowUs) nextPassUs_ += ((nowUs - nextPassUs_) / basis_.passUs + 1) * basis_.passUs;
    return n;
}

bool RecordsNeedEveryPass(std::span<const LightRecord> records) {
    return std::any_of(records.begin(), records.end(), [](const LightRecord& r) {
        return r.valid && (r.mode == kLedBreathing || r.mode == kLedCycle || r.mode == kLedBlink);
    });
}

bool StreamGate::ShouldSend(std::span<const uint8_t> bytes, uint32_t nowMs) {
    const bool changed = forced_ || !sent_ || !std::equal(bytes.begin(), bytes.end(), last_.begin(), last_.end());
    if (!changed && !KeepAliveDue(nowMs)) return false;
    lastRepeat_ = !changed;
    // Only a changed frame becomes the comparison copy; a keep-alive repeats the copy already
    // held.
    if (changed) last_.assign(bytes.begin(), bytes.end());
    lastSentMs_ = nowMs;
    sent_ = true;
    forced_ = false;
    return true;
}

bool NoticeThrottle::Ready(uint32_t nowMs) {
    if (!dirty_ || pending_.load()) return false;
    // posted_ lets the first notice go out at once, and the unsigned difference stays correct when
    // the millisecond clock wraps.
    if (posted_ && nowMs - lastPostMs_ < kPaintIntervalMs) return false;
    dirty_ = false;
    pending_.store(true);
    posted_ = true;
    lastPostMs_ = nowMs;
    return true;
}

} // namespace lighting
