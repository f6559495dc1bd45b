/*
 * Locates the program's resource and library folders from the executable's own path, read through
 * /proc/self/exe, and builds per-user data folders under the XDG config folder. FolderHolding
 * picks between the build-tree layout and an installed prefix layout. The data-folder functions
 * create their folders on each call and return the path even if creation failed.
 */
#include "platform/Folders.h"

#include <unistd.h>
#include <cstdlib>
#include <filesystem>
#include <system_error>

namespace fs = std::filesystem;

namespace platform {

namespace {
std::string WithSlash(std::string s) {
    if (s.empty() || s.back() != '/') s += '/';
    return s;
}
} // namespace

std::string ExecutableFolder() {
    std::error_code ec;
    fs::path exe = fs::read_symlink("/proc/self/exe", ec);
    // When the link cannot be read, a relative "./" is used instead.
    if (ec) return "./";
    return WithSlash(exe.parent_path().string());
}

std::string FolderHolding(const std::string& exeFolder, const std::string& installed, const std::string& entry) {
    std::error_code ec;
    if (fs::exists(fs::path(exeFolder) / entry, ec)) return WithSlash(exeFolder);
    // Example: exeFolder /usr/bin with installed share/app normalises to /usr/share/app.
    const fs::path other = (fs::path(exeFolder) / ".." / installed).lexically_normal();
    if (fs::exists(other / entry, ec)) return WithSlash(other.string());
    // Falling back to exeFolder even without the entry lets MissingResources name paths where the
    // build puts them.
    return WithSlash(exeFolder);
}

std::string ResourceFolder() {
    if (const char* dir = std::getenv("ZANDRI_RESOURCE_DIR"); dir && *dir) return WithSlash(dir);
    return FolderHolding(ExecutableFolder(), "share/zandri", "DefaultData");
}

std::string PrivateLibraryFolder() { return FolderHolding(ExecutableFolder(), "lib/zandri", "SDK"); }

std::vector<std::string> MissingResources() {
    const std::string base = ResourceFolder();
    std::vector<std::string> missing;
    std::error_code ec;
    // The error_code overload keeps a failed check from throwing; such a file counts as missing.
    for (const char* file :
         {"skin/res.xml", "skin/lan_en.xml", "DefaultData/Language.config", "DefaultData/mouse.Json"})
        if (!fs::is_regular_file(base + file, ec)) missing.push_back(base + file);
    return missing;
}

bool MakeFolders(const std::string& path) {
    std::error_code ec;
    fs::create_directories(path, ec);
    // Creation errors are ignored; a folder that already existed also gives true.
    return fs::is_directory(path, ec);
}

std::string AppDataFolder() {
    std::string base;
    if (const char* xdg = std::getenv("XDG_CONFIG_HOME"); xdg && *xdg) {
        base = xdg;
    } else if (const char* home = std::getenv("HOME"); home && *home) {
        base = std::string(home) + "/.config";
    } else {
        base = "/tmp";
    }
    std::string folder = WithSlash(base) + kProductName + "/";
    // The result is not checked, so the path comes back even when the folder could not be made.
    MakeFolders(folder);
    return folder;
}

std::string DeviceDataFolder(const std::string& family) {
    std::string folder = AppDataFolder() + family + "/";
    MakeFolders(folder);
    return folder;
}

std::string DefaultDataFolder() { return ResourceFolder() + "DefaultData/"; }

} // namespace platform
