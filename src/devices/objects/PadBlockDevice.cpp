#include "devices/objects/PadBlockDevice.h"

#include "panels/LightControlUI.h"
#include "platform/WindowMessages.h"

namespace devices {

void CPadBlockDevice::BuildFamilyUI() {
    COstrivanFamilyDevice::BuildFamilyUI();
    if (layoutFile.empty()) return;
    LoadMacroAndLightLists();
    if (panels::CLightControlUI* lc = LightPanel()) {
        lc->SetLightKind(LightPanelKind());
        std::vector<int> visible(defaultLightVisible.begin(), defaultLightVisible.end());
        lc->InitModes(defaultLightNames, visible, 4, 4);
        lc->AddMusicMode();
    }
    BindProfileFiles();
    LoadProfile();
}

void CPadBlockDevice::BindProfileFiles() {
    profiles::CBasicProfiledata* p = Profile();
    p->SetDefaultDataPath(DefaultDataFile());
    const std::string name = profileName.empty() ? std::string("Profile1") : profileName;
    p->SetProfilePath(DeviceDataFolder() + name + ".Json");
    p->SetLightConfigPath(LightConfigPath());
    p->SetDeviceIndex(0);
}

int CPadBlockDevice::LoadProfile() {
    // The profile name changes when the user chooses another profile.
    BindProfileFiles();
    Profile()->Load(Profile()->GetProfilePath());
    LoadLightingFromProfile();
    ShowLighting();
    return 1;
}

int CPadBlockDevice::LoadLightingFromProfile() {
    const int r = COstrivanFamilyDevice::LoadLightingFromProfile();
    pad::LightIntoMirror(blockMirror, GetLightInfoRecord());
    return r;
}

void CPadBlockDevice::ShowLighting() {
    if (panels::CLightControlUI* lc = LightPanel()) lc->ShowLightSetting(GetLightInfoRecord());
}

void CPadBlockDevice::LoadDefaults() {
    // The family's default file replaces this device's part of the profile.
    profiles::CBasicProfiledata defaults;
    defaults.SetDefaultDataPath(DefaultDataFile());
    const Json::Value root = defaults.Load(std::string());
    if (root.isNull()) return;
    Profile()->SaveDevice(root, Profile()->GetProfilePath());
    LoadProfile();
    RefreshPanel();
}

void CPadBlockDevice::RefreshPanel() { ShowLighting(); }

int CPadBlockDevice::WriteConfig(int profile, int, int, int, int) {
    return session.WritePadConfig(blockMirror, profile);
}

threads::CommandWorker::Job CPadBlockDevice::MakeConfigWrite() {
    // The mirror is taken now, on the UI thread; the worker only sends it.
    return [this, mirror = blockMirror] { NoteWrite("configuration", session.WritePadConfig(mirror, 0)); };
}

std::function<std::function<void()>()> CPadBlockDevice::MakeSyncRead() {
    return [this]() -> std::function<void()> {
        pad::BlockMirror read{};
        uint8_t active = 0;
        // A failed read leaves the mirror as it was and tells nobody.
        if (!session.ReadPadBlock(read, active)) return {};
        return [this, read, active] {
            blockMirror = read;
            lastActiveProfile = active;
            // The device's own effect and speed pace the lighting; the profile keeps its record.
            lightThread.SetTiming(read[pad::byte::kEffect], read[pad::byte::kSpeed]);
            if (ownerWindow) ownerWindow->PostOwnerMessage(platform::kWmActiveProfile, active, 0);
        };
    };
}

} // namespace devices
