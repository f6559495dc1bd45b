#pragma once
// COstrivanKeyboardDevice: the keyboard's panel and device object. Thin glue between the
// keyboard core (block, key slots and LED positions, effects), the family base (lighting
// thread, stream, sync reads, command worker), the profile data and the panel's controls.
#include "devices/keyboard/KeyboardConfig.h"
#include "devices/keyboard/KeyboardEffects.h"
#include "devices/mouse/MouseSequences.h"
#include "devices/objects/OstrivanFamilies.h"
#include "profiles/ProfileData.h"

#include <mutex>
#include <vector>

namespace devices {

class COstrivanKeyboardDevice : public COstrivanFamilyDevice {
public:
    COstrivanKeyboardDevice();
    // Its effects, hooks and queued jobs read the members below: stop them first.
    ~COstrivanKeyboardDevice() override { StopDeviceWork(); }

    std::string GetClass() const override { return "OstrivanKeyboardDevice"; }
    void* GetInterface(std::string_view name) override;
    std::string MacroListFile() const override { return "macro.config"; }
    std::vector<profiles::KeyAssignment>* EditableKeyList() override { return &keyList; }

    // --- device operations ---------------------------------------------------------
    void BuildFamilyUI() override;
    void OnConnected() override;
    int LoadProfile() override;
    void LoadDefaults() override;
    void RefreshPanel() override;
    void RefreshKeyTexts() override;
    void ValidateMacroKeys() override;
    int WriteConfig(int profile, int activeProfile, int flag, int screenWidth, int screenHeight) override;
    int WriteCurrentKeyAssignments(int bank) override;
    KeysWriteResult WriteMacros() override;

    // --- system settings (the panel's controls) --------------------------------------
    enum class Lock { WinLock, WFlag, SixKey };
    void OnReportRateOption(int index); // 0..3
    void OnLockOption(Lock which);
    void OnRepeatDelay(int index); // 0..3
    void OnRepeatRate();
    // Empties the field where the user tries the key repeat.
    void ResetRepeatTest();

    // --- custom colours (effect 8) -----------------------------------------------------
    void SetCustomLight(int group);
    // The chosen group's colours onto the keys.
    void ApplyCustomLight();
    // Every key the lighting colour (on) or dark; kept in the chosen group.
    void FillAllLeds(bool on);
    // Keys painted with the lighting colour while custom colours run (a click or a
    // selection on the picture); kept in the chosen group.
    void PaintKeys(const std::vector<int>& keys);
    void OnKeyButtonOnLightingPage(int key) override { PaintKeys({key}); }
    void OnKeysMarked(const std::vector<int>& keys) override { PaintKeys(keys); }

    profiles::CKeyboardProfiledata& ProfileData() { return profileData; }
    keyboard::KeySlots GetKeySlots() const;
    keyboard::KeySlots GetKeyLeds() const;
    keyboard::KeyboardSystem System() { return keyboard::KeyboardSystem::FromWords(profileData.GetSystemSettings()); }

protected:
    bool AnimatesLights() const override { return true; }
    bool StreamsFrames() const override { return true; }
    unsigned SyncRequestDelayMs() const override { return 100; }
    threads::CommandWorker::Job MakeConfigWrite() override;
    threads::CommandWorker::Job MakeProfileWrite() override;
    std::function<std::function<void()>()> MakeSyncRead() override;
    KeysWriteResult WriteMacrosAndKeys(const std::vector<profiles::KeyAssignment>& keys) override;
    std::vector<uint8_t> FrameBytes(const threads::LightFrame& frame) override;
    bool RunEffect(const threads::LightPass& pass, threads::LightFrame& frame, const profiles::LightSetting& record,
                   uint32_t nowMs) override;
    void OnLightKeyEvent(const threads::KeyEvent& event, threads::LightFrame& frame) override;
    void OnEffectRestart() override { fxEffect_ = 0xFF; }

private:
    void BindProfileFiles() override;
    void ShowSystem();
    void StoreSystem(const keyboard::KeyboardSystem& s);
    // Saves the profile and writes the block without waiting for it.
    void SaveAndWrite();
    void ApplyReadBack(const keyboard::BlockReadBack& readBack);
    // The current frame's colours into the chosen custom group, and the profile saved.
    void KeepCustomColours();
    int WriteKeyMap(const std::vector<profiles::KeyAssignment>& keys);

    profiles::CKeyboardProfiledata& profileData =
        session.AdoptProfile(std::make_unique<profiles::CKeyboardProfiledata>());
    std::vector<profiles::KeyAssignment> keyList;
    // Written on connect and read by the command worker and the lighting thread: a leaf lock.
    mutable std::mutex mapMutex_;
    keyboard::KeySlots slots_{};
    keyboard::KeySlots leds_{};
    std::vector<uint8_t> keyMapMirror_; // under the command channel's commandLock
    // The macro image is written as the mouse writes it (command worker, commandLock held).
    mouse::MouseDeviceState macroState_;
    // The custom colours effect 8 starts from; written on the UI thread: a leaf lock.
    std::mutex customMutex_;
    std::vector<lighting::LedEntry> customColours_;
    // Lighting thread only.
    keyboard::KeyboardEffectState fx_;
    uint8_t fxEffect_ = 0xFF;
    keyboard::Rng rng_ = keyboard::MakeRng(0x5A4E);
};

} // namespace devices
