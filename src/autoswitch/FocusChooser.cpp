// Which source tells the focused window, chosen from the session when the watcher starts.
// On Wayland each compositor family has its own way (there is no common protocol):
// wlroots compositors answer the foreign-toplevel protocol, sway and Hyprland also their
// IPC sockets.
// Under Wayland an X connection reaches only XWayland, which sees none of the native
// windows, so X11 is used on X11 sessions only. KDE Plasma and GNOME are asked over D-Bus
// (DesktopFocus.h). ZANDRI_FOCUS_SOURCE=wlr|sway|hyprland|kwin|gnome|x11|none picks one by hand.
#include "autoswitch/Watcher.h"

#include <cstdlib>
#include <cstring>

namespace autoswitch {

namespace {

std::string Env(const char* name) {
    const char* v = std::getenv(name);
    return v ? v : "";
}

bool IsWaylandSession() { return Env("XDG_SESSION_TYPE") == "wayland" || !Env("WAYLAND_DISPLAY").empty(); }

std::unique_ptr<FocusSource> Make(const std::string& kind, std::string& why) {
    if (kind == "wlr") return MakeWlrFocusSource(why);
    if (kind == "sway") return MakeSwayFocusSource(why, Env("SWAYSOCK"));
    if (kind == "hyprland") return MakeHyprlandFocusSource(why);
    if (kind == "x11") return MakeX11FocusSource(why);
    if (kind == "kwin" || kind == "gnome") return why = kind + " needs the program's D-Bus connection", nullptr;
    why = kind == "none" ? "turned off (ZANDRI_FOCUS_SOURCE=none)" : "unknown source \"" + kind + "\"";
    return nullptr;
}

bool DesktopIs(const char* name) { return strcasestr(Env("XDG_CURRENT_DESKTOP").c_str(), name) != nullptr; }

} // namespace

std::unique_ptr<FocusSource> MakeFocusSource(const DesktopFocusMakers& desktop) {
    std::string why;
    if (const std::string forced = Env("ZANDRI_FOCUS_SOURCE"); !forced.empty()) {
        if (forced == "kwin" && desktop.kwin) {
            if (auto s = desktop.kwin(why)) return s;
        } else if (forced == "gnome" && desktop.gnome) {
            if (auto s = desktop.gnome(why)) return s;
        } else if (auto s = Make(forced, why)) {
            return s;
        }
        return MakeNoFocusSource(why);
    }
    if (!IsWaylandSession()) {
        if (auto s = MakeX11FocusSource(why)) return s;
        return MakeNoFocusSource(why);
    }
    if (!Env("WAYLAND_DISPLAY").empty())
        if (auto s = MakeWlrFocusSource(why)) return s;
    if (!Env("SWAYSOCK").empty())
        if (auto s = MakeSwayFocusSource(why, Env("SWAYSOCK"))) return s;
    if (!Env("HYPRLAND_INSTANCE_SIGNATURE").empty())
        if (auto s = MakeHyprlandFocusSource(why)) return s;
    if (DesktopIs("KDE")) {
        if (desktop.kwin) {
            if (auto s = desktop.kwin(why)) return s;
            return MakeNoFocusSource("KWin did not take our script (" + why + ")");
        }
        return MakeNoFocusSource(
            "KDE Plasma on Wayland is asked through D-Bus, which this program has no connection for");
    }
    // The GNOME source exists without its extension too: it tells the user to install it.
    if (DesktopIs("GNOME")) {
        if (desktop.gnome)
            if (auto s = desktop.gnome(why)) return s;
        return MakeNoFocusSource(
            "GNOME on Wayland is asked through our GNOME Shell extension, over the session bus, "
            "and there is none here");
    }
    return MakeNoFocusSource(
        "this Wayland compositor offers neither the wlroots foreign-toplevel protocol nor a sway or Hyprland IPC "
        "socket");
}

} // namespace autoswitch
