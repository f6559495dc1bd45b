#pragma once
// COstrivanMouseDevice: the mouse's panel and device object. Thin glue between
// the mouse core (block, DPI, key map, sequences, pointer settings), the shared
// family base (lighting preview, sync reads, command worker), the profile data
// and the panel's controls.
#include "devices/objects/OstrivanFamilies.h"

#include "devices/mouse/MouseConfig.h"
#include "devices/mouse/MouseSequences.h"
#include "profiles/ProfileData.h"

#include <vector>

namespace panels {
class CShootControlUI;
} // namespace panels

namespace devices {

class COstrivanMouseDevice : public COstrivanFamilyDevice {
public:
    COstrivanMouseDevice();
    // Its queued writes use the mouse's own state: the worker ends before that goes.
    ~COstrivanMouseDevice() override { StopDeviceWork(); }

    std::string GetClass() const override { return "OstrivanMouseDevice"; }
    void* GetInterface(std::string_view name) override;
    std::string MacroListFile() const override { return "macro.config"; }
    void SetKind(int kind) override;
    std::vector<profiles::KeyAssignment>* EditableKeyList() override { return &keyList; }
    bool KeepsLastLeftButton() const override { return true; }

    // --- device operations ---------------------------------------------------------
    void BuildFamilyUI() override;
    void OnConnected() override;
    int LoadProfile() override;
    void LoadDefaults() override;
    void RefreshPanel() override;
    void RefreshKeyTexts() override;
    int LoadLightingFromProfile() override;
    void ValidateMacroKeys() override;
    int WriteKeyAssignments(int bank, const std::vector<uint32_t>& keys) override;
    int WriteKeyAssignments(int bank, const std::vector<profiles::KeyAssignment>& keys);
    int WriteCurrentKeyAssignments(int bank) override;
    KeysWriteResult WriteMacros() override;
    int WriteConfig(int profile, int activeProfile, int flag, int screenWidth, int screenHeight) override;

    // --- DPI stages and report rate ---------------------------------------------------
    bool IsStageEnabled(int stage);
    int GetStageDpi(int stage);
    int GetStageDpiEdit(int stage);

    // --- what the panel's controls do (the routes call these) ---------------------------
    void OnStageCheck(int stage);
    // final: the user let go of the slider (store and write); otherwise only show the value.
    void OnStageSlider(int stage, bool final);
    // Leaving the edit or pressing Enter in it. A value outside the mouse's range is held to
    // it; the refusal says why, in the words zandrictl uses.
    Refusal OnStageEdit(int stage);
    void OnReportRateOption(int index);
    void OnPointerControl(mouse::PointerControl control);

    profiles::CMouseProfiledata& ProfileData() { return profileData; }
    const mouse::MouseDeviceState& MouseState() const { return state; }
    // Kept for callers that still ask under the old name.
    bool ConfigWritePending() const { return CommandsPending(); }
    const std::vector<ui::CControlUI*>& LogoButtons() const { return logoButtons; }
    // The recoil page (null when the layout has none).
    panels::CShootControlUI* RecoilPanel();

protected:
    bool AnimatesLights() const override { return true; }
    // The mouse runs its own effects from its block, so those stay in the window; music is
    // the one effect it cannot run itself, and only its frames go out (see FrameBytes).
    bool StreamsFrames() const override { return true; }
    std::vector<uint8_t> FrameBytes(const threads::LightFrame& frame) override;
    threads::CommandWorker::Job MakeConfigWrite() override;
    threads::CommandWorker::Job MakeProfileWrite() override;
    KeysWriteResult WriteMacrosAndKeys(const std::vector<profiles::KeyAssignment>& keys) override;
    std::function<std::function<void()>()> MakeSyncRead() override;
    void PaintFrameExtras(const threads::LightFrame& frame, bool& changed) override;

private:
    template <class T>
    T* PanelControl(const char* prefix, int n, const char* iface);
    ui::CControlUI* PanelControl(const std::string& name) { return FindSubControl(name); }
    void BindProfileFiles() override;
    // The profile's values in the panel's controls, without touching the desktop.
    void ShowPanelValues();
    void ShowLighting();
    // The logo's tooltip names the lighting effect in use.
    void ShowLogoTip();
    void ShowPointerControls(const profiles::SystemWords& w);
    void ShowStage(int stage, const std::vector<profiles::DpiStage>& stages, int activeStage);
    void ShowStages();
    void ApplyPointerSettings(const mouse::PointerApply& apply);
    // Saves the profile and writes the block to the mouse without waiting for it.
    void SaveAndWrite();
    void ApplyReadBack(const mouse::MouseReadBack& readBack);

    profiles::CMouseProfiledata& profileData = session.AdoptProfile(std::make_unique<profiles::CMouseProfiledata>());
    mouse::MouseDeviceState state; // written by the command worker under commandLock
    std::vector<profiles::KeyAssignment> keyList;
    std::vector<ui::CControlUI*> logoButtons;
    panels::CShootControlUI* recoilPanel = nullptr;
};

} // namespace devices
