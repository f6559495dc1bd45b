#pragma once
// The headset's side of the audio-effects library: the two endpoints it uses, the
// value and parameter buffers of its calls, the start-up defaults, the read-back of
// the current state and one write per setting. All calls run on the UI thread.
#include "audio/AudioLibrary.h"
#include "profiles/ProfileData.h"

#include <array>
#include <cstdint>
#include <functional>
#include <string>

namespace audio {

inline constexpr int kEqBands = 10;
inline constexpr int32_t kMicChannel = -1; // the microphone's volume properties
inline constexpr int32_t kMonitorChannel = 0; // the monitor ("AA") volume properties

class CHeadsetAudio {
public:
    using MessageFn = std::function<void(const std::string& text)>;

    explicit CHeadsetAudio(CAudioLibrary& library) : lib_(library) {}

    // Where "ConfLibInit called failed!" and "UpdateAPOAvailable failed!" go.
    void SetMessageSink(MessageFn fn) { message_ = std::move(fn); }

    // Initialises the library, chooses the endpoints, reads their features, writes the
    // defaults the chip lacks and reads the current state into stages. Nothing of the
    // library is called when it is not loaded; without a playback endpoint the choice,
    // the defaults and the read-back are skipped.
    void Start(profiles::HeadsetStages& stages);
    // The current state into stages; each step only when its read succeeds. False when
    // nothing could be read.
    bool ReadState(profiles::HeadsetStages& stages);

    bool IsLoaded() const { return lib_.IsLoaded(); }
    const Endpoint& Output() const { return output_; }
    const Endpoint& Input() const { return input_; }
    bool VoiceChangerSupported() const { return (input_.features[0] & kVoiceChangerFeature) != 0; }
    // The microphone's muted flag as the device keeps it (ToggleMic inverts it).
    bool MicMuted() const { return micMuted_; }
    void SetMicMuted(bool muted) { micMuted_ = muted; }
    bool MonitorMuted() const { return monitorMuted_; }
    void SetMonitorMuted(bool muted) { monitorMuted_ = muted; }

    // --- one write per setting; true when the library took it ----------------------
    bool WriteEqEnabled(bool on);
    bool WriteBand(int band, int32_t value); // band 0..9 -> "EQ_Slider1".."EQ_Slider10"
    bool WriteMicMuted(bool muted);
    bool WriteMicLevel(int level); // 0..100 as a scalar
    bool WriteMonitorMuted(bool muted);
    bool WriteMonitorLevel(int level);
    bool WriteMagicEnabled(bool on);
    bool WriteMicEcho(bool on);
    bool WriteMagicSelection(int32_t selection); // 0..3

    // The generic calls. param: the channel words (null: none).
    bool SetInt(const Endpoint& e, const char* name, int32_t value, const std::vector<int32_t>* param = nullptr);
    bool SetFloat(const Endpoint& e, const char* name, float value, const std::vector<int32_t>* param = nullptr);
    // A read's text into out; false when the call failed.
    bool Get(const Endpoint& e, const char* name, std::u16string& out, const std::vector<int32_t>* param = nullptr);
    bool GetInt(const Endpoint& e, const char* name, int32_t& out, const std::vector<int32_t>* param = nullptr);
    bool GetFloat(const Endpoint& e, const char* name, float& out, const std::vector<int32_t>* param = nullptr);

private:
    bool ChooseEndpoints();
    void ReadFeatures(Endpoint& e);
    void WriteDefaults();
    bool Call(const Endpoint& e, const char* name, std::array<uint8_t, kValueBufferSize>& value,
              const std::vector<int32_t>* param, int set);
    void Message(const std::string& text) {
        if (message_) message_(text);
    }

    CAudioLibrary& lib_;
    MessageFn message_;
    Endpoint output_;
    Endpoint input_;
    bool micMuted_ = false;
    bool monitorMuted_ = false;
    // The five buffers of the calls, each cleared before use: a value and a parameter
    // buffer for writes, the same two for reads, and one for the equaliser.
    alignas(4) std::array<uint8_t, kValueBufferSize> setValue_{};
    alignas(4) std::array<uint8_t, kValueBufferSize> setParam_{};
    alignas(4) std::array<uint8_t, kValueBufferSize> getValue_{};
    alignas(4) std::array<uint8_t, kValueBufferSize> getParam_{};
    alignas(4) std::array<uint8_t, kValueBufferSize> eqValue_{};
};

} // namespace audio
