// The SDK codec: headers, the controller description at every protocol version, and
// the requests' decoders on good and malformed payloads.
#include "sdkserver/ControllerReader.h"
#include "sdkserver/SdkProtocol.h"

#include <gtest/gtest.h>

using namespace sdk;

namespace {

// Le32 reuses the codec's U32Payload as the four-byte form of a value.
std::vector<uint8_t> Le32(uint32_t v) { return U32Payload(v); }
std::vector<uint8_t> Le16(uint16_t v) { return {static_cast<uint8_t>(v), static_cast<uint8_t>(v >> 8)}; }
std::vector<uint8_t> Cat(std::initializer_list<std::vector<uint8_t>> parts) {
    std::vector<uint8_t> out;
    for (const auto& p : parts) out.insert(out.end(), p.begin(), p.end());
    return out;
}
std::vector<uint8_t> Rgbs(std::initializer_list<Colour> colours) {
    // The layout is a 16-bit count, then four bytes per colour with a zero pad, the layout
    // Bytes::Rgb reads.
    std::vector<uint8_t> out = Le16(static_cast<uint16_t>(colours.size()));
    for (const Colour& c : colours) out.insert(out.end(), {c.red, c.green, c.blue, 0});
    return out;
}
std::vector<uint8_t> Str(const std::string& s) {
    // The length counts the NUL: "Breathing" is written as 10, then nine bytes and a 0.
    const auto n = static_cast<uint16_t>(s.size() + 1);
    std::vector<uint8_t> out{static_cast<uint8_t>(n), static_cast<uint8_t>(n >> 8)};
    for (char ch : s) out.push_back(static_cast<uint8_t>(ch));
    out.push_back(0);
    return out;
}

// The sample gives "Keys" three LEDs in a 2 x 2 map whose last cell holds kNoLed, and "Edge" a
// single LED with no map. This makes four LED names and four colours.
Controller Sample() {
    Controller c;
    c.type = DeviceType::Keyboard;
    c.name = "Board";
    c.vendor = "Vendor";
    c.description = "A keyboard";
    c.version = "1.2";
    c.serial = "S1";
    c.location = "bus 3";
    c.activeMode = 1;
    Mode direct;
    direct.name = "Direct";
    direct.flags = modeflag::kPerLedColour;
    direct.colourMode = ColourMode::PerLed;
    Mode breathing;
    breathing.name = "Breathing";
    breathing.value = 2;
    breathing.flags = modeflag::kSpeed | modeflag::kBrightness | modeflag::kModeSpecificColour;
    breathing.speedMax = 4;
    breathing.brightnessMax = 4;
    breathing.coloursMin = breathing.coloursMax = 1;
    breathing.speed = 3;
    breathing.brightness = 2;
    breathing.colourMode = ColourMode::ModeSpecific;
    breathing.colours = {{10, 20, 30}};
    c.modes = {direct, breathing};
    Zone keys{"Keys", ZoneType::Matrix, 3, 2, 2, {0, 1, 2, kNoLed}};
    Zone edge{"Edge", ZoneType::Linear, 1, 0, 0, {}};
    c.zones = {keys, edge};
    c.ledNames = {"A", "B", "C", "Edge 1"};
    c.colours = {{1, 2, 3}, {4, 5, 6}, {7, 8, 9}, {250, 251, 252}};
    return c;
}

} // namespace

TEST(SdkCodec, HeadersAreReadOrRefusedByTheirFirstBytes) {
    // The payload is seven bytes of 0xAA, so the packet is the header plus 7.
    const std::vector<uint8_t> good = BuildPacket(3, packet::kUpdateLeds, std::vector<uint8_t>(7, 0xAA));
    ASSERT_EQ(good.size(), kHeaderSize + 7);
    struct Case {
        std::vector<uint8_t> bytes;
        HeaderResult result;
    };
    std::vector<uint8_t> huge = BuildPacket(0, 1);
    // Bytes 12 to 15 hold the payload size, low byte first: 01 00 10 00 is 0x00100001. Clearing
    // byte 12 in the copy gives 0x00100000.
    huge[12] = 0x01, huge[13] = 0x00, huge[14] = 0x10, huge[15] = 0x00; // 1 MiB + 1
    std::vector<uint8_t> limit = huge;
    limit[12] = 0x00; // exactly 1 MiB
    const Case cases[] = {
        {good, HeaderResult::Ok},
        {{good.begin(), good.begin() + 15}, HeaderResult::Incomplete},
        {{'O', 'R'}, HeaderResult::Incomplete},
        {{'O', 'X'}, HeaderResult::BadMagic}, // known wrong before the header is complete
        {Cat({{'o', 'R', 'G', 'B'}, Le32(0), Le32(0), Le32(0)}), HeaderResult::BadMagic},
        {huge, HeaderResult::TooLarge},
        {limit, HeaderResult::Ok},
    };
    for (size_t i = 0; i < std::size(cases); ++i) {
        Header h;
        EXPECT_EQ(ParseHeader(cases[i].bytes, h), cases[i].result) << "case " << i;
    }
    Header h;
    ASSERT_EQ(ParseHeader(good, h), HeaderResult::Ok);
    EXPECT_EQ(h.device, 3u);
    EXPECT_EQ(h.id, packet::kUpdateLeds);
    EXPECT_EQ(h.size, 7u);
}

TEST(SdkCodec, TheControllerReadsBackAtEveryProtocolVersion) {
    const Controller c = Sample();
    // The loop goes one past kHighestProtocol. A blob asked for at that version is written at the
    // highest one, which is why it is read with std::min.
    for (uint32_t v = 0; v <= kHighestProtocol + 1; ++v) {
        SCOPED_TRACE("protocol " + std::to_string(v));
        const std::vector<uint8_t> blob = ControllerBlob(c, v);
        const uint32_t as = std::min(v, kHighestProtocol); // a later version gets our highest
        sdktest::ReadController r;
        ASSERT_NO_THROW(r = sdktest::ReadBlob(blob, as));
        EXPECT_EQ(r.consumed, blob.size()) << "nothing left over";
        EXPECT_EQ(r.size, blob.size()) << "the leading length counts itself";
        // These are the numbers on the wire: 5 for DeviceType::Keyboard here and, further down, 2
        // for ZoneType::Matrix.
        EXPECT_EQ(r.type, 5);
        EXPECT_EQ(r.name, "Board");
        EXPECT_EQ(r.vendor, as >= 1 ? "Vendor" : "");
        EXPECT_EQ(r.location, "bus 3");
        EXPECT_EQ(r.activeMode, 1);
        ASSERT_EQ(r.modes.size(), 2u);
        EXPECT_EQ(r.modes[1].name, "Breathing");
        EXPECT_EQ(r.modes[1].value, 2);
        EXPECT_EQ(r.modes[1].speedMax, 4u);
        EXPECT_EQ(r.modes[1].speed, 3u);
        // Below version 3 the brightness is not written, so the reader's default of 0 remains.
        EXPECT_EQ(r.modes[1].brightness, as >= 3 ? 2u : 0u);
        EXPECT_EQ(r.modes[1].colourMode, ColourMode::ModeSpecific);
        EXPECT_EQ(r.modes[1].colours, (std::vector<Colour>{{10, 20, 30}}));
        ASSERT_EQ(r.zones.size(), 2u);
        EXPECT_EQ(r.zones[0].type, 2);
        EXPECT_EQ(r.zones[0].count, 3u);
        EXPECT_EQ(r.zones[0].min, r.zones[0].max) << "fixed size";
        EXPECT_EQ(r.zones[0].height, 2u);
        EXPECT_EQ(r.zones[0].width, 2u);
        EXPECT_EQ(r.zones[0].matrix, (std::vector<uint32_t>{0, 1, 2, kNoLed}));
        EXPECT_EQ(r.zones[1].height, 0u) << "a strip has no map";
        // From version 4 each zone carries a segment count, 0 for the sample. Below 4 the reader
        // leaves its marker of -1.
        EXPECT_EQ(r.zones[1].segments, as >= 4 ? 0 : -1);
        EXPECT_EQ(r.leds, c.ledNames);
        EXPECT_EQ(r.colours, c.colours);
    }
}

TEST(SdkCodec, AMatrixThatDoesNotMatchItsSizeIsLeftOut) {
    Controller c = Sample();
    c.zones[0].matrix.pop_back(); // 3 cells for a 2 x 2 map
    // With 3 cells for a 2 x 2 map, the writer sends no map at all, so the zone reads as if it had
    // none.
    const auto r = sdktest::ReadBlob(ControllerBlob(c, 4), 4);
    EXPECT_EQ(r.zones[0].height, 0u);
    EXPECT_TRUE(r.zones[0].matrix.empty());
}

TEST(SdkCodec, LedUpdatesDecodeOnlyWhenTheirColoursAreAllThere) {
    std::vector<Colour> colours;
    // The leading 14 is the payload's length: 4 for itself, 2 for the count and 4 for each of the
    // two colours.
    ASSERT_TRUE(DecodeUpdateLeds(Cat({Le32(14), Rgbs({{1, 2, 3}, {4, 5, 6}})}), colours));
    EXPECT_EQ(colours, (std::vector<Colour>{{1, 2, 3}, {4, 5, 6}}));
    uint32_t zone = 0;
    // Here 14 is 4 for the length, 4 for the zone index, 2 for the count and 4 for one colour.
    ASSERT_TRUE(DecodeUpdateZoneLeds(Cat({Le32(14), Le32(2), Rgbs({{9, 8, 7}})}), zone, colours));
    EXPECT_EQ(zone, 2u);
    EXPECT_EQ(colours, (std::vector<Colour>{{9, 8, 7}}));
    int32_t led = 0;
    Colour one;
    // A single LED is its index followed by one four-byte colour. With three colour bytes it
    // fails, as checked below.
    ASSERT_TRUE(DecodeUpdateSingleLed(Cat({Le32(5), {11, 12, 13, 0}}), led, one));
    EXPECT_EQ(led, 5);
    EXPECT_EQ(one, (Colour{11, 12, 13}));

    std::vector<uint8_t> twoColours = Cat({Le32(14), Rgbs({{1, 2, 3}, {4, 5, 6}})});
    const std::vector<uint8_t> bad[] = {
        {},
        Le32(6),
        Cat({Le32(6), {1}}), // half a count
        {twoColours.begin(), twoColours.end() - 1}, // the last colour one byte short
        Cat({Le32(6), Le16(0xFFFF), Rgbs({{1, 1, 1}})}), // a count far beyond the payload
    };
    for (size_t i = 0; i < std::size(bad); ++i) EXPECT_FALSE(DecodeUpdateLeds(bad[i], colours)) << "case " << i;
    // The zone request ends after the zone index, so its colour count is missing.
    EXPECT_FALSE(DecodeUpdateZoneLeds(Cat({Le32(10), Le32(0)}), zone, colours));
    EXPECT_FALSE(DecodeUpdateSingleLed(Cat({Le32(5), {11, 12, 13}}), led, one));
    int32_t z = 0, size = 0;
    // A resize is a zone index followed by the new size; the index alone fails.
    EXPECT_TRUE(DecodeResizeZone(Cat({Le32(1), Le32(40)}), z, size));
    EXPECT_EQ(size, 40);
    EXPECT_FALSE(DecodeResizeZone(Le32(1), z, size));
}

// As a client lays it out: length, index, name, then the fields of its version.
std::vector<uint8_t> ModeRequest(uint32_t protocol, int32_t index, const std::string& name, uint32_t colourMode) {
    // The fields are value 7, flags 0x51, speed from 0 to 4, then from version 3 a brightness
    // range of 0 to 4. Next come colours from 1 to 1 and speed 2, the brightness 3 from version 3,
    // direction 1, the colour mode and one colour.
    std::vector<uint8_t> body = Cat({Le32(static_cast<uint32_t>(index)), Str(name), Le32(7), Le32(0x51), Le32(0),
                                     Le32(4)}); // value, flags, speed range
    if (protocol >= 3) body = Cat({body, Le32(0), Le32(4)});
    body = Cat({body, Le32(1), Le32(1), Le32(2)}); // colours range, speed
    if (protocol >= 3) body = Cat({body, Le32(3)});
    body = Cat({body, Le32(1), Le32(colourMode), Rgbs({{200, 100, 50}})});
    // The leading length counts its own four bytes as well as the body.
    return Cat({Le32(static_cast<uint32_t>(body.size() + 4)), body});
}

TEST(SdkCodec, ModeRequestsDecodeAtTheClientsVersion) {
    for (uint32_t v : {1u, 3u, 4u}) {
        SCOPED_TRACE("protocol " + std::to_string(v));
        int32_t index = -1;
        Mode m;
        // A colour mode of 2 decodes as ColourMode::ModeSpecific.
        ASSERT_TRUE(DecodeUpdateMode(ModeRequest(v, 2, "Breathing", 2), v, index, m));
        EXPECT_EQ(index, 2);
        EXPECT_EQ(m.name, "Breathing");
        EXPECT_EQ(m.value, 7);
        EXPECT_EQ(m.speed, 2u);
        EXPECT_EQ(m.brightness, v >= 3 ? 3u : 0u);
        EXPECT_EQ(m.direction, 1u);
        EXPECT_EQ(m.colourMode, ColourMode::ModeSpecific);
        EXPECT_EQ(m.colours, (std::vector<Colour>{{200, 100, 50}}));
        // Read at the wrong version the fields run out or leave the colour count wrong.
        const std::vector<uint8_t> req = ModeRequest(v, 2, "Breathing", 2);
        // Dropping the last byte cuts the single colour short, so the decode must fail at every
        // version.
        EXPECT_FALSE(DecodeUpdateMode({req.begin(), req.end() - 1}, v, index, m));
    }
    int32_t index = 0;
    Mode m;
    // 9 is no colour mode, so the whole request is refused.
    EXPECT_FALSE(DecodeUpdateMode(ModeRequest(3, 0, "X", 9), 3, index, m)) << "no such colour mode";
    std::vector<uint8_t> longName = ModeRequest(3, 0, "X", 2);
    // Bytes 0 to 3 are the length and 4 to 7 the index, so byte 8 is the low byte of the name's
    // length. 0xFF makes that length run past the end.
    longName[8] = 0xFF; // the name's length runs past the end
    EXPECT_FALSE(DecodeUpdateMode(longName, 3, index, m));
}

TEST(SdkCodec, ClientNamesAreCutAtTheirEndAndMadeShowable) {
    const auto bytes = [](const std::string& s) { return std::vector<uint8_t>(s.begin(), s.end()); };
    // The name ends at its first NUL; without one, all bytes are used. Newline and ESC each become
    // '?', and at most 64 characters are kept.
    EXPECT_EQ(DecodeClientName(bytes(std::string("Artemis\0junk", 12))), "Artemis");
    EXPECT_EQ(DecodeClientName(bytes("no terminator")), "no terminator");
    EXPECT_EQ(DecodeClientName(bytes("a\nb\x1b[2J")), "a?b?[2J");
    EXPECT_EQ(DecodeClientName(bytes(std::string(300, 'x'))).size(), 64u);
    EXPECT_EQ(DecodeClientName({}), "");
}

TEST(SdkCodec, ProtocolVersionsAreNegotiatedDown) {
    // The result is the smaller of the client's version and kHighestProtocol, so 5 and 0xFFFFFFFF
    // both come down to the highest.
    EXPECT_EQ(NegotiatedProtocol(0), 0u);
    EXPECT_EQ(NegotiatedProtocol(3), 3u);
    EXPECT_EQ(NegotiatedProtocol(5), kHighestProtocol);
    EXPECT_EQ(NegotiatedProtocol(0xFFFFFFFF), kHighestProtocol);
}
