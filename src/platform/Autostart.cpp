/*
 * Builds the desktop-entry text that launches the given executable with kMinimizedOption, writes
 * it atomically to a file under the user's config folder, or removes that file. ExecArgument
 * escapes the executable path for the Exec line, and AutostartEntry refuses paths with line
 * breaks. SetAutostart creates the autostart folder before calling WriteFileAtomic so that the
 * temporary file has somewhere to go.
 */
#include "platform/Autostart.h"

#include "platform/AtomicFile.h"
#include "platform/Folders.h"

#include <sys/stat.h>
#include <cerrno>
#include <cstdio>
#include <cstdlib>

namespace platform {

namespace {

// One Exec argument: quoted when it holds a reserved character, with the quote, backquote,
// dollar and backslash escaped inside the quotes; then every backslash doubled and % doubled,
// string first and a command line second.
std::string ExecArgument(const std::string& arg) {
    // An empty argument is quoted too, so it still shows as a pair of quotes rather than vanishing
    // from the Exec line.
    const bool quote = arg.empty() || arg.find_first_of(" \t\"'\\><~|&;$*?#()`=") != std::string::npos;
    std::string quoted;
    if (quote) quoted += '"';
    for (char ch : arg) {
        if (quote && (ch == '"' || ch == '`' || ch == '$' || ch == '\\')) quoted += '\\';
        quoted += ch;
    }
    if (quote) quoted += '"';
    std::string out;
    // Example: a, backslash, b is quoted and its backslash escaped into two; this pass doubles
    // both, leaving four backslashes between the quotes.
    for (char ch : quoted) {
        if (ch == '\\') out += "\\\\";
        else if (ch == '%') out += "%%";
        else out += ch;
    }
    return out;
}

} // namespace

std::string AutostartEntryPath() {
    std::string base;
    // A non-empty XDG_CONFIG_HOME wins; an empty or unset one falls back to HOME/.config, then
    // /tmp.
    if (const char* xdg = std::getenv("XDG_CONFIG_HOME"); xdg && *xdg) base = xdg;
    else if (const char* home = std::getenv("HOME"); home && *home) base = std::string(home) + "/.config";
    else base = "/tmp";
    return base + "/autostart/zandri.desktop";
}

std::string AutostartEntry(const std::string& executable) {
    // An empty result means no entry; SetAutostart turns it into EINVAL.
    if (executable.find_first_of("\r\n") != std::string::npos || executable.empty()) return {};
    return "[Desktop Entry]\n"
           "Type=Application\n"
           "Version=1.0\n"
           "Name=Zandri Gaming Mouse\n"
           "Comment=Configure Zandri mice, keyboards, mouse pads and headsets\n"
           "Exec=" +
           ExecArgument(executable) + " " + kMinimizedOption +
           "\n"
           "Icon=zandri\n"
           "Terminal=false\n"
           "X-GNOME-Autostart-enabled=true\n";
}

bool IsAutostartInstalled() {
    struct stat st {};
    return ::stat(AutostartEntryPath().c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

bool SetAutostart(bool on, const std::string& executable) {
    const std::string path = AutostartEntryPath();
    // Turning off an entry that is already absent (ENOENT) counts as success.
    if (!on) return std::remove(path.c_str()) == 0 || errno == ENOENT;
    const std::string entry = AutostartEntry(executable);
    if (entry.empty()) {
        errno = EINVAL;
        return false;
    }
    // Keeps the path up to and including its last slash, which is the autostart folder.
    if (!MakeFolders(path.substr(0, path.rfind('/') + 1))) return false;
    return WriteFileAtomic(path, entry);
}

} // namespace platform
