/*
 * Stateless helpers for the audio library's data. They pick endpoints from a list, parse the text
 * buffers the library fills and write values into its parameter buffers. They also convert between
 * scalars and 0 to 100 levels, and between selections and type numbers.
 */
#include "audio/AudioValues.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>

namespace audio {

namespace {
// With anyState false, only an endpoint whose state is 1 counts; the first match in list order
// wins.
std::optional<size_t> FirstOf(std::span<const EndpointRecord> e, int32_t type, bool anyState) {
    for (size_t i = 0; i < e.size(); ++i)
        if (e[i].type == type && (anyState || e[i].state == 1)) return i;
    return std::nullopt;
}

// The buffer's text up to its first zero, never past its last element.
template <class Ch>
std::span<Ch> Terminated(std::span<Ch> buffer) {
    if (buffer.empty()) return buffer;
    // Overwrites the last element with zero so the scan always stops inside the buffer; text that
    // fills the whole buffer loses its last character.
    buffer.back() = 0;
    size_t n = 0;
    while (buffer[n] != 0) ++n;
    return buffer.first(n);
}

// A leading decimal number in ASCII: sign, digits, optional fraction and exponent.
std::string LeadingNumber(std::span<char16_t> text) {
    std::string s;
    size_t i = 0;
    while (i < text.size() && (text[i] == u' ' || text[i] == u'\t')) ++i;
    // Takes at most 64 characters and stops at the first one outside the set, without checking
    // their order. strtoll and strtof then parse the valid prefix, so "42.5dB" gives 42 and 42.5.
    for (; i < text.size() && text[i] < 0x80 && s.size() < 64; ++i) {
        const char c = static_cast<char>(text[i]);
        if ((c >= '0' && c <= '9') || c == '-' || c == '+' || c == '.' || c == 'e' || c == 'E') s += c;
        else break;
    }
    return s;
}
} // namespace

std::optional<size_t> ChoosePlayback(std::span<const EndpointRecord> endpoints) {
    // Type order wins over list order: a state-1 endpoint of type 1 anywhere beats an earlier one
    // of type 12.
    for (int32_t type : {1, 12, 7, 4})
        if (auto i = FirstOf(endpoints, type, false)) return i;
    return std::nullopt;
}

std::optional<size_t> ChooseRecording(std::span<const EndpointRecord> endpoints) { return FirstOf(endpoints, 2, true); }

std::optional<std::array<uint32_t, 3>> ParseFeatures(std::span<char> buffer) {
    const std::span<char> text = Terminated(buffer);
    std::vector<uint32_t> numbers;
    size_t i = 0;
    // Splits on commas, and an empty item gives 0: "3,,9" gives 3, 0, 9. The result takes numbers
    // 0, 4 and 6, so "1,2,3,4,5,6,7" gives {1, 5, 7}.
    while (i <= text.size()) {
        size_t j = i;
        while (j < text.size() && text[j] != ',') ++j;
        const std::string item(text.data() + i, j - i);
        numbers.push_back(static_cast<uint32_t>(std::strtoul(item.c_str(), nullptr, 10)));
        i = j + 1;
    }
    if (text.empty() || numbers.size() < kFeatureNumbersNeeded) return std::nullopt;
    return std::array<uint32_t, 3>{numbers[0], numbers[4], numbers[6]};
}

int32_t TextToInt(std::span<char16_t> buffer) {
    const std::string s = LeadingNumber(Terminated(buffer));
    // Out-of-range values are clamped: "99999999999" gives INT32_MAX. Text with no leading number
    // gives 0.
    const long long v = std::strtoll(s.c_str(), nullptr, 10);
    if (v > std::numeric_limits<int32_t>::max()) return std::numeric_limits<int32_t>::max();
    if (v < std::numeric_limits<int32_t>::min()) return std::numeric_limits<int32_t>::min();
    return static_cast<int32_t>(v);
}

float TextToFloat(std::span<char16_t> buffer) {
    const std::string s = LeadingNumber(Terminated(buffer));
    const float f = std::strtof(s.c_str(), nullptr);
    // An overflow such as "1e999" gives infinity, which is returned as 0.
    return std::isfinite(f) ? f : 0.0f;
}

void PutInt(std::span<uint8_t> buffer, int32_t value) {
    // Writes in the machine's byte order; a buffer shorter than the value is left untouched.
    if (buffer.size() >= sizeof value) std::memcpy(buffer.data(), &value, sizeof value);
}

void PutFloat(std::span<uint8_t> buffer, float value) {
    if (buffer.size() >= sizeof value) std::memcpy(buffer.data(), &value, sizeof value);
}

int ScalarToLevel(float scalar) {
    const float v = scalar * 100.0f;
    // Negative and NaN scalars give 0, and 1.0 or above gives 100. Others truncate: 0.257 gives
    // 25.
    if (!(v > 0.0f)) return 0;
    return v >= 100.0f ? 100 : static_cast<int>(v);
}

float LevelToScalar(int level) { return static_cast<float>(level) / 100.0f; }

int32_t MagicTypeFromSelection(int32_t selection, int32_t current) {
    // Selections 0 to 3 become types 1 to 4; any other, such as -1, keeps current.
    return selection >= 0 && selection <= 3 ? selection + 1 : current;
}

std::u16string PropertyName(const char* name) {
    std::u16string out;
    // Each byte is widened unchanged, so only ASCII names map to the same characters; a null name
    // gives an empty string.
    for (const char* p = name; p && *p; ++p) out += static_cast<char16_t>(static_cast<unsigned char>(*p));
    return out;
}

} // namespace audio
