#pragma once
// "Same mode" lighting: the selected device's lighting copied to every
// connected device, and the engine that then writes one shared colour per step
// into every LED of every enrolled device. The devices' own threads send the
// frames; an enrolled device's own effect stands still meanwhile.
#include "devices/lighting/SharedLight.h"
#include "platform/Event.h"

#include <atomic>
#include <cstdint>
#include <mutex>
#include <vector>

namespace devices {
class COstrivanUSBDevice;
}

namespace app {

struct SyncTarget {
    lighting::Family family = lighting::Family::Mouse;
    devices::COstrivanUSBDevice* device = nullptr;
};

class SharedLightEngine {
public:
    // The devices the engine may write; set before the thread starts, never changed after.
    void SetTargets(std::vector<SyncTarget> targets);
    void SetSettings(const lighting::SharedLightSettings& settings);
    lighting::SharedLightSettings Settings() const;

    // The thread's body: sleeps until the next step is due by the clock while a device
    // is enrolled and its channel open (a still effect: until something changes), idles
    // while none is; exit, new settings and Wake() cut every wait.
    void Run(const platform::Event& exit);
    // An enrolment changed: look at the devices now rather than at the next step.
    void Wake() { wake_.Set(); }
    // Times the thread woke while devices were enrolled (the bench reads it).
    uint64_t Wakeups() const { return wakeups_.load(); }

    // Steps written so far, and whether the last pass found nothing to write.
    uint64_t Steps() const { return steps_.load(); }
    // True while a step is being written into the devices (some may show it, some not yet).
    bool Writing() const { return writing_.load(); }
    bool Idle() const { return idle_.load(); }

private:
    std::vector<SyncTarget> targets_; // in the order the frames are written
    mutable std::mutex mutex_; // guards settings_; a leaf: nothing is called while held
    lighting::SharedLightSettings settings_;
    std::atomic<uint64_t> steps_{0};
    std::atomic<bool> writing_{false};
    std::atomic<bool> idle_{true};
    std::atomic<bool> settingsChanged_{false};
    std::atomic<uint64_t> wakeups_{0};
    platform::Event wake_{false, false}; // auto-reset
};

// Copies the selected device's lighting record to every connected device (each in
// its own family's effect number), enrols them and sets the shared effect. False,
// with nothing changed, when there is no selected device or its effect has no
// shared mode.
bool SyncAllDevices(const std::vector<SyncTarget>& devices, devices::COstrivanUSBDevice* selected,
                    SharedLightEngine& engine);

// The tile's "sync lighting" box. on: puts `device` into the shared effect that runs, or
// starts one from the device's own lighting when none runs; false, with nothing changed,
// when the device is not connected or its effect has no shared mode. off: takes it out,
// and its own lighting runs again.
bool EnrolDevice(const std::vector<SyncTarget>& devices, devices::COstrivanUSBDevice* device, bool on,
                 SharedLightEngine& engine);

} // namespace app
