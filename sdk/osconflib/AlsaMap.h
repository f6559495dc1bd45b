#pragma once
// The part of the headset that exists on Linux without the chip's own driver: its
// USB audio card. The microphone's capture level and switch and its playback
// (monitor) level and switch are the card's "Mic" mixer controls.
#include <optional>
#include <string>

typedef struct _snd_mixer snd_mixer_t;
typedef struct _snd_mixer_elem snd_mixer_elem_t;

namespace osconf {

// The card whose "usbid" file under root (as /proc/asound/cardN/usbid) reads usbId.
std::optional<int> FindUsbCard(const std::string& root, const std::string& usbId);

// 0.0..1.0 onto min..max and back, rounded to the nearest step.
long ScalarToRange(float scalar, long min, long max);
float RangeToScalar(long value, long min, long max);

class AlsaMixerMap {
public:
    enum class Direction { Capture, Playback };

    AlsaMixerMap() = default;
    ~AlsaMixerMap() { Close(); }
    AlsaMixerMap(const AlsaMixerMap&) = delete;
    AlsaMixerMap& operator=(const AlsaMixerMap&) = delete;

    // Opens "hw:card" and finds its "Mic" control; false (and closed) when either fails.
    bool Open(int card);
    void Close();
    bool IsOpen() const { return mixer_ != nullptr; }
    const std::string& Name() const { return name_; }

    std::optional<float> Volume(Direction d);
    bool SetVolume(Direction d, float scalar);
    // true = on (not muted).
    std::optional<bool> Switch(Direction d);
    bool SetSwitch(Direction d, bool on);

private:
    snd_mixer_t* mixer_ = nullptr;
    snd_mixer_elem_t* mic_ = nullptr;
    std::string name_;
};

} // namespace osconf
