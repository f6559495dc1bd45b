#pragma once
// The value encodings of the chip's audio-effects library, without the library:
// endpoint records and the choice among them, the feature text, the UTF-16 texts
// a read answers with, and the 32-bit values a write takes.
#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace audio {

// One endpoint as the library reports it; passed back to it by value.
struct EndpointRecord {
    int32_t id = 0;
    int32_t type = 0;
    int32_t word = 0;
    int32_t state = 0;
    bool operator==(const EndpointRecord&) const = default;
};
static_assert(sizeof(EndpointRecord) == 16, "the library takes the record as four 32-bit words");

// An endpoint with the three feature numbers kept from "GetSupportFeature".
struct Endpoint {
    EndpointRecord record;
    std::array<uint32_t, 3> features{};
    bool Present() const { return record.type != 0; }
};

enum Flow : int { kPlayback = 0, kRecording = 1 };

inline constexpr size_t kValueBufferSize = 1024;
inline constexpr size_t kFeatureBufferSize = 2048;
inline constexpr uint32_t kVoiceChangerFeature = 0x20000; // in the input endpoint's first number
inline constexpr int kFeatureNumbersNeeded = 7;

// The playback endpoint: the first of type 1 with state 1, else 12, else 7, else 4.
std::optional<size_t> ChoosePlayback(std::span<const EndpointRecord> endpoints);
// The recording endpoint: the first of type 2, whatever its state.
std::optional<size_t> ChooseRecording(std::span<const EndpointRecord> endpoints);

// Numbers 0, 4 and 6 of the "n,n,..." text in the buffer; nothing with fewer than seven
// numbers. The last byte of the buffer is taken as its end, so a text without a
// terminator is never read past the buffer.
std::optional<std::array<uint32_t, 3>> ParseFeatures(std::span<char> buffer);

// A read's UTF-16 decimal text as an integer or a float (a leading number; other text
// reads as 0). The last unit of the buffer is taken as its end.
int32_t TextToInt(std::span<char16_t> buffer);
float TextToFloat(std::span<char16_t> buffer);

// The 32-bit value of a write, in the first four bytes of the buffer.
void PutInt(std::span<uint8_t> buffer, int32_t value);
void PutFloat(std::span<uint8_t> buffer, float value);

// Level 0..100 from a scalar 0.0..1.0: f × 100, truncated (0.755 gives 75).
int ScalarToLevel(float scalar);
float LevelToScalar(int level);

// "MagicType" from a read-back "MagicVoice_Selection": 0..3 give 1..4, anything else
// leaves current.
int32_t MagicTypeFromSelection(int32_t selection, int32_t current);

// The property name as the library takes it (UTF-16, terminated).
std::u16string PropertyName(const char* name);

} // namespace audio
