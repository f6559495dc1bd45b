/*
 * Reads a controller description as the server's codec writes it, with every number little-endian
 * and the fields chosen by protocol version. The vendor string is read from version 1, the
 * brightness fields from version 3 and each zone's segment list from version 4. Bytes is a cursor
 * over a borrowed vector, and each of its reads calls Need before touching memory. ReadBlob walks
 * the blob top to bottom and records in consumed how far the cursor got, so a test can compare
 * that with the blob's size.
 */
#pragma once
// A reader of the controller description written from the protocol's documentation,
// field by field, apart from the codec's writer: the tests read what the server wrote
// as a client would. Throws on a short blob so a wrong length fails the test.
#include "sdkserver/SdkProtocol.h"

#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

namespace sdktest {

class Bytes {
public:
    // Only a reference is kept, so the vector must outlive the reader.
    explicit Bytes(const std::vector<uint8_t>& b, size_t at = 0) : b_(b), at_(at) {}
    uint32_t U32() {
        Need(4);
        uint32_t v = 0;
        // The first byte is the lowest: 01 02 03 04 reads as 0x04030201.
        for (int i = 0; i < 4; ++i) v |= uint32_t(b_[at_++]) << (8 * i);
        return v;
    }
    uint16_t U16() {
        Need(2);
        uint16_t v = static_cast<uint16_t>(b_[at_] | (b_[at_ + 1] << 8));
        at_ += 2;
        return v;
    }
    std::string Str() {
        const uint16_t n = U16();
        Need(n);
        // The length n counts the terminating NUL. A zero length, or a last byte that is not 0,
        // throws.
        if (n == 0 || b_[at_ + n - 1] != 0) throw std::runtime_error("string without its NUL");
        // For n = 3 and the bytes "AB\0", the string is "AB"; the NUL is not copied but is still
        // skipped.
        std::string s(b_.begin() + static_cast<long>(at_), b_.begin() + static_cast<long>(at_ + n - 1));
        at_ += n;
        return s;
    }
    sdk::Colour Rgb() {
        Need(4);
        // A colour takes four bytes; the fourth is skipped.
        sdk::Colour c{b_[at_], b_[at_ + 1], b_[at_ + 2]};
        at_ += 4;
        return c;
    }
    size_t At() const { return at_; }

private:
    void Need(size_t n) const {
        // Reading exactly up to the end is allowed; only going past it throws.
        if (at_ + n > b_.size()) throw std::runtime_error("read past the end");
    }
    const std::vector<uint8_t>& b_;
    size_t at_;
};

struct ReadZone {
    std::string name;
    int32_t type = 0;
    uint32_t min = 0, max = 0, count = 0;
    uint32_t height = 0, width = 0;
    std::vector<uint32_t> matrix;
    int segments = -1; // -1: the version has no segment count
};

struct ReadController {
    uint32_t size = 0;
    int32_t type = 0;
    std::string name, vendor, description, version, serial, location;
    int32_t activeMode = 0;
    std::vector<sdk::Mode> modes;
    std::vector<ReadZone> zones;
    std::vector<std::string> leds;
    std::vector<sdk::Colour> colours;
    // This is the cursor position after the last colour, which equals the blob's size when nothing
    // is left over.
    size_t consumed = 0;
};

inline ReadController ReadBlob(const std::vector<uint8_t>& blob, uint32_t protocol) {
    Bytes r(blob);
    ReadController c;
    c.size = r.U32();
    c.type = static_cast<int32_t>(r.U32());
    c.name = r.Str();
    if (protocol >= 1) c.vendor = r.Str();
    c.description = r.Str();
    c.version = r.Str();
    c.serial = r.Str();
    c.location = r.Str();
    // The mode count comes before the active mode, even though the two are stored in separate
    // fields.
    const uint16_t modes = r.U16();
    c.activeMode = static_cast<int32_t>(r.U32());
    for (uint16_t i = 0; i < modes; ++i) {
        sdk::Mode m;
        m.name = r.Str();
        m.value = static_cast<int32_t>(r.U32());
        m.flags = r.U32();
        m.speedMin = r.U32();
        m.speedMax = r.U32();
        if (protocol >= 3) {
            m.brightnessMin = r.U32();
            m.brightnessMax = r.U32();
        }
        m.coloursMin = r.U32();
        m.coloursMax = r.U32();
        m.speed = r.U32();
        if (protocol >= 3) m.brightness = r.U32();
        m.direction = r.U32();
        m.colourMode = static_cast<sdk::ColourMode>(r.U32());
        const uint16_t n = r.U16();
        for (uint16_t k = 0; k < n; ++k) m.colours.push_back(r.Rgb());
        c.modes.push_back(m);
    }
    const uint16_t zones = r.U16();
    for (uint16_t i = 0; i < zones; ++i) {
        ReadZone z;
        z.name = r.Str();
        z.type = static_cast<int32_t>(r.U32());
        z.min = r.U32();
        z.max = r.U32();
        z.count = r.U32();
        // matrixLen is a byte count: 8 for height and width plus 4 per cell, so a 2 x 2 map is 24.
        // A zero length leaves height, width and matrix empty.
        const uint16_t matrixLen = r.U16();
        if (matrixLen > 0) {
            z.height = r.U32();
            z.width = r.U32();
            if (matrixLen != 8 + 4 * z.height * z.width) throw std::runtime_error("matrix length");
            for (uint32_t k = 0; k < z.height * z.width; ++k) z.matrix.push_back(r.U32());
        }
        if (protocol >= 4) {
            z.segments = r.U16();
            // Segments are only counted. Each one's name and three numbers are read so the cursor
            // moves past them, then dropped.
            for (int s = 0; s < z.segments; ++s) {
                r.Str();
                r.U32();
                r.U32();
                r.U32();
            }
        }
        c.zones.push_back(z);
    }
    const uint16_t leds = r.U16();
    for (uint16_t i = 0; i < leds; ++i) {
        c.leds.push_back(r.Str());
        // The number after each LED name is skipped.
        r.U32();
    }
    const uint16_t colours = r.U16();
    for (uint16_t i = 0; i < colours; ++i) c.colours.push_back(r.Rgb());
    c.consumed = r.At();
    return c;
}

} // namespace sdktest
