/*
 * Bridges emulator models to the kernel through uhid. Add or Plug opens a descriptor through the
 * opener, attaches the Device as the model's sink for every collection and writes a CREATE2 event;
 * Destroy detaches, writes DESTROY and closes. Poll is the one loop: it waits on the wake event,
 * the stop event, the caller's descriptor and every plugged device, and hands readable devices to
 * ServeEvent. After that, FlushDue writes replies whose due tick has passed, and due timetable
 * steps run Plug or Unplug. Models may deliver from other threads; a Device's mutex guards only
 * its queue and vanished flag, and everything else runs on the polling thread.
 */
#include "emulator/uhid/UhidBridge.h"

#include "platform/Tick.h"

#include <fcntl.h>
#include <linux/uhid.h>
#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <deque>
#include <mutex>
#include <sstream>
#include <utility>

namespace emu::uhid {

namespace {

// The kernel reads only as much of an event as its type needs, so writes stop at the
// end of the part that matters.
constexpr size_t kTypeSize = sizeof(uint32_t);

// Loops only to retry a write interrupted by a signal. A short write or any other error returns
// false, with errno left for the caller's message.
bool WriteEvent(int fd, const uhid_event& ev, size_t size) {
    for (;;) {
        const ssize_t n = ::write(fd, &ev, size);
        if (n == static_cast<ssize_t>(size)) return true;
        if (n < 0 && errno == EINTR) continue;
        return false;
    }
}

// Copies at most capacity - 1 bytes and always ends with a NUL, cutting longer text; e.g. capacity
// 4 and "mouse" give "mou". Capacity must be at least 1.
void CopyText(uint8_t* out, size_t capacity, const std::string& text) {
    const size_t n = std::min(text.size(), capacity - 1);
    std::memcpy(out, text.data(), n);
    out[n] = 0;
}

// Compares millisecond ticks safely across the 32-bit wrap by reading the difference as signed;
// e.g. now 5 and due 0xFFFFFFFE differ by 7, so the item is due.
bool Due(uint32_t now, uint32_t due) { return static_cast<int32_t>(now - due) >= 0; }

// Milliseconds left until due, or 0 once it has passed; e.g. now 1000 and due 1250 give 250.
int UntilMs(uint32_t now, uint32_t due) { return Due(now, due) ? 0 : static_cast<int>(due - now); }

} // namespace

// Non-blocking, so ServeEvent can drain reads until EAGAIN; close-on-exec keeps the descriptor out
// of child processes.
int OpenDevUhid() { return ::open("/dev/uhid", O_RDWR | O_NONBLOCK | O_CLOEXEC); }

// Each entry is split on its first two ':' into time, action and name, so a name may itself hold
// ':'. Empty entries from doubled or trailing ';' are skipped, so empty text gives no steps and
// true. Results collect in a local vector and are moved out only at the end, so steps stays
// cleared on any failure.
bool ParseTimetable(const std::string& text, std::vector<TimetableStep>& steps) {
    steps.clear();
    std::vector<TimetableStep> out;
    std::stringstream in(text);
    std::string entry;
    while (std::getline(in, entry, ';')) {
        if (entry.empty()) continue;
        const size_t a = entry.find(':');
        const size_t b = a == std::string::npos ? a : entry.find(':', a + 1);
        // Fewer than two colons, e.g. "500:mouse", rejects the whole text.
        if (b == std::string::npos) return false;
        const std::string when = entry.substr(0, a), action = entry.substr(a + 1, b - a - 1),
                          name = entry.substr(b + 1);
        char* end = nullptr;
        errno = 0;
        const long ms = std::strtol(when.c_str(), &end, 10);
        // The time must be a whole decimal number with nothing after it, from 0 to one day in
        // milliseconds, which also keeps it inside int for the cast below.
        if (when.empty() || *end || errno || ms < 0 || ms > 24L * 3600 * 1000 || name.empty() ||
            (action != "plug" && action != "unplug"))
            return false;
        out.push_back({static_cast<int>(ms), action == "plug", name});
    }
    steps = std::move(out);
    return true;
}

// One model and its kernel device. The model delivers replies here (under its own
// lock, possibly from another thread); Poll() writes them to the kernel once due.
struct Bridge::Device final : InputSink {
    // A report waiting for its due tick; reports queue in delivery order and leave in that order.
    struct Pending {
        std::vector<uint8_t> report;
        uint32_t due;
    };

    Device(std::string n, std::shared_ptr<DeviceModel> m, int num, platform::Event& w)
        : name(std::move(n)), model(std::move(m)), number(num), wake(w) {}

    // Runs on whatever thread the model delivers from. It only queues under the lock and sets the
    // wake event after releasing it, so Poll wakes and FlushDue writes the report.
    void Deliver(std::vector<uint8_t> report, uint32_t dueMs) override {
        {
            std::lock_guard lock(mutex);
            pending.push_back({std::move(report), dueMs});
        }
        wake.Set();
    }
    // Only flags the device here, because fd and notes belong to the polling thread; FlushDue sees
    // the flag and destroys the kernel device.
    void Disconnect() override {
        {
            std::lock_guard lock(mutex);
            vanished = true;
        }
        wake.Set();
    }

    const std::string name;
    const std::shared_ptr<DeviceModel> model;
    const int number; // keeps each device's physical path apart, as USB ports do
    // The owning bridge's shared wake event, so the bridge must outlive the Device.
    platform::Event& wake;
    // The uhid descriptor, -1 while unplugged; every plugged check in the bridge tests it.
    int fd = -1;

    std::mutex mutex; // guards pending and vanished
    std::deque<Pending> pending;
    bool vanished = false;
};

Bridge::Bridge(Opener opener) : opener_(std::move(opener)) {}

// Only plugged devices need a DESTROY; unplugged ones have no descriptor left.
Bridge::~Bridge() {
    for (auto& d : devices_)
        if (d->fd >= 0) Destroy(*d, "bridge closed");
}

// Linear search by name; names are unique because Add refuses duplicates.
Bridge::Device* Bridge::Find(const std::string& name) const {
    for (const auto& d : devices_)
        if (d->name == name) return d.get();
    return nullptr;
}

bool Bridge::Add(const std::string& name, std::shared_ptr<DeviceModel> model, std::string& error) {
    if (name.empty() || !model) {
        error = "no name or no model";
        return false;
    }
    if (Find(name)) {
        error = "a device called " + name + " is already bridged";
        return false;
    }
    // The serial is taken before Create, so each Add gets a distinct number even after a failed
    // Add. On failure the Device, and its hold on the model, is dropped with d.
    auto d = std::make_unique<Device>(name, std::move(model), ++serial_, wake_);
    if (!Create(*d, error)) return false;
    devices_.push_back(std::move(d));
    return true;
}

bool Bridge::Create(Device& d, std::string& error) {
    const ModelIdentity& id = d.model->Identity();
    const std::vector<uint8_t>& rd = d.model->Interface().descriptor;
    // rd_data is a fixed buffer of HID_MAX_DESCRIPTOR_SIZE bytes and the descriptor is copied into
    // it whole, so a longer descriptor is refused.
    if (rd.empty() || rd.size() > HID_MAX_DESCRIPTOR_SIZE) {
        error = "report descriptor of " + d.name + " is empty or too long";
        return false;
    }
    // A missing opener counts as a failed open.
    const int fd = opener_ ? opener_() : -1;
    if (fd < 0) {
        error = std::string("cannot open /dev/uhid: ") + std::strerror(errno) +
                (errno == EACCES   ? " (needs root)"
                 : errno == ENOENT ? " (load the uhid module)"
                                   : "");
        return false;
    }
    {
        // Leftovers from an earlier plug are dropped, so a replug starts with an empty queue and
        // no pending vanish.
        std::lock_guard lock(d.mutex);
        d.pending.clear();
        d.vanished = false;
    }
    // Attach before the kernel sees the device, so no early input report is lost.
    for (int c = 0; c < static_cast<int>(d.model->Interface().collections.size()); ++c) d.model->Attach(c, &d);

    auto ev = std::make_unique<uhid_event>();
    // Zeroing leaves every CREATE2 field not set below at 0.
    std::memset(ev.get(), 0, sizeof *ev);
    ev->type = UHID_CREATE2;
    auto& c = ev->u.create2;
    CopyText(c.name, sizeof c.name, "Zandri emulated " + id.family);
    // usbhid ends the physical path with the interface number; the backend reads it there.
    char phys[64];
    // E.g. number 2 and interface 1 give a path ending in "-2/input1".
    std::snprintf(phys, sizeof phys, "usb-zandri-uhid-%d/input%u", d.number, id.interfaceNumber);
    CopyText(c.phys, sizeof c.phys, phys);
    CopyText(c.uniq, sizeof c.uniq, d.name);
    c.rd_size = static_cast<uint16_t>(rd.size());
    c.bus = BUS_USB;
    c.vendor = id.vendorId;
    c.product = id.productId;
    c.version = id.version;
    std::memcpy(c.rd_data, rd.data(), rd.size());
    // Only the header and the used part of rd_data are written; e.g. a 60-byte descriptor sends
    // the offset of rd_data plus 60 bytes.
    if (!WriteEvent(fd, *ev, offsetof(uhid_event, u.create2.rd_data) + rd.size())) {
        error = std::string("cannot create the kernel device: ") + std::strerror(errno);
        // Undoing the attach leaves the model with no pointer to a Device that is discarded or
        // left unplugged.
        d.model->Detach(&d);
        ::close(fd);
        return false;
    }
    d.fd = fd;
    notes_.push_back("plugged " + d.name);
    return true;
}

void Bridge::Destroy(Device& d, const std::string& why) {
    // Detach comes first so the model stops delivering to this Device before its queue is cleared
    // below.
    d.model->Detach(&d);
    if (d.fd >= 0) {
        uhid_event ev{};
        ev.type = UHID_DESTROY;
        (void)WriteEvent(d.fd, ev, kTypeSize); // closing destroys it as well
        ::close(d.fd);
        d.fd = -1;
    }
    {
        // Clearing vanished as well keeps a later FlushDue from destroying the device a second
        // time.
        std::lock_guard lock(d.mutex);
        d.pending.clear();
        d.vanished = false;
    }
    notes_.push_back("unplugged " + d.name + ": " + why);
}

bool Bridge::Plug(const std::string& name, std::string& error) {
    Device* d = Find(name);
    if (!d) {
        error = "no device called " + name;
        return false;
    }
    if (d->fd >= 0) {
        error = name + " is already plugged";
        return false;
    }
    // The model is reset before the kernel device exists, so the kernel's first report comes from
    // a fresh model.
    d->model->Replug();
    d->model->ClearFaults();
    return Create(*d, error);
}

bool Bridge::Unplug(const std::string& name, std::string& error) {
    Device* d = Find(name);
    if (!d) {
        error = "no device called " + name;
        return false;
    }
    if (d->fd < 0) {
        error = name + " is not plugged";
        return false;
    }
    // The model is told first, and then the kernel device goes.
    d->model->Unplug();
    Destroy(*d, "unplugged on command");
    return true;
}

bool Bridge::IsPlugged(const std::string& name) const {
    const Device* d = Find(name);
    return d && d->fd >= 0;
}

// Returns null for an unknown name.
std::shared_ptr<DeviceModel> Bridge::Model(const std::string& name) const {
    const Device* d = Find(name);
    return d ? d->model : nullptr;
}

std::vector<std::string> Bridge::Names() const {
    std::vector<std::string> names;
    for (const auto& d : devices_) names.push_back(d->name);
    return names;
}

bool Bridge::Schedule(const std::vector<TimetableStep>& steps, std::string& error) {
    // Every name is checked before any step is queued, so one unknown name queues nothing.
    for (const auto& s : steps)
        if (!Find(s.name)) {
            error = "no device called " + s.name;
            return false;
        }
    const uint32_t now = platform::MonotonicMs();
    // Each step is stored with its absolute due tick; repeated calls add to the same timetable.
    for (const auto& s : steps) timetable_.emplace_back(now + static_cast<uint32_t>(s.ms), s);
    // Sorting by distance from now rather than by raw tick keeps the order right across the wrap;
    // e.g. with now 0xFFFFFF00, a step due at 0x10 sorts after one due at 0xFFFFFFF0. stable_sort
    // keeps steps with equal times in the order given.
    std::stable_sort(timetable_.begin(), timetable_.end(),
                     [now](const auto& a, const auto& b) { return a.first - now < b.first - now; });
    return true;
}

// Hands over the notes and leaves the list empty, so each note is taken once.
std::vector<std::string> Bridge::TakeNotes() { return std::exchange(notes_, {}); }

void Bridge::ServeEvent(Device& d) {
    auto ev = std::make_unique<uhid_event>();
    // A burst of output reports is served in one go; the rest waits for the next poll.
    for (int round = 0; round < 256 && d.fd >= 0; ++round) {
        std::memset(ev.get(), 0, sizeof *ev);
        // Each read takes one event into a zeroed buffer, so fields past what the kernel sent read
        // as 0.
        const ssize_t n = ::read(d.fd, ev.get(), sizeof *ev);
        // An interrupted read retries, but it uses up one of the 256 rounds.
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && errno == EAGAIN) return;
        // End of file, a read error, or too few bytes to hold a type ends this kernel device.
        if (n < static_cast<ssize_t>(kTypeSize)) {
            Destroy(d, n < 0 ? std::string("reading /dev/uhid failed: ") + std::strerror(errno) : "uhid closed");
            return;
        }
        switch (ev->type) {
        case UHID_OUTPUT: {
            const size_t size = std::min<size_t>(ev->u.output.size, UHID_DATA_MAX);
            // An empty report has no ID byte to route on.
            if (size == 0) break;
            const uint8_t* data = ev->u.output.data;
            // Route by report ID to the collection that declares it, as the HID stack does.
            const auto& cols = d.model->Interface().collections;
            for (int c = 0; c < static_cast<int>(cols.size()); ++c) {
                const auto& outs = cols[static_cast<size_t>(c)].outputs;
                // The first byte is the report ID. The first collection whose outputs declare it
                // gets the report, and no later collection is tried; an ID that no collection
                // declares is dropped.
                if (std::none_of(outs.begin(), outs.end(), [&](const ReportSpec& r) { return r.id == data[0]; }))
                    continue;
                // The chip LED report is a control-pipe report on the device; hidraw sends
                // both kinds the same way to uhid, so the ID tells them apart.
                if (data[0] == kChipLedReportId) d.model->HandleSetOutputReport(c, data, size);
                else d.model->HandleOutputReport(c, data, size);
                break;
            }
            break;
        }
        case UHID_GET_REPORT: {
            // The models have no feature or readable reports: answer at once so the kernel's
            // requester does not sit out its five-second wait.
            auto reply = std::make_unique<uhid_event>();
            std::memset(reply.get(), 0, sizeof *reply);
            reply->type = UHID_GET_REPORT_REPLY;
            reply->u.get_report_reply.id = ev->u.get_report.id;
            reply->u.get_report_reply.err = EIO;
            (void)WriteEvent(d.fd, *reply, offsetof(uhid_event, u.get_report_reply.data));
            break;
        }
        case UHID_SET_REPORT: {
            bool ok = false;
            // Only output reports can be set; any other type is answered with EIO.
            if (ev->u.set_report.rtype == UHID_OUTPUT_REPORT) {
                const size_t size = std::min<size_t>(ev->u.set_report.size, UHID_DATA_MAX);
                const auto& cols = d.model->Interface().collections;
                // Collections are offered the report in order until one accepts it; an empty
                // report is refused without asking any.
                for (int c = 0; c < static_cast<int>(cols.size()) && !ok && size > 0; ++c)
                    ok = d.model->HandleSetOutputReport(c, ev->u.set_report.data, size);
            }
            uhid_event reply{};
            reply.type = UHID_SET_REPORT_REPLY;
            reply.u.set_report_reply.id = ev->u.set_report.id;
            reply.u.set_report_reply.err = ok ? 0 : EIO;
            (void)WriteEvent(d.fd, reply, kTypeSize + sizeof reply.u.set_report_reply);
            break;
        }
        default: break; // start, stop, open, close: nothing to do
        }
    }
}

void Bridge::FlushDue(uint32_t now) {
    for (auto& d : devices_) {
        // Due reports are moved out under the lock and written after it is released, so a model
        // delivering meanwhile never waits on a kernel write.
        std::vector<std::vector<uint8_t>> ready;
        bool vanished = false;
        {
            std::lock_guard lock(d->mutex);
            // The flag is read in the same locked section that takes the reports, so reports
            // delivered before a vanish still go out before the device is destroyed.
            vanished = d->vanished;
            // Replies leave in order: nothing overtakes one that is not due yet.
            while (!d->pending.empty() && Due(now, d->pending.front().due)) {
                ready.push_back(std::move(d->pending.front().report));
                d->pending.pop_front();
            }
        }
        // An unplugged device drops its due reports here.
        if (d->fd < 0) continue;
        for (const auto& r : ready) {
            auto ev = std::make_unique<uhid_event>();
            ev->type = UHID_INPUT2;
            const size_t size = std::min<size_t>(r.size(), UHID_DATA_MAX);
            ev->u.input2.size = static_cast<uint16_t>(size);
            std::memcpy(ev->u.input2.data, r.data(), size);
            // On a failed write, Destroy clears the queue and the rest of this batch is dropped.
            if (!WriteEvent(d->fd, *ev, offsetof(uhid_event, u.input2.data) + size)) {
                Destroy(*d, std::string("writing /dev/uhid failed: ") + std::strerror(errno));
                break;
            }
        }
        // The model vanished by itself (an unplug after N reports): the kernel device goes too.
        if (vanished && d->fd >= 0) Destroy(*d, "device vanished");
    }
}

// Returns the shortest wait among device queue heads and the timetable head, 0 when a device has
// vanished, or -1 when nothing waits; e.g. heads due in 40 and 15 ms give 15.
int Bridge::NextDueMs(uint32_t now) const {
    int next = -1;
    auto take = [&next](int ms) { next = next < 0 ? ms : std::min(next, ms); };
    for (const auto& d : devices_) {
        std::lock_guard lock(d->mutex);
        if (d->vanished) take(0);
        if (!d->pending.empty()) take(UntilMs(now, d->pending.front().due));
    }
    if (!timetable_.empty()) take(UntilMs(now, timetable_.front().first));
    return next;
}

Bridge::PollResult Bridge::Poll(int timeoutMs, const platform::Event* stop, int extraFd) {
    std::vector<pollfd> fds;
    // The first three entries are fixed (wake, stop, extra), so device k sits at index k + 3; poll
    // ignores an entry whose descriptor is -1.
    fds.push_back({wake_.Fd(), POLLIN, 0});
    fds.push_back({stop ? stop->Fd() : -1, POLLIN, 0});
    fds.push_back({extraFd, POLLIN, 0});
    std::vector<Device*> polled;
    for (auto& d : devices_)
        if (d->fd >= 0) {
            fds.push_back({d->fd, POLLIN, 0});
            polled.push_back(d.get());
        }
    int wait = NextDueMs(platform::MonotonicMs());
    // The wait is the earlier of the next due item and the caller's timeout; e.g. an item due in
    // 30 ms with timeout 100 waits 30, and no due item with timeout -1 blocks.
    if (timeoutMs >= 0) wait = wait < 0 ? timeoutMs : std::min(wait, timeoutMs);
    const int ready = ::poll(fds.data(), fds.size(), wait);
    // An interrupted poll is not a failure; it falls through and serves whatever is due.
    if (ready < 0 && errno != EINTR) return PollResult::Failed;
    // A stop wins over anything else that is ready.
    if (stop && stop->IsSet()) return PollResult::Stopped;
    // Draining the wake event keeps it from reading as ready on every later poll.
    if (fds[0].revents & POLLIN) (void)wake_.Consume();

    bool served = false;
    for (size_t k = 0; k < polled.size(); ++k) {
        const short re = fds[k + 3].revents;
        if (re & POLLIN) {
            ServeEvent(*polled[k]);
            served = true;
        } else if (re & (POLLERR | POLLHUP | POLLNVAL)) {
            Destroy(*polled[k], "uhid closed");
            served = true;
        }
    }
    // The time is read again after serving, so replies queued by the events just served go out in
    // this call if they are already due.
    const uint32_t now = platform::MonotonicMs();
    FlushDue(now);
    // Each due step is removed before it runs. A failing step, e.g. plugging a plugged device,
    // becomes a note instead of stopping the rest.
    while (!timetable_.empty() && Due(now, timetable_.front().first)) {
        const TimetableStep step = timetable_.front().second;
        timetable_.erase(timetable_.begin());
        std::string error;
        const bool ok = step.plug ? Plug(step.name, error) : Unplug(step.name, error);
        if (!ok) notes_.push_back("timetable: " + error);
        served = true;
    }
    // A hang-up or error on extraFd also counts as ready, so the caller's read sees end of file or
    // the error.
    if (extraFd >= 0 && (fds[2].revents & (POLLIN | POLLHUP | POLLERR))) return PollResult::ExtraReady;
    return served || ready > 0 ? PollResult::Served : PollResult::TimedOut;
}

} // namespace emu::uhid
