/*
 * Describes the headset as one constexpr FamilyDescriptor, which FamilyViews places fourth among
 * the built-in families and copies into the row tables. Its effect list gives the words zandrictl
 * takes for numbers 0..8 and for lighting::kMusicEffect. The option row's IDs, kind and command
 * channel match the headset's row in SupportedDeviceTable.
 */
#pragma once
// The headset family: every fact the window, zandrictl and the engine need.
#include "devices/FamilyDescriptor.h"

namespace devices::headset {

// 5 plays the user's light sequence.
inline constexpr EffectName kEffects[] = {
    {0, "wave"},     {1, "spectrum"}, {2, "breathing"}, {3, "static"}, {4, "blink"},
    {5, "sequence"}, {6, "ripple"},   {7, "pairs"},     {8, "off"},    {lighting::kMusicEffect, "music"},
};

// FindFamily skips the empty third alias, and FamilyWords shows "headset" because "hs" is too
// short. Its only slot kind is kKindHeadset, so FamilyOfKind maps that kind here unless an earlier
// family also serves it. zandrictl offers it audio alone, and tabs 2..5 of the profile bar are not
// shown.
inline constexpr FamilyDescriptor kFamily{
    .name = "HD",
    .aliases = {"headset", "hs", ""},
    .displayName = "Headset",
    .displayNameKey = "hd_device_name_text",
    .kindName = "headset",
    .kinds = {kKindHeadset, 0},
    .receiverKind = 0,
    .followsLightClaim = false, // the headset's lights are its own
    .takesInputCapture = false,
    .lighting = {.family = lighting::Family::Headset,
                 .tick = lighting::TickMode::Passes,
                 .effectRows = lighting::kFamilyEffectRows,
                 .slot5IsSequence = true,
                 .ledCount = lighting::kHeadsetLeds,
                 .exitLine = "MS灯光线程设定退出",
                 .wave = lighting::WaveStyle::Headset},
    .effects = kEffects,
    .interfaces = {},
    .lightBlock = LightBlock::PadHeadset,
    .lightRules = LightRules::PadHeadset,
    .syncWriteRank = 2,
    .syncEnrolRank = 3,
    .powerExtra = PowerExtra::None,
    .hiddenTabs = {2, 3, 4, 5},
    .voiceTabs = true,
    .hidesCustomLighting = false,
    .profile = ProfileClass::Headset,
    .keyTable = KeyTable::None,
    .cli = {.dpi = false, .rate = false, .keys = false, .macros = false, .audio = true},
    .network = {.type = sdk::DeviceType::Headset, .name = "Headset", .zone = "Ear cups", .led = "LED", .direct = true},
    .tileIcon = "hd",
    .family = {13, 0, 0, -1, "XML\\DeviceXml\\ri6533device.xml", "kelto_light"},
    .option = {"XML\\CustomControlXML\\DeviceOption.xml", "tab_header_device", "device_power_switch", "HD", 3, 3, -1, 3,
               0x0D8C, 0x01DA, kKindHeadset, kChannelCommand},
};

} // namespace devices::headset
