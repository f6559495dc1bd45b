/*
 * Builds the update queries, reads their answers and keeps the files around an update.
 * PrepareItems fills the installed versions into the fixed table of rows. For each row, AppKey and
 * the row's version go through QueryBody to CheckUpdate, which posts to QueryUrl and hands the
 * received bytes to ParseAnswer. Firmware rows exchange versions in hexadecimal and the
 * application row in decimal, so QueryBody and ParseAnswer must get the same flag to read the
 * number alike. The files part gives the private download folder, the local name of a download and
 * the stored date of the last check.
 */
#include "update/UpdateCheck.h"

#include "platform/Folders.h"
#include "profiles/JsonFile.h"

#include <json/json.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <memory>
#include <system_error>

#ifndef ZANDRI_APP_VERSION
#define ZANDRI_APP_VERSION "0"
#endif

namespace update {

namespace {

// Size of the buffer CheckUpdate lends to HttpRequest; a longer answer does not fit in it.
constexpr size_t kAnswerCapacity = 102400;

// Leading digits of text in base 10 or 16; 0 when there are none. Saturates instead of wrapping.
uint64_t LeadingNumber(std::string_view text, int base) {
    size_t i = 0;
    while (i < text.size() && std::isspace(static_cast<unsigned char>(text[i]))) ++i;
    // Only base 16 accepts a 0x prefix, so LeadingNumber("0x1A", 16) gives 26, while base 10 stops
    // at the x and gives 0.
    if (base == 16 && text.size() > i + 1 && text[i] == '0' && (text[i + 1] == 'x' || text[i + 1] == 'X')) i += 2;
    uint64_t value = 0;
    for (; i < text.size(); ++i) {
        const char c = static_cast<char>(std::tolower(static_cast<unsigned char>(text[i])));
        int digit = -1;
        if (c >= '0' && c <= '9') digit = c - '0';
        else if (base == 16 && c >= 'a' && c <= 'f') digit = c - 'a' + 10;
        if (digit < 0) break;
        // Checked before multiplying: if value * base + digit would pass UINT64_MAX, the result is
        // pinned there instead of wrapping to a small number.
        if (value > (UINT64_MAX - static_cast<uint64_t>(digit)) / static_cast<uint64_t>(base)) return UINT64_MAX;
        value = value * static_cast<uint64_t>(base) + static_cast<uint64_t>(digit);
    }
    return value;
}

// "version" may come as text or as a number; either way it is read as text.
std::string VersionValueText(const Json::Value& v) {
    if (v.isString()) return v.asString();
    // A non-negative integer is tested as unsigned first, so values above INT64_MAX still come out
    // whole; any other JSON type gives empty text, which later reads as version 0.
    if (v.isUInt64()) return std::to_string(v.asUInt64());
    if (v.isInt64()) return std::to_string(v.asInt64());
    return {};
}

std::string Hex4(uint32_t v) {
    char buf[16];
    // Installed firmware text, e.g. 0x102 becomes "V0102", the same format UpdateRows::Reset uses.
    std::snprintf(buf, sizeof buf, "V%04x", v);
    return buf;
}

} // namespace

std::vector<UpdateItem> UpdateItemTable() {
    return {
        {1, 1, 0, "KELTO", "QORBEN", "Zandri", "Zandri", ""},
        {1, 1, 0, "KELTO", "LUSTRAM", "Tamsel", "Tamsel", ""},
        {2, 1, 0, "KELTO", "MIRVETH", "Drosk", "Drosk", ""},
        {0, 1, 0, "KELTO", "ALL", "Drosk_Varnet_Tamsel", "AP", "V1000.02"},
    };
}

std::vector<UpdateItem> PrepareItems(const std::array<uint32_t, kFirmwareRows>& firmwareVersions, uint32_t appVersion) {
    std::vector<UpdateItem> items = UpdateItemTable();
    size_t firmware = 0;
    // Firmware rows take firmwareVersions in table order, one entry each, and the application row
    // takes appVersion; with the shown table the three firmware rows use indexes 0, 1 and 2.
    for (UpdateItem& item : items) {
        if (item.IsApplication()) item.version = appVersion;
        else if (firmware < firmwareVersions.size()) item.version = firmwareVersions[firmware++];
    }
    return items;
}

std::string AppKey(const UpdateItem& item) {
    // A row with no installed version gets "NULL" instead of a key built from its fields.
    if (item.version == 0) return "NULL";
    // Fields joined by underscores: brand B, kind 1, model M, product P and class 1 give
    // "B_1_M_P_1".
    return item.brand + "_" + std::to_string(item.kind) + "_" + item.model + "_" + item.product + "_" +
           std::to_string(item.classNo);
}

std::string QueryBody(std::string_view key, uint32_t version, bool hexadecimal) {
    char number[24];
    // The same number prints by row kind: 258 goes out as "102" for firmware and "258" for the
    // application.
    std::snprintf(number, sizeof number, hexadecimal ? "%x" : "%u", version);
    std::string body = "app_key=" + std::string(key) + "&version=" + number;
    // The terminating zero is part of the returned string, so body.size() in CheckUpdate counts
    // and sends it.
    body.push_back('\0');
    return body;
}

UpdateInfo ParseAnswer(std::string_view answer, uint32_t version, bool hexadecimal) {
    UpdateInfo info;
    Json::Value root;
    // An answer that is not a JSON object returns the default info, with an empty name.
    if (!profiles::ParseJsonLimited(answer, root) || !root.isObject()) return info;
    info.downloadPath = profiles::JsonString(profiles::Get(root, "path"));
    info.name = profiles::JsonString(profiles::Get(root, "name"));
    info.versionName = profiles::JsonString(profiles::Get(root, "version_name"));
    info.deviceId = profiles::JsonInt(profiles::Get(root, "device_id"));
    const std::string offered = VersionValueText(profiles::Get(root, "version"));
    info.newVersion = "V" + offered;
    // Parsed in the row's base, so the firmware text "0103" means 259.
    const uint64_t offeredVersion = LeadingNumber(offered, hexadecimal ? 16 : 10);
    info.oldVersion = hexadecimal ? Hex4(version) : "V" + std::to_string(version);
    // Only the application row is decimal; it shows the version's name instead.
    if (!hexadecimal) info.newVersion = info.versionName;
    // Strictly greater only: installed 258 against offered 259 gives kStateUpdatable, while an
    // equal or lower offer, including 0 from missing text, gives kStateUpToDate.
    info.state = version < offeredVersion ? kStateUpdatable : kStateUpToDate;
    return info;
}

uint32_t ParseDottedVersion(std::string_view text) {
    std::string digits;
    for (char c : text)
        if (c != '.') digits.push_back(c);
    // Dots are dropped first, so "1.0.2" becomes 102 and "1.10.0" becomes 1100; reading stops at
    // the first other character.
    const uint64_t v = LeadingNumber(digits, 10);
    // Saturated to the 32-bit range that the rows keep.
    return v > UINT32_MAX ? UINT32_MAX : static_cast<uint32_t>(v);
}

std::string AppVersionText() { return ZANDRI_APP_VERSION; }

uint32_t InstalledAppVersion() { return ParseDottedVersion(ZANDRI_APP_VERSION); }

std::string QueryUrl(std::string_view serverBase) {
    std::string base(serverBase);
    while (!base.empty() && base.back() == '/') base.pop_back();
    return base + "/api/" + "updates";
}

UpdateInfo CheckUpdate(const std::string& serverBase, std::string_view key, uint32_t version, bool hexadecimal,
                       HttpSettings settings) {
    UpdateInfo info;
    // Without a server nothing is sent; the kNoLinkServer name is what UpdateRows counts as no
    // answer.
    if (serverBase.empty()) {
        info.name = std::string(kNoLinkServer);
        return info;
    }
    const std::string body = QueryBody(key, version, hexadecimal);
    // Zero-filled, so a shorter text left in it ends at a zero byte.
    std::vector<char> buffer(kAnswerCapacity, '\0');
    const int received = HttpRequest("POST", QueryUrl(serverBase), body.data(), body.size(), buffer.data(),
                                     buffer.size(), false, settings);
    // A negative count returns the default info: empty name, state kStateNotUpdatable.
    if (received < 0) return info;
    // A zero count is taken as a message left in the buffer, which becomes the name instead of a
    // parsed answer.
    if (received == 0) {
        info.name = std::string(buffer.data());
        return info;
    }
    // Only the received bytes are parsed, not the zero padding after them.
    return ParseAnswer(std::string_view(buffer.data(), static_cast<size_t>(received)), version, hexadecimal);
}

// ---- files ----------------------------------------------------------------------
namespace {
// A folder of our own that nobody else can write to: what is downloaded there is
// started later, so another user must not be able to swap it in between.
bool PrivateFolder(const std::string& path) {
    ::mkdir(path.c_str(), 0700);
    // lstat rather than stat, so a symbolic link at the path fails the directory test instead of
    // being followed; the result of mkdir is ignored because these checks alone judge an existing
    // folder.
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == ::geteuid() &&
           (st.st_mode & 077) == 0;
}
} // namespace

std::string UpdateDataFolder() {
    std::error_code ec;
    // If the system's temporary folder can't be found, /tmp is used.
    std::filesystem::path temp = std::filesystem::temp_directory_path(ec);
    if (ec) temp = "/tmp";
    // A shared temporary folder may already hold someone else's "UpdateData".
    for (const std::string& name : {std::string("UpdateData"), "UpdateData-" + std::to_string(::geteuid())}) {
        const std::string folder = (temp / name).string();
        // The first candidate that is a private directory wins; when UpdateData belongs to another
        // user, UpdateData-<uid> is tried and created.
        if (PrivateFolder(folder)) return folder + "/";
    }
    // Empty when both names fail the checks; LocalFilePath then returns empty too.
    return {};
}

std::string LocalFilePath(std::string_view displayName, std::string_view downloadPath) {
    const std::string folder = UpdateDataFolder();
    if (folder.empty()) return {};
    std::string_view path = downloadPath.substr(0, downloadPath.find_first_of("?#"));
    const size_t slash = path.rfind('/');
    if (slash != std::string_view::npos) path = path.substr(slash + 1);
    std::string extension;
    const size_t dot = path.rfind('.');
    // An extension needs 1 to 10 characters after the last dot; a single non-alphanumeric
    // character drops it, which also ends the loop since the string becomes empty.
    if (dot != std::string_view::npos && dot + 1 < path.size() && path.size() - dot - 1 <= 10) {
        extension = "." + std::string(path.substr(dot + 1));
        for (size_t i = 1; i < extension.size(); ++i)
            if (!std::isalnum(static_cast<unsigned char>(extension[i]))) extension.clear();
    }
    // The base name comes from displayName, never from the server's file name; only the checked
    // extension is taken from the download.
    return folder + std::string(displayName) + extension;
}

std::string LastCheckFilePath() { return platform::AppDataFolder() + "updatetime.config"; }

std::string TodayText() {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    // tm_year counts from 1900 and tm_mon from 0; month and day are not zero-padded.
    return std::to_string(local.tm_year + 1900) + "-" + std::to_string(local.tm_mon + 1) + "-" +
           std::to_string(local.tm_mday);
}

std::optional<std::string> ReadLastCheck(const std::string& path) {
    const Json::Value root = profiles::ReadJson(path);
    // Reads updatelasttime.value; an empty value, like a missing file, counts as no stored date.
    std::string date = profiles::JsonString(profiles::Get(profiles::Get(root, "updatelasttime"), "value"));
    if (date.empty()) return std::nullopt;
    return date;
}

void WriteLastCheck(const std::string& path, const std::string& date) {
    // A fresh object, so the file is rewritten with this single key rather than merged with what
    // it held.
    Json::Value root(Json::objectValue);
    root["updatelasttime"]["value"] = date;
    profiles::WriteJsonBehind(path, root);
}

} // namespace update
