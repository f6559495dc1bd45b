#pragma once
// Where the program finds its resources and keeps the user's data.
#include <string>
#include <vector>

namespace platform {

inline constexpr const char* kProductName = "Zandri Gaming Mouse";

// Folder of the running executable, with a trailing "/".
std::string ExecutableFolder();

// Resource folder (trailing "/"): ZANDRI_RESOURCE_DIR if set; else the executable's folder
// when it holds DefaultData/ (the build tree); else <prefix>/share/zandri/ for an executable
// in <prefix>/bin/ (the installed layout).
std::string ResourceFolder();

// Folder of the program's own shared objects (SDK/...): the executable's folder in the
// build tree, <prefix>/lib/zandri/ when installed.
std::string PrivateLibraryFolder();

// The lookup behind both: `exeFolder` when it holds `entry`, else exeFolder/../`installed`/
// when that holds it, else `exeFolder` (so a missing file is named where the build puts it).
std::string FolderHolding(const std::string& exeFolder, const std::string& installed, const std::string& entry);

// The resource files the program cannot run without that are not there (full paths).
std::vector<std::string> MissingResources();

// $XDG_CONFIG_HOME (or ~/.config) + "/Zandri Gaming Mouse/", created on use.
std::string AppDataFolder();

// AppDataFolder() + family + "/", created on use ("mouse", "keyboard", "MousePad", "HD").
std::string DeviceDataFolder(const std::string& family);

// ResourceFolder() + "DefaultData/".
std::string DefaultDataFolder();

// Creates a folder and its parents; true when it exists afterwards.
bool MakeFolders(const std::string& path);

} // namespace platform
