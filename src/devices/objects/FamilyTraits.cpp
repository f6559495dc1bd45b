#include "devices/objects/FamilyTraits.h"

#include "devices/objects/KeyboardDevice.h"
#include "devices/objects/MouseDevice.h"
#include "devices/objects/MousePadDevice.h"
#include "devices/objects/OstrivanFamilies.h"
#include "devices/objects/RI6533Device.h"
#include "ui/UIBase.h"

#include <algorithm>

namespace devices {

bool FamilyTraits::Serves(uint16_t kind) const { return std::find(kinds.begin(), kinds.end(), kind) != kinds.end(); }

const FamilyTraits* DeviceCatalog::ForTag(std::string_view tag) const {
    for (const FamilyTraits& f : families)
        if (ui::EqualsNoCase(f.controlTag, tag)) return &f;
    return nullptr;
}

namespace {

// Option and family rows share their index in the supported-device tables.
FamilyTraits Row(size_t row) {
    FamilyTraits t;
    t.option = DeviceOptionTable[row];
    t.family = DeviceFamilyTable[row];
    t.familyName = t.option.familyName;
    return t;
}

DeviceCatalog MakeBuiltIn() {
    DeviceCatalog c;
    c.interfaces.assign(SupportedDeviceTable.begin(), SupportedDeviceTable.end());

    FamilyTraits mouse = Row(0);
    mouse.controlTag = "OstrivanMouseDevice";
    mouse.kinds = {kKindMouse, kKindWirelessMouse};
    mouse.receiverKind = kKindWirelessMouse;
    mouse.lighting = lighting::Family::Mouse;
    mouse.tileIcon = "ms";
    mouse.tileNameKey = "ms_device_name_text";
    mouse.create = [] { return new COstrivanMouseDevice; };
    mouse.addRoutes = AddMouseRoutes;
    mouse.takesInputCapture = true;
    c.families.push_back(std::move(mouse));

    FamilyTraits keyboard = Row(1);
    keyboard.controlTag = "OstrivanKeyboardDevice";
    keyboard.kinds = {kKindKeyboard};
    keyboard.lighting = lighting::Family::Keyboard;
    keyboard.tileIcon = "kb";
    keyboard.tileNameKey = "kb_device_name_text";
    keyboard.create = [] { return new COstrivanKeyboardDevice; };
    keyboard.takesInputCapture = true;
    keyboard.addRoutes = AddKeyboardRoutes;
    c.families.push_back(std::move(keyboard));

    FamilyTraits pad = Row(2);
    pad.controlTag = "OstrivanMousePadDevice";
    pad.registryName = "COstrivanMousePadDevice";
    pad.kinds = {kKindMousePad};
    pad.lighting = lighting::Family::Pad;
    pad.tileIcon = "hard_mp";
    pad.tileNameKey = "hard_mp_device_name_text";
    pad.create = [] { return new COstrivanMousePadDevice; };
    c.families.push_back(std::move(pad));

    FamilyTraits headset = Row(3);
    headset.controlTag = "OstrivanRI6533Device";
    headset.registryName = "COstrivanRI6533Device";
    headset.kinds = {kKindHeadset};
    headset.followsLightClaim = false; // the headset's lights are its own
    headset.lighting = lighting::Family::Headset;
    headset.tileIcon = "hd";
    headset.tileNameKey = "hd_device_name_text";
    headset.create = [] { return new COstrivanRI6533Device; };
    headset.addRoutes = AddHeadsetRoutes;
    c.families.push_back(std::move(headset));
    return c;
}

} // namespace

const DeviceCatalog& BuiltInCatalog() {
    static const DeviceCatalog catalog = MakeBuiltIn();
    return catalog;
}

} // namespace devices

namespace devices {
// The lighting engine sizes its frames from its own table; both must agree.
static_assert(DeviceFamilyTable[0].lightCount == static_cast<int>(lighting::kMouseLeds));
static_assert(DeviceFamilyTable[1].lightCount == static_cast<int>(lighting::kKeyboardLeds));
static_assert(DeviceFamilyTable[2].lightCount == static_cast<int>(lighting::kPadLeds));
static_assert(DeviceFamilyTable[3].lightCount == static_cast<int>(lighting::kHeadsetLeds));
} // namespace devices
