// The control socket's lines on any bytes: decoding never throws or crashes, and a request
// or answer that decodes encodes back to one that decodes to the same thing.
#include "ctl/Ctl.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string line(reinterpret_cast<const char*>(data), size);
    std::vector<std::string> args;
    for (const std::string& request : {line, "ctl " + line}) {
        if (!zandrictl::DecodeRequest(request, args)) continue;
        std::vector<std::string> back;
        if (!zandrictl::DecodeRequest(zandrictl::EncodeRequest(args), back) || back != args) __builtin_trap();
    }
    zandrictl::Result r;
    if (zandrictl::DecodeReply(line, r)) {
        zandrictl::Result back;
        if (!zandrictl::DecodeReply(zandrictl::EncodeReply(r), back) || back.code != r.code || back.out != r.out ||
            back.err != r.err)
            __builtin_trap();
    }
    return 0;
}
