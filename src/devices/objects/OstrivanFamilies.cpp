/*
 * Gives each device family its shared behaviour: it builds the profile, key, macro and lighting
 * panels, keeps the editable key list and the profile in step, and runs device commands on a
 * worker, each inside session.Held, with results posted back to the UI thread. The lighting
 * preview steps the effect engine on the light thread, may stream frames, reads music levels and
 * paints only the changed LED buttons on the UI thread. The per-LED records are shared under
 * recordLock and the custom effect steps under sequenceLock. StopDeviceWork clears alive_ before
 * the threads are joined, so callbacks still waiting for the UI thread do nothing.
 */
#include "devices/objects/OstrivanFamilies.h"

#include "devices/lighting/MusicEffects.h"
#include "music/MusicListener.h"

#include <algorithm>

#include "keycodes/KeyTexts.h"
#include "panels/DeviceProfileUI.h"
#include "panels/KeySetControlUI.h"
#include "panels/LightControlUI.h"
#include "panels/MacroControlUI.h"
#include "platform/Debug.h"
#include "platform/Tick.h"
#include "platform/WindowMessages.h"
#include "ui/Colour.h"
#include "ui/UICustomWidgets.h"
#include "ui/UIManager.h"
#include "ui/UIResource.h"
#include "ui/UIThread.h"

#include <QCoreApplication>

#include <QMetaObject>
#include <algorithm>

namespace devices {

namespace {
constexpr const char* kConfigWriteJob = "config-write";
constexpr const char* kSyncReadJob = "sync-read";
constexpr const char* kProfileWriteJob = "profile-write";
constexpr const char* kPowerPollJob = "power-poll";
} // namespace

// The lighting thread is made by the session from the family's config, and the effect engine is
// bound to the same family.
COstrivanFamilyDevice::COstrivanFamilyDevice(lighting::Family family)
    : lightThread(session.MakeLighting(threads::ConfigFor(family))), engine_(family) {}

COstrivanFamilyDevice::~COstrivanFamilyDevice() { StopDeviceWork(); }

void COstrivanFamilyDevice::StopDeviceWork() {
    // Cleared first: a callback that RunOnUiThread has already posted checks this flag and is
    // dropped instead of touching a device that is being torn down.
    alive_->store(false);
    // Cuts a command that waits on a silent device, then joins every thread.
    session.StopWork();
}

void COstrivanFamilyDevice::BuildFamilyUI() {
    // The base builds the device UI first, so the panels looked up below already exist; the select
    // panel is bound only once, and only when a layout file is named.
    COstrivanUSBDevice::BuildDeviceUI();
    if (!selectPanel && !layoutFile.empty()) BindSelectPanel(FindSelectPanel(this));
    InitProfilePanel();
    InitKeyPanels();
    // The lighting panel lists the family's effects, named by the default-data files.
    LoadMacroAndLightLists();
    if (panels::CLightControlUI* lc = LightPanel()) {
        lc->SetLightKind(kind);
        std::vector<int> visible(defaultLightVisible.begin(), defaultLightVisible.end());
        lc->InitModes(defaultLightNames, visible, 4, 4);
        // Music is added after the effects named by the default-data files.
        lc->AddMusicMode();
    }
}

void COstrivanFamilyDevice::InitKeyPanels() {
    if (panels::CMacroControlUI* editor = MacroPanel()) {
        editor->SetFolder(DeviceDataFolder());
        editor->LoadList();
        // The first macro's steps show from the start.
        if (!editor->MacroNames().empty()) editor->SelectMacro(0);
    }
    if (panels::CKeySetControlUI* keys = KeyPanel()) {
        keys->BindControls();
        keys->SetDeviceKind(kind);
        // The macro names come from the list file that MacroListFile names, so a family that
        // overrides it gets its own list in the key panel.
        FillNameLists(MacroListFile());
        keys->SetMacroNames(macroNames);
    }
}

void COstrivanFamilyDevice::SelectKey(int key) {
    std::vector<profiles::KeyAssignment>* list = EditableKeyList();
    // With no list or an index out of range nothing changes, not even the base's selection.
    if (!list || key < 0 || static_cast<size_t>(key) >= list->size()) return;
    COstrivanUSBDevice::SelectKey(key);
    if (panels::CKeySetControlUI* panel = KeyPanel()) panel->SetKey((*list)[static_cast<size_t>(key)]);
    // Exactly one button, the one at the chosen index, ends up selected; every other one is
    // cleared.
    for (size_t i = 0; i < keyButtons.size(); ++i)
        if (auto* b = ui::ControlCast<ui::CDeviceKeyButtonUI>(keyButtons[i], "DeviceKeyButton"))
            b->SetSelected(static_cast<int>(i) == key);
}

bool COstrivanFamilyDevice::ApplyKeyAssignment() {
    std::vector<profiles::KeyAssignment>* list = EditableKeyList();
    panels::CKeySetControlUI* panel = KeyPanel();
    // Returns false and leaves the list alone when there is no list or panel, the panel has no
    // key, or the selected index is outside the list.
    if (!list || !panel || !panel->HasKey() || selectedKey < 0 || static_cast<size_t>(selectedKey) >= list->size())
        return false;
    const profiles::KeyAssignment read = panel->ReadAssignment();
    // Picking the keyboard-key page before pressing a key keeps the key's old function.
    if (keycodes::WaitsForKey(read.current)) return false;
    (*list)[static_cast<size_t>(selectedKey)] = read;
    // The whole list goes to the profile, then the key texts are redrawn from it.
    StoreKeyList();
    RefreshKeyTexts();
    return true;
}

void COstrivanFamilyDevice::OnLanguageChanged() {
    if (panels::CKeySetControlUI* keys = KeyPanel()) keys->RefreshTexts();
    if (panels::CMacroControlUI* editor = MacroPanel()) editor->RefreshTexts();
    RefreshKeyTexts();
}

std::string COstrivanFamilyDevice::LanguageText(const std::string& key) {
    // An empty key yields an empty string without asking the resource manager.
    return key.empty() ? std::string() : ui::CResourceManager::GetInstance().GetText(key);
}

std::optional<std::string> COstrivanFamilyDevice::KeyFunctionText(const profiles::KeyHalf& h,
                                                                  keycodes::KeyFamily family) const {
    // The key half's bytes are passed high to low (b2, b1, b0), with the macro names used for
    // macro assignments.
    return keycodes::FunctionText(h.b2, h.b1, h.b0, family, macroNames, &LanguageText);
}

void COstrivanFamilyDevice::StoreKeyList() {
    std::vector<profiles::KeyAssignment>* list = EditableKeyList();
    profiles::CBasicProfiledata* p = Profile();
    // Nothing is stored when either the list or the profile is missing.
    if (list && p) p->SetKeyList(*list);
}

void COstrivanFamilyDevice::OnHookMessage(platform::HookTarget target, bool mouse, uintptr_t wParam, intptr_t lParam) {
    if (target == platform::HookTarget::KeyCapture) {
        panels::CKeySetControlUI* panel = KeyPanel();
        const bool down = wParam == platform::kHookKeyDown || wParam == platform::kHookSysKeyDown;
        // Only key-down and system-key-down messages from the keyboard with a record attached
        // reach the capture; mouse messages and key-ups are dropped here.
        if (!panel || mouse || !down || lParam == 0) return;
        // lParam carries a pointer to the hook's key record; its scan code is cut to 8 bits and
        // bit 0 of its flags is passed on.
        const auto* k = reinterpret_cast<const platform::HookKeyRecord*>(lParam);
        if (panel->CaptureKey(static_cast<uint8_t>(k->scanCode), (k->flags & 1) != 0)) ApplyKeyAssignment();
        return;
    }
    // Every other hook target, mouse messages included, goes to the macro editor.
    if (panels::CMacroControlUI* editor = MacroPanel()) editor->OnHook(target, mouse, wParam, lParam);
}

void COstrivanFamilyDevice::QueueKeysAndMacrosWrite(std::function<void(KeysWriteResult)> done) {
    std::vector<profiles::KeyAssignment>* list = EditableKeyList();
    // Without an editable list nothing is queued and done is never called.
    if (!list) return;
    // The list is copied when the job is queued, so edits made later do not change this write;
    // done runs on the UI thread only while the device is alive.
    QueueCommand("keys-and-macros", [this, keys = *list, done = std::move(done)] {
        const KeysWriteResult result = WriteMacrosAndKeys(keys);
        if (done) RunOnUiThread([done, result] { done(result); });
    });
}

void COstrivanFamilyDevice::InitProfilePanel() {
    panels::CDeviceProfileUI* panel = ProfilePanel();
    if (!panel) return;
    panel->SetDeviceKind(kind);
    panel->SetFolders(DeviceDataFolder(), DefaultDataFile());
    panel->InitProfiles();
    // The family takes the panel's selected profile name only when one is selected.
    if (!panel->GetSelectedProfileId().empty()) SetProfileName(panel->GetSelectedProfileId());
}

void COstrivanFamilyDevice::OnConnected() {
    // The device information is read inside session.Held and the result is recorded for
    // LastConnectResult.
    session.Held([this] { NoteConnect(ReadDeviceInformation()); });
    platform::DebugOut(familyName + " OnConnected " + std::to_string(LastConnectResult()));
}

std::string COstrivanFamilyDevice::GetProfilePath() const {
    // Profile() is non-const, so the const getter casts away const only to reach it.
    auto* self = const_cast<COstrivanFamilyDevice*>(this);
    profiles::CBasicProfiledata* p = self->Profile();
    return p ? p->GetProfilePath() : std::string();
}

void COstrivanFamilyDevice::SaveProfile() {
    if (profiles::CBasicProfiledata* p = Profile()) p->Save();
}

// ------------------------------------------------------------------ commands
void COstrivanFamilyDevice::RunOnUiThread(std::function<void()> fn) {
    // Without a Qt application the call is dropped; otherwise the weak token lets the posted call
    // skip fn once the device is gone or StopDeviceWork has cleared the flag.
    QCoreApplication* app = QCoreApplication::instance();
    if (!app) return;
    std::weak_ptr<std::atomic<bool>> token = alive_;
    ui::PostToThreadOf(app, [token, fn = std::move(fn)] {
        const auto a = token.lock();
        if (a && a->load()) fn();
    });
}

void COstrivanFamilyDevice::QueueCommand(const std::string& key, std::function<void()> job) {
    // Every queued job runs inside session.Held, on the worker.
    commands.Queue(key, [this, job = std::move(job)] { session.Held(job); });
}

void COstrivanFamilyDevice::NoteWrite(const char* what, int result) {
    // Every result is kept, and only a result other than kCmdOk is logged.
    lastWriteResult_ = result;
    if (result != hid::kCmdOk)
        platform::DebugOut(std::string("the ") + familyName + " did not take the " + what + " (result " +
                           std::to_string(result) + ")");
}

void COstrivanFamilyDevice::QueueConfigWrite() {
    // A family whose MakeConfigWrite returns an empty job queues nothing.
    if (threads::CommandWorker::Job write = MakeConfigWrite()) QueueCommand(kConfigWriteJob, std::move(write));
}

void COstrivanFamilyDevice::QueueProfileWrite() {
    // As with the config write, an empty job means no profile write is queued.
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
    // Nothing is queued while disconnected; the six status bytes start zeroed and reach the panel
    // only when the read succeeds.
    if (!IsConnected()) return;
    QueueCommand(kPowerPollJob, [this] {
        std::array<uint8_t, 6> status{};
        if (ReadPowerStatus(status)) RunOnUiThread([this, status] { ShowPowerStatus(status); });
    });
}

// ------------------------------------------------------------------ lighting
void COstrivanFamilyDevice::SetLightInfo(uint32_t first4, uint32_t next4, uint32_t last3) {
    // The base and the profile both take the new light info, so the two keep the same values.
    COstrivanUSBDevice::SetLightInfo(first4, next4, last3);
    if (profiles::CBasicProfiledata* p = Profile()) p->SetLightInfo(first4, next4, last3);
}

int COstrivanFamilyDevice::LoadLightingFromProfile() {
    profiles::CBasicProfiledata* p = Profile();
    // Returns 0 only when there is no profile; otherwise 1.
    if (!p) return 0;
    COstrivanUSBDevice::SetLightInfo(p->GetLightInfo());
    if (LightingFamily() != lighting::Family::Mouse) {
        std::vector<profiles::LightSetting> records = p->GetLightList();
        // Mouse-family devices skip the per-LED records. For the others, the list is cut or padded
        // to lightCount before it is swapped in under recordLock, and the next LED pass starts
        // afresh.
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
    // Runs last, so the light thread gets the mode and speed of the info just loaded.
    PushTiming();
    return 1;
}

void COstrivanFamilyDevice::PushTiming() {
    const profiles::LightSetting s = GetLightInfoRecord();
    lightThread.SetTiming(s.mode, s.speed);
}

bool COstrivanFamilyDevice::LightStep(const threads::LightPass& pass, threads::LightFrame& frame) {
    if (restartEffect_.exchange(false)) {
        // With 0xFF stored, RunEffect sees the mode as newly entered on this step (unless the mode
        // itself is 0xFF), so the engine restarts the effect.
        engineEffect_ = 0xFF;
        resetLedPasses_ = true;
        OnEffectRestart();
    }
    return RunEffect(pass, frame, GetLightInfoRecord(), platform::GetTickCount());
}

bool COstrivanFamilyDevice::RunEffect(const threads::LightPass& pass, threads::LightFrame& frame,
                                      const profiles::LightSetting& record, uint32_t now) {
    const bool entered = record.mode != engineEffect_;
    // The engine hears of a mode change once, on the first step in the new mode.
    if (entered) {
        engineEffect_ = record.mode;
        engine_.OnEffectChanged();
    }
    bool changed = false;
    if (lighting::IsMusicEffect(record.mode)) {
        // Music paints only when a new level arrives; otherwise the frame is left as it was and
        // counts as unchanged.
        if (const std::optional<music::Level> level = NewMusicLevel(entered)) {
            lighting::EffectMusicPulse(frame, *level, record);
            changed = true;
        }
    } else if (pass.sequence) {
        std::lock_guard lock(sequenceLock);
        // Only sequence passes see the custom steps, read under sequenceLock; other passes run
        // with no steps.
        changed = engine_.Run(pass, frame, record, lightSteps, now);
    } else {
        changed = engine_.Run(pass, frame, record, {}, now);
    }
    // Every family but the mouse runs the per-LED passes on each step, and the frame then always
    // counts as changed.
    if (LightingFamily() != lighting::Family::Mouse) {
        std::lock_guard lock(recordLock);
        engine_.RunLedPasses(frame, ledRecords, now, resetLedPasses_.exchange(false));
        changed = true;
    }
    return changed;
}

bool COstrivanFamilyDevice::RunRecordPasses(std::span<lighting::LedEntry> frame, lighting::EffectState& state,
                                            uint32_t nowMs) {
    std::lock_guard lock(recordLock);
    lighting::RunLedPasses(frame, ledRecords, state, nowMs, resetLedPasses_.exchange(false));
    // Reports whether any record is valid, whatever the passes did to the frame.
    return std::any_of(ledRecords.begin(), ledRecords.end(), [](const profiles::LightSetting& r) { return r.valid; });
}

void COstrivanFamilyDevice::RunSequencePass(std::span<lighting::LedEntry> frame, lighting::SequenceState& state,
                                            uint8_t speed, uint32_t nowMs) {
    std::lock_guard lock(sequenceLock);
    lighting::RunLightSequence(frame, lightSteps, state, speed, nowMs);
}

std::optional<music::Level> COstrivanFamilyDevice::NewMusicLevel(bool entered) {
    music::MusicListener& listener = music::Listener();
    const music::Level level = listener.Read();
    // The panel hears of a new source list, choice or state even while the frame stays dark.
    const MusicSeen seen{listener.SourcesVersion(), listener.ChoiceVersion(), level.status};
    // The panel is told when the source list, the choice or the status changes, or when the effect
    // is just entered, even if no new frame follows.
    if (seen != musicSeen_ || entered) {
        musicSeen_ = seen;
        RunOnUiThread([this] { ShowMusicState(); });
    }
    // A level is returned only for a new frame counter or on entering; the same frame read twice
    // gives nothing the second time.
    if (level.frame == musicFrame_ && !entered) return std::nullopt;
    musicFrame_ = level.frame;
    return level;
}

void COstrivanFamilyDevice::ShowMusicState() {
    // Does nothing while the lighting is off or the panel hidden.
    panels::CLightControlUI* lc = IsLightingOn() && IsPanelVisible() ? LightPanel() : nullptr;
    if (!lc) return;
    const bool music = lighting::IsMusicEffect(GetLightInfoRecord().mode);
    const music::MusicListener& listener = music::Listener();
    const music::Status status = listener.Peek().status;
    // Every painted frame comes through here: the panel is told again only of a change.
    const MusicShown shown{lc, music, {listener.SourcesVersion(), listener.ChoiceVersion(), status}};
    if (shown == musicShown_) return;
    musicShown_ = shown;
    // Both flags stay false unless the current effect is music.
    lc->ShowMusicUnheard(music && status == music::Status::NoServer, music && status == music::Status::NoSource);
    if (!music) return;
    std::vector<panels::MusicSourceItem> items;
    for (const music::SourceInfo& s : listener.Sources()) items.push_back({s.name, s.description});
    lc->ShowMusicSources(items, listener.ChosenSource());
}

std::vector<uint8_t> COstrivanFamilyDevice::FrameBytes(const threads::LightFrame& frame) {
    // The family's wire format for a frame; a family may override it.
    return lighting::WireBytes(frame);
}

void COstrivanFamilyDevice::StartLighting() {
    // A second call while the thread runs does nothing.
    if (lightThread.Running()) return;
    lightThread.SetLightCount(lightCount);
    PushTiming();
    if (StreamsFrames()) {
        bool made = false;
        threads::StreamWorker& stream = session.Stream(StreamBackoffMs(), made);
        // The stream is configured only when this call made it, and started only if it is not
        // already running.
        if (made) {
            stream.SetFramePeriodMs(StreamFramePeriodMs());
            ConfigureStream(stream);
        }
        if (!stream.Running()) stream.Start();
    }
    threads::LightingThread::Hooks hooks;
    // Idle while the channel is closed and while another program (or the machine's sleep)
    // has the lighting.
    hooks.channelOpen = [this] { return IsConnected() && IsLightingOn(); };
    // Frames written from outside (the shared effect, an SDK client) are streamed as they are.
    hooks.enrolled = [this] { return IsSyncEnrolled() || IsExternalLight(); };
    hooks.step = [this](const threads::LightPass& pass, threads::LightFrame& frame) { return LightStep(pass, frame); };
    hooks.keyEvent = [this](const threads::KeyEvent& e, threads::LightFrame& frame) { OnLightKeyEvent(e, frame); };
    hooks.wire = [this](const threads::LightFrame& frame) { return FrameBytes(frame); };
    // Pacing and painting on demand: the per-LED records may need every pass; the UI
    // hears of a changed frame (coalesced by the thread) instead of looking every 5 ms.
    hooks.everyPass = [this] {
        std::lock_guard lock(recordLock);
        return lighting::RecordsNeedEveryPass(ledRecords);
    };
    hooks.frameChanged = [this] {
        RunOnUiThread([this] {
            lightThread.NoticeTaken();
            PushLightFrame();
        });
    };
    // The thread gets the stream only if one exists, and shares the key event queue with the sync
    // reader.
    lightThread.Start(std::move(hooks), session.StreamIfAny(), &keyEvents);
}

void COstrivanFamilyDevice::StopThreads() {
    // The sync reader goes first, then the light thread, then the stream.
    session.DetachSyncReader();
    lightThread.Stop();
    if (threads::StreamWorker* stream = session.StreamIfAny()) stream->Stop();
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
    // Posting the sync request is wired only when a Qt application exists; without one the hook
    // stays empty.
    const bool ok = session.AttachSyncReader(path, std::move(hooks));
    // A re-attach (the receiver and the cable swapping) restarts what the detach stopped.
    if (ok && IsConnected() && AnimatesLights()) StartLighting();
    return ok;
}

void COstrivanFamilyDevice::DetachSyncChannel() {
    // Unplugging ends the preview too; the next connect starts it again.
    StopThreads();
    COstrivanUSBDevice::DetachSyncChannel();
}

// Set and read through the light thread, which holds the frame.
void COstrivanFamilyDevice::SetLedValue(int index, uint32_t value) { lightThread.SetLedValue(index, value); }

uint32_t COstrivanFamilyDevice::GetLedValue(int index) const { return lightThread.GetLedValue(index); }

void COstrivanFamilyDevice::PushLightFrame() {
    // No notices while nobody sees the panel; showing it again calls this and turns them back on.
    lightThread.SetNoticesWanted(IsPanelVisible());
    if (!IsLightingOn() || !IsPanelVisible()) return;
    ShowMusicState();
    const uint64_t version = lightThread.FrameVersion();
    // The same frame version is never painted twice.
    if (version == paintedVersion_) return;
    paintedVersion_ = version;
    const threads::LightFrame frame = lightThread.Snapshot();
    recoloured_.clear();
    // Only visible buttons whose colour differs are collected, each colour taking its alpha from
    // the LED's fourth byte; buttons beyond the frame, or LEDs beyond the buttons, are left out.
    for (size_t i = 0; i < frame.size() && i < ledButtons.size(); ++i) {
        ui::CControlUI* b = ledButtons[i];
        if (!b || !b->IsVisible()) continue;
        const ui::UIColor c = ui::WithAlpha(lighting::ButtonColour(frame[i]), frame[i][3]);
        if (b->GetBkColor() != c) recoloured_.emplace_back(b, c);
    }
    ui::SetBkColors(recoloured_); // only the changed keys' area repaints
    bool changed = !recoloured_.empty();
    // The family may paint more for this frame and may set changed even when no button was
    // recoloured.
    PaintFrameExtras(frame, changed);
}

} // namespace devices
