// libFuzzer target for the lighting SDK's packet parser: the bytes are a client's
// stream, split into packets as the server splits them, and every payload goes through
// every request decoder. ASan catches a read past a payload; the checks below catch a
// decoder that claims more than the bytes it was given.
#include "sdkserver/SdkProtocol.h"

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::span<const uint8_t> rest(data, size);
    while (true) {
        sdk::Header h;
        if (sdk::ParseHeader(rest, h) != sdk::HeaderResult::Ok) break;
        if (rest.size() - sdk::kHeaderSize < h.size) break;
        const std::span<const uint8_t> p = rest.subspan(sdk::kHeaderSize, h.size);
        std::vector<sdk::Colour> colours;
        uint32_t zone = 0;
        int32_t index = 0, led = 0, size32 = 0;
        sdk::Colour colour;
        sdk::Mode mode;
        if (sdk::DecodeUpdateLeds(p, colours) && 6 + 4 * colours.size() > p.size()) std::abort();
        if (sdk::DecodeUpdateZoneLeds(p, zone, colours) && 10 + 4 * colours.size() > p.size()) std::abort();
        (void)sdk::DecodeUpdateSingleLed(p, led, colour);
        for (uint32_t v = 0; v <= sdk::kHighestProtocol; ++v)
            if (sdk::DecodeUpdateMode(p, v, index, mode) && mode.name.size() + 4 * mode.colours.size() > p.size())
                std::abort();
        (void)sdk::DecodeResizeZone(p, index, size32);
        if (sdk::DecodeClientName(p).size() > 64) std::abort();
        (void)sdk::DecodeU32(p);
        rest = rest.subspan(sdk::kHeaderSize + h.size);
    }
    return 0;
}
