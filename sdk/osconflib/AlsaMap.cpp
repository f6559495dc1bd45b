/*
 * Finds the headset's USB audio card under an asound-style directory and drives that card's "Mic"
 * simple mixer element through ALSA. FindUsbCard picks the card number. AlsaMixerMap::Open
 * attaches a mixer to "hw:N" and keeps the element. The getters and setters read or write capture
 * or playback volume and switch on that element, converting between its integer range and a 0..1
 * scalar. The mixer and element pointers are set together only on full success, and Close clears
 * both.
 */
#include "osconflib/AlsaMap.h"

#include <alsa/asoundlib.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>

namespace osconf {

std::optional<int> FindUsbCard(const std::string& root, const std::string& usbId) {
    std::error_code ec;
    std::optional<int> found;
    for (const auto& entry : std::filesystem::directory_iterator(root, ec)) {
        const std::string name = entry.path().filename().string();
        // Only names made of "card" followed by something pass; "card" alone is skipped, and the
        // next check rejects anything but digits after it.
        if (name.rfind("card", 0) != 0 || name.size() == 4) continue;
        if (!std::all_of(name.begin() + 4, name.end(), [](char c) { return c >= '0' && c <= '9'; })) continue;
        std::ifstream in(entry.path() / "usbid");
        std::string id;
        if (!(in >> id)) continue;
        // The id read from the file is lowercased, but usbId is compared as given, so callers must
        // pass it in lowercase.
        std::transform(id.begin(), id.end(), id.begin(), [](unsigned char c) { return std::tolower(c); });
        const int card = std::stoi(name.substr(4));
        // When several cards report the id, the lowest number wins whatever the directory order;
        // card3 and card1 both matching gives 1.
        if (id == usbId && (!found || card < *found)) found = card;
    }
    return found;
}

long ScalarToRange(float scalar, long min, long max) {
    // An empty or inverted range, or a NaN or infinite scalar, yields min.
    if (max <= min || !std::isfinite(scalar)) return min;
    const float s = std::clamp(scalar, 0.0f, 1.0f);
    // Example: 0.5 over 0..31 gives 15.5, rounded to 16.
    return min + std::lround(s * static_cast<float>(max - min));
}

float RangeToScalar(long value, long min, long max) {
    if (max <= min) return 0.0f;
    // The value is clamped first, so the result stays in 0..1; 16 over 0..31 gives about 0.516.
    return static_cast<float>(std::clamp(value, min, max) - min) / static_cast<float>(max - min);
}

bool AlsaMixerMap::Open(int card) {
    Close();
    const std::string name = "hw:" + std::to_string(card);
    snd_mixer_t* m = nullptr;
    if (snd_mixer_open(&m, 0) < 0) return false;
    // Failures after snd_mixer_open close the handle here, because mixer_ is not yet set and Close
    // would not release it.
    if (snd_mixer_attach(m, name.c_str()) < 0 || snd_mixer_selem_register(m, nullptr, nullptr) < 0 ||
        snd_mixer_load(m) < 0) {
        snd_mixer_close(m);
        return false;
    }
    snd_mixer_selem_id_t* id = nullptr;
    snd_mixer_selem_id_alloca(&id);
    snd_mixer_selem_id_set_index(id, 0);
    snd_mixer_selem_id_set_name(id, "Mic");
    snd_mixer_elem_t* mic = snd_mixer_find_selem(m, id);
    if (!mic) {
        snd_mixer_close(m);
        return false;
    }
    mixer_ = m;
    mic_ = mic;
    name_ = name;
    return true;
}

void AlsaMixerMap::Close() {
    if (mixer_) snd_mixer_close(mixer_);
    mixer_ = nullptr;
    mic_ = nullptr;
    name_.clear();
}

std::optional<float> AlsaMixerMap::Volume(Direction d) {
    if (!mic_) return std::nullopt;
    // Pending events are processed first, so the value reflects changes other programs made since
    // the last read.
    snd_mixer_handle_events(mixer_);
    long min = 0, max = 0, v = 0;
    // Only the front-left channel is read; a missing volume or a failed read gives nullopt.
    if (d == Direction::Capture) {
        if (!snd_mixer_selem_has_capture_volume(mic_) ||
            snd_mixer_selem_get_capture_volume_range(mic_, &min, &max) < 0 ||
            snd_mixer_selem_get_capture_volume(mic_, SND_MIXER_SCHN_FRONT_LEFT, &v) < 0)
            return std::nullopt;
    } else if (!snd_mixer_selem_has_playback_volume(mic_) ||
               snd_mixer_selem_get_playback_volume_range(mic_, &min, &max) < 0 ||
               snd_mixer_selem_get_playback_volume(mic_, SND_MIXER_SCHN_FRONT_LEFT, &v) < 0) {
        return std::nullopt;
    }
    return RangeToScalar(v, min, max);
}

bool AlsaMixerMap::SetVolume(Direction d, float scalar) {
    if (!mic_) return false;
    long min = 0, max = 0;
    if (d == Direction::Capture) {
        if (!snd_mixer_selem_has_capture_volume(mic_) || snd_mixer_selem_get_capture_volume_range(mic_, &min, &max) < 0)
            return false;
        // The scalar is mapped onto the element's own range and written to every channel.
        return snd_mixer_selem_set_capture_volume_all(mic_, ScalarToRange(scalar, min, max)) >= 0;
    }
    if (!snd_mixer_selem_has_playback_volume(mic_) || snd_mixer_selem_get_playback_volume_range(mic_, &min, &max) < 0)
        return false;
    return snd_mixer_selem_set_playback_volume_all(mic_, ScalarToRange(scalar, min, max)) >= 0;
}

std::optional<bool> AlsaMixerMap::Switch(Direction d) {
    if (!mic_) return std::nullopt;
    snd_mixer_handle_events(mixer_);
    int on = 0;
    if (d == Direction::Capture) {
        if (!snd_mixer_selem_has_capture_switch(mic_) ||
            snd_mixer_selem_get_capture_switch(mic_, SND_MIXER_SCHN_FRONT_LEFT, &on) < 0)
            return std::nullopt;
    } else if (!snd_mixer_selem_has_playback_switch(mic_) ||
               snd_mixer_selem_get_playback_switch(mic_, SND_MIXER_SCHN_FRONT_LEFT, &on) < 0) {
        return std::nullopt;
    }
    // A nonzero ALSA switch means on, that is, not muted.
    return on != 0;
}

bool AlsaMixerMap::SetSwitch(Direction d, bool on) {
    if (!mic_) return false;
    if (d == Direction::Capture)
        return snd_mixer_selem_has_capture_switch(mic_) && snd_mixer_selem_set_capture_switch_all(mic_, on) >= 0;
    return snd_mixer_selem_has_playback_switch(mic_) && snd_mixer_selem_set_playback_switch_all(mic_, on) >= 0;
}

} // namespace osconf
