#pragma once
// COstrivanMousePadDevice: the lit mouse pad. Its 15 LEDs are animated here and
// streamed with command 0x12; its only settings are its lighting and the block
// that carries it.
#include "devices/objects/PadBlockDevice.h"

#include "profiles/ProfileData.h"

namespace devices {

class COstrivanMousePadDevice : public CPadBlockDevice {
public:
    COstrivanMousePadDevice();
    // The threads end while this class's members and overrides are still whole.
    ~COstrivanMousePadDevice() override { StopDeviceWork(); }

    std::string GetClass() const override { return "OstrivanMousePadDevice"; }
    void* GetInterface(std::string_view name) override;

    void OnConnected() override;

protected:
    int LightPanelKind() const override { return kKindMousePad; }

private:
    profiles::CBasicProfiledata& profileData = session.AdoptProfile(std::make_unique<profiles::CBasicProfiledata>());
};

} // namespace devices
