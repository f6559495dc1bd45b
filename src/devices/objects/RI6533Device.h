#pragma once
// COstrivanRI6533Device: the USB headset on the 6533 audio chip. Its 13 LEDs are
// animated here and sent as the chip's own output reports; its block and power
// status use the command protocol on the same interface.
#include "devices/objects/PadBlockDevice.h"

#include "profiles/ProfileData.h"

namespace devices {

class COstrivanRI6533Device : public CPadBlockDevice {
public:
    COstrivanRI6533Device();

    std::string GetClass() const override { return "OstrivanRI6533Device"; }
    void* GetInterface(std::string_view name) override;
    profiles::CBasicProfiledata* Profile() override { return &profileData; }
    profiles::CRi6533Profiledata& ProfileData() { return profileData; }

    void OnConnected() override;

protected:
    int LightPanelKind() const override { return kKindHeadset; }
    // Frames go out as twelve chip reports, not as command 0x12.
    void ConfigureStream(threads::StreamWorker& stream) override;

private:
    profiles::CRi6533Profiledata profileData;
};

} // namespace devices
