#pragma once
// The things the update server knows about (three firmware models and the
// application), the query that asks it, and the files the update keeps: the date of
// the last check and the downloaded installers.
#include "update/HttpClient.h"

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace update {

// Row states, shared by the query result and the settings window's list.
enum RowState : int {
    kStateNotUpdatable = 0,
    kStateUpdatable = 1,
    kStateUpdatable2 = 2,
    kStateWaitDownload = 3,
    kStateDownloading = 4,
    kStateDownloaded = 5,
    kStateInstalling = 6,
    kStateUpToDate = 7,
    kStateFailed = 8,
    // No answer came for the row (no server, no connection, check not finished).
    kStateUnknown = 9,
};

struct UpdateItem {
    int kind = 0; // 0 = the application (decimal versions), else firmware (hexadecimal)
    int classNo = 1;
    uint32_t version = 0; // installed version; 0 = not available, the row is skipped
    std::string brand;
    std::string model; // "ALL" marks the application row
    std::string product;
    std::string displayName;
    std::string versionText; // shown as the installed version of the application row
    std::string nameKey{}; // language key of the name people read (empty: displayName as it is)

    bool IsApplication() const { return model == "ALL"; }
    bool Hexadecimal() const { return kind != 0; }
};

// The four rows, versions 0 (filled in by PrepareItems).
std::vector<UpdateItem> UpdateItemTable();
inline constexpr size_t kFirmwareRows = 3;

// Installed versions: firmware row k takes firmwareVersions[k] (0 = no open device),
// the application row takes appVersion.
std::vector<UpdateItem> PrepareItems(const std::array<uint32_t, kFirmwareRows>& firmwareVersions, uint32_t appVersion);

struct UpdateInfo {
    int state = kStateNotUpdatable;
    int deviceId = 0;
    std::string name;
    std::string oldVersion; // installed-version text
    std::string versionName;
    std::string newVersion; // offered-version text
    std::string downloadPath;
    std::string localPath;
    int row = 0;
};

// brand_kind_model_product_class, or "NULL" for a row without a version.
std::string AppKey(const UpdateItem& item);

// "app_key=<key>&version=<%x or %d>" followed by its zero byte (the zero byte is sent).
std::string QueryBody(std::string_view key, uint32_t version, bool hexadecimal);

// Reads one answer of the server (length bytes, not zero-terminated). An answer that
// does not parse as a JSON object leaves state 0 and every text empty.
UpdateInfo ParseAnswer(std::string_view answer, uint32_t version, bool hexadecimal);

// "1.0.2" -> 102 (dots dropped, decimal); 0 for anything else.
uint32_t ParseDottedVersion(std::string_view text);

// The version of this build ("1.0.0"), and as ParseDottedVersion reads it.
std::string AppVersionText();
uint32_t InstalledAppVersion();

// One query. With no server (base empty) nothing is sent and the result is as with no
// connection: name "NO_LINK_SERVER". A received answer is parsed; a body that broke off
// or did not fit counts as an answer that does not parse.
UpdateInfo CheckUpdate(const std::string& serverBase, std::string_view key, uint32_t version, bool hexadecimal,
                       HttpSettings settings = {});

// serverBase + "/api/updates".
std::string QueryUrl(std::string_view serverBase);

// ---- files --------------------------------------------------------------------
// <temporary folder>/UpdateData/, created private to this user; when that name is taken
// by a folder that is not, <temporary folder>/UpdateData-<uid>/. Empty when neither is.
std::string UpdateDataFolder();
// UpdateDataFolder() + display name + the extension of the download's file name
// (".deb", ".sh", ...; none when it has no usable one). Empty without a private folder.
std::string LocalFilePath(std::string_view displayName, std::string_view downloadPath);

// "updatetime.config" in the app-data folder.
std::string LastCheckFilePath();
// Local date as "%d-%d-%d" (year, month, day).
std::string TodayText();
// The stored date, or nothing when the file is missing or holds no date.
std::optional<std::string> ReadLastCheck(const std::string& path);
// {"updatelasttime": {"value": date}}; written behind (the caller never waits).
void WriteLastCheck(const std::string& path, const std::string& date);

} // namespace update
