#pragma once
// What the mouse pad and the headset share: the 21-byte block mirror, its write
// and its sync read-back, and the lighting panel fed from a profile whose only
// device settings are its lighting. Each family adds its panel and the way its
// frames reach the device.
#include "devices/objects/OstrivanFamilies.h"

#include "devices/pad/PadBlock.h"

namespace devices {

class CPadBlockDevice : public COstrivanFamilyDevice {
public:
    using COstrivanFamilyDevice::COstrivanFamilyDevice;
    // The threads and the worker end before the family's members go.
    ~CPadBlockDevice() override { StopDeviceWork(); }

    std::string MacroListFile() const override { return "kelto_macro.config"; }
    void BuildFamilyUI() override;
    int LoadProfile() override;
    int LoadLightingFromProfile() override;
    void LoadDefaults() override;
    void RefreshPanel() override;
    // Writes the mirror for profile (21 bytes at profile * 64) and returns the first
    // failed command's result, 1 when every command succeeded.
    int WriteConfig(int profile, int activeProfile, int flag, int screenWidth, int screenHeight) override;

    // UI thread.
    const pad::BlockMirror& BlockMirror() const { return blockMirror; }
    // The active profile the last good sync read reported (-1 before one).
    int LastActiveProfile() const { return lastActiveProfile; }

protected:
    bool AnimatesLights() const override { return true; }
    bool StreamsFrames() const override { return true; }
    threads::CommandWorker::Job MakeConfigWrite() override;
    std::function<std::function<void()>()> MakeSyncRead() override;
    void BindProfileFiles() override;
    // The panel kind of the lighting rules (3 pad, 7 headset).
    virtual int LightPanelKind() const = 0;
    // Shows the profile's lighting in the panel.
    void ShowLighting();

    // Written on the UI thread only: the worker gets copies and hands reads back.
    pad::BlockMirror blockMirror{};
    int lastActiveProfile = -1;
};

} // namespace devices
