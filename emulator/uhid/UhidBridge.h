#pragma once
// Plugs emulator models into the Linux kernel through /dev/uhid: each model becomes
// one HID device on the USB bus (its report descriptor, vendor, product, version and
// interface number), so the kernel's HID core makes a real /dev/hidrawN for it. Output
// reports written to that node reach the model; its replies and input reports go back
// as kernel input reports. Single-threaded: the owner calls Poll() in its loop, and
// plugs, unplugs and queries the models from that same thread.
#include "emulator/DeviceModel.h"
#include "platform/Event.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace emu::uhid {

// Opens the uhid character device read-write (non-blocking); -1 with errno on failure.
// Tests hand out one end of a SOCK_SEQPACKET pair instead.
using Opener = std::function<int()>;
int OpenDevUhid();

// One step of a timetable: ms after it was scheduled, plug or unplug a device by name.
struct TimetableStep {
    int ms = 0;
    bool plug = false;
    std::string name;
};
// "500:unplug:mouse;1500:plug:mouse". False on any malformed entry (steps then empty).
bool ParseTimetable(const std::string& text, std::vector<TimetableStep>& steps);

class Bridge {
public:
    explicit Bridge(Opener opener = OpenDevUhid);
    ~Bridge(); // every kernel device is destroyed
    Bridge(const Bridge&) = delete;
    Bridge& operator=(const Bridge&) = delete;

    // Adds a model under a name and plugs it. False (error says why) when the name is
    // taken or the kernel device cannot be created; the model is then not kept.
    bool Add(const std::string& name, std::shared_ptr<DeviceModel> model, std::string& error);
    // Creates the kernel device again (the model starts fresh: no open bracket, no faults pending).
    bool Plug(const std::string& name, std::string& error);
    // Destroys the kernel device (UHID_DESTROY): the hidraw node goes, open handles fail.
    bool Unplug(const std::string& name, std::string& error);
    bool IsPlugged(const std::string& name) const;
    std::shared_ptr<DeviceModel> Model(const std::string& name) const;
    std::vector<std::string> Names() const;

    // Plugs and unplugs by the timetable, counted from now; false on an unknown name.
    bool Schedule(const std::vector<TimetableStep>& steps, std::string& error);

    enum class PollResult { Served, TimedOut, Stopped, ExtraReady, Failed };
    // Waits up to timeoutMs (<0: until something happens) for kernel events, due replies,
    // due timetable steps, the stop event or extraFd (the caller's command input, -1 none),
    // and serves what is ready. ExtraReady: extraFd is readable, the caller reads it.
    PollResult Poll(int timeoutMs, const platform::Event* stop = nullptr, int extraFd = -1);

    // What happened, one line each ("plugged mouse", "unplugged mouse: device vanished"),
    // taken by the caller; the program prints them for whoever drives it.
    std::vector<std::string> TakeNotes();

private:
    struct Device;
    Device* Find(const std::string& name) const;
    bool Create(Device& d, std::string& error);
    void Destroy(Device& d, const std::string& why);
    void ServeEvent(Device& d);
    void FlushDue(uint32_t now);
    int NextDueMs(uint32_t now) const;

    Opener opener_;
    std::vector<std::unique_ptr<Device>> devices_;
    std::vector<std::pair<uint32_t, TimetableStep>> timetable_;
    std::vector<std::string> notes_;
    platform::Event wake_; // a model delivered from another thread
    int serial_ = 0;
};

} // namespace emu::uhid
