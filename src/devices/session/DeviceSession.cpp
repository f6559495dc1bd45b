/*
 * Implements DeviceSession: opening and closing the command and sync channels, owning the worker
 * threads, and wrapping the families' sequences so that most run under a CommandHold on the
 * command channel, which keeps other threads' commands from interleaving. WriteLightBlock and
 * WriteKeysAndMacros choose the family's path from the descriptor. Light writes read the device's
 * block first, so bytes outside lighting keep the device's values. Key writes read the key map,
 * find keys reassigned earlier, then write macros before keys. RunAndWait joins a caller to the
 * command worker through a promise.
 */
#include "devices/session/DeviceSession.h"

#include "devices/keyboard/KeyboardConfig.h"
#include "devices/keyboard/KeyboardSequences.h"
#include "devices/mouse/MouseConfig.h"
#include "devices/mouse/MouseSequences.h"
#include "devices/mouse/MouseTables.h"
#include "devices/pad/PadBlock.h"

#include <algorithm>
#include <atomic>
#include <future>

namespace devices {

DpiRange TypedDpiRange(const hid::proto::DeviceInfo& info) {
    // A device minimum of 400 gives low 400, while a smaller minimum gives kDpiBase; the step is
    // always 100.
    return {std::max(mouse::kDpiBase, static_cast<int>(info.minDpi())), mouse::kTypedDpiMax, 100};
}

Refusal CheckTypedDpi(int dpi, const hid::proto::DeviceInfo& info) {
    const DpiRange r = TypedDpiRange(info);
    // Both bounds are inclusive; an empty Refusal means accepted.
    if (dpi >= r.low && dpi <= r.high) return {};
    return Refusal{"a DPI of this mouse is " + std::to_string(r.low) + " to " + std::to_string(r.high)};
}

DeviceSession::DeviceSession(const FamilyDescriptor* family)
    : family_(family), commands_([this] { command_.hid.SignalStop(); }) {}

DeviceSession::~DeviceSession() { StopWork(); }

void DeviceSession::StopWork() {
    syncReader_.Detach(sync_);
    if (lighting_) lighting_->Stop();
    if (stream_) stream_->Stop();
    commands_.Stop();
}

bool DeviceSession::RunAndWait(const std::function<void()>& fn) {
    // A dropped job takes its promise with it, which ends the wait as a broken promise.
    auto done = std::make_shared<std::promise<void>>();
    std::future<void> finished = done->get_future();
    static std::atomic<unsigned> serial{0};
    // A fresh key per call, from a counter shared by every session: run-and-wait-1, then
    // run-and-wait-2.
    const std::string key = "run-and-wait-" + std::to_string(++serial);
    // fn is captured by reference; this holds because the caller stays in get() until the job has
    // run or been dropped.
    if (!commands_.Queue(key, [this, &fn, done] {
            Held(fn);
            done->set_value();
        }))
        return false;
    // Only the job now owns the promise. If the worker discards the job unrun, the promise is
    // destroyed unset, get() throws future_error and the call returns false.
    done.reset();
    try {
        finished.get();
        return true;
    } catch (const std::future_error&) {
        return false;
    }
}

threads::LightingThread& DeviceSession::MakeLighting(threads::LightingConfig config) {
    // config counts only on the first call; later calls return the existing thread unchanged.
    if (!lighting_) lighting_ = std::make_unique<threads::LightingThread>(config);
    return *lighting_;
}

threads::StreamWorker& DeviceSession::Stream(int backoffMs, bool& made) {
    made = !stream_;
    // backoffMs applies only when this call makes the stream; made tells the caller whether it
    // did.
    if (made) stream_ = std::make_unique<threads::StreamWorker>(command_, backoffMs);
    return *stream_;
}

KeysWriteResult AfterMacros(const mouse::MacroWriteResult& macros) {
    switch (macros.status) {
    case mouse::MacroWriteStatus::Written:
    case mouse::MacroWriteStatus::NothingToWrite:
    // An empty result means Written, so keys may follow after a written image, an empty list or an
    // unreadable list.
    case mouse::MacroWriteStatus::ListUnreadable: return {};
    case mouse::MacroWriteStatus::TooLarge: return {KeysWrite::MacrosTooLarge, macros.eventsToRemove};
    case mouse::MacroWriteStatus::DeviceRefused: return {KeysWrite::NoAnswer, macros.deviceResult};
    case mouse::MacroWriteStatus::Offline: break;
    }
    // Reached by Offline: no answer, with kCmdReadFailed as the detail.
    return {KeysWrite::NoAnswer, hid::kCmdReadFailed};
}

KeysWriteResult AfterKeys(int keyWriteResult) {
    if (keyWriteResult == hid::kCmdOk) return {};
    return {KeysWrite::NoAnswer, keyWriteResult};
}

bool DeviceSession::Open(const std::string& path, bool wireless) {
    // The old handle is closed before the path is opened, and wireless is set before the open.
    Close();
    command_.wireless = wireless;
    return OpenCommand(path);
}

void DeviceSession::Close() {
    // opened is cleared and the read is cut before the lock is taken; otherwise a read in progress
    // would keep ioLock until it ended.
    command_.opened = false;
    command_.hid.SignalStop();
    std::lock_guard lock(command_.ioLock);
    command_.hid.CloseHidDevice();
}

bool DeviceSession::OpenCommand(const std::string& path) {
    if (!command_.hid.OpenHidDevice(path, hid::kOpenReadWrite)) return false;
    command_.opened = true;
    return true;
}

bool DeviceSession::OpenSync(const std::string& path) {
    std::lock_guard lock(sync_.ioLock);
    if (!sync_.hid.OpenHidDevice(path, hid::kOpenRead)) return false;
    sync_.opened = true;
    return true;
}

void DeviceSession::CloseSync() {
    sync_.opened = false;
    sync_.hid.SignalStop();
    std::lock_guard lock(sync_.ioLock);
    sync_.hid.CloseHidDevice();
}

bool DeviceSession::AttachSyncReader(const std::string& path, threads::SyncThread::Hooks hooks) {
    return syncReader_.Attach(sync_, path, std::move(hooks));
}

void DeviceSession::DetachSyncReader() { syncReader_.Detach(sync_); }

void DeviceSession::Held(const std::function<void()>& fn) {
    CHidChannel::CommandHold hold(command_);
    fn();
}

bool DeviceSession::ReadPowerRecord(std::array<uint8_t, 6>& record) {
    CHidChannel::CommandHold hold(command_);
    // opened is checked first, so a closed channel sends nothing and returns false.
    return command_.opened && command_.ReadBytes(record.data(), static_cast<uint8_t>(record.size()), 0) == hid::kCmdOk;
}

int DeviceSession::ReadMouseAtConnect(mouse::MouseDeviceState& state) {
    CHidChannel::CommandHold hold(command_);
    return mouse::ReadMouseAtConnect(command_, state);
}

bool DeviceSession::ReadMouseBlock(mouse::MouseDeviceState& state, uint8_t& active, mouse::MouseReadBack& out) {
    CHidChannel::CommandHold hold(command_);
    return mouse::ReadConfigBlock(command_, state, active, out);
}

int DeviceSession::WriteMouseConfig(const mouse::MouseConfigValues& values, int profile, int active, int width) {
    CHidChannel::CommandHold hold(command_);
    return mouse::WriteConfig(command_, values, profile, active, width);
}

int DeviceSession::WriteMouseKeys(mouse::MouseDeviceState& state, int bank,
                                  const std::vector<profiles::KeyAssignment>& keys) {
    CHidChannel::CommandHold hold(command_);
    return mouse::WriteKeyAssignments(command_, state, bank, keys);
}

KeysWriteResult DeviceSession::WriteMacros(mouse::MouseDeviceState& state, const std::string& folder) {
    CHidChannel::CommandHold hold(command_);
    return AfterMacros(mouse::WriteMacros(command_, state, folder));
}

KeysWriteResult DeviceSession::WriteMacrosThenMouseKeys(mouse::MouseDeviceState& state, const std::string& folder,
                                                        const std::vector<profiles::KeyAssignment>& keys) {
    // This hold spans both writes; the inner wrappers take it again, which the recursive hold
    // allows.
    CHidChannel::CommandHold hold(command_);
    const KeysWriteResult macros = WriteMacros(state, folder);
    // Keys are skipped unless the macro write came back Written.
    if (macros.outcome != KeysWrite::Written) return macros;
    return AfterKeys(WriteMouseKeys(state, 0, keys));
}

int DeviceSession::ReadKeyboardAtConnect(keyboard::ConnectRead& out) {
    CHidChannel::CommandHold hold(command_);
    return command_.opened.load() ? keyboard::ReadAtConnect(command_, out) : hid::kCmdReadFailed;
}

int DeviceSession::WriteKeyboardBlock(std::span<const uint8_t> block, uint16_t offset) {
    CHidChannel::CommandHold hold(command_);
    return keyboard::WriteConfigBlock(command_, block.data(), block.size(), offset);
}

int DeviceSession::WriteKeyboardKeyMap(const std::vector<uint8_t>& mirror, const keyboard::KeySlots& slots,
                                       const std::vector<profiles::KeyAssignment>& keys) {
    CHidChannel::CommandHold hold(command_);
    return keyboard::WriteKeyMap(command_, mirror, slots, keys);
}

// The offset is active × stride cut to 16 bits, so active 2 with stride 25 reads at 50. The
// channel's opened flag is not checked here.
bool DeviceSession::ReadActiveBlock(uint8_t& active, std::span<uint8_t> block, uint16_t stride) {
    CHidChannel::CommandHold hold(command_);
    return command_.ReadBlock(&active, 1, 0) == hid::kCmdOk &&
           command_.ReadBlock(block.data(), block.size(), static_cast<uint16_t>(active * stride)) == hid::kCmdOk;
}

int DeviceSession::ReadPadAtConnect() {
    CHidChannel::CommandHold hold(command_);
    return pad::ReadAtConnect(command_, info_);
}

bool DeviceSession::ReadPadBlock(pad::BlockMirror& mirror, uint8_t& active) {
    CHidChannel::CommandHold hold(command_);
    return pad::ReadConfigBlock(command_, mirror, active);
}

int DeviceSession::WritePadConfig(const pad::BlockMirror& mirror, int profile) {
    CHidChannel::CommandHold hold(command_);
    return pad::WriteConfig(command_, mirror, profile);
}

// This runs without the hold, unlike the wrappers around it.
int DeviceSession::ReadInfo() { return command_.ReadDeviceInfo(info_); }

std::unique_ptr<profiles::CBasicProfiledata> DeviceSession::MakeProfileData(const FamilyDescriptor& family) {
    switch (family.profile) {
    case ProfileClass::Mouse: return std::make_unique<profiles::CMouseProfiledata>();
    case ProfileClass::Keyboard: return std::make_unique<profiles::CKeyboardProfiledata>();
    case ProfileClass::Headset: return std::make_unique<profiles::CRi6533Profiledata>();
    case ProfileClass::Basic: break;
    }
    // ProfileClass::Basic, and any value not listed, gets the basic class.
    return std::make_unique<profiles::CBasicProfiledata>();
}

int DeviceSession::WriteLightBlock(profiles::CBasicProfiledata& profile) {
    // With no family, the pad and headset block is used.
    const LightBlock kind = family_ ? family_->lightBlock : LightBlock::PadHeadset;
    switch (kind) {
    case LightBlock::Mouse: {
        // The block goes with the screen-width byte the mouse holds now.
        mouse::MouseDeviceState state;
        uint8_t active = 0;
        mouse::MouseReadBack readBack;
        if (!mouse::ReadConfigBlock(command_, state, active, readBack)) return hid::kCmdReadFailed;
        // The block is read so the write keeps the screen-width byte the mouse holds now: a high
        // byte of 0x07 gives width 0x0700, which is 1792. The write goes to profile 0 with active
        // 0.
        const int width = state.blockMirror[mouse::block::kScreenWidthHigh] << 8;
        return mouse::WriteConfig(
            command_, mouse::ConfigValuesFromProfile(static_cast<profiles::CMouseProfiledata&>(profile)), 0, 0, width);
    }
    case LightBlock::Keyboard: {
        // The cast relies on the profile having been made for this family's class, as
        // MakeProfileData does. The keyboard block is built and written at offset 0 without a read
        // first.
        auto& kb = static_cast<profiles::CKeyboardProfiledata&>(profile);
        const auto block =
            keyboard::BuildBlock(kb.GetLightInfo(), keyboard::KeyboardSystem::FromWords(kb.GetSystemSettings()), 0);
        return keyboard::WriteConfigBlock(command_, block.data(), block.size(), 0);
    }
    case LightBlock::PadHeadset: {
        pad::BlockMirror mirror{};
        uint8_t active = 0;
        // A failed read writes nothing. The lighting bytes are merged into the block that was
        // read, then written as profile 0.
        if (!pad::ReadConfigBlock(command_, mirror, active)) return hid::kCmdReadFailed;
        pad::LightIntoMirror(mirror, profile.GetLightInfo());
        return pad::WriteConfig(command_, mirror, 0);
    }
    }
    // Reached only for a value outside the enum.
    return hid::kCmdReadFailed;
}

KeysWriteResult DeviceSession::WriteKeysAndMacros(const std::vector<profiles::KeyAssignment>& keys,
                                                  const std::vector<profiles::KeyAssignment>& previous,
                                                  std::optional<size_t> mustReach, const std::string& dataFolder) {
    // Any family without a mouse key table, and a session with no family, takes the keyboard path.
    const bool isMouse = family_ && family_->keyTable == KeyTable::Mouse;
    mouse::MouseDeviceState state;
    keyboard::ConnectRead read;
    keyboard::KeySlots slots{};
    int result = isMouse ? mouse::ReadMouseAtConnect(command_, state) : keyboard::ReadAtConnect(command_, read);
    // A failed read of the key map ends the write before anything is sent, with the read's result
    // as the detail.
    if (result != hid::kCmdOk) return {KeysWrite::NoAnswer, result};
    // Keys given another function earlier are found by the function they were last given.
    bool reached = true;
    if (isMouse) {
        mouse::FindReassignedKeys(state.keyMapMirror.data(), state.keyMapMirror.size(), state.deviceInfo.keyCount(),
                                  state.keyIndexMap, previous);
        if (mustReach) {
            const auto it = state.keyIndexMap.find(static_cast<int>(*mustReach));
            // A key missing from keyIndexMap, or mapped to kNoSlot, stops the write as SlotUnknown
            // with detail 0.
            reached = it != state.keyIndexMap.end() && it->second != mouse::kNoSlot;
        }
    } else {
        slots = keyboard::BuildKeySlots(read.keyMap, keyboard::kKeys);
        keyboard::FindReassignedKeys(read.keyMap, keyboard::kKeys, slots, previous);
        // The index is bounds-checked before the slot is looked up.
        if (mustReach) reached = *mustReach < slots.size() && slots[*mustReach] != keyboard::kNoSlot;
    }
    if (!reached) return {KeysWrite::SlotUnknown, 0};
    // Keys name macros by their place in the image, so the macros go in first.
    if (isMouse) return WriteMacrosThenMouseKeys(state, dataFolder, keys);
    const KeysWriteResult macros = WriteMacros(state, dataFolder);
    // As on the mouse path, the keyboard key map is written only after the macros went in.
    if (macros.outcome != KeysWrite::Written) return macros;
    return AfterKeys(WriteKeyboardKeyMap(read.keyMap, slots, keys));
}

} // namespace devices
