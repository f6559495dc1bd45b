#pragma once
// A headless session on one attached device: its command channel, what it told
// about itself, and the device sequences a front-end asks for (the lighting
// record, the mouse's configuration, macros and key map). zandrictl opens one per
// command; the window's device page keeps its channels in one. Includes nothing of
// the window: no ui/, no panels/, no Qt Widgets.
#include "devices/FamilyDescriptor.h"
#include "hid/HidChannel.h"
#include "hid/ReportProtocol.h"
#include "profiles/KeyList.h"
#include "profiles/ProfileData.h"

#include <memory>
#include <optional>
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
};

class DeviceSession {
public:
    explicit DeviceSession(const FamilyDescriptor* family = nullptr) : family_(family) {}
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

    // A profile data object of the family's class.
    static std::unique_ptr<profiles::CBasicProfiledata> MakeProfileData(const FamilyDescriptor& family);

private:
    const FamilyDescriptor* family_;
    // Lock order: the channels' own locks (see CHidChannel); the session adds none.
    CHidChannel command_;
    CHidChannel sync_;
    hid::proto::DeviceInfo info_{};
};

} // namespace devices
