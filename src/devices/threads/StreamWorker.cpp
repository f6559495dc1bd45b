#include "devices/threads/StreamWorker.h"

#include "devices/lighting/FramePacing.h"
#include "devices/threads/ExitWait.h"
#include "hid/HidResults.h"
#include "hid/ReportProtocol.h"
#include "platform/Tick.h"

#include <algorithm>

#include <poll.h>

namespace devices::threads {

StreamWorker::StreamWorker(CHidChannel& channel, int backoffMs)
    : channel_(channel), backoffMs_(backoffMs), wireReportsPerSecond_(lighting::kWireReportsPerSecond) {}

uint32_t StreamWorker::FrameIntervalUs(size_t frameBytes) const {
    const size_t reports = reportsPerFrame_ ? reportsPerFrame_(frameBytes)
                                            : hid::proto::PlanChunks(frameBytes, 0, channel_.chunkSize).size();
    return std::max(lighting::WireIntervalUs(reports, wireReportsPerSecond_),
                    static_cast<uint32_t>(std::max(framePeriodMs_, 0)) * 1000u);
}

StreamWorker::~StreamWorker() { Stop(); }

bool StreamWorker::Start() {
    return thread_.Start([this](const platform::Event& exit) { Run(exit); });
}

platform::StopOutcome StreamWorker::Stop() {
    if (!thread_.Running()) return platform::StopOutcome::NotStarted;
    return thread_.Stop(platform::StopLines::DeviceThread);
}

void StreamWorker::SubmitFrame(const uint8_t* bytes, size_t length) {
    {
        std::lock_guard lock(mutex_);
        if (hasPending_) ++stats_.superseded;
        if (bytes && length) pending_.assign(bytes, bytes + length);
        else pending_.clear();
        hasPending_ = true;
        ++stats_.submitted;
    }
    wake_.Set();
}

StreamStats StreamWorker::Stats() const {
    std::lock_guard lock(mutex_);
    return stats_;
}

void StreamWorker::Run(const platform::Event& exit) {
    std::vector<uint8_t> frame;
    for (;;) {
        if (platform::WaitFdOrStop(wake_.Fd(), POLLIN, &exit, -1) != platform::FdWait::Ready) break;
        wake_.Consume();
        // Held back while a command has the channel; what goes out afterwards is the newest frame.
        if (!WaitWhileCommandRuns(exit)) break;
        {
            std::lock_guard lock(mutex_);
            if (!hasPending_) continue;
            frame.swap(pending_);
            pending_.clear();
            hasPending_ = false;
        }
        const uint64_t sentAt = platform::MonotonicUs();
        const uint64_t droppedBefore = channel_.DroppedLightChunks();
        const int r = send_ ? send_(channel_, frame) : channel_.StreamLightFrame(frame.data(), frame.size());
        // A command that came mid-frame left part of it unsent: unless a newer frame is
        // waiting, send this one again once the command is done.
        const bool cut = channel_.DroppedLightChunks() != droppedBefore;
        bool resend = false;
        {
            std::lock_guard lock(mutex_);
            stats_.lastResult = r;
            if (r == hid::kCmdOk) {
                ++stats_.streamed;
                if (frame == lastStreamed_) ++stats_.repeats;
                else lastStreamed_ = frame;
            } else {
                ++stats_.failed;
            }
            if (cut && r == hid::kCmdOk && !hasPending_) {
                pending_ = frame;
                hasPending_ = true;
                ++stats_.resent;
                resend = true;
            }
        }
        if (resend) wake_.Set();
        if (onStreamed_) onStreamed_(r, frame);
        // A device that did not take the frame gets a rest; a stop cuts the rest short.
        if (r != hid::kCmdOk && backoffMs_ > 0 && ExitWithin(exit, backoffMs_)) break;
        // Never past the wire: the next frame starts a frame's worth of report times later.
        const uint64_t spent = platform::MonotonicUs() - sentAt;
        const uint64_t interval = FrameIntervalUs(frame.size());
        if (interval > spent && ExitWithin(exit, static_cast<int>((interval - spent + 999) / 1000))) break;
    }
}

bool StreamWorker::WaitWhileCommandRuns(const platform::Event& exit) const {
    // Commands are short next to a frame period; a 1 ms poll keeps the wait cheap and cut by exit.
    while (channel_.CommandPending())
        if (ExitWithin(exit, 1)) return false;
    return true;
}

} // namespace devices::threads
