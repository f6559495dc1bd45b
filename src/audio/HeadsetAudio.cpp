/*
 * Drives the audio-effects library for the headset. Start initialises the library, picks the
 * playback and recording endpoints and reads their feature numbers. It then writes 0 to each
 * setting the chip cannot report and reads the microphone, monitor and voice changer state into
 * the profile stages. Every property access goes through Call, which copies the channel words into
 * a parameter buffer and hands over a value buffer. Reads come back as UTF-16 decimal text, which
 * GetInt and GetFloat convert; writes put a raw 32-bit value in the buffer's first four bytes.
 */
#include "audio/HeadsetAudio.h"

#include <cstring>
#include <vector>

namespace audio {

namespace {
// Channel words sent as the parameter: -1 selects the microphone's volume properties and 0 the
// monitor's.
const std::vector<int32_t> kMic{kMicChannel};
const std::vector<int32_t> kMonitor{kMonitorChannel};
const std::vector<int32_t> kSurround{4, -1, 0};

// Property names are short ASCII; one UTF-16 copy per call is cheap next to the library.
std::u16string Name(const char* name) { return PropertyName(name); }
} // namespace

// Returns false without calling the library when it is not loaded or the endpoint has type 0, as
// an unchosen endpoint does. set picks the parameter buffer; the library gets the address of a
// pointer to value, and a return of 0 counts as success.
bool CHeadsetAudio::Call(const Endpoint& e, const char* name, std::array<uint8_t, kValueBufferSize>& value,
                         const std::vector<int32_t>* param, int set) {
    if (!lib_.IsLoaded() || !e.Present()) return false;
    std::array<uint8_t, kValueBufferSize>& p = set ? setParam_ : getParam_;
    p.fill(0);
    void* paramPtr = nullptr;
    // An empty or null param passes a null parameter pointer. A longer list is cut at the buffer's
    // 1024 bytes, which is 256 words.
    if (param && !param->empty()) {
        std::memcpy(p.data(), param->data(), std::min(p.size(), param->size() * sizeof(int32_t)));
        paramPtr = p.data();
    }
    void* valuePtr = value.data();
    const std::u16string n = Name(name);
    return lib_.PropertyControl(e.record, n.c_str(), &valuePtr, paramPtr, set) == 0;
}

bool CHeadsetAudio::SetInt(const Endpoint& e, const char* name, int32_t v, const std::vector<int32_t>* param) {
    // Names starting "EQ_" (the enable flag and the ten sliders) write through eqValue_. Every
    // other integer write shares setValue_ with SetFloat.
    std::array<uint8_t, kValueBufferSize>& buffer = std::strncmp(name, "EQ_", 3) == 0 ? eqValue_ : setValue_;
    buffer.fill(0);
    PutInt(buffer, v);
    return Call(e, name, buffer, param, 1);
}

bool CHeadsetAudio::SetFloat(const Endpoint& e, const char* name, float v, const std::vector<int32_t>* param) {
    setValue_.fill(0);
    PutFloat(setValue_, v);
    return Call(e, name, setValue_, param, 1);
}

bool CHeadsetAudio::Get(const Endpoint& e, const char* name, std::u16string& out, const std::vector<int32_t>* param) {
    getValue_.fill(0);
    if (!Call(e, name, getValue_, param, 0)) return false;
    // The library writes a terminated text; the last unit is forced to 0 all the same.
    std::array<char16_t, kValueBufferSize / sizeof(char16_t)> text{};
    // All 1024 bytes become 512 UTF-16 units, so with the forced terminator a text is at most 511
    // units long.
    std::memcpy(text.data(), getValue_.data(), getValue_.size());
    text.back() = 0;
    out = text.data();
    return true;
}

bool CHeadsetAudio::GetInt(const Endpoint& e, const char* name, int32_t& out, const std::vector<int32_t>* param) {
    std::u16string text;
    if (!Get(e, name, text, param)) return false;
    out = TextToInt(std::span<char16_t>(text.data(), text.size() + 1));
    return true;
}

bool CHeadsetAudio::GetFloat(const Endpoint& e, const char* name, float& out, const std::vector<int32_t>* param) {
    std::u16string text;
    if (!Get(e, name, text, param)) return false;
    out = TextToFloat(std::span<char16_t>(text.data(), text.size() + 1));
    return true;
}

void CHeadsetAudio::Start(profiles::HeadsetStages& stages) {
    if (!lib_.IsLoaded()) return;
    // A failed init is reported but does not stop start-up.
    if (lib_.ConfLibInit() != 0) Message("ConfLibInit called failed!");
    lib_.CreateDeviceList();
    if (!ChooseEndpoints()) return;
    if (input_.Present()) ReadFeatures(input_);
    if (output_.Present()) ReadFeatures(output_);
    WriteDefaults();
    ReadState(stages);
}

bool CHeadsetAudio::ChooseEndpoints() {
    int32_t playback = 0;
    // Returns false, which skips the features, the defaults and the read-back, only when the
    // playback count fails or is 0. The recording side is optional: when it cannot be counted,
    // input_ stays absent.
    if (lib_.GetDeviceCount(kPlayback, &playback) != 0 || playback < 1) return false;
    const auto list = [this](int flow, int32_t count) {
        std::vector<EndpointRecord> out;
        for (int32_t i = 0; i < count; ++i) {
            EndpointRecord r;
            if (lib_.GetDeviceById(flow, i, &r) == 0) out.push_back(r);
            else out.push_back({}); // keeps the indexes; type 0 is never chosen
        }
        return out;
    };
    const std::vector<EndpointRecord> outs = list(kPlayback, playback);
    // If no record qualifies, output_ keeps type 0, so every later call on it fails in Call
    // without reaching the library.
    if (auto i = ChoosePlayback(outs)) output_ = {outs[*i], {}};
    int32_t recording = 0;
    if (lib_.GetDeviceCount(kRecording, &recording) == 0 && recording > 0) {
        const std::vector<EndpointRecord> ins = list(kRecording, recording);
        if (auto i = ChooseRecording(ins)) input_ = {ins[*i], {}};
    }
    return true;
}

void CHeadsetAudio::ReadFeatures(Endpoint& e) {
    std::array<char, kFeatureBufferSize> buffer{};
    void* ptr = buffer.data();
    const std::u16string n = Name("GetSupportFeature");
    // The feature text goes into its own 2048-byte buffer. If the call fails, features stay at
    // zero, which also makes VoiceChangerSupported false for the input.
    if (lib_.PropertyControl(e.record, n.c_str(), &ptr, nullptr, 0) != 0) return;
    if (auto f = ParseFeatures(buffer)) e.features = *f;
    else Message("UpdateAPOAvailable failed!");
}

void CHeadsetAudio::WriteDefaults() {
    // A setting the chip already has is left alone; only a failed read gets a 0.
    const auto byDefault = [this](const Endpoint& e, const char* name, const std::vector<int32_t>* param) {
        std::u16string text;
        if (!Get(e, name, text, param)) SetInt(e, name, 0, param);
    };
    byDefault(output_, "VirtualSurroundEffectControl", &kSurround);
    byDefault(input_, "Enable_ENC_LFX", nullptr);
    byDefault(input_, "VolumeControl", &kMic);
    byDefault(output_, "Enable_EQ_GFX", nullptr);
    // Each property goes to the endpoint named on its line. If that endpoint is absent, both the
    // read and the write fail quietly.
    for (int k = 1; k <= kEqBands; ++k) byDefault(output_, ("EQ_Slider" + std::to_string(k)).c_str(), nullptr);
    for (const char* n : {"Enable_RFX_GFX", "RFX_ENVIRONMENT", "RFX_ROOMSIZE"}) byDefault(output_, n, nullptr);
    byDefault(input_, "MuteControl", nullptr);
    byDefault(input_, "VolumeScalarControl", &kMic);
    byDefault(input_, "AAVolumeControl", &kMonitor);
    byDefault(input_, "AAMuteControl", nullptr);
    byDefault(input_, "AAVolumeScalarControl", &kMonitor);
    byDefault(input_, "Enable_MAGICVOICE", nullptr);
    byDefault(input_, "MagicVoice_Selection", nullptr);
}

bool CHeadsetAudio::ReadState(profiles::HeadsetStages& s) {
    bool any = false;
    int32_t v = 0;
    float f = 0;
    if (GetInt(input_, "MuteControl", v)) {
        micMuted_ = v != 0;
        // stages keeps the switch as on meaning unmuted, so a mute value of 1 gives micInSelect 0.
        s.micInSelect = micMuted_ ? 0 : 1;
        any = true;
    }
    if (GetFloat(input_, "VolumeScalarControl", f, &kMic)) {
        s.micInValue = ScalarToLevel(f);
        any = true;
    }
    std::u16string maxVol;
    // The monitor state is read only when the chip answers "GetAAMaxVol". Its text is not used,
    // only whether the read succeeded.
    if (Get(input_, "GetAAMaxVol", maxVol)) {
        if (GetInt(input_, "AAMuteControl", v)) {
            monitorMuted_ = v != 0;
            s.micMonitorSelect = monitorMuted_ ? 0 : 1;
            any = true;
        }
        if (GetFloat(input_, "AAVolumeScalarControl", f, &kMonitor)) {
            s.micMonitorValue = ScalarToLevel(f);
            any = true;
        }
    }
    // The enable flag needs bit 0x20000 in the input's first feature number. The selection below
    // is read regardless of that bit.
    if (VoiceChangerSupported() && GetInt(input_, "Enable_MAGICVOICE", v)) {
        s.magicEnable = v != 0 ? 1 : 0;
        any = true;
    }
    if (GetInt(input_, "MagicVoice_Selection", v)) {
        // Selection 2 gives magicType 3. A value outside 0..3 keeps the stored type.
        s.magicType = MagicTypeFromSelection(v, s.magicType);
        any = true;
    }
    return any;
}

bool CHeadsetAudio::WriteEqEnabled(bool on) { return SetInt(output_, "Enable_EQ_GFX", on ? 1 : 0); }

bool CHeadsetAudio::WriteBand(int band, int32_t value) {
    if (band < 0 || band >= kEqBands) return false;
    // Band 0 writes "EQ_Slider1". A band out of range returns false without a call.
    return SetInt(output_, ("EQ_Slider" + std::to_string(band + 1)).c_str(), value);
}

bool CHeadsetAudio::WriteMicMuted(bool muted) { return SetInt(input_, "MuteControl", muted ? 1 : 0); }
bool CHeadsetAudio::WriteMicLevel(int level) {
    // The 0..100 level goes through LevelToScalar and is written as a float with the microphone's
    // channel word.
    return SetFloat(input_, "VolumeScalarControl", LevelToScalar(level), &kMic);
}
bool CHeadsetAudio::WriteMonitorMuted(bool muted) { return SetInt(input_, "AAMuteControl", muted ? 1 : 0); }
bool CHeadsetAudio::WriteMonitorLevel(int level) {
    return SetFloat(input_, "AAVolumeScalarControl", LevelToScalar(level), &kMonitor);
}
bool CHeadsetAudio::WriteMagicEnabled(bool on) { return SetInt(input_, "Enable_MAGICVOICE", on ? 1 : 0); }
bool CHeadsetAudio::WriteMicEcho(bool on) { return SetInt(input_, "Enable_MICECHO", on ? 1 : 0); }
bool CHeadsetAudio::WriteMagicSelection(int32_t selection) { return SetInt(input_, "MagicVoice_Selection", selection); }

} // namespace audio
