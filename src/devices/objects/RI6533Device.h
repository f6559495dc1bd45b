#pragma once
// COstrivanRI6533Device: the USB headset on the 6533 audio chip. Its 13 LEDs are
// animated here and sent as the chip's own output reports; its block and power
// status use the command protocol on the same interface; its sound settings go
// through the chip's audio-effects library and are edited in the two headset panels.
#include "devices/objects/PadBlockDevice.h"

#include "audio/Equaliser.h"
#include "audio/HeadsetAudio.h"
#include "profiles/ProfileData.h"

namespace audio {
class CMagicControlUI;
class CVoice6533ControlUI;
} // namespace audio

namespace devices {

class COstrivanRI6533Device : public CPadBlockDevice {
public:
    COstrivanRI6533Device();
    // The threads end while this class's members and overrides are still whole.
    ~COstrivanRI6533Device() override { StopDeviceWork(); }

    std::string GetClass() const override { return "OstrivanRI6533Device"; }
    void* GetInterface(std::string_view name) override;
    profiles::CRi6533Profiledata& ProfileData() { return profileData; }

    // Binds the panel, then starts the audio library and reads the chip's state.
    void BuildFamilyUI() override;
    void OnConnected() override;
    int LoadProfile() override;
    // Also shows the sound settings in the headset panels.
    void RefreshPanel() override;

    // --- what the headset panels do (the routes call these) -------------------------
    void ApplyPreset(int preset); // 1..12 a preset, 13 the custom setting
    void BandMoved(int band); // 0..9
    void ApplyCustom();
    // 1 saved, 0 the name is taken (the caller tells the user), -1 nothing done.
    int SaveCustom();
    void DeleteCustom();
    void ToggleMic();
    void MicLevel();
    void ToggleMonitor();
    void MonitorLevel();
    void MagicSwitch();
    void MagicSelect(int voice); // 1..4

    const profiles::HeadsetStages& Stages() const { return stages_; }
    const audio::Bands& CurrentBands() const { return bands_; }
    audio::CHeadsetAudio& Audio() { return audio_; }
    audio::CVoice6533ControlUI* VoicePanel();
    audio::CMagicControlUI* MagicPanel();

protected:
    int LightPanelKind() const override { return kKindHeadset; }
    // Frames go out as twelve chip reports, not as command 0x12.
    void ConfigureStream(threads::StreamWorker& stream) override;
    // A lost chip report is mended by the next frame: no rest after one.
    int StreamBackoffMs() const override { return 0; }

private:
    // The eight settings into the profile, and the profile to its file.
    void SaveSound();
    // The stored settings into both panels.
    void ShowSound();
    void ShowBands();
    // The band values of the stored setting: preset eqType, or the chosen custom one.
    void LoadBands();
    void ShowMessage(const std::string& text, bool isKey);

    profiles::CRi6533Profiledata& profileData = session.AdoptProfile(std::make_unique<profiles::CRi6533Profiledata>());
    audio::CHeadsetAudio audio_;
    profiles::HeadsetStages stages_;
    audio::Bands bands_{};
    audio::CVoice6533ControlUI* voicePanel_ = nullptr;
    audio::CMagicControlUI* magicPanel_ = nullptr;
};

} // namespace devices
