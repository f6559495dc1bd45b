/*
 * Runs the mouse's command sequences over a CHidChannel and keeps what they learn in
 * MouseDeviceState. The connect read fills the key-map mirror and key index map, and the
 * key-assignment write later overlays the profile's keys on that mirror. Config-block reads fill
 * blockMirror and a parsed read-back, which SyncFromDevice merges into the lighting record and the
 * profile. Each write wraps its command in OpenConfig and CloseConfig and collects results in a
 * FirstFailure. Over the receiver, a failed probe before any command ends the sequence at once as
 * off-line.
 */
#include "devices/mouse/MouseSequences.h"

#include "devices/MacroImage.h"
#include "hid/HidResults.h"
#include "macros/MacroStore.h"

#include <algorithm>

namespace devices::mouse {

namespace {

// Keeps the first command result that is not success.
using hid::FirstFailure;

// Maps every index of kDefaultKeyCodes to kNoSlot, so a lookup of any logical key succeeds (with
// no slot) before a key map has been read.
KeyIndexMap NoSlots() {
    KeyIndexMap m;
    for (size_t j = 0; j < kDefaultKeyCodes.size(); ++j) m[static_cast<int>(j)] = kNoSlot;
    return m;
}

// Copies each macro event field by field (down, type, button, delay) into the image builder's
// type, keeping the order of macros and of their events.
std::vector<devices::MacroImageMacro> ToImageMacros(const std::vector<macros::MacroImageMacro>& in) {
    std::vector<devices::MacroImageMacro> out;
    out.reserve(in.size());
    for (const auto& m : in) {
        devices::MacroImageMacro events;
        events.reserve(m.events.size());
        for (const auto& e : m.events) events.push_back({e.down, e.type, e.button, e.delay});
        out.push_back(std::move(events));
    }
    return out;
}

} // namespace

MouseDeviceState::MouseDeviceState() : keyIndexMap(NoSlots()) {}

// A wired channel returns true without sending anything; only a wireless one sends the probe.
bool MouseOnline(CHidChannel& channel) { return !channel.wireless || channel.ProbeOnline(); }

int ReadMouseAtConnect(CHidChannel& channel, MouseDeviceState& state) {
    if (!channel.opened) return hid::kCmdReadFailed;
    // Cleared before the online check, so an off-line mouse also leaves key-assignment writes
    // refused until a later read succeeds.
    state.keyMapRead = false;
    if (!MouseOnline(channel)) return hid::kCmdReadFailed;

    FirstFailure f;
    f.Note(channel.OpenConfig());
    hid::proto::DeviceInfo info;
    const bool infoOk = f.Note(channel.ReadDeviceInfo(info)) == hid::kCmdOk;
    // On a failed info read the previous deviceInfo stays, and keyCount below comes from it.
    if (infoOk) state.deviceInfo = info;
    const int keyCount = state.deviceInfo.keyCount();
    // Three bytes per key: with keyCount 6 the channel carries 18 bytes, and later key-map writes
    // send that many.
    if (!channel.SetDataSize(static_cast<uint16_t>(keyCount * 3))) {
        // A key count the channel cannot carry: nothing to read, but leave the device out of config mode.
        // Already failing: leaving config mode cannot change the answer.
        static_cast<void>(channel.CloseConfig());
        return f.Note(hid::kCmdReadFailed);
    }
    // A local, zeroed buffer keeps a failed or partial read out of the mirror.
    std::array<uint8_t, kKeyMapMirrorSize> keyMap{};
    const bool mapOk = f.Note(channel.ReadKeyMap(keyMap.data())) == hid::kCmdOk;
    // CloseConfig goes out even after a failed read; FirstFailure still reports the earlier
    // failure.
    f.Note(channel.CloseConfig());

    if (infoOk && mapOk && keyCount > 0) {
        // Only keyCount * 3 bytes are copied (18 for 6 keys); the rest of the 512-byte mirror
        // keeps its previous content.
        std::copy_n(keyMap.begin(), static_cast<size_t>(keyCount) * 3, state.keyMapMirror.begin());
        state.keyMapRead = true;
        state.keyIndexMap = BuildKeyIndexMap(state.keyMapMirror.data(), state.keyMapMirror.size(), keyCount);
    }
    return f.result;
}

bool ReadConfigBlock(CHidChannel& channel, MouseDeviceState& state, uint8_t& activeProfile, MouseReadBack& out) {
    if (!channel.opened) return false;
    if (!MouseOnline(channel)) return false;
    uint8_t p = 0;
    // The single byte at offset 0 is the active profile, which picks the block to read next.
    if (channel.ReadBlock(&p, 1, 0) != hid::kCmdOk) return false;
    const size_t length = channel.wireless ? kBlockReadLengthWireless : kBlockReadLength;
    std::array<uint8_t, kBlockMirrorSize> block{};
    // With p = 2 the block is read from 2 * 128 = 256; the length is 47 bytes wired and 80
    // wireless.
    if (channel.ReadBlock(block.data(), length, static_cast<uint16_t>(p * kBlockStride)) != hid::kCmdOk) return false;
    // State and outputs change only after both reads succeeded.
    state.blockMirror = block;
    activeProfile = p;
    out = ParseMouseConfigBlock(block.data(), length);
    return true;
}

void StoreLightInfo(profiles::CBasicProfiledata& profile, const profiles::LightSetting& l) { profile.SetLightInfo(l); }

bool SyncFromDevice(CHidChannel& channel, MouseDeviceState& state, profiles::CMouseProfiledata& profile,
                    profiles::LightSetting& lightInfo, int& activeProfile) {
    uint8_t p = 0;
    MouseReadBack rb;
    if (!ReadConfigBlock(channel, state, p, rb)) return false;
    lightInfo = MergeReadBack(lightInfo, rb);
    StoreLightInfo(profile, lightInfo);
    profile.SetActiveStage(rb.activeStage);
    profile.Save();
    // Set last, so a failed read leaves activeProfile as it was.
    activeProfile = p;
    return true;
}

int WriteConfig(CHidChannel& channel, const MouseConfigValues& values, int profile, int activeProfile,
                int screenWidth) {
    const ConfigBlock b =
        BuildMouseConfigBlock(values, static_cast<uint8_t>(activeProfile), screenWidth, channel.wireless);
    // A negative profile writes block 0; profile 1 writes at offset 128. The active profile
    // travels inside the block itself.
    const auto offset = static_cast<uint16_t>(std::max(profile, 0) * kBlockStride);
    FirstFailure f;
    // A failed probe returns kCmdReadFailed in place of any result noted so far.
    if (!MouseOnline(channel)) return hid::kCmdReadFailed;
    f.Note(channel.OpenConfig());
    if (!MouseOnline(channel)) return hid::kCmdReadFailed;
    f.Note(channel.WriteBlock(b.data(), b.size(), offset));
    if (!MouseOnline(channel)) return hid::kCmdReadFailed;
    f.Note(channel.CloseConfig());
    return f.result;
}

int WriteKeyAssignments(CHidChannel& channel, MouseDeviceState& state, int bank,
                        const std::vector<profiles::KeyAssignment>& keyList) {
    if (!state.keyMapRead) return hid::kCmdReadFailed;
    FirstFailure f;
    if (channel.opened) {
        if (!MouseOnline(channel)) return hid::kCmdReadFailed;
        hid::proto::DeviceInfo info;
        // The info read only refreshes deviceInfo; if it fails, its result is still noted and the
        // write goes on.
        if (f.Note(channel.ReadDeviceInfo(info)) == hid::kCmdOk) state.deviceInfo = info;
    }
    // WriteKeyMap sends dataSize bytes, so the image is exactly that long.
    const std::vector<uint8_t> image = BuildKeyMapImage(state.keyMapMirror.data(), state.keyMapMirror.size(),
                                                        channel.dataSize, state.keyIndexMap, keyList);
    if (!MouseOnline(channel)) return hid::kCmdReadFailed;
    f.Note(channel.OpenConfig());
    if (!MouseOnline(channel)) return hid::kCmdReadFailed;
    // A negative bank is sent as bank 0.
    f.Note(channel.WriteKeyMap(image.data(), static_cast<unsigned>(std::max(bank, 0))));
    if (!MouseOnline(channel)) return hid::kCmdReadFailed;
    f.Note(channel.CloseConfig());
    return f.result;
}

MacroWriteResult WriteMacros(CHidChannel& channel, MouseDeviceState& state, const std::string& folder) {
    FirstFailure f;
    const MacroWriteResult offline{MacroWriteStatus::Offline};
    if (!MouseOnline(channel)) return offline;
    hid::proto::DeviceInfo info;
    // Fresh info gives the macro memory size; after a failed read the stored info sets the
    // capacity.
    if (f.Note(channel.ReadDeviceInfo(info)) == hid::kCmdOk) state.deviceInfo = info;

    const macros::MacroImageInput input =
        macros::ReadMacroImageInput(folder, devices::MacroCapacityFromInfo(state.deviceInfo.macroMemoryUnits()));
    // A read failure is reported as Offline; any other command failure as DeviceRefused with that
    // result.
    auto failure = [&]() -> MacroWriteResult {
        if (f.result == hid::kCmdReadFailed) return offline;
        return {MacroWriteStatus::DeviceRefused, f.result};
    };
    // A failed info read only stops here when the input is also not Ok; otherwise the write
    // proceeds, but f.result already holds the failure, so the end result is failure().
    if (f.result != hid::kCmdOk && input.status != macros::MacroImageStatus::Ok) return failure();
    switch (input.status) {
    case macros::MacroImageStatus::IndexMissing:
    case macros::MacroImageStatus::IndexUnreadable: return {MacroWriteStatus::ListUnreadable};
    case macros::MacroImageStatus::EmptyList: return {MacroWriteStatus::NothingToWrite};
    case macros::MacroImageStatus::TooLarge: return {MacroWriteStatus::TooLarge, hid::kCmdOk, input.eventsToRemove};
    case macros::MacroImageStatus::Ok: break;
    }
    const std::vector<uint8_t> image = devices::BuildMacroImage(ToImageMacros(input.macros));
    // An image that could not be built is reported as Offline.
    if (image.empty()) return offline;

    if (!MouseOnline(channel)) return offline;
    f.Note(channel.OpenConfig());
    if (!MouseOnline(channel)) return offline;
    f.Note(channel.WriteMacroImage(image.data(), image.size()));
    if (!MouseOnline(channel)) return offline;
    f.Note(channel.CloseConfig());
    return f.result == hid::kCmdOk ? MacroWriteResult{MacroWriteStatus::Written} : failure();
}

} // namespace devices::mouse
