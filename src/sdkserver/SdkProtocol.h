#pragma once
// The lighting SDK's wire format (TCP, little-endian, versions 0 to 4): the 16-byte
// packet header, the controller description a client asks for, and the requests it
// sends. Pure functions over bytes: no sockets, no devices, so every field can be
// tested and fuzzed directly. Every decoder checks its lengths and reports a
// malformed payload as false, never reading past the bytes it was given.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace sdk {

inline constexpr uint32_t kHighestProtocol = 4;
inline constexpr uint16_t kDefaultPort = 6742;
inline constexpr size_t kHeaderSize = 16;
// Larger payloads are refused: no request of ours comes near it, and a stream that
// claims more cannot be trusted to be in step any more.
inline constexpr uint32_t kMaxPayload = 1u << 20;

namespace packet {
inline constexpr uint32_t kControllerCount = 0;
inline constexpr uint32_t kControllerData = 1;
inline constexpr uint32_t kProtocolVersion = 40;
inline constexpr uint32_t kClientName = 50;
inline constexpr uint32_t kDeviceListUpdated = 100;
inline constexpr uint32_t kResizeZone = 1000;
inline constexpr uint32_t kUpdateLeds = 1050;
inline constexpr uint32_t kUpdateZoneLeds = 1051;
inline constexpr uint32_t kUpdateSingleLed = 1052;
inline constexpr uint32_t kSetCustomMode = 1100;
inline constexpr uint32_t kUpdateMode = 1101;
inline constexpr uint32_t kSaveMode = 1102;
} // namespace packet

// Controller types and zone types as clients know them.
enum class DeviceType : int32_t { Keyboard = 5, Mouse = 6, Mousemat = 7, Headset = 8 };
enum class ZoneType : int32_t { Single = 0, Linear = 1, Matrix = 2 };

namespace modeflag {
inline constexpr uint32_t kSpeed = 1u << 0;
inline constexpr uint32_t kDirectionLR = 1u << 1;
inline constexpr uint32_t kBrightness = 1u << 4;
inline constexpr uint32_t kPerLedColour = 1u << 5;
inline constexpr uint32_t kModeSpecificColour = 1u << 6;
inline constexpr uint32_t kRandomColour = 1u << 7;
inline constexpr uint32_t kManualSave = 1u << 8;
} // namespace modeflag

enum class ColourMode : uint32_t { None = 0, PerLed = 1, ModeSpecific = 2, Random = 3 };

// A matrix cell without an LED.
inline constexpr uint32_t kNoLed = 0xFFFFFFFFu;

struct Colour {
    uint8_t red = 0;
    uint8_t green = 0;
    uint8_t blue = 0;
    bool operator==(const Colour&) const = default;
};

struct Mode {
    std::string name;
    int32_t value = 0;
    uint32_t flags = 0;
    uint32_t speedMin = 0;
    uint32_t speedMax = 0;
    uint32_t brightnessMin = 0;
    uint32_t brightnessMax = 0;
    uint32_t coloursMin = 0;
    uint32_t coloursMax = 0;
    uint32_t speed = 0;
    uint32_t brightness = 0;
    uint32_t direction = 0;
    ColourMode colourMode = ColourMode::None;
    std::vector<Colour> colours;
    bool operator==(const Mode&) const = default;
};

struct Zone {
    std::string name;
    ZoneType type = ZoneType::Linear;
    uint32_t ledCount = 0; // fixed: min = max = count
    uint32_t matrixHeight = 0; // 0: no matrix map
    uint32_t matrixWidth = 0;
    std::vector<uint32_t> matrix; // height * width LED indexes of the controller, row by row
};

struct Controller {
    DeviceType type = DeviceType::Keyboard;
    std::string name;
    std::string vendor;
    std::string description;
    std::string version;
    std::string serial;
    std::string location;
    int32_t activeMode = 0;
    std::vector<Mode> modes;
    std::vector<Zone> zones; // their LEDs, in order, make up the controller's LEDs
    std::vector<std::string> ledNames; // one per LED
    std::vector<Colour> colours; // one per LED: what the controller shows now
    size_t LedCount() const { return ledNames.size(); }
};

// ---- header ------------------------------------------------------------------------
struct Header {
    uint32_t device = 0;
    uint32_t id = 0;
    uint32_t size = 0;
};

enum class HeaderResult { Ok, Incomplete, BadMagic, TooLarge };

// The first kHeaderSize bytes of bytes as a header. BadMagic and TooLarge mean the stream
// cannot be followed any further.
HeaderResult ParseHeader(std::span<const uint8_t> bytes, Header& out);
std::vector<uint8_t> BuildPacket(uint32_t device, uint32_t id, std::span<const uint8_t> payload = {});

// ---- answers -------------------------------------------------------------------------
std::vector<uint8_t> U32Payload(uint32_t value);
// The controller description at a protocol version (above kHighestProtocol counts as it),
// led by its own length as the answer to kControllerData carries it.
std::vector<uint8_t> ControllerBlob(const Controller& c, uint32_t protocol);

// ---- requests ------------------------------------------------------------------------
// A single unsigned value (the protocol version a client offers or asks for).
std::optional<uint32_t> DecodeU32(std::span<const uint8_t> payload);
// The client's name: up to the first NUL, at most 64 characters, control characters
// replaced, so it can be shown in the window as it is.
std::string DecodeClientName(std::span<const uint8_t> payload);

bool DecodeUpdateLeds(std::span<const uint8_t> payload, std::vector<Colour>& colours);
bool DecodeUpdateZoneLeds(std::span<const uint8_t> payload, uint32_t& zone, std::vector<Colour>& colours);
bool DecodeUpdateSingleLed(std::span<const uint8_t> payload, int32_t& led, Colour& colour);
// The mode index and the mode's settings as the client sent them at that protocol version.
bool DecodeUpdateMode(std::span<const uint8_t> payload, uint32_t protocol, int32_t& modeIndex, Mode& mode);
bool DecodeResizeZone(std::span<const uint8_t> payload, int32_t& zone, int32_t& size);

// The version a client gets when it offers `offered`.
constexpr uint32_t NegotiatedProtocol(uint32_t offered) {
    return offered < kHighestProtocol ? offered : kHighestProtocol;
}

} // namespace sdk
