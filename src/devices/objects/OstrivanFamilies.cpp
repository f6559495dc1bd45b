#include "devices/objects/OstrivanFamilies.h"

#include "panels/DeviceProfileUI.h"
#include "platform/Debug.h"
#include "platform/Tick.h"
#include "platform/WindowMessages.h"
#include "ui/Colour.h"
#include "ui/UIManager.h"
#include "ui/UIThread.h"

#include <QCoreApplication>
#include <QMetaObject>

namespace devices {

namespace {
constexpr const char* kConfigWriteJob = "config-write";
constexpr const char* kSyncReadJob = "sync-read";
constexpr const char* kProfileWriteJob = "profile-write";
constexpr const char* kPowerPollJob = "power-poll";
} // namespace

COstrivanFamilyDevice::COstrivanFamilyDevice(lighting::Family family)
    : lightThread(threads::ConfigFor(family)), commands([this] { commandChannel.hid.SignalStop(); }), engine_(family) {}

COstrivanFamilyDevice::~COstrivanFamilyDevice() { StopDeviceWork(); }

void COstrivanFamilyDevice::StopDeviceWork() {
    alive_->store(false);
    StopThreads();
    // Cuts a command that waits on a silent device, then joins the worker.
    commands.Stop();
}

void COstrivanFamilyDevice::BuildFamilyUI() {
    COstrivanUSBDevice::BuildDeviceUI();
    if (!selectPanel && !layoutFile.empty()) BindSelectPanel(FindSelectPanel(this));
    InitProfilePanel();
}

void COstrivanFamilyDevice::InitProfilePanel() {
    panels::CDeviceProfileUI* panel = ProfilePanel();
    if (!panel) return;
    panel->SetDeviceKind(kind);
    panel->SetFolders(DeviceDataFolder(), DefaultDataFile());
    panel->InitProfiles();
    if (!panel->GetSelectedProfileId().empty()) SetProfileName(panel->GetSelectedProfileId());
}

void COstrivanFamilyDevice::OnConnected() {
    CHidChannel::CommandHold hold(commandChannel);
    NoteConnect(ReadDeviceInformation());
    platform::DebugOut(familyName + " OnConnected " + std::to_string(LastConnectResult()));
}

std::string COstrivanFamilyDevice::GetProfilePath() const {
    auto* self = const_cast<COstrivanFamilyDevice*>(this);
    profiles::CBasicProfiledata* p = self->Profile();
    return p ? p->GetProfilePath() : std::string();
}

void COstrivanFamilyDevice::SaveProfile() {
    if (profiles::CBasicProfiledata* p = Profile()) p->Save();
}

// ------------------------------------------------------------------ commands
void COstrivanFamilyDevice::RunOnUiThread(std::function<void()> fn) {
    QCoreApplication* app = QCoreApplication::instance();
    if (!app) return;
    std::weak_ptr<std::atomic<bool>> token = alive_;
    ui::PostToThreadOf(app, [token, fn = std::move(fn)] {
        const auto a = token.lock();
        if (a && a->load()) fn();
    });
}

void COstrivanFamilyDevice::QueueCommand(const std::string& key, std::function<void()> job) {
    commands.Queue(key, [this, job = std::move(job)] {
        CHidChannel::CommandHold hold(commandChannel);
        job();
    });
}

void COstrivanFamilyDevice::QueueConfigWrite() {
    if (threads::CommandWorker::Job write = MakeConfigWrite()) QueueCommand(kConfigWriteJob, std::move(write));
}

void COstrivanFamilyDevice::QueueProfileWrite() {
    if (threads::CommandWorker::Job write = MakeProfileWrite()) QueueCommand(kProfileWriteJob, std::move(write));
}

void COstrivanFamilyDevice::OnSyncRequest() {
    // A profile change made on the device ends its part in a shared effect.
    syncEnrolled = 0;
    auto read = MakeSyncRead();
    if (!read) return;
    QueueCommand(kSyncReadJob, [this, read = std::move(read)] {
        // A failed read changes nothing; a good one is taken in on the UI thread.
        if (std::function<void()> apply = read()) RunOnUiThread(std::move(apply));
    });
}

void COstrivanFamilyDevice::OnPeriodicPoll() {
    if (!commandChannel.opened) return;
    QueueCommand(kPowerPollJob, [this] {
        std::array<uint8_t, 6> status{};
        if (ReadPowerStatus(status)) RunOnUiThread([this, status] { ShowPowerStatus(status); });
    });
}

// ------------------------------------------------------------------ lighting
void COstrivanFamilyDevice::SetLightInfo(uint32_t first4, uint32_t next4, uint32_t last3) {
    COstrivanUSBDevice::SetLightInfo(first4, next4, last3);
    if (profiles::CBasicProfiledata* p = Profile()) p->SetLightInfo(first4, next4, last3);
}

int COstrivanFamilyDevice::LoadLightingFromProfile() {
    profiles::CBasicProfiledata* p = Profile();
    if (!p) return 0;
    COstrivanUSBDevice::SetLightInfo(p->GetLightInfo());
    if (LightingFamily() != lighting::Family::Mouse) {
        std::vector<profiles::LightSetting> records = p->GetLightList();
        records.resize(static_cast<size_t>(lightCount));
        std::lock_guard lock(recordLock);
        ledRecords = std::move(records);
        resetLedPasses_ = true;
    }
    if (!p->GetLightConfigPath().empty()) p->LoadLightConfig(p->GetLightConfigPath());
    std::vector<profiles::LedEffectStep> steps = p->GetCustomEffects();
    {
        std::lock_guard lock(sequenceLock);
        lightSteps = std::move(steps);
    }
    PushTiming();
    return 1;
}

void COstrivanFamilyDevice::PushTiming() {
    const profiles::LightSetting s = GetLightInfoRecord();
    lightThread.SetTiming(s.mode, s.speed);
}

bool COstrivanFamilyDevice::LightStep(const threads::LightPass& pass, threads::LightFrame& frame) {
    const profiles::LightSetting record = GetLightInfoRecord();
    if (record.mode != engineEffect_) {
        engineEffect_ = record.mode;
        engine_.OnEffectChanged();
    }
    const uint32_t now = platform::GetTickCount();
    bool changed = false;
    if (pass.sequence) {
        std::lock_guard lock(sequenceLock);
        changed = engine_.Run(pass, frame, record, lightSteps, now);
    } else {
        changed = engine_.Run(pass, frame, record, {}, now);
    }
    if (LightingFamily() != lighting::Family::Mouse) {
        std::lock_guard lock(recordLock);
        engine_.RunLedPasses(frame, ledRecords, now, resetLedPasses_.exchange(false));
        changed = true;
    }
    return changed;
}

void COstrivanFamilyDevice::StartLighting() {
    if (lightThread.Running()) return;
    lightThread.SetLightCount(lightCount);
    PushTiming();
    if (StreamsFrames()) {
        if (!stream) {
            stream = std::make_unique<threads::StreamWorker>(commandChannel, StreamBackoffMs());
            stream->SetFramePeriodMs(StreamFramePeriodMs());
            ConfigureStream(*stream);
        }
        if (!stream->Running()) stream->Start();
    }
    threads::LightingThread::Hooks hooks;
    // Idle while the channel is closed and while another program (or the machine's sleep)
    // has the lighting.
    hooks.channelOpen = [this] { return commandChannel.opened.load() && IsLightingOn(); };
    hooks.enrolled = [this] { return IsSyncEnrolled(); };
    hooks.step = [this](const threads::LightPass& pass, threads::LightFrame& frame) { return LightStep(pass, frame); };
    lightThread.Start(std::move(hooks), stream.get(), &keyEvents);
}

void COstrivanFamilyDevice::StopThreads() {
    syncThread.Detach(syncChannel);
    lightThread.Stop();
    if (stream) stream->Stop();
}

bool COstrivanFamilyDevice::AttachSyncChannel(const std::string& path) {
    threads::SyncThread::Hooks hooks;
    hooks.keys = &keyEvents;
    if (QCoreApplication::instance()) {
        // Timers belong to the UI thread: hand the request over and start 1002 there.
        hooks.postSyncRequest = [this] {
            RunOnUiThread([this] { StartTileTimer(platform::kTileTimerSync, SyncRequestDelayMs()); });
        };
    }
    const bool ok = syncThread.Attach(syncChannel, path, std::move(hooks));
    // A re-attach (the receiver and the cable swapping) restarts what the detach stopped.
    if (ok && commandChannel.opened.load() && AnimatesLights()) StartLighting();
    return ok;
}

void COstrivanFamilyDevice::DetachSyncChannel() {
    // Unplugging ends the preview too; the next connect starts it again.
    StopThreads();
    COstrivanUSBDevice::DetachSyncChannel();
}

void COstrivanFamilyDevice::SetLedValue(int index, uint32_t value) { lightThread.SetLedValue(index, value); }

uint32_t COstrivanFamilyDevice::GetLedValue(int index) const { return lightThread.GetLedValue(index); }

void COstrivanFamilyDevice::PushLightFrame() {
    if (!IsLightingOn() || !IsPanelVisible()) return;
    const uint64_t version = lightThread.FrameVersion();
    if (version == paintedVersion_) return;
    paintedVersion_ = version;
    const threads::LightFrame frame = lightThread.Snapshot();
    bool changed = false;
    for (size_t i = 0; i < frame.size() && i < ledButtons.size(); ++i) {
        ui::CControlUI* b = ledButtons[i];
        if (!b || !b->IsVisible()) continue;
        const ui::UIColor c = ui::WithAlpha(lighting::ButtonColour(frame[i]), frame[i][3]);
        if (b->GetBkColor() == c) continue;
        b->SetBkColor(c); // repaints that button only
        changed = true;
    }
    PaintFrameExtras(frame, changed);
}

// ------------------------------------------------------------------ families
void* COstrivanKeyboardDevice::GetInterface(std::string_view name) {
    if (ui::EqualsNoCase(name, "OstrivanKeyboardDevice")) return this;
    return COstrivanFamilyDevice::GetInterface(name);
}

} // namespace devices
