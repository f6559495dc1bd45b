// Which source tells the focused window, chosen from the session when the watcher starts.
// On Wayland each compositor family has its own way (there is no common protocol):
// wlroots compositors answer the foreign-toplevel protocol, sway also its IPC socket.
// Under Wayland an X connection reaches only XWayland, which sees none of the native
// windows, so X11 is used on X11 sessions only. ZANDRI_FOCUS_SOURCE=wlr|sway|x11|none
// picks one by hand.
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
    if (kind == "x11") return MakeX11FocusSource(why);
    why = kind == "none" ? "turned off (ZANDRI_FOCUS_SOURCE=none)" : "unknown source \"" + kind + "\"";
    return nullptr;
}

// What the user can do where no source works, by desktop.
std::string WaylandAdvice() {
    const std::string desktop = Env("XDG_CURRENT_DESKTOP");
    auto is = [&](const char* name) { return strcasestr(desktop.c_str(), name) != nullptr; };
    if (is("GNOME"))
        return "GNOME on Wayland tells no program which window has the focus; this version has no way to ask it, "
               "log in to \"GNOME on Xorg\" to use this condition";
    if (is("KDE"))
        return "KDE Plasma on Wayland tells no program which window has the focus; this version has no way to ask "
               "it, log in to \"Plasma (X11)\" to use this condition";
    return "this Wayland compositor offers neither the wlroots foreign-toplevel protocol nor a sway IPC socket";
}

} // namespace

std::unique_ptr<FocusSource> MakeFocusSource() {
    std::string why;
    if (const std::string forced = Env("ZANDRI_FOCUS_SOURCE"); !forced.empty()) {
        if (auto s = Make(forced, why)) return s;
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
    return MakeNoFocusSource(WaylandAdvice());
}

} // namespace autoswitch
