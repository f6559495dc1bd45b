/*
 * Describes the mouse pad family as one constant FamilyDescriptor: its names and aliases, lighting
 * pacing and effect list, how its configuration block and lighting rules are handled, sync ranks,
 * profile class, network zone, and the window layouts it loads. DeviceSession reads fields of this
 * kind instead of testing the family: lightBlock picks the block write, profile picks the profile
 * data class, and keyTable picks the key path.
 */
#pragma once
// The mouse pad family: every fact the window, zandrictl and the engine need.
#include "devices/FamilyDescriptor.h"

namespace devices::pad {

// 5 plays the user's light sequence.
inline constexpr EffectName kEffects[] = {
    {0, "wave"},     {1, "spectrum"}, {2, "breathing"}, {3, "static"}, {4, "blink"},
    {5, "sequence"}, {6, "ripple"},   {7, "pairs"},     {8, "off"},    {lighting::kMusicEffect, "music"},
};

// With lightBlock PadHeadset, WriteLightBlock reads the pad block, merges the lighting record and
// writes it back. The music entry in kEffects reaches the device as the static effect, because
// LightIntoMirror swaps it. With ProfileClass::Basic, MakeProfileData returns a CBasicProfiledata.
inline constexpr FamilyDescriptor kFamily{
    .name = "MousePad",
    .aliases = {"pad", "mouse-pad", "mp"},
    .displayName = "Mouse pad",
    .displayNameKey = "hard_mp_device_name_text",
    .kindName = "mouse pad",
    .kinds = {kKindMousePad, 0},
    .receiverKind = 0,
    .followsLightClaim = true,
    .takesInputCapture = false,
    .lighting = {.family = lighting::Family::Pad,
                 .tick = lighting::TickMode::Passes,
                 .effectRows = lighting::kFamilyEffectRows,
                 .slot5IsSequence = true,
                 .ledCount = lighting::kPadLeds,
                 .exitLine = "MS灯光线程设定退出",
                 .wave = lighting::WaveStyle::Pad},
    .effects = kEffects,
    .interfaces = {},
    .lightBlock = LightBlock::PadHeadset,
    .lightRules = LightRules::PadHeadset,
    .syncWriteRank = 1,
    .syncEnrolRank = 2,
    .powerExtra = PowerExtra::Phone,
    .hiddenTabs = {2, 3, 4, 5},
    .voiceTabs = false,
    .hidesCustomLighting = false,
    .profile = ProfileClass::Basic,
    .keyTable = KeyTable::None,
    .cli = {},
    .network = {.type = sdk::DeviceType::Mousemat, .name = "Mouse pad", .zone = "Edge", .led = "LED", .direct = true},
    .tileIcon = "hard_mp",
    .family = {15, 0, 0, -1, "XML\\DeviceXml\\mousepaddevice.xml", "kelto_light"},
    .option = {"XML\\CustomControlXML\\DeviceOption.xml", "tab_header_device", "device_power_switch", "MousePad", 2, 2,
               1, 2, 0x0C45, 0x6627, kKindMousePad, kChannelCommand},
};

} // namespace devices::pad
