#pragma once
// Start with the desktop: an XDG autostart entry that starts the program minimised
// (into the tray where there is one) when the user logs in.
#include <string>

namespace platform {

inline constexpr const char* kMinimizedOption = "--minimized";

// $XDG_CONFIG_HOME/autostart/zandri.desktop ($HOME/.config when unset).
std::string AutostartEntryPath();

// The entry that starts executable with --minimized; the path is quoted as the
// desktop-entry format wants it. Empty for a path no entry can carry (a line break).
std::string AutostartEntry(const std::string& executable);

bool IsAutostartInstalled();

// Writes the entry atomically (on) or removes it (off). False, with errno, when the
// file could not be written or removed; removing one that is not there succeeds.
bool SetAutostart(bool on, const std::string& executable);

} // namespace platform
