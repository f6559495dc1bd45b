#include "app/SyncLight.h"

#include "devices/FamilyDescriptor.h"
#include "devices/objects/OstrivanUSBDevice.h"
#include "devices/threads/ExitWait.h"
#include "music/MusicListener.h"
#include "panels/LightControlUI.h"
#include "platform/Debug.h"
#include "platform/Tick.h"

#include <algorithm>

namespace app {

namespace {
// Frames are written and devices enrolled in the orders the family descriptors give
// (mice first and keyboards last; enrolment copies keyboards first).
int WriteRank(lighting::Family f) {
    const devices::FamilyDescriptor* d = devices::FamilyOfLighting(f);
    return d ? d->syncWriteRank : 99;
}
int EnrolRank(lighting::Family f) {
    const devices::FamilyDescriptor* d = devices::FamilyOfLighting(f);
    return d ? d->syncEnrolRank : 99;
}

std::vector<SyncTarget> Ordered(std::vector<SyncTarget> targets, int (*rank)(lighting::Family)) {
    std::stable_sort(targets.begin(), targets.end(),
                     [rank](const SyncTarget& a, const SyncTarget& b) { return rank(a.family) < rank(b.family); });
    return targets;
}

constexpr int kIdleWaitMs = 1000;
} // namespace

void SharedLightEngine::SetTargets(std::vector<SyncTarget> targets) {
    targets_ = Ordered(std::move(targets), [](lighting::Family f) { return WriteRank(f); });
}

void SharedLightEngine::SetSettings(const lighting::SharedLightSettings& settings) {
    {
        std::lock_guard lock(mutex_);
        settings_ = settings;
    }
    settingsChanged_ = true;
    wake_.Set();
}

lighting::SharedLightSettings SharedLightEngine::Settings() const {
    std::lock_guard lock(mutex_);
    return settings_;
}

void SharedLightEngine::Run(const platform::Event& exit) {
    lighting::SharedLightRun run;
    lighting::SharedPacer pacer;
    pacer.Start(platform::MonotonicUs());
    std::vector<devices::COstrivanUSBDevice*> enrolled, before;
    int waitMs = 1;
    using devices::threads::WakeReason;
    // Sleeps until the next step is due; a stop, new settings or an enrolment wakes it early.
    while (devices::threads::WaitWakeOrExit(exit, wake_, waitMs) != WakeReason::Exit) {
        enrolled.clear();
        for (const SyncTarget& t : targets_)
            // A device whose frames an SDK client sends sits the shared effect out meanwhile.
            if (t.device->IsConnected() && t.device->IsSyncEnrolled() && !t.device->IsExternalLight())
                enrolled.push_back(t.device);
        if (enrolled != before) pacer.Changed();
        before = enrolled;
        if (enrolled.empty()) {
            idle_ = true;
            waitMs = kIdleWaitMs;
            continue;
        }
        idle_ = false;
        if (settingsChanged_.exchange(false)) pacer.Changed();
        const lighting::SharedLightSettings settings = Settings();
        const uint64_t nowUs = platform::MonotonicUs();
        if (pacer.Due(nowUs, settings)) {
            // Only a device that shows its lights keeps the capture open: with the lighting
            // claimed away (or the machine asleep) the capture closes and the frame goes dark.
            const bool heard = settings.mode == lighting::SharedMode::Music &&
                               std::any_of(enrolled.begin(), enrolled.end(),
                                           [](devices::COstrivanUSBDevice* d) { return d->IsLightingOn(); });
            const music::Level level = heard ? music::Listener().Read() : music::Level{};
            const uint32_t value = lighting::SharedStep(settings, run, platform::GetTickCount(), &level);
            writing_ = true;
            for (devices::COstrivanUSBDevice* d : enrolled) d->SetAllLedValues(value);
            ++steps_;
            writing_ = false;
        }
        ++wakeups_;
        const uint64_t waitUs = pacer.WaitUs(platform::MonotonicUs(), settings);
        waitMs = static_cast<int>(std::clamp<uint64_t>((waitUs + 999) / 1000, 1, kIdleWaitMs));
    }
    platform::DebugOut("同步灯光线程设定退出");
}

namespace {
lighting::SharedLightSettings SettingsOf(const profiles::LightSetting& record, lighting::SharedMode mode) {
    lighting::SharedLightSettings settings;
    settings.mode = mode;
    settings.brightness = record.brightness;
    settings.speed = record.speed;
    settings.direction = record.direction;
    settings.multiColor = record.multiColor;
    settings.colour = {record.red, record.green, record.blue};
    return settings;
}

// The device runs `record` in its own effect number and joins the shared effect.
void Enrol(const SyncTarget& t, profiles::LightSetting record, lighting::SharedMode mode) {
    devices::COstrivanUSBDevice* d = t.device;
    d->SetSyncEnrolled(true);
    record.mode = lighting::EffectOf(t.family, mode);
    if (panels::CLightControlUI* lc = d->LightPanel()) lc->ShowLightSetting(record);
    d->SetLightInfo(record);
    d->SaveProfile();
    d->LoadLightingFromProfile();
    // Written off the UI thread, like every other lighting change.
    d->QueueConfigWrite();
}
} // namespace

bool EnrolDevice(const std::vector<SyncTarget>& devices, devices::COstrivanUSBDevice* device, bool on,
                 SharedLightEngine& engine) {
    const auto it =
        std::find_if(devices.begin(), devices.end(), [device](const SyncTarget& t) { return t.device == device; });
    if (it == devices.end() || !device->IsConnected()) return false;
    if (!on) {
        if (!device->IsSyncEnrolled()) return true;
        device->SetSyncEnrolled(false);
        device->LoadLightingFromProfile();
        device->QueueConfigWrite();
        engine.Wake();
        return true;
    }
    if (device->IsSyncEnrolled()) return true;
    // The device takes the lighting of a device already in the shared effect, or gives its own.
    const auto source = std::find_if(devices.begin(), devices.end(), [](const SyncTarget& t) {
        return t.device->IsConnected() && t.device->IsSyncEnrolled();
    });
    const SyncTarget& from = source != devices.end() ? *source : *it;
    const profiles::LightSetting record = from.device->GetLightInfoRecord();
    const std::optional<lighting::SharedMode> mode = lighting::SharedModeOf(from.family, record.mode);
    if (!mode) return false;
    if (source == devices.end()) engine.SetSettings(SettingsOf(record, *mode));
    Enrol(*it, record, *mode);
    engine.Wake();
    return true;
}

bool SyncAllDevices(const std::vector<SyncTarget>& devices, devices::COstrivanUSBDevice* selected,
                    SharedLightEngine& engine) {
    if (!selected) return false;
    const auto from =
        std::find_if(devices.begin(), devices.end(), [selected](const SyncTarget& t) { return t.device == selected; });
    if (from == devices.end()) return false;
    const profiles::LightSetting record = selected->GetLightInfoRecord();
    const std::optional<lighting::SharedMode> mode = lighting::SharedModeOf(from->family, record.mode);
    if (!mode) return false;

    engine.SetSettings(SettingsOf(record, *mode));
    for (const SyncTarget& t : Ordered(devices, [](lighting::Family f) { return EnrolRank(f); }))
        if (t.device->IsConnected()) Enrol(t, record, *mode);
    engine.Wake();
    return true;
}

} // namespace app
