#pragma once
// One descriptor per device family: every fact of a family written once, with
// designated initialisers, in the family's own folder. The window, zandrictl,
// the lighting engine, the panels and the tests read the family from here; the
// older row tables (DeviceFamilyTable, DeviceOptionTable, kFamilyLighting) are
// views of these descriptors.
#include "devices/DeviceKinds.h"
#include "devices/lighting/LightTables.h"
#include "sdkserver/SdkProtocol.h"

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace devices {

// One row of the supported-interface table (a DeviceSlot without its path).
struct SupportedInterface {
    uint16_t vendorId;
    uint16_t productId;
    uint16_t interfaceNumber;
    uint16_t collectionNumber;
    uint16_t kind;
    uint16_t channel;
    uint16_t connected;
    uint16_t usagePage;
    uint16_t usage;
    uint16_t linked;
    uint16_t linkedSlot;
};

// LED and key counts, power display, panel layout of a family.
struct DeviceFamily {
    int lightCount;
    int keyCount;
    int powerDisplay;
    int logoLight; // LED mirrored on the logo control, -1 for none
    std::string_view panelLayout;
    std::string_view lightConfigName;
};

// The family's tile: layout, family name, identity of the option row.
struct DeviceOption {
    std::string_view tileLayout;
    std::string_view tabHeaderControl;
    std::string_view powerSwitchControl;
    std::string_view familyName;
    int index1; // carried, not read by the device code
    int index2; // carried, not read by the device code
    int flag; // carried, not read by the device code
    int familyIndex;
    int vendorId;
    int productId;
    int kind;
    int channel;
};

// Which profile data class holds a profile of the family.
enum class ProfileClass : uint8_t { Basic, Mouse, Keyboard, Headset };

// Which key-function table the family's assignable keys use.
enum class KeyTable : uint8_t { None, Mouse, Keyboard };

// How the family's configuration block carries the lighting record.
enum class LightBlock : uint8_t { Mouse, Keyboard, PadHeadset };

// Which light-mode rule table the lighting panel applies.
enum class LightRules : uint8_t { None, Mouse, Keyboard, PadHeadset, Hub };

// What the power tile shows beyond the charge.
enum class PowerExtra : uint8_t { None, WirelessLogo, Phone };

// What zandrictl offers for a family.
struct CliOffers {
    bool dpi = false;
    bool rate = false;
    bool keys = false;
    bool macros = false;
    bool audio = false;
};

// One effect of the family's effect combo and of zandrictl.
struct EffectName {
    uint8_t number;
    std::string_view name; // the word zandrictl takes and prints
};

// How the family shows to lighting clients over the network protocol.
struct NetworkFacts {
    sdk::DeviceType type = sdk::DeviceType::Mouse;
    std::string_view name; // the controller's name after the vendor
    std::string_view zone; // its one zone (when it has no LED groups)
    std::string_view led; // LED names: "<zone> <led> <n>"
    bool direct = false; // the family streams frames, so client frames can reach its LEDs
    bool keyGrid = false; // the zone is the keyboard's key grid, as matrix clients draw it
    // LED groups shown as zones of their own, in order (255: none; an LED in two groups
    // belongs to the first).
    std::span<const std::array<uint8_t, 3>> ledGroups{};
};

struct FamilyDescriptor {
    std::string_view name; // data folder, file names, family name of the tables
    std::array<std::string_view, 3> aliases; // further words zandrictl takes, any case
    std::string_view displayName; // for people, in English (zandrictl)
    std::string_view displayNameKey; // language key of the translated name (tiles, update rows)
    std::string_view kindName; // what zandrictl list calls the command interface's kind
    std::array<uint16_t, 2> kinds; // slot kinds the family serves (0: none)
    uint16_t receiverKind = 0; // kind reached through a wireless receiver (0: none)
    bool followsLightClaim = true; // its lighting stops when another program claims the lighting
    bool takesInputCapture = false; // its key panel and macro editor hear the input capture
    lighting::FamilyLighting lighting;
    std::span<const EffectName> effects;
    // Interface rows of a family added at run time; the built-in families' rows are in
    // SupportedDeviceTable, whose row order is the slot order.
    std::span<const SupportedInterface> interfaces;
    LightBlock lightBlock = LightBlock::PadHeadset;
    LightRules lightRules = LightRules::None;
    // Order in which the shared effect writes frames, and in which same mode enrols devices.
    int syncWriteRank = 0;
    int syncEnrolRank = 0;
    PowerExtra powerExtra = PowerExtra::None;
    std::array<int, 4> hiddenTabs{}; // profile-bar tabs (1-based, 0 = none) the family does not show
    bool voiceTabs = false; // the voice and voice-changer pages
    bool hidesCustomLighting = false; // the lighting panel's own custom layout stays hidden
    ProfileClass profile = ProfileClass::Basic;
    KeyTable keyTable = KeyTable::None;
    CliOffers cli;
    NetworkFacts network;
    std::string_view tileIcon; // stem of the tile's icons ("ms" -> common/device_ico/ms_device_normal.png)
    DeviceFamily family;
    DeviceOption option;

    bool Serves(uint16_t kind) const { return kind != 0 && (kinds[0] == kind || kinds[1] == kind); }
    // The effect's word, or its number as text for one without a name.
    std::string EffectWord(int number) const;
    // An effect by word (any case) or number; -1 when the family has none such.
    int EffectNumber(std::string_view word) const;
};

// The families the program knows: the four built-in ones, then any registered.
std::span<const FamilyDescriptor* const> Families();
// A family added at run time (tests add a fifth); the descriptor must outlive the program.
void RegisterFamily(const FamilyDescriptor& family);

// By name or alias, ignoring case; null when no family is called that.
const FamilyDescriptor* FindFamily(std::string_view word);
// The family that serves a slot kind; null for none.
const FamilyDescriptor* FamilyOfKind(uint16_t kind);
// The family that serves a lighting family.
const FamilyDescriptor* FamilyOfLighting(lighting::Family f);
// Every supported interface: the built-in table, then the rows of registered families.
std::span<const SupportedInterface> AllInterfaces();
// "mouse, keyboard, pad, headset": the words zandrictl's help and errors offer.
std::string FamilyWords();

} // namespace devices
