/*
 * Encodes and decodes the SDK's little-endian wire format. A Writer appends integers, strings with
 * a 16-bit length, and colour lists to a byte vector. A Reader consumes the same fields from a
 * span and checks the bounds of each one. The packet header, the controller description and every
 * request decoder are built from these two. Each adds or leaves out fields by protocol version, so
 * both sides see the same layout.
 */
#include "sdkserver/SdkProtocol.h"

#include <algorithm>
#include <cstring>
#include <limits>

namespace sdk {

namespace {
constexpr uint8_t kMagic[4] = {'O', 'R', 'G', 'B'};

class Writer {
public:
    void U16(uint16_t v) {
        for (int i = 0; i < 2; ++i) out.push_back(static_cast<uint8_t>(v >> (8 * i)));
    }
    void U32(uint32_t v) {
        for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(v >> (8 * i)));
    }
    void I32(int32_t v) { U32(static_cast<uint32_t>(v)); }
    // Length (with the NUL) first, then the characters and the NUL; cut where the length
    // field would overflow.
    void String(const std::string& s) {
        // Caps the string at 65534 characters so that the length, which counts the NUL, still fits
        // in 16 bits. For example, "abc" becomes 04 00 'a' 'b' 'c' 00.
        const size_t n = std::min<size_t>(s.size(), std::numeric_limits<uint16_t>::max() - 1);
        U16(static_cast<uint16_t>(n + 1));
        out.insert(out.end(), s.begin(), s.begin() + static_cast<std::ptrdiff_t>(n));
        out.push_back(0);
    }
    // Each colour takes four bytes on the wire: red, green, blue and a zero pad byte. The count is
    // capped at 65535, and colours past the cap are left out.
    void Colours(const std::vector<Colour>& colours) {
        const size_t n = std::min<size_t>(colours.size(), std::numeric_limits<uint16_t>::max());
        U16(static_cast<uint16_t>(n));
        for (size_t i = 0; i < n; ++i) {
            out.push_back(colours[i].red);
            out.push_back(colours[i].green);
            out.push_back(colours[i].blue);
            out.push_back(0);
        }
    }
    std::vector<uint8_t> out;
};

class Reader {
public:
    explicit Reader(std::span<const uint8_t> b) : bytes_(b) {}
    bool U16(uint16_t& v) {
        if (Left() < 2) return Fail();
        v = static_cast<uint16_t>(bytes_[pos_] | (bytes_[pos_ + 1] << 8));
        pos_ += 2;
        return true;
    }
    bool U32(uint32_t& v) {
        if (Left() < 4) return Fail();
        v = 0;
        for (size_t i = 0; i < 4; ++i) v |= uint32_t(bytes_[pos_ + i]) << (8 * i);
        pos_ += 4;
        return true;
    }
    bool I32(int32_t& v) {
        uint32_t u = 0;
        if (!U32(u)) return false;
        v = static_cast<int32_t>(u);
        return true;
    }
    bool String(std::string& s) {
        uint16_t n = 0;
        // n counts the NUL as well. The string ends at the first NUL within those n bytes, or
        // takes all n bytes when there is none. A length of 0 gives an empty string.
        if (!U16(n) || Left() < n) return Fail();
        const auto* p = reinterpret_cast<const char*>(bytes_.data() + pos_);
        s.assign(p, strnlen(p, n));
        pos_ += n;
        return true;
    }
    bool Colour(sdk::Colour& c) {
        if (Left() < 4) return Fail();
        // Only three bytes are kept, and the fourth, the pad byte, is skipped.
        c = {bytes_[pos_], bytes_[pos_ + 1], bytes_[pos_ + 2]};
        pos_ += 4;
        return true;
    }
    bool Colours(std::vector<sdk::Colour>& colours) {
        uint16_t n = 0;
        // The count is checked against the bytes left before the resize, so a claimed count can
        // never allocate more than the payload can fill. This also means each Colour call below
        // cannot fail.
        if (!U16(n) || Left() / 4 < n) return Fail();
        colours.resize(n);
        for (auto& c : colours) Colour(c);
        return true;
    }
    size_t Left() const { return bytes_.size() - pos_; }

private:
    // Moving to the end makes every later read on this Reader fail as well. A chain of reads
    // joined with && therefore stops at the first short field.
    bool Fail() {
        pos_ = bytes_.size();
        return false;
    }
    std::span<const uint8_t> bytes_;
    size_t pos_ = 0;
};

// The field order must match what DecodeUpdateMode reads after its size and mode index. The
// brightness range and brightness value are only present from protocol 3 on.
void WriteMode(Writer& w, const Mode& m, uint32_t protocol) {
    w.String(m.name);
    w.I32(m.value);
    w.U32(m.flags);
    w.U32(m.speedMin);
    w.U32(m.speedMax);
    if (protocol >= 3) {
        w.U32(m.brightnessMin);
        w.U32(m.brightnessMax);
    }
    w.U32(m.coloursMin);
    w.U32(m.coloursMax);
    w.U32(m.speed);
    if (protocol >= 3) w.U32(m.brightness);
    w.U32(m.direction);
    w.U32(static_cast<uint32_t>(m.colourMode));
    w.Colours(m.colours);
}

void WriteZone(Writer& w, const Zone& z, uint32_t protocol) {
    w.String(z.name);
    w.I32(static_cast<int32_t>(z.type));
    // The count goes out three times, as the zone's minimum, maximum and current LED count, which
    // are all equal here.
    w.U32(z.ledCount);
    w.U32(z.ledCount);
    w.U32(z.ledCount);
    // The product is computed in size_t, so multiplying two 32-bit dimensions cannot wrap.
    const size_t cells = size_t{z.matrixHeight} * z.matrixWidth;
    // The map's length field is 16 bits: a map that does not fit is left out.
    if (cells != 0 && z.matrix.size() == cells && 8 + 4 * cells <= std::numeric_limits<uint16_t>::max()) {
        // The map length counts the two 4-byte dimensions plus four bytes per cell. For example, a
        // 2 by 3 map gives 8 + 24 = 32.
        w.U16(static_cast<uint16_t>(8 + 4 * cells));
        w.U32(z.matrixHeight);
        w.U32(z.matrixWidth);
        for (uint32_t v : z.matrix) w.U32(v);
    } else {
        w.U16(0);
    }
    if (protocol >= 4) w.U16(0); // no segments
}
} // namespace

HeaderResult ParseHeader(std::span<const uint8_t> bytes, Header& out) {
    // A wrong first byte is wrong however little has come yet.
    for (size_t i = 0; i < 4 && i < bytes.size(); ++i)
        if (bytes[i] != kMagic[i]) return HeaderResult::BadMagic;
    if (bytes.size() < kHeaderSize) return HeaderResult::Incomplete;
    // Bytes 4 to 15 hold device, id and size. Because the span is exactly 12 bytes long, these
    // three reads cannot fail.
    Reader r(bytes.subspan(4, 12));
    r.U32(out.device);
    r.U32(out.id);
    r.U32(out.size);
    // Only the claimed size is checked here, since the payload itself may not have arrived yet.
    return out.size > kMaxPayload ? HeaderResult::TooLarge : HeaderResult::Ok;
}

std::vector<uint8_t> BuildPacket(uint32_t device, uint32_t id, std::span<const uint8_t> payload) {
    Writer w;
    // The packet is the magic, device, id and payload size, followed by the payload itself.
    w.out.assign(std::begin(kMagic), std::end(kMagic));
    w.U32(device);
    w.U32(id);
    w.U32(static_cast<uint32_t>(payload.size()));
    w.out.insert(w.out.end(), payload.begin(), payload.end());
    return std::move(w.out);
}

std::vector<uint8_t> U32Payload(uint32_t value) {
    Writer w;
    w.U32(value);
    return std::move(w.out);
}

std::vector<uint8_t> ControllerBlob(const Controller& c, uint32_t protocol) {
    protocol = std::min(protocol, kHighestProtocol);
    Writer w;
    w.U32(0); // the length, filled in at the end
    w.I32(static_cast<int32_t>(c.type));
    w.String(c.name);
    // The vendor string is only present from protocol 1 on.
    if (protocol >= 1) w.String(c.vendor);
    w.String(c.description);
    w.String(c.version);
    w.String(c.serial);
    w.String(c.location);
    // Each count is capped at 65535 to fit its 16-bit field, and entries past the cap are not
    // written.
    const size_t modes = std::min<size_t>(c.modes.size(), std::numeric_limits<uint16_t>::max());
    w.U16(static_cast<uint16_t>(modes));
    w.I32(c.activeMode);
    for (size_t i = 0; i < modes; ++i) WriteMode(w, c.modes[i], protocol);
    const size_t zones = std::min<size_t>(c.zones.size(), std::numeric_limits<uint16_t>::max());
    w.U16(static_cast<uint16_t>(zones));
    for (size_t i = 0; i < zones; ++i) WriteZone(w, c.zones[i], protocol);
    const size_t leds = std::min<size_t>(c.ledNames.size(), std::numeric_limits<uint16_t>::max());
    w.U16(static_cast<uint16_t>(leds));
    for (size_t i = 0; i < leds; ++i) {
        w.String(c.ledNames[i]);
        // Each LED name is followed by that LED's index as a 32-bit value.
        w.U32(static_cast<uint32_t>(i));
    }
    w.Colours(c.colours);
    // The length counts its own four bytes as well as everything after them.
    const auto size = static_cast<uint32_t>(w.out.size());
    for (size_t i = 0; i < 4; ++i) w.out[i] = static_cast<uint8_t>(size >> (8 * i));
    return std::move(w.out);
}

std::optional<uint32_t> DecodeU32(std::span<const uint8_t> payload) {
    Reader r(payload);
    uint32_t v = 0;
    if (!r.U32(v)) return std::nullopt;
    return v;
}

std::string DecodeClientName(std::span<const uint8_t> payload) {
    constexpr size_t kMaxName = 64;
    std::string name;
    for (uint8_t b : payload) {
        // Reading stops at the first NUL or after 64 characters. Bytes from 0x80 up are kept as
        // they are.
        if (b == 0 || name.size() >= kMaxName) break;
        name.push_back(b < 0x20 || b == 0x7F ? '?' : static_cast<char>(b));
    }
    return name;
}

// The leading length field of these requests repeats what the packet header says; the
// payload's own size is what bounds the reads.
bool DecodeUpdateLeds(std::span<const uint8_t> payload, std::vector<Colour>& colours) {
    Reader r(payload);
    uint32_t size = 0;
    return r.U32(size) && r.Colours(colours);
}

bool DecodeUpdateZoneLeds(std::span<const uint8_t> payload, uint32_t& zone, std::vector<Colour>& colours) {
    Reader r(payload);
    uint32_t size = 0;
    return r.U32(size) && r.U32(zone) && r.Colours(colours);
}

bool DecodeUpdateSingleLed(std::span<const uint8_t> payload, int32_t& led, Colour& colour) {
    Reader r(payload);
    // This request has no leading length field: it is the LED index followed by one four-byte
    // colour.
    return r.I32(led) && r.Colour(colour);
}

bool DecodeUpdateMode(std::span<const uint8_t> payload, uint32_t protocol, int32_t& modeIndex, Mode& m) {
    Reader r(payload);
    uint32_t size = 0;
    uint32_t colourMode = 0;
    // The leading size is read and then ignored. On a false return, m may already hold the fields
    // that were read before the failure.
    if (!r.U32(size) || !r.I32(modeIndex) || !r.String(m.name) || !r.I32(m.value) || !r.U32(m.flags) ||
        !r.U32(m.speedMin) || !r.U32(m.speedMax))
        return false;
    if (protocol >= 3 && (!r.U32(m.brightnessMin) || !r.U32(m.brightnessMax))) return false;
    if (!r.U32(m.coloursMin) || !r.U32(m.coloursMax) || !r.U32(m.speed)) return false;
    if (protocol >= 3 && !r.U32(m.brightness)) return false;
    if (!r.U32(m.direction) || !r.U32(colourMode) || !r.Colours(m.colours)) return false;
    // Only the colour mode is range-checked here, and anything above Random (3) is refused.
    if (colourMode > static_cast<uint32_t>(ColourMode::Random)) return false;
    m.colourMode = static_cast<ColourMode>(colourMode);
    return true;
}

bool DecodeResizeZone(std::span<const uint8_t> payload, int32_t& zone, int32_t& size) {
    Reader r(payload);
    // The payload is two signed values, zone then size, with no length field in front of them.
    return r.I32(zone) && r.I32(size);
}

} // namespace sdk
