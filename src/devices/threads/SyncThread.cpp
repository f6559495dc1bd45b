/*
 * Reads input reports from a device's sync interface on a worker thread and sorts each report's
 * first usage into a sync request, a counter tick, a key press or a key release. Attach opens the
 * channel under its ioLock and starts the thread, while Detach joins the reader before closing the
 * channel. Sync requests go to the owner's postSyncRequest hook from the reader thread. Key events
 * go into a bounded KeyEventQueue that another thread drains and that can wake its consumer.
 */
#include "devices/threads/SyncThread.h"

#include "devices/threads/ExitWait.h"
#include "platform/Debug.h"

namespace devices::threads {

namespace {
constexpr int kIdleMs = 100; // closed channel, or a read that failed (device gone)
constexpr size_t kDefaultReportLength = 64;
} // namespace

// The exact usages are tested before the high-byte ranges, so 0x0512 becomes KeyPress and 0x0612
// becomes KeyRelease, while 0x0405 is Other.
SyncUsageKind ClassifySyncUsage(uint16_t usage) {
    if (usage == kUsageSyncRequest) return SyncUsageKind::SyncRequest;
    if (usage == kUsageCounter) return SyncUsageKind::Counter;
    if ((usage & 0xFF00) == 0x0500) return SyncUsageKind::KeyPress;
    if ((usage & 0xFF00) == 0x0600) return SyncUsageKind::KeyRelease;
    return SyncUsageKind::Other;
}

// Only the first entry with a matching report ID is looked at; a button entry with no usages gives
// 0, which ClassifySyncUsage treats as Other.
uint16_t FirstUsage(const std::vector<hid::HidUsageEntry>& entries, uint8_t reportId) {
    for (const auto& e : entries) {
        if (e.reportId != reportId) continue;
        if (!e.isButton) return e.usage;
        return e.usages.empty() ? 0 : e.usages[0];
    }
    return 0;
}

void KeyEventQueue::Push(const KeyEvent& e) {
    {
        std::lock_guard lock(mutex_);
        // When the queue is full the oldest event is dropped, so the newest events are kept: with
        // capacity 256, the 257th push removes the first one.
        if (events_.size() >= capacity_) events_.pop_front();
        events_.push_back(e);
    }
    // The consumer's event is set after the queue lock has been released.
    if (platform::Event* wake = wake_.load()) wake->Set();
}

std::vector<KeyEvent> KeyEventQueue::Drain() {
    std::lock_guard lock(mutex_);
    std::vector<KeyEvent> out(events_.begin(), events_.end());
    events_.clear();
    return out;
}

size_t KeyEventQueue::Size() const {
    std::lock_guard lock(mutex_);
    return events_.size();
}

SyncThread::~SyncThread() { Stop(); }

// Stopping first means an earlier reader no longer uses its channel once channel_ is replaced; the
// stop callback ends the blocking read.
bool SyncThread::Start(CHidChannel& channel, Hooks hooks) {
    Stop();
    channel_ = &channel;
    counter_ = 0;
    return thread_.Start(
        [this, &channel, hooks = std::move(hooks)](const platform::Event& exit) { Run(exit, channel, hooks); },
        [&channel] { channel.hid.SignalStop(); });
}

platform::StopOutcome SyncThread::Stop() {
    if (!thread_.Running()) return platform::StopOutcome::NotStarted;
    const platform::StopOutcome outcome = thread_.Stop(platform::StopLines::DeviceThread);
    // A stop signal the reader never consumed must not fail the channel's next read.
    if (channel_) channel_->hid.stopEvent.Reset();
    return outcome;
}

bool SyncThread::Attach(CHidChannel& channel, const std::string& path, Hooks hooks) {
    if (channel.opened && channel.hid.devicePath != path) Detach(channel);
    if (!channel.opened) {
        std::lock_guard io(channel.ioLock);
        if (!channel.hid.OpenHidDevice(path, hid::kOpenReadWrite)) return false;
        channel.opened = true;
    }
    // A running thread keeps the hooks it was started with, and the new hooks are dropped.
    if (Running()) return true;
    return Start(channel, std::move(hooks));
}

void SyncThread::Detach(CHidChannel& channel) {
    Stop();
    std::lock_guard io(channel.ioLock);
    channel.opened = false;
    channel.hid.CloseHidDevice();
}

void SyncThread::Run(const platform::Event& exit, CHidChannel& channel, const Hooks& hooks) {
    std::vector<uint8_t> report;
    while (!ExitWithin(exit, 1)) {
        if (!channel.opened) {
            if (ExitWithin(exit, kIdleMs)) break;
            continue;
        }
        // A device that reports a zero input length is read with 64-byte buffers.
        const size_t length =
            channel.hid.caps.InputReportByteLength ? channel.hid.caps.InputReportByteLength : kDefaultReportLength;
        report.assign(length, 0);
        size_t n = 0;
        // A timeout of -1 waits with no limit, so only a report, the stop signal or a failure ends
        // the read.
        if (!channel.hid.ReadHidReport(report.data(), report.size(), -1, n) || n == 0) {
            // Stopped, or the interface went away: do not spin on a dead handle.
            if (ExitWithin(exit, kIdleMs)) break;
            continue;
        }
        // Each report is unpacked into a new copy, so the channel's own entry list is never
        // changed.
        std::vector<hid::HidUsageEntry> entries = channel.hid.inputEntries;
        if (!channel.hid.UnpackInputReport(entries, report.data(), n)) continue;
        // Byte 0 holds the report ID.
        const uint16_t usage = FirstUsage(entries, report[0]);
        platform::DebugOut("接收到自动添加设备的同步信息要求  TEST");
        switch (ClassifySyncUsage(usage)) {
        case SyncUsageKind::SyncRequest:
            platform::DebugOut("接收到自动添加设备的同步信息要求");
            if (hooks.postSyncRequest) hooks.postSyncRequest();
            break;
        // The counter wraps from 3 back to 0.
        case SyncUsageKind::Counter: counter_ = (counter_ + 1) % 4; break;
        case SyncUsageKind::KeyPress:
            // The low byte is the key code, so usage 0x0512 pushes key 0x12 with type 1.
            if (hooks.keys) hooks.keys->Push({static_cast<uint8_t>(usage & 0xFF), 1});
            break;
        case SyncUsageKind::KeyRelease:
            if (hooks.keys) hooks.keys->Push({static_cast<uint8_t>(usage & 0xFF), 2});
            break;
        case SyncUsageKind::Other: break;
        }
    }
    platform::DebugOut("MS设备同步线程设定退出");
}

} // namespace devices::threads
