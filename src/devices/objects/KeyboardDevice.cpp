/*
 * Keyboard device object. On connect it reads the key map and LED table through the session and
 * turns them into slot and LED maps. It then loads the profile and re-finds keys the profile
 * reassigned. System settings (polling rate, lock flags, repeat delay and rate) are stored in the
 * profile and either written to the keyboard or posted to the system settings. Custom-colour
 * groups live in the profile and in customColours_, which the lighting thread reads. Write jobs
 * capture their values on the UI thread and run on the command worker. Shared state: slots_ and
 * leds_ under mapMutex_, customColours_ under customMutex_, and keyMapMirror_ touched only inside
 * session.Held.
 */
#include "devices/objects/KeyboardDevice.h"

#include "devices/keyboard/KeyboardMusic.h"
#include "devices/keyboard/KeyboardSequences.h"
#include "panels/LightControlUI.h"
#include "platform/Debug.h"
#include "platform/SystemSettings.h"
#include "ui/UICommonControls.h"
#include "ui/UICustomWidgets.h"
#include "ui/UIResource.h"

#include <algorithm>

namespace devices {

namespace {
// Counts of the polling_rate_option_N and repeat_delay_check_N controls; indices outside 0..3 are
// ignored.
constexpr int kRateOptions = 4;
constexpr int kDelayOptions = 4;
// The effect mode that shows the profile's custom colour group; LoadProfile and PaintKeys test for
// it.
constexpr uint8_t kCustomColourEffect = 8;

// Red in the low byte and brightness in the top byte: r 0x12, g 0x34, b 0x56, brightness 0xFF
// gives 0xFF563412. GetLedValue(i) >> 24 recovers the brightness.
uint32_t LedValue(uint8_t r, uint8_t g, uint8_t b, uint8_t brightness) {
    return r | static_cast<uint32_t>(g) << 8 | static_cast<uint32_t>(b) << 16 | static_cast<uint32_t>(brightness) << 24;
}
} // namespace

COstrivanKeyboardDevice::COstrivanKeyboardDevice() : COstrivanFamilyDevice(lighting::Family::Keyboard) {
    // Until a connect read succeeds, every key and LED is unmapped.
    slots_.fill(keyboard::kNoSlot);
    leds_.fill(keyboard::kNoSlot);
}

void* COstrivanKeyboardDevice::GetInterface(std::string_view name) {
    if (ui::EqualsNoCase(name, "OstrivanKeyboardDevice")) return this;
    return COstrivanFamilyDevice::GetInterface(name);
}

keyboard::KeySlots COstrivanKeyboardDevice::GetKeySlots() const {
    // Returns a copy made under the lock, so a worker or lighting thread gets a consistent
    // snapshot.
    std::lock_guard lock(mapMutex_);
    return slots_;
}

keyboard::KeySlots COstrivanKeyboardDevice::GetKeyLeds() const {
    std::lock_guard lock(mapMutex_);
    return leds_;
}

// ------------------------------------------------------------------ connect, profile
void COstrivanKeyboardDevice::BuildFamilyUI() {
    COstrivanFamilyDevice::BuildFamilyUI();
    if (auto* slider = ui::ControlCast<ui::CSliderUI>(FindSubControl("repeat_rate_slider"), "Slider")) {
        // The range is set before ShowSystem puts a value in.
        slider->SetMinValue(0);
        slider->SetMaxValue(platform::kKeyboardSpeedMax);
    }
    // The stored profile shows before any keyboard answered.
    BindProfileFiles();
    LoadProfile();
    RefreshPanel();
}

void COstrivanKeyboardDevice::OnConnected() {
    keyboard::ConnectRead read;
    int result = 0;
    // The read and the mirror update run with the channel held, so no other command interleaves.
    session.Held([&] {
        result = session.ReadKeyboardAtConnect(read);
        // Device info is taken whenever it was read, even if a later step failed.
        if (read.infoRead) deviceInfo = read.info;
        if (result == hid::kCmdOk) {
            keyMapMirror_ = read.keyMap;
            // Computed before the lock is taken, so mapMutex_ is held only for the assignment.
            const keyboard::KeySlots found = keyboard::BuildKeySlots(read.keyMap, keyboard::kKeys);
            std::lock_guard lock(mapMutex_);
            slots_ = found;
            // Only the first kKeys entries of the LED table are used.
            leds_ = keyboard::BuildKeyLeds(found, std::span<const uint8_t>(read.ledTable).first(keyboard::kKeys));
        }
    });
    NoteConnect(result);
    platform::DebugOut(familyName + " OnConnected " + std::to_string(result));
    // The profile loads before the reassignment search so that keyList is the profile's list.
    LoadProfile();
    if (result == hid::kCmdOk) {
        // Keys this profile gave another function no longer show their factory code in the
        // key map read; they are found by that function, so their changes and LEDs reach them.
        session.Held([&] {
            // The lock order is the same as in WriteKeyMap, channel held and then mapMutex_.
            std::lock_guard lock(mapMutex_);
            // LEDs are rebuilt only when the search changed a slot.
            if (keyboard::FindReassignedKeys(keyMapMirror_, keyboard::kKeys, slots_, keyList))
                leds_ = keyboard::BuildKeyLeds(slots_, std::span<const uint8_t>(read.ledTable).first(keyboard::kKeys));
        });
    }
    RefreshPanel();
    StartLighting();
}

void COstrivanKeyboardDevice::BindProfileFiles() {
    profileData.SetDefaultDataPath(DefaultDataFile());
    // An empty profile name uses "Profile1.Json" in the device's data folder.
    const std::string name = profileName.empty() ? std::string("Profile1") : profileName;
    profileData.SetProfilePath(DeviceDataFolder() + name + ".Json");
    profileData.SetLightConfigPath(LightConfigPath());
    profileData.SetDeviceIndex(0);
}

int COstrivanKeyboardDevice::LoadProfile() {
    BindProfileFiles();
    profileData.Load(profileData.GetProfilePath());
    keyList = profileData.GetKeyList();
    // Re-selecting makes the key panel show the newly loaded list's entry.
    if (selectedKey >= 0) SelectKey(selectedKey);
    LoadLightingFromProfile();
    // In custom-colour mode the group's colours are put into the LEDs.
    if (GetLightInfoRecord().mode == kCustomColourEffect) ApplyCustomLight();
    return 1;
}

void COstrivanKeyboardDevice::LoadDefaults() {
    profiles::CKeyboardProfiledata defaults;
    defaults.SetDefaultDataPath(DefaultDataFile());
    // An empty path loads only the defaults file; a null root leaves the current profile
    // untouched.
    const Json::Value root = defaults.Load(std::string());
    if (root.isNull()) return;
    // The defaults overwrite the current profile file, which is then reloaded.
    profileData.SaveDevice(root, profileData.GetProfilePath());
    LoadProfile();
    RefreshPanel();
}

void COstrivanKeyboardDevice::RefreshPanel() {
    if (panels::CLightControlUI* lc = LightPanel()) {
        lc->ShowLightSetting(GetLightInfoRecord());
        lc->SelectCustomGroup(profileData.GetCustomGroup());
    }
    RefreshKeyTexts();
}

void COstrivanKeyboardDevice::RefreshKeyTexts() {
    for (size_t i = 0; i < keyList.size(); ++i) {
        const std::optional<std::string> text = KeyFunctionText(keyList[i].current, keycodes::KeyFamily::Keyboard);
        auto* button = ui::ControlCast<ui::CDeviceKeyButtonUI>(KeyButton(static_cast<int>(i)), "DeviceKeyButton");
        // Keys without a function text or a button are skipped.
        if (!text || !button) continue;
        const std::string title = LanguageText(keycodes::KeyboardKeyNameKey(keyList[i].defaults));
        // A key whose function differs from its own default carries the mark (names and
        // function texts are spelled differently for the same key, so they are not compared).
        button->SetKeyImageHidden(keyList[i].current.Value() == keyList[i].defaults.Value());
        button->SetKeyToolTip(title, LanguageText("Key_Set") + ": " + *text);
    }
    ShowSystem();
}

void COstrivanKeyboardDevice::ShowSystem() {
    const keyboard::KeyboardSystem s = System();
    for (int n = 0; n < kRateOptions; ++n)
        if (auto* o =
                ui::ControlCast<ui::COptionUI>(FindSubControl("polling_rate_option_" + std::to_string(n)), "Option"))
            o->Selected(n == s.pollingRate, false);
    const std::pair<const char*, uint16_t> flags[] = {
        {"winlockflag_option", s.winFlag}, {"wflag_option", s.wFlag}, {"6flag_option", s.key6Flag}};
    for (const auto& [name, on] : flags)
        if (auto* o = ui::ControlCast<ui::COptionUI>(FindSubControl(name), "Option")) o->Selected(on != 0, false);
    if (auto* slider = ui::ControlCast<ui::CSliderUI>(FindSubControl("repeat_rate_slider"), "Slider"))
        slider->SetValue(s.repeat);
    for (int n = 0; n < kDelayOptions; ++n)
        if (auto* o =
                ui::ControlCast<ui::COptionUI>(FindSubControl("repeat_delay_check_" + std::to_string(n)), "Option"))
            o->Selected(n == s.repeatDelay, false);
    if (ui::CControlUI* label = FindSubControl("repeat_delay_time_label1"))
        label->SetText(ui::CResourceManager::GetInstance().GetText("Repeat_Delay_Time") +
                       std::to_string(platform::KeyboardDelayMs(std::min<int>(s.repeatDelay, kDelayOptions - 1))) +
                       "ms");
}

void COstrivanKeyboardDevice::StoreSystem(const keyboard::KeyboardSystem& s) {
    const profiles::SystemWords w = s.ToWords();
    profileData.SetSystemSettings(w.system1, w.system2, w.system3);
}

void COstrivanKeyboardDevice::SaveAndWrite() {
    SaveProfile();
    QueueConfigWrite();
}

void COstrivanKeyboardDevice::ValidateMacroKeys() {
    // The number of macro names is the macro count; the profile is saved only when a key changed.
    if (mouse::ValidateMacroKeys(keyList, macroNames.size())) {
        profileData.SetKeyList(keyList);
        SaveProfile();
    }
}

// ------------------------------------------------------------------ system settings
void COstrivanKeyboardDevice::OnReportRateOption(int index) {
    if (index < 0 || index >= kRateOptions) return;
    keyboard::KeyboardSystem s = System();
    s.pollingRate = static_cast<uint16_t>(index);
    StoreSystem(s);
    SaveAndWrite();
}

void COstrivanKeyboardDevice::OnLockOption(Lock which) {
    keyboard::KeyboardSystem s = System();
    // Toggles the chosen flag: any nonzero value becomes 0, and 0 becomes 1.
    uint16_t& flag = which == Lock::WinLock ? s.winFlag : which == Lock::WFlag ? s.wFlag : s.key6Flag;
    flag = flag ? 0 : 1;
    StoreSystem(s);
    SaveAndWrite();
}

void COstrivanKeyboardDevice::OnRepeatDelay(int index) {
    if (index < 0 || index >= kDelayOptions) return;
    keyboard::KeyboardSystem s = System();
    s.repeatDelay = static_cast<uint16_t>(index);
    StoreSystem(s);
    // The delay is saved and posted to the system setting, but no config write is queued.
    SaveProfile();
    ShowSystem();
    SystemSettings().Post(platform::SystemSetting::KeyboardDelay, index);
}

void COstrivanKeyboardDevice::OnRepeatRate() {
    auto* slider = ui::ControlCast<ui::CSliderUI>(FindSubControl("repeat_rate_slider"), "Slider");
    if (!slider) return;
    keyboard::KeyboardSystem s = System();
    // A negative slider value is stored as 0.
    s.repeat = static_cast<uint16_t>(std::max(slider->GetValue(), 0));
    StoreSystem(s);
    SaveProfile();
    SystemSettings().Post(platform::SystemSetting::KeyboardSpeed, s.repeat);
}

void COstrivanKeyboardDevice::ResetRepeatTest() {
    if (ui::CControlUI* field = FindSubControl("repeat_input_richedit")) field->SetText("");
}

// ------------------------------------------------------------------ custom colours
void COstrivanKeyboardDevice::SetCustomLight(int group) {
    // Only selects the group; ApplyCustomLight puts its colours on the LEDs.
    if (panels::CLightControlUI* lc = LightPanel()) lc->SelectCustomGroup(group);
    profileData.SetCustomGroup(group);
}

void COstrivanKeyboardDevice::ApplyCustomLight() {
    const int group = profileData.GetCustomGroup();
    const std::vector<profiles::ColorRGBA> colours = profileData.GetCustomColors(group, lightCount);
    std::vector<lighting::LedEntry> entries;
    for (size_t i = 0; i < colours.size(); ++i) {
        const profiles::ColorRGBA& c = colours[i];
        SetLedValue(static_cast<int>(i), LedValue(c.red, c.green, c.blue, c.alpha));
        entries.push_back({c.red, c.green, c.blue, c.alpha});
    }
    {
        std::lock_guard lock(customMutex_);
        // Swapped in under the lock so the lighting thread never sees a half-built list.
        customColours_ = std::move(entries);
    }
    if (panels::CLightControlUI* lc = LightPanel()) lc->SelectCustomGroup(group);
}

void COstrivanKeyboardDevice::FillAllLeds(bool on) {
    const profiles::LightSetting r = GetLightInfoRecord();
    for (int i = 0; i < lightCount; ++i) {
        const auto brightness = static_cast<uint8_t>(GetLedValue(i) >> 24);
        // Each LED keeps its own brightness byte; only RGB becomes the record's colour or black.
        SetLedValue(i, on ? LedValue(r.red, r.green, r.blue, brightness) : LedValue(0, 0, 0, brightness));
    }
    KeepCustomColours();
}

void COstrivanKeyboardDevice::PaintKeys(const std::vector<int>& keys) {
    const profiles::LightSetting r = GetLightInfoRecord();
    // Painting works only in custom-colour mode; out-of-range keys are skipped, and nothing is
    // saved unless a key was painted.
    if (r.mode != kCustomColourEffect) return;
    bool painted = false;
    for (int key : keys) {
        if (key < 0 || key >= lightCount) continue;
        const auto brightness = static_cast<uint8_t>(GetLedValue(key) >> 24);
        SetLedValue(key, LedValue(r.red, r.green, r.blue, brightness));
        painted = true;
    }
    if (painted) KeepCustomColours();
}

void COstrivanKeyboardDevice::KeepCustomColours() {
    panels::CLightControlUI* lc = LightPanel();
    const int group = lc ? lc->GetSelectedGroup() : -1;
    // With no light panel or no selected group, nothing is stored.
    if (group < 0) return;
    std::vector<profiles::ColorRGBA> colours(static_cast<size_t>(lightCount));
    for (int i = 0; i < lightCount; ++i) {
        const uint32_t v = GetLedValue(i);
        // Unpacks each LED value, the inverse of LedValue.
        colours[static_cast<size_t>(i)] = {static_cast<uint8_t>(v), static_cast<uint8_t>(v >> 8),
                                           static_cast<uint8_t>(v >> 16), static_cast<uint8_t>(v >> 24)};
    }
    profileData.SetCustomColors(colours, group);
    SaveProfile();
    std::lock_guard lock(customMutex_);
    customColours_.clear();
    for (const profiles::ColorRGBA& c : colours) customColours_.push_back({c.red, c.green, c.blue, c.alpha});
}

// ------------------------------------------------------------------ writes and reads
threads::CommandWorker::Job COstrivanKeyboardDevice::MakeConfigWrite() {
    // The values are taken now, on the UI thread; the worker only sends them.
    return [this, block = keyboard::BuildBlock(GetLightInfoRecord(), System(), 0)] {
        // This job always writes at offset 0 with active profile 0 in the block.
        NoteWrite("configuration", session.WriteKeyboardBlock(block, 0));
    };
}

threads::CommandWorker::Job COstrivanKeyboardDevice::MakeProfileWrite() {
    // The key list is copied when the job is made; the config block goes out before the macros and
    // keys.
    return [this, block = MakeConfigWrite(), keys = keyList] {
        block();
        NoteWrite("keys and macros", WriteMacrosAndKeys(keys));
    };
}

int COstrivanKeyboardDevice::WriteConfig(int profile, int activeProfile, int, int, int) {
    const auto block = keyboard::BuildBlock(GetLightInfoRecord(), System(), static_cast<uint8_t>(activeProfile));
    // Profile 1 writes at 1 * kBlockStride; the trailing int arguments are ignored.
    return session.WriteKeyboardBlock(block, static_cast<uint16_t>(profile * keyboard::kBlockStride));
}

int COstrivanKeyboardDevice::WriteKeyMap(const std::vector<profiles::KeyAssignment>& keys) {
    // The mirror is read with the channel held: a connect read on the worker replaces it.
    int result = hid::kCmdReadFailed;
    session.Held([&] { result = session.WriteKeyboardKeyMap(keyMapMirror_, GetKeySlots(), keys); });
    return result;
}

// The argument is ignored; the current keyList is written.
int COstrivanKeyboardDevice::WriteCurrentKeyAssignments(int) { return WriteKeyMap(keyList); }

KeysWriteResult COstrivanKeyboardDevice::WriteMacros() { return session.WriteMacros(macroState_, DeviceDataFolder()); }

KeysWriteResult COstrivanKeyboardDevice::WriteMacrosAndKeys(const std::vector<profiles::KeyAssignment>& keys) {
    // Keys name macros by their place in the image: when a new image could not go in, the
    // keys stay as they are.
    const KeysWriteResult macros = session.WriteMacros(macroState_, DeviceDataFolder());
    // Any outcome other than Written returns the macro result and sends no key map.
    if (macros.outcome != KeysWrite::Written) return macros;
    return AfterKeys(WriteKeyMap(keys));
}

std::function<std::function<void()>()> COstrivanKeyboardDevice::MakeSyncRead() {
    // The outer call runs on the worker and does the device reads; it returns the job that applies
    // the result, or an empty function when the read or the parse fails.
    return [this]() -> std::function<void()> {
        uint8_t active = 0;
        std::array<uint8_t, keyboard::kBlockLength> block{};
        if (!session.ReadActiveBlock(active, block, keyboard::kBlockStride)) return {};
        const auto readBack = keyboard::ParseBlock(block);
        if (!readBack) return {};
        return [this, r = *readBack] { ApplyReadBack(r); };
    };
}

void COstrivanKeyboardDevice::ApplyReadBack(const keyboard::BlockReadBack& r) {
    profiles::LightSetting light = GetLightInfoRecord();
    light.mode = r.effect;
    light.brightness = r.brightness;
    light.speed = r.speed;
    light.multiColor = r.multiColor;
    light.red = r.red;
    light.green = r.green;
    light.blue = r.blue; // the direction stays as it is
    SetLightInfo(light);
    // Only the three lock flags come from the device; polling rate and repeat values keep the
    // profile's values.
    keyboard::KeyboardSystem s = System();
    s.wFlag = r.wFlag;
    s.key6Flag = r.key6Flag;
    s.winFlag = r.winFlag;
    StoreSystem(s);
    SaveProfile();
    // The lighting is reloaded from the just-saved profile so the running effect picks up the
    // read-back.
    LoadLightingFromProfile();
    RefreshPanel();
}

// ------------------------------------------------------------------ lighting
std::vector<uint8_t> COstrivanKeyboardDevice::FrameBytes(const threads::LightFrame& frame) {
    return keyboard::WireBytes(frame, GetKeyLeds());
}

bool COstrivanKeyboardDevice::RunEffect(const threads::LightPass& pass, threads::LightFrame& frame,
                                        const profiles::LightSetting& record, uint32_t nowMs) {
    if (lighting::IsMusicEffect(record.mode)) {
        // Entering is detected by comparing with the last mode seen; the music columns step only
        // when NewMusicLevel returns a level.
        const bool entered = record.mode != fxEffect_;
        fxEffect_ = record.mode;
        bool changed = false;
        if (const std::optional<music::Level> level = NewMusicLevel(entered)) {
            keyboard::StepMusicColumns(frame, *level, record);
            changed = true;
        }
        // RunRecordPasses is the left operand, so it runs every frame; with the operands swapped
        // it would be skipped whenever changed is true.
        return RunRecordPasses(frame, fx_.base, nowMs) || changed;
    }
    if (record.mode != fxEffect_) {
        fxEffect_ = record.mode;
        std::vector<lighting::LedEntry> custom;
        {
            std::lock_guard lock(customMutex_);
            // The colours are copied under the lock so StartEffect runs without holding
            // customMutex_.
            custom = customColours_;
        }
        keyboard::StartEffect(fx_, record.mode, frame, custom);
    }
    bool changed = false;
    // A sequence pass takes precedence over an effect step in the same frame.
    if (pass.sequence) {
        RunSequencePass(frame, fx_.base.sequence, record.speed, nowMs);
        changed = true;
    } else if (pass.effectStep) {
        changed = keyboard::StepEffect(fx_, record.mode, frame, record, nowMs, rng_);
    }
    return RunRecordPasses(frame, fx_.base, nowMs) || changed;
}

void COstrivanKeyboardDevice::OnLightKeyEvent(const threads::KeyEvent& event, threads::LightFrame&) {
    // The keyboard reports its hardware slots; the effects know logical keys.
    if (const auto key = keyboard::KeyOfSlot(GetKeySlots(), event.key))
        keyboard::KeyEvent(fx_, fxEffect_, *key, event.type);
}

} // namespace devices
