/*
 * Builds the program's catalogue of device families once and finds a family by panel tag or slot
 * kind. TraitsOf copies what a family descriptor provides, and MakeBuiltIn adds the panel tag, the
 * factory, the registry name and the route function for each of the four families. BuiltInCatalog
 * holds the result for the rest of the program, so pointers returned by ForTag stay valid. The
 * static_asserts at the end check at compile time that the family table's LED counts match the
 * lighting engine's counts.
 */
#include "devices/objects/FamilyTraits.h"

#include "devices/FamilyViews.h"

#include "devices/objects/KeyboardDevice.h"
#include "devices/objects/MouseDevice.h"
#include "devices/objects/MousePadDevice.h"
#include "devices/objects/OstrivanFamilies.h"
#include "devices/objects/RI6533Device.h"
#include "ui/UIBase.h"

#include <algorithm>

namespace devices {

// Linear search of the family's kinds.
bool FamilyTraits::Serves(uint16_t kind) const { return std::find(kinds.begin(), kinds.end(), kind) != kinds.end(); }

// Case-insensitive match; the first matching family wins, and nullptr comes back when none
// matches.
const FamilyTraits* DeviceCatalog::ForTag(std::string_view tag) const {
    for (const FamilyTraits& f : families)
        if (ui::EqualsNoCase(f.controlTag, tag)) return &f;
    return nullptr;
}

// Everything but the panel class and its routes comes from the family's descriptor.
FamilyTraits TraitsOf(const FamilyDescriptor& d) {
    FamilyTraits t;
    t.descriptor = &d;
    t.familyName = d.name;
    // Zero kinds are dropped, so Serves(0) is false for every family built here.
    for (uint16_t k : d.kinds)
        if (k) t.kinds.push_back(k);
    t.receiverKind = d.receiverKind;
    t.followsLightClaim = d.followsLightClaim;
    t.takesInputCapture = d.takesInputCapture;
    t.lighting = d.lighting.family;
    t.tileIcon = d.tileIcon;
    t.tileNameKey = d.displayNameKey;
    t.option = d.option;
    t.family = d.family;
    return t;
}

namespace {

DeviceCatalog MakeBuiltIn() {
    DeviceCatalog c;
    // Every supported interface is copied; which family serves an interface is decided later
    // through Serves.
    c.interfaces.assign(SupportedDeviceTable.begin(), SupportedDeviceTable.end());

    FamilyTraits mouse = TraitsOf(devices::mouse::kFamily);
    mouse.controlTag = "OstrivanMouseDevice";
    mouse.create = [] { return new COstrivanMouseDevice; };
    mouse.addRoutes = AddMouseRoutes;
    c.families.push_back(std::move(mouse));

    FamilyTraits keyboard = TraitsOf(devices::keyboard::kFamily);
    keyboard.controlTag = "OstrivanKeyboardDevice";
    keyboard.create = [] { return new COstrivanKeyboardDevice; };
    keyboard.addRoutes = AddKeyboardRoutes;
    c.families.push_back(std::move(keyboard));

    // The pad gets no addRoutes, so its std::function stays empty and has to be tested before it
    // is called.
    FamilyTraits pad = TraitsOf(devices::pad::kFamily);
    pad.controlTag = "OstrivanMousePadDevice";
    // Only the pad and the headset get a registry name; the mouse and the keyboard keep it empty.
    pad.registryName = "COstrivanMousePadDevice";
    pad.create = [] { return new COstrivanMousePadDevice; };
    c.families.push_back(std::move(pad));

    FamilyTraits headset = TraitsOf(devices::headset::kFamily);
    headset.controlTag = "OstrivanRI6533Device";
    headset.registryName = "COstrivanRI6533Device";
    headset.create = [] { return new COstrivanRI6533Device; };
    headset.addRoutes = AddHeadsetRoutes;
    c.families.push_back(std::move(headset));
    return c;
}

} // namespace

const DeviceCatalog& BuiltInCatalog() {
    // A function-local static is built on the first call, and C++ makes that initialisation
    // thread-safe.
    static const DeviceCatalog catalog = MakeBuiltIn();
    return catalog;
}

} // namespace devices

namespace devices {
// The lighting engine sizes its frames from its own table; both must agree.
static_assert(DeviceFamilyTable[0].lightCount == static_cast<int>(lighting::kMouseLeds));
// Index order mouse, keyboard, pad, headset matches the order of the families pushed in
// MakeBuiltIn.
static_assert(DeviceFamilyTable[1].lightCount == static_cast<int>(lighting::kKeyboardLeds));
static_assert(DeviceFamilyTable[2].lightCount == static_cast<int>(lighting::kPadLeds));
static_assert(DeviceFamilyTable[3].lightCount == static_cast<int>(lighting::kHeadsetLeds));
} // namespace devices
