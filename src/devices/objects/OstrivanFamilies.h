#pragma once
// COstrivanFamilyDevice: what every device family shares on top of the device
// base: the lighting hook-up (lighting thread, engine, sequence, per-LED
// records), the painting of frames on the panel's LED buttons, the sync thread
// and the command worker that keeps device I/O off the UI thread. A family
// class adds its profile data, its block and its panel's own controls.
//
#include "devices/objects/OstrivanUSBDevice.h"

#include "devices/lighting/LightEngine.h"
#include "devices/threads/CommandWorker.h"
#include "devices/threads/LightingThread.h"
#include "devices/threads/StreamWorker.h"
#include "devices/threads/SyncThread.h"
#include "keycodes/KeyTexts.h"
#include "music/MusicLevel.h"
#include "profiles/ProfileData.h"

#include <atomic>
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace devices {

class COstrivanFamilyDevice : public COstrivanUSBDevice {
public:
    explicit COstrivanFamilyDevice(lighting::Family family);
    ~COstrivanFamilyDevice() override;

    void BuildDeviceUI() override { BuildFamilyUI(); }
    // The family layouts keep the SelectPanel inside the picture area, not as a direct child.
    virtual void BuildFamilyUI();
    void OnConnected() override;
    void OnSyncRequest() override;
    // The power-status read goes to the command worker; the tile and the window hear of
    // a good read on the UI thread.
    void OnPeriodicPoll() override;
    // The key texts name macros: they follow a macro that was added, renamed or removed.
    void LoadMacroAndLightLists() override {
        FillNameLists(MacroListFile());
        RefreshKeyTexts();
    }
    // The key buttons' tooltips (and the mouse's key list) say what each key does now, in
    // the language shown; a family with assignable keys fills them.
    virtual void RefreshKeyTexts() {}
    // --- keys and macros ---------------------------------------------------------------
    // Shows key `key`'s assignment in the key panel and marks its button.
    void SelectKey(int key) override;
    bool ApplyKeyAssignment() override;
    void StoreKeyList() override;
    void OnLanguageChanged() override;
    void OnHookMessage(platform::HookTarget target, bool mouse, uintptr_t wParam, intptr_t lParam) override;
    void QueueKeysAndMacrosWrite(std::function<void(KeysWriteResult)> done) override;
    virtual std::string MacroListFile() const = 0;
    // Times OnConnected ran (the tile's 500 ms timer after an arrival).
    int ConnectCount() const { return connectCount_; }
    int LastConnectResult() const { return lastConnectResult_; }

    // The family's profile data, kept in the session (null for a family without one yet).
    profiles::CBasicProfiledata* Profile() { return session.Profile(); }
    std::string GetProfilePath() const override;
    void SaveProfile() override;

    // --- lighting ------------------------------------------------------------------
    lighting::Family LightingFamily() const { return lightThread.GetFamily(); }
    void SetLightInfo(uint32_t first4, uint32_t next4, uint32_t last3) override;
    using COstrivanUSBDevice::SetLightInfo;
    // The profile's lighting record, per-LED records and user sequence into the
    // working copies and the lighting thread.
    int LoadLightingFromProfile() override;
    void SetLedValue(int index, uint32_t value) override;
    void SetAllLedValues(uint32_t value) override { lightThread.FillFrame(value); }
    void SetLedValues(const std::vector<uint32_t>& values) override { lightThread.SetLedValues(values); }
    void RestartEffect() override { restartEffect_ = true; }
    uint32_t GetLedValue(int index) const override;
    void EffectOff() override { lightThread.ClearFrame(); }
    // Shows the newest frame on the LED buttons, repainting only what changed and
    // only while the panel is visible.
    void PushLightFrame() override;
    bool LightingRunning() const { return lightThread.Running(); }
    uint64_t LightingSteps() const { return lightThread.EffectSteps(); }
    // Passes the lighting thread computed (it counts none while it idles).
    uint64_t LightingPasses() const { return lightThread.Passes(); }
    // What the lighting thread and the stream did (wake-ups, frames computed, sent, ...).
    threads::LightingThread::Counters LightingCounters() const { return lightThread.GetCounters(); }
    threads::StreamStats StreamCounters() const {
        const threads::StreamWorker* stream = session.StreamIfAny();
        return stream ? stream->Stats() : threads::StreamStats{};
    }
    bool SyncRunning() const { return syncThread.Running(); }
    bool AttachSyncChannel(const std::string& path) override;
    void DetachSyncChannel() override;

    // --- device I/O off the UI thread -------------------------------------------------
    void QueueConfigWrite() override;
    void QueueProfileWrite() override;
    // True while a queued write or read-back waits or runs.
    bool CommandsPending() const { return commands.Pending(); }
    // The result of the last write the worker sent (a command result; kCmdOk when it went in).
    int LastWriteResult() const { return lastWriteResult_.load(); }

protected:
    // The configuration write a change queues, with the values taken now (on the UI
    // thread); empty for a family that writes no block.
    virtual threads::CommandWorker::Job MakeConfigWrite() { return {}; }
    // Everything a newly chosen profile writes (the block, and macros and key map where
    // the family has them), with the values taken now.
    virtual threads::CommandWorker::Job MakeProfileWrite() { return MakeConfigWrite(); }
    // The page's profile bar: kind, folders, the family's list; the chosen profile's
    // ID becomes this device's profile name.
    void InitProfilePanel();
    // The key panel and the macro editor of the page, bound to this device's macros.
    void InitKeyPanels();
    // Writes the macros and, when they went in, the key list; how the whole write ended.
    virtual KeysWriteResult WriteMacrosAndKeys(const std::vector<profiles::KeyAssignment>& /*keys*/) { return {}; }
    // The read-back of a sync request: runs on the command worker and returns
    // what is left to do on the UI thread (empty when the read failed).
    virtual std::function<std::function<void()>()> MakeSyncRead() { return {}; }
    // The effect work of one lighting pass on the thread's working frame; true when the frame
    // changed. The default runs the shared engine (the mouse, the pad and the headset).
    virtual bool RunEffect(const threads::LightPass& pass, threads::LightFrame& frame,
                           const profiles::LightSetting& record, uint32_t nowMs);
    // For a family's own RunEffect: the per-LED records' passes over state (the records'
    // lock held), and one pass of the user sequence (the sequence's lock held).
    // True when any LED has a record of its own (the frame then changes on every pass).
    bool RunRecordPasses(std::span<lighting::LedEntry> frame, lighting::EffectState& state, uint32_t nowMs);
    void RunSequencePass(std::span<lighting::LedEntry> frame, lighting::SequenceState& state, uint8_t speed,
                         uint32_t nowMs);
    // The family's own effect state starts over (lighting thread, after RestartEffect).
    virtual void OnEffectRestart() {}
    // The music level when the analysis moved on since the last call, or at once when the
    // effect just became music; on the lighting thread. Reading keeps the capture open.
    std::optional<music::Level> NewMusicLevel(bool entered);
    // The music's state and source list in the lighting panel (UI thread).
    void ShowMusicState();
    // A key event the device reported, on the lighting thread (reactive effects).
    virtual void OnLightKeyEvent(const threads::KeyEvent& /*event*/, threads::LightFrame& /*frame*/) {}
    // The bytes streamed for a frame (default: every LED in frame order).
    virtual std::vector<uint8_t> FrameBytes(const threads::LightFrame& frame);
    // Beyond the LED buttons (the mouse's logo); sets changed when it repainted.
    virtual void PaintFrameExtras(const threads::LightFrame& /*frame*/, bool& /*changed*/) {}
    // The family runs its lighting thread once connected (the others do not animate yet).
    virtual bool AnimatesLights() const { return false; }
    // The family streams its frames to the device (the mouse only shows them).
    virtual bool StreamsFrames() const { return false; }
    // Called once when the stream worker is made, before it starts (the headset's sender).
    virtual void ConfigureStream(threads::StreamWorker& /*stream*/) {}
    // The device is sent at most one frame per period (the tile's 5 ms frame timer).
    virtual int StreamFramePeriodMs() const { return 5; }
    // Rest after a frame the device did not take.
    virtual int StreamBackoffMs() const { return threads::kStreamBackoffMs; }
    // 1002 waits this long after the device switched profile by itself.
    virtual unsigned SyncRequestDelayMs() const { return 500; }

    // The language's text of a key as the page shows it now ("" for no key).
    static std::string LanguageText(const std::string& key);
    // What assignment h does, in words (nothing when the key's text should stay as it is).
    std::optional<std::string> KeyFunctionText(const profiles::KeyHalf& h, keycodes::KeyFamily family) const;

    void StartLighting();
    void StopThreads();
    // Ends every thread of the device and the command worker (idempotent). A family
    // whose jobs or hooks reach members of its own calls it first in its destructor,
    // before those members go; the base calls it again when it goes.
    void StopDeviceWork();
    // Effect and speed of the lighting record into the lighting thread's pacing.
    void PushTiming();
    // Runs fn on the UI thread later, unless the object is gone by then.
    void RunOnUiThread(std::function<void()> fn);
    // A command on the worker under the command channel's commandLock.
    void QueueCommand(const std::string& key, std::function<void()> job);
    // A queued write's result: kept, and written to the debug log when the device refused it.
    void NoteWrite(const char* what, int result);
    void NoteWrite(const char* what, const KeysWriteResult& r) {
        NoteWrite(what, r.outcome == KeysWrite::Written    ? hid::kCmdOk
                        : r.outcome == KeysWrite::NoAnswer ? r.detail
                                                           : hid::kCmdWriteFailed);
    }
    void NoteConnect(int result) {
        ++connectCount_;
        lastConnectResult_ = result;
    }

    // The threads live in the device's session; the page reaches them here.
    threads::LightingThread& lightThread;
    threads::SyncThread& syncThread = session.SyncReader();
    threads::KeyEventQueue& keyEvents = session.KeyEvents();
    threads::CommandWorker& commands = session.Commands();

private:
    bool LightStep(const threads::LightPass& pass, threads::LightFrame& frame);

    lighting::LightingEngine engine_;
    uint8_t engineEffect_ = 0xFF; // lighting thread only
    uint32_t musicFrame_ = 0; // lighting thread only: the analysis frame last shown
    // Lighting thread only: the music's source list, choice and state the panel was last told of.
    struct MusicSeen {
        uint64_t sources = 0, choice = 0;
        music::Status status = music::Status::Off;
        bool operator==(const MusicSeen&) const = default;
    };
    MusicSeen musicSeen_;
    // UI thread: what the light panel was last told of the music, so painted frames skip it.
    struct MusicShown {
        const void* panel = nullptr;
        bool music = false;
        MusicSeen seen;
        bool operator==(const MusicShown&) const = default;
    };
    MusicShown musicShown_;
    std::atomic<bool> resetLedPasses_{true}; // the per-LED passes start over on the next step
    std::atomic<bool> restartEffect_{false}; // the effect starts over on the next step
    uint64_t paintedVersion_ = ~uint64_t{0}; // UI thread only
    std::vector<std::pair<ui::CControlUI*, ui::UIColor>> recoloured_; // a frame's new key colours, UI thread only
    std::atomic<int> lastWriteResult_{hid::kCmdOk};
    int connectCount_ = 0;
    int lastConnectResult_ = 0;
    // Cleared when the object goes, so work posted to the UI thread finds nothing.
    std::shared_ptr<std::atomic<bool>> alive_ = std::make_shared<std::atomic<bool>>(true);
};

} // namespace devices
