#pragma once
// One row per device family: everything the main window needs to know about a
// family to build its tile and panel, attach its interfaces and route its
// controls. The window consults nothing else about a family, so a new family
// is a row here, a class of its own and its tables.
#include "devices/DeviceTables.h"
#include "devices/FamilyDescriptor.h"
#include "devices/lighting/LightTables.h"
#include "devices/objects/FamilyRoutes.h"

#include <cstdint>
#include <functional>
#include <string_view>
#include <vector>

namespace devices {

class COstrivanUSBDevice;

// The family's descriptor, and what only the window adds to it: the panel class and its routes.
struct FamilyTraits {
    const FamilyDescriptor* descriptor = nullptr;
    std::string_view familyName; // "mouse", "keyboard", "MousePad", "HD": data folder, tile name
    std::string_view controlTag; // root tag of the panel layout, which create() answers
    std::string_view registryName; // name in the process-wide control registry, or empty
    std::vector<uint16_t> kinds; // slot kinds the family serves
    uint16_t receiverKind = 0; // slots of this kind reach the device through a wireless receiver
        // (0: none); the family's slots may then be linked in pairs
    bool followsLightClaim = true; // its lighting stops when another program claims the lighting
    bool takesInputCapture = false; // its key panel and macro editor hear the input capture
    lighting::Family lighting = lighting::Family::Mouse;
    std::string_view tileIcon; // stem of the tile's icons ("ms" -> common/device_ico/ms_device_normal.png)
    std::string_view tileNameKey; // language key of the tile's tooltip
    DeviceOption option; // tile layout, family name, identity of the option row
    DeviceFamily family; // LED and key counts, power display, panel layout
    std::function<COstrivanUSBDevice*()> create;
    std::function<void(FamilyRouteSink&)> addRoutes;

    bool Serves(uint16_t kind) const;
    bool HasPowerDisplay() const { return family.powerDisplay != 0; }
    bool HasReceiver() const { return receiverKind != 0; }
};

// The supported interfaces and the families that serve them.
struct DeviceCatalog {
    std::vector<SupportedInterface> interfaces;
    std::vector<FamilyTraits> families;

    const FamilyTraits* ForTag(std::string_view tag) const;
};

// The traits a descriptor gives (all but the panel class and its routes).
FamilyTraits TraitsOf(const FamilyDescriptor& d);

// The four families of the program over the supported-device table.
const DeviceCatalog& BuiltInCatalog();

} // namespace devices
