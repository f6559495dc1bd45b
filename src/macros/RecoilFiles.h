#pragma once
// The pattern files of the four guns: the user's own in the mouse's data folder and the
// shipped ones in the program's default data. Files are replaced whole through a
// temporary file and a rename; a user's file that cannot be read is never overwritten
// without a copy of it being kept first.
#include "macros/RecoilPattern.h"

#include <json/json.h>

#include <string>

namespace macros::recoil {

// Where the pattern LoadPattern returned came from.
enum class PatternSource {
    User, // the user's own file
    Shipped, // the user had none, or a damaged one (now kept as "<file>.bak"): the shipped pattern
    None, // no usable file on either side: an empty pattern
};

struct LoadedPattern {
    Json::Value doc;
    PatternSource source = PatternSource::None;
};

// The gun's pattern. A missing user file reads as the shipped pattern (nothing is written).
// A damaged user file is kept as "<file>.bak", the shipped file is copied in its place and
// the user hears of it (platform/FileNotices.h); when the copy cannot be made or the
// shipped file is unusable too, the damaged file stays untouched.
LoadedPattern LoadPattern(const std::string& userFolder, const std::string& shippedFolder, int gun);

// Writes doc as the gun's user file. False (the old file untouched) when it cannot be written.
bool SavePattern(const std::string& userFolder, int gun, const Json::Value& doc);

enum class ResetResult {
    Restored, // the shipped file now is the user's, byte for byte
    ShippedMissing, // the shipped file cannot be read: the user's file is kept
    ShippedBroken, // the shipped file is no pattern: the user's file is kept
    NotWritten, // the user's file could not be replaced: it is kept
};

// Copies the shipped pattern of gun over the user's file.
ResetResult ResetPattern(const std::string& userFolder, const std::string& shippedFolder, int gun);
const char* ResetResultName(ResetResult result);

} // namespace macros::recoil
