/*
 * Loads, saves and resets per-gun recoil pattern files, where a gun's file in the user folder
 * falls back to its copy in the shipped folder. LoadPattern prefers a user file that holds a
 * pattern. When the user file is non-empty but damaged, it backs the file up and replaces it with
 * the shipped bytes. ResetPattern writes the shipped bytes over the user file whenever they hold a
 * pattern. Gun numbers pass through ClampGun before any path is built.
 */
#include "macros/RecoilFiles.h"

#include "platform/AtomicFile.h"
#include "platform/Debug.h"
#include "platform/FileNotices.h"
#include "profiles/JsonFile.h"

#include <optional>

namespace macros::recoil {

namespace {

// An empty folder yields the bare file name; a slash is added only when the folder lacks one.
std::string PathOf(const std::string& folder, int gun) {
    const bool slash = folder.empty() || folder.back() == '/';
    return folder + (slash ? "" : "/") + PatternFileName(gun);
}

// Text that fails to parse gives a null value.
Json::Value Parse(const std::string& text) {
    Json::Value doc;
    if (!profiles::ParseJsonLimited(text, doc)) return Json::Value();
    return doc;
}

// The shipped file's bytes when they hold a pattern.
std::optional<std::string> ShippedBytes(const std::string& shippedFolder, int gun, ResetResult* why) {
    const std::optional<std::string> bytes = platform::ReadWholeFile(PathOf(shippedFolder, gun));
    if (!bytes) {
        if (why) *why = ResetResult::ShippedMissing;
        return std::nullopt;
    }
    if (!IsPatternText(*bytes)) {
        if (why) *why = ResetResult::ShippedBroken;
        return std::nullopt;
    }
    return bytes;
}

} // namespace

LoadedPattern LoadPattern(const std::string& userFolder, const std::string& shippedFolder, int gun) {
    gun = ClampGun(gun);
    const std::string path = PathOf(userFolder, gun);
    const std::optional<std::string> own = platform::ReadWholeFile(path);
    // An empty file is what an interrupted copy of old leaves: nothing in it to keep.
    if (own && !own->empty() && IsPatternText(*own)) return {Parse(*own), PatternSource::User};

    // The user file is absent, empty or not a pattern here; without a usable shipped copy nothing
    // loads.
    const std::optional<std::string> shipped = ShippedBytes(shippedFolder, gun, nullptr);
    if (!shipped) return {Json::Value(), PatternSource::None};
    if (own && !own->empty()) {
        const std::string backup = path + ".bak";
        // The user file is overwritten only after its backup is written; if either write fails
        // this is only logged, and the shipped pattern is still returned for this load.
        if (platform::WriteFileAtomic(backup, *own) && platform::WriteFileAtomic(path, *shipped)) {
            platform::ReportFileNotice({platform::FileNoticeKind::DamagedReplaced, path, backup, {}});
        } else {
            platform::DebugOut("ShootData: damaged pattern left in place " + path);
        }
    }
    return {Parse(*shipped), PatternSource::Shipped};
}

bool SavePattern(const std::string& userFolder, int gun, const Json::Value& doc) {
    return profiles::wirtejsonFile(PathOf(userFolder, ClampGun(gun)), doc) == 0;
}

ResetResult ResetPattern(const std::string& userFolder, const std::string& shippedFolder, int gun) {
    gun = ClampGun(gun);
    ResetResult why = ResetResult::Restored;
    // why keeps Restored unless ShippedBytes fails, so a missing or broken shipped file is
    // reported without touching the user file.
    const std::optional<std::string> shipped = ShippedBytes(shippedFolder, gun, &why);
    if (!shipped) return why;
    return platform::WriteFileAtomic(PathOf(userFolder, gun), *shipped) ? ResetResult::Restored
                                                                        : ResetResult::NotWritten;
}

const char* ResetResultName(ResetResult result) {
    switch (result) {
    case ResetResult::Restored: return "restored";
    case ResetResult::ShippedMissing: return "shipped pattern missing";
    case ResetResult::ShippedBroken: return "shipped pattern damaged";
    case ResetResult::NotWritten: return "not written";
    }
    return "?";
}

} // namespace macros::recoil
