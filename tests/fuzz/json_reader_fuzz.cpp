// The shared JSON reader on any bytes: it never throws or crashes, refuses what nests too
// deep, and what it accepts writes out as text it accepts again.
#include "profiles/JsonFile.h"

#include <cstddef>
#include <cstdint>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    Json::Value value;
    const bool ok = profiles::ParseJsonLimited(text, value);
    if (ok && profiles::JsonNestingDepth(text) > profiles::kMaxJsonDepth) __builtin_trap();
    if (!ok) {
        if (!value.isNull()) __builtin_trap();
        return 0;
    }
    // What we write we must be able to read back.
    Json::Value again;
    if (!profiles::ParseJsonLimited(profiles::StyledText(value), again, nullptr, false)) __builtin_trap();
    // Printable ASCII without fractions or exponents comes back equal (doubles may print
    // shorter, and escapes may stand for bytes that are not UTF-8).
    bool plain = true;
    for (char c : text) plain = plain && c >= 0x20 && c < 0x7F && c != '.' && c != 'e' && c != 'E' && c != '\\';
    if (plain && again != value) __builtin_trap();
    return 0;
}
