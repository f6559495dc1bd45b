#include "app/SyncLight.h"

#include "devices/objects/OstrivanUSBDevice.h"
#include "devices/threads/ExitWait.h"
#include "music/MusicListener.h"
#include "panels/LightControlUI.h"
#include "platform/Debug.h"
#include "platform/Tick.h"

#include <algorithm>

namespace app {

namespace {
// Frames are written mice first and keyboards last; enrolment copies keyboards first.
constexpr int WriteRank(lighting::Family f) {
    switch (f) {
    case lighting::Family::Mouse: return 0;
    case lighting::Family::Pad: return 1;
    case lighting::Family::Headset: return 2;
    case lighting::Family::Keyboard: return 3;
    }
    return 4;
}
constexpr int EnrolRank(lighting::Family f) {
    switch (f) {
    case lighting::Family::Keyboard: return 0;
    case lighting::Family::Mouse: return 1;
    case lighting::Family::Pad: return 2;
    case lighting::Family::Headset: return 3;
    }
    return 4;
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
    std::lock_guard lock(mutex_);
    settings_ = settings;
}

lighting::SharedLightSettings SharedLightEngine::Settings() const {
    std::lock_guard lock(mutex_);
    return settings_;
}

void SharedLightEngine::Run(const platform::Event& exit) {
    lighting::SharedLightRun run;
    uint32_t counter = 0;
    uint32_t reference = platform::GetTickCount();
    std::vector<devices::COstrivanUSBDevice*> enrolled;
    int waitMs = 1;
    while (!devices::threads::ExitWithin(exit, waitMs)) {
        waitMs = 1;
        enrolled.clear();
        for (const SyncTarget& t : targets_)
            if (t.device->IsConnected() && t.device->IsSyncEnrolled()) enrolled.push_back(t.device);
        if (enrolled.empty()) {
            idle_ = true;
            // Waits on the exit event, so shutting down never waits out the idle second.
            waitMs = kIdleWaitMs;
            continue;
        }
        idle_ = false;
        const uint32_t now = platform::GetTickCount();
        if (now != reference) {
            ++counter;
            reference = now;
        }
        const lighting::SharedLightSettings settings = Settings();
        if (counter >= lighting::SharedStepPeriod(settings)) {
            counter = 0;
            const music::Level level =
                settings.mode == lighting::SharedMode::Music ? music::Listener().Read() : music::Level{};
            const uint32_t value = lighting::SharedStep(settings, run, now, &level);
            for (devices::COstrivanUSBDevice* d : enrolled) d->SetAllLedValues(value);
            ++steps_;
        }
        // The clock only moves on its tick: sleep until then instead of polling.
        waitMs = static_cast<int>(platform::MsToNextTick());
    }
    platform::DebugOut("同步灯光线程设定退出");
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

    lighting::SharedLightSettings settings;
    settings.mode = *mode;
    settings.brightness = record.brightness;
    settings.speed = record.speed;
    settings.direction = record.direction;
    settings.multiColor = record.multiColor;
    settings.colour = {record.red, record.green, record.blue};
    engine.SetSettings(settings);

    for (const SyncTarget& t : Ordered(devices, [](lighting::Family f) { return EnrolRank(f); })) {
        devices::COstrivanUSBDevice* d = t.device;
        if (!d->IsConnected()) continue;
        d->SetSyncEnrolled(true);
        profiles::LightSetting own = record;
        own.mode = lighting::EffectOf(t.family, *mode);
        if (panels::CLightControlUI* lc = d->LightPanel()) lc->ShowLightSetting(own);
        d->SetLightInfo(own);
        d->SaveProfile();
        d->LoadLightingFromProfile();
        // Written off the UI thread, like every other lighting change.
        d->QueueConfigWrite();
    }
    return true;
}

} // namespace app
