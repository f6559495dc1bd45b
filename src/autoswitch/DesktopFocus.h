#pragma once
// The focused window on KDE Plasma and GNOME under Wayland, told over the session bus by a
// piece of code we run inside the compositor: a KWin script loaded (and unloaded again)
// through KWin's scripting interface, or a GNOME Shell extension the user installed. These
// sources live on the program's D-Bus connection, so they are made on the thread that runs
// the Qt event loop; the watcher's thread reads them through EventFd(), ReadEvents() and
// Query() like any other source.
#include "autoswitch/Watcher.h"

#include <memory>
#include <string>

namespace autoswitch {

// What our KWin script calls: Focus(resourceName, resourceClass, pid), all strings.
inline constexpr const char* kKWinReceiverPath = "/com/zandri/GamingMouse/KWinFocus";
inline constexpr const char* kKWinReceiverInterface = "com.zandri.GamingMouse.KWinFocus";
inline constexpr const char* kKWinScriptName = "zandri-focus";

// What the GNOME Shell extension offers: Get() -> (app id, pid) and the signal
// FocusChanged(app id, pid), under its own bus name.
inline constexpr const char* kShellFocusService = "com.zandri.GamingMouse.ShellFocus";
inline constexpr const char* kShellFocusPath = "/com/zandri/GamingMouse/ShellFocus";
inline constexpr const char* kShellFocusInterface = "com.zandri.GamingMouse.ShellFocus";
inline constexpr const char* kShellExtensionUuid = "zandri-focus@zandri.com";

// KWin: null with why when KWin is not on the session bus or does not take the script.
std::unique_ptr<FocusSource> MakeKWinFocusSource(std::string& why);
// GNOME: null with why without a session bus. While the extension is not running the
// source says so in Unavailable() and takes the focus as soon as the extension appears.
std::unique_ptr<FocusSource> MakeGnomeFocusSource(std::string& why);
// The chooser with these two added for KDE and GNOME sessions.
std::unique_ptr<FocusSource> MakeDesktopFocusSource();

// The KWin script's text, reporting to the given bus name (our unique name).
std::string KWinScript(const std::string& service);

// --- installing the GNOME extension for the user ------------------------------------
// Where GNOME looks for the user's extensions: $XDG_DATA_HOME/gnome-shell/extensions/<uuid>.
std::string ShellExtensionFolder();
// The value of org.gnome.shell's "enabled-extensions" with uuid added, from the value
// gsettings printed ("['a@b', 'c@d']" or "@as []"); nullopt when that cannot be read.
std::optional<std::string> WithExtensionEnabled(const std::string& gsettingsValue, const std::string& uuid);
// Copies the shipped extension from `from` to ShellExtensionFolder() (file by file, each
// through a temporary file) and adds it to the enabled extensions. "" when done, else why.
std::string InstallShellExtension(const std::string& from);

} // namespace autoswitch
