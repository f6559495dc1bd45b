/*
 * The headset family's device object. On top of the shared pad-block lighting, it keeps the sound
 * settings in stages_ and bands_: equaliser curve, microphone and monitor switches and levels, and
 * voice changer. Each panel handler writes the change through audio_, shows it in the voice or
 * magic panel, and stores stages_ in the profile through SaveSound. LoadProfile fills stages_ and
 * bands_ from the profile data. OnConnected then lets audio_.ReadState refresh stages_ and stores
 * the result back. Light frames reach the headset through the chip's report sender that
 * ConfigureStream installs.
 */
#include "devices/objects/RI6533Device.h"

#include "audio/HeadsetPanels.h"
#include "devices/headset/ChipReports.h"
#include "platform/Debug.h"
#include "ui/UIBase.h"
#include "ui/UIDialogs.h"
#include "ui/UIManager.h"

namespace devices {

// The family tag goes to the shared base, kind marks the object as a headset, and messages from
// the audio library reach the user as message boxes through ShowMessage.
COstrivanRI6533Device::COstrivanRI6533Device()
    : CPadBlockDevice(lighting::Family::Headset), audio_(audio::SharedLibrary()) {
    kind = kKindHeadset;
    profileData.SetWriteBehind(true);
    audio_.SetMessageSink([this](const std::string& text) { ShowMessage(text, false); });
}

void* COstrivanRI6533Device::GetInterface(std::string_view name) {
    if (ui::EqualsNoCase(name, "OstrivanRI6533Device")) return this;
    return CPadBlockDevice::GetInterface(name);
}

void COstrivanRI6533Device::ShowMessage(const std::string& text, bool isKey) {
    ui::ShowMessageBox(nullptr, "", text, 96, isKey, 0);
}

// The first matching control is cached. While none is found, or the control has no manager yet,
// each call searches again, so the result is null until the layout provides the panel.
audio::CVoice6533ControlUI* COstrivanRI6533Device::VoicePanel() {
    if (!voicePanel_ && GetManager())
        for (ui::CControlUI* c : GetManager()->FindSubControlsByClass(this, "Voice6533ControlUI"))
            if ((voicePanel_ = ui::ControlCast<audio::CVoice6533ControlUI>(c, "Voice6533Control"))) break;
    return voicePanel_;
}

audio::CMagicControlUI* COstrivanRI6533Device::MagicPanel() {
    if (!magicPanel_ && GetManager())
        for (ui::CControlUI* c : GetManager()->FindSubControlsByClass(this, "MagicControlUI"))
            if ((magicPanel_ = ui::ControlCast<audio::CMagicControlUI>(c, "MagicControl"))) break;
    return magicPanel_;
}

// ------------------------------------------------------------------ start and state
void COstrivanRI6533Device::BuildFamilyUI() {
    CPadBlockDevice::BuildFamilyUI();
    if (layoutFile.empty()) return;
    // stages_ already holds the profile's values here, because the base BuildFamilyUI ends with
    // LoadProfile, which dispatches to this class's override.
    audio_.Start(stages_);
    profileData.SetSystemSetStages(stages_);
    ShowSound();
}

// The base call rebinds and loads the profile file and its lighting; only then are the sound
// settings and the band curve taken from it.
int COstrivanRI6533Device::LoadProfile() {
    CPadBlockDevice::LoadProfile();
    stages_ = profileData.GetSystemSetStages();
    LoadBands();
    return 1;
}

// A custom curve comes from the saved custom list at customEqSelectIndex; any other eqType takes
// the values stored for that preset.
void COstrivanRI6533Device::LoadBands() {
    if (stages_.eqType == audio::kCustomPreset)
        bands_ = audio::BandsFrom(profileData.GetCustomEqValues(stages_.customEqSelectIndex));
    else bands_ = audio::BandsFrom(profileData.GetEqValues(stages_.eqType));
}

void COstrivanRI6533Device::OnConnected() {
    // Nothing is sent at connect: the headset's block is only written on a change.
    NoteConnect(IsConnected() ? hid::kCmdOk : hid::kCmdReadFailed);
    platform::DebugOut(familyName + " OnConnected " + std::to_string(LastConnectResult()));
    // The profile is loaded first so that ReadState starts from the profile's settings; its result
    // is then put back into the profile data before the panel is redrawn.
    LoadProfile();
    audio_.ReadState(stages_);
    profileData.SetSystemSetStages(stages_);
    RefreshPanel();
    StartLighting();
}

void COstrivanRI6533Device::RefreshPanel() {
    CPadBlockDevice::RefreshPanel();
    ShowSound();
}

void COstrivanRI6533Device::ShowBands() {
    if (audio::CVoice6533ControlUI* v = VoicePanel())
        for (int k = 0; k < audio::kEqBands; ++k) v->SetBand(k, bands_[static_cast<size_t>(k)]);
}

void COstrivanRI6533Device::ShowSound() {
    if (audio::CVoice6533ControlUI* v = VoicePanel()) {
        const bool custom = stages_.eqType == audio::kCustomPreset;
        v->SelectPreset(stages_.eqType);
        v->EnableCustomArea(custom);
        v->RemoveAllNames();
        for (const std::string& name : profileData.GetCustomEqNames()) v->AddName(name);
        v->SelectName(custom ? stages_.customEqSelectIndex : -1);
        ShowBands();
        v->SetMicSwitch(stages_.micInSelect != 0);
        v->SetMicLevel(stages_.micInValue);
        v->SetMonitorSwitch(stages_.micMonitorSelect != 0);
        v->SetMonitorLevel(stages_.micMonitorValue);
    }
    if (audio::CMagicControlUI* m = MagicPanel()) {
        m->SetSwitch(stages_.magicEnable != 0);
        m->SelectVoice(stages_.magicType);
    }
}

void COstrivanRI6533Device::SaveSound() {
    profileData.SetSystemSetStages(stages_);
    SaveProfile();
}

// ------------------------------------------------------------------ equaliser
void COstrivanRI6533Device::ApplyPreset(int p) {
    audio::CVoice6533ControlUI* v = VoicePanel();
    // Presets run from 1 to kCustomPreset. The custom one takes the curve of the name selected in
    // the panel. For example p = 2 uses kEqPresets[1], and each of its bands is shown and written
    // one by one.
    if (!v || p < 1 || p > audio::kCustomPreset) return;
    if (p == audio::kCustomPreset) {
        stages_.eqType = audio::kCustomPreset;
        v->SelectPreset(p);
        v->EnableCustomArea(true);
        ApplyCustom();
        SaveSound();
        return;
    }
    // The equaliser's writes are not checked: the setting is the user's either way.
    audio_.WriteEqEnabled(true);
    bands_ = audio::kEqPresets[static_cast<size_t>(p - 1)];
    for (int k = 0; k < audio::kEqBands; ++k) {
        v->SetBand(k, bands_[static_cast<size_t>(k)]);
        audio_.WriteBand(k, bands_[static_cast<size_t>(k)]);
    }
    stages_.eqType = p;
    v->SelectPreset(p);
    v->EnableCustomArea(false);
    profileData.SetEqValues(p, audio::ToVector(bands_));
    SaveSound();
}

void COstrivanRI6533Device::BandMoved(int k) {
    audio::CVoice6533ControlUI* v = VoicePanel();
    if (!v || k < 0 || k >= audio::kEqBands) return;
    // A moved slider turns any preset into the custom setting with no name selected. Nothing is
    // saved here, only the one band is written.
    if (stages_.eqType != audio::kCustomPreset) {
        // The view goes over to the custom setting; it is stored once saved.
        stages_.eqType = audio::kCustomPreset;
        v->SelectPreset(audio::kCustomPreset);
        v->SelectName(-1);
        v->EnableCustomArea(true);
    }
    bands_[static_cast<size_t>(k)] = v->GetBand(k);
    audio_.WriteBand(k, bands_[static_cast<size_t>(k)]);
}

void COstrivanRI6533Device::ApplyCustom() {
    audio::CVoice6533ControlUI* v = VoicePanel();
    const int i = v ? v->GetSelectedName() : -1;
    if (i < 0) return;
    bands_ = audio::BandsFrom(profileData.GetCustomEqValues(i));
    audio_.WriteEqEnabled(true);
    ShowBands();
    for (int k = 0; k < audio::kEqBands; ++k) audio_.WriteBand(k, bands_[static_cast<size_t>(k)]);
    stages_.customEqSelectIndex = i;
    SaveSound();
}

// Returns -1 without a panel and the plan's result when it is not 1. Otherwise the panel's bands
// are stored at the plan's index, with the typed name appended first when the plan adds it.
int COstrivanRI6533Device::SaveCustom() {
    audio::CVoice6533ControlUI* v = VoicePanel();
    if (!v) return -1;
    std::vector<std::string> names = profileData.GetCustomEqNames();
    const std::string typed = v->GetNameEdit();
    const audio::SaveCustomPlan plan = audio::PlanSaveCustom(names, v->GetSelectedName(), typed);
    if (plan.result != 1) return plan.result;
    for (int k = 0; k < audio::kEqBands; ++k) bands_[static_cast<size_t>(k)] = v->GetBand(k);
    if (plan.addName) {
        names.push_back(typed);
        v->AddName(typed);
        v->SelectName(plan.index);
        profileData.SetCustomEqNames(names);
    }
    profileData.SetCustomEqValues(plan.index, audio::ToVector(bands_));
    stages_.customEqSelectIndex = plan.index;
    SaveSound();
    return 1;
}

void COstrivanRI6533Device::DeleteCustom() {
    audio::CVoice6533ControlUI* v = VoicePanel();
    // Nothing happens without a selected name.
    const int i = v ? v->GetSelectedName() : -1;
    if (i < 0) return;
    v->RemoveName(i);
    profileData.RemoveCustomEq(i);
    if (profileData.GetCustomEqNames().empty()) {
        // Back to preset 1 in the view; the headset keeps its curve until a preset is chosen.
        v->SelectPreset(1);
        stages_.eqType = 1;
        bands_ = audio::BandsFrom(profileData.GetEqValues(1));
        v->EnableCustomArea(false);
    } else {
        // Other custom curves remain, so the first one becomes the selection and is shown.
        stages_.customEqSelectIndex = 0;
        v->SelectName(0);
        bands_ = audio::BandsFrom(profileData.GetCustomEqValues(0));
    }
    ShowBands();
    SaveSound();
}

// ------------------------------------------------------------------ microphone and monitor
void COstrivanRI6533Device::ToggleMic() {
    audio::CVoice6533ControlUI* v = VoicePanel();
    if (!v) return;
    // The device's own flag decides, not the option: a write that failed is tried again.
    const bool muted = !audio_.MicMuted();
    audio_.SetMicMuted(muted);
    // The switch shows "on" for an unmuted microphone.
    v->SetMicSwitch(!muted);
    // The stored setting and the profile only change once the write succeeded; the muted flag kept
    // in audio_ is already changed by then.
    if (!audio_.WriteMicMuted(muted)) return;
    stages_.micInSelect = muted ? 0 : 1;
    SaveSound();
}

void COstrivanRI6533Device::MicLevel() {
    audio::CVoice6533ControlUI* v = VoicePanel();
    if (!v) return;
    const int level = v->GetMicLevel();
    // A failed level write leaves stages_ and the profile unchanged.
    if (!audio_.WriteMicLevel(level)) return;
    stages_.micInValue = level;
    SaveSound();
}

void COstrivanRI6533Device::ToggleMonitor() {
    audio::CVoice6533ControlUI* v = VoicePanel();
    if (!v) return;
    const bool muted = !audio_.MonitorMuted();
    audio_.SetMonitorMuted(muted);
    v->SetMonitorSwitch(!muted);
    if (!audio_.WriteMonitorMuted(muted)) return;
    stages_.micMonitorSelect = muted ? 0 : 1;
    SaveSound();
}

void COstrivanRI6533Device::MonitorLevel() {
    audio::CVoice6533ControlUI* v = VoicePanel();
    if (!v) return;
    const int level = v->GetMonitorLevel();
    if (!audio_.WriteMonitorLevel(level)) return;
    stages_.micMonitorValue = level;
    SaveSound();
}

// ------------------------------------------------------------------ voice changer
void COstrivanRI6533Device::MagicSwitch() {
    audio::CMagicControlUI* m = MagicPanel();
    if (!m) return;
    // These writes are not checked, so the switch state is saved whatever the headset answered.
    const bool on = m->GetSwitch();
    m->EnableVoices(on);
    audio_.WriteMagicEnabled(on);
    // The microphone's echo and the voice changer do not go together.
    if (on) audio_.WriteMicEcho(false);
    stages_.magicEnable = on ? 1 : 0;
    SaveSound();
}

void COstrivanRI6533Device::MagicSelect(int n) {
    audio::CMagicControlUI* m = MagicPanel();
    // The panel counts voices from 1 while the headset counts from 0, so n = 1 writes selection 0
    // and stores magicType 1.
    if (!m || n < 1 || n > audio::kVoiceCount) return;
    audio_.WriteMagicSelection(n - 1);
    stages_.magicType = n;
    m->SelectVoice(n);
    SaveSound();
}

void COstrivanRI6533Device::ConfigureStream(threads::StreamWorker& stream) {
    stream.SetSender(headset::ChipFrameSender());
    // Every frame takes the same number of reports, whatever its size.
    stream.SetReportsPerFrame([](size_t) { return headset::kReportsPerFrame; });
}

} // namespace devices
