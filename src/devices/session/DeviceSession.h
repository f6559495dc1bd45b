#pragma once
// A headless session on one attached device: its channels, what it told about
// itself, the threads that talk to it (command worker, lighting, sync reader, frame
// stream), the profile data it runs, and the device sequences a front-end asks for
// (the lighting record, the mouse's configuration, macros and key map). zandrictl
// opens one per command; the window's device page owns one and works through it.
// Includes nothing of the window: no ui/, no panels/, no Qt Widgets.
#include "devices/FamilyDescriptor.h"
#include "devices/keyboard/KeyboardSequences.h"
#include "devices/mouse/MouseSequences.h"
#include "devices/pad/PadBlock.h"
#include "devices/threads/CommandWorker.h"
#include "devices/threads/LightingThread.h"
#include "devices/threads/StreamWorker.h"
#include "devices/threads/SyncThread.h"
#include "hid/HidChannel.h"
#include "hid/ReportProtocol.h"
#include "profiles/KeyList.h"
#include "profiles/ProfileData.h"

#include <array>
#include <atomic>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace devices {

// A value a front-end offers the device, refused before anything is written.
struct Refusal {
    std::string why; // empty: accepted
    explicit operator bool() const { return !why.empty(); }
};

// The DPI a mouse takes as typed: from its lowest (200 or the device's own minimum,
// whichever is higher) to the top of the typed range, as the device tells its step.
struct DpiRange {
    int low;
    int high;
    int step;
};
DpiRange TypedDpiRange(const hid::proto::DeviceInfo& info);
[[nodiscard]] Refusal CheckTypedDpi(int dpi, const hid::proto::DeviceInfo& info);

// What became of a write of macros and keys.
enum class KeysWrite { Written, NoAnswer, SlotUnknown, MacrosTooLarge };
struct KeysWriteResult {
    KeysWrite outcome = KeysWrite::Written;
    int detail = 0; // the command result (NoAnswer) or the steps too many (MacrosTooLarge)
    bool operator==(const KeysWriteResult&) const = default;
};
// What a macro write means for the keys that follow it: Written when they may go (the
// image went in, or there was no list to send), otherwise why nothing more was written.
[[nodiscard]] KeysWriteResult AfterMacros(const mouse::MacroWriteResult& macros);
// The key write's command result as the outcome of the whole write.
[[nodiscard]] KeysWriteResult AfterKeys(int keyWriteResult);

class DeviceSession {
public:
    explicit DeviceSession(const FamilyDescriptor* family = nullptr);
    // Stops the threads first: a job still running must not outlive the channels it uses.
    ~DeviceSession();
    DeviceSession(const DeviceSession&) = delete;
    DeviceSession& operator=(const DeviceSession&) = delete;

    const FamilyDescriptor* Family() const { return family_; }
    void SetFamily(const FamilyDescriptor* family) { family_ = family; }

    CHidChannel& Command() { return command_; }
    CHidChannel& Sync() { return sync_; }
    bool IsOpen() const { return command_.opened.load(); }

    // Opens the command interface at path for reading and writing; false when it cannot.
    [[nodiscard]] bool Open(const std::string& path, bool wireless);
    void Close();

    // The window's open and close: the link type (wireless) stays as the slot set it; a close
    // cuts a read in progress first.
    [[nodiscard]] bool OpenCommand(const std::string& path);
    bool IsWireless() const { return command_.wireless; }
    void SetWireless(bool wireless) { command_.wireless = wireless; }
    // The sync interface (read only), and the reader thread on it.
    [[nodiscard]] bool OpenSync(const std::string& path);
    void CloseSync();
    bool SyncHasPath() const { return !sync_.hid.devicePath.empty(); }
    const std::string& SyncPath() const { return sync_.hid.devicePath; }
    [[nodiscard]] bool AttachSyncReader(const std::string& path, threads::SyncThread::Hooks hooks);
    void DetachSyncReader();
    // fn with the command channel held, so no command of another thread runs meanwhile (the
    // hold is recursive: a sequence fn runs may take it again).
    void Held(const std::function<void()>& fn);

    // The device information (command 0x03), kept for Info().
    [[nodiscard]] int ReadInfo();
    const hid::proto::DeviceInfo& Info() const { return info_; }
    hid::proto::DeviceInfo& MutableInfo() { return info_; }

    // The profile's lighting record (and, on the mouse, the rest of its configuration)
    // as the family's configuration block; the block's other bytes stay as the device holds
    // them. A command result.
    [[nodiscard]] int WriteLightBlock(profiles::CBasicProfiledata& profile);
    // Macros from the family's data folder, then keys over the key map read from the device.
    // previous: the keys the device was last given (to find keys given another function).
    // mustReach: a key whose slot must be found, or nothing is written.
    [[nodiscard]] KeysWriteResult WriteKeysAndMacros(const std::vector<profiles::KeyAssignment>& keys,
                                                     const std::vector<profiles::KeyAssignment>& previous,
                                                     std::optional<size_t> mustReach, const std::string& dataFolder);

    // --- the families' own sequences, each with the command channel held --------------------
    // The power record (6 bytes at 0); false when closed or the read failed.
    [[nodiscard]] bool ReadPowerRecord(std::array<uint8_t, 6>& record);
    [[nodiscard]] int ReadMouseAtConnect(mouse::MouseDeviceState& state);
    [[nodiscard]] bool ReadMouseBlock(mouse::MouseDeviceState& state, uint8_t& active, mouse::MouseReadBack& out);
    [[nodiscard]] int WriteMouseConfig(const mouse::MouseConfigValues& values, int profile, int active, int width);
    [[nodiscard]] int WriteMouseKeys(mouse::MouseDeviceState& state, int bank,
                                     const std::vector<profiles::KeyAssignment>& keys);
    // The macro image from folder (state keeps what the device told about its memory).
    [[nodiscard]] KeysWriteResult WriteMacros(mouse::MouseDeviceState& state, const std::string& folder);
    // Macros, then the mouse's keys once the image went in (keys name macros by their place).
    [[nodiscard]] KeysWriteResult WriteMacrosThenMouseKeys(mouse::MouseDeviceState& state, const std::string& folder,
                                                           const std::vector<profiles::KeyAssignment>& keys);
    // kCmdReadFailed without sending when the channel is closed.
    [[nodiscard]] int ReadKeyboardAtConnect(keyboard::ConnectRead& out);
    [[nodiscard]] int WriteKeyboardBlock(std::span<const uint8_t> block, uint16_t offset);
    [[nodiscard]] int WriteKeyboardKeyMap(const std::vector<uint8_t>& mirror, const keyboard::KeySlots& slots,
                                          const std::vector<profiles::KeyAssignment>& keys);
    // The active profile's number (1 byte at 0), then its block of block.size() at active × stride.
    [[nodiscard]] bool ReadActiveBlock(uint8_t& active, std::span<uint8_t> block, uint16_t stride);
    // The pad's and the headset's block; ReadPadAtConnect keeps the device information.
    [[nodiscard]] int ReadPadAtConnect();
    [[nodiscard]] bool ReadPadBlock(pad::BlockMirror& mirror, uint8_t& active);
    [[nodiscard]] int WritePadConfig(const pad::BlockMirror& mirror, int profile);

    // A profile data object of the family's class.
    static std::unique_ptr<profiles::CBasicProfiledata> MakeProfileData(const FamilyDescriptor& family);

    // --- what a long-lived session (the window's) keeps running ---------------------------
    // The profile data the device runs; a page adopts one of its family's class at creation.
    template <class Data>
    Data& AdoptProfile(std::unique_ptr<Data> data) {
        Data& d = *data;
        profile_ = std::move(data);
        return d;
    }
    profiles::CBasicProfiledata* Profile() { return profile_.get(); }
    // Device I/O the front-end starts but must not wait for; a job stopped with the
    // session has its blocking read cut by the command channel's stop signal.
    threads::CommandWorker& Commands() { return commands_; }
    // Runs fn on the command worker, after what was queued before it, with the command
    // channel held, and waits for it to end. False when the worker dropped it (the session
    // stopped meanwhile). Not from the worker itself.
    [[nodiscard]] bool RunAndWait(const std::function<void()>& fn);
    // The lighting thread, made once with the pacing of the lighting family.
    threads::LightingThread& MakeLighting(threads::LightingConfig config);
    threads::LightingThread* Lighting() { return lighting_.get(); }
    // Another program's frames drive the lights (an SDK client in direct mode): the lighting
    // thread streams what is written to its frame instead of running the effect. Any thread.
    void SetExternalFrames(bool on) { externalFrames_.store(on); }
    bool ExternalFrames() const { return externalFrames_.load(); }
    threads::SyncThread& SyncReader() { return syncReader_; }
    threads::KeyEventQueue& KeyEvents() { return keyEvents_; }
    // The frame stream to the device, made on first use.
    threads::StreamWorker& Stream(int backoffMs, bool& made);
    threads::StreamWorker* StreamIfAny() { return stream_.get(); }
    const threads::StreamWorker* StreamIfAny() const { return stream_.get(); }
    // Ends every thread (idempotent): the sync reader, the lighting thread, the stream,
    // then the command worker after cutting its wait. The threads' hooks may reach the
    // front-end, so a front-end calls this before its own members go.
    void StopWork();

private:
    const FamilyDescriptor* family_;
    // Lock order: the channels' own locks (see CHidChannel) come first; the threads'
    // locks are leaves of their own (see each thread). The session adds none.
    CHidChannel command_;
    CHidChannel sync_;
    hid::proto::DeviceInfo info_{};
    std::atomic<bool> externalFrames_{false};
    std::unique_ptr<profiles::CBasicProfiledata> profile_;
    threads::KeyEventQueue keyEvents_;
    threads::SyncThread syncReader_;
    std::unique_ptr<threads::StreamWorker> stream_;
    std::unique_ptr<threads::LightingThread> lighting_;
    // Last, so it goes first: its jobs use everything above.
    threads::CommandWorker commands_;
};

} // namespace devices
