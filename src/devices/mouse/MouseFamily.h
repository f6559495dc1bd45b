/*
 * Declares the mouse family's constant descriptor. It holds the effect numbers with their command
 * names and a single FamilyDescriptor giving the device kinds, lighting setup, capabilities,
 * network identity and window resources.
 */
#pragma once
// The mouse family: every fact the window, zandrictl and the engine need.
#include "devices/FamilyDescriptor.h"

namespace devices::mouse {

// The off, blink, static, breathing and spectrum numbers here (8, 4, 3, 2, 1) are the non-keyboard
// column that the shared lighting table maps to. Music uses the shared kMusicEffect number.
inline constexpr EffectName kEffects[] = {
    {0, "wave"},   {1, "spectrum"},       {2, "breathing"},  {3, "static"}, {4, "blink"},
    {5, "ripple"}, {6, "breathing-four"}, {7, "blink-four"}, {8, "off"},    {lighting::kMusicEffect, "music"},
};

// Designated initializers must follow the member order of FamilyDescriptor. The lighting entry
// sets the mouse LED count, wave style and tick mode. The CLI entry enables DPI, rate, keys and
// macros but not audio.
inline constexpr FamilyDescriptor kFamily{
    .name = "mouse",
    .aliases = {"ms", "", ""},
    .displayName = "Mouse",
    .displayNameKey = "ms_device_name_text",
    .kindName = "mouse",
    .kinds = {kKindMouse, kKindWirelessMouse},
    .receiverKind = kKindWirelessMouse,
    .followsLightClaim = true,
    .takesInputCapture = true,
    .lighting = {.family = lighting::Family::Mouse,
                 .tick = lighting::TickMode::ClockChanges,
                 .effectRows = lighting::kFamilyEffectRows,
                 .slot5IsSequence = false,
                 .ledCount = lighting::kMouseLeds,
                 .exitLine = "MS灯光线程设定退出",
                 .wave = lighting::WaveStyle::Mouse,
                 .fourColour = true,
                 .ringFromZero = true},
    .effects = kEffects,
    .interfaces = {},
    .lightBlock = LightBlock::Mouse,
    .lightRules = LightRules::Mouse,
    .syncWriteRank = 0,
    .syncEnrolRank = 1,
    .powerExtra = PowerExtra::WirelessLogo,
    .hiddenTabs = {0, 0, 0, 0},
    .voiceTabs = false,
    .hidesCustomLighting = false,
    .profile = ProfileClass::Mouse,
    .keyTable = KeyTable::Mouse,
    .cli = {.dpi = true, .rate = true, .keys = true, .macros = true, .audio = false},
    // The mouse runs its effects itself: it is sent settings, never frames.
    .network = {.type = sdk::DeviceType::Mouse,
                .name = "Mouse",
                .zone = "Mouse",
                .led = "LED",
                .ledGroups = lighting::kMouseLedGroups},
    .tileIcon = "ms",
    .family = {19, 6, 0, -1, "XML\\DeviceXml\\mousedevice.xml", "kelto_light"},
    .option = {"XML\\CustomControlXML\\DeviceOption.xml", "tab_header_device", "device_power_switch", "mouse", 0, 0, 0,
               1, 0x0C45, 0x7643, kKindMouse, kChannelCommand},
};

} // namespace devices::mouse
