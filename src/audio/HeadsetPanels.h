#pragma once
// The two headset panels. Passive views: they find their controls by name on first
// use, offer setters and getters, and raise nothing from their setters; the headset
// device decides what a change means.
//
// CVoice6533ControlUI: equaliser presets 1..12 and the custom setting 13, the ten
// band sliders, the named custom equalisers, the microphone and monitor switches
// and levels. CMagicControlUI: the voice changer switch and its four voices.
#include "ui/UIContainer.h"

#include <array>
#include <string>

namespace ui {
class CComboUI;
class CEditUI;
class COptionUI;
class CSliderUI;
} // namespace ui

namespace audio {

inline constexpr int kPresetCount = 12;
inline constexpr int kCustomPreset = 13;
inline constexpr int kVoiceCount = 4;
inline constexpr int kCustomNameItemHeight = 30;

class CVoice6533ControlUI : public ui::CHorizontalLayoutUI {
public:
    CVoice6533ControlUI() = default;
    ~CVoice6533ControlUI() override;

    std::string GetClass() const override { return "Voice6533ControlUI"; }
    void* GetInterface(std::string_view name) override;
    void DoInit() override;

    // Selects option p; a value outside 1..13 selects none.
    void SelectPreset(int p);
    // The selected option, or 0.
    int GetSelectedPreset();
    void EnableCustomArea(bool enabled);
    bool IsCustomAreaEnabled();
    void SetBand(int band, int value);
    int GetBand(int band);

    void SetMicSwitch(bool on);
    bool GetMicSwitch();
    void SetMicLevel(int level);
    int GetMicLevel();
    void SetMonitorSwitch(bool on);
    bool GetMonitorSwitch();
    void SetMonitorLevel(int level);
    int GetMonitorLevel();

    void SetNameEdit(const std::string& text);
    std::string GetNameEdit();
    // Names are shown as they are, never as language keys.
    void AddName(const std::string& name);
    // Selects item i (-1: none) and clears the name edit.
    void SelectName(int index);
    int GetSelectedName();
    int GetNameCount();
    void RemoveName(int index);
    void RemoveAllNames();

private:
    ui::COptionUI* Preset(int p);
    ui::CSliderUI* Band(int band);
    ui::CSliderUI* Slider(ui::CSliderUI*& slot, const char* name);
    ui::COptionUI* Switch(ui::COptionUI*& slot, const char* name);
    ui::CComboUI* Names();
    ui::CEditUI* NameEdit();

    std::array<ui::COptionUI*, kCustomPreset + 1> presets_{};
    std::array<ui::CSliderUI*, 10> bands_{};
    ui::CControlUI* customArea_ = nullptr;
    ui::CComboUI* names_ = nullptr;
    ui::CEditUI* nameEdit_ = nullptr;
    ui::COptionUI* micSwitch_ = nullptr;
    ui::CSliderUI* micLevel_ = nullptr;
    ui::COptionUI* monitorSwitch_ = nullptr;
    ui::CSliderUI* monitorLevel_ = nullptr;
};

class CMagicControlUI : public ui::CHorizontalLayoutUI {
public:
    CMagicControlUI() = default;
    ~CMagicControlUI() override;

    std::string GetClass() const override { return "MagicControlUI"; }
    void* GetInterface(std::string_view name) override;
    void DoInit() override;

    // Also enables or disables the voice choices.
    void SetSwitch(bool on);
    bool GetSwitch();
    void EnableVoices(bool enabled);
    bool AreVoicesEnabled();
    // Selects voice n; outside 1..4 selects none.
    void SelectVoice(int n);
    int GetSelectedVoice();

private:
    ui::COptionUI* Voice(int n);
    ui::COptionUI* SwitchOption();
    ui::CControlUI* VoiceArea();

    std::array<ui::COptionUI*, kVoiceCount + 1> voices_{};
    ui::COptionUI* switch_ = nullptr;
    ui::CControlUI* voiceArea_ = nullptr;
};

} // namespace audio
