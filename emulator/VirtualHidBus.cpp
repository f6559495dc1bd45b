/*
 * Serves the emulated device models through the HID handle interface, as if they were HID paths of
 * the OS. The bus keeps one entry per plugged model, each with a fixed instance number. It turns
 * an entry and a collection into a device path, and finds the model again from that path when a
 * handle is opened. Each VirtualHandle attaches to its model as an input sink: the model pushes
 * input reports with a due time into the handle's queue and bumps an eventfd, and Read waits on
 * that eventfd until the front report is due. Output goes straight into the model, and unplugging
 * keeps the entry, so a path keeps its name across a replug.
 */
#include "emulator/VirtualHidBus.h"

#include "emulator/Models.h"
#include "platform/Tick.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <deque>

namespace emu {

namespace {

// Compares case-insensitively and requires equal length, so Find matches a path whatever case the
// caller uses. The unsigned char cast keeps tolower defined for bytes above 0x7F.
bool SameText(const std::string& a, const std::string& b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
           });
}

// One open path. Input reports of its collection queue here (as the HID stack
// buffers them per handle); an eventfd tells a waiting Read that something changed.
class VirtualHandle final : public hid::IHidHandle, public InputSink {
public:
    // If eventfd fails, fd_ is -1, Valid returns false and Open discards the handle.
    VirtualHandle(std::shared_ptr<DeviceModel> model, int collection, bool read, bool write)
        : model_(std::move(model)),
          collection_(collection),
          read_(read),
          write_(write),
          fd_(::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC)) {}

    // Detach runs before the eventfd is closed, because Deliver writes to that descriptor.
    ~VirtualHandle() override {
        model_->Detach(this);
        if (fd_ >= 0) ::close(fd_);
    }

    bool Valid() const { return fd_ >= 0; }

    hid::HidAttributes Attributes() const override {
        const auto& id = model_->Identity();
        return {id.vendorId, id.productId, id.version};
    }
    std::vector<uint8_t> ReportDescriptor() const override { return model_->Interface().descriptor; }
    int CollectionIndex() const override { return collection_; }

    hid::IoResult Read(uint8_t* buffer, size_t length, int timeoutMs, const platform::Event* stop,
                       size_t& transferred) override {
        transferred = 0;
        if (!read_ || !buffer) return hid::IoResult::Failed;
        const uint32_t start = platform::MonotonicMs();
        for (;;) {
            // Each pass drains the eventfd before looking at the queue. A Deliver or Disconnect
            // that lands after the look therefore leaves the counter raised, and the wait below
            // returns at once instead of missing it.
            Drain();
            int waitMs = -1;
            {
                std::lock_guard lock(mutex_);
                if (dead_) return hid::IoResult::Failed;
                const uint32_t now = platform::MonotonicMs();
                if (!queue_.empty()) {
                    const uint32_t due = queue_.front().due;
                    // This due test survives a wrap of the 32-bit millisecond clock: the unsigned
                    // difference, read as signed, is non-negative once now has reached due. Only
                    // the front is checked, so reports always leave in queue order.
                    if (static_cast<int32_t>(now - due) >= 0) {
                        const auto& r = queue_.front().bytes;
                        // A report longer than the buffer is cut to length, and the rest of it is
                        // lost.
                        transferred = std::min(length, r.size());
                        std::memcpy(buffer, r.data(), transferred);
                        queue_.pop_front();
                        return hid::IoResult::Ok;
                    }
                    waitMs = static_cast<int>(due - now);
                }
                // A waitMs of -1 waits without limit. With a timeout, the wait is the sooner of
                // the due time and the time left. For example, with a 100 ms timeout and 30 ms
                // gone: front due in 50 gives a wait of 50; due in 200 gives 70, and the next pass
                // returns TimedOut.
                if (timeoutMs >= 0) {
                    const int left = timeoutMs - static_cast<int>(now - start);
                    if (left <= 0) return hid::IoResult::TimedOut;
                    waitMs = waitMs < 0 ? left : std::min(waitMs, left);
                }
            }
            switch (platform::WaitFdOrStop(fd_, POLLIN, stop, waitMs)) {
            case platform::FdWait::Stopped: return hid::IoResult::Stopped;
            case platform::FdWait::Failed: return hid::IoResult::Failed;
            case platform::FdWait::Ready:
            case platform::FdWait::TimedOut: break; // look again
            }
        }
    }

    hid::IoResult Write(const uint8_t* buffer, size_t length, int /*timeoutMs*/, const platform::Event* stop,
                        size_t& transferred) override {
        transferred = 0;
        if (!write_ || !buffer) return hid::IoResult::Failed;
        // The eventfd is always writable, so this only sees (and consumes) a pending stop,
        // as the poll() before a hidraw write does.
        if (platform::WaitFdOrStop(fd_, POLLOUT, stop, 0) == platform::FdWait::Stopped) return hid::IoResult::Stopped;
        {
            std::lock_guard lock(mutex_);
            if (dead_) return hid::IoResult::Failed;
        }
        // The timeout is not used. If the model refuses the report (unplugged, unknown ID or
        // short, per its declaration), the write fails; an accepted report counts as fully
        // transferred. The handle lock is released before this call, which keeps the
        // model-then-handle lock order that Deliver depends on.
        if (!model_->HandleOutputReport(collection_, buffer, length)) return hid::IoResult::Failed;
        transferred = length;
        return hid::IoResult::Ok;
    }

    // Checks only the disconnect flag, not the read/write mode, before passing the report to the
    // model.
    bool SetOutputReport(const uint8_t* buffer, size_t length) override {
        {
            std::lock_guard lock(mutex_);
            if (dead_) return false;
        }
        return model_->HandleSetOutputReport(collection_, buffer, length);
    }

    // InputSink: called with the model's lock held.
    void Deliver(std::vector<uint8_t> report, uint32_t dueMs) override {
        {
            std::lock_guard lock(mutex_);
            // Reports for a dead handle, or for one opened without read access, are dropped here.
            if (dead_ || !read_) return;
            // A ring of 64 reports per open handle, as hidraw keeps; the oldest goes first.
            if (queue_.size() >= 64) queue_.pop_front();
            queue_.push_back({dueMs, std::move(report)});
        }
        // The signal is sent after the handle lock is released; the waiting Read picks the report
        // up on its next pass.
        Signal();
    }

    // After this, every Read, Write and SetOutputReport on the handle fails. Queued reports are
    // dropped, and a blocked Read is woken so it sees the change.
    void Disconnect() override {
        {
            std::lock_guard lock(mutex_);
            dead_ = true;
            queue_.clear();
        }
        Signal();
    }

private:
    struct Pending {
        uint32_t due;
        std::vector<uint8_t> bytes;
    };

    // The eventfd holds a 64-bit counter: each write adds one, and a read returns the counter and
    // zeroes it. The descriptor is non-blocking, so Drain on a zero counter fails with no effect,
    // and both results are ignored.
    void Signal() {
        const uint64_t one = 1;
        [[maybe_unused]] ssize_t n = ::write(fd_, &one, sizeof one);
    }
    void Drain() {
        uint64_t v;
        [[maybe_unused]] ssize_t n = ::read(fd_, &v, sizeof v);
    }

    std::shared_ptr<DeviceModel> model_;
    const int collection_;
    const bool read_;
    const bool write_;
    const int fd_;
    std::mutex mutex_;
    std::deque<Pending> queue_;
    bool dead_ = false;
};

} // namespace

// The collection suffix appears only on multi-collection interfaces and counts from 1 in two hex
// digits: collection 2 gives "&col03", and the single-collection headset gets none. The instance
// field differs per entry: instance 0 gives 2a1b3c4d and instance 1 gives 2b1c3d4e. The last field
// is the 0-based collection in four hex digits.
std::string VirtualHidBus::MakePath(const DeviceModel& model, uint32_t instance, int collection) {
    const auto& id = model.Identity();
    char col[16] = "";
    if (model.Interface().collections.size() > 1) std::snprintf(col, sizeof col, "&col%02x", collection + 1);
    char path[160];
    std::snprintf(path, sizeof path,
                  "\\\\?\\hid#vid_%04x&pid_%04x&mi_%02x%s#7&%08x&0&%04x#{4d1e55b2-f16f-11cf-88cb-001111000030}",
                  id.vendorId, id.productId, id.interfaceNumber, col, 0x2a1b3c4du + instance * 0x01010101u,
                  static_cast<unsigned>(collection));
    return path;
}

// A model is added only once, matched by pointer, and keeps its instance number; instance numbers
// are never reused. Replug runs outside the bus lock for new and known models alike, so plugging a
// model again brings it back under the same paths.
void VirtualHidBus::Plug(const std::shared_ptr<DeviceModel>& model) {
    if (!model) return;
    {
        std::lock_guard lock(mutex_);
        const bool known =
            std::any_of(entries_.begin(), entries_.end(), [&](const Entry& e) { return e.model == model; });
        if (!known) entries_.push_back({model, nextInstance_++});
    }
    model->Replug();
}

// Only the model's state changes and the entry stays. Find and PathsOf still know its paths, while
// Enumerate and IsPresent skip it.
void VirtualHidBus::Unplug(const std::shared_ptr<DeviceModel>& model) {
    if (model) model->Unplug();
}

// Lists paths for present and absent entries alike, in collection order, so index c is collection
// c. The list is empty for a model that was never plugged.
std::vector<std::string> VirtualHidBus::PathsOf(const DeviceModel& model) const {
    std::lock_guard lock(mutex_);
    std::vector<std::string> paths;
    for (const auto& e : entries_)
        if (e.model.get() == &model)
            for (size_t c = 0; c < model.Interface().collections.size(); ++c)
                paths.push_back(MakePath(model, e.instance, static_cast<int>(c)));
    return paths;
}

std::string VirtualHidBus::PathOf(const DeviceModel& model, int collection) const {
    const auto paths = PathsOf(model);
    // A collection outside the model's range gives an empty string.
    return collection >= 0 && collection < static_cast<int>(paths.size()) ? paths[collection] : std::string();
}

VirtualHidBus::AllFour VirtualHidBus::PlugAllFour() {
    AllFour all{MakeMouse(), MakeKeyboard(), MakeMousePad(), MakeHeadset()};
    Plug(all.mouse);
    Plug(all.keyboard);
    Plug(all.mousePad);
    Plug(all.headset);
    return all;
}

// Always reports success; absent models contribute no paths.
bool VirtualHidBus::Enumerate(std::vector<std::string>& paths) {
    paths.clear();
    std::lock_guard lock(mutex_);
    for (const auto& e : entries_) {
        if (!e.model->Present()) continue;
        for (size_t c = 0; c < e.model->Interface().collections.size(); ++c)
            paths.push_back(MakePath(*e.model, e.instance, static_cast<int>(c)));
    }
    return true;
}

// A linear search that rebuilds every path and compares case-insensitively. It also matches models
// that are currently unplugged.
bool VirtualHidBus::Find(const std::string& path, std::shared_ptr<DeviceModel>& model, int& collection) const {
    std::lock_guard lock(mutex_);
    for (const auto& e : entries_) {
        for (size_t c = 0; c < e.model->Interface().collections.size(); ++c) {
            if (SameText(MakePath(*e.model, e.instance, static_cast<int>(c)), path)) {
                model = e.model;
                collection = static_cast<int>(c);
                return true;
            }
        }
    }
    return false;
}

std::unique_ptr<hid::IHidHandle> VirtualHidBus::Open(const std::string& path, const hid::OpenMode& mode) {
    std::shared_ptr<DeviceModel> model;
    int collection = -1;
    if (!Find(path, model, collection)) return nullptr;
    auto handle = std::make_unique<VirtualHandle>(model, collection, mode.read, mode.write);
    // An unplugged model refuses Attach, and a failed eventfd makes Valid false. In either case
    // the handle is destroyed here and the open fails.
    if (!handle->Valid() || !model->Attach(collection, handle.get())) return nullptr;
    return handle;
}

// Folds each entry's instance number and presence bit into a 64-bit hash, in plug order. The stamp
// changes when a model is first plugged or changes presence, so a caller can compare stamps
// instead of enumerating.
bool VirtualHidBus::PresenceStamp(uint64_t& stamp) {
    std::lock_guard lock(mutex_);
    uint64_t h = 0xcbf29ce484222325ull;
    for (const auto& e : entries_) {
        const uint64_t v = (static_cast<uint64_t>(e.instance) << 1) | (e.model->Present() ? 1u : 0u);
        h = (h ^ v) * 0x100000001b3ull;
    }
    stamp = h;
    return true;
}

// A path counts as present only if some entry still produces it and that entry's model is plugged
// in.
bool VirtualHidBus::IsPresent(const std::string& path) {
    std::shared_ptr<DeviceModel> model;
    int collection = -1;
    return Find(path, model, collection) && model->Present();
}

} // namespace emu
